#!/usr/bin/env python3
"""A heat-bath simulation of classical unit spins on a simple cubic lattice
(L^3 sites, periodic, coupling K between neighbours), in NumPy: each sweep
updates the two sublattices of the checkerboard in turn, every site of one
sublattice at once, since its neighbours all lie on the other.

A site's new spin makes the angle theta with its local field h (K times the
sum of its six neighbours) where x = cos(theta) has the density
exp(H x - H) on [-1, 1[, H = |h|; the azimuth around h is uniform.  The x of
a whole sublattice come from one call, table.fill(H, rng), or from NumPy's
own inversion of the distribution function, x = 1 + log1p((1 - u)
expm1(-2H)) / H, with one uniform u a site.  The two runs are compared:
their bond energies must agree within 3 error bars, and the time of a sweep
and of its draws is shown for each.

    python3 lattice_heat_bath.py O1.res [--K 0.5] [--L 32] [--sweeps 200] [--seed 1]

The table must serve every H up to 6K.  Exit status: 0 when the runs agree,
3 when they do not, 1 when the table cannot be used, 2 for wrong arguments.
"""
import argparse
import math
import sys
import time

import numpy as np

import o1tables


def numpy_inversion(H, gen):
    """x at every H by inverting the distribution function with NumPy."""
    u = gen.random(H.shape)
    with np.errstate(divide="ignore", invalid="ignore"):
        x = 1.0 + np.log1p((1.0 - u) * np.expm1(-2.0 * H)) / H
    x = np.where(H > 0.0, x, 2.0 * u - 1.0)
    return np.clip(x, -1.0, np.nextafter(1.0, 0.0))


def turned_to(h, H, x, phi):
    """Unit vectors at the angle arccos(x) to the fields h (of lengths H),
    at the azimuths phi around them: (r cos phi, r sin phi, x), r =
    sqrt(1 - x^2), turned by the rotation that takes the z axis to the
    field's direction n, or to -n where n points down (with x and the
    azimuth's sense turned too, which keeps them as they were drawn).  A
    field of 0 counts as pointing up."""
    n = np.where(H > 0.0, h / np.where(H > 0.0, H, 1.0), np.array([[0.0], [0.0], [1.0]]))
    sign = np.where(n[2] >= 0.0, 1.0, -1.0)
    mx, my, mz = n[0] * sign, n[1] * sign, n[2] * sign
    z = x * sign
    r = np.sqrt(np.maximum(0.0, 1.0 - x * x))
    vx, vy = r * np.cos(phi), r * np.sin(phi)
    d = vx * mx + vy * my
    a = d / (1.0 + mz)
    return np.array([vx + (z - a) * mx, vy + (z - a) * my, z * mz - d])


class Lattice:
    def __init__(self, L, K, gen):
        self.K = K
        self.gen = gen
        s = gen.normal(size=(3, L, L, L))
        self.s = s / np.linalg.norm(s, axis=0)
        i, j, k = np.indices((L, L, L))
        self.sublattices = [(i + j + k) % 2 == c for c in (0, 1)]
        self.draw_seconds = 0.0

    def sweep(self, draw):
        """Both sublattices, each with the x of all its sites from draw(H)."""
        s = self.s
        for on in self.sublattices:
            neighbours = sum(np.roll(s, shift, axis) for axis in (1, 2, 3) for shift in (1, -1))
            h = self.K * neighbours[:, on]
            H = np.linalg.norm(h, axis=0)
            start = time.perf_counter()
            x = draw(H)
            self.draw_seconds += time.perf_counter() - start
            s[:, on] = turned_to(h, H, x, 2.0 * math.pi * self.gen.random(H.shape))

    def bond_energy(self):
        """The mean s_i . s_j over the 3 L^3 bonds."""
        return np.mean([np.sum(self.s * np.roll(self.s, 1, axis), axis=0).mean() for axis in (1, 2, 3)])

    def magnetisation(self):
        return np.linalg.norm(self.s.mean(axis=(1, 2, 3)))


class Run:
    """One lattice updated with one way of drawing x, and what it measured."""

    def __init__(self, draw, L, K, seed):
        self.draw = draw
        self.lattice = Lattice(L, K, np.random.default_rng(seed))
        self.energies, self.moments = [], []
        self.seconds = 0.0

    def sweep(self, measure):
        start = time.perf_counter()
        self.lattice.sweep(self.draw)
        self.seconds += time.perf_counter() - start
        if measure:
            self.energies.append(self.lattice.bond_energy())
            self.moments.append(self.lattice.magnetisation())


def mean_and_error(values, bins):
    """The mean and its error bar from the means of `bins` equal bins."""
    per_bin = len(values) // bins
    b = np.asarray(values[:bins * per_bin]).reshape(bins, per_bin).mean(axis=1)
    return b.mean(), b.std(ddof=1) / math.sqrt(bins)


def main():
    parser = argparse.ArgumentParser(description="A checkerboard heat bath of classical spins on a cubic lattice, "
                                     "with the draws of table.fill against NumPy's own inversion.")
    parser.add_argument("table", help="the result file O1.res (its range must hold H up to 6K)")
    parser.add_argument("--K", type=float, default=0.5, help="the coupling (default 0.5)")
    parser.add_argument("--L", type=int, default=32, help="the lattice's edge, even (default 32)")
    parser.add_argument("--sweeps", type=int, default=200, help="sweeps of each run, at least 10 (default 200)")
    parser.add_argument("--seed", type=int, default=1, help="the seed of both runs (default 1)")
    a = parser.parse_args()
    if a.L < 2 or a.L % 2 != 0 or a.sweeps < 10 or not (a.K >= 0.0) or a.seed < 0:
        parser.error("L must be even and at least 2, sweeps at least 10, K and seed not negative")
    try:
        table = o1tables.load(a.table)
    except o1tables.TableError as e:
        print(e, file=sys.stderr)
        return 1
    if not (table.h_min == 0.0 and 6.0 * a.K < table.h_max):
        print(f"{a.table}: serves H from {table.h_min} to {table.h_max}, the lattice needs 0 to {6.0 * a.K}",
              file=sys.stderr)
        return 1

    rng = o1tables.Rng(a.seed)
    inversion_gen = np.random.default_rng(a.seed + 1)
    runs = {"fill": Run(lambda H: table.fill(H, rng), a.L, a.K, a.seed),
            "numpy": Run(lambda H: numpy_inversion(H, inversion_gen), a.L, a.K, a.seed)}
    # A fifth of the sweeps to reach equilibrium, then the measured ones;
    # the two runs take turns, sweep by sweep, so that both meet the same
    # load of the machine.
    equilibrate = a.sweeps // 5
    for t in range(a.sweeps):
        if t == equilibrate:
            for r in runs.values():
                r.seconds = r.lattice.draw_seconds = 0.0
        for r in runs.values():
            r.sweep(t >= equilibrate)
    measured = a.sweeps - equilibrate
    bins = min(20, measured)
    print(f"L={a.L} ({a.L ** 3} spins), K={a.K:g}, {a.sweeps} sweeps ({equilibrate} to equilibrate, "
          f"{bins} bins of {measured // bins})")
    for name, r in runs.items():
        energy, moment = mean_and_error(r.energies, bins), mean_and_error(r.moments, bins)
        print(f"{name:5s}: mean s.s' = {energy[0]:.5f} +- {energy[1]:.5f}, |m| = {moment[0]:.4f} +- {moment[1]:.4f}, "
              f"{r.seconds / measured * 1e3:.2f} ms a sweep, {r.lattice.draw_seconds / measured * 1e3:.2f} ms of it "
              "drawing")
    (e_fill, err_fill), (e_numpy, err_numpy) = (mean_and_error(r.energies, bins) for r in runs.values())
    apart = abs(e_fill - e_numpy) / math.hypot(err_fill, err_numpy)
    agree = apart <= 3.0
    fill, numpy = runs["fill"], runs["numpy"]
    print(f"{'agree' if agree else 'DISAGREE'}: the bond energies differ by {apart:.1f} error bars; fill's sweep takes "
          f"{fill.seconds / numpy.seconds:.2f} of NumPy's, its draws "
          f"{fill.lattice.draw_seconds / numpy.lattice.draw_seconds:.2f}")
    return 0 if agree else 3


if __name__ == "__main__":
    sys.exit(main())
