#!/usr/bin/env python3
"""Plants one-line slips all over the tree, at lines picked without looking at the tests, and
records per file and per room which the test programs catch.

For each source file of engine/, lines/, materials/, modifiers/, frame/, host/ and common/ the
generator lists every line where a slip of a set kind fits (a bound moved by one, a comparison
inverted, && and || swapped, a statement or an early return dropped, two arguments swapped, a
constant off by one, a field dropped from a save, load, clone or message) and picks some of
those lines by a seeded random choice (the same seed, the same rows). Each row is planted in a
copy of the sources (a lane: build/sweep/laneN, a tree of the commit the run started from and
its own build and Wine prefix), its object compiled first (a slip that does not compile costs
seconds), then only the test programs that reach the file are built and run, the file's own
area first, until one fails. The file is written back whatever happens.

    scripts/probe/sweep.py list [FILE...]        # the rows, nothing run
    scripts/probe/sweep.py run [--lanes 2]        # rows not yet in the results, in order
    scripts/probe/sweep.py run --again survived   # survivors planted again (after new tests)
    scripts/probe/sweep.py report                 # the summary table from the results

The order deals rows round-robin over the rooms and then over each room's files, the first row
of every file before any second, so a run cut short still samples every room. Results go, one
line a row as it ends, to scripts/probe/sweep_results.jsonl (a run resumes where it stopped);
report writes scripts/probe/sweep_summary.md. A survivor argued to change nothing anyone can
see gets its argument in EQUIVALENT below and counts as equivalent; a slip whose object comes
out byte for byte the clean one is equivalent by itself.
"""

import argparse
import fcntl
import hashlib
import json
import math
import os
import random
import re
import shlex
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import mutations  # noqa: E402  (its test groups and its way of running a test program)

ROOT = mutations.ROOT
RESULTS = os.path.join(HERE, "sweep_results.jsonl")
SUMMARY = os.path.join(HERE, "sweep_summary.md")
ROOMS = ["engine", "lines", "materials", "modifiers", "frame", "host", "common"]
# Not reached by any test program: benchmarks run by hand, and the desktop keeper of run.sh.
SKIP = ("engine/bench/", "host/bench/", "modifiers/bench/", "host/keeper/")
KINDS = ["bound", "compare", "andor", "drop", "early", "args", "const", "field"]
SEED = 72
# A row a file at least, one more for every so many lines of code.
MIN_ROWS, LINES_PER_ROW = 3, 150

steps = mutations.steps
# The programs that reach a file, by the longest folder its path starts with: the area's own
# first (most likely to catch, and quick), then the programs the mutation rows of that area run.
# (Every module file is linked into every module test program too; those run a survivor through
# the rest of the module's programs only with --wide, at several minutes a program here.)
REACH = [
    ("engine/", mutations.ENGINE),
    ("lines/", mutations.LINES),
    ("materials/", mutations.MATERIALS),
    ("modifiers/", mutations.MODIFIERS),
    ("frame/", mutations.FRAME + steps("test_frame_ui", "test_module_load")),
    ("host/core/", mutations.HOST),
    ("host/ui/", steps("test_host_ui") + mutations.HOST),
    ("host/zhost/", steps("test_zhost", "test_zhost_files", "test_modifiers")),
    ("host/zhost/main.cpp", steps("test_zhost_files", "test_zhost")),
    ("common/", mutations.WRITES_HOST + mutations.WRITES_FRAME + steps("test_host_core", "test_zhost_files", "test_frame")),
]
MODULE_REST = steps("test_frame", "test_module_load", "test_frame_ui")
WIDE = {
    "engine/": steps("test_materials", "test_modifiers") + MODULE_REST,
    "lines/": steps("test_materials", "test_modifiers") + MODULE_REST,
    "materials/": steps("test_engine", "test_modifiers") + MODULE_REST,
    "modifiers/": steps("test_engine", "test_materials") + MODULE_REST,
    "frame/": steps("test_module_load", "test_materials", "test_engine", "test_modifiers"),
    "host/core/": steps("test_host_ui", "test_modifiers", "test_engine", "test_lines"),
    "host/ui/": steps("test_frame_ui", "test_lines"),
    "common/": steps("test_zhost", "test_lines"),
}


# Survivors argued to change nothing anyone can see: row id -> the argument.
EQUIVALENT = {
    "lines/brush_editor.cpp:283:const":
        "the value is the page's WM_INITDIALOG lParam, which only its dialog procedure sees, and "
        "PlaceholderProc reads none of its arguments (it answers FALSE to every message).",
    "common/whole_file.cpp:690:const":
        "error's first value is never read: CreateWork sets it on each of its failures (a refused "
        "create, a mark that did not take, a hundred names taken), and each use after it assigns it "
        "first.",
    "common/unix_side_program.c:154:andor":
        "with && a work file that does not open (target open, work -1) goes on to the rights steps: "
        "fchown, the attributes and fchmod on descriptor -1 all fail, so the answer is still 'no' and "
        "the write goes in place as before; only the reason's words differ, and the one caller "
        "(whole_file's replace) asks for no reason. A target that does not open makes work -1 as well, "
        "which both forms refuse alike.",
    "lines/brush_detail.cpp:521:early":
        "the one caller (the brush editor) calls CreatePages only with the pages of a vector it has "
        "just sized to one or more: a null never comes.",
    "frame/curve_clipboard.cpp:94:early":
        "CloneRefHierarchy of nothing is nothing (RemapDir::CloneRef answers a null with a null and "
        "the post-patch list stays empty): without the check the same null comes back.",
    "common/wine_name.cpp:39:andor":
        "the one caller (unix_side::UntrustedLink) asks only under Wine, where the function is always "
        "found, and passes the text after the answer's 'no ', never null: with || as with && the "
        "function is called on the same text. (Under Windows proper, where nothing here runs, || would "
        "call a null function; no such caller is there.)",
    "frame/module.cpp:78:drop":
        "each entry's blocks bind to that entry's own descriptor, and no block sits in two entries: the "
        "order across classes changes no descriptor's list of blocks nor any block's owner, and the "
        "defaults loaders after it sort by load orders of their own, all distinct.",
    "engine/edges/record_pool.cpp:22:const":
        "values_ is read only by ValueCount(), which nothing calls: a fixed pool's count of values "
        "is never asked, whatever it holds.",
    "lines/brush_detail_pages.cpp:252:const":
        "the last argument is the time the tip type is read at, and the type is a parameter no key "
        "animates (flags 0): its value at tick 1 is its value at tick 0.",
    "engine/edges/render_context.cpp:66:drop":
        "m comes only from a face's matID (IsNoneMaskTarget and IsHiddenMaskTarget, fed by MatIndex), "
        "an unsigned short, so m is 0 .. 65535 and m % n is never negative: the k < 0 fix-up never "
        "runs.",
    "materials/toon/mtl_shader.cpp:104:drop":
        "Reset goes on to set every value the cache holds itself (the colours, amounts, levels and "
        "switches Update reads), each to what it writes into the block; and each of those writes "
        "sends the block's change message (the host's block sends it on every set, equal or not), "
        "which empties valid_ as the dropped line did. Without a block nothing is read back either.",
    "engine/output/file_output_rollout.cpp:87:drop":
        "the effect invalidates its maps on every change of either block (NotifyRefChanged), and a "
        "map's update calls Update, which shows the name and the type the same way, hidden or shown; "
        "the rollout's opening updates its map once its procedure has the dialog. A showing finds "
        "both shown already.",
    "lines/mtl_line_rollout.cpp:76:drop":
        "the procedure's destructor unsubscribes it (the map deletes it with the dialog's parameter "
        "map, or when another takes its place); until then a scene notification finds window_ null "
        "(set so on the same WM_DESTROY) and returns at once, and a dialog the same procedure opens "
        "again finds it subscribed already, which Subscribe(true) leaves as it is.",
    "host/core/hostlog.cpp:23:drop":
        "nothing in the tree gives stderr a buffer (no setvbuf anywhere), and the C runtime keeps it "
        "unbuffered (the standard forbids full buffering of the error stream; the Windows runtimes "
        "write it through at once): the fprintf before has written the line by the time it returns, "
        "and the fflush has nothing left to write.",
    "lines/mtl_pick_callbacks.cpp:42:early":
        "the one call of a pick callback's OnDestroy, SelectMaterialDialog::OnDestroy (as its window "
        "ends), passes the dialog itself, this, never null: without the check the same dialog is read.",
    "host/core/mesh_normals.cpp:295:early":
        "the one caller of a mesh's normals' Display in the tree, the normal-copy modifier's display, "
        "calls it only with a window (if (gw) before each call): the null window the check turns away "
        "never comes.",
    "engine/strokes/stroke_linking.cpp:279:const":
        "a bin whose cells would come out at 1 pixel or less takes the scan over every pair of "
        "groups instead of a grid, and the scan links the pieces as the grid does (the grid only "
        "leaves out pairs whose boxes do not meet, which the scan refuses too; "
        "CrowdedPiecesOfManyInstancesLinkAsThroughEveryPair holds the two to the same links): only "
        "the time differs.",
    "host/ui/controls.cpp:746:const":
        "the colour swatch's answer to WM_LBUTTONUP: the system drops a window procedure's answer "
        "to a mouse message (DispatchMessage's result is not read), and the one sender in the tree "
        "that could read it, the UI tests' SendMouse, drops it too.",
    "host/ui/host_windows.cpp:695:const":
        "the outer width of the stand-in host's pick window, a layout figure of the stand-in's own: "
        "its list fills the client area at either width, the module gets only the node picked, and "
        "no picture is made of that window.",
    "host/ui/parammap.cpp:468:drop":
        "a CC_COLOR_CHANGE comes only from a colour swatch, and no edit box of the same dialog shares "
        "its id: falling through, the edit-box case finds no match and breaks as the colour case did.",
    "host/ui/tex_dad.cpp:11:const":
        "the drag type of a map button with no map under it: the button starts a drag only when "
        "GetInstance, asked by that type, gives a map, and the manager gives one only when the type "
        "is TEXMAP_CLASS_ID and a map is there: 1, like 0, starts none.",
    "host/zhost/run_watch.cpp:61:drop":
        "the handle of the run's watch thread, made once a program: left open, it goes with the "
        "process, and nothing waits on it or counts handles.",
    "host/zhost/scene_curves.cpp:173:const":
        "the first argument is the time the point is read at, and the host's curves keep one set of "
        "points for all time (GetPoint reads pts_[i] whatever the time): tick 1 reads what tick 0 does.",
    "host/zhost/ui_command.cpp:161:const":
        "a timer without a window: the id asked for is ignored unless it names a timer of the thread "
        "already, and the ids handed out for such timers are never 1 (Wine's run down from 0x7FFF to "
        "0x100), so 1 asks for a new timer as 0 does; the id used after is the one answered.",
    "materials/mtl_render_element_rollout.cpp:70:bound":
        "the extra read is at the table's end, where the host's block has no entry and answers 0: "
        "a 0 leaves anyAlphaZone as it was.",
    "common/unix_side.cpp:76:const":
        "GetTempPathW answers 0 only on a failure it cannot meet (it falls back to the Windows "
        "folder) and never 1: a path with its drive and its trailing backslash is 3 characters at "
        "least, so n == 1 is never true and n == 0 never comes.",
    "modifiers/perspective_cam_mod.cpp:676:const":
        "the buffer holds 128 characters, the text is under 80, and the next line ends it at 127 "
        "whatever was written.",
    "materials/maps/reflection_map.cpp:379:const":
        "nothing asks a map for its channel: neither the host (its UV rollout asks the UVGen) nor "
        "the module, and with no base map the reflection map has no UVGen either.",
    "materials/maps/reflection_map_rollouts.cpp:55:const":
        "CB_GETCURSEL reads neither of its parameters (both are to be 0): a 1 in lParam answers "
        "the same selection.",
    "frame/curve_clipboard.cpp:86:field":
        "the holder has two references and the two lines after replace both, each releasing what "
        "it held: dropping them all first releases the same two, only a line earlier.",
    "common/wine_name.cpp:40:early":
        "Wine names no file only for an empty name, and the one caller passes the unix side's "
        "answer after \"no \", which begins with \"/\": the guard's case never comes.",
    "engine/edges/hidden_lines.cpp:495:drop":
        "the failure answers 0, on which the set-up frees every record at once (FreeObjects), this "
        "one with its half-filled list: what the line would clear is never read.",
    "lines/brush_preview.cpp:234:const":
        "the answer to WM_ERASEBKGND says only whether the background was erased: any value but "
        "0 says it was.",
    "host/core/obj_import.cpp:216:const":
        "kind is read only when ZeroIndex answers true, and ZeroIndex sets it on every such answer "
        "(the corner's part, 0 to 2); HugeIndex likewise: the first value is never read.",
    "materials/toon/toon_shading.cpp:547:drop":
        "the function puts the context's shadow switch back as it found it at its end (sc.shadow = "
        "shadows), and nothing between the dropped line and that end reads it: the light-colour "
        "deviation reads only the illumination already computed.",
}


# Seconds a whole program took on a loaded machine (load 20-40), for the order: a lane puts in
# its own clean runs' times as it measures them.
SECONDS = {"test_module_load": 1, "test_frame_ui": 9, "test_modifiers": 12, "test_host_ui": 14, "test_engine": 46,
           "test_materials": 82, "test_frame": 132, "test_lines": 155, "test_zhost_files": 300, "test_zhost": 400,
           "test_host_core": 400}


def reach(path, wide=False, measured=None):
    """The programs that reach the file: the area's own first (the likeliest to catch), then the
    others the quickest first."""
    best = max((p for p, _ in REACH if path.startswith(p)), key=len)
    more = [s for p, s in WIDE.items() if wide and path.startswith(p)]
    out = []
    for step in dict(REACH)[best] + (more[0] if more else []):
        if step not in out:
            out.append(step)

    def cost(step):
        exe, gfilter = step
        if measured and step in measured:
            return measured[step]
        whole = SECONDS.get(exe, 300)
        if not gfilter:
            return whole
        if exe in mutations.SLOW:
            # The suites that open windows take most of the program's time.
            return whole * (2 / 3 if gfilter == mutations.SLOW[exe] else 1 / 3)
        return whole / 10
    head = [st for st in out if st[0] == out[0][0]]
    return head + sorted([st for st in out if st not in head], key=cost)


def room(path):
    return path.split("/", 1)[0]


def sources(root=ROOT):
    out = []
    for r in ROOMS:
        for dirpath, dirs, files in os.walk(os.path.join(root, r)):
            dirs.sort()
            for f in sorted(files):
                if f.endswith((".cpp", ".c")):
                    rel = os.path.relpath(os.path.join(dirpath, f), root)
                    if not rel.startswith(SKIP):
                        out.append(rel)
    return out


# --- reading a line ---------------------------------------------------------------------

def mask(lines):
    """Each line with string and character literals and comments blanked to spaces, so that
    operators are found only in code (same lengths, same positions)."""
    out = []
    block = False
    for line in lines:
        s = list(line)
        i = 0
        n = len(s)
        while i < n:
            if block:
                if line.startswith("*/", i):
                    s[i] = s[i + 1] = " "
                    block = False
                    i += 2
                else:
                    s[i] = " "
                    i += 1
            elif line.startswith("//", i):
                for k in range(i, n):
                    s[k] = " "
                break
            elif line.startswith("/*", i):
                s[i] = s[i + 1] = " "
                block = True
                i += 2
            elif line[i] in "\"'":
                q = line[i]
                # Raw strings are rare here and never hold a quote of their kind.
                j = i + 1
                while j < n and line[j] != q:
                    j += 2 if line[j] == "\\" else 1
                for k in range(i + 1, min(j, n)):
                    s[k] = "_"
                i = j + 1
            else:
                i += 1
        out.append("".join(s))
    return out


def depths(masked):
    """The brace depth at the start of each line, namespaces' braces not counted."""
    stack, out = [], []
    for m in masked:
        out.append(sum(stack))
        opener = 0 if re.match(r'^\s*(namespace\b|extern\s+"C")', m) else 1
        for c in m:
            if c == "{":
                stack.append(opener)
            elif c == "}" and stack:
                stack.pop()
    return out


SAVE_LIKE = re.compile(r"(Save|Load|Clone|Copy|Message|Notify|Write|Read|Store|Restore|Serial|Json|Assign|operator=)",
                       re.I)
HEADER = re.compile(r"^[A-Za-z_~][\w:<>,*&\s~]*?\b([A-Za-z_]\w*(?:::[A-Za-z_~]\w*)*|operator\s*\S+)\s*\(")


def enclosing(masked, ds, i):
    """The name of the function a line lies in (the nearest header at depth 0 above it)."""
    for k in range(i, -1, -1):
        if ds[k] == 0 and masked[k][:1].strip() and not masked[k].startswith(("}", "#", "namespace")):
            m = HEADER.match(masked[k])
            return m.group(1) if m else ""
    return ""


def matching(m, start):
    """The index of the parenthesis closing the one at start, or -1 within the line."""
    d = 0
    for k in range(start, len(m)):
        if m[k] == "(":
            d += 1
        elif m[k] == ")":
            d -= 1
            if d == 0:
                return k
    return -1


def top_commas(m, a, b):
    """Positions of the commas at the top level between a and b (brackets and angle-free)."""
    d, out = 0, []
    for k in range(a, b):
        c = m[k]
        if c in "([{":
            d += 1
        elif c in ")]}":
            d -= 1
        elif c == "," and d == 0:
            out.append(k)
    return out


NOT_CALLS = {"if", "for", "while", "switch", "return", "sizeof", "catch", "defined", "alignof", "decltype",
             "static_assert", "_T", "L", "TEXT", "static_cast", "reinterpret_cast", "const_cast",
             "dynamic_cast", "assert"}
STATEMENT_START = re.compile(r"^\s*(return\b|break;|continue;|\+\+|--|\*?[A-Za-z_][\w.:\->\[\]]*\s*(\(|=|\+=|-=|\*=|/=|\|=|&=|\^=|<<=|>>=|\+\+|--|\.|->|\[))")
DECL_ONLY = re.compile(r"^\s*(const\s+)?[A-Za-z_][\w:<>]*[\s*&]+[A-Za-z_]\w*\s*;")
DECL = re.compile(r"^(const\s+)?[\w:<>]+[\s*&]+\w+(\s*=.*)?$")
EARLY = re.compile(r"^\s*if\s*\(.*\)\s*(return\b[^;]*|continue|break);\s*$")
INT = re.compile(r"(?<![\w.])(0x[0-9A-Fa-f]+|\d+)([uUlL]*)(?![\w.])")
FLOAT = re.compile(r"(?<![\w.])(\d+\.\d*|\.\d+)(f?)(?![\w.])")


def slips(lines, masked, ds, i):
    """Every slip at line i: (kind, new line, what)."""
    line, m = lines[i].rstrip("\n"), masked[i].rstrip("\n")
    code = m.strip()
    if not code or code.startswith("#") or ds[i] == 0 and not code.startswith(("if", "for")):
        # Preprocessor lines and anything at file level (declarations, headers): none.
        if not code or code.startswith("#") or ds[i] == 0:
            return []
    nl = "\n" if lines[i].endswith("\n") else ""
    out = []

    def at(a, b, new, kind, what):
        out.append((kind, line[:a] + new + line[b:] + nl, what))

    for mt in re.finditer(r"(?<=[\w)\]] )(<=|>=|<|>)(?= [\w(!\-*&.])", m):
        op = mt.group(1)
        a, b = mt.span(1)
        bound = {"<": "<=", "<=": "<", ">": ">=", ">=": ">"}[op]
        at(a, b, bound, "bound", f"{op} -> {bound}")
        flip = {"<": ">", "<=": ">=", ">": "<", ">=": "<="}[op]
        at(a, b, flip, "compare", f"{op} -> {flip}")
    for mt in re.finditer(r" (==|!=) ", m):
        op = mt.group(1)
        new = "!=" if op == "==" else "=="
        at(mt.start(1), mt.end(1), new, "compare", f"{op} -> {new}")
    for mt in re.finditer(r" (&&|\|\|) ", m):
        op = mt.group(1)
        new = "||" if op == "&&" else "&&"
        at(mt.start(1), mt.end(1), new, "andor", f"{op} -> {new}")
    for mt in INT.finditer(m):
        text, suffix = mt.group(1), mt.group(2)
        # Not a digit of a name, an array's size or a literal's own text (masked already).
        v = int(text, 16) if text.startswith("0x") else int(text)
        for new in ([v + 1, v - 1] if v > 0 else [v + 1]):
            t = hex(new) if text.startswith("0x") else str(new)
            at(mt.start(1), mt.end(1), t, "const", f"{text} -> {t}")
    for mt in FLOAT.finditer(m):
        text = mt.group(1)
        digits = [k for k, c in enumerate(text) if c.isdigit()]
        last = max(k for k in digits if text[k] != "0" or k == digits[0]) if any(text[k] != "0" for k in digits) else digits[-1]
        d = int(text[last])
        new = text[:last] + str(d + 1 if d < 9 else d - 1) + text[last + 1:]
        at(mt.start(1), mt.end(1), new, "const", f"{text} -> {new}")
    # Two neighbouring arguments of a call that lies whole on the line.
    for mt in re.finditer(r"([A-Za-z_]\w*)\s*\(", m):
        if mt.group(1) in NOT_CALLS or mt.group(1).isupper():
            continue
        open_ = mt.end() - 1
        close = matching(m, open_)
        if close < 0:
            continue
        commas = top_commas(m, open_ + 1, close)
        bounds = [open_ + 1] + [c + 1 for c in commas] + [close]
        args = [(bounds[k], bounds[k + 1] - (1 if k + 1 < len(bounds) - 1 else 0)) for k in range(len(bounds) - 1)]
        for k in range(len(args) - 1):
            (a0, a1), (b0, b1) = args[k], args[k + 1]
            x, y = line[a0:a1], line[b0:b1]
            xs, ys = x.strip(), y.strip()
            if xs and ys and xs != ys and not (DECL.match(xs) or DECL.match(ys)):
                new = line[:a0] + x.replace(xs, ys, 1) + "," + y.replace(ys, xs, 1) + line[b1:]
                out.append(("args", new + nl, f"{mt.group(1)}: {xs} <-> {ys}"))
    # Statements that lie whole on the line (not the tail of one started above).
    prev = masked[i - 1].strip() if i else ""
    whole = code.endswith(";") and code.count("(") == code.count(")") and \
        (not prev or prev.endswith((";", "{", "}", ":")) or re.match(r"^(if|for|while|else)\b.*\)$|^else$", prev))
    if whole:
        blank = line[:len(line) - len(line.lstrip())] + ";" + nl
        if EARLY.match(m):
            out.append(("early", blank, "early way out dropped"))
        elif STATEMENT_START.match(m) and not DECL_ONLY.match(m) and not code.startswith("return"):
            fn = enclosing(masked, ds, i)
            kind = "field" if SAVE_LIKE.search(fn) else "drop"
            out.append((kind, blank, f"statement dropped{' (in ' + fn + ')' if kind == 'field' else ''}"))
    return out


def rows_of(path, seed=SEED, root=ROOT):
    """The file's rows: lines picked by a seeded shuffle of the lines where a slip fits, a slip
    of the line picked by the same generator."""
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        lines = f.readlines()
    masked = mask(lines)
    ds = depths(masked)
    eligible = []
    for i in range(len(lines)):
        s = slips(lines, masked, ds, i)
        if s:
            eligible.append((i, s))
    code_lines = sum(1 for m in masked if m.strip())
    want = max(MIN_ROWS, math.ceil(code_lines / LINES_PER_ROW))
    rng = random.Random(f"{seed}:{path}")
    rng.shuffle(eligible)
    rows = []
    for i, s in eligible[:want]:
        kinds = sorted({k for k, _, _ in s}, key=KINDS.index)
        kind = rng.choice(kinds)
        _, new, what = rng.choice([x for x in s if x[0] == kind])
        rows.append({"id": f"{path}:{i + 1}:{kind}", "file": path, "room": room(path), "line": i + 1,
                     "kind": kind, "old": lines[i], "new": new, "what": what})
    return rows


def all_rows(seed=SEED, root=ROOT):
    """Every row in run order: round-robin over the rooms, then over each room's files, a
    file's first row before any file's second."""
    per_room = {r: [] for r in ROOMS}
    for p in sources(root):
        per_room[room(p)].append(rows_of(p, seed, root))
    order = []
    depth = max(len(rs) for files in per_room.values() for rs in files)
    for d in range(depth):
        queues = {r: [rs[d] for rs in files if d < len(rs)] for r, files in per_room.items()}
        while any(queues.values()):
            for r in ROOMS:
                if queues[r]:
                    order.append(queues[r].pop(0))
    return order


# --- results ----------------------------------------------------------------------------

def read_results():
    """The last result of each (round, id)."""
    out = {}
    if os.path.exists(RESULTS):
        with open(RESULTS, encoding="utf-8") as f:
            for line in f:
                if line.strip():
                    r = json.loads(line)
                    if r["file"].startswith(SKIP):
                        continue
                    out[(r.get("round", "first"), r["id"])] = r
    return out


def append_result(r):
    with open(RESULTS, "a", encoding="utf-8") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        f.write(json.dumps(r, ensure_ascii=False) + "\n")
        f.flush()
        fcntl.flock(f, fcntl.LOCK_UN)


def status_of(r, notes=True):
    s = r["status"]
    if notes and s == "survived" and r["id"] in EQUIVALENT:
        return "equivalent"
    return s


def report():
    res = read_results()
    rounds = sorted({k[0] for k in res}, key=lambda x: (x != "first", x))
    heads = ["planted", "caught", "survived", "equivalent", "no build", "n/a"]
    parts = ["# One-line slips over the whole tree\n",
             "Written by `scripts/probe/sweep.py report` from sweep_results.jsonl. Caught rate = caught / "
             "(caught + survived): rows that do not compile and equivalent rows left out.\n"]
    firsts = {k[1]: r for k, r in res.items() if k[0] == "first"}
    # The first run as it came out; then with the equivalence arguments and any later round's
    # results (the first run's survivors planted again after new tests).
    tables = [("first run, as it came out", firsts, False)]
    later = dict(firsts)
    for rnd in rounds[1:]:
        later.update({k[1]: r for k, r in res.items() if k[0] == rnd})
    tables.append(("after: equivalence arguments and the survivors planted again"
                   + (f" (rounds {', '.join(rounds[1:])})" if rounds[1:] else ""), later, True))
    for title, rows, notes in tables:
        parts.append(f"\n## Per room, {title}\n")
        parts.append("| room | " + " | ".join(heads) + " | caught rate |")
        parts.append("|---|" + "---|" * (len(heads) + 1))
        total = {h: 0 for h in heads}
        for rm in ROOMS:
            c = {h: 0 for h in heads}
            for r in rows.values():
                if r["room"] == rm:
                    st = status_of(r, notes)
                    c["planted"] += 1
                    c[st if st in c else "n/a"] += 1
            for h in heads:
                total[h] += c[h]
            parts.append(f"| {rm} | " + " | ".join(str(c[h]) for h in heads) + f" | {rate(c)} |")
        parts.append("| all | " + " | ".join(str(total[h]) for h in heads) + f" | {rate(total)} |")
    latest = dict(firsts)
    for rnd in rounds[1:]:
        latest.update({k[1]: r for k, r in res.items() if k[0] == rnd})
    files = {}
    for r in latest.values():
        files.setdefault(r["file"], []).append(status_of(r))
    parts.append("\n## Per file (latest result of each row)\n")
    parts.append("| file | rows | caught | survived | equivalent | no build |")
    parts.append("|---|---|---|---|---|---|")
    for f in sorted(files):
        s = files[f]
        parts.append(f"| {f} | {len(s)} | {s.count('caught')} | {s.count('survived')} | {s.count('equivalent')} | "
                     f"{s.count('no build')} |")
    surv = [r for r in latest.values() if status_of(r) in ("survived", "equivalent")]
    parts.append("\n## Survivors and equivalent rows (latest)\n")
    parts.append("| id | slip | now |")
    parts.append("|---|---|---|")
    for r in sorted(surv, key=lambda r: r["id"]):
        note = EQUIVALENT.get(r["id"], "")
        parts.append(f"| {r['id']} | `{r['old'].strip()}` -> `{r['new'].strip()}` | {status_of(r)}"
                     f"{': ' + note if note else ''} |")
    with open(SUMMARY, "w", encoding="utf-8") as f:
        f.write("\n".join(parts) + "\n")
    print("\n".join(parts[:40]))


def rate(c):
    n = c["caught"] + c["survived"]
    return f"{100.0 * c['caught'] / n:.1f} %" if n else "-"


# --- lanes ------------------------------------------------------------------------------

def git(*args, cwd=ROOT):
    return subprocess.run(["git", "-C", cwd, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def lane_dir(k):
    return os.path.join(ROOT, "build", "sweep", f"lane{k}")


def lane_prefix(k):
    return os.path.join(lane_dir(k), "src", "build", "x64-2013", "sweep-prefix")


def make_lane(k, commit):
    """A tree of the commit's sources with a configured and built x64-2013 build of its own."""
    d = lane_dir(k)
    stamp = os.path.join(d, ".commit")
    # (A lane of an earlier commit serves while nothing but this probe's own files changed since.)
    had = open(stamp).read().strip() if os.path.exists(stamp) else ""
    src = os.path.join(d, "src")
    changed = git("diff", "--name-only", "--no-renames", had, commit, "--", ".", ":!scripts/probe") if had else None
    if changed is None or changed.returncode != 0 or not os.path.isdir(src):
        subprocess.run(["rm", "-rf", src], check=True)
        os.makedirs(src)
        subprocess.run(f"git -C {shlex.quote(ROOT)} archive {commit} | tar -x -C {shlex.quote(src)}",
                       shell=True, check=True)
    elif changed.stdout.split():
        # Only the files that changed are written (stamped now, so that the build sees them
        # newer than its objects): the lane's build goes on from where it was.
        names = changed.stdout.split()
        there = set(git("ls-tree", "-r", "--name-only", commit, "--", *names).stdout.split())
        for n in names:
            if n not in there and os.path.lexists(os.path.join(src, n)):
                os.remove(os.path.join(src, n))
        if there:
            subprocess.run(f"git -C {shlex.quote(ROOT)} archive {commit} -- {' '.join(shlex.quote(n) for n in there)}"
                           f" | tar -x -m -C {shlex.quote(src)}", shell=True, check=True)
    with open(stamp, "w") as f:
        f.write(commit + "\n")
    r = subprocess.run(["bash", "-c", "source scripts/common.sh && configure_build x64-2013 x86_64 2013 && "
                        "jobs=${JOBS:-3} build x64-2013"], cwd=src)
    if r.returncode != 0:
        raise SystemExit(f"sweep: lane {k}'s build failed")
    return src


class Lane(mutations.Session):
    """A lane's build and its test runs (under the Wine session it was started in)."""

    def __init__(self, src, timeout):
        super().__init__(os.path.join(src, "build", "x64-2013"), timeout, False)
        self.src = src
        self.objects = self.object_targets()
        self.clean = {}  # (exe, filter) -> (seconds, failing tests) on the clean sources
        self.clean_obj = {}

    def object_targets(self):
        p = subprocess.run(["ninja", "-C", self.build, "-t", "targets", "all"], stdout=subprocess.PIPE, text=True)
        out = {}
        for line in p.stdout.splitlines():
            t = line.split(":")[0]
            m = re.match(r"(?:.*/)?CMakeFiles/[^/]+\.dir/(.+\.(?:cpp|c))\.obj$", t)
            if m:
                rel = m.group(1)
                if rel.startswith("host/") or os.path.exists(os.path.join(self.src, rel)):
                    out.setdefault(rel, []).append(t)
                else:
                    # host/ targets are in the host folder's own CMakeFiles, with paths relative to it.
                    out.setdefault("host/" + rel, []).append(t)
        return out

    def targets_for(self, path):
        return [t for rel, ts in self.objects.items() if rel == path or rel == path.split("/", 1)[-1] and
                path.startswith("host/") for t in ts]

    def ninja(self, targets):
        p = subprocess.run(["ninja", "-C", self.build, "-j", os.environ.get("JOBS", "3"), *targets],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        return p.returncode == 0, p.stdout

    def digest(self, targets):
        h = hashlib.sha256()
        for t in targets:
            with open(os.path.join(self.build, t), "rb") as f:
                h.update(f.read())
        return h.hexdigest()

    def timed(self, exe, gfilter):
        start = time.time()
        failed = self.run(exe, gfilter)
        return time.time() - start, failed


def lane_main(args):
    k = args.lane
    src = lane_dir(k) + "/src"
    lane = Lane(src, args.timeout)
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    todo = pick_rows(args)
    claims = os.path.join(ROOT, "build", "sweep", "claims")
    deadline = time.time() + args.minutes * 60 if args.minutes else None
    while True:
        if deadline and time.time() > deadline:
            print(f"lane {k}: time is up", flush=True)
            return 0
        row = claim(todo, claims, args.round)
        if row is None:
            return 0
        r = probe(row, lane, args)
        r.update({"round": args.round, "commit": args.commit})
        append_result(r)
        print(f"lane {k}: {row['id']} {row['what']}: {r['status']} {r.get('by', '')} ({r['seconds']:.0f} s)",
              flush=True)


def claim(todo, claims, rnd):
    with open(claims, "a+", encoding="utf-8") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        f.seek(0)
        taken = set(f.read().split())
        done = {k[1] for k in read_results() if k[0] == rnd}
        for row in todo:
            if row["id"] not in taken and row["id"] not in done:
                f.write(row["id"] + "\n")
                f.flush()
                return row
    return None


def probe(row, lane, args):
    start = time.time()
    path = os.path.join(lane.src, row["file"])
    out = {k: row[k] for k in ("id", "file", "room", "line", "kind", "what", "old", "new")}
    with open(path, "rb") as f:
        original = f.read()
    lines = original.decode("utf-8").splitlines(keepends=True)
    if lines[row["line"] - 1] != row["old"]:
        out.update(status="n/a", by="the line is no longer in the file", seconds=0.0)
        return out
    objs = lane.targets_for(row["file"])
    try:
        if objs and row["file"] not in lane.clean_obj:
            ok, _ = lane.ninja(objs)
            lane.clean_obj[row["file"]] = lane.digest(objs) if ok else None
        lines[row["line"] - 1] = row["new"]
        with open(path, "wb") as f:
            f.write("".join(lines).encode("utf-8"))
        if objs:
            ok, log = lane.ninja(objs)
            if not ok:
                errors = [l for l in log.splitlines() if "error" in l][:2]
                out.update(status="no build", by="; ".join(errors)[:300], seconds=time.time() - start)
                return out
            if lane.digest(objs) == lane.clean_obj.get(row["file"]):
                out.update(status="equivalent", by="the object is the clean one byte for byte",
                           seconds=time.time() - start)
                return out
        built = set()
        for exe, gfilter in reach(row["file"], args.wide, {k: v[0] for k, v in lane.clean.items()}):
            if exe not in built:
                ok, log = lane.cmake_build([exe])
                if not ok:
                    errors = [l for l in log.splitlines() if "error" in l][:2]
                    out.update(status="no build", by=f"{exe}: " + "; ".join(errors)[:300], seconds=time.time() - start)
                    return out
                built.add(exe)
            base = lane.clean.get((exe, gfilter))
            if base is None:
                # Measured on the clean program once: its time sets the limit, its own failures
                # (a flaky case on a loaded machine) do not count against a slip.
                with open(path, "wb") as f:
                    f.write(original)
                lane.cmake_build([exe])
                secs, failed = lane.timed(exe, gfilter)
                base = lane.clean[(exe, gfilter)] = (secs, set(failed[1]) if failed else set())
                with open(path, "wb") as f:
                    f.write("".join(lines).encode("utf-8"))
                lane.cmake_build([exe])
            lane.timeout = int(max(180, 4 * base[0]))
            failed = lane.run(exe, gfilter)
            if failed and not (failed[1] and set(failed[1]) <= base[1]):
                names = [n for n in failed[1] if n not in base[1]]
                # A case that fails once on a loaded machine (a race, a time limit) is no catch:
                # the failing cases run again, and only a second failure counts.
                if names and not lane.run(exe, ":".join(names)):
                    out.setdefault("flaky", []).extend(names)
                    continue
                by = f"{exe}: {names[0] if names else failed[0]}"
                out.update(status="caught", by=by, seconds=time.time() - start)
                return out
        out.update(status="survived", by="", seconds=time.time() - start)
        return out
    finally:
        with open(path, "wb") as f:
            f.write(original)


def pick_rows(args):
    rows = all_rows(args.seed, lane_dir(args.lane) + "/src" if args.lane is not None else ROOT)
    if args.again:
        prior = read_results()
        keep = {k[1] for k, r in prior.items() if k[0] == "first" and status_of(r) == args.again}
        rows = [r for r in rows if r["id"] in keep]
    if args.rooms:
        rows = [r for r in rows if r["room"] in args.rooms.split(",")]
    if args.files:
        rows = [r for r in rows if r["file"] in args.files]
    return rows


def lane_args(args, argv):
    """The run's arguments as its lanes take them: the files right after the lane's own
    positionals (argparse takes positionals in one run: files after the options were refused)."""
    return list(args.files) + [a for a in argv[1:] if a not in args.files]


def run(args, argv):
    commit = git("rev-parse", "HEAD").stdout.strip()
    if git("status", "--porcelain", "--", *ROOMS).stdout.strip():
        print("sweep: the rooms' sources differ from HEAD: the lanes take HEAD's", file=sys.stderr)
    os.makedirs(os.path.join(ROOT, "build", "sweep"), exist_ok=True)
    open(os.path.join(ROOT, "build", "sweep", "claims"), "w").close()
    for k in range(args.lanes):
        make_lane(k, commit)
    procs = []
    for k in range(args.lanes):
        prefix = lane_prefix(k)
        # A server of the lane's own prefix left by a run that was stopped would hold the
        # prefix's lock: the start would wait for its end for ever.
        inner = ("source scripts/common.sh; wine_env {prefix}; wineserver -k 2>/dev/null; wine_start; "
                 "{py} {me} lane {k} {commit} {args}; s=$?; "
                 "wineserver -k || true; exit $s").format(
            prefix=shlex.quote(prefix), py=shlex.quote(sys.executable), me=shlex.quote(os.path.abspath(__file__)),
            k=k, commit=commit, args=" ".join(shlex.quote(a) for a in lane_args(args, argv)))
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "bash", "-c", inner]
        procs.append(subprocess.Popen(cmd, cwd=os.path.join(lane_dir(k), "src"), start_new_session=True))
    try:
        for p in procs:
            p.wait()
    except KeyboardInterrupt:
        for p in procs:
            os.killpg(p.pid, signal.SIGTERM)
        for p in procs:
            p.wait()
        # The lanes' servers are not in their groups: they would outlive the run.
        for k in range(args.lanes):
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=lane_prefix(k)),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    report()
    return 0


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = ap.add_subparsers(dest="cmd", required=True)
    for name in ("list", "run", "lane", "report"):
        p = sub.add_parser(name)
        p.add_argument("--seed", type=int, default=SEED)
        if name == "lane":
            p.add_argument("lane", type=int)
            p.add_argument("commit")
        if name in ("run", "lane"):
            p.add_argument("--lanes", type=int, default=2)
            p.add_argument("--minutes", type=float, default=0, help="stop starting rows after this long")
            p.add_argument("--again", choices=["survived"], help="plant the first run's rows of this result again")
            p.add_argument("--round", default="first", help="the name the results are filed under")
            p.add_argument("--timeout", type=int, default=600)
            p.add_argument("--wide", action="store_true", help="a survivor runs every module test program")
        if name in ("list", "run", "lane"):
            p.add_argument("--rooms", default="")
            p.add_argument("files", nargs="*" if name != "lane" else "*", default=[])
    args = ap.parse_args(argv)
    if args.cmd == "list":
        rows = [r for r in all_rows(args.seed) if (not args.files or r["file"] in args.files) and
                (not args.rooms or r["room"] in args.rooms.split(","))]
        for r in rows:
            print(f"{r['id']}: {r['what']}\n    - {r['old'].strip()}\n    + {r['new'].strip()}")
        print(f"{len(rows)} rows in {len({r['file'] for r in rows})} files", file=sys.stderr)
        return 0
    if args.cmd == "report":
        report()
        return 0
    if args.cmd == "lane":
        if args.again and args.round == "first":
            args.round = "again"
        return lane_main(args)
    if args.again and args.round == "first":
        args.round = "again"
    return run(args, ["run"] + argv[1:] if argv[0] != "run" else argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
