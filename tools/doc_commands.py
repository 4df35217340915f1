#!/usr/bin/env python3
"""Runs the shell blocks of the docs as a reader would, from a fresh clone.

    python3 tools/doc_commands.py [--list] [--keep] [--timeout S] [--checkout DIR] [DOC ...]

Every ```sh and ```bash block of README.md and docs/*.md runs in a clone of
the checkout's committed HEAD made in a temporary directory, with HOME a
temporary directory of its own (the docs install into $HOME/o1) and no
standard input.  How the blocks share state: one document's blocks run in
order in one bash session, so a block sees the directory, the variables and
the files that the blocks above it left; the documents run one after another
in the same clone, README.md first and then docs/*.md by name, each in a new
session that starts at the top of the clone, so a later document finds the
build and the install of an earlier one but not its variables.  The docs'
python3 is the one the build takes, the first on the PATH that imports
NumPy (a version manager's python3 without it may come first).

Every command of a block must succeed (a failing command anywhere in a list
or a pipeline fails its block).  The run stops at the first block that
fails and prints its document and line, its first line and its output.

A block that must not run here (it installs system packages, takes minutes,
or waits for a console) has, as the nearest non-blank line above its fence,
a comment that the rendered page does not show:

    <!-- not run in CI: installs system packages -->

The run lists every block it skipped with that reason.  Blocks of other
kinds (```text, ``` alone) only show output and are not run.  DOC names
documents (README.md, docs/tools.md) to run alone, in the same order.
Exits 0 when every block that runs succeeds, 1 when one fails or the time
runs out, 2 for a wrong command line or a malformed marker.
"""
import argparse
import os
import re
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SHELL_TAGS = {"sh", "bash"}
FENCE = re.compile(r"^(?P<indent>[ \t]*)(?P<fence>`{3,}|~{3,})[ \t]*(?P<info>[^`\s]*)")
SKIP = re.compile(r"^\s*<!--\s*not run in CI:\s*(?P<reason>\S.*?)\s*-->\s*$")
SKIP_LIKE = re.compile(r"^\s*<!--\s*not\s+run\b", re.I)
TAIL_LINES = 120


class MarkerError(Exception):
    pass


class Block:
    def __init__(self, doc, line, text, skip):
        self.doc, self.line, self.text, self.skip = doc, line, text, skip

    def first_line(self):
        for line in self.text.splitlines():
            if line.strip():
                return line.strip()
        return "(empty)"

    def where(self):
        return f"{self.doc}:{self.line}"


def shell_blocks(doc, text):
    """The shell blocks of one Markdown text, each with its skip reason or None."""
    blocks = []
    lines = text.splitlines()
    pending = None  # (line number, reason) of a marker not yet used
    i = 0
    while i < len(lines):
        line = lines[i]
        fence = FENCE.match(line)
        if not fence:
            marker = SKIP.match(line)
            if marker:
                pending = (i + 1, marker.group("reason"))
            elif SKIP_LIKE.match(line):
                raise MarkerError(f"{doc}:{i + 1}: write the marker as <!-- not run in CI: REASON -->")
            elif line.strip() and pending:
                raise MarkerError(f"{doc}:{pending[0]}: the marker is not right above a shell block")
            i += 1
            continue
        indent, mark, info = fence.group("indent"), fence.group("fence"), fence.group("info").lower()
        start = i + 1
        body = []
        i += 1
        while i < len(lines):
            close = FENCE.match(lines[i])
            if close and close.group("fence")[0] == mark[0] and len(close.group("fence")) >= len(mark) \
                    and not lines[i].strip()[len(close.group("fence")):].strip():
                break
            body.append(lines[i][len(indent):] if lines[i].startswith(indent) else lines[i].lstrip())
            i += 1
        i += 1
        if info in SHELL_TAGS:
            blocks.append(Block(doc, start, "\n".join(body) + "\n", pending[1] if pending else None))
        elif pending:
            raise MarkerError(f"{doc}:{pending[0]}: the marker stands above a block that is not run anyway")
        pending = None
    if pending:
        raise MarkerError(f"{doc}:{pending[0]}: the marker is not right above a shell block")
    return blocks


def complete(chunk):
    """Whether bash reads the lines as whole commands (no open quote, list or here-document)."""
    if chunk.rstrip("\n").endswith("\\"):
        return False
    check = subprocess.run(["bash", "-n", "-c", chunk], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return check.returncode == 0 and not check.stderr.strip()


def commands(text):
    """The block cut into whole commands, each of one or more lines."""
    chunks, lines = [], []
    for line in text.splitlines():
        lines.append(line)
        chunk = "\n".join(lines) + "\n"
        if complete(chunk):
            chunks.append(chunk)
            lines = []
    if lines:
        chunks.append("\n".join(lines) + "\n")
    return chunks


def session_script(blocks, mark):
    """One document's blocks as one bash script, with a marker line before and after each."""
    out = [
        "set -eo pipefail",
        f"__doc_block() {{ printf '\\n{mark} %s %s\\n' \"$1\" \"$EPOCHREALTIME\"; }}",
    ]
    for n, block in enumerate(blocks):
        out.append(f"__doc_block {n}")
        for chunk in commands(block.text):
            out.append(chunk.rstrip("\n"))
            # set -e lets a list go on past a failing command that is not its last.
            out.append('__doc_status=$?; [ "$__doc_status" -eq 0 ] || exit "$__doc_status"')
    out.append(f"__doc_block {len(blocks)}")
    return "\n".join(out) + "\n"


class Session:
    """A document's blocks running in one bash, read back from its log as they end."""

    def __init__(self, blocks, clone, env, scratch, name):
        self.blocks = blocks
        self.mark = "@@doc-block-" + secrets.token_hex(8)
        self.log_path = os.path.join(scratch, name + ".log")
        script_path = os.path.join(scratch, name + ".sh")
        with open(script_path, "w") as f:
            f.write(session_script(blocks, self.mark))
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(["bash", "--noprofile", "--norc", script_path], cwd=clone, env=env,
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.started = {}   # block number -> start time
        self.output = {}    # block number -> its output so far

    def read(self):
        with open(self.log_path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        current = None
        self.output = {}
        for line in text.split("\n"):
            if line.startswith(self.mark + " "):
                n, stamp = line[len(self.mark) + 1:].split(" ")
                current = int(n)
                self.started.setdefault(current, float(stamp))
                self.output[current] = []
            elif current is not None:
                self.output[current].append(line)
        for n in self.output:
            # The marker's own leading newline closes the block's last line.
            if self.output[n] and self.output[n][-1] == "":
                self.output[n].pop()
        return current

    def kill(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()

    def close(self):
        self.log.close()


def python_with_numpy(path):
    """The first python3 on the PATH that imports NumPy, the one the build takes."""
    for directory in path.split(os.pathsep):
        candidate = os.path.join(directory, "python3")
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK) and subprocess.run(
                [candidate, "-c", "import numpy"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL).returncode == 0:
            return candidate
    return None


def git(*args, cwd):
    return subprocess.run(["git", *args], cwd=cwd, check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True).stdout.strip()


def print_tail(lines):
    if len(lines) > TAIL_LINES:
        print(f"    ... ({len(lines) - TAIL_LINES} lines before)")
        lines = lines[-TAIL_LINES:]
    for line in lines:
        print("    " + line)


def run_document(doc, blocks, clone, env, scratch, deadline):
    """Runs one document's blocks; returns the number run, or None when one failed."""
    runnable = [b for b in blocks if b.skip is None]
    order = iter(blocks)

    def report_up_to(block):
        # The skipped blocks above it, then the block itself, in the document's order.
        for b in order:
            if b is block:
                return
            print(f"skip {b.where()}: {b.first_line()}  ({b.skip})", flush=True)

    if not runnable:
        report_up_to(None)
        return 0
    session = Session(runnable, clone, env, scratch, doc.replace("/", "_"))
    reported = 0
    timed_out = False
    try:
        while True:
            try:
                session.proc.wait(timeout=0.5)
                finished = True
            except subprocess.TimeoutExpired:
                finished = False
                if time.monotonic() > deadline:
                    session.kill()
                    timed_out = True
            current = session.read()
            while current is not None and reported < min(current, len(runnable)):
                b = runnable[reported]
                report_up_to(b)
                seconds = session.started[reported + 1] - session.started[reported]
                print(f"ok   {b.where()}: {b.first_line()}  ({seconds:.1f} s)", flush=True)
                reported += 1
            if finished or timed_out:
                break
    except BaseException:
        session.kill()
        raise
    finally:
        session.close()
    if session.proc.returncode == 0 and reported == len(runnable):
        report_up_to(None)
        return len(runnable)
    b = runnable[min(reported, len(runnable) - 1)]
    report_up_to(b)
    why = "the time ran out" if timed_out else f"status {session.proc.returncode}"
    print(f"FAILED {b.where()}: {b.first_line()}  ({why}); its output:")
    print_tail(session.output.get(reported, []))
    return None


def main():
    parser = argparse.ArgumentParser(description="Runs the docs' shell blocks in a fresh clone of HEAD.")
    parser.add_argument("docs", nargs="*", metavar="DOC", help="documents to run alone (paths in the checkout)")
    parser.add_argument("--list", action="store_true", help="list the blocks and what would run, and stop")
    parser.add_argument("--keep", action="store_true", help="keep the clone and the logs")
    parser.add_argument("--checkout", metavar="DIR", help="the checkout to clone (the one holding this script)")
    parser.add_argument("--timeout", type=float, default=900, metavar="S",
                        help="the most seconds for all the documents (900)")
    args = parser.parse_args()
    # A run that is stopped ends its session and removes its scratch directory.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    checkout = git("rev-parse", "--show-toplevel", cwd=args.checkout or os.path.dirname(os.path.abspath(__file__)))
    head = git("rev-parse", "HEAD", cwd=checkout)
    if git("status", "--porcelain", "--untracked-files=no", cwd=checkout):
        print("note: the checkout has uncommitted changes; the run takes the committed HEAD")

    scratch = tempfile.mkdtemp(prefix="doc-commands-")
    # Open to other users, as a checkout usually is (a test of the project
    # runs the program as nobody).
    os.chmod(scratch, 0o755)
    try:
        clone = os.path.join(scratch, "o1tables")
        home = os.path.join(scratch, "home")
        os.mkdir(home)
        subprocess.run(["git", "clone", "--quiet", "--no-checkout", checkout, clone], check=True)
        git("checkout", "--quiet", "--detach", head, cwd=clone)

        docs_dir = os.path.join(clone, "docs")
        docs = ["README.md"] + sorted(os.path.join("docs", name) for name in
                                      (os.listdir(docs_dir) if os.path.isdir(docs_dir) else []) if name.endswith(".md"))
        if args.docs:
            wanted = {os.path.normpath(d) for d in args.docs}
            unknown = wanted - set(docs)
            if unknown:
                print("no such document: " + ", ".join(sorted(unknown)), file=sys.stderr)
                return 2
            docs = [d for d in docs if d in wanted]
        try:
            blocks = {}
            for doc in docs:
                with open(os.path.join(clone, doc), encoding="utf-8") as f:
                    blocks[doc] = shell_blocks(doc, f.read())
        except MarkerError as e:
            print(e, file=sys.stderr)
            return 2

        if args.list:
            for doc in docs:
                for b in blocks[doc]:
                    print(f"{'skip' if b.skip else 'run '} {b.where()}: {b.first_line()}"
                          + (f"  ({b.skip})" if b.skip else ""))
            return 0

        env = dict(os.environ, HOME=home)
        python = python_with_numpy(env["PATH"])
        if python and python != shutil.which("python3", path=env["PATH"]):
            bin_dir = os.path.join(scratch, "bin")
            os.mkdir(bin_dir)
            os.symlink(python, os.path.join(bin_dir, "python3"))
            env["PATH"] = bin_dir + os.pathsep + env["PATH"]
        print(f"the docs' shell blocks at {head[:12]}, in {clone}", flush=True)
        if env["PATH"] != os.environ["PATH"]:
            print(f"python3 is {python}, the first on the PATH that imports NumPy", flush=True)
        start = time.monotonic()
        ran = skipped = 0
        for doc in docs:
            n = run_document(doc, blocks[doc], clone, env, scratch, start + args.timeout)
            if n is None:
                return 1
            ran += n
            skipped += sum(1 for b in blocks[doc] if b.skip is not None)
        print(f"doc commands: {ran} passed, 0 failed, {skipped} skipped ({time.monotonic() - start:.0f} s)")
        return 0
    finally:
        if args.keep:
            print(f"kept: {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
