#!/usr/bin/env python3
"""tools/doc_commands.py on small repositories of its own: what it runs,
what state the blocks share, what it skips, and where it stops."""
import os
import re
import subprocess
import sys
import tempfile
import textwrap
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(TOP, "tools", "doc_commands.py")

FENCE = "```"

# README.md leaves a file, a variable, a directory and an install in $HOME;
# docs/a.md checks that it finds the file and the install but not the
# variable, and starts at the top of the clone.
README = f"""\
# A project

{FENCE}sh
echo one > shared.txt
export ONLY_README=set
mkdir -p sub "$HOME/o1" && cd sub
{FENCE}

<!-- not run in CI: waits for the console -->

{FENCE}bash
read answer
{FENCE}

{FENCE}text
exit 1
{FENCE}

{FENCE}
exit 1
{FENCE}

- in a list:

  {FENCE}sh
  test "${{PWD##*/}}" = sub && test "$ONLY_README" = set
  printf 'a\\nb\\n' | \\
    grep -c . >/dev/null
  {FENCE}
"""

DOC_A = f"""\
{FENCE}sh
test "$(cat shared.txt)" = one
test -z "$ONLY_README" && test -d "$HOME/o1" && test "$HOME" != "$REAL_HOME"
{FENCE}
"""


class Repo:
    """A git repository in a temporary directory, with the given files committed."""

    def __init__(self, files):
        self.tmp = tempfile.TemporaryDirectory()
        self.path = self.tmp.name
        for name, text in files.items():
            self.write(name, text)
        self.git("init", "-q")
        self.git("add", "-A")
        self.git("-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "docs")

    def write(self, name, text):
        os.makedirs(os.path.dirname(os.path.join(self.path, name)), exist_ok=True)
        with open(os.path.join(self.path, name), "w") as f:
            f.write(text)

    def git(self, *args):
        subprocess.run(["git", *args], cwd=self.path, check=True, stdout=subprocess.DEVNULL)

    def run(self, *args, path=None):
        env = dict(os.environ, REAL_HOME=os.environ.get("HOME", ""))
        if path:
            env["PATH"] = path + os.pathsep + env["PATH"]
        done = subprocess.run([sys.executable, SCRIPT, "--checkout", self.path, *args], env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        # The times and the scratch directory differ from run to run.
        out = re.sub(r"\(\d+\.\d s\)", "(T s)", done.stdout)
        out = re.sub(r"\(\d+ s\)", "(T s)", out)
        out = re.sub(r" at [0-9a-f]{12}, in \S+", " at HEAD, in CLONE", out)
        # Where a python3 without NumPy comes first on the PATH.
        out = re.sub(r"(?m)^python3 is .*\n", "", out)
        return done.returncode, out

    def close(self):
        self.tmp.cleanup()


class DocCommandsTest(unittest.TestCase):
    def repo(self, files):
        repo = Repo(files)
        self.addCleanup(repo.close)
        return repo

    def test_blocks_share_their_document_s_session_and_the_clone(self):
        repo = self.repo({"README.md": README, "docs/a.md": DOC_A, "docs/b.md": "no blocks\n"})
        status, out = repo.run()
        self.assertEqual(out, textwrap.dedent("""\
            the docs' shell blocks at HEAD, in CLONE
            ok   README.md:3: echo one > shared.txt  (T s)
            skip README.md:11: read answer  (waits for the console)
            ok   README.md:25: test "${PWD##*/}" = sub && test "$ONLY_README" = set  (T s)
            ok   docs/a.md:1: test "$(cat shared.txt)" = one  (T s)
            doc commands: 3 passed, 0 failed, 1 skipped (T s)
            """))
        self.assertEqual(status, 0)

    def test_the_first_failing_command_of_a_block_stops_the_run(self):
        # Each failure sits where a plain `set -e` would pass over it.
        for failing in ["false && echo never", "false | cat", "(cd nowhere && true)", "! true"]:
            with self.subTest(failing=failing):
                repo = self.repo({"README.md": f"{FENCE}sh\necho before\n{failing}\necho after >&2\n{FENCE}\n"
                                                f"{FENCE}sh\ntrue\n{FENCE}\n"})
                status, out = repo.run()
                self.assertEqual(status, 1)
                self.assertTrue(out.startswith("the docs' shell blocks at HEAD, in CLONE\n"
                                               "FAILED README.md:1: echo before  (status 1"), out)
                self.assertIn("its output:\n    before\n", out)
                self.assertNotIn("after", out)
                self.assertNotIn("README.md:5", out)

    def test_the_committed_head_runs_not_the_working_tree(self):
        repo = self.repo({"README.md": f"{FENCE}sh\ntrue\n{FENCE}\n"})
        repo.write("README.md", f"{FENCE}sh\nfalse\n{FENCE}\n")
        status, out = repo.run()
        self.assertEqual(status, 0, out)
        self.assertTrue(out.startswith("note: the checkout has uncommitted changes; the run takes the committed HEAD\n"))

    def test_python3_is_the_first_on_the_path_with_numpy(self):
        # A python3 that cannot import NumPy comes first, as a version manager's may.
        bins = self.repo({"without/python3": "#!/bin/sh\nexit 1\n", "with/python3": "#!/bin/sh\necho with\n"})
        for name in ("without", "with"):
            os.chmod(os.path.join(bins.path, name, "python3"), 0o755)
        repo = self.repo({"README.md": f'{FENCE}sh\ntest "$(python3 -c 0)" = with\n{FENCE}\n'})
        status, out = repo.run(path=os.pathsep.join(os.path.join(bins.path, n) for n in ("without", "with")))
        self.assertEqual(status, 0, out)

    def test_a_block_that_outlasts_the_time_is_ended(self):
        repo = self.repo({"README.md": f"{FENCE}sh\ntrue\n{FENCE}\n{FENCE}sh\nsleep 60\n{FENCE}\n"})
        status, out = repo.run("--timeout", "1")
        self.assertEqual(status, 1)
        self.assertIn("ok   README.md:1: true  (T s)\nFAILED README.md:4: sleep 60  (the time ran out)", out)

    def test_markers_that_skip_nothing_are_refused(self):
        cases = [
            ("<!-- not run in CI -->\n\n```sh\ntrue\n```\n", "README.md:1: write the marker as"),
            ("<!-- not run in CI: slow -->\nsome text\n\n```sh\ntrue\n```\n", "README.md:1: the marker is not right above"),
            ("<!-- not run in CI: slow -->\n```text\nout\n```\n", "README.md:1: the marker stands above a block that is not run"),
            ("```sh\ntrue\n```\n<!-- not run in CI: slow -->\n", "README.md:4: the marker is not right above"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                repo = self.repo({"README.md": text})
                status, out = repo.run("--list")
                self.assertEqual(status, 2)
                self.assertTrue(out.startswith(message), out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
