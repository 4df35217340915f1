"""The NumPy example: a checkerboard heat bath on a small lattice, whose
runs with fill and with NumPy's inversion agree, and its refusals."""
import os
import pathlib
import re
import subprocess
import sys

import pytest

from conftest import make_table

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "lattice_heat_bath.py"


def run_example(*args):
    return subprocess.run([sys.executable, str(EXAMPLE), *map(str, args)], capture_output=True, text=True,
                          env=os.environ, check=False)


@pytest.fixture(scope="module")
def table_to_20(tmp_path_factory):
    return make_table(tmp_path_factory.mktemp("to20"), "0", "20", "10")


def test_the_two_ways_of_drawing_agree(table_to_20):
    r = run_example(table_to_20, "--K", "0.5", "--L", "8", "--sweeps", "100", "--seed", "3")
    assert r.returncode == 0, r.stdout + r.stderr
    number = r"-?\d+\.\d+"
    lines = r.stdout.splitlines()
    assert lines[0] == "L=8 (512 spins), K=0.5, 100 sweeps (20 to equilibrate, 20 bins of 4)"
    for line, name in zip(lines[1:3], ("fill ", "numpy")):
        assert re.fullmatch(rf"{name}: mean s\.s' = {number} \+- {number}, \|m\| = {number} \+- {number}, "
                            rf"{number} ms a sweep, {number} ms of it drawing", line), line
    assert re.fullmatch(rf"agree: the bond energies differ by {number} error bars; fill's sweep takes {number} of "
                        rf"NumPy's, its draws {number}", lines[3]), lines[3]
    assert len(lines) == 4 and r.stderr == ""
    # At K = 0.5 the bond energy is near its high-temperature value.
    energy = float(re.search(rf"mean s\.s' = ({number})", lines[1]).group(1))
    assert 0.15 < energy < 0.22


def test_what_it_cannot_use_is_refused(table_to_20, tmp_path):
    r = run_example(table_to_20, "--K", "4")
    assert r.returncode == 1 and r.stdout == ""
    assert r.stderr == f"{table_to_20}: serves H from 0.0 to 20.0, the lattice needs 0 to 24.0\n"
    r = run_example(tmp_path / "missing.res")
    assert r.returncode == 1
    assert r.stderr == f"{tmp_path / 'missing.res'}: cannot open the file: No such file or directory\n"
    for args in (["--L", "7"], ["--sweeps", "5"], ["--K", "-1"], ["--K", "abc"]):
        r = run_example(table_to_20, *args)
        assert r.returncode == 2 and r.stdout == "" and "usage:" in r.stderr, args
