#!/usr/bin/env python3
"""What the loss of a table costs and gives, over the losses a user would pick.

For plain and --tight tables over a few ranges of H (0 to 20 and 0 to 200
for both, 0 to 10^6 for --tight alone, since the plain run stops there) and
the losses 1, 2, 3, 5, 7, 10, 15, 20, 30 and 50 %, builds every table with
the program, one thread (OMP_NUM_THREADS=1), and records:

- the size of O1.res and the build's wall time (the whole run, the
  program's start included);
- from o1check, the histograms, their bins, the worst loss a sampler sees
  and the lowest acceptance of a draw;
- from bench/loss_bench, the acceptance with H uniform over the range and
  the draw's cost in ns against the one-line inversion (H changing, H
  fixed, fill of 1024 H).

Every pass builds and measures every table in turn, so that a slow spell of
the machine falls on all of them alike; the figures are medians over the
passes, with the lowest and highest of the draws' ratios. The whole process
(and the program and benches it starts) runs on the core given with --core.

Writes choosing-the-loss.csv and choosing-the-loss.svg into --out
(docs/pictures by default), and the tables of figures into --doc between
the lines "<!-- figures -->" and "<!-- /figures -->" (docs/choosing-the-loss.md
by default, left alone when it has no such lines). With --redraw it only
draws the picture and the doc's tables again from the CSV.

    bench/choosing_the_loss.py [--core N] [--passes P] [--draws D] [--rounds R]
                               [--out DIR] [--doc FILE] [--redraw] [BUILD_DIR]

Stdlib only: any Python 3 runs it.
"""

import argparse
import csv
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)

# (kind, H0, H_max): the ranges of H, and the kinds of table for each.
TABLES = [
    ("plain", "0", "20"),
    ("plain", "0", "200"),
    ("tight", "0", "20"),
    ("tight", "0", "200"),
    ("tight", "0", "1000000"),
]
LOSSES = [1, 2, 3, 5, 7, 10, 15, 20, 30, 50]
CASES = ["changing", "fixed", "fill"]

FIELDS = (
    ["kind", "H0", "H_max", "loss", "status", "histograms", "bins", "size_bytes", "build_s", "worst_loss",
     "lowest_acceptance", "acceptance", "acceptance_measured"]
    + [f"{c}_{f}" for c in CASES for f in ("ns", "inversion_ns", "ratio", "ratio_low", "ratio_high")]
)


def fail(message):
    sys.exit(f"choosing_the_loss.py: {message}")


def table_name(kind, h0, hmax):
    top = "1e6" if hmax == "1000000" else hmax
    return f"{'--tight' if kind == 'tight' else 'plain'} {h0}-{top}"


# ---------------------------------------------------------------- measuring

def build(program, kind, h0, hmax, loss, directory):
    """Builds one table; returns (seconds, None) or (seconds, the error's first line)."""
    command = [program] + (["--tight"] if kind == "tight" else []) + [
        "--h0", h0, "--hmax", hmax, "--loss", str(loss), "--dir", directory]
    env = dict(os.environ, OMP_NUM_THREADS="1")
    start = time.perf_counter()
    run = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if run.returncode == 0:
        return seconds, None
    if run.returncode != 1:  # not a fatal error of the run: a command line this program does not take
        fail(f"{' '.join(command)} ends with status {run.returncode}:\n{run.stderr}")
    lines = [line for line in run.stderr.splitlines() if line.strip()]
    return seconds, lines[0] if lines else f"status {run.returncode}"


def check(o1check, path):
    run = subprocess.run([o1check, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        fail(f"o1check refuses {path}:\n{run.stdout}{run.stderr}")
    found = {}
    for key, pattern in [("histograms", r"(\d+) histograms of \d+ bins"), ("bins", r"\d+ histograms of (\d+) bins"),
                         ("worst_loss", r"worst ([0-9.]+)%"),
                         ("lowest_acceptance", r"lowest acceptance of a draw: ([0-9.]+)")]:
        m = re.search(pattern, run.stdout)
        if not m:
            fail(f"no {key} in o1check's output:\n{run.stdout}")
        found[key] = m.group(1)
    return found


def bench(loss_bench, path, draws, rounds):
    run = subprocess.run([loss_bench, path, str(draws), str(rounds)], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        fail(f"loss_bench fails on {path}:\n{run.stderr}")
    found = {}
    for line in run.stdout.splitlines():
        words = line.split()
        if words and words[0] == "acceptance":
            found["acceptance"], found["acceptance_measured"] = float(words[1]), float(words[2])
        elif words and words[0] == "draw":
            found[words[1]] = [float(w) for w in words[2:5]]
    if "acceptance" not in found or any(c not in found for c in CASES):
        fail(f"loss_bench's output lacks a figure:\n{run.stdout}")
    return found


def machine():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def measure(args):
    build_dir = os.path.abspath(args.build)
    program = os.path.join(build_dir, "o1tables")
    o1check = os.path.join(build_dir, "tools", "o1check")
    loss_bench = os.path.join(build_dir, "bench", "loss_bench")
    for exe in (program, o1check, loss_bench):
        if not os.access(exe, os.X_OK):
            fail(f"no {exe}: build it first (cmake --build {args.build} --target o1tables o1check loss_bench)")
    if args.core is not None:
        try:
            os.sched_setaffinity(0, {args.core})
        except (OSError, ValueError) as e:
            fail(f"cannot run on core {args.core}: {e}")

    keys = [(kind, h0, hmax, loss) for kind, h0, hmax in TABLES for loss in LOSSES]
    times = {k: [] for k in keys}
    checked, errors = {}, {}
    benched = {k: [] for k in keys}
    scratch = tempfile.mkdtemp(prefix="choosing-the-loss-")
    try:
        for p in range(args.passes):
            for n, key in enumerate(keys):
                kind, h0, hmax, loss = key
                print(f"\rpass {p + 1}/{args.passes}, table {n + 1}/{len(keys)}: "
                      f"{table_name(kind, h0, hmax)} at {loss} %   ", end="", file=sys.stderr, flush=True)
                directory = os.path.join(scratch, "run")
                seconds, error = build(program, kind, h0, hmax, loss, directory)
                times[key].append(seconds)
                if error:
                    errors[key] = error
                else:
                    path = os.path.join(directory, "O1.res")
                    if key not in checked:
                        checked[key] = dict(check(o1check, path), size_bytes=os.path.getsize(path))
                    benched[key].append(bench(loss_bench, path, args.draws, args.rounds))
                shutil.rmtree(directory)
        print(file=sys.stderr)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    rows = []
    for key in keys:
        kind, h0, hmax, loss = key
        row = dict(kind=kind, H0=h0, H_max=hmax, loss=loss)
        if key in errors:
            row["status"] = errors[key]
            rows.append(row)
            continue
        row["status"] = "ok"
        row.update(checked[key])
        row["build_s"] = f"{statistics.median(times[key]):.4f}"
        runs = benched[key]
        row["acceptance"] = f"{statistics.median(r['acceptance'] for r in runs):.6f}"
        row["acceptance_measured"] = f"{statistics.median(r['acceptance_measured'] for r in runs):.6f}"
        for c in CASES:
            ratios = [r[c][2] for r in runs]
            row[f"{c}_ns"] = f"{statistics.median(r[c][0] for r in runs):.3f}"
            row[f"{c}_inversion_ns"] = f"{statistics.median(r[c][1] for r in runs):.3f}"
            row[f"{c}_ratio"] = f"{statistics.median(ratios):.4f}"
            row[f"{c}_ratio_low"] = f"{min(ratios):.4f}"
            row[f"{c}_ratio_high"] = f"{max(ratios):.4f}"
        rows.append(row)
    note = (f"{machine()}, core {args.core if args.core is not None else 'any'}, OMP_NUM_THREADS=1; "
            f"{args.passes} passes, draws: medians of {args.rounds} rounds of {args.draws}")
    return note, rows


# ------------------------------------------------------------------ the CSV

def write_csv(path, note, rows):
    with open(path, "w", newline="") as f:
        f.write(f"# {note}\n")
        w = csv.DictWriter(f, fieldnames=FIELDS, lineterminator="\n")
        w.writeheader()
        for row in rows:
            w.writerow(row)


def read_csv(path):
    with open(path, newline="") as f:
        first = f.readline()
        if not first.startswith("# "):
            fail(f"{path} does not start with its note line")
        return first[2:].rstrip("\n"), list(csv.DictReader(f))


# ---------------------------------------------------------------- the table

def size_text(n):
    n = int(n)
    if n >= 1e6:
        return f"{n / 1e6:.3g} MB"
    return f"{n / 1e3:.3g} kB"


def time_text(seconds):
    seconds = float(seconds)
    return f"{seconds:.3g} s" if seconds >= 1 else f"{seconds * 1e3:.3g} ms"


def grouped(rows, ok_only=False):
    """The rows with the table's name on the first row of each table."""
    last = None
    for r in rows:
        if ok_only and r["status"] != "ok":
            continue
        name = table_name(r["kind"], r["H0"], r["H_max"])
        yield (name if name != last else ""), r
        last = name


def figures_table(rows):
    lines = ["| table | loss | histograms × bins | O1.res | build, 1 thread | worst loss seen | lowest acceptance "
             "| acceptance, H uniform |",
             "|---|---|---|---|---|---|---|---|"]
    for shown, r in grouped(rows):
        if r["status"] != "ok":
            lines.append(f"| {shown} | {r['loss']} % | stops: \"{r['status']}\" | | | | | |")
            continue
        lines.append(
            f"| {shown} | {r['loss']} % | {r['histograms']} × {r['bins']} | {size_text(r['size_bytes'])} "
            f"| {time_text(r['build_s'])} | {float(r['worst_loss']):.2f} % | {float(r['lowest_acceptance']):.3f} "
            f"| {float(r['acceptance']):.3f} |")
    lines += ["", "The draws: ns per draw, then the ratio to the inversion at the same H, the median",
              "(the lowest and highest over the passes).", "",
              "| table | loss | H changing | fixed H | fill |", "|---|---|---|---|---|"]
    for shown, r in grouped(rows, ok_only=True):
        cells = [f"{float(r[c + '_ns']):.1f} ns, {float(r[c + '_ratio']):.2f} "
                 f"({float(r[c + '_ratio_low']):.2f}–{float(r[c + '_ratio_high']):.2f})" for c in CASES]
        lines.append(f"| {shown} | {r['loss']} % | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def update_doc(path, note, rows):
    try:
        with open(path) as f:
            text = f.read()
    except FileNotFoundError:
        return False
    begin, end = "<!-- figures -->\n", "<!-- /figures -->"
    i, j = text.find(begin), text.find(end)
    if i < 0 or j < i:
        return False
    body = f"{begin}\n{figures_table(rows)}\n\nMeasured on {note}.\n\n"
    with open(path, "w") as f:
        f.write(text[:i] + body + text[j:])
    return True


# -------------------------------------------------------------- the picture

# One colour per range of H; plain tables dashed with open marks, --tight
# solid with filled ones.
COLOURS = {"20": "#1f5fbf", "200": "#d9730d", "1000000": "#2a9d3a"}
PANEL_W, PANEL_H = 330.0, 200.0
LEFT, HEAD, GAP_X, GAP_Y = 75.0, 60.0, 110.0, 90.0


def nice_linear(low, high):
    """Round ends and ticks (1, 2 or 5 times a power of ten) around [low, high]."""
    if high <= low:
        high = low + 1.0
    raw = (high - low) / 5
    p = 10 ** math.floor(math.log10(raw))
    step = next(s * p for s in (1, 2, 5, 10) if s * p >= raw)
    lo, hi = math.floor(low / step) * step, math.ceil(high / step) * step
    n = round((hi - lo) / step)
    return lo, hi, [lo + k * step for k in range(n + 1)]


def decades(low, high):
    lo, hi = math.floor(math.log10(low)), math.ceil(math.log10(high))
    if hi == lo:
        hi += 1
    return 10.0 ** lo, 10.0 ** hi, [10.0 ** k for k in range(lo, hi + 1)]


def label_bytes(v):
    for unit, scale in (("GB", 1e9), ("MB", 1e6), ("kB", 1e3)):
        if v >= scale:
            return f"{v / scale:g} {unit}"
    return f"{v:g} B"


def label_seconds(v):
    return f"{v * 1e3:g} ms" if v < 1 else f"{v:g} s"


class Picture:
    def __init__(self, width, height):
        self.width, self.height, self.parts = width, height, []

    def add(self, s):
        self.parts.append(s)

    def text(self, x, y, s, anchor="start", extra=""):
        s = s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        self.add(f'<text x="{x:.1f}" y="{y:.1f}" text-anchor="{anchor}"{extra}>{s}</text>')

    def svg(self):
        head = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.width:.0f}" height="{self.height:.0f}" '
                f'viewBox="0 0 {self.width:.0f} {self.height:.0f}" font-family="sans-serif" font-size="12">\n'
                f'<rect width="100%" height="100%" fill="white"/>\n')
        return head + "\n".join(self.parts) + "\n</svg>\n"


def panel(pic, x0, y0, title, series, y_axis, y_label, failures, reference=None, from_zero=False):
    """One panel: x the loss asked (log, 1 to 50 %), y on y_axis ("log" or "linear").

    series: [(name, colour, style, [(loss, y)])], style "plain", "tight" or
    "inversion"; reference: [(loss, y)], drawn grey; failures: [(loss, colour)].
    """
    ys = [y for _, _, _, pts in series for _, y in pts] + [y for _, y in reference or []]
    if from_zero:
        ys.append(0.0)
    if y_axis == "log":
        lo, hi, ticks = decades(min(ys), max(ys))
        fy = lambda v: y0 + PANEL_H * (1 - (math.log10(v) - math.log10(lo)) / (math.log10(hi) - math.log10(lo)))
    else:
        lo, hi, ticks = nice_linear(min(ys), max(ys))
        fy = lambda v: y0 + PANEL_H * (1 - (v - lo) / (hi - lo))
    fx = lambda loss: x0 + PANEL_W * math.log(loss) / math.log(50)

    pic.text(x0, y0 - 10, title, extra=' font-size="13" font-weight="bold"')
    pic.add(f'<rect x="{x0:.1f}" y="{y0:.1f}" width="{PANEL_W:.1f}" height="{PANEL_H:.1f}" fill="none" '
            f'stroke="black"/>')
    for t in ticks:
        y = fy(t)
        pic.add(f'<line x1="{x0:.1f}" y1="{y:.1f}" x2="{x0 + PANEL_W:.1f}" y2="{y:.1f}" stroke="#e4e4e4"/>')
        pic.text(x0 - 5, y + 4, y_label(t), anchor="end")
    for loss in LOSSES:
        x = fx(loss)
        pic.add(f'<line x1="{x:.1f}" y1="{y0 + PANEL_H:.1f}" x2="{x:.1f}" y2="{y0 + PANEL_H + 4:.1f}" '
                f'stroke="black"/>')
        pic.text(x, y0 + PANEL_H + 16, f"{loss}", anchor="middle")
    pic.text(x0 + PANEL_W / 2, y0 + PANEL_H + 31, "loss asked (%)", anchor="middle", extra=' fill="#555555"')
    if reference:
        points = " ".join(f"{fx(l):.1f},{fy(v):.1f}" for l, v in reference)
        pic.add(f'<polyline points="{points}" {LINE_STYLE["reference"]}/>')
    for _, colour, style, pts in series:
        # Broken where a table is missing (a plain run that stops).
        y_of = dict(pts)
        run = []
        for loss in LOSSES + [None]:
            if loss in y_of:
                run.append(loss)
                continue
            if len(run) > 1:
                points = " ".join(f"{fx(l):.1f},{fy(y_of[l]):.1f}" for l in run)
                pic.add(f'<polyline points="{points}" stroke="{colour}" {LINE_STYLE[style]}/>')
            run = []
        if style != "inversion":
            for loss, y in pts:
                mark(pic, fx(loss), fy(y), colour, style)
    for loss, colour in failures:
        cross(pic, fx(loss), y0 + PANEL_H - 7, colour)


LINE_STYLE = {
    "plain": 'fill="none" stroke-width="1.5" stroke-dasharray="6 4"',
    "tight": 'fill="none" stroke-width="1.5"',
    "inversion": 'fill="none" stroke-width="1" stroke-dasharray="1 3"',
    "reference": 'fill="none" stroke="#7a7a7a" stroke-width="1.5" stroke-dasharray="2 3"',
}


def mark(pic, x, y, colour, style):
    fill = "white" if style == "plain" else colour
    pic.add(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="2.8" fill="{fill}" stroke="{colour}"/>')


def cross(pic, x, y, colour):
    pic.add(f'<path d="M{x - 4:.1f},{y - 4:.1f}L{x + 4:.1f},{y + 4:.1f}M{x - 4:.1f},{y + 4:.1f}'
            f'L{x + 4:.1f},{y - 4:.1f}" stroke="{colour}" stroke-width="1.5"/>')


def draw(path, note, rows):
    groups = {}
    for r in rows:
        groups.setdefault((r["kind"], r["H0"], r["H_max"]), []).append(r)

    def series(column, inversion=None):
        out = []
        for (kind, h0, hmax), rs in groups.items():
            ok = [r for r in rs if r["status"] == "ok"]
            name, colour = table_name(kind, h0, hmax), COLOURS.get(hmax, "black")
            out.append((name, colour, kind, [(int(r["loss"]), float(r[column])) for r in ok]))
            # The inversion at the same H costs the same for both kinds:
            # the --tight tables' measure of it, which every range has.
            if inversion and kind == "tight":
                out.append((name, colour, "inversion", [(int(r["loss"]), float(r[inversion])) for r in ok]))
        return out

    failures = [(int(r["loss"]), COLOURS.get(r["H_max"], "black")) for r in rows if r["status"] != "ok"]
    width = LEFT + 2 * PANEL_W + GAP_X + 40
    height = HEAD + 4 * (PANEL_H + GAP_Y) + 10
    pic = Picture(width, height)
    pic.text(LEFT - 60, 26, "What the loss of a table costs and gives: plain and --tight tables from 1 % to 50 %",
             extra=' font-size="15"')
    pic.text(LEFT - 60, 44, note, extra=' font-size="11" fill="#555555"')
    cols = [LEFT, LEFT + PANEL_W + GAP_X]
    rows_y = [HEAD + 10 + k * (PANEL_H + GAP_Y) for k in range(4)]
    asked = [(l, 1 / (1 + l / 100)) for l in LOSSES]
    fraction = lambda v: f"{v:.2f}"
    ns = lambda v: f"{v:g} ns"
    panel(pic, cols[0], rows_y[0], "size of O1.res", series("size_bytes"), "log", label_bytes, failures)
    panel(pic, cols[1], rows_y[0], "build time, one thread", series("build_s"), "log", label_seconds, failures)
    panel(pic, cols[0], rows_y[1], "acceptance, H uniform over the range", series("acceptance"), "linear",
          fraction, failures, reference=asked)
    panel(pic, cols[1], rows_y[1], "lowest acceptance over all H", series("lowest_acceptance"), "linear",
          fraction, failures, reference=asked)
    panel(pic, cols[0], rows_y[2], "draw with H changing", series("changing_ns", "changing_inversion_ns"),
          "linear", ns, failures, from_zero=True)
    panel(pic, cols[1], rows_y[2], "draw at a fixed H (the middle of the range)",
          series("fixed_ns", "fixed_inversion_ns"), "linear", ns, failures, from_zero=True)
    panel(pic, cols[0], rows_y[3], "fill of 1024 H, per draw", series("fill_ns", "fill_inversion_ns"), "linear",
          ns, failures, from_zero=True)

    # The legend, in the last panel's place.
    x, y = cols[1], rows_y[3] + 8
    for name, colour, style, _ in series("loss"):
        pic.add(f'<line x1="{x:.1f}" y1="{y:.1f}" x2="{x + 30:.1f}" y2="{y:.1f}" stroke="{colour}" '
                f'{LINE_STYLE[style]}/>')
        mark(pic, x + 15, y, colour, style)
        pic.text(x + 40, y + 4, name)
        y += 20
    pic.add(f'<line x1="{x:.1f}" y1="{y:.1f}" x2="{x + 30:.1f}" y2="{y:.1f}" stroke="black" '
            f'{LINE_STYLE["inversion"]}/>')
    pic.text(x + 40, y + 4, "the one-line inversion at the same H")
    y += 20
    pic.add(f'<line x1="{x:.1f}" y1="{y:.1f}" x2="{x + 30:.1f}" y2="{y:.1f}" {LINE_STYLE["reference"]}/>')
    pic.text(x + 40, y + 4, "1 / (1 + loss/100), the acceptance asked")
    y += 20
    cross(pic, x + 15, y, "black")
    pic.text(x + 40, y + 4, "the plain run stops (change the % of losses)")
    with open(path, "w") as f:
        f.write(pic.svg())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(TOP, "build"), metavar="BUILD_DIR")
    parser.add_argument("--core", type=int, help="run everything on this core (default: any)")
    parser.add_argument("--passes", type=int, default=3, help="passes over all tables (default 3)")
    parser.add_argument("--draws", type=int, default=200000, help="draws per round of loss_bench")
    parser.add_argument("--rounds", type=int, default=11, help="rounds of loss_bench")
    parser.add_argument("--out", default=os.path.join(TOP, "docs", "pictures"), help="where the CSV and SVG go")
    parser.add_argument("--doc", default=os.path.join(TOP, "docs", "choosing-the-loss.md"),
                        help="the doc whose tables of figures are rewritten")
    parser.add_argument("--redraw", action="store_true", help="only draw the picture and the tables from the CSV")
    args = parser.parse_args()
    if args.passes < 1 or args.draws < 1 or args.rounds < 1:
        parser.error("--passes, --draws and --rounds must be at least 1")

    csv_path = os.path.join(args.out, "choosing-the-loss.csv")
    svg_path = os.path.join(args.out, "choosing-the-loss.svg")
    if args.redraw:
        note, rows = read_csv(csv_path)
    else:
        note, rows = measure(args)
        os.makedirs(args.out, exist_ok=True)
        write_csv(csv_path, note, rows)
        note, rows = read_csv(csv_path)  # the picture from what the CSV holds, as --redraw draws it
    draw(svg_path, note, rows)
    print(figures_table(rows))
    print(f"\nwrote {svg_path}" + ("" if args.redraw else f" and {csv_path}"))
    if update_doc(args.doc, note, rows):
        print(f"and the tables of figures in {args.doc}")


if __name__ == "__main__":
    main()
