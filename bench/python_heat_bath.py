#!/usr/bin/env python3
"""The Python module's fill against NumPy's own inversion, as the checkerboard
heat bath of examples/lattice_heat_bath.py uses them, on a table of H from 0
to 20 at 10 % made with the program in a scratch directory.

Two measures, each repeated ROUNDS times with the two ways taken in turn
within each round; printed: the median of the rounds' ratios fill / NumPy
with their range (lowest, highest), and the medians of the times.
  - draws alone: one call for the 16384 sites of a sublattice of L = 32,
    with H spread over [0, 12] (6K at K = 2);
  - whole sweeps of the example's lattice (L = 32) at K = 0.7 and 2, the
    two runs sweeping in turn (which one first changes from round to
    round), and the share of the draws in a sweep.

    PYTHONPATH=build/src/python python3 bench/python_heat_bath.py [--build build] [--rounds 11]

Pin it to a core (taskset -c N) on a shared machine.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))
import o1tables  # noqa: E402
from lattice_heat_bath import Run, numpy_inversion  # noqa: E402


def summary(ratios):
    return f"{statistics.median(ratios):.3f} ({min(ratios):.3f} to {max(ratios):.3f})"


def draws_alone(table, rounds):
    H = np.random.default_rng(3).uniform(0.0, 12.0, 16384)
    rng, gen = o1tables.Rng(1), np.random.default_rng(2)
    out = np.empty_like(H)
    calls = 200
    ratios, fill_ns, numpy_ns = [], [], []
    for _ in range(rounds):
        start = time.perf_counter()
        for _ in range(calls):
            table.fill(H, rng, out=out)
        fill = time.perf_counter() - start
        start = time.perf_counter()
        for _ in range(calls):
            numpy_inversion(H, gen)
        inversion = time.perf_counter() - start
        ratios.append(fill / inversion)
        fill_ns.append(fill / (calls * H.size) * 1e9)
        numpy_ns.append(inversion / (calls * H.size) * 1e9)
    print(f"draws alone, 16384 H in [0, 12]: fill {statistics.median(fill_ns):.2f} ns a draw, "
          f"NumPy {statistics.median(numpy_ns):.2f} ns; fill / NumPy {summary(ratios)}")


def sweeps(table, K, rounds, per_round):
    rng, gen = o1tables.Rng(1), np.random.default_rng(2)
    runs = [Run(lambda H: table.fill(H, rng), 32, K, 5), Run(lambda H: numpy_inversion(H, gen), 32, K, 5)]
    for _ in range(20):  # away from the random start
        for r in runs:
            r.sweep(False)
    sweep_ratios, draw_ratios, shares = [], [], ([], [])
    times = ([], [])
    for k in range(rounds):
        for r in runs:
            r.seconds = r.lattice.draw_seconds = 0.0
        # Which goes first changes from round to round: the one that
        # follows finds the caches filled with the other's lattice.
        order = runs if k % 2 == 0 else runs[::-1]
        for _ in range(per_round):
            for r in order:
                r.sweep(False)
        sweep_ratios.append(runs[0].seconds / runs[1].seconds)
        draw_ratios.append(runs[0].lattice.draw_seconds / runs[1].lattice.draw_seconds)
        for i, r in enumerate(runs):
            shares[i].append(r.lattice.draw_seconds / r.seconds)
            times[i].append(r.seconds / per_round * 1e3)
    print(f"sweeps at K = {K:g}, L = 32: fill {statistics.median(times[0]):.2f} ms a sweep "
          f"(draws {100 * statistics.median(shares[0]):.1f} % of it), NumPy {statistics.median(times[1]):.2f} ms "
          f"(draws {100 * statistics.median(shares[1]):.1f} %); fill / NumPy: sweep {summary(sweep_ratios)}, "
          f"draws {summary(draw_ratios)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build directory with the program o1tables")
    parser.add_argument("--rounds", type=int, default=11)
    a = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([os.path.join(a.build, "o1tables"), "--h0", "0", "--hmax", "20", "--loss", "10", "--dir",
                        scratch], check=True, stdout=subprocess.DEVNULL)
        table = o1tables.load(os.path.join(scratch, "O1.res"))
    print(f"numpy {np.__version__}, o1tables {o1tables.__version__}, {a.rounds} rounds")
    draws_alone(table, a.rounds)
    for K in (0.7, 2.0):
        sweeps(table, K, a.rounds, 20)


if __name__ == "__main__":
    main()
