#!/usr/bin/env python3
"""Probes zhost with damaged scenes: JSON scenes (the known reproducers and random mutations
of a small scene) and binary scene files (.zsc: truncations, byte flips and overwritten
numbers in a saved scene). Each input runs through zhost under Wine with a time limit.

Reports crashes (an exit code other than 0 or 1, or exit code 1 without a "zhost:" or
"Zevrin 3:" message) and hangs (the time limit). Run by hand from the checkout, after a
build of x64-2013:

    scripts/probe/probe_scenes.py [--count N] [--seed S] [--timeout SECONDS] [--keep DIR]

--count is the number of random inputs of each kind (default 150): about two minutes on this
machine. Findings are listed at the end and their inputs kept in --keep (default
build/x64-2013/probe); the exit code is 1 when anything was found.
"""
import argparse
import copy
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BIN = os.path.join(ROOT, "build", "x64-2013", "bin")

BASE_SCENE = {
    "render": {"size": [32, 24], "frames": [0, 1], "camera": "Cam"},
    "camera": {"name": "Cam", "position": [0, -100, 30], "target": [0, 0, 0], "fov": 40},
    "lights": [{"name": "Key", "type": "spot", "position": [40, -60, 80], "target": [0, 0, 0],
                "shadows": True, "hotspot": 30, "falloff": 45}],
    "maps": {"Tiles": {"class": "Checker", "colors": [[1, 1, 1], [0, 0, 0]], "tiling": [4, 4]}},
    "materials": {
        "Red": {"class": "Standardmaterial", "diffuse": [0.8, 0.1, 0.1], "diffuseMap": "Tiles"},
        "Both": {"class": "Multimaterial", "materials": ["Red", "Red"]},
    },
    "objects": [
        {"name": "Group", "group": True},
        {"name": "Box", "mesh": {"primitive": "box", "width": 20, "length": 20, "height": 20},
         "parent": "Group", "material": "Both"},
        {"name": "Ball", "mesh": {"primitive": "sphere", "radius": 8, "segments": 8},
         "parent": "Box", "position": [0, 0, 20], "material": "Red"},
    ],
    "effects": [{"class": "Zevrin3_Line", "name": "Lines", "params": {"Seed": 3}}],
}

# The reproducers the probe always runs: (name, scene, extra arguments).
def reproducers():
    chain = lambda n, group: [{"name": "N0", "group": True}] + [
        dict({"name": "N%d" % i, "parent": "N%d" % (i - 1)},
             **({"group": True} if group else
                {"mesh": {"primitive": "box", "width": 1, "length": 1, "height": 1}}))
        for i in range(1, n)]
    out = [
        ("huge-number", '{"render": {"size": [1e400, 1]}}', []),
        ("huge-negative", '{"render": {"size": [-1e400, 1]}}', []),
        ("deep-groups", json.dumps({"render": {"size": [8, 8]}, "objects": chain(3000, True)}), []),
        ("deep-meshes", json.dumps({"render": {"size": [8, 8]}, "objects": chain(3000, False)}), []),
        ("last-frame", '{"render": {"frames": [2147483647, 2147483647], "size": [4, 4]}}', []),
        ("frames-option", '{"render": {"size": [4, 4]}}', ["--frames", "2147483647"]),
        ("key-frame", json.dumps({"effects": [{"class": "Zevrin3_Line", "params":
                                               {"Seed": {"keys": [[99999999, 1]]}}}]}), []),
        ("seed-range", json.dumps({"effects": [{"class": "Zevrin3_Line", "params": {"Seed": -1}}]}), []),
        ("nul-name", '{"objects": [{"name": "A\\u0000B", "group": true}]}', []),
        ("object-class", json.dumps({"objects": [{"name": "X", "object": {"class": "Zevrin3_Line"}}]}), []),
        ("bad-utf8", b'{"objects": [{"name": "\xff\xfe", "group": true}]}', []),
        ("deep-json", "[" * 100000 + "]" * 100000, []),
        ("loop-camera", json.dumps(switch_point_scene("Cam")), []),
        ("loop-bound", json.dumps(switch_point_scene("Box")), []),
    ]
    return out

# A camera modifier whose switch point measures its range from rangeObject; Box is bound.
def switch_point_scene(range_object):
    scene = copy.deepcopy(BASE_SCENE)
    scene["camera"]["modifiers"] = [{
        "class": "Zevrin3_PerspectiveCameraModifier",
        "lists": {"objects": ["Box"],
                  "switchPoints": [{"class": "Zevrin3_PerspectiveSWPoint",
                                    "params": {"rangeType": 1, "rangeObject": range_object}}]}}]
    return scene

# Scenes with tables of n entries (a line set's objects, a toon material's zones, a zone's
# strokes), which must load as they were saved.
def table_scene(n):
    scene = copy.deepcopy(BASE_SCENE)
    names = ["T%d" % i for i in range(n)]
    scene["objects"] += [{"name": name, "mesh": {"primitive": "box", "width": 1, "length": 1, "height": 1},
                          "position": [i % 20, i // 20, 0]} for i, name in enumerate(names)]
    zones = [{"class": "Zevrin3_Zone", "params": {"posMin": 100.0 * i / min(n, 200),
                                                  "posMax": 100.0 * (i + 0.5) / min(n, 200)}}
             for i in range(min(n, 200))]
    zones[0]["calls"] = [{"interface": "Zvr3Zone", "function": "setStroke",
                          "args": [[{"class": "Zevrin3_Stroke"} for _ in range(n)]]}]
    scene["materials"]["Toon"] = {"class": "Zevrin3_Material", "calls": [
        {"interface": "Zvr3Mtl", "function": "setZone", "args": [zones]}]}
    scene["effects"][0]["calls"] = [{"interface": "Zvr3Line", "function": "setLineset", "args": [[
        {"class": "Zevrin3_LineSet", "params": {"objects": names, "mtls": ["Toon"]}}]]}]
    return scene

# Values a mutation puts in place of another.
ODD_VALUES = [None, True, False, 0, -1, 1, 2147483647, -2147483648, 2147483648, 1e300, -1e300,
              1.5, 0.1, "", "x", "\u0000", "Red", "Box", "Cam", "Tiles", "Zevrin3_Line",
              [], [0], [1, 2], [1, 2, 3], [1e30, 1e30, 1e30], {}, {"class": "Checker"},
              {"keys": [[0, 1], [2147483647, 2]]}, "A" * 5000]

def walk(value, path=()):
    yield path, value
    if isinstance(value, dict):
        for k, v in value.items():
            yield from walk(v, path + (k,))
    elif isinstance(value, list):
        for i, v in enumerate(value):
            yield from walk(v, path + (i,))

def set_at(doc, path, value):
    if not path:
        return value
    parent = doc
    for p in path[:-1]:
        parent = parent[p]
    parent[path[-1]] = value
    return doc

def mutate_json(rng):
    doc = copy.deepcopy(BASE_SCENE)
    for _ in range(rng.randint(1, 3)):
        places = list(walk(doc))
        path, value = rng.choice(places)
        kind = rng.random()
        if kind < 0.6:
            doc = set_at(doc, path, copy.deepcopy(rng.choice(ODD_VALUES)))
        elif kind < 0.75 and path:
            parent = doc
            for p in path[:-1]:
                parent = parent[p]
            del parent[path[-1]]
        elif kind < 0.9 and isinstance(value, list) and value:
            value.extend(copy.deepcopy(value) * rng.randint(1, 3))
        elif isinstance(value, dict):
            value[rng.choice(["params", "calls", "parent", "object", "x"])] = copy.deepcopy(
                rng.choice(ODD_VALUES))
    return json.dumps(doc)

def mutate_binary(rng, data):
    data = bytearray(data)
    kind = rng.random()
    if kind < 0.2:
        return bytes(data[:rng.randrange(len(data))])
    for _ in range(rng.randint(1, 4)):
        at = rng.randrange(0, len(data) - 4)
        if kind < 0.5:
            data[at] ^= 1 << rng.randrange(8)
        else:
            # Counts and indices are 32-bit: overwrite one with an edge value or a small index.
            at &= ~3
            value = rng.choice([0, 1, 2, 3, 5, 8, -1, -2, 0x7FFFFFFF, -0x80000000, 0x10000,
                                rng.randrange(64)])
            data[at:at + 4] = struct.pack("<i", value)
    return bytes(data)

class Runner:
    def __init__(self, timeout, keep, verbose):
        self.verbose = verbose
        self.timeout = timeout
        self.keep = keep
        self.findings = []
        self.runs = 0
        env = dict(os.environ)
        # A prefix of the probe's own, so that a test session may run meanwhile.
        env.update(WINEPREFIX=os.path.join(keep, "wineprefix"),
                   WINEDEBUG="-all", LANG="ja_JP.UTF-8", LC_ALL="ja_JP.UTF-8",
                   WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d")
        self.env = env
        # Run in the child before zhost starts (a file-size limit, say); None for none.
        self.preexec = None

    def run(self, name, args, inputs):
        self.runs += 1
        start = time.time()
        # Output goes through a file: Wine's services would hold a pipe open.
        log = os.path.join(self.keep, "work", "output.txt")
        try:
            with open(log, "wb") as f:
                p = subprocess.run(["wine", "./zhost.exe"] + args, cwd=BIN, env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=f, stderr=f, timeout=self.timeout,
                                   preexec_fn=self.preexec)
            code = p.returncode
        except subprocess.TimeoutExpired:
            code = None
        out = open(log, "rb").read().decode("utf-8", "replace")
        seconds = time.time() - start
        if self.verbose:
            print("%-16s %5.1f s  exit %s" % (name, seconds, code), flush=True)
        fault = None
        if code is None:
            fault = "hang (over %d s)" % self.timeout
        elif code not in (0, 1):
            fault = "crash (exit code %d)" % code
        elif code == 1 and "zhost:" not in out and "Zevrin 3:" not in out:
            # zhost names its own failures; the module's, such as an output file it could not
            # write, come through the host's log
            fault = "exit code 1 without a message"
        if fault:
            kept = []
            for path in inputs:
                target = os.path.join(self.keep, "%03d-%s" % (len(self.findings), os.path.basename(path)))
                shutil.copy(path, target)
                kept.append(target)
            self.findings.append((name, fault, " ".join(args), kept, out.strip()[-300:]))
        return code, out, seconds

def ready_to_run(xvfb_args=()):
    """Restarts the probe under a display of its own when there is none (the module opens
    windows while it loads), and stops when zhost has not been built."""
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", *xvfb_args, sys.executable] + sys.argv)
    if not os.path.exists(os.path.join(BIN, "zhost.exe")):
        sys.exit("build x64-2013 first (zhost.exe not found in %s)" % BIN)

def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--count", type=int, default=150)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--timeout", type=int, default=30)
    ap.add_argument("--verbose", action="store_true", help="a line per run")
    ap.add_argument("--keep", default=os.path.join(ROOT, "build", "x64-2013", "probe"))
    opts = ap.parse_args()
    ready_to_run()

    rng = random.Random(opts.seed)
    work = os.path.join(opts.keep, "work")
    os.makedirs(work, exist_ok=True)
    runner = Runner(opts.timeout, opts.keep, opts.verbose)
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p"], env=runner.env, **quiet)
    subprocess.run(["wine", "wineboot", "-u"], env=runner.env, **quiet)
    wine = lambda path: "Z:" + path.replace("/", "\\")
    out_png = wine(os.path.join(work, "out.png"))
    started = time.time()
    try:
        # The reproducers.
        for name, text, extra in reproducers():
            path = os.path.join(work, name + ".json")
            with open(path, "wb") as f:
                f.write(text if isinstance(text, bytes) else text.encode("utf-8"))
            runner.run(name, ["render", wine(path), "-o", out_png] + extra, [path])

        # Random JSON scenes.
        for i in range(opts.count):
            path = os.path.join(work, "mutated.json")
            with open(path, "w", encoding="utf-8") as f:
                f.write(mutate_json(rng))
            runner.run("json-%d" % i, ["render", wine(path), "-o", out_png], [path])

        # Tables around sizes that once made files that could not be loaded: saved, then loaded.
        for n in (16, 17, 150, 400):
            path, zsc = os.path.join(work, "table-%d.json" % n), os.path.join(work, "table-%d.zsc" % n)
            with open(path, "w") as f:
                json.dump(table_scene(n), f)
            code, out, _ = runner.run("table-%d-save" % n, ["save", wine(path), wine(zsc)], [path])
            if code == 0:
                code, out, _ = runner.run("table-%d-load" % n, ["load", wine(zsc), "-o", out_png], [path, zsc])
            if code != 0:
                runner.findings.append(("table-%d" % n, "a saved scene does not load", "", [path], out.strip()[-300:]))

        # Binary scene files: the base scene saved, then damaged.
        base_json = os.path.join(work, "base.json")
        base_zsc = os.path.join(work, "base.zsc")
        with open(base_json, "w") as f:
            json.dump(BASE_SCENE, f)
        code, out, _ = runner.run("save", ["save", wine(base_json), wine(base_zsc)], [base_json])
        if code != 0:
            sys.exit("the base scene does not save: " + out)
        code, out, _ = runner.run("load", ["load", wine(base_zsc), "-o", out_png], [base_zsc])
        if code != 0:
            sys.exit("the base scene file does not load: " + out)
        data = open(base_zsc, "rb").read()
        for i in range(opts.count):
            path = os.path.join(work, "mutated.zsc")
            with open(path, "wb") as f:
                f.write(mutate_binary(rng, data))
            runner.run("zsc-%d" % i, ["load", wine(path), "-o", out_png], [path])
    finally:
        subprocess.run(["wineserver", "-k"], env=runner.env, **quiet)

    print("%d runs in %.0f s, %d findings" % (runner.runs, time.time() - started, len(runner.findings)))
    for name, fault, args, kept, out in runner.findings:
        print("- %s: %s\n  zhost %s\n  input: %s\n  output: %s" % (name, fault, args, ", ".join(kept), out))
    sys.exit(1 if runner.findings else 0)

if __name__ == "__main__":
    main()
