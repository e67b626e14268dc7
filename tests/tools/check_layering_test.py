#!/usr/bin/env python3
"""The layering check on a small tree (tests/fixtures/layering) that tries each way of pointing an
include up: it must fail with a line naming every such file and no line for the includes that point
down. The tree is compiled with the given compiler through a compile_commands.json made here.

Usage: check_layering_test.py CHECK_SCRIPT CXX_COMPILER
"""
import json
import pathlib
import subprocess
import sys
import tempfile
import unittest

FIXTURE = pathlib.Path(__file__).resolve().parent.parent / "fixtures" / "layering"
SCRIPT = None
COMPILER = None

# (file below the fixture's src/, a text its problem line must hold)
PROBLEMS = [
    ("base/Quoted.cpp", "base (level 0) includes {src}/run/Driver.h of run (level 1)"),
    ("base/Angle.cpp", "base (level 0) includes {src}/run/Driver.h of run (level 1)"),
    ("base/Relative.cpp", "base (level 0) includes {src}/run/Driver.h of run (level 1)"),
    ("base/OtherSuffix.cpp", "base (level 0) includes {src}/run/Driver.hpp of run (level 1)"),
    ("base/Macro.cpp", "base (level 0) includes {src}/run/Driver.h of run (level 1)"),
    ("base/Orphan.h", "base (level 0) includes {src}/run/Driver.h of run (level 1)"),
    ("run/Sideways.cpp", "run (level 1) includes {src}/side/Peer.h of side (level 1)"),
    ("base/Screen.cpp", "base includes the Qt Widgets header {qt}/QtWidgets/QWidget"),
]
# Lines that are not about one file's include.
OTHER_PROBLEMS = [
    "low (level 0) links run (level 1): a room links only rooms below it",
    "{src}/stray: room 'stray' has no level in the rooms file",
]
# Files whose includes all point down (or are a screen's Qt Widgets): no line may name them.
CLEAN = ["run/Driver.cpp", "run/Driver.h", "side/Peer.cpp", "screen/Form.cpp", "base/Low.h"]


class CheckLayeringOnFixture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        build = pathlib.Path(cls.scratch.name)
        src = FIXTURE / "src"
        entries = [
            {"directory": str(build), "file": str(unit),
             "arguments": [COMPILER, f"-I{src}", "-isystem", str(FIXTURE / "qt" / "QtWidgets"), "-std=c++20",
                           "-o", f"{unit.stem}.o", "-c", str(unit)]}
            for unit in sorted(src.rglob("*.cpp"))
        ]
        (build / "compile_commands.json").write_text(json.dumps(entries), encoding="utf-8")
        run = subprocess.run([sys.executable, SCRIPT, "--build", str(build), "--src", str(src)],
                             capture_output=True, text=True)
        cls.status, cls.lines, cls.errors = run.returncode, run.stdout.splitlines(), run.stderr
        cls.src, cls.qt = str(src), str(FIXTURE / "qt")

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def lines_of(self, relative):
        prefix = f"{self.src}/{relative}:"
        return [line for line in self.lines if line.startswith(prefix)]

    def test_fails_with_status_one_and_no_crash(self):
        self.assertEqual(self.status, 1, "\n".join(self.lines) + self.errors)
        self.assertEqual(self.errors, "")

    def test_names_every_include_that_points_up(self):
        for relative, text in PROBLEMS:
            with self.subTest(file=relative):
                expected = text.format(src=self.src, qt=self.qt)
                self.assertTrue(any(expected in line for line in self.lines_of(relative)),
                                f"no line '{expected}' for {relative} in:\n" + "\n".join(self.lines))

    def test_names_links_up_and_rooms_without_level(self):
        for text in OTHER_PROBLEMS:
            with self.subTest(problem=text):
                self.assertIn(text.format(src=self.src), self.lines)

    def test_says_nothing_of_includes_that_point_down(self):
        for relative in CLEAN:
            with self.subTest(file=relative):
                self.assertEqual(self.lines_of(relative), [])


if __name__ == "__main__":
    SCRIPT, COMPILER = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
