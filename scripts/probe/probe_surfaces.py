#!/usr/bin/env python3
"""Probes zhost along the module's surfaces: plug-in parameters at and past their ranges,
damaged binary scenes holding every plug-in class, tables of many sizes, EPS output paths,
`zhost ui` names and presses, reference loops, shared material trees and merges without a
display. Each input runs through zhost under Wine with a time limit.

Reports, by kind, crashes (an exit code other than 0 or 1, or 1 without a "zhost:"
or "Zevrin 3:" message), hangs (the time limit) and lost output (exit 0 while an EPS or PNG
asked for is missing). Run by hand from the checkout, after a build of x64-2013:

    scripts/probe/probe_surfaces.py [--only GROUP,...] [--count N] [--seed S] [--timeout SECONDS]

Groups: params, tables, damage, eps, ui, loops, shared, merge, outputs (outputs that name an
input, another output or a folder), elements (render element counts), writes (runs under
file-size limits standing in for a full disk or a quota, and outputs on /dev/full: an output
cut short or missing after exit 0, a file a failed run changed or left beside its outputs,
exit 0 from a write to /dev/full), views (frames whose view is not usable), keys (damaged
key chunks of binary scenes), repeats (JSON keys, names and key frames given twice),
concurrent (runs of scripts/run.sh started together, one of them killed from outside: each
ends with its own exit code and files), linked (symlinked, hard-linked, private and
read-only outputs of every kind: written through the name, permissions kept, read-only
refused), killed (runs killed by SIGKILL, SIGTERM or SIGINT at every step of every writer over
files of modes 600, 640 and 644 with and without a second name, through a symbolic link: the
link, mode, owner, group and names kept; the old bytes or the whole new ones, or, for a file
written in place, part-new bytes with its old bytes whole in the one ~z….old beside; a
~z….tmp left by a kill in the instant of a move counted apart), mergers (runs merging into
one scene file at once: every one that ends 0 is in it), sweep (writes of every kind into a
folder of names like work files: links to files elsewhere, other letter case, old and new
names, .old names, and the live work file of a write on a second Wine prefix: nothing
removed or changed, that write ends whole), prefixes (merges into one scene and saves into
a private file of two names or an ordinary file, four at once from two Wine prefixes: every
merge that ends 0 in the scene, the file as it was holding one save whole), drives (outputs through a drive letter on another file system, in every path form:
written there, nothing left behind), lsfiles (a line set's saved and loaded files among the
run's files), devices (outputs that are Windows devices, FIFOs or looping links, and line
sets loading them), signals (Ctrl-C, SIGTERM and SIGHUP to run.sh, its process group or
zhost at every step of a run, a new prefix's set-up included), gone (a prefix or its lock
file removed while its server runs), trailing (binary scenes with bytes after their last
object, or an object's chunks cut so that its children tile it, loaded and merged over their
own input), hostkeys (keys the host reads itself at and past their documented ranges),
longnames (names long in UTF-8 around the 255 bytes a name has below Wine, through every
writer: written as named or refused before any work), casenames (names that differ only in
letter case from a file of the folder, and folders ending in a dot or a space: refused, the
other file kept), longfolders (the longest UTF-8 name of every writer in folders of 1 to 40
characters in the system's temporary folder: written as named or refused, no file of a cut
name changed), casefolders (outputs through a folder part that differs only in letter case
from the folder there: refused, naming it), readonly (one output of several read-only, a socket, in a folder that takes
no file, or named with characters Windows refuses: refused, none of the others changed),
roundtrips (every example scene and a scene with every kind of map saved and loaded: the
frame as the JSON scene renders it, to the byte), grown (chunks of binary scenes grown over
their next sibling, ids no reader knows, a root count lowered), nonfinite (NaN, infinities
and ±3.4e38 in place of a float of every chunk that holds one).
--count is the number of damaged scene files (default 120). The whole probe takes a few
minutes on this machine; findings are listed at the end and their inputs kept in --keep
(default build/x64-2013/probe-surfaces); the exit code is 1 when anything was found.
"""
import argparse
import collections
import copy
import grp
import json
import os
import random
import re
import resource
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from probe_scenes import BIN, ROOT, Runner, mutate_binary, ready_to_run  # noqa: E402

BOX = {"primitive": "box", "width": 20, "length": 20, "height": 20}

def base_scene():
    """A small scene holding every plug-in class the scene file can make."""
    zone = lambda lo, hi, c: {"class": "Zevrin3_Zone", "params": {"posMin": lo, "posMax": hi, "color": c}}
    brush = {"class": "Zevrin3_Brush", "params": {"size": 2, "color": [1, 0, 0]}}
    return {
        "render": {"size": [48, 36], "camera": "Cam"},
        "camera": {"name": "Cam", "position": [0, -100, 30], "target": [0, 0, 0], "fov": 40,
                   "modifiers": [{"class": "Zevrin3_PerspectiveCameraModifier", "name": "persp",
                                  "lists": {"switchPoints": [{"class": "Zevrin3_PerspectiveSWPoint",
                                                              "params": {"rangeValue": 100}}],
                                            "objects": ["Box"]}}]},
        "lights": [{"name": "Key", "type": "spot", "position": [40, -60, 80], "target": [0, 0, 0],
                    "shadows": True, "hotspot": 30, "falloff": 45}],
        "maps": {"Tiles": {"class": "Checker", "colors": [[1, 1, 1], [0, 0, 0]]},
                 "Hatch": {"class": "Zevrin3_Stroke"},
                 "Mirror": {"class": "Zevrin3_RefMap"}},
        "materials": {
            "Red": {"class": "Standardmaterial", "diffuse": [0.8, 0.1, 0.1], "diffuseMap": "Tiles"},
            "Ex": {"class": "Zevrin3_MaterialEx"},
            "LineFx": {"class": "Zevrin3_MaterialLine"},
            "Toon": {"class": "Zevrin3_Material",
                     "params": {"basicMaterial": "Red", "extMaterial": "Ex", "lineMaterial": "LineFx",
                                "reflecMap": "Mirror"},
                     "calls": [{"interface": "Zvr3Mtl", "function": "setZone", "args": [[
                         zone(0, 40, [0.2, 0.2, 0.5]), zone(50, 100, [0.6, 0.6, 1])]]}]},
            "Both": {"class": "Multimaterial", "materials": ["Toon", "Red"]},
        },
        "objects": [
            {"name": "Box", "mesh": BOX, "material": "Both"},
            {"name": "Ball", "mesh": {"primitive": "sphere", "radius": 8, "segments": 12},
             "position": [0, 0, 20], "material": "Toon",
             "modifiers": [{"class": "Zevrin3_NormalCopyModifier", "name": "normals",
                            "params": {"node": "Box"}}]},
        ],
        "effects": [
            {"class": "Zevrin3_Line", "name": "Lines", "params": {"Seed": 3},
             "calls": [{"interface": "Zvr3Line", "function": "setLineset", "args": [[
                 {"class": "Zevrin3_LineSet", "params": {"name": "Set", "objects": ["Box", "Ball"]},
                  "lists": {"visibleBrushes": [brush]}}]]}]},
        ],
        "elements": [{"class": "Zevrin3_LineRenderElement", "name": "LineEl"},
                     {"class": "Zevrin3_MtlRenderElement", "name": "MtlEl"}],
    }

# Parameter names by plug-in class, read from the sources: the descriptors name them as the
# second argument of their parameter definitions.
CLASS_SOURCES = {
    "Zevrin3_Line": ["lines/line_effect.cpp"],
    "Zevrin3_LineSet": ["lines/lineset.cpp"],
    "Zevrin3_Brush": ["lines/brush.cpp", "lines/brush_detail.cpp"],
    "Zevrin3_MaterialLine": ["lines/mtl_line.cpp"],
    "Zevrin3_Material": ["materials/toon/toon_mtl.cpp"],
    "Zevrin3_MaterialEx": ["materials/toon/mtl_ex.cpp"],
    "Zevrin3_Zone": ["materials/toon/zone.cpp"],
    "Zevrin3_Stroke": ["materials/maps/stroke_map.cpp"],
    "Zevrin3_RefMap": ["materials/maps/reflection_map.cpp"],
    "Zevrin3_Fileout": ["engine/output/file_output.cpp"],
    "Zevrin3_LineRenderElement": ["engine/output/line_render_element.cpp",
                                  "engine/output/render_element_base.cpp"],
    "Zevrin3_MtlRenderElement": ["materials/mtl_render_element.cpp"],
    "Zevrin3_NormalCopyModifier": ["modifiers/normal_copy.cpp"],
    "Zevrin3_PerspectiveCameraModifier": ["modifiers/perspective_cam_mod.cpp"],
    "Zevrin3_PerspectiveSWPoint": ["modifiers/switch_point.cpp"],
}
PARAM_NAME = re.compile(r'\(\s*(?:ParamID\()?k\w+\)?,\s*_T\("(\w+)"\)')
EDGE_VALUES = [-1e30, -2147483648, -1, 0, 0.5, 100, 1000, 2147483647, 1e30,
               [2, -1, 0.5], [1e30, -1e30, 0], True, None, ""]

def param_names(cls):
    names = []
    for rel in CLASS_SOURCES.get(cls, []):
        path = os.path.join(ROOT, rel)
        if os.path.exists(path):
            for name in PARAM_NAME.findall(open(path, encoding="utf-8", errors="replace").read()):
                if name not in names:
                    names.append(name)
    return names

def place(scene, cls, params):
    """The scene with an object of the class carrying params, wherever the class goes."""
    s = copy.deepcopy(scene)
    if cls in ("Zevrin3_Line", "Zevrin3_Fileout"):
        s["effects"].append({"class": cls, "params": params})
    elif cls in ("Zevrin3_LineRenderElement", "Zevrin3_MtlRenderElement"):
        s["elements"].append({"class": cls, "name": "Probe", "params": params})
    elif cls in ("Zevrin3_Material", "Zevrin3_MaterialEx", "Zevrin3_MaterialLine"):
        s["materials"]["Probe"] = {"class": cls, "params": params}
        s["objects"][0]["material"] = "Probe"
    elif cls in ("Zevrin3_Stroke", "Zevrin3_RefMap"):
        s["maps"]["Probe"] = {"class": cls, "params": params}
        s["materials"]["Red"]["diffuseMap"] = "Probe"
    elif cls == "Zevrin3_Zone":
        s["materials"]["Toon"]["calls"][0]["args"][0][0]["params"].update(params)
    elif cls == "Zevrin3_LineSet":
        s["effects"][0]["calls"][0]["args"][0][0]["params"].update(params)
    elif cls == "Zevrin3_Brush":
        s["effects"][0]["calls"][0]["args"][0][0]["lists"]["visibleBrushes"][0]["params"].update(params)
    elif cls == "Zevrin3_NormalCopyModifier":
        s["objects"][1]["modifiers"][0]["params"].update(params)
    elif cls == "Zevrin3_PerspectiveCameraModifier":
        s["camera"]["modifiers"][0]["params"] = params
    elif cls == "Zevrin3_PerspectiveSWPoint":
        s["camera"]["modifiers"][0]["lists"]["switchPoints"][0]["params"].update(params)
    return s

class Probe:
    def __init__(self, runner, work, rng):
        self.runner, self.work, self.rng = runner, work, rng
        self.inputs = collections.Counter()

    def wine(self, path):
        return "Z:" + path.replace("/", "\\")

    def write(self, name, scene):
        path = os.path.join(self.work, name + ".json")
        with open(path, "w", encoding="utf-8") as f:
            f.write(scene if isinstance(scene, str) else json.dumps(scene))
        return path

    def saved(self, group, name, scene):
        """The group's folder, the scene written there as JSON and saved as a binary scene, and
        the binary scene's bytes: (folder, json, zsc, bytes); None when the save failed."""
        work = os.path.join(self.work, group)
        os.makedirs(work, exist_ok=True)
        path = self.write(group + "/" + name, scene)
        zsc = os.path.join(work, name + ".zsc")
        code, _ = self.run(group, "save", ["save", self.wine(path), self.wine(zsc)], [path], [zsc])
        if code != 0:
            return None
        return work, path, zsc, open(zsc, "rb").read()

    def run(self, group, name, args, inputs, expect=None):
        self.inputs[group] += 1
        code, out, seconds = self.runner.run("%s/%s" % (group, name), args, inputs)
        # Output asked for and reported as written must be there.
        if code == 0 and expect and not all(os.path.exists(p) for p in expect):
            missing = [p for p in expect if not os.path.exists(p)]
            self.runner.findings.append(("%s/%s" % (group, name), "lost output (exit 0)", " ".join(args),
                                         inputs, "missing: " + ", ".join(missing)))
        return code, out

    def render(self, group, name, scene, expect=None):
        path = self.write(name, scene)
        out = os.path.join(self.work, "out.png")
        return self.run(group, name, ["render", self.wine(path), "-o", self.wine(out)], [path], expect)

    # -- groups --------------------------------------------------------------------------

    def params(self):
        scene = base_scene()
        for cls in CLASS_SOURCES:
            for i, name in enumerate(param_names(cls)):
                value = EDGE_VALUES[(i + len(cls)) % len(EDGE_VALUES)]
                self.render("params", "%s.%s" % (cls, name), place(scene, cls, {name: value}))
                # Some keyed too: animated values reach the plug-in per frame.
                if i % 3 == 0 and isinstance(value, (int, float)) and not isinstance(value, bool):
                    keyed = {name: {"keys": [[0, 0], [1, value]]}}
                    self.render("params", "%s.%s-keyed" % (cls, name), place(scene, cls, keyed))

    def tables(self):
        for n in (0, 1, 16, 17, 300, 1000):
            s = base_scene()
            s["objects"] += [{"name": "O%d" % i, "mesh": {"primitive": "box", "width": 1, "length": 1,
                                                           "height": 1}, "position": [i % 30, i // 30, 0]}
                             for i in range(n)]
            s["effects"][0]["calls"][0]["args"][0][0]["params"]["objects"] = ["O%d" % i for i in range(n)]
            step = 100.0 / max(n, 1)
            zones = [{"class": "Zevrin3_Zone", "params": {"posMin": i * step, "posMax": (i + 1) * step}}
                     for i in range(min(n, 200))]
            s["materials"]["Toon"]["calls"][0]["args"][0] = zones
            s["effects"][0]["calls"][0]["args"][0] += [{"class": "Zevrin3_LineSet"} for _ in range(min(n, 300))]
            path = self.write("table-%d" % n, s)
            zsc = os.path.join(self.work, "table-%d.zsc" % n)
            again = os.path.join(self.work, "table-%d-again.zsc" % n)
            out = os.path.join(self.work, "out.png")
            self.run("tables", "save-%d" % n, ["save", self.wine(path), self.wine(zsc)], [path], [zsc])
            if os.path.exists(zsc):
                self.run("tables", "load-%d" % n, ["load", self.wine(zsc), "-o", self.wine(out)], [zsc])
                self.run("tables", "merge-%d" % n, ["merge", self.wine(zsc), self.wine(zsc), "-o",
                                                    self.wine(again)], [zsc], [again])

    def damage(self, count):
        path = self.write("every-class", base_scene())
        zsc = os.path.join(self.work, "every-class.zsc")
        code, out = self.run("damage", "save", ["save", self.wine(path), self.wine(zsc)], [path], [zsc])
        if code != 0:
            return
        data = open(zsc, "rb").read()
        out_png = self.wine(os.path.join(self.work, "out.png"))
        # Cut at every twentieth of the file, then random damage.
        for k in range(1, 20):
            cut = os.path.join(self.work, "cut.zsc")
            with open(cut, "wb") as f:
                f.write(data[:len(data) * k // 20])
            self.run("damage", "cut-%d" % k, ["load", self.wine(cut), "-o", out_png], [cut])
        for i in range(count):
            bad = os.path.join(self.work, "damaged.zsc")
            with open(bad, "wb") as f:
                f.write(mutate_binary(self.rng, data))
            self.run("damage", "zsc-%d" % i, ["load", self.wine(bad), "-o", out_png], [bad])

    def eps(self):
        work = self.work
        blocker = os.path.join(work, "a-file")
        open(blocker, "w").close()
        os.makedirs(os.path.join(work, "a-folder.eps"), exist_ok=True)
        paths = {
            "plain": os.path.join(work, "plain.eps"),
            "missing-folder": os.path.join(work, "no", "such", "folder", "x.eps"),
            "folder-name": os.path.join(work, "a-folder.eps"),
            "through-a-file": os.path.join(blocker, "x.eps"),
            "long": os.path.join(work, "L" * 300 + ".eps"),
            "empty": "",
            "bad-characters": os.path.join(work, "a?b*c.eps"),
            "no-extension": os.path.join(work, "noext"),
            "japanese": os.path.join(work, "線画.eps"),
        }
        for name, path in paths.items():
            for file_type in (0, 1):
                s = base_scene()
                s["effects"].append({"class": "Zevrin3_Fileout",
                                     "params": {"fileType": file_type,
                                                "fileName": self.wine(path) if path else ""}})
                self.render("eps", "%s-%d" % (name, file_type), s)

    def ui(self):
        s = base_scene()
        path = self.write("ui", s)
        shot = os.path.join(self.work, "ui.png")
        names = ["Zevrin 3 ライン", "Toon", "Ex", "LineFx", "Hatch", "Mirror", "Red", "Both", "Box",
                 "Ball", "persp", "normals", "Cam", "LineEl", "MtlEl", "", " ", "nothing", "Tiles",
                 "ゾーン", "A" * 3000]
        for i, name in enumerate(names):
            self.run("ui", "name-%d" % i, ["ui", self.wine(path), name, "--screenshot", self.wine(shot)], [path])
        presses = list(range(1040, 1060)) + [1, 2, 1000, 1108, 1190, 65535, -1, 0]
        for id_ in presses:
            self.run("ui", "press-%d" % id_, ["ui", self.wine(path), "Zevrin 3 ライン", "--press", str(id_),
                                               "--screenshot", self.wine(shot)], [path])
        for id_ in (1003, 1017, 1040, 1052, 1053):
            self.run("ui", "toon-press-%d" % id_, ["ui", self.wine(path), "Toon", "--press", str(id_),
                                                    "--screenshot", self.wine(shot)], [path])

    def loops(self):
        cases = {}
        s = base_scene()
        s["camera"]["modifiers"][0]["lists"]["switchPoints"][0]["params"]["rangeObject"] = "Cam"
        cases["switch-point-camera"] = s
        s = base_scene()
        s["camera"]["modifiers"][0]["lists"]["switchPoints"][0]["params"]["rangeObject"] = "Box"
        cases["switch-point-bound-node"] = s
        s = base_scene()
        s["materials"]["Both"]["materials"] = ["Both", "Red"]
        cases["multi-holds-itself"] = s
        s = base_scene()
        s["materials"]["Toon"]["params"]["basicMaterial"] = "Toon"
        cases["toon-basic-is-itself"] = s
        s = base_scene()
        s["materials"]["Toon"]["params"]["basicMaterial"] = "Both"
        cases["toon-basic-holds-toon"] = s
        s = base_scene()
        s["objects"][1]["modifiers"][0]["params"]["node"] = "Ball"
        cases["normal-copy-of-itself"] = s
        s = base_scene()
        s["maps"]["Hatch2"] = {"class": "Zevrin3_RefMap", "params": {"baseMap": "Mirror"}}
        s["maps"]["Mirror"]["params"] = {"baseMap": "Hatch2"}
        cases["maps-hold-each-other"] = s
        for name, scene in cases.items():
            path = self.write("loop-" + name, scene)
            zsc = os.path.join(self.work, "loop.zsc")
            out = self.wine(os.path.join(self.work, "out.png"))
            self.run("loops", name, ["render", self.wine(path), "-o", out], [path])
            self.run("loops", name + "-save", ["save", self.wine(path), self.wine(zsc)], [path])

    def shared(self):
        # Materials and maps that name the next level twice: a walk of every path would
        # take 2^depth steps; with the time limit, depth 32 finds any such walk.
        depth = 32
        s = base_scene()
        for i in range(depth):
            nxt = "M%d" % (i + 1) if i + 1 < depth else "Toon"
            s["materials"]["M%d" % i] = {"class": "Multimaterial", "materials": [nxt, nxt]}
        s["objects"][0]["material"] = "M0"
        s["effects"][0]["params"]["rndMoveDetect"] = True
        s["effects"][0]["calls"][0]["args"][0][0]["params"]["materials"] = ["M%d" % (depth - 1)]
        self.render("shared", "multi-%d" % depth, s)
        path = self.write("shared", s)
        out = self.wine(os.path.join(self.work, "shared.png"))
        self.run("shared", "ui-nothing", ["ui", self.wine(path), "nothing", "--screenshot", out], [path])

    def merge(self):
        a = self.write("merge-a", base_scene())
        za, zb = os.path.join(self.work, "a.zsc"), os.path.join(self.work, "b.zsc")
        out = os.path.join(self.work, "merged.zsc")
        self.run("merge", "save", ["save", self.wine(a), self.wine(za)], [a], [za])
        self.run("merge", "save-b", ["save", self.wine(a), self.wine(zb)], [a], [zb])
        args = ["merge", self.wine(za), self.wine(zb), "-o", self.wine(out)]
        code, text = self.run("merge", "display", args, [za, zb], [out])
        # Without a display: the merge dialog cannot open, and quiet mode must not need it.
        saved = self.runner.env.pop("DISPLAY", None)
        try:
            code2, text2 = self.run("merge", "no-display", args, [za, zb], [out])
        finally:
            if saved is not None:
                self.runner.env["DISPLAY"] = saved
        if code == 0 and code2 == 0 and text.strip() != text2.strip():
            self.runner.findings.append(("merge/no-display", "differs from the merge with a display",
                                         " ".join(args), [za, zb], text2.strip()[-300:]))

    def refused(self, group, name, args, inputs, kept=(), unwritten=()):
        """A run that must end 1 with one message before writing anything: the files in kept
        keep their bytes, those in unwritten do not appear."""
        for path in unwritten:
            if os.path.lexists(path):
                os.remove(path)
        before = {path: open(path, "rb").read() for path in kept}
        code, out = self.run(group, name, args, inputs)
        fault = None
        changed = [p for p in kept if open(p, "rb").read() != before[p]]
        written = [p for p in unwritten if os.path.exists(p)]
        if changed:
            fault = "input replaced"
        elif code == 0:
            fault = "accepted (exit 0)"
        elif written or "wrote " in out:
            fault = "wrote before refusing"
        elif code == 1 and out.count("zhost:") != 1:
            fault = "not one message"
        if fault:
            for path, data in before.items():
                with open(path, "wb") as f:
                    f.write(data)
            self.runner.findings.append(("%s/%s" % (group, name), fault, " ".join(args), inputs,
                                         out.strip()[-300:] + (" changed: " + ", ".join(changed)
                                                               if changed else "")))

    def outputs(self):
        """Outputs that name an input or another output of the run, and outputs without a
        folder: refused before any work, every input left as it was."""
        w, work = self.wine, os.path.join(self.work, "outputs")
        os.makedirs(os.path.join(work, "anim"), exist_ok=True)
        j = lambda name: os.path.join(work, name)
        with open(j("tri.obj"), "w") as f:
            f.write("v 0 0 0\nv 10 0 0\nv 0 10 0\nf 1 2 3\n")
        plain = base_scene()
        scene = self.write("outputs/S", plain)
        meshed = base_scene()
        meshed["objects"][0]["mesh"] = {"file": "tri.obj"}
        meshed = self.write("outputs/meshed", meshed)
        for link, make in (("link.json", os.symlink), ("hard.json", os.link)):
            if os.path.lexists(j(link)):
                os.remove(j(link))
            make(scene, j(link))
        za, zb = j("a.zsc"), j("b.zsc")
        self.run("outputs", "save-a", ["save", w(scene), w(za)], [scene], [za])
        self.run("outputs", "save-b", ["save", w(scene), w(zb)], [scene], [zb])
        # The scene itself however it is spelled.
        for i, spelled in enumerate([w(scene), w(scene).upper(), scene, j("anim/../S.json"),
                                     j("link.json"), j("hard.json"), w(j("s.JSON"))]):
            self.refused("outputs", "render-over-scene-%d" % i, ["render", w(scene), "-o", spelled], [scene],
                         [scene])
            self.refused("outputs", "save-over-scene-%d" % i, ["save", w(scene), spelled], [scene], [scene])
        self.refused("outputs", "render-over-mesh", ["render", w(meshed), "-o", w(j("TRI.obj"))], [meshed],
                     [meshed, j("tri.obj")])
        self.refused("outputs", "save-over-mesh", ["save", w(meshed), w(j("tri.obj"))], [meshed],
                     [meshed, j("tri.obj")])
        self.refused("outputs", "load-over-scene", ["load", w(za), "-o", w(za)], [za], [za])
        self.refused("outputs", "merge-over-merged", ["merge", w(za), w(zb), "-o", w(zb.upper())], [za, zb],
                     [za, zb])
        # File outputs: over the scene, over a frame's or an element's PNG, over each other.
        for frames in (None, "0-1", "9999-10001", "-2-1"):
            extra = ["--frames", frames] if frames else []
            tag = frames or "one"
            # (a numbered EPS of the scene's name is another file)
            for what, names in (("scene", [j("eps-scene.json")] if not frames else []),
                                ("frame", [j("f.png")]), ("element", [j("f_LineEl.png")]),
                                ("twice", [j("e.eps"), j("E.eps")])):
                if not names:
                    continue
                s = base_scene()
                for name in names:
                    s["effects"].append({"class": "Zevrin3_Fileout",
                                         "params": {"fileType": 1, "fileName": w(name)}})
                path = self.write("outputs/eps-%s" % what, s)
                self.refused("outputs", "eps-over-%s-%s" % (what, tag),
                             ["render", w(path), "-o", w(j("f.png"))] + extra, [path],
                             [path])
        # Folders: missing, named by a separator, an existing folder, a file taken for one.
        s = base_scene()
        s["effects"].append({"class": "Zevrin3_Fileout",
                             "params": {"fileType": 1, "fileName": w(j("lines.eps"))}})
        eps = self.write("outputs/eps", s)
        s["effects"][-1]["params"]["fileName"] = w(j("gone/lines.eps"))
        lost = self.write("outputs/eps-gone", s)
        for name, out in (("missing", j("nodir/x.png")), ("separator", j("anim") + "/"),
                          ("folder", j("anim")), ("through-a-file", j("S.json/x.png"))):
            self.refused("outputs", "folder-%s" % name, ["render", w(eps), "--frames", "1-24", "-o", w(out)],
                         [eps], [eps], [j("lines0001.eps"), j("anim/0001"), j("anim0001")])
        self.refused("outputs", "folder-eps-missing",
                     ["render", w(lost), "--frames", "1-2", "-o", w(j("x.png"))], [lost], [lost],
                     [j("x0001.png")])
        # Merging into the open scene is how it is updated: allowed, and it loads afterwards.
        code, out = self.run("outputs", "merge-into-open", ["merge", w(za), w(zb), "-o", w(za)], [za, zb])
        if code != 0:
            self.runner.findings.append(("outputs/merge-into-open", "refused (exit %s)" % code, "merge",
                                         [za, zb], out.strip()[-300:]))

    # -- line-set files among the outputs (kept apart from the groups around it) --------------

    def lsfiles(self):
        """A line set's `save` (written as the scene sets it) and `load` (read) among the run's
        files: a save over the scene, a mesh, the frame, an element, an EPS, a loaded file or
        another save, or in a run refused for another output, is refused before anything is
        written; a save elsewhere is written beside the scene and listed."""
        w, work = self.wine, os.path.join(self.work, "lsfiles")
        os.makedirs(work, exist_ok=True)
        j = lambda name: os.path.join(work, name)
        with open(j("tri.obj"), "w") as f:
            f.write("v 0 0 0\nv 10 0 0\nv 0 10 0\nf 1 2 3\n")
        ls = lambda s: s["effects"][0]["calls"][0]["args"][0][0]["params"]

        def scene(name, save=None, load=None, eps=None, mesh=False, second_save=None):
            s = base_scene()
            if save:
                ls(s)["save"] = save
            if load:
                ls(s)["load"] = load
            if mesh:
                s["objects"][0]["mesh"] = {"file": "tri.obj"}
            if eps:
                s["effects"].append({"class": "Zevrin3_Fileout", "params": {"fileType": 1, "fileName": eps}})
            if second_save:
                s["effects"][0]["calls"][0]["args"][0].append(
                    {"class": "Zevrin3_LineSet", "params": {"save": second_save}})
            return self.write("lsfiles/" + name, s)

        # A file to load, saved by a run that passes, relative to the scene.
        maker = scene("maker", save="base.zl3")
        if os.path.exists(j("base.zl3")):
            os.remove(j("base.zl3"))
        code, out = self.run("lsfiles", "save-beside", ["render", w(maker), "-o", w(j("maker.png"))], [maker],
                             [j("base.zl3")])
        if code == 0 and "wrote " + w(j("base.zl3")) not in out:
            self.runner.findings.append(("lsfiles/save-beside", "saved file not listed", "render", [maker],
                                         out.strip()[-300:]))
        png = j("f.png")
        for name, path, args, kept, unwritten in [
            ("over-scene", scene("self", save="self.json"), ["-o", w(png)], [j("self.json")], [png]),
            ("over-scene-spelled", scene("self2", save=w(j("SELF2.JSON"))), ["-o", w(png)], [j("self2.json")], [png]),
            ("over-mesh", scene("mesh", save="TRI.obj", mesh=True), ["-o", w(png)], [j("tri.obj")], [png]),
            ("over-frame", scene("frame", save="f.png"), ["-o", w(png)], [], [png]),
            ("over-frame-numbered", scene("framen", save="f0002.png"), ["-o", w(png), "--frames", "1-3"], [],
             [j("f0001.png"), j("f0002.png")]),
            ("over-element", scene("element", save="f_LineEl.png"), ["-o", w(png)], [], [png]),
            ("over-eps", scene("eps", save="l.eps", eps="l.eps"), ["-o", w(png)], [], [png, j("l.eps")]),
            ("eps-over-loaded", scene("epsload", load="base.zl3", eps="base.zl3"), ["-o", w(png)],
             [j("base.zl3")], [png]),
            ("save-over-loaded", scene("saveload", load="base.zl3", save="base.zl3"), ["-o", w(png)],
             [j("base.zl3")], [png]),
            ("two-saves", scene("twice", save="t.zl3", second_save="T.zl3"), ["-o", w(png)], [], [png, j("t.zl3")]),
            ("refused-later", scene("late", save="late.zl3"), ["-o", w(j("nodir/x.png"))], [], [j("late.zl3")]),
        ]:
            self.refused("lsfiles", name, ["render", w(path)] + args, [path], [path] + kept, unwritten)
        path = scene("zsc", save="x.zsc")
        self.refused("lsfiles", "over-binary-scene", ["save", w(path), w(j("X.zsc"))], [path], [path],
                     [j("x.zsc")])
        path = scene("ui", save="ui.json")
        self.refused("lsfiles", "ui-over-scene", ["ui", w(path), "Box", "--screenshot", w(j("shot.png"))], [path],
                     [path], [j("shot.png")])

    # -- devices and FIFOs (kept apart from the groups around it) ---------------------------

    def devices(self):
        """Outputs Windows takes for devices (in any folder, with any extension), FIFOs and
        other non-files, as the frame, an element, a binary scene, a merge, an EPS or a line
        set's save: refused before any work, never "wrote", never blocked. A line set loading
        a device, a FIFO or a looping link says what it is."""
        w, work = self.wine, os.path.join(self.work, "devices")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(os.path.join(work, "sub"))
        j = lambda name: os.path.join(work, name)
        for name in ("fifo.png", "fifo.zsc", "fifo.eps", "fifo.zl3", "n0002.png"):
            os.mkfifo(j(name))
        os.symlink("loop-b.png", j("loop-a.png"))
        os.symlink("loop-a.png", j("loop-b.png"))
        os.symlink("/dev/zero", j("zero.png"))
        plain = self.write("devices/plain", base_scene())
        za = j("a.zsc")
        self.run("devices", "save-a", ["save", w(plain), w(za)], [plain], [za])
        big = base_scene()
        big["objects"] += [{"name": "O%d" % i, "mesh": {"primitive": "box", "width": 1, "length": 1, "height": 1},
                            "position": [i % 30, i // 30, 0]} for i in range(1000)]
        big = self.write("devices/big", big)
        png = j("x.png")
        for name in ("NUL", "nul.png", j("nul.png"), j("sub/COM1.png"), j("aux.tar.png"), j("con"),
                     j("LPT1.png"), "Z:\\dev\\null", j("fifo.png"), j("zero.png"), j("loop-a.png")):
            self.refused("devices", "frame-" + os.path.basename(name),
                         ["render", w(plain), "-o", name if ":" in name or "/" not in name else w(name)],
                         [plain], [plain], [png])
        self.refused("devices", "frame-numbered-fifo", ["render", w(plain), "-o", w(j("n.png")), "--frames", "1-3"],
                     [plain], [plain], [j("n0001.png")])
        for name in (j("nul.zsc"), j("fifo.zsc"), j("COM3.zsc")):
            self.refused("devices", "save-" + os.path.basename(name), ["save", w(big), w(name)], [big], [big])
            self.refused("devices", "merge-" + os.path.basename(name), ["merge", w(za), w(za), "-o", w(name)],
                         [za], [za])
        for name in ("nul.eps", "fifo.eps", "AUX.eps"):
            s = base_scene()
            s["effects"].append({"class": "Zevrin3_Fileout", "params": {"fileType": 1, "fileName": name}})
            path = self.write("devices/eps-" + name, s)
            self.refused("devices", "eps-" + name, ["render", w(path), "-o", w(png)], [path], [path], [png])
        for name in ("nul.zl3", "fifo.zl3", "com2.zl3"):
            s = base_scene()
            s["effects"][0]["calls"][0]["args"][0][0]["params"]["save"] = name
            path = self.write("devices/save-" + name, s)
            self.refused("devices", "lineset-save-" + name, ["render", w(path), "-o", w(png)], [path], [path], [png])
        for name in ("Z:/dev/zero", "fifo.zl3", "loop-a.png", "NUL"):
            s = base_scene()
            s["effects"][0]["calls"][0]["args"][0][0]["params"]["load"] = name
            path = self.write("devices/load", s)
            code, out = self.run("devices", "lineset-load-" + os.path.basename(name),
                                 ["render", w(path), "-o", w(png)], [path])
            if code == 0 or "does not exist" in out or "wrote " in out:
                self.runner.findings.append(("devices/lineset-load-" + os.path.basename(name),
                                             "loaded, or said to be missing", "render", [path], out.strip()[-300:]))

    def views(self):
        """Frames whose view is not usable (a lens widening past use, an eye passing through
        its target between keys) among usable ones: the render
        ends 1 naming the first such frame before any frame is written; usable ones render."""
        work = os.path.join(self.work, "views")
        os.makedirs(work, exist_ok=True)
        out = os.path.join(work, "v.png")
        cam = lambda **kw: dict({"name": "Cam", "position": [0, -100, 30], "target": [0, 0, 0]}, **kw)
        fov = lambda *keys: {"keys": [list(k) for k in keys]}
        cases = [  # name, camera, frames, first unusable frame (None: renders)
            ("fov-within", cam(fov=fov((0, 45), (2, 170))), "0-2", None),
            ("fov-past-at-1", cam(fov=fov((0, 45), (1, 179))), "0-1", 1),
            ("fov-past-at-2", cam(fov=fov((0, 45), (2, 179))), "0-2", 2),
            ("fov-past-alone", cam(fov=fov((0, 45), (1, 179))), "1-1", 1),
            ("fov-past-at-0", cam(fov=fov((0, 179), (2, 45))), "0-2", 0),
            ("eye-through-target", cam(position={"keys": [[0, [0, -100, 30]], [2, [0, 100, -30]]]}),
             "0-2", 1),
            ("eye-through-moving-target",
             cam(position=[0, -100, 0], target={"keys": [[0, [0, 0, 0]], [4, [0, -200, 0]]]}), "0-4", 2),
            ("eye-past-target", cam(position={"keys": [[0, [0, -100, 30]], [2, [10, 100, -30]]]}), "0-2", None),
        ]
        for name, camera, frames, bad in cases:
            s = base_scene()
            s["camera"] = dict(camera, modifiers=s["camera"]["modifiers"])
            first, last = map(int, frames.split("-"))
            files = [os.path.join(work, "v%04d.png" % f) if first != last else out for f in range(first, last + 1)]
            for path in files:
                if os.path.exists(path):
                    os.remove(path)
            path = self.write("views/" + name, s)
            code, text = self.run("views", name, ["render", self.wine(path), "-o", self.wine(out),
                                                  "--frames", frames], [path])
            written = [p for p in files if os.path.exists(p)]
            fault = None
            if bad is None and code != 0:
                fault = "usable views refused (exit %s)" % code
            elif bad is not None and code == 0:
                fault = "frame %d written from an unusable view (exit 0)" % bad
            elif bad is not None and ("at frame %d" % bad not in text or written):
                fault = "refused without naming frame %d, or after writing" % bad
            if fault:
                self.runner.findings.append(("views/" + name, fault, "render --frames " + frames, [path],
                                             "%s; written %d" % (text.strip()[-200:], len(written))))

    def keys(self):
        """Damaged key chunks of a binary scene (lengths that do not fit, counts, values that
        are no number, times out of order): each load ends 1 with a message."""
        saved = self.saved("keys", "keyed", keyed_scene())
        if not saved:
            return
        work, path, zsc, data = saved
        out = self.wine(os.path.join(work, "k.png"))
        found = key_chunks(data)
        kinds = {name.split("-")[1] for name, _, _ in found}
        if not {"0110", "0531", "0330"} <= kinds:
            self.runner.findings.append(("keys/save", "key chunks not found", "save", [path], repr(found)))
        self.run("keys", "undamaged", ["load", self.wine(zsc), "--frames", "1-1", "-o", out], [zsc])
        for name, chunk_at, lists in found:
            for damage, bytes_ in key_damages(data, chunk_at, lists):
                bad = os.path.join(work, "damaged.zsc")
                with open(bad, "wb") as f:
                    f.write(bytes_)
                label = "%s-%s" % (name, damage)
                code, text = self.run("keys", label, ["load", self.wine(bad), "--frames", "1-1", "-o", out], [bad])
                if code == 0:
                    kept = os.path.join(work, label + ".zsc")
                    with open(kept, "wb") as f:
                        f.write(bytes_)
                    self.runner.findings.append(("keys/" + label, "damaged keys loaded (exit 0)", "load", [kept],
                                                 text.strip()[-200:]))

    def repeats(self):
        """Keys given twice in one object, names given twice where values look them up, and
        two keys at one frame: refused with the JSON path of the second."""
        def twice(edit, key):
            s = base_scene()
            edit(s)
            return json.dumps(s).replace('"__TWICE__"', json.dumps(key))
        lineset = lambda s: s["effects"][0]["calls"][0]["args"][0][0]["params"]
        cases = [  # name, scene text, path of the second (None: loads)
            ("none", json.dumps(base_scene()), None),
            ("render", twice(lambda s: s.update(__TWICE__={"size": [8, 8]}), "render"), "/render"),
            ("render-size", twice(lambda s: s["render"].update(__TWICE__=[8, 8]), "size"), "/render/size"),
            ("material", twice(lambda s: s["materials"].update(
                __TWICE__={"class": "Standardmaterial", "diffuse": [0, 1, 0]}), "Red"), "/materials/Red"),
            ("map", twice(lambda s: s["maps"].update(__TWICE__={"class": "Checker"}), "Tiles"), "/maps/Tiles"),
            ("material-param", twice(lambda s: s["materials"]["Toon"]["params"].update(__TWICE__="Ex"),
                                     "basicMaterial"), "/materials/Toon/params/basicMaterial"),
            ("effect-param", twice(lambda s: s["effects"][0]["params"].update(__TWICE__=4), "Seed"),
             "/effects/0/params/Seed"),
            ("nested-param", twice(lambda s: lineset(s).update(__TWICE__="Other"), "name"),
             "/effects/0/calls/0/args/0/0/params/name"),
            ("object-member", twice(lambda s: s["objects"][1].update(__TWICE__=[0, 0, 0]), "position"),
             "/objects/1/position"),
            ("keys-member", twice(lambda s: s["camera"].update(fov={"keys": [[0, 40]], "__TWICE__": [[0, 50]]}),
                                  "keys"), "/camera/fov/keys"),
            ("effect-name", twice(lambda s: s["effects"].append({"class": "Zevrin3_Line", "name": "Lines"}),
                                  "unused"), "/effects/1/name"),
            ("modifier-name", twice(lambda s: s["objects"][1]["modifiers"][0].update(name="persp"), "unused"),
             "/objects/1/modifiers/0/name"),
            ("key-frame", twice(lambda s: s["camera"].update(fov={"keys": [[0, 40], [1, 45], [0, 50]]}),
                                "unused"), "/camera/fov/keys/2/0"),
            ("param-key-frame", twice(lambda s: s["effects"][0]["params"].update(
                Seed={"keys": [[1, 3], [1, 4]]}), "unused"), "/effects/0/params/Seed/keys/1/0"),
        ]
        for name, text, second in cases:
            path = self.write("repeats-" + name, text)
            code, out = self.run("repeats", name, ["save", self.wine(path), self.wine(path[:-5] + ".zsc")], [path])
            fault = None
            if second is None and code != 0:
                fault = "refused (exit %s)" % code
            elif second is not None and code == 0:
                fault = "the last one won (exit 0)"
            elif second is not None and (": %s: " % second not in out or out.count("zhost:") != 1):
                fault = "refused without the path %s" % second
            if fault:
                self.runner.findings.append(("repeats/" + name, fault, "save", [path], out.strip()[-200:]))

    def trailing(self):
        """Binary scenes with bytes after their last object (stray bytes, zeros, the file twice,
        two million empty chunks) and with an object's data chunk, or the object's own chunk,
        cut to a boundary of its children so that they tile the chunk around it: load and
        merge end 1 saying the file is damaged, and a merge over its own input leaves it."""
        saved = self.saved("trailing", "scene", base_scene())
        if not saved:
            return
        work, path, zsc, data = saved
        out = self.wine(os.path.join(work, "t.png"))
        self.run("trailing", "undamaged", ["load", self.wine(zsc), "-o", out], [zsc])
        damaged = [("stray-%d" % n, data + bytes(self.rng.randrange(256) for _ in range(n))) for n in (1, 5, 6, 37)]
        damaged += [("zeros-%d" % n, data + bytes(n)) for n in (1, 6, 4096)]
        damaged += [("twice", data + data), ("empty-chunks", data + b"\x10\x5a\x06\x00\x00\x00" * 2000000)]
        damaged.append(("empty-object", data + struct.pack("<HI", 0x5A10, 6)))
        trailing = len(damaged)
        top = chunks(data, 0, len(data))
        cuts = []
        for n, (cid, at, length) in enumerate(top):
            if cid != 0x5A10:
                continue
            parts = chunks(data, at + 6, at + length)
            # the object's own chunk cut after each of its children but the last
            ends = [a + l - at for _, a, l in parts]
            for end in ends[:-1]:
                cuts.append(("object%d-cut%d" % (n - 1, end), data[:at + 2] + struct.pack("<I", end) + data[at + 6:]))
            for c, a, l in parts:
                if c != 0x5A13 or l == 6:  # an empty data chunk has nothing to cut
                    continue
                inner = chunks(data, a + 6, a + l)
                for end in [6] + [ia + il - a for _, ia, il in inner][:-1]:
                    # Every data chunk cut to its header; a sample of the other cuts.
                    (damaged if end == 6 else cuts).append(
                        ("object%d-data%d" % (n - 1, end), data[:a + 2] + struct.pack("<I", end) + data[a + 6:]))
        damaged += self.rng.sample(cuts, min(len(cuts), 40))
        for i, (label, bytes_) in enumerate(damaged):
            bad = os.path.join(work, "damaged.zsc")
            with open(bad, "wb") as f:
                f.write(bytes_)
            kept = os.path.join(work, "kept.zsc")
            shutil.copyfile(zsc, kept)
            commands = [("load", ["load", self.wine(bad), "-o", out])]
            # Merged over its own input: every kind of bytes after the end, and a few cuts.
            if i < trailing + 5:
                commands.append(("merge", ["merge", self.wine(kept), self.wine(bad), "-o", self.wine(kept)]))
            for command, args in commands:
                code, text = self.run("trailing", "%s-%s" % (label, command), args, [bad])
                fault = None
                if code == 0:
                    fault = "damaged file %s (exit 0)" % ("loaded" if command == "load" else "merged")
                elif code == 1 and "damaged scene file" not in text and "ends early" not in text \
                        and "is incomplete" not in text:
                    fault = "refused without saying the file is damaged"
                elif command == "merge" and open(kept, "rb").read() != data:
                    fault = "the merge target changed"
                if fault:
                    keep = os.path.join(work, "%s.zsc" % label)
                    with open(keep, "wb") as f:
                        f.write(bytes_)
                    self.runner.findings.append(("trailing/%s-%s" % (label, command), fault, " ".join(args), [keep],
                                                 text.strip()[-200:]))

    # -- binary scenes: round trips, grown chunks, values that are no number ---------------

    def _finding(self, group, label, fault, args, data, text):
        keep = os.path.join(self.work, group, "%s.zsc" % label)
        with open(keep, "wb") as f:
            f.write(data)
        self.runner.findings.append(("%s/%s" % (group, label), fault, " ".join(args), [keep], text.strip()[-200:]))

    def _scenes_to_damage(self, group):
        """The small scene, the keyed one and the every-map one saved: [(name, zsc, bytes)]."""
        out = []
        for name, scene in (("scene", base_scene()), ("keyed", keyed_scene()), ("maps", maps_scene(self, group))):
            saved = self.saved(group, name, scene)
            if saved:
                out.append((name, saved[2], saved[3]))
        return out

    def _refused(self, group, label, data, zsc, merge=False, says=("damaged scene file",)):
        """Loads the damaged bytes (and merges them over a copy of zsc): each must end 1 with
        one of the texts, a merge leaving its target as it was."""
        work = os.path.join(self.work, group)
        bad = os.path.join(work, "damaged.zsc")
        with open(bad, "wb") as f:
            f.write(data)
        out = self.wine(os.path.join(work, "damaged.png"))
        commands = [("load", ["load", self.wine(bad), "-o", out])]
        kept = os.path.join(work, "kept.zsc")
        if merge:
            shutil.copyfile(zsc, kept)
            commands.append(("merge", ["merge", self.wine(kept), self.wine(bad), "-o", self.wine(kept)]))
        original = open(zsc, "rb").read()
        for command, args in commands:
            code, text = self.run(group, "%s-%s" % (label, command), args, [bad])
            fault = None
            if code == 0:
                fault = "damaged file %s (exit 0)" % ("loaded" if command == "load" else "merged")
            elif code == 1 and not any(t in text for t in says):
                fault = "refused without saying the file is damaged"
            elif command == "merge" and open(kept, "rb").read() != original:
                fault = "the merge target changed"
            if fault:
                self._finding(group, "%s-%s" % (label, command), fault, args, data, text)

    def roundtrips(self):
        """Every example scene and a scene with every kind of map (an image on a material and
        on a brush among them): saved into another folder and loaded; the frame must match
        the JSON scene's render to the byte."""
        work = os.path.join(self.work, "roundtrips")
        os.makedirs(os.path.join(work, "saved"), exist_ok=True)
        examples = sorted(os.path.join(ROOT, "examples", f) for f in os.listdir(os.path.join(ROOT, "examples"))
                          if f.endswith(".json"))
        scenes = [(os.path.basename(e)[:-5], e) for e in examples]
        scenes.append(("maps", self.write("roundtrips/maps", maps_scene(self, "roundtrips"))))
        size = ["--size", "80x60", "--frames", "3-3"]
        for name, path in scenes:
            zsc = os.path.join(work, "saved", name + ".zsc")
            direct, loaded = os.path.join(work, name + "-direct.png"), os.path.join(work, name + "-loaded.png")
            for p in (direct, loaded):
                if os.path.exists(p):
                    os.remove(p)
            steps = [("save", ["save", self.wine(path), self.wine(zsc)]),
                     ("render", ["render", self.wine(path), "-o", self.wine(direct)] + size),
                     ("load", ["load", self.wine(zsc), "-o", self.wine(loaded)] + size)]
            for step, args in steps:
                code, text = self.run("roundtrips", "%s-%s" % (name, step), args, [path])
                if code != 0:
                    self.runner.findings.append(("roundtrips/%s-%s" % (name, step), "exit %s" % code,
                                                 " ".join(args), [path], text.strip()[-200:]))
                    break
            else:
                if open(direct, "rb").read() != open(loaded, "rb").read():
                    self.runner.findings.append(("roundtrips/%s" % name, "the loaded scene renders otherwise",
                                                 "load " + self.wine(zsc), [path, zsc], ""))

    def grown(self):
        """Chunks of saved scenes, at every depth, grown to cover their next sibling exactly;
        ids changed to one no reader knows; the header's root count lowered by one. Loads
        and merges end 1 saying the file is damaged; a merge over its own input leaves it."""
        for name, zsc, data in self._scenes_to_damage("grown"):
            tree = chunk_tree(data)
            grows, ids = [], []
            for i, (cid, at, end, depth) in enumerate(tree):
                sibling = next(((a, e) for c, a, e, d in tree[i + 1:] if d == depth and a == end), None)
                if sibling:
                    grows.append(("%s-grow%d" % (name, at), data[:at + 2] + struct.pack("<I", sibling[1] - at) + data[at + 6:]))
                if depth >= 2 and end - at > 6:
                    ids.append(("%s-id%d" % (name, at), data[:at] + b"\x7e\x7e" + data[at + 2:]))
            roots = struct.unpack_from("<i", data, 18)[0]
            cases = [("%s-roots%d" % (name, roots - 1), data[:18] + struct.pack("<i", roots - 1) + data[22:])]
            cases += self.rng.sample(grows, min(len(grows), 70)) + self.rng.sample(ids, min(len(ids), 20))
            for n, (label, bytes_) in enumerate(cases):
                self._refused("grown", label, bytes_, zsc, merge=n % 5 == 0)

    def nonfinite(self):
        """NaN, infinities and ±3.4e38 in place of a float of every kind of chunk that holds
        one, by the class of the object it lies in (a node's placement, a light, a camera, mesh
        and map vertices, materials, maps, curves, keys, each float parameter of every plug-in
        class, the render settings): each load ends 1 saying the file is damaged."""
        values = [float("nan"), float("inf"), float("-inf"), 3.4e38, -3.4e38]
        places = {}  # (class, chunk id, parameter id) -> (scene, zsc, bytes, offset), the first found
        for name, zsc, data in self._scenes_to_damage("nonfinite"):
            tree = chunk_tree(data)
            owner = None
            for i, (cid, at, end, depth) in enumerate(tree):
                if depth == 0 and cid == 0x5A10:
                    owner = struct.unpack_from("<III", data, at + 12) if end - at >= 24 else None
                elif depth >= 2 and cid == 0x0200 and end - at >= 20:
                    # a parameter block's header: the class whose block it is, and the block's id
                    owner = struct.unpack_from("<IIIh", data, at + 6)
                if any(d > depth and a >= at and e <= end for _, a, e, d in tree[i + 1:i + 2]):
                    continue  # a chunk of chunks: its floats lie in its children
                if cid in (0x5A01, 0x5A11, 0x5A12, 0x5A14, 0x5A15, 0x0310):
                    continue  # the graph's own chunks and a node's name hold no floats
                param = None
                if cid == 0x0210:
                    # A parameter block's parameters share a chunk id: each is a place of its own,
                    # its entries after id, type and count, floats only for the float types.
                    param, kind = struct.unpack_from("<hi", data, at + 6)
                    if kind & ~0x800 not in (0, 2, 3, 6, 7, 20) or end - at < 20:
                        continue
                    found = [at + 16] if plausible_float(data, at + 16) else []
                else:
                    found = float_offsets(data, at + 6, end)
                if found:
                    places.setdefault((owner, cid, param), (name, zsc, data, found[0]))
        for k, ((owner, cid, param), (name, zsc, data, offset)) in enumerate(sorted(places.items(), key=str)):
            value = values[k % len(values)]
            d = bytearray(data)
            struct.pack_into("<f", d, offset, value)
            self._refused("nonfinite", "%s-%04x-%d-%s" % (name, cid, offset, value), bytes(d), zsc)

    def hostkeys(self):
        """Keys the host reads itself, at their documented ranges' edges (saved) and one step
        past them (refused with the JSON path and the range); a scale of 0 renders."""
        def scene(edit):
            s = base_scene()
            edit(s)
            return s
        def light(s):
            return s["lights"][0]
        red = lambda s: s["materials"]["Red"]
        def mesh(kind, **sizes):
            def edit(s):
                s["objects"][0]["mesh"] = dict({"primitive": kind}, **sizes)
            return edit
        def put(where, key, value):
            return lambda s: where(s).__setitem__(key, value)
        render = lambda s: s["render"]
        tiles = lambda s: s["maps"]["Tiles"]
        cube = lambda s: s["maps"].setdefault("Cube", {"class": "ReflectRefract"})
        cases = []  # name, edit, JSON path of the fault (None: loads)
        for key, where, path in (("background", render, "/render/background"), ("ambient", render, "/render/ambient"),
                                 ("color", light, "/lights/0/color"), ("diffuse", red, "/materials/Red/diffuse"),
                                 ("ambient", red, "/materials/Red/ambient"), ("specular", red, "/materials/Red/specular")):
            for i in range(3):
                for bad in (-0.01, 1.01, 255):
                    c = [0.5, 0.5, 0.5]
                    c[i] = bad
                    cases.append(("%s-%s-%d-%g" % (path, key, i, bad), put(where, key, c), "%s/%d" % (path, i)))
            cases.append(("%s-edges" % path, put(where, key, [0, 1, 0]), None))
        for i in range(2):
            for bad in (-0.5, 2):
                colors = [[1, 1, 1], [0, 0, 0]]
                colors[i][2] = bad
                cases.append(("checker-%d-%g" % (i, bad), put(tiles, "colors", colors), "/maps/Tiles/colors/%d/2" % i))
        ranges = [(light, "/lights/0", "intensity", 0, 1e9), (light, "/lights/0", "bias", 0, 1e9)]
        for key in ("glossiness", "specularLevel", "selfIllumination", "opacity", "reflectionAmount"):
            ranges.append((red, "/materials/Red", key, 0, 1))
        for where, path, key, lo, hi in ranges:
            for value, bad in ((lo, False), (hi, False), (lo - max(1e-3, abs(lo) * 0.01), True), (hi * 1.5, True)):
                cases.append(("%s-%s-%g" % (path, key, value), put(where, key, value), "%s/%s" % (path, key) if bad else None))
        for value, bad in ((1, False), (4096, False), (0, True), (4097, True), (-8, True)):
            cases.append(("cube-size-%d" % value, put(cube, "size", value), "/maps/Cube/size" if bad else None))
        prims = [("box", {"width": 5, "length": 5, "height": 5}, {}),
                 ("sphere", {"radius": 5}, {"segments": (4, 200)}),
                 ("cylinder", {"radius": 5, "height": 5}, {"sides": (3, 200)}),
                 ("torus", {"radius1": 5, "radius2": 1}, {"segments": (3, 200), "sides": (3, 200)}),
                 ("plane", {"width": 5, "length": 5}, {"divisions": (1, 500)}),
                 ("teapot", {"radius": 5}, {"segments": (6, 200)})]
        for kind, sizes, counts in prims:
            for key in sizes:
                for value, bad in ((0, False), (-50, True), (-1e-3, True), (2e9, True)):
                    cases.append(("%s-%s-%g" % (kind, key, value), mesh(kind, **dict(sizes, **{key: value})),
                                  "/objects/0/mesh/%s" % key if bad else None))
            for key, (lo, hi) in counts.items():
                for value, bad in ((lo, False), (hi, False), (lo - 1, True), (hi + 1, True), (100000, True)):
                    cases.append(("%s-%s-%d" % (kind, key, value), mesh(kind, **dict(sizes, **{key: value})),
                                  "/objects/0/mesh/%s" % key if bad else None))
        for name, edit, fault_at in cases:
            path = self.write("hostkeys", scene(edit))
            code, out = self.run("hostkeys", name, ["save", self.wine(path), self.wine(path[:-5] + ".zsc")], [path])
            fault = None
            if fault_at is None and code != 0:
                fault = "refused at an edge of its range (exit %s)" % code
            elif fault_at is not None and code == 0:
                fault = "taken outside its range (exit 0)"
            elif fault_at is not None and (": %s: " % fault_at not in out or "is outside the range" not in out):
                fault = "refused without the path %s and the range" % fault_at
            if fault:
                kept = os.path.join(self.runner.keep, "hostkeys-%s.json" % re.sub(r"[^\w.-]", "_", name))
                shutil.copyfile(path, kept)
                self.runner.findings.append(("hostkeys/" + name, fault, "save", [kept], out.strip()[-200:]))
        # A scale of 0 hides an object (and its lines) and renders.
        hidden = scene(lambda s: s["objects"][1].__setitem__("scale", 0))
        out = os.path.join(self.work, "out.png")  # where render writes
        if os.path.exists(out):
            os.remove(out)
        code, text = self.render("hostkeys", "scale-0", hidden, [out])
        if code != 0:
            self.runner.findings.append(("hostkeys/scale-0", "a scale of 0 does not render (exit %s)" % code, "render",
                                         [], text.strip()[-200:]))

    def elements(self):
        """Render element counts around the 32 that shading carries: all written, or refused
        naming the first that does not fit, with nothing written."""
        work = os.path.join(self.work, "elements")
        os.makedirs(work, exist_ok=True)
        out = os.path.join(work, "e.png")
        for count, disabled, active in ((31, 0, True), (32, 0, True), (33, 0, True), (33, 7, True),
                                        (34, 7, True), (40, 0, True), (64, 0, True), (40, 0, False)):
            s = base_scene()
            s["elements"] = [{"class": "Zevrin3_LineRenderElement" if i % 2 else "Zevrin3_MtlRenderElement",
                              "name": "E%02d" % i, "enabled": i != disabled} for i in range(1, count + 1)]
            s["render"]["elements"] = active
            name = "%d%s%s" % (count, "-off%d" % disabled if disabled else "", "" if active else "-inactive")
            files = {i: os.path.join(work, "e_E%02d.png" % i) for i in range(1, count + 1)}
            for path in files.values():
                if os.path.exists(path):
                    os.remove(path)
            path = self.write("elements/" + name, s)
            code, text = self.run("elements", name, ["render", self.wine(path), "-o", self.wine(out)], [path])
            enabled = [i for i in files if i != disabled] if active else []
            written = [i for i in files if os.path.exists(files[i])]
            fault = None
            if code == 0 and written != enabled:
                fault = "elements dropped (exit 0)"
            elif code == 1 and len(enabled) <= 32:
                fault = "refused within the limit"
            elif code == 1 and ('"E%02d"' % enabled[32] not in text or written):
                fault = "refused without naming the element, or after writing"
            if fault:
                self.runner.findings.append(("elements/" + name, fault, "render", [path],
                                             "%s; written %d of %d" % (text.strip()[-200:], len(written),
                                                                       len(enabled))))

    def writes(self):
        folder = os.path.join(self.work, "writes")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        s = base_scene()
        s["render"]["size"] = [160, 120]
        s["effects"] += [{"class": "Zevrin3_Fileout", "params": {"fileType": 1, "fileName": self.wine(
                              os.path.join(folder, "plain.eps"))}},
                         {"class": "Zevrin3_Fileout", "params": {"fileType": 0, "fileName": self.wine(
                              os.path.join(folder, "layered.eps"))}}]
        scene = self.write("writes", s)
        w = lambda name: self.wine(os.path.join(folder, name))
        cases = [("save-new", ["save", self.wine(scene), w("new.zsc")]),
                 ("save-over", ["save", self.wine(scene), w("a.zsc")]),
                 ("merge-over-input", ["merge", w("a.zsc"), w("b.zsc"), "-o", w("a.zsc")]),
                 ("render", ["render", self.wine(scene), "-o", w("frame.png")]),
                 ("load", ["load", w("b.zsc"), "-o", w("frame.png")])]

        def snapshot():
            return {n: open(os.path.join(folder, n), "rb").read() for n in os.listdir(folder)}

        def restore(state):
            for n in os.listdir(folder):
                if n not in state:
                    os.remove(os.path.join(folder, n))
            for n, data in state.items():
                with open(os.path.join(folder, n), "wb") as f:
                    f.write(data)

        def limit(kb):
            def set_limit():
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (kb * 1024, kb * 1024))
            return set_limit

        # The starting files, and what each case writes when nothing stops it.
        self.run("writes", "setup-a", ["save", self.wine(scene), w("a.zsc")], [scene], [os.path.join(folder, "a.zsc")])
        self.run("writes", "setup-b", ["save", self.wine(scene), w("b.zsc")], [scene], [os.path.join(folder, "b.zsc")])
        for name in ("frame.png", "plain.eps", "layered.eps"):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"as it was")
        start = snapshot()
        whole = {}
        for name, args in cases:
            restore(start)
            self.run("writes", name + "-whole", args, [scene])
            whole[name] = snapshot()
        for name, args in cases:
            for kb in (1, 4, 8, 16, 64, 256):
                restore(start)
                self.runner.preexec = limit(kb)
                try:
                    code, out = self.run("writes", "%s-%dk" % (name, kb), args, [scene])
                finally:
                    self.runner.preexec = None
                now = snapshot()
                # Sizes against the whole run: a binary scene's bytes differ from save to save.
                sizes = lambda files: {n: len(data) for n, data in files.items()}
                fault = None
                if code == 0 and sizes(now) != sizes(whole[name]):
                    fault = "output cut short or missing (exit 0)"
                elif code == 1:
                    odd = sorted(n for n in now if now[n] != start.get(n) and
                                 len(now[n]) != len(whole[name].get(n, b"")))
                    if odd:
                        fault = "files changed or left by a failed write: " + ", ".join(odd)
                if fault:
                    self.runner.findings.append(("writes/%s-%dk" % (name, kb), fault, " ".join(args),
                                                 [scene], out.strip()[-300:]))
        restore(start)
        # A full device: the write fails at once, or at the close, and must not pass for done.
        full = "Z:\\dev\\full"
        d = copy.deepcopy(s)
        for e in d["effects"][1:]:
            e["params"]["fileName"] = full
        device = self.write("writes-device", d)
        small = copy.deepcopy(s)
        small["render"]["size"] = [8, 6]
        small["effects"] = small["effects"][:1]
        tiny = self.write("writes-small", small)
        for name, args in [("png-dev-full", ["render", self.wine(tiny), "-o", full]),
                           ("save-dev-full", ["save", self.wine(tiny), full]),
                           ("eps-dev-full", ["render", self.wine(device), "-o", w("frame.png")])]:
            code, out = self.run("writes", name, args, [tiny, device])
            if code == 0:
                self.runner.findings.append(("writes/" + name, "a write to /dev/full passed (exit 0)",
                                             " ".join(args), [tiny, device], out.strip()[-300:]))

    def concurrent(self):
        """Runs of scripts/run.sh started together on one Wine prefix of the probe's own: each
        ends with its own exit code and all its files, and a run whose zhost is killed from
        outside ends non-zero with a message while the run beside it finishes."""
        folder = os.path.join(self.work, "concurrent")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        scene = os.path.join(folder, "scene.json")
        shutil.copy(os.path.join(ROOT, "examples", "toon.json"), scene)
        env = dict(os.environ)
        env.update(ZEVRIN_WINEPREFIX=os.path.join(self.runner.keep, "run-prefix"), ZEVRIN_WINE_IDLE="20")
        env.pop("DISPLAY", None)
        script = os.path.join(ROOT, "scripts", "run.sh")
        render = lambda out, frames: ["render", scene, "--size", "64x48", "-q", "-o",
                                      os.path.join(folder, out), "--frames", frames]
        frames = lambda stem, n: [os.path.join(folder, "%s%04d.png" % (stem, i)) for i in range(n)]

        logs = iter(range(1000))

        def start(args):
            log = open(os.path.join(folder, "run%d.txt" % next(logs)), "w+b")
            p = subprocess.Popen([script] + args, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                 start_new_session=True)
            return p, log, time.time()

        def finish(run, limit=300):
            p, log, started = run
            try:
                code = p.wait(max(1, limit - (time.time() - started)))
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
                code = None
            log.seek(0)
            return code, log.read().decode("utf-8", "replace")

        def check(name, args, code, out, want, files=(), says=None):
            self.inputs["concurrent"] += 1
            fault = None
            if code is None:
                fault = "hang (over 300 s)"
            elif (code == 0) != (want == 0) or (want != 0 and code == 124):
                fault = "ended %d, not %s" % (code, "0" if want == 0 else "non-zero")
            elif any(not os.path.exists(f) for f in files):
                fault = "lost output: " + ", ".join(os.path.basename(f) for f in files if not os.path.exists(f))
            elif says and says not in out:
                fault = "no message %r" % says
            if fault:
                self.runner.findings.append(("concurrent/" + name, fault, " ".join(args), [scene],
                                             out.strip()[-300:]))

        # One run first, alone: it makes the prefix and any build the scripts want.
        check("alone", ["--help"], *finish(start(["--help"])), 0, says="usage")
        # A render of ten frames, a failing render and two short commands, started together.
        runs = [("frames", render("many.png", "0-9"), 0, frames("many", 10), None),
                ("help", ["--help"], 0, (), "usage"),
                ("info", ["info"], 0, (), "Zevrin3_Line"),
                ("missing", ["render", os.path.join(folder, "none.json"), "-o",
                             os.path.join(folder, "none.png")], 1, (), "zhost:")]
        started = [start(args) for _, args, _, _, _ in runs]
        for (name, args, want, files, says), run in zip(runs, started):
            check(name, args, *finish(run), want, files, says)
        # A long render whose zhost is killed once it wrote a frame, beside a short one.
        doomed = render("doomed.png", "0-29")
        kept = render("kept.png", "0-4")
        victim, beside = start(doomed), start(kept)
        first = os.path.join(folder, "doomed0000.png")
        deadline = time.time() + 240
        killed = False
        while not killed and time.time() < deadline and victim[0].poll() is None:
            if os.path.exists(first):
                for proc in os.listdir("/proc"):
                    try:
                        comm = open("/proc/%s/comm" % proc).read().strip()
                        line = open("/proc/%s/cmdline" % proc, "rb").read()
                    except (OSError, ValueError):
                        continue
                    if comm == "zhost.exe" and b"doomed.png" in line:
                        os.kill(int(proc), signal.SIGKILL)
                        killed = True
            time.sleep(0.1)
        check("killed", doomed, *finish(victim), 1, says="did not end by itself")
        check("beside-killed", kept, *finish(beside), 0, frames("kept", 5))
        if not killed:
            self.runner.findings.append(("concurrent/killed", "its zhost was not found to kill", " ".join(doomed),
                                         [scene], ""))

    def outputs_written(self, group, work):
        """Every kind of file a run writes: a render's PNG, an EPS of the file output, a line set's
        save file, a saved binary scene and a merge, each as (kind, extension, the run's arguments
        and inputs for an output name, the file's first bytes)."""
        w = self.wine
        scene = base_scene()
        scene["render"]["size"] = [24, 18]
        scene["effects"].append({"class": "Zevrin3_Fileout", "params": {"fileType": 1, "fileName": "@eps"}})
        scene["effects"][0]["calls"][0]["args"][0][0]["params"]["save"] = "@lineset"
        za, zb = os.path.join(work, "a.zsc"), os.path.join(work, "b.zsc")
        plain = self.write(group + "/plain", base_scene())
        for z in (za, zb):
            self.run(group, "setup-" + os.path.basename(z), ["save", w(plain), w(z)], [plain], [z])

        def render_with(name, eps=None, lineset=None):
            """The scene with the file output's and the line set's files named (as Wine names them)."""
            text = json.dumps(scene).replace('"@eps"', json.dumps(eps or w(os.path.join(work, "x.eps"))))
            text = text.replace('"@lineset"', json.dumps(lineset or w(os.path.join(work, "x.zl3"))))
            return self.write("%s/%s" % (group, name), text)

        # kind, extension, (args, inputs) for an output name, the file's first bytes
        return [
            ("png", ".png", lambda out: (["render", w(render_with("png")), "-o", out], [plain]), b"\x89PNG"),
            ("eps", ".eps", lambda out: (["render", w(render_with("eps", eps=out)), "-o", w(os.path.join(work, "f.png"))],
                                 [plain]), b"%!PS"),
            ("lineset", ".zl3", lambda out: (["render", w(render_with("lineset", lineset=out)), "-o",
                                      w(os.path.join(work, "f.png"))], [plain]), b"["),
            ("save", ".zsc", lambda out: (["save", w(plain), out], [plain]), None),
            ("merge", ".zsc", lambda out: (["merge", w(za), w(zb), "-o", out], [za, zb]), None),
        ]

    def linked(self):
        """Outputs that are symbolic links, second names of a file (hard links), private and
        read-only files: a link stays a link and its target takes the bytes, the names stay one
        file, the permission bits stay, a read-only file is refused with a message and kept,
        and nothing is left beside any of them."""
        work = os.path.join(self.work, "linked")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(os.path.join(work, "there"))
        old = b"the file as it was"
        for kind, ext, make, magic in self.outputs_written("linked", work):
            for form in ("symlink", "hardlink", "private", "readonly", "symlink-private", "dangling"):
                there = os.path.join(work, "there")
                for folder in (work, there):
                    for n in os.listdir(folder):
                        if n.startswith("out") or n.startswith("target"):
                            os.remove(os.path.join(folder, n))
                out, target = os.path.join(work, "out" + ext), os.path.join(there, "target" + ext)
                if form != "dangling":
                    with open(target, "wb") as f:
                        f.write(old)
                if form in ("private", "symlink-private", "hardlink"):
                    os.chmod(target, 0o600)
                elif form == "readonly":
                    os.chmod(target, 0o444)
                if form in ("symlink", "symlink-private", "dangling"):
                    os.symlink("there/target" + ext, out)
                elif form == "hardlink":
                    os.link(target, out)
                else:
                    out = target
                mode = os.stat(target).st_mode & 0o777 if os.path.exists(target) else None
                args, inputs = make(self.wine(out))
                code, text = self.run("linked", "%s-%s" % (kind, form), args, inputs)
                fault = None
                data = open(target, "rb").read() if os.path.exists(target) else None
                link = os.path.join(work, "out" + ext)
                stray = sorted(n for d in (work, there) for n in os.listdir(d) if n.startswith("~z"))
                if form == "readonly":
                    if code != 1 or data != old:
                        fault = "read-only file replaced or not refused (exit %s)" % code
                elif code != 0:
                    fault = "refused (exit %s)" % code
                elif data is None or data == old or (magic and not data.startswith(magic)):
                    fault = "the target did not take the bytes"
                elif form in ("symlink", "symlink-private", "dangling") and not os.path.islink(link):
                    fault = "the link was replaced by a file"
                elif form == "hardlink" and os.stat(link).st_ino != os.stat(target).st_ino:
                    fault = "the names are no longer one file"
                elif mode is not None and os.stat(target).st_mode & 0o777 != mode:
                    fault = "mode %o became %o" % (mode, os.stat(target).st_mode & 0o777)
                if not fault and stray:
                    fault = "work files left: " + ", ".join(stray)
                if fault:
                    self.runner.findings.append(("linked/%s-%s" % (kind, form), fault, " ".join(args), inputs,
                                                 text.strip()[-300:]))

    def start(self, args, log, env=None):
        """A zhost run started in a process group of its own (env: another prefix's), its output
        going to log: (process, log file)."""
        f = open(log, "w+b")
        p = subprocess.Popen(["wine", "./zhost.exe"] + args, cwd=BIN, env=env or self.runner.env,
                             stdin=subprocess.DEVNULL, stdout=f, stderr=f, start_new_session=True)
        return p, f

    def finish(self, run, limit=None):
        """The exit code (None past the time limit, the run then killed) and output of a run
        started by start."""
        p, f = run
        try:
            code = p.wait(limit or self.runner.timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            code = None
        f.seek(0)
        out = f.read().decode("utf-8", "replace")
        f.close()
        return code, out

    def other_prefix(self):
        """The environment of runs on a second Wine prefix, a copy of the probe's (made while no
        server runs on it), with its own server started; stop it with stop_other_prefix."""
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        prefix = os.path.join(self.runner.keep, "wineprefix2")
        env = dict(self.runner.env, WINEPREFIX=prefix)
        if not os.path.isfile(os.path.join(prefix, "system.reg")):
            subprocess.run(["wineserver", "-k"], env=self.runner.env, **quiet)
            subprocess.run(["wineserver", "-w"], env=self.runner.env, **quiet)
            shutil.rmtree(prefix, ignore_errors=True)
            subprocess.run(["cp", "-a", self.runner.env["WINEPREFIX"], prefix], check=True)
            subprocess.run(["wineserver", "-p"], env=self.runner.env, **quiet)
        subprocess.run(["wineserver", "-p"], env=env, **quiet)
        return env

    @staticmethod
    def stop_other_prefix(env):
        subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    @staticmethod
    def other_group():
        """A group the probe's user may give a file other than its own, so that a group kept
        shows (the user's own when there is none)."""
        try:
            return grp.getgrnam("users").gr_gid
        except KeyError:
            return os.getgid()

    @staticmethod
    def rights(path):
        """What a write must keep of a file: its mode, owner, group and number of names."""
        st = os.stat(path)
        return st.st_mode & 0o7777, st.st_uid, st.st_gid, st.st_nlink

    def killed(self):
        """Runs killed (SIGKILL, SIGTERM, SIGINT to zhost's process group) at every step of every
        writer over a file reached through a symbolic link: of mode 600, 640 or 644, with a second
        name or without, and a link to nothing. The moments: shares of the run's whole time (its
        checks and work), the first work file appearing beside the file (and a little after), the
        copy of the old bytes (~z….old) appearing (and during its copy), the file's bytes or name
        changing, the copy going. After each: the link stays a link; the file's mode, owner,
        group and names are as before; it holds its old bytes or the whole new ones or, only for
        a file written in place (all but a 644 file of one name), part-new bytes with exactly one
        ~z….old beside holding the old bytes, closed to reading; such a copy may also stay beside
        the old or whole new bytes (a kill between its marks and the bytes); nothing else is
        beside it. A ~z….tmp left (a kill between making and marking a work file, or between
        unmarking and moving it) is counted apart: a finding only when neither empty nor whole."""
        work = os.path.join(self.work, "killed")
        shutil.rmtree(work, ignore_errors=True)
        there = os.path.join(work, "there")
        os.makedirs(there)
        # Large, so that copying it aside takes long enough for kills to land within.
        old = b"".join(b"the file as it was, line %07d\n" % i for i in range(150000))
        log = os.path.join(work, "output.txt")
        group = self.other_group()
        za = os.path.join(work, "a.zsc")
        tmps, fired, missed, states = [], collections.Counter(), collections.Counter(), collections.Counter()
        kept_old = collections.Counter()  # copies of old bytes left, by the moment of the kill

        def beside():
            return sorted(os.path.join(d, n) for d in (work, there) for n in os.listdir(d) if n.startswith("~z"))

        def read(path):
            try:
                with open(path, "rb") as f:
                    return f.read()
            except OSError:
                return None

        def lookup(path):
            try:
                st = os.stat(path)
                return st.st_ino, st.st_size, st.st_mtime_ns
            except OSError:
                return None

        # (mode, second name); mode None: a link to a file not made yet.
        forms = [(0o600, False), (0o600, True), (0o640, False), (0o640, True), (0o644, False), (0o644, True),
                 (None, False)]
        # (event, delay after it); a "time" moment is a share of the whole run's time.
        moments = [("time", 0.5), ("time", 0.85), ("work", 0), ("work", 0.002), ("work", 0.01), ("old", 0),
                   ("old", 0.005), ("old", 0.02), ("change", 0), ("change", 0.001), ("gone", 0)]
        # SIGTERM and SIGINT (Ctrl-C, which waits for a step under way) at fewer moments.
        gentler = {("time", 0.85), ("work", 0), ("old", 0.005), ("change", 0)}

        for kind, ext, make, magic in self.outputs_written("killed", work):
            out, target = os.path.join(work, "out" + ext), os.path.join(there, "target" + ext)
            second = os.path.join(there, "second" + ext)

            def lay(mode, second_name, in_place):
                for p in [out, target, second] + beside():
                    if os.path.lexists(p):
                        os.remove(p)
                if mode is not None:
                    with open(target, "wb") as f:
                        f.write(old)
                    os.chmod(target, mode)
                    # (A file replaced by a move takes the user's group, as a new file does.)
                    if in_place:
                        os.chown(target, -1, group)
                    if second_name:
                        os.link(target, second)
                os.symlink("there/target" + ext, out)
                return self.rights(target) if mode is not None else None

            # The whole new file, from the same run left to end (a scene file names its files
            # from where it is written), and how long the run takes.
            lay(0o644, False, False)
            args, inputs = make(self.wine(out))
            t = time.time()
            code, _ = self.run("killed", kind + "-whole", args, inputs)
            took = time.time() - t
            whole = read(target) if code == 0 else None
            if whole is None or whole == old:
                self.runner.findings.append(("killed/" + kind, "no whole file to compare with", " ".join(args),
                                             inputs, ""))
                continue

            def is_whole(data):
                if data == whole:
                    return True
                if ext != ".zsc" or data is None or data == old or len(data) != len(whole):
                    return False
                # (A scene file's bytes may differ from run to run: whole when it loads.)
                code, _ = self.run("killed", "check", ["merge", self.wine(target), self.wine(za), "-o",
                                                       self.wine(os.path.join(work, "check.zsc"))], [target])
                return code == 0

            for mode, second_name in forms:
                in_place = mode is not None and (mode != 0o644 or second_name)
                form = "new" if mode is None else "%o%s" % (mode, "-2names" if second_name else "")
                for event, delay in moments:
                    if event in ("old", "gone") and not in_place:
                        continue
                    for sig in (signal.SIGKILL, signal.SIGTERM, signal.SIGINT):
                        if sig != signal.SIGKILL and (event, delay) not in gentler:
                            continue
                        name = "killed/%s-%s-%s-%s%g" % (kind, form, sig.name, event, delay)
                        self.inputs["killed"] += 1
                        before = lay(mode, second_name, in_place)
                        seen = lookup(target)
                        with open(log, "w+b") as f:
                            p = subprocess.Popen(["wine", "./zhost.exe"] + args, cwd=BIN, env=self.runner.env,
                                                 stdin=subprocess.DEVNULL, stdout=f, stderr=f,
                                                 start_new_session=True)
                            started, limit = time.time(), time.time() + self.runner.timeout
                            hit, had_old = False, False
                            while not hit and p.poll() is None and time.time() < limit:
                                if event == "time":
                                    hit = time.time() >= started + delay * took
                                    time.sleep(0.001)
                                    continue
                                names = beside()
                                olds = any(n.endswith(".old") for n in names)
                                had_old = had_old or olds
                                hit = (event == "work" and names or event == "old" and olds or
                                       event == "change" and lookup(target) != seen or
                                       event == "gone" and had_old and not olds)
                            if hit:
                                fired[event] += 1
                                if event != "time":
                                    time.sleep(delay)
                                try:
                                    os.killpg(p.pid, sig)
                                except ProcessLookupError:
                                    pass
                            else:
                                missed[event] += 1
                            try:
                                p.wait(timeout=self.runner.timeout)
                            except subprocess.TimeoutExpired:
                                os.killpg(p.pid, signal.SIGKILL)
                                p.wait()
                                self.runner.findings.append((name, "did not end after the signal", " ".join(args),
                                                             inputs, ""))
                                continue
                        # A killed run's marked work files (and copies of old bytes) go as its
                        # server closes them: what is beside the file once nothing more goes.
                        for _ in range(40):
                            names = beside()
                            if not any(n.endswith(".tmp") or n.endswith(".old") for n in names):
                                break
                            time.sleep(0.05)
                        olds = [n for n in names if n.endswith(".old")]
                        left = [n for n in names if n.endswith(".tmp")]
                        others = [n for n in names if n not in olds and n not in left]
                        data = read(target)
                        state = ("none" if data is None else "old" if data == old else
                                 "whole" if is_whole(data) else "part")
                        states[(form, state)] += 1
                        fault = None
                        if not os.path.islink(out):
                            fault = "the link was replaced by a file"
                        elif before and data is not None and self.rights(target) != before:
                            fault = "mode, owner, group, names %s became %s" % (
                                "%o %d %d %d" % before, "%o %d %d %d" % self.rights(target))
                        elif second_name and data is not None and (
                                not os.path.exists(second) or os.stat(second).st_ino != os.stat(target).st_ino):
                            fault = "the second name is no longer the file"
                        elif state == "none" and mode is not None:
                            fault = "the file is gone"
                        elif state == "part" and mode is None and len(data) == 0:
                            # (The README's gap between making it through the link and marking it.)
                            tmps.append("%s (0 bytes, made through the link, %s)" % (os.path.basename(target), name))
                        elif state == "part" and mode is None:
                            fault = "a file made through a link to nothing holds part of the new bytes (%d of %d)" % (
                                len(data), len(whole))
                        elif any(os.path.exists(n) and os.stat(n).st_mode & 0o444 for n in olds):
                            fault = "the copy of the old bytes beside the file is open to read (%s)" % ", ".join(
                                "%s at mode %o" % (os.path.basename(n), os.stat(n).st_mode & 0o7777) for n in olds)
                        elif state == "part" and not in_place:
                            fault = "part-new bytes (%d) in a file that is replaced by a move" % len(data)
                        elif state == "part" and len(olds) != 1:
                            fault = "part-new bytes with %d ~z….old beside" % len(olds)
                        elif olds and (len(olds) != 1 or read(olds[0]) not in (old, b"") or
                                       (state == "part" and read(olds[0]) != old)):
                            # (Beside old or whole new bytes too, from a kill between the copy's
                            # marks and the bytes, or empty from one between its making and its
                            # mark: the README's gaps; never part of the old bytes.)
                            fault = "%s bytes with ~z….old beside not holding the old bytes whole (%s holding %s of the %d)" % (
                                state, ", ".join(os.path.basename(n) for n in olds),
                                ",".join(str(len(read(n) or b"")) for n in olds), len(old))
                        elif others:
                            fault = "work files left: " + ", ".join(os.path.basename(n) for n in others)
                        elif any(os.path.getsize(n) not in (0, len(whole)) for n in left):
                            fault = "a ~z….tmp left holding part of the new bytes (%s)" % ", ".join(
                                "%s: %d of %d" % (os.path.basename(n), os.path.getsize(n), len(whole)) for n in left)
                        elif p.returncode == 0 and state != "whole":
                            fault = "ended 0 after the signal with the file holding %s bytes" % (
                                "no" if state == "none" else "its old" if state == "old" else "part of the new")
                        if olds:
                            kept_old["%s%g %s" % (event, delay, state)] += 1
                        tmps += ["%s (%d bytes, %s)" % (os.path.basename(n), os.path.getsize(n), name) for n in left]
                        if fault:
                            self.runner.findings.append((name, fault, " ".join(args), inputs,
                                                         open(log, "rb").read().decode("utf-8", "replace")[-300:]))
            for p in [out, target, second] + beside():
                if os.path.lexists(p):
                    os.remove(p)
        print("killed: moments reached %s; missed (the run ended first) %s" % (
            dict(fired), dict(missed)), flush=True)
        print("killed: after the kill %s" % ", ".join("%s %s %d" % (f, s, n) for (f, s), n in sorted(states.items())),
              flush=True)
        print("killed: a ~z….old left after a kill at (moment, what the file then held) %s" % ", ".join(
            "%s %d" % kv for kv in sorted(kept_old.items())), flush=True)
        print("killed: %d ~z….tmp or empty files through a link left by a kill between two steps (the README's gaps)%s" % (
            len(tmps), "".join("\n  " + t for t in tmps)), flush=True)

    def mergers(self):
        """Several runs merging into one scene file at the same time: every run that ends 0 is
        in the file (counted by its nodes), or a run is refused with a message."""
        work = os.path.join(self.work, "mergers")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        w = self.wine
        box = {"primitive": "box", "width": 2, "length": 2, "height": 2}
        base = self.write("mergers/base", {"objects": [{"name": "B%d" % i, "mesh": box, "position": [3 * (i % 50), 3 * (i // 50), 0]}
                                                       for i in range(2000)]})
        shared, empty = os.path.join(work, "shared.zsc"), os.path.join(work, "empty.zsc")
        self.run("mergers", "setup-empty", ["save", w(self.write("mergers/empty", {})), w(empty)], [])
        parts = []
        for i in range(6):
            part = os.path.join(work, "part%d.zsc" % i)
            scene = self.write("mergers/part%d" % i, {"objects": [{"name": "P%d" % i, "mesh": box}]})
            self.run("mergers", "setup-part%d" % i, ["save", w(scene), w(part)], [scene])
            parts.append(part)

        def nodes():
            _, out = self.run("mergers", "count", ["merge", w(shared), w(empty), "-o", w(os.path.join(work, "count.zsc"))], [])
            m = re.search(r": (\d+) nodes", out)
            return int(m.group(1)) if m else -1

        for runs in (2, 4, 6):
            self.run("mergers", "setup-base", ["save", w(base), w(shared)], [base])
            before = nodes()
            procs = []
            for i in range(runs):
                self.inputs["mergers"] += 1
                f = open(os.path.join(work, "merge%d.txt" % i), "wb")
                procs.append((subprocess.Popen(["wine", "./zhost.exe", "merge", w(shared), w(parts[i]), "-o", w(shared)],
                                               cwd=BIN, env=self.runner.env, stdin=subprocess.DEVNULL, stdout=f, stderr=f), f))
            ok = 0
            for proc, f in procs:
                proc.wait(timeout=self.runner.timeout * 4)
                f.close()
                ok += proc.returncode == 0
            after = nodes()
            if after != before + ok:
                self.runner.findings.append(("mergers/%d" % runs, "%d runs said they wrote, the file holds %d more nodes"
                                             % (ok, after - before), "merge (several at once)", [], ""))

    def paused_other(self, env, args, folder, prefix, ext, known, log):
        """A run on another prefix stopped (SIGSTOP to its process group) the moment a work file
        of its own (a new name of prefix and ext) appears in folder, so that its work is live
        while other runs write: (the run, the work file's path), or (the run, None) when it
        ended first. SIGCONT lets it go on."""
        run = self.start(args, log, env)
        p = run[0]
        limit = time.time() + self.runner.timeout
        known = set(known)
        while p.poll() is None and time.time() < limit:
            found = [n for n in os.listdir(folder) if n.startswith(prefix) and n.endswith(ext) and n not in known]
            if found:
                try:
                    os.killpg(p.pid, signal.SIGSTOP)
                except ProcessLookupError:
                    break
                # (Caught as it went, its closing already asked for: not live.)
                time.sleep(0.05)
                if os.path.exists(os.path.join(folder, found[0])):
                    return run, os.path.join(folder, found[0])
                known.add(found[0])
                os.killpg(p.pid, signal.SIGCONT)
        return run, None

    def sweep(self):
        """A write into a folder holding names like its work files removes none of them: symbolic
        links named like work files (~zw….tmp, ~zv….tmp, ~zw….old) to files in another folder
        (the links and their targets stay), such names in other letter case, names of the exact
        form an hour old and new, .old names, and the live work file of a write on a second Wine
        prefix at that moment (that run, stopped meanwhile, then ends 0 with its file whole, as
        it was, and nothing of its own left). Every writer, into a new file and into a private
        file of two names (written in place)."""
        work = self.fresh("sweep")
        folder, elsewhere = os.path.join(work, "f"), os.path.join(work, "elsewhere")
        os.makedirs(folder)
        os.makedirs(elsewhere)
        w = self.wine
        env2 = self.other_prefix()
        old = b"the file as it was"
        hour_ago = time.time() - 3600
        links = [("~zw7777aaaa.tmp", "thesis.txt"), ("~zv7777aaab.tmp", "notes.txt"), ("~zw7777aaac.old", "draft.txt")]
        # name, an hour old, mode
        names = [("~ZW0123ABCD.TMP", True, 0o644), ("~Zv0123ABCE.Tmp", True, 0o600), ("~zW0123abcf.tMp", True, 0o644),
                 ("~zw0123abcd.tmp", True, 0o644), ("~zv0123abce.tmp", True, 0o600),
                 ("~zw0456abcd.tmp", False, 0o644), ("~zv0456abce.tmp", False, 0o644),
                 ("~zw0789abcd.old", True, 0o000), ("~zv0789abce.old", False, 0o000), ("~ZW0789ABCF.OLD", True, 0o644),
                 ("~zw0abcabcd.old", False, 0o600), ("~zc0123abcd.tmp", True, 0o644)]
        for name, target in links:
            with open(os.path.join(elsewhere, target), "wb") as f:
                f.write(b"the user's " + target.encode())
            os.symlink("../elsewhere/" + target, os.path.join(folder, name))
        for name, aged, mode in names:
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(b"the user's file " + name.encode())
            os.chmod(path, mode)
            if aged:
                os.utime(path, (hour_ago, hour_ago))

        def state():
            """Every planted name and link target: what it is and holds, and when it changed."""
            out = {}
            for d in (folder, elsewhere):
                for n in os.listdir(d):
                    p = os.path.join(d, n)
                    if d == elsewhere or n.startswith("~z") or n.startswith("~Z"):
                        st = os.lstat(p)
                        out[p] = (os.readlink(p) if os.path.islink(p) else open(p, "rb").read(),
                                  st.st_mode, st.st_mtime_ns)
            return out

        planted = state()
        # The second prefix's writes: a private file of two names with many old bytes (written in
        # place: its ~z….old is live while the bytes are copied) and a new scene of many nodes
        # (its ~z….tmp is live while they go down).
        box = {"primitive": "box", "width": 2, "length": 2, "height": 2}
        big = self.write("sweep/big", {"objects": [{"name": "B%d" % i, "mesh": box, "position": [3 * (i % 50), 3 * (i // 50), 0]}
                                                  for i in range(20000)]})
        live, live2, fresh_zsc = (os.path.join(folder, n) for n in ("live.zsc", "live-second.zsc", "fresh.zsc"))
        whole_big = os.path.join(work, "big.zsc")
        self.run("sweep", "setup-big", ["save", w(big), w(whole_big)], [big], [whole_big])
        whole_big = open(whole_big, "rb").read() if os.path.exists(whole_big) else None
        caught = collections.Counter()
        try:
            writers = self.outputs_written("sweep", work)
            for n, (kind, ext, make, magic) in enumerate(writers):
                for form in ("new", "private"):
                    for live_kind in (".old", ".tmp"):
                        name = "sweep/%s-%s-live%s" % (kind, form, live_kind)
                        # The other prefix's run, stopped with its work file there.
                        for p in (live, live2, fresh_zsc):
                            if os.path.lexists(p):
                                os.remove(p)
                        if live_kind == ".old":
                            with open(live, "wb") as f:
                                f.write(b"x" * (32 << 20))
                            os.chmod(live, 0o600)
                            os.link(live, live2)
                            other_args = ["save", w(big), w(live)]
                        else:
                            other_args = ["save", w(big), w(fresh_zsc)]
                        ended = None
                        for attempt in range(6):
                            self.inputs["sweep"] += 1
                            other, working = self.paused_other(env2, other_args, folder, "~zw", live_kind,
                                                               set(os.listdir(folder)), os.path.join(work, "other.txt"))
                            if working:
                                break
                            ended = self.finish(other)
                            if live_kind == ".old":
                                break  # (its file now holds the new bytes: no second try)
                        caught[live_kind, bool(working)] += 1
                        out = os.path.join(folder, "out" + ext)
                        for p in os.listdir(folder):
                            if p.startswith("out"):
                                os.remove(os.path.join(folder, p))
                        if form == "private":
                            with open(out, "wb") as f:
                                f.write(old)
                            os.chmod(out, 0o600)
                            os.link(out, os.path.join(folder, "out-second" + ext))
                        args, inputs = make(w(out))
                        code, text = self.run("sweep", "%s-%s" % (kind, form), args, inputs)
                        data = open(out, "rb").read() if os.path.exists(out) else None
                        now = state()
                        faults = []
                        if code != 0:
                            faults.append("the write ended %s" % code)
                        elif data is None or data == old or (magic and not data.startswith(magic)):
                            faults.append("the output did not take the bytes")
                        gone = [p for p in planted if p not in now]
                        changed = [p for p in planted if p in now and now[p] != planted[p]]
                        if gone:
                            faults.append("removed: " + ", ".join(os.path.relpath(p, work) for p in gone))
                        if changed:
                            faults.append("changed: " + ", ".join(os.path.relpath(p, work) for p in changed))
                        if working and not os.path.exists(working):
                            faults.append("the other prefix's live work file %s was removed" % os.path.basename(working))
                        # The other prefix's run goes on and ends as it would have.
                        if working:
                            try:
                                os.killpg(other[0].pid, signal.SIGCONT)
                            except ProcessLookupError:
                                pass
                        ocode, otext = ended or self.finish(other)
                        target = live if live_kind == ".old" else fresh_zsc
                        odata = open(target, "rb").read() if os.path.exists(target) else None
                        if ocode != 0:
                            faults.append("the other prefix's save ended %s: %s" % (ocode, otext.strip()[-200:]))
                        elif odata is None or (whole_big is not None and odata != whole_big):
                            faults.append("the other prefix's file does not hold its save whole (%s bytes)" %
                                          (None if odata is None else len(odata)))
                        elif live_kind == ".old" and (self.rights(live)[0] != 0o600 or self.rights(live)[3] != 2 or
                                                      os.stat(live2).st_ino != os.stat(live).st_ino):
                            faults.append("the other prefix's private file of two names became %o with %d names" %
                                          (self.rights(live)[0], self.rights(live)[3]))
                        stray = sorted(n for n in os.listdir(folder) if n.lower().startswith("~z") and
                                       os.path.join(folder, n) not in planted)
                        if stray:
                            faults.append("left beside: " + ", ".join(stray))
                        if faults:
                            self.runner.findings.append((name, "; ".join(faults), " ".join(args), inputs,
                                                         text.strip()[-300:]))
        finally:
            self.stop_other_prefix(env2)
        print("sweep: the other prefix's work file live during the write %s" % ", ".join(
            "%s %s %d" % (k, "caught" if c else "missed", v) for (k, c), v in sorted(caught.items())), flush=True)

    def prefixes(self):
        """Writes and merges from two Wine prefixes at once. Four `merge A Ci -o A` at once, two
        from each prefix, into a scene of one name and into one of two names (the second
        prefix's runs through the other name): every run that ends 0 is in A (counted by its
        nodes, as mergers does). Four saves at once, two from each prefix, into a private (600)
        file with a second name: it stays 600, of its group, with both names, holding one save
        whole and nothing beside it; the same into an ordinary 644 file of one name."""
        work = self.fresh("prefixes")
        w = self.wine
        env2 = self.other_prefix()
        envs = [self.runner.env, env2]
        box = {"primitive": "box", "width": 2, "length": 2, "height": 2}
        boxes = lambda stem, n: {"objects": [{"name": "%s%d" % (stem, i), "mesh": box,
                                              "position": [3 * (i % 50), 3 * (i // 50), 0]} for i in range(n)]}
        # (Large, so that each merge takes a while and the four overlap.)
        base = self.write("prefixes/base", boxes("B", 20000))
        empty = os.path.join(work, "empty.zsc")
        self.run("prefixes", "setup-empty", ["save", w(self.write("prefixes/empty", {})), w(empty)], [])
        parts, whole = [], []
        # (Of 50, 100, 200 and 400 nodes: the count tells which are in.)
        sizes = [50, 100, 200, 400]
        for i in range(4):
            scene = self.write("prefixes/part%d" % i, boxes("P%d_" % i, sizes[i]))
            part = os.path.join(work, "part%d.zsc" % i)
            self.run("prefixes", "setup-part%d" % i, ["save", w(scene), w(part)], [scene], [part])
            parts.append((scene, part))
            whole.append(open(part, "rb").read() if os.path.exists(part) else None)
        shared, shared2 = os.path.join(work, "A.zsc"), os.path.join(work, "A-second.zsc")

        def nodes():
            _, out = self.run("prefixes", "count", ["merge", w(shared), w(empty), "-o",
                                                    w(os.path.join(work, "count.zsc"))], [])
            m = re.search(r": (\d+) nodes", out)
            return int(m.group(1)) if m else -1

        def together(name, argss):
            """Runs started at once, the even ones on the probe's prefix, the odd on the second:
            their exit codes; a failure without a message is a finding."""
            runs = [self.start(args, os.path.join(work, "%s%d.txt" % (name, i)), envs[i % 2])
                    for i, args in enumerate(argss)]
            codes = []
            for i, run in enumerate(runs):
                self.inputs["prefixes"] += 1
                code, out = self.finish(run, self.runner.timeout * 4)
                codes.append(code)
                if code is None or code not in (0, 1) or (code == 1 and "zhost:" not in out):
                    self.runner.findings.append(("prefixes/%s-%d" % (name, i), "ended %s" % code, " ".join(argss[i]),
                                                 [], out.strip()[-300:]))
            return codes

        def beside():
            return sorted(n for n in os.listdir(work) if n.lower().startswith("~z"))

        tally = collections.Counter()
        try:
            for form in ("one-name", "two-names"):
                for rnd in range(3):
                    name = "merge-%s-%d" % (form, rnd)
                    for p in (shared, shared2):
                        if os.path.lexists(p):
                            os.remove(p)
                    self.run("prefixes", "setup-base", ["save", w(base), w(shared)], [base], [shared])
                    if form == "two-names":
                        os.link(shared, shared2)
                    before = nodes()
                    into = lambda i: shared2 if form == "two-names" and i % 2 else shared
                    codes = together(name, [["merge", w(into(i)), w(parts[i][1]), "-o", w(into(i))] for i in range(4)])
                    ok = codes.count(0)
                    after = nodes()
                    tally["merges said wrote"] += ok
                    tally["merges run"] += 4
                    fault = None
                    if after != before + sum(sizes[i] for i in range(4) if codes[i] == 0):
                        fault = "runs %s said they wrote (parts of %s nodes), the scene holds %d more (%d, then %d)" % (
                            [i for i in range(4) if codes[i] == 0], sizes, after - before, before, after)
                    elif form == "two-names" and (not os.path.exists(shared2) or
                                                  os.stat(shared2).st_ino != os.stat(shared).st_ino):
                        fault = "the two names are no longer one file"
                    elif beside():
                        fault = "left beside: " + ", ".join(beside())
                    if fault:
                        self.runner.findings.append(("prefixes/" + name, fault, "merge A Ci -o A (four at once)",
                                                     [], ""))
            group = self.other_group()
            target, second = os.path.join(work, "saved.zsc"), os.path.join(work, "saved-second.zsc")
            for form in ("private-two-names", "ordinary"):
                for rnd in range(3):
                    name = "save-%s-%d" % (form, rnd)
                    for p in (target, second):
                        if os.path.lexists(p):
                            os.remove(p)
                    with open(target, "wb") as f:
                        f.write(b"the file as it was")
                    if form == "ordinary":
                        os.chmod(target, 0o644)
                    else:
                        os.chmod(target, 0o600)
                        os.chown(target, -1, group)
                        os.link(target, second)
                    before = self.rights(target)
                    codes = together(name, [["save", w(parts[i][0]), w(target)] for i in range(4)])
                    tally["saves said wrote"] += codes.count(0)
                    tally["saves run"] += 4
                    data = open(target, "rb").read() if os.path.exists(target) else None
                    fault = None
                    if data is None:
                        fault = "the file is gone"
                    elif self.rights(target) != before:
                        fault = "mode, owner, group, names %s became %s" % ("%o %d %d %d" % before,
                                                                          "%o %d %d %d" % self.rights(target))
                    elif form != "ordinary" and os.stat(second).st_ino != os.stat(target).st_ino:
                        fault = "the second name is no longer the file"
                    elif data not in whole:
                        fault = "holds no save whole (%d bytes)" % len(data)
                    elif codes[whole.index(data)] != 0:
                        fault = "holds the save of a run that ended %s" % codes[whole.index(data)]
                    elif beside():
                        fault = "left beside: " + ", ".join(beside())
                    if fault:
                        self.runner.findings.append(("prefixes/" + name, fault, "save Pi F (four at once)", [], ""))
        finally:
            self.stop_other_prefix(env2)
        print("prefixes: " + ", ".join("%s %d" % kv for kv in sorted(tally.items())), flush=True)

    def fresh(self, group):
        """The group's folder, emptied (an immutable folder left by a stopped run made writable)."""
        work = os.path.join(self.work, group)
        if os.path.isdir(work):
            subprocess.run(["chattr", "-R", "-i", work], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for root, dirs, _ in os.walk(work):
                for d in dirs:
                    subprocess.run(["umount", os.path.join(root, d)], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        return work

    def longnames(self):
        """Names long in UTF-8 (3-byte, 2-byte, 4-byte and 1-byte characters) around the 255
        bytes a name has below Wine, through every writer: a name accepted is there afterwards
        as given and nothing else is new (a file with the name Wine would cut it to keeps its
        bytes); a longer one is refused before any work; none within the limit is refused."""
        work = self.fresh("longnames")
        writers = self.outputs_written("longnames", work)
        for char in ("\u3042", "\u00e9", "\U0001F600", "n"):
            size = len(char.encode())
            for kind, ext, make, _ in writers:
                # A render's elements are written beside the frame under longer names.
                tags = ["", "_LineEl", "_MtlEl"] if kind == "png" else [""]
                count = (255 - len(ext) - len(tags[-2 if kind == "png" else 0])) // size
                for n in (count - 1, count, count + 1, count + 2):
                    name = char * n + ext
                    written = {char * n + tag + ext for tag in tags}
                    out = os.path.join(work, name)
                    # What Wine would cut a name too long to: its first 255 bytes, whole characters.
                    cut = os.path.join(work, (char * (255 // size)))
                    with open(cut, "wb") as f:
                        f.write(b"cut name")
                    before = set(os.listdir(work))
                    args, inputs = make(self.wine(out))
                    tag = "%s-%s%d" % (kind, "u%x" % ord(char), n)
                    code, text = self.run("longnames", tag, args, inputs)
                    fits = all(len(w.encode()) <= 255 for w in written)
                    new = {x for x in set(os.listdir(work)) - before if x.startswith(char)}
                    fault = None
                    if open(cut, "rb").read() != b"cut name":
                        fault = "a file of the cut name replaced"
                    elif code == 0 and not fits:
                        fault = "accepted past the limit"
                    elif code == 0 and (not written <= set(os.listdir(work)) or new - written):
                        fault = "written under another name"
                    elif code != 0 and fits:
                        fault = "refused within the limit"
                    elif code == 1 and (new or "wrote " in text or "too long" not in text):
                        fault = "refused after writing, or not for its length"
                    if fault:
                        self.runner.findings.append(("longnames/" + tag, fault, " ".join(args), inputs,
                                                     text.strip()[-300:]))
                    for leftover in set(os.listdir(work)) - before:
                        if os.path.isfile(os.path.join(work, leftover)):
                            os.remove(os.path.join(work, leftover))

    def casenames(self):
        """Outputs named as a file of the folder in another letter case, or through a folder whose
        name ends in a dot or a space, through every writer: refused before any work, the other
        file kept; spelled as the folder spells it, written."""
        work = self.fresh("casenames")
        os.makedirs(os.path.join(work, "sub"))
        j = lambda name: os.path.join(work, name)
        for kind, ext, make, _ in self.outputs_written("casenames", work):
            for tag, there, named in (("lower", "OUT" + ext, "out" + ext), ("upper", "out" + ext, "OUT" + ext),
                                      ("mixed", "Out" + ext, "oUT" + ext), ("accent", "\u00c9" + ext, "\u00e9" + ext),
                                      ("dot-folder", "sub/x" + ext, "sub./x" + ext),
                                      ("space-folder", "sub/x" + ext, "sub /x" + ext)):
                for n in os.listdir(work):
                    if n.lower().startswith(("out", "\u00e9")) or n.startswith("\u00c9"):
                        os.remove(j(n))
                with open(j(there), "wb") as f:
                    f.write(b"as it was")
                args, inputs = make(self.wine(j(named)))
                self.refused("casenames", "%s-%s" % (kind, tag), args, inputs, [j(there)], [])
                # As the folder spells it.
                if "/" not in there:
                    args, inputs = make(self.wine(j(there)))
                    code, text = self.run("casenames", "%s-%s-as-spelled" % (kind, tag), args, inputs)
                    if code != 0 or open(j(there), "rb").read() == b"as it was":
                        self.runner.findings.append(("casenames/%s-%s-as-spelled" % (kind, tag),
                                                     "not written as spelled", " ".join(args), inputs,
                                                     text.strip()[-300:]))

    def longfolders(self):
        """The longest UTF-8 name each writer takes (3-byte characters, up to 255 bytes with its
        extension and, for a render, its elements' longer names) in a folder of every length
        from 1 to 40 characters in the system's temporary folder: written as named, or refused
        before any work; never under another name, and no file whose name is a cut of it (the
        name's first characters, with or without the extension) changes."""
        import tempfile
        work = self.fresh("longfolders")
        writers = self.outputs_written("longfolders", work)
        char = "\u3042"
        tmp = tempfile.gettempdir()
        for length in range(1, 41):
            while True:
                folder = os.path.join(tmp, "".join(self.rng.choice("bcdfghjklmnpqrstvwxz") for _ in range(length)))
                if not os.path.lexists(folder):
                    break
            os.makedirs(folder)
            try:
                for kind, ext, make, _ in writers:
                    tags = ["", "_LineEl", "_MtlEl"] if kind == "png" else [""]
                    n = (255 - len(ext) - len(tags[-1])) // len(char.encode())
                    name = char * n + ext
                    written = {char * n + tag + ext for tag in tags}
                    cuts = [char * k + e for k in range(n - 4, n) for e in ("", ext)]
                    for cut in cuts:
                        with open(os.path.join(folder, cut), "wb") as f:
                            f.write(b"cut name")
                    before = set(os.listdir(folder))
                    args, inputs = make(self.wine(os.path.join(folder, name)))
                    tag = "%s-folder%d" % (kind, length)
                    code, text = self.run("longfolders", tag, args, inputs)
                    new = set(os.listdir(folder)) - before
                    fault = None
                    if any(open(os.path.join(folder, c), "rb").read() != b"cut name" for c in cuts):
                        fault = "a file of a cut name replaced"
                    elif code == 0 and (not written <= set(os.listdir(folder)) or new - written):
                        fault = "written under another name"
                    elif code == 1 and (new or "wrote " in text):
                        fault = "refused after writing"
                    if fault:
                        self.runner.findings.append(("longfolders/" + tag, fault, " ".join(args), inputs,
                                                     text.strip()[-300:]))
                    for leftover in os.listdir(folder):
                        os.remove(os.path.join(folder, leftover))
            finally:
                shutil.rmtree(folder, ignore_errors=True)

    def casefolders(self):
        """Outputs through a folder part that differs only in letter case from the folder there
        (photos/ there, Photos/x named; an accented and a dotted capital; a folder two levels
        up), through every writer: refused before any work, naming the folder that is there,
        and the file in it kept."""
        work = self.fresh("casefolders")
        j = lambda name: os.path.join(work, name)
        for kind, ext, make, _ in self.outputs_written("casefolders", work):
            for tag, there, named in (("upper", "photos/x", "Photos/x"), ("lower", "PHOTOS/x", "photos/x"),
                                      ("accent", "\u00e9t\u00e9/x", "\u00c9T\u00c9/x"),
                                      ("dotted", "sub/\u0130", "SUB/\u0130"),
                                      ("deep", "a/b/x", "A/b/x"), ("middle", "a/b/x", "a/B/x")):
                for n in os.listdir(work):
                    if os.path.isdir(j(n)):
                        shutil.rmtree(j(n))
                os.makedirs(os.path.dirname(j(there + ext)))
                with open(j(there + ext), "wb") as f:
                    f.write(b"as it was")
                args, inputs = make(self.wine(j(named + ext)))
                self.refused("casefolders", "%s-%s" % (kind, tag), args, inputs, [j(there + ext)], [])
                # As the folder spells it: written.
                args, inputs = make(self.wine(j(there + ext)))
                code, text = self.run("casefolders", "%s-%s-as-spelled" % (kind, tag), args, inputs)
                if code != 0 or open(j(there + ext), "rb").read() == b"as it was":
                    self.runner.findings.append(("casefolders/%s-%s-as-spelled" % (kind, tag),
                                                 "not written as spelled", " ".join(args), inputs,
                                                 text.strip()[-300:]))

    def readonly(self):
        """A render of several outputs (frame, elements, EPS, a line set's save; one frame and
        several) where one output cannot be written: read-only, a socket, in a folder that takes
        no file (immutable, or a read-only mount), with characters Windows refuses, or on a
        drive that is not there. Refused before any work: none of the others changes."""
        work = self.fresh("readonly")
        w, j = self.wine, lambda name: os.path.join(work, name)
        os.makedirs(j("imm"))
        os.makedirs(j("romount"))
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", j("romount")],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

        def scene(eps="lines.eps", save="set.zl3"):
            s = base_scene()
            s["effects"].append({"class": "Zevrin3_Fileout", "params": {"fileType": 1, "fileName": eps}})
            s["effects"][0]["calls"][0]["args"][0][0]["params"]["save"] = save
            return self.write("readonly/" + re.sub(r"[^\w.-]", "_", eps + "-" + save), s)

        plain = scene()
        try:
            for frames in ([], ["--frames", "1-2"]):
                code, text = self.run("readonly", "setup", ["render", w(plain), "-o", w(j("out.png"))] + frames,
                                      [plain])
            outputs = [n for n in os.listdir(work) if n.endswith((".png", ".eps", ".zl3"))]
            subprocess.run(["chattr", "+i", j("imm")])
            cases = [(n, plain, "readonly") for n in outputs] + [(n, plain, "socket") for n in outputs[:3]]
            cases += [(None, scene(eps="imm/lines.eps"), "immutable folder"),
                      (None, scene(save="imm/set.zl3"), "immutable folder"),
                      (None, scene(eps="a|b.eps"), "character"), (None, scene(save="tab\t.zl3"), "character"),
                      (None, scene(eps="q:/lines.eps"), "missing drive")]
            if mounted:
                cases += [(None, scene(eps="romount/lines.eps"), "read-only mount"),
                          (None, scene(save="romount/set.zl3"), "read-only mount")]
            for victim, path, how in cases:
                for n in outputs:
                    if os.path.exists(j(n)) or os.path.islink(j(n)):
                        os.chmod(j(n), 0o644) if os.path.isfile(j(n)) else os.remove(j(n))
                    with open(j(n), "wb") as f:
                        f.write(b"as it was: " + n.encode())
                if how == "readonly":
                    os.chmod(j(victim), 0o444)
                elif how == "socket":
                    os.remove(j(victim))
                    socket.socket(socket.AF_UNIX).bind(j(victim))
                frames = ["--frames", "1-2"] if victim and victim[-8:-4].isdigit() else []
                kept = [j(n) for n in outputs if n != victim or how == "readonly"]
                self.refused("readonly", "%s-%s" % (how.replace(" ", "-"), victim or os.path.basename(path)),
                             ["render", w(path), "-o", w(j("out.png"))] + frames, [path], kept, [])
                if how == "socket":
                    os.remove(j(victim))
        finally:
            subprocess.run(["chattr", "-i", j("imm")])
            if mounted:
                subprocess.run(["umount", j("romount")])

    def drives(self):
        """Outputs named through a drive letter mapped to a folder on another file system (a
        memory one), in every form Windows accepts (drive-relative, forward slashes, dots,
        the long and the device forms) and relative to the current folder: each is written
        there, and no work file is left there or in the current folder."""
        work = os.path.join(self.work, "drives")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        mapped = "/dev/shm/zevrin-probe-drive-%d" % os.getpid()
        shutil.rmtree(mapped, ignore_errors=True)
        os.makedirs(os.path.join(mapped, "sub"))
        letter = os.path.join(self.runner.env["WINEPREFIX"], "dosdevices", "p:")
        if os.path.lexists(letter):
            os.remove(letter)
        os.symlink(mapped, letter)
        try:
            forms = [("drive-relative", "P:%s", ""), ("slashes", "P:/sub/../%s", ""),
                     ("long", "\\\\?\\P:\\sub\\%s", "sub"), ("device", "\\\\.\\P:\\sub\\%s", "sub"),
                     ("dots", "P:\\sub\\.\\..\\%s", "")]
            for kind, ext, make, magic in self.outputs_written("drives", work):
                for form, spelled, sub in forms:
                    for folder in (mapped, os.path.join(mapped, "sub")):
                        for n in os.listdir(folder):
                            if n != "sub":
                                os.remove(os.path.join(folder, n))
                    leaf = "out-" + form + ext
                    path = os.path.join(mapped, sub, leaf)
                    for existing in (False, True):
                        if existing:
                            with open(path, "wb") as f:
                                f.write(b"as it was")
                        args, inputs = make(spelled % leaf)
                        name = "%s-%s%s" % (kind, form, "-over" if existing else "")
                        code, text = self.run("drives", name, args, inputs)
                        data = open(path, "rb").read() if os.path.exists(path) else None
                        stray = sorted(n for d in (BIN, work, mapped, os.path.join(mapped, "sub"))
                                       for n in os.listdir(d) if n.startswith("~z"))
                        fault = None
                        if code != 0:
                            fault = "refused (exit %s)" % code
                        elif data is None or data == b"as it was" or (magic and not data.startswith(magic)):
                            fault = "not written there"
                        elif stray:
                            fault = "work files left: " + ", ".join(stray)
                        if fault:
                            self.runner.findings.append(("drives/" + name, fault, " ".join(args), inputs,
                                                         text.strip()[-300:]))
        finally:
            os.remove(letter)
            shutil.rmtree(mapped, ignore_errors=True)

    # --- run.sh under signals and with its prefix gone (a Wine prefix of the group's own) ---

    def _script_runs(self, group, idle="60"):
        """A runner of scripts/run.sh in a process group of its own (as a terminal's job is)."""
        folder = os.path.join(self.work, group)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        scene = os.path.join(folder, "scene.json")
        shutil.copy(os.path.join(ROOT, "examples", "toon.json"), scene)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.update(ZEVRIN_WINE_IDLE=idle)
        script = os.path.join(ROOT, "scripts", "run.sh")
        logs = iter(range(10000))

        def start(args, prefix):
            log = open(os.path.join(folder, "run%d.txt" % next(logs)), "w+b")
            p = subprocess.Popen([script] + args, env=dict(env, ZEVRIN_WINEPREFIX=prefix),
                                 stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True,
                                 preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
            return p, log

        def finish(run, limit=300):
            p, log = run
            try:
                code = p.wait(limit)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
                code = None
            log.seek(0)
            return code, log.read().decode("utf-8", "replace")

        return folder, scene, start, finish

    @staticmethod
    def _pids(test):
        found = []
        for proc in os.listdir("/proc"):
            if not proc.isdigit():
                continue
            try:
                comm = open("/proc/%s/comm" % proc).read().strip()
                line = open("/proc/%s/cmdline" % proc, "rb").read()
                env = open("/proc/%s/environ" % proc, "rb").read().split(b"\0")
                state = open("/proc/%s/stat" % proc).read().rsplit(")", 1)[1].split()[0]
            except (OSError, ValueError, IndexError):
                continue
            if state not in "ZX" and test(comm, line, env):
                found.append((int(proc), comm))
        return found

    def _prefix_pids(self, prefix):
        want = ("WINEPREFIX=" + prefix).encode()
        return self._pids(lambda comm, line, env: want in env)

    @staticmethod
    def _whole_png(path):
        try:
            data = open(path, "rb").read()
        except OSError:
            return True  # a frame the run never finished writing under its name
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            return False
        at = 8
        while at + 8 <= len(data):
            size, kind = struct.unpack(">I4s", data[at:at + 8])
            at += 12 + size
            if kind == b"IEND":
                return at == len(data)
        return False

    def _stop_prefix(self, prefix):
        env = dict(os.environ, WINEPREFIX=prefix)
        if os.path.isdir(prefix):
            subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for pid, _ in self._prefix_pids(prefix):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def signals(self):
        """Ctrl-C, SIGTERM and SIGHUP at every step of a run: while a new prefix is set up, while
        a run waits for another to start the server, while zhost starts and renders. Each run
        ends 128 + the signal with "interrupted" (or 0 when it ended first), leaves nothing of
        its own running, keeps the frames it wrote whole, and the next run on the prefix ends 0."""
        folder, scene, start, finish = self._script_runs("signals")
        prefix = os.path.join(self.runner.keep, "signals-prefix")
        sigs = {"INT": signal.SIGINT, "TERM": signal.SIGTERM, "HUP": signal.SIGHUP}

        def send(run, target, sig):
            p = run[0]
            if target == "group":
                os.killpg(p.pid, sig)
            elif target == "run.sh":
                os.kill(p.pid, sig)
            else:
                z = self._pids(lambda comm, line, env: comm == "zhost.exe" and
                               ("WINEPREFIX=" + prefix).encode() in env)
                if not z:
                    return False
                for pid, _ in z:
                    os.kill(pid, sig)
            return True

        def judge(name, args, run, sig, outputs=()):
            self.inputs["signals"] += 1
            code, out = finish(run)
            left = []
            try:
                os.killpg(run[0].pid, 0)
                left = ["process group %d" % run[0].pid]
            except OSError:
                pass
            fault = None
            if code is None:
                fault = "hang (over 300 s)"
            elif code not in (0, 128 + sig):
                fault = "ended %d, not %d" % (code, 128 + sig)
            elif code == 128 + sig and "interrupted" not in out:
                fault = "no message \"interrupted\""
            elif "did not end by itself" in out:
                fault = "reported as a crash"
            elif left:
                fault = "left running: " + ", ".join(left)
            else:
                broken = [o for o in outputs if not self._whole_png(o)]
                if broken:
                    fault = "frames cut short: " + ", ".join(os.path.basename(b) for b in broken)
            if fault:
                self.runner.findings.append(("signals/" + name, fault, " ".join(args), [scene], out.strip()[-300:]))

        def sound(name):
            self.inputs["signals"] += 1
            code, out = finish(start(["--help"], prefix), 600)
            if code != 0 or "usage" not in out:
                self.runner.findings.append(("signals/" + name + "-next", "the next run ended %s" % code,
                                             "--help", [scene], out.strip()[-300:]))

        # While a new prefix is set up (half a minute), at moments through the set-up.
        for delay, target, signame in [(0.0, "run.sh", "INT"), (0.5, "group", "INT"), (4, "run.sh", "TERM"),
                                       (10, "group", "HUP")]:
            self._stop_prefix(prefix)
            shutil.rmtree(prefix, ignore_errors=True)
            run = start(["--help"], prefix)
            deadline = time.time() + 120
            while time.time() < deadline and run[0].poll() is None:
                run[1].seek(0)
                if b"setting up Wine" in run[1].read():
                    break
                time.sleep(0.05)
            time.sleep(delay)
            send(run, target, sigs[signame])
            judge("setup-%s-%s-%g" % (target, signame, delay), ["--help"], run, sigs[signame])
            # A set-up that ended before the signal leaves the shared server, recorded and kept
            # for its idle time; only one cut short must leave nothing.
            left = [] if os.path.exists(os.path.join(prefix, ".zevrin-server")) else self._prefix_pids(prefix)
            if left:
                self.runner.findings.append(("signals/setup-%s-%s-%g" % (target, signame, delay),
                                             "the half-made server left running: %s" % left, "--help", [scene], ""))
        sound("setup")
        # A run waiting for another to set the prefix up, interrupted; the other ends 0.
        self._stop_prefix(prefix)
        shutil.rmtree(prefix, ignore_errors=True)
        first = start(["--help"], prefix)
        time.sleep(1)
        waiting = start(["info"], prefix)
        time.sleep(3)
        send(waiting, "run.sh", signal.SIGINT)
        judge("waiting-run.sh-INT", ["info"], waiting, signal.SIGINT)
        self.inputs["signals"] += 1
        code, out = finish(first, 600)
        if code != 0:
            self.runner.findings.append(("signals/waiting-other", "the run setting up ended %s" % code, "--help",
                                         [scene], out.strip()[-300:]))
        # On a running server, at moments through zhost's start and an animation.
        for delay in (0.05, 0.3, 0.8, 1.5, 3.0):
            for target in ("group", "run.sh", "zhost"):
                for signame in ("INT", "TERM"):
                    out_png = os.path.join(folder, "a-%s-%s-%g.png" % (target, signame, delay))
                    args = ["render", scene, "--size", "64x48", "-q", "--frames", "0-99", "-o", out_png]
                    run = start(args, prefix)
                    time.sleep(delay)
                    if not send(run, target, sigs[signame]):
                        finish(run)  # zhost not yet (or no longer) there: nothing to judge
                        continue
                    stem = out_png[:-4]
                    judge("render-%s-%s-%g" % (target, signame, delay), args, run, sigs[signame],
                          [stem + "%04d.png" % i for i in range(100)])
        sound("render")
        self._stop_prefix(prefix)

    def gone(self):
        """A prefix removed (rm -rf) or its lock file, while its server runs idle or under a
        render: the render ends (0, or non-zero with a message) without hanging, everything the
        scripts started ends well within the idle time, and a later run on that path ends 0."""
        folder, scene, start, finish = self._script_runs("gone", idle="40")
        prefix = os.path.join(self.runner.keep, "gone-prefix")

        def server_pids():
            try:
                pid, _, _, xvfb = open(os.path.join(prefix, ".zevrin-server")).read().split()[:4]
            except (OSError, ValueError):
                return []
            keepers = self._pids(lambda comm, line, env: b"zhost_desktop" in line and
                                 ("WINEPREFIX=" + prefix).encode() in env)
            return [int(pid), int(xvfb)] + [k for k, _ in keepers]

        def ends(name, pids, limit):
            deadline = time.time() + limit
            alive = pids
            while time.time() < deadline:
                alive = [p for p in pids if os.path.exists("/proc/%d" % p) and
                         open("/proc/%d/stat" % p).read().rsplit(")", 1)[1].split()[0] not in "ZX"]
                if not alive:
                    return
                time.sleep(0.2)
            self.runner.findings.append(("gone/" + name, "still running %d s later: %s" % (limit, alive), "",
                                         [scene], ""))

        for what, during in [("prefix", "idle"), ("lock", "idle"), ("prefix", "render"), ("lock", "render")]:
            name = "%s-%s" % (what, during)
            self.inputs["gone"] += 1
            self._stop_prefix(prefix)
            code, out = finish(start(["--help"], prefix), 600)
            if code != 0:
                self.runner.findings.append(("gone/" + name, "the first run ended %s" % code, "--help", [scene],
                                             out.strip()[-300:]))
                continue
            pids = server_pids()
            run = None
            if during == "render":
                args = ["render", scene, "--size", "64x48", "-q", "--frames", "0-59", "-o",
                        os.path.join(folder, name + ".png")]
                run = start(args, prefix)
                time.sleep(2)
            if what == "prefix":
                shutil.rmtree(prefix, ignore_errors=True)
            else:
                try:
                    os.remove(os.path.join(prefix, ".zevrin-lock"))
                except OSError:
                    pass
            if run:
                code, out = finish(run)
                if code is None or (code != 0 and "zhost" not in out):
                    self.runner.findings.append(("gone/" + name, "the render ended %s" % code, " ".join(args),
                                                 [scene], out.strip()[-300:]))
            ends(name, pids, 40 + 15)
        self.inputs["gone"] += 1
        code, out = finish(start(["--help"], prefix), 600)
        if code != 0:
            self.runner.findings.append(("gone/after", "a run on the removed prefix's path ended %s" % code,
                                         "--help", [scene], out.strip()[-300:]))
        self._stop_prefix(prefix)
        shutil.rmtree(prefix, ignore_errors=True)

def maps_scene(probe, group):
    """A scene with every kind of map, each in a slot that shows it; an image (written beside
    the scene) on a material and on a brush."""
    folder = os.path.join(probe.work, group)
    os.makedirs(folder, exist_ok=True)
    # 2 x 2, red green / blue white, bottom row first in the file
    rows = bytes([255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0])
    header = b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(rows), 0, 0, 0, 0)
    with open(os.path.join(folder, "tile.bmp"), "wb") as f:
        f.write(header + info + rows)
    box = lambda name, x, mtl: {"name": name, "position": [x, 0, 0], "material": mtl,
                                "mesh": {"primitive": "box", "width": 14, "length": 14, "height": 14}}
    brush = {"class": "Zevrin3_Brush", "params": {"size": 4, "colorMap": {"class": "ImageMap", "file": "tile.bmp"}}}
    return {
        "render": {"size": [80, 60], "camera": "Cam", "background": [0.3, 0.3, 0.35]},
        "camera": {"name": "Cam", "position": [0, -110, 40], "target": [0, 0, 0], "fov": 55},
        "lights": [{"name": "Key", "type": "directional", "direction": [-0.5, 0.6, -0.6]}],
        "maps": {"Picture": {"class": "ImageMap", "file": "tile.bmp", "tiling": [2, 2]},
                 "Tiles": {"class": "Checker", "colors": [[1, 1, 0], [0, 0, 1]]},
                 "Cube": {"class": "ReflectRefract", "size": 16},
                 "Hatch": {"class": "Zevrin3_Stroke"},
                 "Mirror": {"class": "Zevrin3_RefMap"}},
        "materials": {"Pictured": {"class": "Standardmaterial", "diffuseMap": "Picture"},
                      "Checked": {"class": "Standardmaterial", "diffuseMap": "Tiles"},
                      "Shiny": {"class": "Standardmaterial", "reflectionMap": "Cube", "reflectionAmount": 0.6},
                      "Hatched": {"class": "Standardmaterial", "diffuseMap": "Hatch"},
                      "Toon": {"class": "Zevrin3_Material",
                               "params": {"basicMaterial": "Pictured", "reflecMap": "Mirror"}}},
        "objects": [box("A", -40, "Pictured"), box("B", -20, "Checked"), box("C", 0, "Shiny"),
                    box("D", 20, "Hatched"), box("E", 40, "Toon")],
        "effects": [{"class": "Zevrin3_Line", "calls": [{"interface": "Zvr3Line", "function": "setLineset", "args": [[
            {"class": "Zevrin3_LineSet", "params": {"objects": ["A", "B", "C", "D", "E"]},
             "lists": {"visibleBrushes": [brush]}}]]}]}],
    }

def chunk_tree(data):
    """Every chunk of a binary scene, [(id, start, end, depth)] in file order: each level's
    chunks when they tile it exactly, and within each whatever tiles likewise."""
    out = []
    def level(begin, end, depth):
        found, at = [], begin
        while at < end:
            if end - at < 6:
                return
            cid, length = struct.unpack_from("<HI", data, at)
            if length < 6 or length > end - at:
                return
            found.append((cid, at, at + length, depth))
            at += length
        for c in found:
            out.append(c)
            level(c[1] + 6, c[2], depth + 1)
    level(0, len(data), 0)
    return out

def float_offsets(data, start, end):
    """The offsets of the plausible floats of a chunk's bytes, at the alignment (from its start)
    that holds most of them: a byte before them (a flag) shifts them all."""
    best = []
    for shift in range(4):
        found = [o for o in range(start + shift, end - 3, 4) if plausible_float(data, o)]
        if len(found) > len(best):
            best = found
    return best

def plausible_float(data, at):
    """Whether the four bytes at `at` look like a float a scene stores rather than a count, a
    flag, an index or text: a number of ordinary size whose bits are no small integer."""
    bits = struct.unpack_from("<I", data, at)[0]
    if bits < 0x00800000 or 0x80000000 <= bits < 0x80800000:
        return False
    v = struct.unpack_from("<f", data, at)[0]
    return v == v and 1e-4 <= abs(v) <= 1e7

def keyed_scene():
    """The small scene with keys in every kind of place a binary scene keeps them: a camera
    moving round its target with its lens widening (node and lens keys), and a brush whose
    size is keyed (a controller)."""
    s = base_scene()
    s["render"]["frames"] = [0, 2]
    s["camera"]["position"] = {"keys": [[0, [0, -100, 30]], [2, [70, -70, 30]]]}
    s["camera"]["fov"] = {"keys": [[0, 40], [2, 60]]}
    brush = s["effects"][0]["calls"][0]["args"][0][0]["lists"]["visibleBrushes"][0]
    brush["params"]["size"] = {"keys": [[0, 2], [2, 6]]}
    return s

def chunks(data, start, end):
    """(id, offset, length) of each chunk of a level, stopping at the first that does not fit."""
    found = []
    while start + 6 <= end:
        cid, length = struct.unpack_from("<HI", data, start)
        if length < 6 or start + length > end:
            break
        found.append((cid, start, length))
        start += length
    return found

def key_chunks(data):
    """Where a binary scene keeps keys: (name, chunk offset, [offset of each key list's count])
    for a controller's keys, a camera's lens keys and a node's placement keys."""
    found = []
    for n, (cid, at, length) in enumerate(chunks(data, 0, len(data))):
        if cid != 0x5A10:
            continue
        parts = chunks(data, at + 6, at + length)
        sclass = next((struct.unpack_from("<I", data, a + 6)[0] for c, a, _ in parts if c == 0x5A11), None)
        for c, a, l in parts:
            if c != 0x5A13:
                continue
            for inner, ia, il in chunks(data, a + 6, a + l):
                lists = []
                if (sclass, inner) in ((0x9000, 0x0110), (0x20, 0x0531)):
                    lists = [ia + 6]
                elif (sclass, inner) == (1, 0x0330):
                    # position, rotation, scale and target, one after the other
                    pos = ia + 6
                    for _ in range(4):
                        lists.append(pos)
                        pos += 4 + 16 * struct.unpack_from("<i", data, pos)[0]
                if lists:
                    found.append(("object%d-%04x" % (n - 1, inner), ia, lists))
    return found

def key_damages(data, chunk_at, lists):
    """Damaged copies of the file at one key chunk: (name, bytes)."""
    out = []
    def put(fmt, at, value):
        d = bytearray(data)
        struct.pack_into(fmt, d, at, value)
        return bytes(d)
    length = struct.unpack_from("<I", data, chunk_at + 2)[0]
    for k in (1, 4, 100):
        out.append(("longer-%d" % k, put("<I", chunk_at + 2, length + k)))
    for k in (1, 16):
        out.append(("shorter-%d" % k, put("<I", chunk_at + 2, length - k)))
    for li, count_at in enumerate(lists):
        count = struct.unpack_from("<i", data, count_at)[0]
        if count == 0:
            continue
        tag = "list%d-" % li
        for c in (count + 1, count - 1, -1, 0x7FFFFFFF):
            out.append((tag + "count%d" % c, put("<i", count_at, c)))
        first = count_at + 4
        # x of the first key, z of the last
        out.append((tag + "nan", put("<f", first + 4, float("nan"))))
        out.append((tag + "inf", put("<f", first + 16 * (count - 1) + 12, float("inf"))))
        if count > 1:
            t0, t1 = struct.unpack_from("<i", data, first)[0], struct.unpack_from("<i", data, first + 16)[0]
            out.append((tag + "equal-times", put("<i", first + 16, t0)))
            d = bytearray(data)
            struct.pack_into("<i", d, first, t1)
            struct.pack_into("<i", d, first + 16, t0)
            out.append((tag + "swapped-times", bytes(d)))
    return out

def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--only", default="params,tables,damage,eps,ui,loops,shared,merge,outputs,elements,writes,"
                                      "views,keys,repeats,concurrent,linked,killed,mergers,sweep,prefixes,drives,lsfiles,devices,signals,gone,trailing,"
                                      "hostkeys,longnames,casenames,longfolders,casefolders,readonly,roundtrips,grown,nonfinite")
    ap.add_argument("--count", type=int, default=120)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--timeout", type=int, default=60)
    ap.add_argument("--verbose", action="store_true", help="a line per run")
    ap.add_argument("--keep", default=os.path.join(ROOT, "build", "x64-2013", "probe-surfaces"))
    opts = ap.parse_args()
    ready_to_run(("-s", "-screen 0 1280x1024x24"))

    work = os.path.join(opts.keep, "work")
    os.makedirs(work, exist_ok=True)
    runner = Runner(opts.timeout, opts.keep, opts.verbose)
    runner.env["DISPLAY"] = os.environ["DISPLAY"]
    probe = Probe(runner, work, random.Random(opts.seed))
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p"], env=runner.env, **quiet)
    subprocess.run(["wine", "wineboot", "-u"], env=runner.env, **quiet)
    started = time.time()
    try:
        for group in opts.only.split(","):
            before = len(runner.findings)
            t = time.time()
            if group == "damage":
                probe.damage(opts.count)
            else:
                getattr(probe, group)()
            print("%-7s %4d inputs %4.0f s %3d findings" % (group, probe.inputs[group], time.time() - t,
                                                           len(runner.findings) - before), flush=True)
    finally:
        subprocess.run(["wineserver", "-k"], env=runner.env, **quiet)

    kinds = collections.Counter(fault.split(" (")[0] for _, fault, _, _, _ in runner.findings)
    print("%d inputs in %.0f s, %d findings%s" % (sum(probe.inputs.values()), time.time() - started,
                                                 len(runner.findings),
                                                 "".join(", %s %d" % kv for kv in sorted(kinds.items()))))
    for name, fault, args, kept, out in runner.findings:
        print("- %s: %s\n  zhost %s\n  input: %s\n  output: %s" % (name, fault, args, ", ".join(kept), out))
    sys.exit(1 if runner.findings else 0)

if __name__ == "__main__":
    main()
