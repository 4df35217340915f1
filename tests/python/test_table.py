"""Loading a table, its refusals, and its read-only views against the
numbers of the file itself."""
import os
import pathlib

import numpy as np
import pytest

import o1tables


def records_of(path):
    """The records and edges of O1.res, read from its text: per histogram
    its field value, loss, area and edges."""
    lines = pathlib.Path(path).read_text().splitlines()
    bins = int(lines[4].split()[2])
    map_size_line = next(i for i, line in enumerate(lines) if line.startswith("$")) + 1
    count_line = map_size_line + int(lines[map_size_line]) + 1
    count, first = int(lines[count_line]) + 1, count_line + 1
    H, loss, area, edges = [], [], [], []
    for k in range(count):
        at = first + k * (bins + 2)
        number, h, n, l, a = lines[at].split()
        assert int(number) == k and int(n) == bins
        H.append(float(h))
        loss.append(float(l))
        area.append(float(a))
        edges.append([float(v) for v in lines[at + 1:at + bins + 2]])
    return bins, np.array(H), np.array(loss), np.array(area), np.array(edges)


def test_the_views_hold_the_numbers_of_the_file(small_path):
    t = o1tables.load(small_path)
    bins, H, loss, area, edges = records_of(small_path)
    assert (t.h_min, t.h_max, t.bins, t.loss_percent) == (0.0, 2.0, 7, 100.0)
    assert t.bins == bins and t.name == str(small_path)
    assert np.array_equal(t.field_values, H)
    assert np.array_equal(t.losses, loss)
    assert np.array_equal(t.areas, area)
    assert np.array_equal(t.edges, edges)
    assert t.edges.shape == (5, 8) and t.field_values.shape == (5,)
    assert repr(t) == f"<o1tables.Table '{small_path}': H from 0.0 to 2.0, 5 histograms of 7 bins>"


def test_the_views_cannot_be_written_and_outlive_the_table(small_path):
    t = o1tables.load(small_path)
    views = [t.field_values, t.areas, t.losses, t.edges]
    for v in views:
        assert not v.flags.writeable and not v.flags.owndata
        with pytest.raises(ValueError, match="read-only"):
            v[0] = 1.0
        with pytest.raises(ValueError):
            v.flags.writeable = True
    kept = [v.copy() for v in views]
    del t
    for v, k in zip(views, kept):
        assert np.array_equal(v, k)


def test_the_histogram_and_loss_at_H_follow_the_table(default_table):
    H = np.array([0.0, 0.039, 0.041, 100.0, 199.9])
    k = default_table.histogram_for(H)
    assert k.dtype.kind == "i" and k[0] == 0 and np.all(np.diff(k) >= 0)
    assert default_table.histogram_for(0.0) == 0
    loss = default_table.loss_at(H)
    assert np.all(loss > 0.0) and np.all(loss < 100.0)
    # At a histogram's own field value the loss is its record's.
    own = default_table.field_values[5]
    assert default_table.loss_at(own) == pytest.approx(default_table.losses[5], abs=1e-5)
    with pytest.raises(ValueError, match="outside the range"):
        default_table.loss_at(np.array([1.0, 250.0]))


def test_a_file_that_cannot_be_used_is_a_table_error_with_the_loaders_message(tmp_path, small_path):
    missing = tmp_path / "missing.res"
    with pytest.raises(o1tables.TableError) as e:
        o1tables.load(missing)
    assert str(e.value) == f"{missing}: cannot open the file: No such file or directory" and e.value.line == 0
    lines = pathlib.Path(small_path).read_text().splitlines(keepends=True)
    lines[4] = "#define Nd_poi x\n"
    damaged = tmp_path / "damaged.res"
    damaged.write_text("".join(lines))
    with pytest.raises(o1tables.TableError) as e:
        o1tables.load(str(damaged))
    assert str(e.value).startswith(f"{damaged}:5: expected the number of bins") and e.value.line == 5
    assert issubclass(o1tables.TableError, ValueError)
    with pytest.raises(o1tables.TableError, match="not a regular file"):
        o1tables.load("/dev/null")
    # A path may be bytes, str or path-like.
    assert o1tables.load(bytes(small_path)).bins == 7


def test_the_module_says_the_projects_version():
    assert o1tables.__version__ == os.environ["O1TABLES_VERSION"]
