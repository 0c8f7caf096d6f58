#!/usr/bin/env python3
"""The mutation probe counts a test program that ends badly without a failing test as a crash,
and so as a caught fault, only while Wine still starts programs; otherwise the count stops. A
program that ends with 0 has run its tests to the end only if its last line says so."""

import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location(
    "mutations", os.path.join(HERE, "..", "..", "scripts", "probe", "mutations.py"))
mutations = importlib.util.module_from_spec(spec)
spec.loader.exec_module(mutations)


spec = importlib.util.spec_from_file_location(
    "sweep", os.path.join(HERE, "..", "..", "scripts", "probe", "sweep.py"))
sweep = importlib.util.module_from_spec(spec)
spec.loader.exec_module(sweep)


class SweepLanes(unittest.TestCase):
    def test_a_lane_takes_the_files_and_options_of_its_run(self):
        taken = []
        run, lane_main = sweep.run, sweep.lane_main
        sweep.run = lambda args, argv: taken.append(sweep.lane_args(args, argv)) or 0
        sweep.lane_main = lambda args: taken.append(args) or 0
        try:
            sweep.main(["run", "--lanes", "1", "--rooms", "host", "host/core/gfx.cpp", "host/core/hold.cpp"])
            sweep.main(["lane", "0", "abc123"] + taken[0])
        finally:
            sweep.run, sweep.lane_main = run, lane_main
        lane = taken[1]
        self.assertEqual((lane.lane, lane.commit, lane.files, lane.rooms, lane.lanes),
                         (0, "abc123", ["host/core/gfx.cpp", "host/core/hold.cpp"], "host", 1))


class EndWithoutAFailingTest(unittest.TestCase):
    def run_under(self, cmd_exit, program="exit 53"):
        """Runs a test program under a stand-in `wine` that runs every program as the shell
        lines program (by default: ends with 53) and `cmd /c exit 0` ending with cmd_exit."""
        with tempfile.TemporaryDirectory() as d:
            os.makedirs(os.path.join(d, "bin"))
            wine = os.path.join(d, "wine")
            with open(wine, "w") as f:
                f.write(f'#!/bin/sh\nif [ "$1" = cmd ]; then exit {cmd_exit}; fi\n{program}\n')
            os.chmod(wine, 0o755)
            path = os.environ["PATH"]
            os.environ["PATH"] = d + os.pathsep + path
            try:
                return mutations.Session(d, 60, False).run("test_any", None)
            finally:
                os.environ["PATH"] = path

    def test_a_crash_is_caught_while_wine_starts_programs(self):
        failed = self.run_under(0)
        self.assertIn("exit 53, no test reported failing", failed[0])

    def test_an_end_with_0_counts_only_with_the_programs_last_line(self):
        # Under Wine a stack overflow ends a program with 0 and no word.
        cases = [("exit 0", "exit 0 without its last line"),
                 ("echo 'tests ended with 1'; exit 0", "exit 0 without its last line"),
                 ("printf 'tests ended with 0\\r\\n'; exit 0", None)]
        for program, expected in cases:
            with self.subTest(program=program):
                failed = self.run_under(0, program)
                if expected is None:
                    self.assertIsNone(failed)
                else:
                    self.assertIn(expected, failed[0])

    def test_the_count_stops_when_wine_starts_nothing(self):
        with self.assertRaises(SystemExit) as stop:
            self.run_under(53)
        self.assertIn("Wine no longer starts a program", str(stop.exception.code))


class RowsMatchTheCode(unittest.TestCase):
    def test_every_row_finds_its_text_as_often_as_it_says(self):
        # A row whose text the code no longer holds "does not apply" and is counted as nothing:
        # a fault that stays planted in no run.
        root = os.path.join(HERE, "..", "..")
        stale = []
        for f in mutations.FAULTS:
            with open(os.path.join(root, f.file), encoding="utf-8") as src:
                text = src.read()
            stale += [f"{f.id} ({f.file})" for find, _, n in f.edits if text.count(find) != n]
        self.assertEqual(stale, [])

    def test_every_row_has_an_id_of_its_own(self):
        # `--only ID` plants every row of that id: two rows under one id are run as one.
        seen, twice = set(), []
        for f in mutations.FAULTS:
            if f.id in seen:
                twice.append(f.id)
            seen.add(f.id)
        self.assertEqual(twice, [])


if __name__ == "__main__":
    unittest.main()
