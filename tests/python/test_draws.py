"""The draws of the Python module: the exact density at every H through
fill and draw, the same stream for the same seed, and threads."""
import math
import threading

import numpy as np
import pytest

import o1tables
from conftest import exact_mean, exact_variance, ks_p_value

# H across the default table (0 to 200): its ends, the first histogram,
# the ranges of the lookup code (steps of 0.04 below 100, of 5 above).
FIELD_VALUES = [0.0, 1e-9, 0.3, 2.5, 20.0, 99.99, 150.0, 199.99999999999997]


def expect_exact(x, H, what):
    assert np.all((x >= -1.0) & (x < 1.0)), what
    n = x.size
    se = math.sqrt(exact_variance(H) / n)
    assert abs(x.mean() - exact_mean(H)) < 5.0 * se, f"{what}: mean {x.mean()} against {exact_mean(H)} +- {se}"
    p = ks_p_value(x, H)
    assert p > 1e-4, f"{what}: Kolmogorov-Smirnov p = {p}"


@pytest.mark.parametrize("H", FIELD_VALUES)
def test_fill_draws_the_exact_density_at_each_H(default_table, H):
    rng = o1tables.Rng(2026)
    x = default_table.fill(np.full(200000, H), rng)
    expect_exact(x, H, f"fill at H = {H}")


@pytest.mark.parametrize("H", [0.0, 2.5, 150.0])
def test_draw_draws_the_exact_density_at_each_H(default_table, H):
    rng = o1tables.Rng(7)
    x = np.array([default_table.draw(H, rng) for _ in range(20000)])
    expect_exact(x, H, f"draw at H = {H}")


def test_fill_with_H_changing_draws_each_H_exactly(default_table):
    # The H of a sweep interleaved: each H's draws, picked out, have its
    # density.
    H = np.tile(np.array([0.7, 33.0, 180.0]), 100000)
    x = default_table.fill(H, o1tables.Rng(11))
    for h in (0.7, 33.0, 180.0):
        expect_exact(x[H == h], h, f"fill with H changing, at H = {h}")


def test_the_same_seed_gives_the_same_stream_and_the_state_restores_it(default_table):
    H = np.linspace(0.0, 199.0, 1000)
    a, b = o1tables.Rng(5), o1tables.Rng(5)
    assert a.state == b.state
    first = default_table.fill(H, a)
    assert np.array_equal(first, default_table.fill(H, b))
    saved = a.state
    more = default_table.fill(H, a)
    assert not np.array_equal(more, first)
    b.state = saved
    assert np.array_equal(default_table.fill(H, b), more)
    assert o1tables.Rng(5).state != o1tables.Rng(6).state
    with pytest.raises(ValueError, match="all zero"):
        a.state = (0, 0, 0, 0)
    with pytest.raises(TypeError):
        o1tables.Rng(-1)


def test_threads_draw_from_one_table_as_one_thread_after_the_other(default_table):
    H = np.linspace(0.0, 199.0, 200000)
    together = [None] * 4

    def work(k):
        together[k] = default_table.fill(H, o1tables.Rng(100 + k))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k in range(4):
        assert np.array_equal(together[k], default_table.fill(H, o1tables.Rng(100 + k))), k

    # One generator shared by threads is used by one fill at a time: the
    # draws are those of the fills one after the other, in some order.
    shared = o1tables.Rng(9)
    results = []
    lock = threading.Lock()

    def share():
        x = default_table.fill(H[:1000], shared)
        with lock:
            results.append(x)

    threads = [threading.Thread(target=share) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    alone = o1tables.Rng(9)
    one_after_other = [default_table.fill(H[:1000], alone) for _ in range(4)]
    for x in results:
        assert any(np.array_equal(x, y) for y in one_after_other)
