"""The module as installed: into the prefix's site-packages, in the layout
that the interpreter uses for a prefix, and importable from there."""
import os
import subprocess
import sys

import pytest


def test_the_installed_module_imports_from_the_prefixs_site_packages(tmp_path):
    where = os.environ["O1TABLES_PYTHON_INSTALL_DIR"]
    if os.path.isabs(where):
        pytest.skip("the module is installed to a directory of its own, outside any prefix")
    assert where == f"lib/python{sys.version_info.major}.{sys.version_info.minor}/site-packages"
    prefix = tmp_path / "prefix"
    subprocess.run([os.environ["O1_CMAKE_COMMAND"], "--install", os.environ["O1_BUILD_DIR"], "--component", "python",
                    "--prefix", str(prefix)], check=True, capture_output=True)
    env = dict(os.environ, PYTHONPATH=str(prefix / where))
    r = subprocess.run([sys.executable, "-c", "import o1tables; print(o1tables.__file__, o1tables.__version__)"],
                       env=env, capture_output=True, text=True, check=True, cwd=tmp_path)
    file, version = r.stdout.split()
    assert os.path.dirname(file) == str(prefix / where) and version == os.environ["O1TABLES_VERSION"]
