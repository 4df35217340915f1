"""fill's arrays: any shape in and the same shape out, out= written in
place without a copy, H used without a copy, and every refusal before
anything is written."""
import numpy as np
import pytest

import o1tables


def address(a):
    return a.__array_interface__["data"][0]


@pytest.mark.parametrize("shape", [(), (0,), (7,), (4, 5), (3, 4, 5), (2, 1, 3, 1)])
def test_the_draws_have_the_shape_of_H(default_table, shape):
    H = np.full(shape, 3.0)
    x = default_table.fill(H, o1tables.Rng(1))
    assert isinstance(x, np.ndarray) and x.dtype == np.float64 and x.shape == shape
    assert np.all((x >= -1.0) & (x < 1.0))


def test_H_of_any_layout_and_kind_gives_the_draws_of_its_values(default_table):
    # A strided view, a Fortran-ordered array, a list, float32 and integers
    # draw what their float64 values in C order draw.
    base = np.linspace(0.0, 150.0, 24).reshape(4, 6)
    expected = default_table.fill(np.ascontiguousarray(base), o1tables.Rng(3))
    for H in (np.asfortranarray(base), base.tolist()):
        assert np.array_equal(default_table.fill(H, o1tables.Rng(3)), expected)
    wide = np.zeros((4, 12))
    wide[:, ::2] = base
    assert np.array_equal(default_table.fill(wide[:, ::2], o1tables.Rng(3)), expected)
    small = np.arange(10, dtype=np.float32)
    assert np.array_equal(default_table.fill(small, o1tables.Rng(4)),
                          default_table.fill(small.astype(np.float64), o1tables.Rng(4)))
    assert np.array_equal(default_table.fill(np.arange(10), o1tables.Rng(4)),
                          default_table.fill(np.arange(10.0), o1tables.Rng(4)))


def test_out_is_written_in_place_and_returned(default_table):
    H = np.linspace(0.0, 199.0, 1000)
    out = np.full(1000, 7.0)
    x = default_table.fill(H, o1tables.Rng(8), out=out)
    assert x is out and address(x) == address(out)
    assert np.array_equal(out, default_table.fill(H, o1tables.Rng(8)))
    # A strided out is written where it stands, and nothing between.
    wide = np.full(2000, 7.0)
    x = default_table.fill(H, o1tables.Rng(8), out=wide[::2])
    assert address(x) == address(wide) and np.array_equal(wide[::2], out) and np.all(wide[1::2] == 7.0)
    # out may be H itself: the draws replace the field values.
    same = H.copy()
    assert default_table.fill(same, o1tables.Rng(8), out=same) is same
    assert np.array_equal(same, out)


def test_a_contiguous_H_is_not_copied(default_table):
    # Were H copied, an out overlapping it in part would be drawn into; the
    # library refuses it because it sees H's own memory.
    buffer = np.full(1001, 3.0)
    for H, out in ((buffer[1:], buffer[:-1]), (buffer[:-1], buffer[1:])):
        with pytest.raises(ValueError, match="overlap"):
            default_table.fill(H, o1tables.Rng(1), out=out)
        assert np.all(buffer == 3.0)


@pytest.mark.parametrize("bad", [-1.0, 200.0, 1e300, np.nan, np.inf, -0.0001])
def test_H_outside_the_range_is_a_value_error_before_anything_is_written(default_table, bad):
    H = np.linspace(0.0, 199.0, 1000)
    H[637] = bad
    out = np.full(1000, 7.0)
    with pytest.raises(ValueError, match=r"is outside the range \[0\.000000, 200\.000000\[ of the table"):
        default_table.fill(H, o1tables.Rng(1), out=out)
    assert np.all(out == 7.0)
    with pytest.raises(ValueError, match="is outside the range"):
        default_table.draw(bad, o1tables.Rng(1))


def test_an_out_that_does_not_fit_is_refused_before_anything_is_written(default_table):
    H = np.full(10, 1.0)
    cases = [
        (np.zeros(11), ValueError, "shape of H"),
        (np.zeros((2, 5)), ValueError, "shape of H"),
        (np.zeros(10, dtype=np.float32), TypeError, "float64"),
        ([0.0] * 10, TypeError, "NumPy array"),
    ]
    for out, error, words in cases:
        with pytest.raises(error, match=words):
            default_table.fill(H, o1tables.Rng(1), out=out)
    frozen = np.zeros(10)
    frozen.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        default_table.fill(H, o1tables.Rng(1), out=frozen)
    assert np.all(frozen == 0.0)
    with pytest.raises(TypeError):
        default_table.fill(H, o1tables.Rng(1), np.zeros(10))  # out is keyword-only
    with pytest.raises(ValueError):
        default_table.fill(["a"], o1tables.Rng(1))
