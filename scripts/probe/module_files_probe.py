#!/usr/bin/env python3
"""Damaged line-set, settings and preset files run through zhost.

Started by module-files.sh, which sets up Wine. Every case runs `zhost render` on a small
scene whose line effect holds a line set; line-set cases have that line set `load` the
damaged file, settings cases put the damaged file into the prefix's settings folder first.
A case ends cleanly when zhost exits 0, or exits 1 with a "zhost:" message; anything else is
a crash, and a run past the time limit is a hang.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import time

NUMBERS = ["nan", "-nan", "inf", "-inf", "1e999", "-1e999", "1.#QNAN0", "-1.#IND00", "1.#INF00",
           "2147483647", "-2147483648", "99999999999999999999", "", "x", "0x7fffffff",
           "-0", "1e-45", "3.4e38", "9" * 200]

SCENE = """{
  "render": {"size": [48, 36]},
  "camera": {"name": "Cam", "position": [60, -60, 50], "target": [0, 0, 0], "fov": 45},
  "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 20, "length": 20,
                                       "height": 20}}],
  "effects": [{"class": "Zevrin3_Line", "calls": [{"interface": "Zvr3Line",
    "function": "setLineset", "args": [[{"class": "Zevrin3_LineSet", "params": %s}]]}]}]
}
"""


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Probe:
    def __init__(self, build, timeout):
        self.bin = os.path.join(build, "bin")
        self.work = os.path.join(build, "probe-work")
        self.out = os.path.join(build, "probe-out")
        prefix = os.environ["WINEPREFIX"]
        self.settings = os.path.join(prefix, "drive_c/users/Public/Documents/KALDO/Zevrin3")
        self.timeout = timeout
        self.results = []
        for d in (self.work, self.out):
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)

    def zhost(self, params):
        scene = os.path.join(self.work, "scene.json")
        with open(scene, "w") as f:
            f.write(SCENE % params)
        args = ["wine", "zhost.exe", "render", winpath(scene), "-o",
                winpath(os.path.join(self.work, "out.png"))]
        start = time.time()
        try:
            run = subprocess.run(args, cwd=self.bin, capture_output=True, timeout=self.timeout)
            code, text = run.returncode, (run.stdout + run.stderr).decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            code, text = None, ""
            # The host process outlives the wine launcher: end this prefix's programs.
            subprocess.run(["wineserver", "-k"])
            subprocess.run(["wineserver", "-p"])
            subprocess.run(["wine", "wineboot", "-u"], capture_output=True)
        return code, text.strip(), time.time() - start

    def record(self, kind, name, code, text, seconds, keep=None):
        lines = [l for l in text.splitlines() if l.startswith("zhost:")]
        if code is None:
            verdict = "HANG"
        elif code == 0:
            verdict = "ok"
        elif code == 1 and lines:
            verdict = "refused"
        else:
            verdict = "CRASH"
        if verdict in ("ok", "refused") and seconds > 10:
            verdict = "SLOW"
        message = lines[-1] if lines else text.splitlines()[-1] if text else ""
        self.results.append((verdict, kind, name, code, seconds, message))
        print("%-8s %-9s %-34s %6.1fs  %s" % (verdict, kind, name, seconds, message[:110]),
              flush=True)
        if verdict not in ("ok", "refused") and keep and os.path.isfile(keep):
            shutil.copy(keep, os.path.join(self.out, kind + "-" + name))

    # line-set files

    def lineset_case(self, name, data=None, path=None):
        if path is None:
            path = os.path.join(self.work, "case.zl3")
            with open(path, "wb") as f:
                f.write(data)
        name_in_scene = path if path.startswith("Z:") else winpath(path)
        code, text, seconds = self.zhost('{"load": "%s"}' % name_in_scene.replace("\\", "\\\\"))
        self.record("zl3", name, code, text, seconds, keep=path)

    def base_lineset(self):
        path = os.path.join(self.work, "base.zl3")
        code, text, _ = self.zhost('{"save": "%s"}' % winpath(path).replace("\\", "\\\\"))
        if code != 0 or not os.path.isfile(path):
            sys.exit("could not save a line-set file: " + text)
        with open(path, "rb") as f:
            return f.read().decode("cp932")

    # settings files

    def settings_case(self, name, file_name, data):
        os.makedirs(self.settings, exist_ok=True)
        target = os.path.join(self.settings, file_name)
        saved = None
        if os.path.exists(target):
            saved = target + ".probe-saved"
            os.replace(target, saved)
        try:
            with open(target, "wb") as f:
                f.write(data)
            code, text, seconds = self.zhost("{}")
            self.record("settings", name, code, text, seconds, keep=target)
        finally:
            if os.path.exists(target):
                os.remove(target)
            if saved:
                os.replace(saved, target)


def sections(text):
    """The text's sections as [name, [(key, value)...]] in order."""
    out = []
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            out.append([line[1:-1], []])
        elif "=" in line and out:
            k, v = line.split("=", 1)
            out[-1][1].append((k.strip(), v.strip()))
    return out


def render(secs):
    return "".join("[%s]\r\n" % n + "".join("%s = %s\r\n" % kv for kv in keys)
                   for n, keys in secs).encode("cp932", "replace")


def with_value(text, section, key, value):
    secs = sections(text)
    for n, keys in secs:
        if n == section:
            for i, (k, _) in enumerate(keys):
                if k == key:
                    keys[i] = (k, value)
                    return render(secs)
            keys.append((key, value))
            return render(secs)
    secs.append([section, [(key, value)]])
    return render(secs)


def curve_section(name, points):
    keys = [("num", str(points))]
    for i in range(points):
        x = i / max(1, points - 1)
        keys += [("%dpx" % i, "%f" % x), ("%dpy" % i, "%f" % (i % 7 / 7)),
                 ("%dix" % i, "0.000000"), ("%diy" % i, "0.000000"),
                 ("%dox" % i, "0.000000"), ("%doy" % i, "0.000000"), ("%df" % i, "0")]
    return [name, keys]


def mutate(text, rng):
    """One to three random changes of a saved line-set text, as bytes."""
    data = text
    for _ in range(rng.randint(1, 3)):
        secs = sections(data)
        choice = rng.randrange(7)
        if choice <= 2 and secs:
            n, keys = rng.choice(secs)
            if keys:
                i = rng.randrange(len(keys))
                keys[i] = (keys[i][0], rng.choice(NUMBERS))
        elif choice == 3 and secs:
            n, keys = rng.choice(secs)
            if keys:
                del keys[rng.randrange(len(keys))]
        elif choice == 4 and secs:
            secs.insert(rng.randrange(len(secs)), list(rng.choice(secs)))
        elif choice == 5 and secs:
            del secs[rng.randrange(len(secs))]
        else:
            n, keys = rng.choice(secs) if secs else ["Params", []]
            keys.append(("SubInstance%d" % rng.randrange(40), str(rng.randrange(-3, 60))))
        data = render(secs).decode("cp932")
    raw = bytearray(data.encode("cp932", "replace"))
    if rng.random() < 0.3 and raw:
        del raw[rng.randrange(len(raw)):]  # truncated
    if rng.random() < 0.3:
        for _ in range(rng.randint(1, 20)):
            if raw:
                raw[rng.randrange(len(raw))] = rng.randrange(256)
    return bytes(raw)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--random", type=int, default=60)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    probe = Probe(args.build, args.timeout)
    started = time.time()

    base = probe.base_lineset()
    secs = sections(base)

    # The reproducers, then the kinds of damage one at a time.
    probe.lineset_case("intact", base.encode("cp932"))
    big_curve = [s if s[0] != "Instance0 CC0" else curve_section("Instance0 CC0", 10000)
                 for s in secs]
    probe.lineset_case("curve-10000-points", render(big_curve))
    many = "[Params]\r\nNumInstance = 2000000\r\n" + "".join(
        "[Instance%d]\r\n" % i for i in range(2000000))
    probe.lineset_case("2000000-sections", many.encode())
    probe.lineset_case("dev-zero", path="Z:\\dev\\zero")
    probe.lineset_case("dev-urandom", path="Z:\\dev\\urandom")
    probe.lineset_case("folder", path=winpath(probe.work))
    probe.lineset_case("missing", path=winpath(os.path.join(probe.work, "none.zl3")))
    probe.lineset_case("65-MB", b"; padding\r\n" * (65 * 1024 * 1024 // 11))
    probe.lineset_case("empty", b"")
    probe.lineset_case("binary", bytes(rng.randrange(256) for _ in range(1 << 20)))
    probe.lineset_case("utf16-junk", b"\xff\xfe" + bytes(rng.randrange(256) for _ in range(4096)))
    probe.lineset_case("long-line", b"[Params]\r\nNumInstance = " + b"1" * (8 << 20) + b"\r\n")
    for section, key, value in [
            ("Instance2 PB0", "size", "nan"), ("Instance0 CC0", "num", "3"),
            ("Instance0 CC0", "num", "2147483647"), ("Instance0 CC0", "num", "-1"),
            ("Instance0 CC1", "0py", "inf"), ("Params", "NumInstance", "2147483647"),
            ("Params", "NumInstance", "-5"), ("Params", "NumInstance", "0"),
            ("Instance0", "SubInstance10", "2147483647"), ("Instance0", "SubInstance10", "-1"),
            ("Instance0", "SubInstance10", "2"), ("Instance1", "SubInstance1", "1"),
            ("Instance1", "Class_ID", "537925463 135528959"), ("Instance2", "SubInstance1", "1"),
            ("Instance0 PB0", "ID", "1e999"), ("Instance0 PB2", "edgeNormalMaxVisible", "nan"),
            ("Instance0 PB4", "zScaleMinVisible", "-inf"), ("Instance1", "Name", "x" * 100000),
            ("Instance0 PB0", "enable_tabnum", "2147483647"),
            ("Instance1 PB0", "color", "nan nan nan")]:
        probe.lineset_case("%s.%s=%s" % (section.replace(" ", "_"), key, value[:12]),
                           with_value(base, section, key, value))
    for i in range(args.random):
        probe.lineset_case("random-%d" % i, mutate(base, rng))

    # Settings and preset files the module reads while it loads or makes a line set.
    brush = [["BrushDetailBasic", [("size", "nan"), ("type", "2147483647")]],
             ["BrushDetailNoise", [("noiseAmp", "inf")]],
             curve_section("BrushDetailDampSizeCurve", 1000),
             curve_section("BrushDetailDampAlphaCureve", 100)]
    probe.settings_case("brush-curves-and-nan", "zevrin3_brush.ini", render(brush))
    probe.settings_case("brush-65-MB", "zevrin3_brush.ini", b"; padding\r\n" * ((65 << 20) // 11))
    for name in ["zevrin3_preset_line_brush.txt", "zevrin3_preset_line_stroke.txt",
                 "zevrin3_preset_stroke.txt", "zevrin3_preset_gradation.txt",
                 "zevrin3_preset_lineelem.txt", "zevrin3_gradation.ini", "zevrin3.ini"]:
        probe.settings_case(name + "-65-MB", name, b"; padding\r\n" * ((65 << 20) // 11))
        probe.settings_case(name + "-2000000-sections", name, many.encode())
        probe.settings_case(name + "-binary", name, bytes(rng.randrange(256) for _ in range(1 << 16)))
    for i in range(max(1, args.random // 4)):
        probe.settings_case("brush-random-%d" % i, "zevrin3_brush.ini", mutate(render(brush).decode("cp932"), rng))
        probe.settings_case("stroke-preset-random-%d" % i, "zevrin3_preset_line_stroke.txt",
                            mutate(base, rng))

    bad = [r for r in probe.results if r[0] not in ("ok", "refused")]
    print("\n%d cases in %.0f s: %d ok, %d refused, %d crash, %d hang, %d slow" % (
        len(probe.results), time.time() - started,
        sum(r[0] == "ok" for r in probe.results), sum(r[0] == "refused" for r in probe.results),
        sum(r[0] == "CRASH" for r in probe.results), sum(r[0] == "HANG" for r in probe.results),
        sum(r[0] == "SLOW" for r in probe.results)))
    for r in bad:
        print("  %s %s %s (exit %s, %.1f s) %s" % r[:6])
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
