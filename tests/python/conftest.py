"""What the Python module's tests share: tables made by the program itself,
once per session, and the exact distribution of x at H."""
import math
import os
import subprocess

import numpy as np
import pytest


def make_table(directory, h0, h_max, loss):
    """O1.res of a run of o1tables (the path in O1TABLES_EXE) in directory."""
    run = subprocess.run(
        [os.environ["O1TABLES_EXE"], "--h0", h0, "--hmax", h_max, "--loss", loss, "--dir", str(directory)],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    assert run.returncode == 0, run.stderr
    return directory / "O1.res"


@pytest.fixture(scope="session")
def default_path(tmp_path_factory):
    """The default plan: H from 0 to 200 at 10 %."""
    return make_table(tmp_path_factory.mktemp("default"), "0", "200", "10")


@pytest.fixture(scope="session")
def small_path(tmp_path_factory):
    """A small plan: H from 0 to 2 at 100 %, 5 histograms of 7 bins."""
    return make_table(tmp_path_factory.mktemp("small"), "0", "2", "100")


@pytest.fixture(scope="session")
def default_table(default_path):
    import o1tables
    return o1tables.load(default_path)


def exact_mean(H):
    """The mean of x under exp(H x - H) on [-1, 1[: coth(H) - 1/H."""
    return H / 3.0 - H ** 3 / 45.0 if H < 1e-4 else 1.0 / math.tanh(H) - 1.0 / H


def exact_variance(H):
    return 1.0 / 3.0 - H * H / 15.0 if H < 1e-3 else 1.0 / (H * H) - 1.0 / math.sinh(H) ** 2


def exact_cdf(H, x):
    """The distribution function of x at H, for an array of x."""
    if H == 0.0:
        return (x + 1.0) / 2.0
    return np.expm1(H * (x + 1.0)) / math.expm1(2.0 * H)


def ks_p_value(x, H):
    """The Kolmogorov-Smirnov statistic of the draws x against the exact
    distribution at H, as the p-value of its asymptotic distribution (with
    Stephens' correction for finite samples)."""
    x = np.sort(x)
    n = x.size
    F = exact_cdf(H, x)
    i = np.arange(n)
    D = max(np.max(F - i / n), np.max((i + 1) / n - F))
    lam = (math.sqrt(n) + 0.12 + 0.11 / math.sqrt(n)) * D
    p = sum(2.0 * (-1) ** (k - 1) * math.exp(-2.0 * k * k * lam * lam) for k in range(1, 101))
    return min(1.0, max(0.0, p))
