#!/usr/bin/env python3
"""A test program that ctest runs as several entries (each with a filter) runs each of its tests
in exactly one of them: none left out, none run twice. The entries are read from ctest itself,
and each entry's tests are listed by the program with that entry's own filter.

usage: split_entries_test.py BUILD_DIR"""

import collections
import json
import os
import subprocess
import sys


def entries(build):
    """ctest's entries: name, command and properties."""
    out = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    for test in json.loads(out)["tests"]:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        yield test["name"], test.get("command", []), props


def listed(command, props):
    """The tests the command runs: its program's --gtest_list_tests under the entry's filter."""
    env = dict(os.environ)
    for pair in props.get("ENVIRONMENT", []):
        key, _, value = pair.partition("=")
        env[key] = value
    cmd = [c for c in command if not c.startswith("--gtest_brief")] + ["--gtest_list_tests"]
    p = subprocess.run(cmd, cwd=props.get("WORKING_DIRECTORY"), env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True, errors="replace", timeout=240)
    if p.returncode != 0:
        raise SystemExit(f"FAILED: {' '.join(cmd)} ended {p.returncode}:\n{p.stdout}")
    tests, suite = [], None
    for line in p.stdout.splitlines():
        name = line.split("  #", 1)[0].rstrip()
        if not name:
            continue
        if not line.startswith(" "):
            suite = name
        elif suite:
            tests.append(suite + name.strip())
    return tests


def main(build):
    programs = collections.defaultdict(list)
    for name, command, props in entries(build):
        exe = next((c for c in command if c.lower().endswith(".exe")), None)
        if exe:
            programs[exe].append((name, command, props))
    split = {exe: runs for exe, runs in programs.items()
             if len(runs) > 1 or any(c.startswith("--gtest_filter") for _, cmd, _ in runs for c in cmd)}
    if not split:
        print("FAILED: no program runs as several entries: nothing was checked")
        return 1
    failures = 0
    for exe, runs in sorted(split.items()):
        program = os.path.basename(exe)
        name, command, props = runs[0]
        whole = listed([c for c in command if not c.startswith("--gtest_filter")], props)
        if not whole:
            print(f"FAILED: {program} lists no tests")
            failures += 1
            continue
        where = collections.defaultdict(list)
        for name, command, props in runs:
            for test in listed(command, props):
                where[test].append(name)
        unrun = collections.Counter(t.split(".", 1)[0] for t in whole if not where[t])
        twice = collections.defaultdict(set)
        for t in whole:
            if len(where[t]) > 1:
                twice[t.split(".", 1)[0]].update(where[t])
        strange = sorted(set(where) - set(whole))
        for suite, count in sorted(unrun.items()):
            print(f"FAILED: {program}: {count} tests of {suite} are in no entry")
        for suite, names in sorted(twice.items()):
            print(f"FAILED: {program}: {suite} runs in more than one entry ({', '.join(sorted(names))})")
        for t in strange:
            print(f"FAILED: {program}: an entry lists {t}, which the whole program does not")
        if unrun or twice or strange:
            failures += 1
        else:
            print(f"ok: {program}: its {len(whole)} tests each in one of {', '.join(n for n, _, _ in runs)}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    sys.exit(main(sys.argv[1]))
