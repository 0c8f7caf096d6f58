#!/usr/bin/env python3
"""Plants known faults in the line engine, the materials, the modifiers, the line effect, the
frame and the stand-in host, one at a time, and reports which test catches each.

For each fault the source text is replaced, only the test executables that fault names are
rebuilt (cmake --build ... --target), and they run in order, fastest first, until one fails.
The file is written back afterwards whatever happens (a failed build, Ctrl-C, an exception)
and checked clean with git. Run from a worktree with a configured x64-2013 build, clean
sources and an X display or none (it starts its own display and Wine session):

    scripts/probe/mutations.py                  # every fault
    scripts/probe/mutations.py --only E3,T9     # some of them
    scripts/probe/mutations.py --list           # the table without running anything

Results: caught (by the executable and the first failing test), missed, equivalent (missed,
and shown elsewhere to change nothing: see its note), does not apply (the text is not in the
file: the code moved, fix the entry) or does not compile.
"""

import argparse
import dataclasses
import os
import re
import shlex
import signal
import subprocess
import sys
import time
from dataclasses import dataclass, field

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# Suites that open windows and take most of their executable's time run after the rest, so
# a fault the quick suites catch costs little; together the two parts run every test.
SLOW = {
    "test_materials": "ToonRollouts.*:StrokeRollouts.*:MtlExRolloutTest.*:StrokePresets.*",
    "test_lines": "DetailPages.*:BrushEditors.*:LineRollout.*:LinesetRollouts.*",
    "test_zhost": "SceneFileRoundTrip.*:ZhostUi.*:ZhostRun.*:ZhostCurves.*",
}


def split(exe):
    if exe not in SLOW:
        return [(exe, None)]
    return [(exe, "-" + SLOW[exe]), (exe, SLOW[exe])]


def steps(*exes):
    return [s for e in exes for s in split(e)]


ENGINE = steps("test_engine", "test_lines", "test_zhost", "test_zhost_files")
MATERIALS = steps("test_materials", "test_lines", "test_zhost", "test_zhost_files")
MODIFIERS = steps("test_modifiers", "test_lines", "test_zhost", "test_zhost_files")
HOST = steps("test_host_core", "test_zhost", "test_zhost_files", "test_materials")
# The brushes' settings are drawn by the line engine: its tests reach them too.
LINES = steps("test_lines", "test_engine", "test_zhost", "test_zhost_files")
FRAME = steps("test_frame", "test_lines", "test_zhost", "test_zhost_files")


@dataclass
class Fault:
    id: str
    area: str
    file: str
    what: str
    # (text, replacement, occurrences): the text must occur exactly that often.
    edits: list
    tests: list
    note: str = ""
    variant: bool = False  # another reading of a fault above, counted apart
    equivalent: bool = False  # shown to change nothing anyone can see: missing it is expected


def one(find, replace, count=1):
    return (find, replace, count)


# The scripts' own tests are shell scripts (a "script:" entry, run with bash from the checkout).
SCRIPTS = [("script:tests/scripts/run_signals.sh", None), ("script:tests/scripts/run_script.sh", None)]
# Every test program and script, for a fault not yet known to be caught anywhere.
EVERY = steps("test_host_core", "test_zhost", "test_zhost_files", "test_frame", "test_module_load", "test_lines",
              "test_materials", "test_engine", "test_modifiers", "test_host_ui", "test_frame_ui") + SCRIPTS

# Each area's folder and the tests that should catch its faults, in the order they run.
AREAS = {
    "edges": ("engine/edges", ENGINE),
    "strokes": ("engine/strokes", ENGINE),
    "output": ("engine/output", ENGINE),
    "toon": ("materials/toon", MATERIALS),
    "maps": ("materials/maps", MATERIALS),
    "modifiers": ("modifiers", MODIFIERS),
    "host": ("host", HOST),
    "lines": ("lines", LINES),
    "frame": ("frame", FRAME),
    "scripts": ("scripts", SCRIPTS),
}


def fault(id, area, name, what, edits):
    folder, tests = AREAS[area]
    return Fault(id, area, f"{folder}/{name}", what, edits, tests)


# The whole-file writes the host and the module share: either's writers' suites, then both
# areas' programs.
def whole_file(id, what, edits):
    return Fault(id, "common", "common/whole_file.cpp", what, edits,
                 WRITES_FRAME + WRITES_HOST + FRAME + HOST)


# The writers' own suites, run before the area's whole programs.
WRITES_FRAME = [("test_frame", "ModuleFileWrites.*:TextFileBytes.*")]
WRITES_HOST = [("test_host_core", "WholeFile*")]
WRITES_ZHOST = [("test_zhost_files", "FailedWrites.*")]
REPEATS = [("test_engine", "ObjectEdges.*")]


def writers_first(f, quick):
    return dataclasses.replace(f, tests=quick + f.tests)
# The checks of a run's files are tested through zhost runs and the command line alone.
def zhost_files(f):
    return dataclasses.replace(f, tests=[("test_zhost_files", "RunFiles.*:LostOutput.*"), ("test_zhost", "CommandLines.*")])


FAULTS = [
    # edges
    fault("E1", "edges", "object_edges.cpp", "border owner taken from the back face",
          [one("owner = f1 == -1 || !(cls[f0] & FACE_BACK) ? f0 : f1;",
               "owner = f1 == -1 || (cls[f0] & FACE_BACK) ? f0 : f1;")]),
    fault("E2", "edges", "object_edges.cpp", "outline probe offset 0.01 -> 0.1 px",
          [one("(sb.y - sa.y) * 0.01f / len, (sa.x - sb.x) * 0.01f / len",
               "(sb.y - sa.y) * 0.1f / len, (sa.x - sb.x) * 0.1f / len")]),
    fault("E3", "edges", "intersection_edges.cpp", "parallel test 0.99999 -> 0.9999",
          [one("nl.Length() * nm.Length() * 0.99999f", "nl.Length() * nm.Length() * 0.9999f")]),
    fault("E4", "edges", "intersection_edges.cpp", "corner speck < 0.05 -> < 0.005 px",
          [one("if (len < 0.05f) {", "if (len < 0.005f) {")]),
    fault("E5", "edges", "intersection_edges.cpp",
          "self-intersection skips faces sharing one vertex",
          [one("if (self && SharedVertices(fl, fm) > 1) continue;",
               "if (self && SharedVertices(fl, fm) > 0) continue;")]),
    fault("E6", "edges", "intersection_edges.cpp",
          "owner = the higher line-set index",
          [one("ownerL = f == gs ? refL : f < gs;", "ownerL = f == gs ? refL : f > gs;")]),
    fault("E7", "edges", "hidden_lines.cpp", "samples 1.5 -> 1 per pixel",
          [one("const float want = 1.5f * (b - a).Length();",
               "const float want = 1.0f * (b - a).Length();")]),
    fault("E8", "edges", "hidden_lines.cpp",
          "depth margin 1/100 -> 1/10 px (parallel and perspective)",
          [one("std::sqrt(std::fabs(1e-4f / pixelArea))", "std::sqrt(std::fabs(1e-2f / pixelArea))"),
           one("std::sqrt(std::fabs(1e-4f * S.z * S.z / pixelArea))",
               "std::sqrt(std::fabs(1e-2f * S.z * S.z / pixelArea))")]),
    # strokes
    fault("S1", "strokes", "stroke_linking.cpp",
          "tie rule dropped (an equal cost never takes the end)",
          [one("if (!take && Q == cost_[i]) {", "if (false) {")]),
    fault("S2", "strokes", "stroke_linking.cpp", "sideways weight 8 -> 4",
          [one("Q *= 1 + 8 * (", "Q *= 1 + 4 * (")]),
    fault("S3", "strokes", "stroke_linking.cpp", "self-closing bar 2*gap -> gap",
          [one("if (hi - lo > 2 * gapLen) break;", "if (hi - lo > gapLen) break;")]),
    fault("S4", "strokes", "stroke_linking.cpp", "short-piece direction fix 5 -> 2 px",
          [one("if (!(piece.length < 5) ||", "if (!(piece.length < 2) ||"),
           one("if (M > 5) {", "if (M > 2) {"),
           one("((M - 5) / next.length)", "((M - 2) / next.length)")]),
    fault("S5", "strokes", "stroke_drawing.cpp", "noise ignores its start phase",
          [one("Frac(done / p.noisePeriod + p.noisePhaseStart) * kTwoPi",
               "Frac(done / p.noisePeriod) * kTwoPi")]),
    fault("S6", "strokes", "stroke_drawing.cpp", "unit seed 10000 -> 1000",
          [one("visibility_ * 10000", "visibility_ * 1000")]),
    fault("S7", "strokes", "stroke_drawing.cpp",
          "end overshoot uses the start's random length",
          [one("const float G = (lat.SmoothValue2(222, 814)", "const float G = (lat.SmoothValue2(814, 222)")]),
    fault("S8", "strokes", "draw_context.cpp", "coverage summed inside one stroke",
          [one("      if (coverage > f.coverage) {\n"
               "        f.coverage = coverage;\n"
               "        f.depth = depth;\n"
               "      } else if (coverage == f.coverage && depth < f.depth) {\n"
               "        f.depth = depth;\n"
               "      }\n",
               "      if (coverage > f.coverage) {\n"
               "        f.depth = depth;\n"
               "      } else if (coverage == f.coverage && depth < f.depth) {\n"
               "        f.depth = depth;\n"
               "      }\n"
               "      f.coverage += coverage;\n")]),
    fault("S9", "strokes", "draw_context.cpp", "turn fill cos 0.99 -> 0.9",
          [one("prevDirY_ < 0.99f &&", "prevDirY_ < 0.9f &&")]),
    fault("S10", "strokes", "brush_texture_cache.cpp",
          "tip image centre shifted half a texel",
          [one("const float c = float(sizeMinus1_) * 0.5f;", "const float c = float(size_) * 0.5f;")]),
    # toon
    fault("T1", "toon", "toon_shading.cpp", "highlight ceiling not eased",
          [one("1.0f : 1.0f - (1.0f - L) * (1.0f - L);", "1.0f : L;")]),
    fault("T2", "toon", "toon_shading.cpp", "rim k = 1-t^3 -> 1-t^2",
          [one("const float k = 1.0f - t * t * t;", "const float k = 1.0f - t * t;")]),
    fault("T3", "toon", "toon_shading.cpp", "transparency not divided out of the base",
          [one("    if (ip.baseTransp[k] != 1.0f && ip.baseTransp[k] != 0.0f) ip.baseColor[k] /= 1.0f - ip.baseTransp[k];",
               "    (void)k;")]),
    fault("T4", "toon", "toon_shading.cpp",
          "partial-coverage shadow blend ignores coverage",
          [one("C += (shadowColor * c - C) * g;", "C += (shadowColor - C) * g;")]),
    fault("T5", "toon", "mtl_shader.cpp", "squash height 0.75 -> 0.5",
          [one("(1.0f - 0.75f * q)", "(1.0f - 0.5f * q)")]),
    fault("T6", "toon", "mtl_shader.cpp", "lobe cap 3 -> 2",
          [one("std::min(1.0f / std::sqrt(root), 3.0f) : 3.0f)",
               "std::min(1.0f / std::sqrt(root), 2.0f) : 2.0f)")]),
    fault("T7", "toon", "toon_mtl_update.cpp", "squash not eased",
          [one("squashAmount = 1.0f - (1.0f - c_.hiSquash) * (1.0f - c_.hiSquash);",
               "squashAmount = c_.hiSquash;")]),
    fault("T8", "toon", "toon_mtl.h", "zone-count chunk 0x2000 -> 0x2001",
          [one("kMtlChunkZoneCount = 0x2000", "kMtlChunkZoneCount = 0x2001")]),
    fault("T9", "toon", "zone.h", "zone stroke-count chunk 0x2000 -> 0x2010",
          [one("kZoneChunkStrokeCount = 0x2000", "kZoneChunkStrokeCount = 0x2010")]),
    fault("T10", "toon", "toon_mtl.h", "hiSharp id 6 -> 26 (collides with extMaterial)",
          [one("kMtlHiSharp = 6,", "kMtlHiSharp = 26,")]),
    # maps
    fault("M1", "maps", "stroke_pattern.cpp", "colour seed 19899 -> 7",
          [one("(seed * 2061u + 19899u)", "(seed * 2061u + 7u)")]),
    fault("M2", "maps", "stroke_pattern.cpp", "angle x0.99 dropped",
          [one("c.angleRnd * 0.99f * kDegToRad", "c.angleRnd * kDegToRad")]),
    # modifiers
    fault("D1", "modifiers", "perspective_mapping.cpp", "orthographic B dropped",
          [one("    B_ = camState_.tdist * std::tan(camState_.fov * 0.5f);\n", "")]),
    fault("D2", "modifiers", "perspective_mapping.cpp", "the other Bezier root",
          [one("s = (p0 + std::sqrt(", "s = (p0 - std::sqrt(")]),
    fault("D3", "modifiers", "perspective_mapping.cpp",
          "blend starts at falloff instead of falloff/2",
          [one("const float h = falloff_ * 0.5f;", "const float h = falloff_;", 2)]),
    fault("D4", "modifiers", "normal_copy.h", "base chunk 0x1000 -> 0x1001",
          [one("kNcBaseChunk = 0x1000", "kNcBaseChunk = 0x1001")]),
    fault("D5", "modifiers", "perspective_cam_mod.h", "switch-point count chunk 0x4000 -> 0x4002",
          [one("kPcCountChunk = 0x4000", "kPcCountChunk = 0x4002")]),
    fault("D6", "modifiers", "perspective_cam_mod.cpp", "start offset H sign",
          [one("startOffset_[0] = -offH;", "startOffset_[0] = offH;")]),
    fault("D7", "modifiers", "switch_point.cpp", "offsetV read from offsetH",
          [one("block_->GetValue(kSwOffsetV, t, e.offsetV, valid);",
               "block_->GetValue(kSwOffsetH, t, e.offsetV, valid);")]),
    # third round
    fault("E06", "edges", "bucket_grid.cpp", "clipped quadrilateral bounds its group by 3 corners",
          [one("if (n == 4 || !narrow) {", "if (!narrow) {")]),
    fault("E11", "edges", "hidden_lines.cpp", "point on the third edge counted inside",
          [one("return cx * ay - cy * ax > 0;", "return cx * ay - cy * ax >= 0;")]),
    fault("E17", "edges", "intersection_edges.cpp", "bucket barely above a face's plane skipped",
          [one("return lo > reach || hi < -reach;", "return lo > reach || hi < reach;")]),
    fault("E19", "edges", "object_edges.cpp", "edge of three faces pairs the last open face",
          [one("if (p >= k && (best < 0 || p < best)) best = p;",
               "if (p >= k && (best < 0 || p > best)) best = p;")]),
    fault("S04", "strokes", "stroke_linking.cpp", "wide pieces never offered to each other",
          [one("if (!box_[items[j]].IsEmpty() && Meets(a, box_[items[j]])) add(g, items[j]);",
               "if (!box_[items[j]].IsEmpty() && (bin.grid < 0 || !grids_[bin.grid].isWide[j]) &&\n"
               "                Meets(a, box_[items[j]])) add(g, items[j]);")]),
    fault("S05", "strokes", "stroke_linking.cpp", "depth limit exclusive",
          [one("if (std::fabs(pv.z[eV] - pg.z[eG]) > c) continue;",
               "if (std::fabs(pv.z[eV] - pg.z[eG]) >= c) continue;")]),
    fault("S11", "strokes", "stroke_drawing.cpp", "dash landing on a whole period wraps to 0",
          [one("return r == 0.0f ? period : r;", "return r;")]),
    fault("S12", "strokes", "stroke_drawing.cpp", "tip stretch random swings twice as far",
          [one("(lat.SmoothValue2(29318, 814) + 1.0f) * 0.5f * p.stretchRnd)",
               "(lat.SmoothValue2(29318, 814) + 1.0f) * p.stretchRnd)")]),
    fault("S14", "strokes", "draw_context.cpp", "piece of no length reaches the canvas",
          [one("return c.len > 0.0f && c.len < kLongestPiece;", "return c.len >= 0.0f && c.len < kLongestPiece;")]),
    fault("S16", "strokes", "noise_lattice.cpp", "vertical tile factors swapped",
          [one("uint32_t(std::abs(wy)) * (wy > 0 ? 19u : 127u);", "uint32_t(std::abs(wy)) * (wy > 0 ? 127u : 19u);")]),
    fault("O09", "output", "file_output.cpp", "vector joining tolerance 0.01 -> 0.1",
          [one("image.tolerance = 0.01f;", "image.tolerance = 0.1f;")]),
    # third round: the toon material, the stroke pattern and the host
    fault("T03", "toon", "mtl_shader.cpp", "a negative light lowers the light sum",
          [one("lightSum += std::fabs(Mean(c));", "lightSum += Mean(c);")]),
    fault("T06", "toon", "toon_shading.cpp", "a negative zone weight does not weigh",
          [one("if (zp.weight[i] != 0.0f) ++weighing, alone = i;", "if (zp.weight[i] > 0.0f) ++weighing, alone = i;")]),
    fault("T07", "toon", "toon_shading.cpp", "stroke caches cleared by the last zone's strokes only",
          [one("strokes = strokes || (z && z->GetStrokeCount() > 0);", "strokes = (z && z->GetStrokeCount() > 0);")]),
    fault("P01", "maps", "stroke_pattern.cpp", "overlapping strokes take the larger coverage",
          [one("coverage = 1.0f - (1.0f - q) * (1.0f - coverage);", "coverage = std::max(coverage, q);")]),
    fault("P02", "maps", "stroke_pattern.cpp", "hue variation at full amount",
          [one("float h = hsv.r + dR * 0.5f, s = hsv.g + dG, v = hsv.b + dB;",
               "float h = hsv.r + dR, s = hsv.g + dG, v = hsv.b + dB;")]),
    fault("P03", "maps", "stroke_pattern.cpp", "vertical position random from the horizontal amount",
          [one("const float dy = ((Unit(s2) - 0.5f) * c.vRnd * 0.01f", "const float dy = ((Unit(s2) - 0.5f) * c.hRnd * 0.01f")]),
    fault("P04", "maps", "stroke_pattern.cpp", "narrowed strokes keep the full width's rim",
          [one("  if (dw < 0.0f) d = 1.0f - (1.0f - d) * (dw + 1.0f);\n", "")]),
    fault("P06", "maps", "stroke_pattern.cpp", "alpha damping over the half length only",
          [one("const float p = -along / (hl + hw);", "const float p = -along / hl;")]),
    fault("P09", "maps", "stroke_pattern.cpp", "the pivot's height from the x scale",
          [one("sy = p.y * gc->yscale / cz + gc->yc;", "sy = p.y * gc->xscale / cz + gc->yc;")]),
    fault("P11", "maps", "stroke_pattern.cpp", "environment strokes ignore the pixel aspect",
          [one("x = x * float(gc->devWidth) * gc->devAspect / float(gc->devHeight);",
               "x = x * float(gc->devWidth) / float(gc->devHeight);")]),
    fault("H05", "host", "core/control.cpp", "keys interpolated backwards",
          [one("return a + (b - a) * (float(t - ta) / float(tb - ta));",
               "return a + (b - a) * (float(tb - t) / float(tb - ta));")]),
    fault("H06", "host", "core/control.cpp", "two keys at one time load",
          [one("keys_.empty() || t > keys_.back().first);", "keys_.empty() || t >= keys_.back().first);")]),
    fault("H07", "host", "core/control.cpp", "keying a keyed time adds a second key",
          [one("[](const std::pair<TimeValue, Point3>& k, TimeValue tt) { return k.first < tt; });",
               "[](const std::pair<TimeValue, Point3>& k, TimeValue tt) { return k.first <= tt; });")]),
    fault("H12", "host", "zhost/render_output.cpp", "negative frame numbers not in the files written",
          [one('return number.find_first_not_of(L"-0123456789") == std::wstring::npos;',
               'return number.find_first_not_of(L"0123456789") == std::wstring::npos;')]),
    fault("H15", "host", "core/render_frame.cpp", "sampler points outside the face not pulled back",
          [one("if (b1 + b2 > 1.0f) {", "if (b1 + b2 > 2.0f) {")]),
    dataclasses.replace(
        fault("H16", "host", "include/fastmath.h", "exp's rounding-doubt window 64 -> 8 units",
              [one("if ((yb & 0x1fffffff) - (0x10000000 - 64) < 128) return std::exp(x);",
                   "if ((yb & 0x1fffffff) - (0x10000000 - 8) < 16) return std::exp(x);")]),
        equivalent=True,
        note="every float of the fast range (2.24e9) gives the same bits with either window under "
             "this build's library, checked one by one: nothing can fail"),
    fault("H18", "host", "core/render_scene.cpp", "linear spot falloff",
          [one("atten = x * x * (3.0f - 2.0f * x);", "atten = x;")]),
    fault("H20", "host", "core/render_frame.cpp", "diffuse sum counts lights that affect no diffuse",
          [one("if (l && !l->ambientOnly && l->affectDiffuse && l->Illuminate(sc, n, c, dir, nl, d))",
               "if (l && !l->ambientOnly && l->Illuminate(sc, n, c, dir, nl, d))")]),
    fault("H21", "host", "zhost/scene_loader.cpp", "superSample 8 refused",
          [one("if (n < 0 || n > 8) spec[\"superSample\"].Fail(", "if (n < 0 || n >= 8) spec[\"superSample\"].Fail(")]),
    fault("H22", "host", "core/mtl.cpp", "self-illumination added on top",
          [one("Color lit = (ip.ambIllumOut + ip.diffIllumOut) * (1.0f - self) + ip.selfIllumOut;",
               "Color lit = (ip.ambIllumOut + ip.diffIllumOut) + ip.selfIllumOut;")]),
    fault("H23", "host", "zhost/scene_loader.cpp", "target keys onto the eye accepted",
          [one("for (const PointKeys* k : {&m.position, &m.target})", "for (const PointKeys* k : {&m.position})")]),
    fault("H24", "host", "zhost/scene_loader.cpp", "a field of view past the render's widest lens accepted",
          [one("if (!(fov > 0.0f && fov <= kWidestFov)) v.Fail(", "if (!(fov > 0.0f && fov < 180.0f)) v.Fail(")]),
    # third round: the modifiers, the line effect's files and the frame
    dataclasses.replace(
        fault("D06", "modifiers", "switch_point.cpp", "undoing a range-node pick tells no dependent",
              [one("  // The block's own record restores a raw entry nobody reads: tell what really changed.\n"
                   "  NotifyDependents(FOREVER, PART_ALL_CHANNELS, REFMSG_CHANGE);\n",
                   "  // The block's own record restores a raw entry nobody reads: tell what really changed.\n")]),
        equivalent=True,
        note="the block's own undo record tells the dependents as it restores the entry: undone and "
             "redone picks deform the bound objects as before without this notice"),
    fault("D08", "modifiers", "normal_copy.cpp", "an unset source normal id refused",
          [one("if (si < -1 || si >= n) return false;", "if (si < 0 || si >= n) return false;")]),
    fault("D09", "modifiers", "normal_copy.cpp", "the blend reads one past the source's normals",
          [one("if (s < 0 || s >= source.GetNumNormals()) continue;",
               "if (s < 0 || s > source.GetNumNormals()) continue;")]),
    fault("L01", "lines", "line_merge_helper.cpp", "the merge helper looks through one derived object",
          [one("for (int depth = 0; depth < 64; ++depth) {", "for (int depth = 0; depth < 1; ++depth) {")]),
    fault("L02", "lines", "brush_defaults.cpp", "batched defaults reach the copy before the file",
          [one("if (Batching() && section) {", "if (false && section) {")]),
    fault("L03", "lines", "lineset_files.cpp", "a sub-instance one past the last read",
          [one("if (k <= 0 || k >= n || taken[k]) return;", "if (k <= 0 || k > n || taken[k]) return;")]),
    fault("L07", "lines", "line_effect.cpp", "the last line set's name empty",
          [one("if (i < 1 || i > int(linesets_.size())) return MSTR();",
               "if (i < 1 || i >= int(linesets_.size())) return MSTR();")]),
    fault("L08", "lines", "line_effect.cpp", "the most line sets refused on load",
          [one("if (count < 0 || count > kMaxLinesetCount) return IO_ERROR;",
               "if (count < 0 || count >= kMaxLinesetCount) return IO_ERROR;")]),
    fault("F06", "frame", "render_move_detector.cpp", "a move along y alone is no movement",
          [one("std::fabs(p.x - stored.x) > tolerance || std::fabs(p.y - stored.y) > tolerance ||",
               "std::fabs(p.x - stored.x) > tolerance ||")]),
    fault("F07", "frame", "param_ini.cpp", "a table of the most entries read as missing",
          [one("if (n < 0 || n > kMaxTableCount) return 0;", "if (n < 0 || n >= kMaxTableCount) return 0;")]),
    fault("F08", "frame", "param_ini.cpp", "a float default from the file not clamped",
          [one("if (ReadFloat(section, key.c_str(), v)) d.def = PB2Value(d.Clamp(v));",
               "if (ReadFloat(section, key.c_str(), v)) d.def = PB2Value(v);")]),
    # fourth round: new faults of the same kinds, most where the third round found the tests weakest
    fault("P41", "maps", "stroke_pattern.cpp", "the frame's horizontal offset from the vertical amount",
          [one("x = x + (Unit(a) - 0.5f) * -2.0f * c.randomU;", "x = x + (Unit(a) - 0.5f) * -2.0f * c.randomV;")]),
    fault("P42", "maps", "stroke_pattern.cpp", "bend ten times as strong",
          [one("xs * 0.0001f * xs * c.bend", "xs * 0.001f * xs * c.bend")]),
    fault("P43", "maps", "stroke_pattern.cpp", "the pattern turned the other way",
          [one("float xr = c.cosAngle * x - c.sinAngle * y;", "float xr = c.cosAngle * x + c.sinAngle * y;")]),
    fault("P44", "maps", "stroke_pattern.cpp", "depth scale not held past its end depth",
          [one("if (d > s && s < e) return (std::min(d, e) + C) / (s + C);",
               "if (d > s && s < e) return (std::max(d, e) + C) / (s + C);")]),
    fault("P45", "maps", "stroke_pattern.cpp", "the stroke colour map covers the colour whatever its alpha",
          [one("base = base * (1.0f - m.a * o) + Color(m.r, m.g, m.b) * o;",
               "base = base * (1.0f - o) + Color(m.r, m.g, m.b) * o;")]),
    fault("P46", "maps", "stroke_pattern.cpp", "surface following's vertical shift from the x scale",
          [one("y = y - w.y * k * gc.yscale;", "y = y - w.y * k * gc.xscale;")]),
    fault("P47", "maps", "stroke_pattern.cpp", "a hue past 1 clamped to red instead of wrapped",
          [one("          while (h > 1.0f) h -= 1.0f;\n", "")]),
    fault("P48", "maps", "stroke_pattern.cpp", "width random half as strong",
          [one("const float dw = (Unit(s4) - 0.5f) * c.widthRnd * 0.02f;",
               "const float dw = (Unit(s4) - 0.5f) * c.widthRnd * 0.01f;")]),
    fault("L41", "lines", "line_effect.cpp", "the auto seed steps half a frame late",
          [one("  v = v + 0.5f;\n", "")]),
    fault("L42", "lines", "line_effect.cpp", "line sets whose objects moved are held back instead",
          [one("if (!moved[i]) ++seedOffsets_[i];", "if (moved[i]) ++seedOffsets_[i];")]),
    fault("L43", "lines", "lineset.cpp", "line-set ID 8 joins group 7",
          [one("return std::clamp(id - 1, 0, 7);", "return std::clamp(id - 1, 0, 6);")]),
    fault("L44", "lines", "brush_detail.cpp", "tip angle random at twice its amount",
          [one("p.angleRnd = GetF(basic, kTipAngleRnd, t, v) * kDegToRad * 0.5f;",
               "p.angleRnd = GetF(basic, kTipAngleRnd, t, v) * kDegToRad;")]),
    fault("L45", "lines", "brush_detail.cpp", "noise drawn while its switch is off",
          [one("p.noiseAmp = noiseOn ? GetF(noise, kNoiseAmp, t, v) : 0.0f;",
               "p.noiseAmp = GetF(noise, kNoiseAmp, t, v);")]),
    dataclasses.replace(
        fault("L46", "lines", "lineset_files.cpp", "a line-set file's instance count not bounded by its sections",
              [one("  n = std::min(n, ini.NumSections());\n", "")]),
        note="the damaged-count case then asks for some 18 GB: watch the run's memory"),
    fault("H41", "host", "core/mtl.cpp", "a standard material's opacity leaves its colour whole",
          [one("sc.out.c = lit * op + ip.specIllumOut;", "sc.out.c = lit + ip.specIllumOut;")]),
    fault("H42", "host", "core/render_scene.cpp", "a light at an angle lights as one straight above",
          [one("diffuseCoef = dot_nl > 0.0f ? dot_nl : 0.0f;", "diffuseCoef = dot_nl > 0.0f ? 1.0f : 0.0f;")]),
    fault("H43", "host", "core/render_scene.cpp", "a spot's cone twice as wide",
          [one("l->cosFall = std::cos(fall * 0.5f * deg);", "l->cosFall = std::cos(fall * deg);")]),
    fault("H44", "host", "core/mtl.cpp", "the diffuse map covers the colour whatever its alpha",
          [one("kd = diffuse * (1.0f - m.a) + m.ToColor() * m.a;", "kd = diffuse * (1.0f - m.a) + m.ToColor();")]),
    fault("H45", "host", "core/control.cpp", "a keyed integer between keys not rounded",
          [one("  if (kind_ == kInt) v.x = std::round(v.x);\n", "")]),
    fault("H46", "host", "core/control.cpp", "a controller's key fraction measured from time 0",
          [one("const float u = float(t - a.t) / float(b.t - a.t);", "const float u = float(t - a.t) / float(b.t);")]),
    fault("H47", "host", "zhost/scene_loader.cpp", "a spot whose hotspot equals its falloff refused",
          [one("light->hotspot > 0 && light->hotspot <= light->falloff &&",
               "light->hotspot > 0 && light->hotspot < light->falloff &&")]),
    fault("H48", "host", "zhost/scene_loader.cpp", "object ID 65535 refused",
          [one("if (id < 0 || id > 65535) at[\"objectId\"]", "if (id < 0 || id >= 65535) at[\"objectId\"]")]),
    fault("T41", "toon", "toon_shading.cpp", "opacity from half the transparency sum",
          [one("(sc.out.t.r + sc.out.t.g + sc.out.t.b) * 0.33333334f", "(sc.out.t.r + sc.out.t.g + sc.out.t.b) * 0.5f")]),
    fault("T42", "toon", "toon_shading.cpp", "the highlight map covers the colour whatever its alpha",
          [one("hiColor = c_.hiColor * (1.0f - mc.a * k) + Color(mc.r, mc.g, mc.b) * k;",
               "hiColor = c_.hiColor * (1.0f - k) + Color(mc.r, mc.g, mc.b) * k;")]),
    fault("T43", "toon", "toon_shading.cpp", "zone anti-alias width not kept above zero",
          [one("const float width = std::max(extCopy_.zoneAnti * ip.shadeWidth, 0.0001f);",
               "const float width = extCopy_.zoneAnti * ip.shadeWidth;")]),
    fault("T44", "toon", "toon_shading.cpp", "zone strokes' coverage added past 1",
          [one("D += (1.0f - D) * S.a;", "D += S.a;")]),
    fault("T45", "toon", "mtl_shader.cpp", "lights that affect no diffuse light the zones",
          [one("      if (light->affectDiffuse) {\n        diff += c * d;", "      {\n        diff += c * d;")]),
    fault("S41", "strokes", "stroke_drawing.cpp", "dash period without the dash's own length",
          [one("p.dashPeriod = (lattice.SmoothValue(22254) * p.strokeSpaceingRnd + 1.0f) * p.strokeSpacing +\n"
               "                 p.dashLength;",
               "p.dashPeriod = (lattice.SmoothValue(22254) * p.strokeSpaceingRnd + 1.0f) * p.strokeSpacing;")]),
    fault("S42", "strokes", "stroke_drawing.cpp", "one random pass fewer",
          [one("const bool randomPass = j >= passes - p.strokeMultipleRnd;",
               "const bool randomPass = j > passes - p.strokeMultipleRnd;")]),
    fault("S43", "strokes", "stroke_drawing.cpp", "vertical offset random from the horizontal amount",
          [one("p.offsetY = lat.SmoothValue2(25993, 37) * p.strokeOffsetYRnd + p.strokeOffsetY;",
               "p.offsetY = lat.SmoothValue2(25993, 37) * p.strokeOffsetXRnd + p.strokeOffsetY;")]),
    fault("S44", "strokes", "stroke_drawing.cpp", "the normal offset keeps only its random part",
          [one("p.normalOffset = lat.SmoothValue2(9737, 46543) * p.strokeNormalOffsetRnd + p.strokeNormalOffset;",
               "p.normalOffset = lat.SmoothValue2(9737, 46543) * p.strokeNormalOffsetRnd;")]),
    fault("S45", "strokes", "draw_context.cpp", "a negative tip stretch widens the other way",
          [one("else if (e < 0.0f) fy = 1.0f / (1.0f - 5.0f * e);", "else if (e < 0.0f) fy = 1.0f / (1.0f + 5.0f * e);")]),
    fault("F41", "frame", "param_ini.cpp", "a float read from a file not clamped",
          [one("          block->SetValue(d.id, t, d.Clamp(v));", "          block->SetValue(d.id, t, v);")]),
    fault("F42", "frame", "param_ini.cpp", "a table's last entry not written",
          [one("  for (int i = 0; i < n; ++i) {\n    int v = 0;\n    Interval valid;",
               "  for (int i = 0; i < n - 1; ++i) {\n    int v = 0;\n    Interval valid;")]),
    fault("F43", "frame", "blend_modes.cpp", "hard light decided by the base",
          [one("case BLENDCODE_HARDLIGHT: return b >= 0.5f ?", "case BLENDCODE_HARDLIGHT: return a >= 0.5f ?")]),
    fault("F44", "frame", "blend_modes.cpp", "exclusion keeps the whole base",
          [one("case BLENDCODE_EXCLUSION: return (1 - a) * b + (1 - b) * a;",
               "case BLENDCODE_EXCLUSION: return (1 - a) * b + a;")]),
    fault("D41", "modifiers", "perspective_mapping.cpp", "an inverted switch point not inverted",
          [one("      if (en.invert) a = -a;\n", "")]),
    fault("D42", "modifiers", "perspective_mapping.cpp", "the offsets past the last key not extrapolated",
          [one("k.X = 2.0f * x1 - x2;", "k.X = x1;")]),
    fault("D43", "modifiers", "perspective_mapping.cpp", "twist turns the other way",
          [one("k.T = -(en.twist * kDegToRad);", "k.T = en.twist * kDegToRad;")]),
    fault("D44", "modifiers", "perspective_mapping.cpp", "the lens radius without its 1/sqrt(2)",
          [one("const float r = std::sqrt(x * x + y * y) * kInvSqrt2;", "const float r = std::sqrt(x * x + y * y);")]),
    fault("E41", "edges", "object_edges.cpp", "faces of no smoothing group meet at smoothing edges",
          [one("if (ctx.exists[EDGE_SMOOTH] && !(a.smGroup == 0 && b.smGroup == 0) &&",
               "if (ctx.exists[EDGE_SMOOTH] &&")]),
    fault("E42", "edges", "object_edges.cpp", "an edge reaching past the far limit dropped, not clipped",
          [one("(c0.z < cam.farZ && c1.z < cam.farZ)) continue;", "(c0.z < cam.farZ || c1.z < cam.farZ)) continue;")]),
    fault("E43", "edges", "hidden_lines.cpp", "a plane's crossing measured from the wrong end",
          [one("x = pb + (pa - pb) * std::fabs((sb - sv) / (sb - sa));", "x = pb + (pa - pb) * std::fabs((sa - sv) / (sb - sa));")]),
    fault("O41", "output", "eps_writer.cpp", "a path joined across a jump in y",
          [one("if (std::fabs(cx - v[0]) <= tol && std::fabs(cy - v[1]) <= tol) {", "if (std::fabs(cx - v[0]) <= tol) {")]),
    fault("O42", "output", "ai_eps_writer.cpp", "the art's vertical centre half a unit off",
          [one("const float cy = (y1 - y0) * 0.5f - 0.5f;", "const float cy = (y1 - y0) * 0.5f;")]),
    # fifth round: a first count of new faults of the same kinds, spread by where the earlier rounds were weakest
    dataclasses.replace(
        fault("H51", "host", "core/control.cpp", "a colour controller refused on load",
              [one("if (r == IO_OK && (kind < kFloat || kind > kColor)) r = IO_ERROR;",
                   "if (r == IO_OK && (kind < kFloat || kind >= kColor)) r = IO_ERROR;")]),
        note="nothing makes a controller of the colour kind (colour parameters take point "
             "controllers), so only a hand-written file holds one"),
    fault("H52", "host", "zhost/scene_loader.cpp", "a range of one frame refused",
          [one("if (settings_.lastFrame < settings_.firstFrame) frames.Fail(",
               "if (settings_.lastFrame <= settings_.firstFrame) frames.Fail(")]),
    fault("H53", "host", "core/render_scene.cpp", "a spot lights its falloff ring at full strength",
          [one("  c = color * atten;\n", "  c = color;\n")]),
    fault("H54", "host", "core/render_scene.cpp", "a mirrored object's face normals not turned back",
          [one("const float flip = ri.TestFlag(RINST_NEG_PARITY) ? -1.0f : 1.0f;", "const float flip = 1.0f;")]),
    fault("H55", "host", "core/mtl.cpp", "a standard material's highlight half as strong",
          [one("const float level = std::clamp(specularLevel, 0.0f, 1.0f) * 2.0f;",
               "const float level = std::clamp(specularLevel, 0.0f, 1.0f);")]),
    fault("P51", "maps", "stroke_pattern.cpp", "stroke ends square instead of round",
          [one("  if (farAlong > hl) {\n    E = (farAlong - hl)", "  if (false) {\n    E = (farAlong - hl)")]),
    fault("P52", "maps", "stroke_pattern.cpp", "the size curve read from the stroke's other end",
          [one("const float p = -along / reach;", "const float p = along / reach;")]),
    fault("P53", "maps", "stroke_pattern.cpp", "RGB colour variation not clamped",
          [one("k = Color(Clamp01(base.r + dR), Clamp01(base.g + dG), Clamp01(base.b + dB));",
               "k = Color(base.r + dR, base.g + dG, base.b + dB);")]),
    fault("P54", "maps", "stroke_pattern.cpp", "depth scale from the pivot's depth with its sign",
          [one("StrokeDepthFactor(-inst.objToCam.GetTrans().z,", "StrokeDepthFactor(inst.objToCam.GetTrans().z,")]),
    fault("T51", "toon", "toon_shading.cpp", "the highlight's alpha ignored",
          [one("  m *= c_.hiAlpha;\n", "")]),
    fault("T52", "toon", "toon_shading.cpp", "the light-coloured zone colour not clamped",
          [one("            for (int c = 0; c < 3; ++c) Q[c] = std::clamp(Q[c], 0.0f, 1.0f);\n", "")]),
    fault("T53", "toon", "toon_shading.cpp", "a zone colour covers the base whatever its alpha",
          [one("P += (blended - P) * v;", "P = blended;")]),
    fault("T54", "toon", "toon_shading.cpp", "reflection blended in at full amount",
          [one("P += (blended - P) * c_.reflecAmount;", "P = blended;")]),
    fault("S51", "strokes", "stroke_drawing.cpp", "stroke size random ignored",
          [one("p.strokeSize = (lat.SmoothValue2(14814, 22222) * p.strokeSizeRnd + 1.0f) * p.size;",
               "p.strokeSize = p.size;")]),
    fault("S52", "strokes", "stroke_drawing.cpp", "perspective depth along a piece weighted from the wrong ends",
          [one("const float div = zA * f + zB * (1.0f - f);", "const float div = zA * (1.0f - f) + zB * f;")]),
    fault("S53", "strokes", "stroke_drawing.cpp", "noise amplitude random without its base of 1",
          [one("disp *= p.lattice->SmoothValue(789) * p.noiseAmpRandom + 1.0f;",
               "disp *= p.lattice->SmoothValue(789) * p.noiseAmpRandom;")]),
    fault("L51", "lines", "brush_detail.cpp", "a positive tip stretch widens across instead of along",
          [one("if (s > 0.0f) X = X * (1.0f + 0.05f * s);", "if (s > 0.0f) Y = Y * (1.0f + 0.05f * s);")]),
    fault("L52", "lines", "brush_detail.cpp", "overshoot random ten times its amount",
          [one("p.strokeOvershootRnd = GetF(stroke, kStrokeOvershootRnd, t, v) / 100.0f;",
               "p.strokeOvershootRnd = GetF(stroke, kStrokeOvershootRnd, t, v) / 10.0f;")]),
    fault("F51", "frame", "blend_modes.cpp", "soft light picks its branch by the base",
          [one("if (b < 0.5f) return a + k * (a - a * a);", "if (a < 0.5f) return a + k * (a - a * a);")]),
    fault("E51", "edges", "object_edges.cpp", "an angle range from 0 leaves out edges between faces in one plane",
          [one("(ctx.maxCos[h] <= R && R <= ctx.minCos[h])", "(ctx.maxCos[h] <= R && R < ctx.minCos[h])")]),
    # sixth round: the stand-in host and the line effect
    fault("6A01", "host", "core/render_frame.cpp", "supersamples on the pixel's diagonal instead of a grid",
          [one("ScreenRay(gc, px + (k % n_ + 0.5f) * step, py + (k / n_ + 0.5f) * step, o, d);",
               "ScreenRay(gc, px + (k % n_ + 0.5f) * step, py + (k % n_ + 0.5f) * step, o, d);")]),
    fault("6A02", "host", "core/render_frame.cpp", "an orthographic camera's width laid across the image's height",
          [one("gc.xscale = s.width / (vp.zoom * 400.0f);", "gc.xscale = s.height / (vp.zoom * 400.0f);")]),
    fault("6A03", "host", "core/render_frame.cpp", "a face reaching past the far plane dropped whole by the z-buffer",
          [one("if (c[0].z < zf && c[1].z < zf && c[2].z < zf) continue;",
               "if (c[0].z < zf || c[1].z < zf || c[2].z < zf) continue;")]),
    fault("6A04", "host", "core/render_scene.cpp", "normals of a stretched object through its transform, not its inverse transpose",
          [one("ri.normalObjToCam.SetRow(r, Point3(ri.camToObj[0][r], ri.camToObj[1][r], ri.camToObj[2][r]));",
               "ri.normalObjToCam.SetRow(r, ri.objToCam.GetRow(r));")]),
    fault("6A05", "host", "core/render_scene.cpp", "an object beyond a point light shadows what it lights",
          [one("if (bvh->Occluded(o, dir, eps * 0.5f, dist == 1e30f ? 1e30f : dist - eps)) c = Color(0, 0, 0);",
               "if (bvh->Occluded(o, dir, eps * 0.5f, 1e30f)) c = Color(0, 0, 0);")]),
    fault("6A06", "host", "core/control.cpp", "a value past the last key said valid before that key too",
          [one("    valid &= Interval(keys_.back().t, TIME_POS_INFINITY);\n", "")]),
    fault("6A07", "host", "core/scenefile.cpp", "materials and maps lose their names through a scene file",
          [one("        m->SetName(name);\n", "")]),
    fault("6A08", "host", "core/bitmap.cpp", "16-bit PNG rows predicted with the Paeth ties the other way",
          [one("return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;", "return pa <= pb && pa <= pc ? a : pb < pc ? b : c;")]),
    fault("6A09", "host", "zhost/render_output.cpp", "the scene's ambient light left out of zhost's frames",
          [one("  rs.ambient = s.ambient;\n", "")]),
    fault("6A10", "output", "line_render_element.cpp", "the line element's background colour opaque",
          [one("return AColor(c.r, c.g, c.b, 0);", "return AColor(c.r, c.g, c.b, 1);")]),
    fault("6A11", "output", "eps_writer.cpp", "a dash that differs only in its offset dropped as a repeat",
          [one("for (int i = 0; same && i < c->count; ++i)", "for (int i = 0; same && i < c->count - 1; ++i)")]),
    fault("6A12", "output", "eps_writer.cpp", "a colour that differs only in blue dropped as a repeat",
          [one("if (v[0] == color[0] && v[1] == color[1] && v[2] == color[2]) {",
               "if (v[0] == color[0] && v[1] == color[1]) {")]),
    fault("6A13", "lines", "lineset.cpp", "the first object or material of a line set never removed",
          [one("for (int i = block->Count(id) - 1; i >= 0; --i) {", "for (int i = block->Count(id) - 1; i > 0; --i) {")]),
    fault("6A14", "lines", "line_merge_helper.cpp", "a merged line set of a listed name brings its objects but not its materials",
          [one("        same->AppendMtls(mtls);\n", "")]),
    fault("6A15", "lines", "lineset.cpp", "a brush list of all seven places refused",
          [one("if (items.size() > size_t(EDGE_NORMAL + 1)) {", "if (items.size() >= size_t(EDGE_NORMAL + 1)) {")]),
    # sixth round: the strokes, the brush detail, the maps and the toon material
    fault("6B01", "strokes", "stroke_linking.cpp", "a closed stroke's start found along the direction unscaled by its box",
          [one("Point2 v((box.pmax.x - box.pmin.x) * lp.dirCos, (box.pmax.y - box.pmin.y) * lp.dirSin);",
               "Point2 v(lp.dirCos, lp.dirSin);")]),
    fault("6B02", "strokes", "stroke_linking.cpp", "without combining, pieces sharing only their other object never link",
          [one("pg.idB != pv.idA && pg.idB != pv.idB) return;", "pg.idB != pv.idA) return;")]),
    fault("6B03", "strokes", "stroke_drawing.cpp", "each new dash's random length looked up at the segment's start",
          [one("p.lattice->GetCorners1(prevPos, p.strokeSpacing + p.strokeLength);",
               "p.lattice->GetCorners1(A, p.strokeSpacing + p.strokeLength);")]),
    fault("6B04", "strokes", "stroke_drawing.cpp", "a stroke walked backwards bends its wiggle to the other side at each joint",
          [one("      if (backwards) N1 = N1 * -1.0f;\n", "")]),
    fault("6B05", "strokes", "stroke_drawing.cpp", "the noise period not scaled with the line size",
          [one("&p.noiseAmp, &p.noisePeriod,\n", "&p.noiseAmp,\n")]),
    fault("6B06", "strokes", "draw_context.cpp", "a line thinner than 2 pixels drawn twice as wide",
          [one("(softness_ + 1.0f) * (w * 0.5f)", "(softness_ + 1.0f) * w")]),
    fault("6B07", "lines", "brush_detail.cpp", "noise period random as a fraction of a radian instead of half a turn",
          [one("p.noisePeriodRandom = GetF(noise, kNoisePeriodRandom, t, v) / 100.0f * kPi;",
               "p.noisePeriodRandom = GetF(noise, kNoisePeriodRandom, t, v) / 100.0f;")]),
    fault("6B08", "lines", "brush_detail.cpp", "green colour variation from the red amount",
          [one("p.colorModG = GetF(mod, kColorModG, t, v) / 100.0f;", "p.colorModG = GetF(mod, kColorModR, t, v) / 100.0f;")]),
    fault("6B09", "lines", "brush_detail.cpp", "noise phase read as degrees",
          [one("p.noisePhase = GetF(noise, kNoisePhase, t, v) / 100.0f;", "p.noisePhase = GetF(noise, kNoisePhase, t, v) / 360.0f;")]),
    fault("6B10", "maps", "stroke_map.cpp", "long strokes packed apart instead of closer along their length",
          [one("(1.0f - c.width / c.length) * c.width;", "(1.0f - c.length / c.width) * c.width;")]),
    fault("6B11", "maps", "stroke_map.cpp", "strokes turned by the angle random cut off at the rows searched",
          [one("c.reachY = SinF(c.angleRnd * 0.5f * kDegToRad) * H + R;", "c.reachY = SinF(c.angleRnd * 0.5f * kDegToRad) + R;")]),
    fault("6B12", "maps", "stroke_pattern.cpp", "red and blue colour variation of a stroke swapped",
          [one("const float dB = (Unit(c1) * 2.0f - 1.0f) * c.colorModB;", "const float dB = (Unit(c3) * 2.0f - 1.0f) * c.colorModB;"),
           one("const float dR = (Unit(c3) * 2.0f - 1.0f) * c.colorModR;", "const float dR = (Unit(c1) * 2.0f - 1.0f) * c.colorModR;")]),
    fault("6B13", "maps", "reflection_map.cpp", "the reflected lines' green colour range from the red amount",
          [one("o.colorRange[1] = getF(b, kRefMapColorModG) * 0.01f;", "o.colorRange[1] = getF(b, kRefMapColorModR) * 0.01f;")]),
    fault("6B14", "toon", "zone.cpp", "a zone's first stroke lies lowest instead of on top",
          [one("for (int i = GetStrokeCount() - 1; i >= 0; --i) {", "for (int i = 0; i < GetStrokeCount(); ++i) {")]),
    fault("6B15", "toon", "zone.h", "a zone reaching 100 does not cover shade values above 1",
          [one("    if (b == 1.0f && e == 1.0f) b = e = 10000.0f;\n", "")]),
    fault("6B16", "toon", "toon_shading.cpp", "a zone map lies over the zone colour without thinning it by its coverage",
          [one("Z * (1.0f - t) + M : Z;", "Z + M : Z;")]),
    fault("6B17", "toon", "toon_shading.cpp", "the gradient offset map's offset added after the amount",
          [one("ip.shadeValue += (offset->EvalMono(sc) + extCopy_.gradOffsetMapOfs) * extCopy_.gradOffsetAmount;",
               "ip.shadeValue += offset->EvalMono(sc) * extCopy_.gradOffsetAmount + extCopy_.gradOffsetMapOfs;")]),
    # sixth round: the edges, the file output, the modifiers and the frame
    fault("6C01", "edges", "object_edges.cpp", "a line cut at the frame's edge takes its end's depth along the screen, not in perspective",
          [one("p1 = q0 + (q1 - q0) * PerspectiveParam(cam, q0.z, q1.z, tout);", "p1 = q0 + (q1 - q0) * tout;")]),
    fault("6C02", "edges", "object_edges.cpp", "a mirrored object's edges run the other way (their outline probe on the wrong side)",
          [one("    if (negParity) flip ^= 1;\n", "")]),
    fault("6C03", "edges", "render_context.cpp", "the camera's near clip ignored by the lines (the larger of 0.1 and the hither)",
          [one("camera.nearZ = std::min(-0.1f, -vp->hither);", "camera.nearZ = std::max(-0.1f, -vp->hither);")]),
    fault("6C04", "edges", "hidden_lines.cpp", "masking the other line sets' hidden lines masks the own set's too",
          [one("if (theirSet < 0 || !effect->getLineset(theirSet) || theirSet == L) continue;",
               "if (theirSet < 0 || !effect->getLineset(theirSet)) continue;")]),
    fault("6C05", "edges", "render_context.cpp", "the main pass and the reflection pass read each other's visibility",
          [one("takesPart = reflectionPass ? inst->node->GetSecondaryVisibility()\n"
               "                               : inst->node->GetPrimaryVisibility();",
               "takesPart = reflectionPass ? inst->node->GetPrimaryVisibility()\n"
               "                               : inst->node->GetSecondaryVisibility();")]),
    fault("6C06", "output", "eps_writer.cpp", "a segment after a new path joined to the path before it",
          [one("        openGroup(c);\n        known = false;\n", "        openGroup(c);\n")]),
    fault("6C07", "output", "eps_writer.cpp", "a line cap equal to the current join dropped as a repeat",
          [one("if (c->Int() == cap) {", "if (c->Int() == join) {")]),
    fault("6C08", "output", "eps_writer.cpp", "a dash's offset written into its array too",
          [one("for (int i = 0; i + 1 < c.count; ++i)", "for (int i = 0; i < c.count; ++i)")]),
    fault("6C09", "output", "eps_writer.cpp", "the clip rectangle's second corner with x and y swapped",
          [one('WritePoint(f, v[2], v[1], "l");', 'WritePoint(f, v[1], v[2], "l");')]),
    fault("6C10", "output", "file_output.cpp", "the file output's switch for line-set ID 8 ignored",
          [one("for (int n = 0; n < 8; ++n) o.skipLinesetID[n]", "for (int n = 0; n < 7; ++n) o.skipLinesetID[n]")]),
    fault("6C11", "modifiers", "perspective_mapping.cpp", "a soft-selected vertex moves by one minus its weight",
          [one("return (w == 1.0f || std::isnan(w)) ? mapped : v + (mapped - v) * w;",
               "return (w == 1.0f || std::isnan(w)) ? mapped : mapped + (v - mapped) * w;")]),
    fault("6C12", "modifiers", "perspective_mapping.cpp", "a selected edge moves only its first vertex",
          [one("move.Set(int(fc.v[(e + 1) % 3]));", "move.Set(int(fc.v[e]));")]),
    fault("6C13", "modifiers", "normal_copy.cpp", "a normal shared by several corners blended once for each",
          [one("      map[t] = -1;\n", "")]),
    fault("6C14", "frame", "render_move_detector.cpp", "the movement tolerance from the squared radius",
          [one("std::sqrt(inst->radsq) * 1e-6f", "inst->radsq * 1e-6f")]),
    fault("6C15", "frame", "param_ini.cpp", "a curve point's out handle written with its in handle's height",
          [one("WriteFloat(section, FormatWide(L\"%s%doy\", p, i).c_str(), pt.out.y);",
               "WriteFloat(section, FormatWide(L\"%s%doy\", p, i).c_str(), pt.in.y);")]),
    fault("6C16", "frame", "param_ini.cpp", "a stroke preset's V tiling written from the U tiling",
          [one('f(L"%sVScl", uv->GetVScl(t));', 'f(L"%sVScl", uv->GetUScl(t));')]),
    fault("6C17", "edges", "map_channels.cpp", "a record walked backwards reads its map values from the wrong ends",
          [one("context->AttachSegment(this, endB, endA);", "context->AttachSegment(this, endA, endB);")]),
    fault("6C18", "edges", "intersection_edges.cpp", "in an orthographic view an intersection line turns by the face seen more face-on",
          [one("refL = std::fabs(ul.z) < std::fabs(um.z);", "refL = std::fabs(ul.z) > std::fabs(um.z);")]),
    fault("6C19", "edges", "intersection_edges.cpp", "an intersection line of a mirrored object runs the other way",
          [one("          if (((refL ? instA : instB)->flags & RINST_NEG_PARITY) != 0) w ^= 1;\n", "")]),
    # seventh round: a fresh count over every area, chosen from the code before any test for them was
    # read; a first count: 29 of 31 caught, 7F29 and 7F30 (the switch points' offsets and twist) get
    # through. 7F02, 7F05, 7F08 and 7F25 are caught only by tests that landed after these rows were on
    # main and name those behaviours, and 7F01 only by tests landed after them: against the suites of
    # the rows' own commit all five get through (24 of 31)
    fault("7F01", "host", "core/render_frame.cpp", "the pixel aspect divides the image's height scale instead of multiplying it",
          [one("gc.yscale = -(gc.xscale * s.pixelAspect);", "gc.yscale = -(gc.xscale / s.pixelAspect);")]),
    fault("7F02", "host", "core/render_frame.cpp", "a pixel's alpha summed over its supersamples, not averaged",
          [one("out_.SetPixelColor(px, py, AColor(col * inv, alpha * inv));", "out_.SetPixelColor(px, py, AColor(col * inv, alpha));")]),
    fault("7F03", "host", "core/render_frame.cpp", "a map's view of the scene shows the object that carries the map",
          [one("    if (ri.index == exclude) ri.flags |= RINST_HIDDEN;\n", "")]),
    fault("7F04", "host", "core/control.cpp", "a keyed integer between keys truncated instead of rounded",
          [one("if (kind_ == kInt) v.x = std::round(v.x);", "if (kind_ == kInt) v.x = std::trunc(v.x);")]),
    fault("7F05", "host", "zhost/scene_loader.cpp", "a scene object's rotation applied about x, z, y instead of x, y, z",
          [one("Matrix3::RotateX(rot.x) * Matrix3::RotateY(rot.y) *", "Matrix3::RotateX(rot.x) * Matrix3::RotateZ(rot.z) *"),
           one("Matrix3::RotateZ(rot.z) * Matrix3::Translation(", "Matrix3::RotateY(rot.y) * Matrix3::Translation(")]),
    fault("7F06", "host", "zhost/scene_loader.cpp", "a directional light given a direction shines the other way",
          [one("LookAt(pos, pos + at[\"direction\"].Vector(), at[\"direction\"]);",
               "LookAt(pos, pos - at[\"direction\"].Vector(), at[\"direction\"]);")]),
    fault("7F07", "lines", "line_effect.cpp", "a still line set's seed offset added instead of taken off",
          [one("  v = v - float(offset);\n", "  v = v + float(offset);\n")]),
    fault("7F08", "lines", "line_effect.cpp", "lines drawn into the image when they go to the render element only",
          [one("if (!engine_ || GetRenderElementOnly(t)) return;", "if (!engine_) return;")]),
    fault("7F09", "lines", "lineset.cpp", "an edge kind's own-brush switch read from the next kind's",
          [one("edges->GetInt(ParamID(8 + kind), t) != 0;", "edges->GetInt(ParamID(9 + kind), t) != 0;")]),
    fault("7F10", "lines", "mtl_line.cpp", "a line-functions material's replacement colour read from the next edge kind's",
          [one("return block_->GetColor(ParamID(kMlReplaceColorOutline + kind - 1), t);",
               "return block_->GetColor(ParamID(kMlReplaceColorOutline + kind), t);")]),
    fault("7F11", "strokes", "stroke_drawing.cpp", "the tip's angle cosine and sine swapped",
          [one("  p.tipCos = std::cos(angle);\n  p.tipSin = std::sin(angle);\n",
               "  p.tipCos = std::sin(angle);\n  p.tipSin = std::cos(angle);\n")]),
    fault("7F12", "strokes", "draw_context.cpp", "the alpha reduction read over the size reduction's depth range",
          [one("p.zAlphaMin, p.zAlphaInvRange, s.camPoint, s.z);", "p.zScaleMin, p.zScaleInvRange, s.camPoint, s.z);")]),
    fault("7F13", "strokes", "draw_context.cpp", "a reduction by depth measured with the depth's sign",
          [one("    dist = -z;\n", "    dist = z;\n")]),
    fault("7F14", "lines", "brush_detail.cpp", "the tip map read with the tip's x for its v",
          [one("sc.SetUVW(Point3((X + 1.0f) / 2.0f, (Y + 1.0f) / 2.0f, 0.0f));",
               "sc.SetUVW(Point3((X + 1.0f) / 2.0f, (X + 1.0f) / 2.0f, 0.0f));")]),
    fault("7F15", "lines", "brush_detail.cpp", "the stroke limit angle taken as radians",
          [one("p.cosLimit = CosF(GetF(b, kStrokeLimitAngle, t, v) * kDegToRad);",
               "p.cosLimit = CosF(GetF(b, kStrokeLimitAngle, t, v));")]),
    fault("7F16", "maps", "stroke_map.cpp", "the pattern's rows spaced by the horizontal gap",
          [one("c.cellHeight = 2.0f * c.width + c.vGap;", "c.cellHeight = 2.0f * c.width + c.hGap;")]),
    fault("7F17", "maps", "stroke_map.cpp", "the sine of the pattern's angle taken of degrees",
          [one("c.sinAngle = SinF(c.angle * kDegToRad);", "c.sinAngle = SinF(c.angle);")]),
    fault("7F18", "maps", "stroke_pattern.cpp", "a stroke's soft rim not stretched over what the solid part leaves",
          [one("const float k = (d - fs) / (1.0f - fs);", "const float k = d - fs;")]),
    fault("7F19", "maps", "reflection_map.cpp", "the lines of a reflected view drawn upside down",
          [one("g->yscale = -(g->xscale * srp.devAspect);", "g->yscale = g->xscale * srp.devAspect;")]),
    fault("7F20", "toon", "toon_shading.cpp", "the highlight map's opacity taken as a fraction, not a percent",
          [one("const float k = c_.hiMapOpacity * 0.01f;", "const float k = c_.hiMapOpacity;")]),
    fault("7F21", "toon", "toon_shading.cpp", "a zone's colour over a transparent base not thinned by its transparency",
          [one("        for (int c = 0; c < 3; ++c) P[c] *= 1.0f - ip.baseTransp[c];\n", "")]),
    fault("7F22", "toon", "mtl_shader.cpp", "the anisotropic highlight's orientation without its factor of pi (degrees over 180 taken as radians)",
          [one("O * 180.0f * 0.0055555557f * 3.1415925f", "O * 180.0f * 0.0055555557f")]),
    fault("7F23", "toon", "zone.h", "a zone's fall past its end measured from the end instead of the next zone",
          [one("if (v > e && e != b) r += (b - v) / (b - e);", "if (v > e && e != b) r += (v - e) / (b - e);")]),
    fault("7F24", "edges", "object_edges.cpp", "the normal-angle range's lower angle taken from the bank that sets none (no such edges when one bank draws them)",
          [one("B = std::max(minCos[0], minCos[1]);", "B = std::min(minCos[0], minCos[1]);")]),
    fault("7F25", "edges", "hidden_lines.cpp", "a face cut by the near plane hides through the wrong second half",
          [one("return n == 4 && PointInTriangle(q, poly[0], poly[2], poly[3]);",
               "return n == 4 && PointInTriangle(q, poly[1], poly[2], poly[3]);")]),
    fault("7F26", "edges", "object_edges.cpp", "material-ID edges left out of the kinds an object's edges are sorted into",
          [one("for (int k : {1, 2, 4, 5, 6}) {", "for (int k : {1, 2, 4, 6}) {")]),
    fault("7F27", "output", "frame_file_name.cpp", "frame numbers padded to three digits",
          [one('_T("%s%s%04d%s")', '_T("%s%s%03d%s")')]),
    fault("7F28", "output", "file_output.cpp", "the file output's hidden-line switch read from its visible-line switch",
          [one("o.skipHidden = off(kFoHiddenLineEnable);", "o.skipHidden = off(kFoVisibleLineEnable);")]),
    fault("7F29", "modifiers", "perspective_mapping.cpp", "a switch point's vertical offset piles on the previous horizontal one",
          [one("k.Y += keys_[i - 1].Y;", "k.Y += keys_[i - 1].X;")]),
    fault("7F30", "modifiers", "perspective_mapping.cpp", "a twisted cross-section sheared instead of turned",
          [one("xr = p.x * c - p.y * s;", "xr = p.x * c + p.y * s;")]),
    fault("7F31", "frame", "blend_modes.cpp", "subtract takes the base from the blend colour",
          [one("case BLENDCODE_SUBTRACT: return a - b;", "case BLENDCODE_SUBTRACT: return b - a;")]),
    # sixth round, sweeps: the brush detail's settings and random variations next to those above
    fault("7E01", "lines", "brush_detail.cpp", "the vertical stroke offset read from the horizontal one",
          [one("p.strokeOffsetY = GetF(stroke, kStrokeOffsetY, t, v);", "p.strokeOffsetY = GetF(stroke, kStrokeOffsetX, t, v);")]),
    fault("7E02", "lines", "brush_detail.cpp", "the random multiple strokes read from the multiple strokes",
          [one("p.strokeMultipleRnd = GetI(stroke, kStrokeMultipleRnd, t, v);",
               "p.strokeMultipleRnd = GetI(stroke, kStrokeMultiple, t, v);")]),
    fault("7E03", "strokes", "stroke_drawing.cpp", "a stroke's vertical offset random drawn with the horizontal one's numbers",
          [one("p.offsetY = lat.SmoothValue2(25993, 37)", "p.offsetY = lat.SmoothValue2(898, 32552)")]),
    fault("7E04", "strokes", "stroke_drawing.cpp", "a stroke's green variation scaled by the red amount",
          [one("p.colorVariation[1] = lat.SmoothValue2(715, 2202) * p.colorModG;",
               "p.colorVariation[1] = lat.SmoothValue2(715, 2202) * p.colorModR;")]),
    fault("7E05", "strokes", "stroke_drawing.cpp", "the end overshoot's random the same as the start's",
          [one("const float G = (lat.SmoothValue2(222, 814)", "const float G = (lat.SmoothValue2(814, 222)")]),
    fault("7E06", "strokes", "stroke_drawing.cpp", "the noise phase left out of the drawing",
          [one("p.noisePhaseStart = lat.SmoothValue2(511, 21097) * p.noisePhaseRandom + p.noisePhase;",
               "p.noisePhaseStart = lat.SmoothValue2(511, 21097) * p.noisePhaseRandom;")]),
    fault("7E07", "strokes", "stroke_drawing.cpp", "the noise drawn at twice its period",
          [one("increment = segLen * kTwoPi / (p.noisePeriod * float(count));",
               "increment = segLen * kPi / (p.noisePeriod * float(count));")]),
    fault("7E08", "strokes", "stroke_drawing.cpp", "the stroke size random at half its share",
          [one("p.strokeSize = (lat.SmoothValue2(14814, 22222) * p.strokeSizeRnd + 1.0f) * p.size;",
               "p.strokeSize = (lat.SmoothValue2(14814, 22222) * p.strokeSizeRnd * 0.5f + 1.0f) * p.size;")]),
    fault("7E09", "strokes", "stroke_drawing.cpp", "a stroke's normal offset random drawn with the horizontal offset's numbers",
          [one("p.normalOffset = lat.SmoothValue2(9737, 46543)", "p.normalOffset = lat.SmoothValue2(898, 32552)")]),
    fault("7E10", "strokes", "stroke_drawing.cpp", "the tip angle random applied twice over",
          [one("const float angle = lat.SmoothValue2(29318, 222) * p.angleRnd + p.angle;",
               "const float angle = lat.SmoothValue2(29318, 222) * p.angleRnd * 2.0f + p.angle;")]),
    # sixth round, sweeps: the stand-in host's lights, cameras, standard material and scene keys
    fault("7D01", "host", "core/render_scene.cpp", "a light's green taken from its red",
          [one("l->color = gl->color * gl->intensity;",
               "l->color = Color(gl->color.r, gl->color.r, gl->color.b) * gl->intensity;")]),
    fault("7D02", "host", "core/render_shade.cpp", "an ambient-only light adds nothing to the ambient light",
          [one("if (frame_.lights[i]->ambientOnly) ambientLight += frame_.lights[i]->color;",
               "if (frame_.lights[i]->ambientOnly) ambientLight += Color(0, 0, 0);")]),
    fault("7D03", "host", "core/mtl.cpp", "a light's highlight switched by its diffuse switch",
          [one("if (l->affectSpecular && level > 0.0f) {", "if (l->affectDiffuse && level > 0.0f) {")]),
    fault("7D04", "host", "core/mtl.cpp", "the highlight's green taken from the specular colour's red",
          [one("ip.specIllumOut = ip.specIllumOut * specular;",
               "ip.specIllumOut = ip.specIllumOut * Color(specular.r, specular.r, specular.b);")]),
    fault("7D05", "host", "core/mtl.cpp", "a reflection map not thinned by its coverage",
          [one("(std::min(reflectionAmount, 1.0f) * r.a)", "(std::min(reflectionAmount, 1.0f))")]),
    fault("7D06", "host", "core/render_scene.cpp", "a light that casts no shadow casts one in a render with shadows",
          [one("l->shadows = s.shadows && gl->castShadows;", "l->shadows = s.shadows;")]),
    fault("7D07", "host", "core/render_scene.cpp", "the shadow bias read in hundredths of a unit",
          [one("l->bias = std::max(gl->shadowBias, 0.0f);", "l->bias = std::max(gl->shadowBias * 0.01f, 0.0f);")]),
    fault("7D08", "host", "core/render_frame.cpp", "a camera's orthographic width left at the render's own",
          [one("    orthoWidth = cam->orthoWidth;\n", "")]),
    fault("7D09", "host", "core/render_frame.cpp", "a face reaching before the near plane dropped whole by the z-buffer",
          [one("if (c[0].z > zn && c[1].z > zn && c[2].z > zn) continue;",
               "if (c[0].z > zn || c[1].z > zn || c[2].z > zn) continue;")]),
    fault("7D10", "host", "zhost/scene_loader.cpp", "a light's specular switch read from its diffuse key",
          [one("light->affectSpecular = at.Bool(\"specular\", true);", "light->affectSpecular = at.Bool(\"diffuse\", true);")]),
    # seventh round, sweeps: the geometry modifiers' settings next to those above (before the
    # tests that landed with these rows, test_modifiers caught only 8M01; all ten caught since)
    fault("8M01", "modifiers", "switch_point.cpp", "a switch point's twist read from its horizontal offset",
          [one("block_->GetValue(kSwTwist, t, e.twist, valid);", "block_->GetValue(kSwOffsetH, t, e.twist, valid);")]),
    fault("8M02", "modifiers", "switch_point.cpp", "a switch point's invert switch read from its orthographic one",
          [one("block_->GetValue(kSwInvert, t, e.invert, valid);", "block_->GetValue(kSwOrtho, t, e.invert, valid);")]),
    fault("8M03", "modifiers", "perspective_mapping.cpp", "an orthographic last range widens again past its extension",
          [one("d = 0.0f;\n        k.S = keys_[i - 1].S;", "d = a;\n        k.S = keys_[i - 1].S;")]),
    fault("8M04", "modifiers", "perspective_mapping.cpp", "the extension repeats the first range's length instead of the last's",
          [one("length = n == 1 ? keys_[0].D : keys_[n - 1].D - keys_[n - 2].D;", "length = keys_[0].D;")]),
    fault("8M05", "modifiers", "perspective_mapping.cpp", "a range node's depth measured from the world origin",
          [one("k.D = std::max(prevD, -DotProd(P - C, Z));", "k.D = std::max(prevD, -DotProd(P, Z));")]),
    fault("8M06", "modifiers", "perspective_mapping.cpp", "the vertical start slope taken from the horizontal offsets",
          [one("startSlopeY_ = (keys_[0].Y - camKey_.Y) / keys_[0].D;",
               "startSlopeY_ = (keys_[0].X - camKey_.X) / keys_[0].D;")]),
    fault("8M07", "modifiers", "perspective_cam_mod.cpp", "the falloff percentage counted twice",
          [one("falloff_ = falloff * 0.01f;", "falloff_ = falloff * 0.02f;")]),
    fault("8M08", "modifiers", "normal_copy.cpp", "the map vectors shown by the geometry copy's switch",
          [one("ld->dispMapch = mapchEnable && dispMapch ? 1 : 0;", "ld->dispMapch = geomEnable && dispMapch ? 1 : 0;")]),
    fault("8M09", "modifiers", "normal_copy.cpp", "the map vectors shown from channel 99 whatever the chosen channel",
          [one("int channel = 99;\n    block_->GetValue(kNcMapchChannel, t, channel, iv);", "int channel = 99;")]),
    fault("8M10", "modifiers", "normal_copy.cpp", "the map vectors drawn ten units long whatever the display length",
          [one("const Point3 ends[2] = {p, p + v * length};", "const Point3 ends[2] = {p, p + v * 10.0f};")]),
    # seventh round, sweeps: the toon material's zone, highlight, shadow and light colour settings and a zone's strokes
    # (all ten caught by the tests landed with them; of the materials' tests before them only 8T06, 8T09 and 8T10
    # failed)
    fault("8T01", "toon", "toon_shading.cpp", "a zone colour laid over the base by the normal blend whatever the zone's mode",
          [one("Blend(blended, own, z->CachedBlendCode());", "Blend(blended, own, BLENDCODE_NORMAL);")]),
    fault("8T02", "toon", "toon_shading.cpp", "the shadow blend map's opacity ignored",
          [one("const float k = extCopy_.sblendMapOpacity;", "const float k = 1.0f;")]),
    fault("8T03", "toon", "toon_shading.cpp", "the shadow blend map covers the shadow colour whatever its alpha",
          [one("shadowColor = extCopy_.sblendColor * (1.0f - mc.a * k)", "shadowColor = extCopy_.sblendColor * (1.0f - k)")]),
    fault("8T04", "toon", "toon_shading.cpp", "the light colour laid over the zone by the normal blend whatever its mode",
          [one("BlendColor(blended, Q, BlendModeCode(extCopy_.lightcolBlend));", "BlendColor(blended, Q, BLENDCODE_NORMAL);")]),
    fault("8T05", "toon", "toon_shading.cpp", "a negative bump amount bumps as a positive one",
          [one("Point3 p = bump->EvalNormalPerturb(sc) * c_.bumpAmount;",
               "Point3 p = bump->EvalNormalPerturb(sc) * std::fabs(c_.bumpAmount);")]),
    fault("8T06", "toon", "toon_shading.cpp", "the highlight's alpha applied twice",
          [one("m *= c_.hiAlpha;", "m *= c_.hiAlpha * c_.hiAlpha;")]),
    fault("8T07", "toon", "zone.cpp", "a zone's strokes blended by the normal mode whatever their own",
          [one("BlendColor(blended, Color(c.r, c.g, c.b), BlendModeCode(blend));",
               "BlendColor(blended, Color(c.r, c.g, c.b), BLENDCODE_NORMAL);")]),
    fault("8T08", "toon", "zone.cpp", "an upper stroke blended over the bare base instead of the strokes under it",
          [one("    current = blended + (current - blended) * (1.0f - a);\n", "")]),
    fault("8T09", "toon", "zone.cpp", "a zone's strokes not thinned by the material's opacity",
          [one("const float a = c.a * alphaScale;", "const float a = c.a;")]),
    fault("8T10", "toon", "zone.h", "a zone map's opacity thins its colour but not its coverage",
          [one("map = colorMap_->EvalColor(sc) * k;",
               "map = colorMap_->EvalColor(sc) * k;\n      map.a = map.a / (k > 0.0f ? k : 1.0f);")]),
    # seventh round, sweeps: the line effect, the line sets, the line-functions material and merging;
    # 10 of 10 caught. 8L06 and 8L07 got through every suite before the test of a merge by name into an
    # effect with a second line set; 8L01, 8L02, 8L04 and 8L09 are caught first by the sweep tests that
    # landed with these rows, 8L03, 8L05, 8L08 and 8L10 by older tests too
    fault("8L01", "lines", "line_effect.cpp", "a line set reaching a moving object only through its material keeps its seed",
          [one("    for (int index : record->subMtlLinesets) mark(index);\n", "")]),
    fault("8L02", "lines", "line_effect.cpp", "a stroke seed asked for one past the line-set list steps with the frames",
          [one("if (i < 0 || i >= count || !pblock_->GetInt(kLineRndAuto, t)) return seed;",
               "if (i < 0 || i > count || !pblock_->GetInt(kLineRndAuto, t)) return seed;")]),
    fault("8L03", "lines", "lineset.cpp", "combining between objects read from the masking switch",
          [one("return b ? b->GetInt(kLsCombineBetweemObjects, t) : 0;", "return b ? b->GetInt(kLsMaskOtherHiddenLine, t) : 0;")]),
    fault("8L04", "lines", "lineset.cpp", "a hidden kind's own brush taken from the visible bank's slot",
          [one("return GetSlotBrush(v, own ? kind : EDGE_MAIN);",
               "return own ? GetSlotBrush(LINE_VISIBLE, kind) : GetSlotBrush(v, EDGE_MAIN);")]),
    fault("8L05", "lines", "mtl_line.cpp", "the normal-angle kind's colour replacement never read",
          [one("bool InKindRange(int kind) { return kind >= 1 && kind <= 6; }",
               "bool InKindRange(int kind) { return kind >= 1 && kind < 6; }")]),
    fault("8L06", "lines", "line_merge_helper.cpp", "a merged duplicate material left listed in the effect's other line sets",
          [one("for (Zvr3Lineset* ls : LinesetsOf(effect)) ls->RemoveMtls(gone);", "target->RemoveMtls(gone);")]),
    fault("8L07", "lines", "line_merge_helper.cpp", "a merged duplicate object left listed in the effect's other line sets",
          [one("for (Zvr3Lineset* ls : LinesetsOf(effect)) ls->RemoveObjects(gone);", "target->RemoveObjects(gone);")]),
    fault("8L08", "lines", "lineset_files.cpp", "a line-set file's last hidden brush slot not loaded",
          [one("for (int j = kRefFirstBrush; j < kLinesetNumRefs; ++j) follow(0, j, BRUSH_CLASS_ID);",
               "for (int j = kRefFirstBrush; j < kLinesetNumRefs - 1; ++j) follow(0, j, BRUSH_CLASS_ID);")]),
    fault("8L09", "lines", "lineset.cpp", "the normal-angle range's upper angle read from its lower one",
          [one("return b ? AngleCos(b->GetFloat(kEdgeNormalMax, t)) : 0.0f;", "return b ? AngleCos(b->GetFloat(kEdgeNormalMin, t)) : 0.0f;")]),
    fault("8L10", "lines", "mtl_line.cpp", "the line-functions material's two object lists swapped",
          [one("int ObjectsRef(int which) { return which == kMlForMaskHiddenLines ? kMlRefMaskObjects : kMlRefVisibleObjects; }",
               "int ObjectsRef(int which) { return which == kMlForVisibleLines ? kMlRefMaskObjects : kMlRefVisibleObjects; }")]),
    # seventh round, sweeps: the edge kinds' selection by visibility, the intersections' units, the
    # vector file's join tolerance and the ini blocks' values; all ten caught by the tests landed
    # with them, none by the suites before
    fault("8E01", "edges", "object_edges.cpp", "smoothing group 0 next to another group makes no smooth edge",
          [one("!(a.smGroup == 0 && b.smGroup == 0)", "!(a.smGroup == 0 || b.smGroup == 0)")]),
    fault("8E02", "edges", "object_edges.cpp", "a visibility takes a crease within either visibility's angles",
          [one("(ctx.maxCos[h] <= R && R <= ctx.minCos[h])", "(ctx.A <= R && R <= ctx.B)")]),
    fault("8E03", "edges", "object_edges.cpp", "wire drawing reads the edge's visibility of one face only",
          [one("for (const Face* fc : {&b, &a})", "for (const Face* fc : {&b})")]),
    fault("8E04", "edges", "object_edges.cpp", "a smooth edge of a visibility without smooth lines is not tried as a crease",
          [one("if ((K & EDGEPT_SMOOTH) && u[EDGE_SMOOTH]) {", "if (K & EDGEPT_SMOOTH) {")]),
    fault("8E05", "edges", "intersection_edges.cpp", "a visible intersection line only in the lower set's unit",
          [one("EdgeUnit* vis = visL && visM ? (lFirst ? visL : visM) : visL ? visL : visM;",
               "EdgeUnit* vis = lFirst ? visL : visM;")]),
    fault("8E06", "edges", "intersection_edges.cpp", "a hidden intersection line lost when only the second face's set draws it",
          [one("EdgeUnit* hid = hidL && hidM ? (lFirst ? hidL : hidM) : hidL ? hidL : hidM;",
               "EdgeUnit* hid = hidL && hidM ? (lFirst ? hidL : hidM) : hidL;")]),
    fault("8E07", "output", "eps_writer.cpp", "a segment starting exactly the tolerance away along x starts a new path",
          [one("if (std::fabs(cx - v[0]) <= tol &&", "if (std::fabs(cx - v[0]) < tol &&")]),
    fault("8E08", "output", "eps_writer.cpp", "a segment joins the path by its y alone",
          [one("if (std::fabs(cx - v[0]) <= tol && std::fabs(cy - v[1]) <= tol) {", "if (std::fabs(cy - v[1]) <= tol) {")]),
    fault("8E09", "frame", "param_ini.cpp", "a float read into a block not clamped into its range",
          [one("block->SetValue(d.id, t, d.Clamp(v));", "block->SetValue(d.id, t, v);")]),
    fault("8E10", "frame", "param_ini.cpp", "a colour read into a block never set",
          [one("          block->SetValue(d.id, t, c);\n", "          ;\n")]),
    # seventh round, sweeps: the stand-in host's controllers, modifier switches, keyed placements,
    # the scene loader's primitive, map and render keys and the frame files' names; all ten
    # caught, each only by the tests landed with it (8H01-8H05 run against all of test_host_core,
    # 8H06-8H10 against test_zhost's quick suites)
    fault("8H01", "host", "core/control.cpp", "a keyed integer between keys rounded half up, not away from zero",
          [one("if (kind_ == kInt) v.x = std::round(v.x);", "if (kind_ == kInt) v.x = std::floor(v.x + 0.5f);")]),
    fault("8H02", "host", "core/control.cpp", "a keyed point or colour moves only its first component between keys",
          [one("Point3 v = a.v + (b.v - a.v) * u;", "Point3 v = a.v;\n  v.x += (b.v.x - a.v.x) * u;")]),
    fault("8H03", "host", "core/control.cpp", "a copied controller forgets its kind",
          [one("auto* c = new Control(kind_);", "auto* c = new Control();")]),
    fault("8H04", "host", "core/control.cpp", "a single key's value valid only on its side of the key",
          [one("  if (keys_.size() == 1) return keys_[0].v;\n", "")]),
    fault("8H05", "host", "core/modifier.cpp", "a switched-off world-space modifier still moves the object to world space",
          [one("if (m && m->IsEnabled() && m->SuperClassID() == WSM_CLASS_ID) anyWorld = true;",
               "if (m && m->SuperClassID() == WSM_CLASS_ID) anyWorld = true;")]),
    fault("8H06", "host", "zhost/scene_loader.cpp", "the render elements' switch read from the effects key",
          [one('settings_.elements = at.Bool("elements", settings_.elements);',
               'settings_.elements = at.Bool("effects", settings_.elements);')]),
    fault("8H07", "host", "zhost/scene_loader.cpp", "a torus without sides takes 24 instead of 12",
          [one('mesh.IntIn("segments", 24, 3, 200), mesh.IntIn("sides", 12, 3, 200)', 'mesh.IntIn("segments", 24, 3, 200), mesh.IntIn("sides", 24, 3, 200)')]),
    fault("8H08", "host", "zhost/scene_loader.cpp", "a map's v offset read from its u",
          [one("uv->SetVOffs(o.Item(1).Float(), 0);", "uv->SetVOffs(o.Item(0).Float(), 0);")]),
    fault("8H09", "host", "zhost/render_output.cpp", "a frame file's folder found by backslashes only",
          [one('const size_t slash = output.find_last_of(L"\\\\/");', "const size_t slash = output.find_last_of(L'\\\\');")]),
    fault("8H10", "host", "core/inode.cpp", "a keyed scale held at its value at time 0",
          [one("Matrix3::Scale(scale.Empty() ? Point3(1, 1, 1) : scale.At(t))",
               "Matrix3::Scale(scale.Empty() ? Point3(1, 1, 1) : scale.At(0))")]),
    # seventh round, sweeps: the strokes' limit angle and combine length and the reduction by depth;
    # all ten caught, 8S06, 8S07, 8S09 and 8S10 only by the tests landed with them
    fault("8S01", "strokes", "stroke_linking.cpp", "the turn between pieces walked the same way read as if walked opposite ways",
          [one("const float s = eV != eG ? d : -d;", "const float s = d;")]),
    fault("8S02", "strokes", "stroke_linking.cpp", "the turn's cost halved: the limit angle lets sharper turns link",
          [one("a_ = 1.0f / std::max(1.0f - cosLimit, 1e-10f);", "a_ = 0.5f / std::max(1.0f - cosLimit, 1e-10f);")]),
    fault("8S03", "strokes", "stroke_linking.cpp", "the combine length not scaled by the size factor",
          [one("const float V = lp.strokeCombineLength * sizeFactor;", "const float V = lp.strokeCombineLength;")]),
    fault("8S04", "strokes", "stroke_linking.cpp", "ends exactly the combine length apart stay unlinked",
          [one("if (!(cost_[i] <= 1.0f) || q < 0) return false;", "if (!(cost_[i] < 1.0f) || q < 0) return false;")]),
    fault("8S05", "strokes", "draw_context.cpp", "the alpha reduction starts at the size's start",
          [one("p.zAlphaMin, p.zAlphaInvRange, s.camPoint, s.z);", "p.zScaleMin, p.zAlphaInvRange, s.camPoint, s.z);")]),
    fault("8S06", "strokes", "draw_context.cpp", "the reduction not clamped past its end",
          [one("return curve->GetValue(t, Clamp01((dist - nearest) * invRange));",
               "return curve->GetValue(t, std::max((dist - nearest) * invRange, 0.0f));")]),
    fault("8S07", "strokes", "draw_context.cpp", "the size reduction measured to the alpha's object",
          [one("s.g = ReductionAt(p.sizeReductionCurve, p.time, p.zScaleObjectEnable, p.zScaleObjectPos,",
               "s.g = ReductionAt(p.sizeReductionCurve, p.time, p.zScaleObjectEnable, p.zAlphaObjectPos,")]),
    fault("8S08", "lines", "brush_params.cpp", "the alpha reduction's start read from the size's",
          [one("const ReductionGroup alpha{kZAlphaEnable, kZAlphaMin, kZAlphaMax, kZAlphaObjectEnable,",
               "const ReductionGroup alpha{kZAlphaEnable, kZScaleMin, kZAlphaMax, kZAlphaObjectEnable,")]),
    fault("8S09", "lines", "brush_params.cpp", "a range from far to near read as from near to far",
          [one("invRange = 1.0f / (hi - lo);", "invRange = 1.0f / std::fabs(hi - lo);")]),
    fault("8S10", "lines", "lineset.cpp", "the hidden lines' size reduction takes the visible lines' curve",
          [one("FillReductionParams(t, GetDampBlock(v), GetSizeCurveControl(v), GetAlphaCurveControl(v),",
               "FillReductionParams(t, GetDampBlock(v), GetSizeCurveControl(0), GetAlphaCurveControl(v),")]),
    # eighth round: a fresh count over every area, written from the code alone; counted on the
    # suites as they stood at 02:50: 38 of 43 caught (host 7/9, line effect and brushes 6/7, strokes
    # 4/5, maps 5/5, toon 5/5, edges 3/4, output 3/3, modifiers 3/3, frame 2/2); 8F01 (an image map
    # upside down), 8F09 (the default field of view in radians), 8F14 (a tip's angle random one
    # way), 8F17 (a size map below full amount) and 8F35 (an edge's material from its first face)
    # get through. 8F34 and 8F39 break the statements of the sweep rows 8E05 and 8M05, written apart
    # and landed meanwhile; without them 36 of 41
    fault("8F01", "host", "core/hostmaps.cpp", "an image map read upside down (v from the image's top)",
          [one("float x = u * width_ - 0.5f, y = (1.0f - v) * height_ - 0.5f;",
               "float x = u * width_ - 0.5f, y = v * height_ - 0.5f;")]),
    fault("8F02", "host", "core/hostmaps.cpp", "a checker's two colours in each other's squares",
          [one("return AColor(cell & 1 ? color1_ : color0_, 1.0f);", "return AColor(cell & 1 ? color0_ : color1_, 1.0f);")]),
    fault("8F03", "host", "core/uvgen.cpp", "a map's offset moves it the other way",
          [one("Matrix3::Translation(Point3(-s_.uOffs, -s_.vOffs, 0))", "Matrix3::Translation(Point3(s_.uOffs, s_.vOffs, 0))")]),
    fault("8F04", "host", "core/mtl.cpp", "a standard material's highlight halfway vector taken towards the view's far side",
          [one("const Point3 h = Normalize(dir - v);", "const Point3 h = Normalize(dir + v);")]),
    fault("8F05", "host", "core/mtl.cpp", "self-illumination glows in the diffuse colour over a diffuse map",
          [one("ip.selfIllumOut = kd * self;", "ip.selfIllumOut = diffuse * self;")]),
    fault("8F06", "host", "core/render_shade.cpp", "screen-mapped coordinates upside down",
          [one("uv = Point3(s.x / gc.devWidth, 1.0f - s.y / gc.devHeight, 0);", "uv = Point3(s.x / gc.devWidth, s.y / gc.devHeight, 0);")]),
    fault("8F07", "host", "core/render_frame.cpp", "a transparent surface shows black instead of the background behind it",
          [one("          if (cover < 1.0f) c += tr * BackgroundColor(f_, d);\n", "")]),
    fault("8F08", "host", "core/primitives.cpp", "a box primitive half its height",
          [one("l = std::fabs(length) / 2, h = std::fabs(height);", "l = std::fabs(length) / 2, h = std::fabs(height) / 2;")]),
    fault("8F09", "host", "zhost/scene_loader.cpp", "a camera without a field of view given 45 radians instead of 45 degrees",
          [one("cam->fov = 45.0f * kDegToRad;", "cam->fov = 45.0f;")]),
    fault("8F11", "lines", "lineset.cpp", "an edge kind switched off in a line set still drawn",
          [one("  if (!edges->GetInt(ParamID(kind - 1), t)) return nullptr;\n", "")]),
    fault("8F12", "lines", "brush_detail.cpp", "the tip's fade end taken on the radius instead of the squared radius",
          [one("c.fadeOuter = c.dampEnd * c.dampEnd * 0.0001f;", "c.fadeOuter = c.dampEnd * 0.01f;")]),
    fault("8F13", "lines", "brush_detail.cpp", "a tip map below full opacity thins the whole tip instead of only its dark parts",
          [one("cover = cover * (m * o + 1.0f - o);", "cover = cover * m * o;")]),
    fault("8F14", "lines", "brush_detail.cpp", "a tip's angle random turns one way only",
          [one("angle = c.angle + (Unit(r) - 0.5f) * c.angleRnd;", "angle = c.angle + Unit(r) * c.angleRnd;")]),
    fault("8F15", "lines", "brush_detail.cpp", "a multiple tip's rows of bristles spaced by the horizontal space",
          [one("c.pitchY = 2.0f * c.size + c.vSpace;", "c.pitchY = 2.0f * c.size + c.hSpace;")]),
    fault("8F16", "lines", "brush.cpp", "a brush's colour map drawn while its switch is off",
          [one("p.colorMap = getI(kBrushColorMapEnable) ? dynamic_cast<Texmap*>(refs[kBrushRefColorMap]) : nullptr;",
               "p.colorMap = dynamic_cast<Texmap*>(refs[kBrushRefColorMap]);")]),
    fault("8F17", "strokes", "draw_context.cpp", "a size map below full amount scales the line by map times amount",
          [one("return Clamp01((m - 1.0f) * p.sizeMapAmount + 1.0f);", "return Clamp01(m * p.sizeMapAmount);")]),
    fault("8F18", "strokes", "draw_context.cpp", "the size and alpha curves read backwards inside each piece of a stroke",
          [one("    const float sp = Clamp01((1.0f - f) * a.pos + f * b.pos);\n    if (p.sizeDampCurve) s.g *=",
               "    const float sp = Clamp01(f * a.pos + (1.0f - f) * b.pos);\n    if (p.sizeDampCurve) s.g *=")]),
    fault("8F19", "strokes", "draw_context.cpp", "a material's replacement colour below full amount darkens the line instead of mixing into it",
          [one("c[i] = c[i] + (p.colorOverrideColor[i] - c[i]) * p.colorOverrideAmount;",
               "c[i] = p.colorOverrideColor[i] * p.colorOverrideAmount;")]),
    fault("8F20", "strokes", "draw_context.cpp", "a textured stroke's sharp turn filled round the outside of the corner",
          [one("const float rs = kTurnSin * (turn >= 0.0f ? -1.0f : 1.0f);", "const float rs = kTurnSin * (turn >= 0.0f ? 1.0f : -1.0f);")]),
    fault("8F21", "strokes", "stroke_linking.cpp", "closed strokes run against the loop direction",
          [one("if ((lp.strokeLoopDirection != 0) != (area < 0)) Reverse(s, steps, next_);",
               "if ((lp.strokeLoopDirection != 0) != (area > 0)) Reverse(s, steps, next_);")]),
    fault("8F22", "maps", "stroke_map.cpp", "the stroke pattern's alpha taken as a fraction, not a percent (zone strokes solid below 100)",
          [one("    c.alpha = c.alpha * 0.01f;\n", "")]),
    fault("8F23", "maps", "stroke_map.cpp", "the stroke pattern as a plain map gives its colour unweighted by its coverage",
          [one("return AColor(c.r * c.a, c.g * c.a, c.b * c.a, c.a);", "return AColor(c.r, c.g, c.b, c.a);")]),
    fault("8F24", "maps", "stroke_pattern.cpp", "a stroke's HSV variation moves saturation by the blue amount and value by the green",
          [one("s = hsv.g + dG, v = hsv.b + dB;", "s = hsv.g + dB, v = hsv.b + dG;")]),
    fault("8F25", "maps", "reflection_map.cpp", "the reflected lines' blend alpha taken as a fraction, not a percent",
          [one("o.alpha = getF(b, kRefMapBlendAlpha) * 0.01f;", "o.alpha = getF(b, kRefMapBlendAlpha);")]),
    fault("8F26", "maps", "reflection_map.cpp", "reflected smoothing edges switched by the material-ID switch",
          [one("{kRefMapKindSmooth, kRefMapEdgeSmoothEnable},", "{kRefMapKindSmooth, kRefMapEdgeMatidEnable},")]),
    fault("8F27", "toon", "toon_mtl_update.cpp", "the zone strokes' scale used as it stands, not as its reciprocal (strokes shrink as it grows)",
          [one("c_.strokeScale = 1.0f / (readFloat(kMtlStrokeScale) * 0.01f);", "c_.strokeScale = readFloat(kMtlStrokeScale) * 0.01f;")]),
    fault("8F28", "toon", "toon_mtl_update.cpp", "the highlight shader's glossiness fed from the highlight level",
          [one("shader_->SetGlossiness(c_.hiGross, 0);", "shader_->SetGlossiness(c_.hiLevel, 0);")]),
    fault("8F29", "toon", "toon_shading.cpp", "a bump on a back face not turned with the face",
          [one("return sc.backFace ? -p : p;", "return p;")]),
    fault("8F30", "toon", "zone.cpp", "a zone's ID counted one up (ID 1 reaches what ID 2 selects)",
          [one("cIndex_ = std::clamp(id, 1, 8) - 1;", "cIndex_ = std::clamp(id, 0, 7);")]),
    fault("8F31", "toon", "zone.cpp", "a plain map as a zone stroke darkened at its soft edges (its colour not divided by its alpha)",
          [one("      if (c.a > 0.0f) c = AColor(c.r / c.a, c.g / c.a, c.b / c.a, c.a);\n", "")]),
    fault("8F32", "edges", "render_context.cpp", "a line-functions material's no-intersection switch read from its no-masking switch",
          [one("if (pb->GetInt(kMlIsectDisable, t_)) bits |= FACE_NO_ISECT;", "if (pb->GetInt(kMlMaskingDisable, t_)) bits |= FACE_NO_ISECT;")]),
    fault("8F33", "edges", "render_context.cpp", "a two-sided material's back faces culled (they neither draw lines nor hide them)",
          [one("    if (mtl->Requirements(i) & MTLREQ_2SIDE) b |= FACE_TWOSIDED;\n", "")]),
    fault("8F34", "edges", "intersection_edges.cpp", "an intersection line drawn only when the first object's line set draws intersections",
          [one("EdgeUnit* vis = visL && visM ? (lFirst ? visL : visM) : visL ? visL : visM;",
               "EdgeUnit* vis = visL && visM ? (lFirst ? visL : visM) : visL;")]),
    fault("8F35", "edges", "object_edges.cpp", "an edge's material taken from its first face instead of the face that owns it",
          [one("bitsHidden, owner, faces[owner].matID,", "bitsHidden, owner, faces[f0].matID,")]),
    fault("8F36", "output", "image_receiver.cpp", "a dashed line's dash and gap lengths swapped in the vector file",
          [one("const float pattern[2] = {dashLength, dashSpacing};", "const float pattern[2] = {dashSpacing, dashLength};")]),
    fault("8F37", "output", "image_receiver.cpp", "a line set's hidden-line layer named as its visible one",
          [one('  if (hidden) full += _T("hidden");\n', "")]),
    fault("8F38", "output", "line_render_element.cpp", "the line element's line-set ID switches one off (ID 1 follows ID 2's switch)",
          [one("for (int n = 0; n < 8; ++n) o.skipLinesetID[n] = off(kLreLinesetID, n);",
               "for (int n = 0; n < 8; ++n) o.skipLinesetID[n] = off(kLreLinesetID, n + 1);")]),
    fault("8F39", "modifiers", "perspective_mapping.cpp", "a switch point's range object measured with its depth's sign (the range collapses)",
          [one("k.D = std::max(prevD, -DotProd(P - C, Z));", "k.D = std::max(prevD, DotProd(P - C, Z));")]),
    fault("8F40", "modifiers", "perspective_mapping.cpp", "a switch point's field of view taken as the half angle",
          [one("float a = std::tan(en.fov * 0.5f * kDegToRad);", "float a = std::tan(en.fov * kDegToRad);")]),
    fault("8F41", "modifiers", "perspective_cam_mod.cpp", "the camera modifier's lens distortion taken as a fraction, not a percent",
          [one("lens_ = lens * 0.01f;", "lens_ = lens;")]),
    fault("8F42", "frame", "blend_modes.cpp", "the blend list's hard light and soft light swapped",
          [one("BLENDCODE_OVERLAY,    BLENDCODE_HARDLIGHT, BLENDCODE_SOFTLIGHT,", "BLENDCODE_OVERLAY,    BLENDCODE_SOFTLIGHT, BLENDCODE_HARDLIGHT,")]),
    fault("8F43", "frame", "param_ini.cpp", "a stroke preset's W angle loaded into its V angle",
          [one("if (readF(L\"%sWAng\", f)) uv->SetWAng(f, t);", "if (readF(L\"%sWAng\", f)) uv->SetVAng(f, t);")]),
    fault("8F44", "lines", "lineset.cpp", "a line set's normal-angle range taken as radians",
          [one("return std::cos(degrees * 0.017453292f);", "return std::cos(degrees);")]),
    # eighth round, survivors' neighbours
    # All five caught: 8AN01 by the two-pixel image's left and right pixels and the four corners,
    # 8AN02 by the checker's mirrored tiles and the corners, 8AN03 by the corners alone, 8AN04 by
    # the lights' types and the defaults of keys left out, 8AN05 by those defaults alone.
    fault("8AN01", "host", "core/hostmaps.cpp", "an image map read right to left (u from the image's right)",
          [one("float x = u * width_ - 0.5f, y = (1.0f - v) * height_ - 0.5f;",
               "float x = (1.0f - u) * width_ - 0.5f, y = (1.0f - v) * height_ - 0.5f;")]),
    fault("8AN02", "host", "core/uvgen.cpp", "a mirrored map repeats instead of mirroring every other tile",
          [one("c = t <= 1.0f ? t : 2.0f - t;", "c = t <= 1.0f ? t : t - 1.0f;")]),
    fault("8AN03", "host", "core/uvgen.cpp", "v mirrors by u's mirror flag",
          [one("s_.tiling & TILING_V_WRAP, s_.tiling & TILING_V_MIRROR", "s_.tiling & TILING_V_WRAP, s_.tiling & TILING_U_MIRROR")]),
    fault("8AN04", "host", "zhost/scene_loader.cpp", "a light without a shadows key casts shadows",
          [one("light->castShadows = at.Bool(\"shadows\", false);", "light->castShadows = at.Bool(\"shadows\", true);")]),
    fault("8AN05", "host", "zhost/scene_loader.cpp", "a material without a reflectionMapOn key has its reflection map off",
          [one("m->SetReflectionMapOn(spec.Bool(\"reflectionMapOn\", true));",
               "m->SetReflectionMapOn(spec.Bool(\"reflectionMapOn\", false));")]),
    # eighth round, survivors' neighbours: the other centred randoms of a tip's bristles, the
    # colour map's opacity below full, and the other things an edge takes from the face owning it;
    # checked by hand against the suites of their tests: 8BN01 to 8BN03 caught, 8BN04 missed by
    # the edge suites and 8BN05 by all of test_engine (no whole count yet)
    fault("8BN01", "lines", "brush_detail.cpp", "a bristle's size random grows the bristles only",
          [one("const float g = (Unit(r3) - 0.5f) * c.sizeRnd * 0.02f;", "const float g = Unit(r3) * c.sizeRnd * 0.02f;")]),
    fault("8BN02", "lines", "brush_detail.cpp", "a bristle's horizontal spacing random moves it one way only",
          [one("const float dx = ((Unit(r1) - 0.5f) * c.hSpaceRnd * 0.01f + float(i))",
               "const float dx = (Unit(r1) * c.hSpaceRnd * 0.01f + float(i))")]),
    fault("8BN03", "strokes", "draw_context.cpp", "a colour map below full opacity scales the map by the opacity instead of mixing it into the colour",
          [one("c[i] = Clamp01(c[i] + (m[i] - c[i]) * p.colorMapOpacity);", "c[i] = Clamp01(m[i] * p.colorMapOpacity);")]),
    fault("8BN04", "edges", "object_edges.cpp", "a between-sets edge's direction taken from its first face's facing",
          [one("flip = (cls[owner] & FACE_BACK) ? 1 : 0;", "flip = (cls[f0] & FACE_BACK) ? 1 : 0;")]),
    fault("8BN05", "edges", "object_edges.cpp", "an edge's map coordinates taken from its first face instead of its owner",
          [one("bitsHidden, owner, faces[owner].matID,", "bitsHidden, f0, faces[owner].matID,")]),
    # ninth round: a fresh count over every area, written from the code alone; counted on the
    # suites as they stood at 03:47: 30 of 32 caught (host 5/6, line effect and brushes 5/5, strokes
    # 4/4, maps 4/4, toon 4/4, edges 3/3, output 2/2, modifiers 2/2, frame 1/2); 9F03 (an
    # environment map turned a quarter) and 9F31 (overlay blending as hard light) get through
    fault("9F01", "host", "core/lights.cpp", "a saved light's ambient-only switch read from its specular switch (reloaded lights that light highlights turn ambient)",
          [one("ambientOnly = b[4] != 0;", "ambientOnly = b[3] != 0;")]),
    fault("9F02", "host", "core/primitives.cpp", "a quad's hidden diagonal made visible (every box side and sphere band shows its diagonal)",
          [one("Tri(v, t, sm, id, second ? BYTE(EDGE_A | EDGE_B) : EDGE_ALL);", "Tri(v, t, sm, id, EDGE_ALL);")]),
    fault("9F03", "host", "core/render_shade.cpp", "an environment map turned a quarter about the up axis",
          [one("const float u = std::atan2(w.x, w.y) / (2.0f * kPi) + 0.5f;", "const float u = std::atan2(w.y, w.x) / (2.0f * kPi) + 0.5f;")]),
    fault("9F04", "host", "core/render_shade.cpp", "a face seen from behind shaded with its smoothed normal facing away (back faces dark)",
          [one("    gN_ = -gN_;\n    n = -n;\n", "    gN_ = -gN_;\n")]),
    fault("9F05", "host", "core/hostmaps.cpp", "a saved checker reloads with its first colour in both squares",
          [one("color1_ = c[1];", "color1_ = c[0];")]),
    fault("9F06", "host", "core/hostmaps.cpp", "a cubic reflection shows the +y view where -y belongs and back",
          [one("if (ay >= az) return d.y < 0.0f ? kNegY : kPosY;", "if (ay >= az) return d.y < 0.0f ? kPosY : kNegY;")]),
    fault("9F07", "lines", "brush.cpp", "a brush colour's blue taken from its green",
          [one("p.color[2] = color.b;", "p.color[2] = color.g;")]),
    fault("9F08", "lines", "brush_detail.cpp", "a dashed stroke's length random taken as a fraction, not a percent (dash lengths vary wildly)",
          [one("p.strokeLengthRnd = GetF(stroke, kStrokeLengthRnd, t, v) / 100.0f;", "p.strokeLengthRnd = GetF(stroke, kStrokeLengthRnd, t, v);")]),
    fault("9F09", "lines", "brush_detail.cpp", "a dashed stroke's spacing read from its length (gaps as long as the dashes)",
          [one("p.strokeSpacing = std::max(GetF(stroke, kStrokeSpacing, t, v), 0.001f);", "p.strokeSpacing = std::max(GetF(stroke, kStrokeLength, t, v), 0.001f);")]),
    fault("9F10", "lines", "mtl_line.cpp", "an edge kind's replacement amount read from the next kind's",
          [one("return block_->GetFloat(ParamID(kMlReplaceAmountOutline + kind - 1), t);", "return block_->GetFloat(ParamID(kMlReplaceAmountOutline + kind), t);")]),
    fault("9F11", "lines", "lineset.cpp", "the hidden lines' alpha reduction follows the hidden lines' size curve",
          [one("ReferenceTarget* r = refs_[kRefAlphaCurveVisible + 2 * v];", "ReferenceTarget* r = refs_[kRefAlphaCurveVisible + v];")]),
    fault("9F12", "strokes", "noise_lattice.cpp", "the random lattice weighs one corner across the cell (random variations jump between cells)",
          [one("set[1] = {Hash(x1.index, y0.index, x1.tile, y0.tile), u * (1 - v)};", "set[1] = {Hash(x1.index, y0.index, x1.tile, y0.tile), (1 - u) * v};")]),
    fault("9F13", "strokes", "stroke_drawing.cpp", "a mirrored pass keeps the strokes' sideways offset (reflected lines shift to the wrong side)",
          [one("      p.angle = -p.angle;\n      p.strokeOffsetX = -p.strokeOffsetX;\n", "      p.angle = -p.angle;\n")]),
    fault("9F14", "strokes", "draw_context.cpp", "a line's colour map alone gets no surface point (the map is read at a stale point)",
          [one("piece.needPoint = p.zScaleObjectEnable || p.zAlphaObjectEnable || p.sizeMap || p.colorMap;", "piece.needPoint = p.zScaleObjectEnable || p.zAlphaObjectEnable || p.sizeMap;")]),
    fault("9F15", "strokes", "stroke_linking.cpp", "combining between objects inverted (with it on, lines of two objects never join)",
          [one("if (!combine_ && pg.idA != pv.idA", "if (combine_ && pg.idA != pv.idA")]),
    fault("9F16", "maps", "stroke_map.cpp", "the stroke pattern's V random read from its U random",
          [one("c.randomV = GetF(b, kStrokeRandomV, t, v);", "c.randomV = GetF(b, kStrokeRandomU, t, v);")]),
    fault("9F17", "maps", "stroke_map.cpp", "the stroke pattern's depth scale end read from its start (strokes do not scale with depth)",
          [one("c.zScaleEnd = GetF(b, kStrokeZScaleEnd, t, v);", "c.zScaleEnd = GetF(b, kStrokeZScaleStart, t, v);")]),
    fault("9F18", "maps", "reflection_map.cpp", "the reflected lines' size scaling taken as a fraction, not a percent",
          [one("o.sizeScale = getF(b, kRefMapSizeScaling) * 0.01f;", "o.sizeScale = getF(b, kRefMapSizeScaling);")]),
    fault("9F19", "maps", "reflection_map.cpp", "the reflected lines' edge-kind switches inverted (kinds switched on are left out)",
          [one("o.noBuildKind[e.kind] = getI(b, e.id) ? 0 : 1;", "o.noBuildKind[e.kind] = getI(b, e.id) ? 1 : 0;")]),
    fault("9F20", "toon", "zone.cpp", "a zone's end position read from its start (every zone collapses to its start)",
          [one("cEnd_ = posMax * 0.01f;", "cEnd_ = posMin * 0.01f;")]),
    fault("9F21", "toon", "zone.cpp", "a switched-off zone still blends its colour",
          [one("if (cEnable_ && amount != 0.0f) BlendColorAmount(", "if (amount != 0.0f) BlendColorAmount(")]),
    fault("9F22", "toon", "toon_mtl_update.cpp", "the highlight's orientation read from its anisotropy",
          [one("c_.hiOrient = float(readInt(kMtlHiOrient)) * 0.01f;", "c_.hiOrient = float(readInt(kMtlHiAniso)) * 0.01f;")]),
    fault("9F23", "toon", "toon_mtl_update.cpp", "the bump amount taken as a fraction, not a percent (bumps a hundred times as deep)",
          [one("c_.bumpAmount = float(readInt(kMtlBumpAmount)) * 0.01f;", "c_.bumpAmount = float(readInt(kMtlBumpAmount));")]),
    fault("9F24", "edges", "render_context.cpp", "in a parallel view an edge's depth taken from the wrong end (hidden-line tests on sloping edges wrong)",
          [one("if (cam.Parallel()) return (1.0f - u) * z0 + u * z1;", "if (cam.Parallel()) return u * z0 + (1.0f - u) * z1;")]),
    fault("9F25", "edges", "render_context.cpp", "in a parallel view the front faces taken as back faces (culled, they neither draw nor hide lines)",
          [one("back = !((c2.y - c0.y) * (c1.x - c0.x) > (c2.x - c0.x) * (c1.y - c0.y));", "back = (c2.y - c0.y) * (c1.x - c0.x) > (c2.x - c0.x) * (c1.y - c0.y);")]),
    fault("9F26", "edges", "hidden_lines.cpp", "a line set's switch to mask other sets' hidden lines ignored",
          [one("if (!(c & FACE_HIDDENMASK_TARGETS) && !b.maskOther) return false;", "if (!(c & FACE_HIDDENMASK_TARGETS)) return false;")]),
    fault("9F27", "output", "file_output.cpp", "the file output's edge-kind switches one kind off (the outline follows the object switch, the normal kind always written)",
          [one("for (int k = 0; k < 6; ++k) o.skipKind[k + 1] = off(kKinds[k]);", "for (int k = 0; k < 6; ++k) o.skipKind[k] = off(kKinds[k]);")]),
    fault("9F28", "output", "eps_writer.cpp", "a line join written as a line cap in the vector file",
          [one('case VCMD_JOIN: f.Printf("%d j\\n", c.Int()); break;', 'case VCMD_JOIN: f.Printf("%d J\\n", c.Int()); break;')]),
    fault("9F29", "modifiers", "normal_copy.cpp", "the normal copy's map-channel blend taken as a fraction, not a percent",
          [one("  mapchBlend *= 0.01f;\n", "")]),
    fault("9F30", "modifiers", "perspective_cam_mod.cpp", "the camera modifier's vertical offset moves the other way",
          [one("startOffset_[1] = -offV;", "startOffset_[1] = offV;")]),
    fault("9F31", "frame", "blend_modes.cpp", "overlay chooses by the top colour (overlay blends as hard light)",
          [one("case BLENDCODE_OVERLAY: return a >= 0.5f ?", "case BLENDCODE_OVERLAY: return b >= 0.5f ?")]),
    fault("9F32", "frame", "render_move_detector.cpp", "movement compared in object space (an object moved only by its placement counts as still)",
          [one("const Point3 p = inst->objToWorld.PointTransform(mesh->getVert(int(v)));", "const Point3 p = mesh->getVert(int(v));")]),
    # users, third round: zhost for its users (the ui screenshot, suggestions, module loading,
    # per-line-set counts, curves from a scene, units in the reference); each run on the
    # test_zhost suites written to catch it
    Fault("11H01", "host", "host/zhost/command_line.cpp", "an empty --screenshot name taken (the window waits for a user)",
          [one("if (v->empty()) {", "if (false) {")], [("test_zhost", "CommandLines.*:ZhostUi.OpensTheLineEffect*")]),
    Fault("11H02", "host", "host/zhost/ui_command.cpp", "ui --screenshot of the rollouts says nothing of what it wrote",
          [one("""    std::printf("wrote %s\\n", Utf8(screenshot).c_str());
    return 0;
  }
  return RunHostMessageLoop();""", """    return 0;
  }
  return RunHostMessageLoop();""")], [("test_zhost", "ZhostUi.OpensTheLineEffect*")]),
    Fault("11H03", "host", "host/zhost/scene_params.cpp", "a misspelt interface gets no suggestion",
          [one("DidYouMean(ifName, InterfaceNames(object))", "DidYouMean(ifName, {})")], [("test_zhost", "Table/BadPluginValues.*")]),
    Fault("11H04", "host", "host/zhost/module.cpp", "a module of another architecture not told apart",
          [one("if (machine != own)", "if (machine == own)")], [("test_zhost", "ZhostModule.*")]),
    Fault("11H05", "host", "host/zhost/module.cpp", "a folder named as the module taken for a file",
          [one("""  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder, not a module";\n""", "")],
          [("test_zhost", "ZhostModule.*")]),
    Fault("11H06", "host", "engine/line_engine.cpp", "a line set's visible and hidden counts swapped",
          [one("set.records[unit->GetVisibility() ? 1 : 0]", "set.records[unit->GetVisibility() ? 0 : 1]")],
          [("test_zhost", "ZhostRun.VerboseCounts*")]),
    Fault("11H07", "host", "engine/line_pass.cpp", "line sets counted from 0 in the verbose lines",
          [one("int(t), Utf8(name.c_str()).c_str(), int(i) + 1,", "int(t), Utf8(name.c_str()).c_str(), int(i),")],
          [("test_zhost", "ZhostRun.VerboseCounts*")]),
    Fault("11H08", "host", "host/zhost/scene_curves.cpp", "two curve points at one x refused (no steps)",
          [one("if (i > 0 && p.p.x < points.back().p.x)", "if (i > 0 && p.p.x <= points.back().p.x)")],
          [("test_zhost", "PluginParams.Curves*")]),
    Fault("11H09", "host", "host/zhost/scene_curves.cpp", "a corner's x checked against the curve's y range",
          [one("""    CheckInRange(at, 0, xy.x, xr, "");""", """    CheckInRange(at, 0, xy.x, yr, "");""")],
          [("test_zhost", "Table/BadPluginValues.*")]),
    Fault("11H10", "host", "host/zhost/scene_curves.cpp", "a vertical in handle refused",
          [one("if (in ? d.x > 0 : d.x < 0)", "if (in ? d.x >= 0 : d.x < 0)")], [("test_zhost", "PluginParams.Curves*")]),
    Fault("11H11", "host", "host/zhost/scene_curves.cpp", "an out handle alone leaves its point a corner",
          [one("""v.Bool("bezier", v.Has("in") || v.Has("out"))""", """v.Bool("bezier", v.Has("in"))""")],
          [("test_zhost", "PluginParams.Curves*")]),
    Fault("11H12", "host", "host/zhost/scene_curves.cpp", "a handle's end not checked against the y range",
          [one("CheckInRange(h, 1, p.p.y + d.y, yr,", "CheckInRange(h, 1, p.p.y, yr,")], [("test_zhost", "Table/BadPluginValues.*")]),
    Fault("11H13", "host", "lines/lineset.cpp", "a line set's named curves taken from the other visibility",
          [one("return (i & 1) ? GetAlphaCurveControl(i >> 1) : GetSizeCurveControl(i >> 1);",
               "return (i & 1) ? GetAlphaCurveControl(1 - (i >> 1)) : GetSizeCurveControl(1 - (i >> 1));")],
          [("test_zhost", "ZhostCurves.*")]),
    Fault("11H14", "host", "lines/lineset.cpp", "a line set's size and alpha curves swapped by name",
          [one("return (i & 1) ? GetAlphaCurveControl(i >> 1) : GetSizeCurveControl(i >> 1);",
               "return (i & 1) ? GetSizeCurveControl(i >> 1) : GetAlphaCurveControl(i >> 1);")],
          [("test_zhost", "ZhostCurves.*")]),
    Fault("11H15", "host", "host/zhost/scene_curves.cpp", "the reference leaves out which points keep their x",
          [one("""  if (lockX) s += ", \\"lockX\\": true";\n""", "")], [("test_zhost", "ZhostInfo.ClassReference*")]),
    Fault("11H16", "host", "resources/reference_notes.txt", "brush lengths said to be pixels of a 640 x 400 frame",
          [one("in pixels of a 640 x 480 frame, scaled", "in pixels of a 640 x 400 frame, scaled")],
          [("test_zhost", "ZhostInfo.*")]),
    # The tenth round, written from the code alone (no test read) and counted on the suites
    # of 66fcca2 before any test for it: 29 of 31 caught (22 rows in code changed since
    # fb42211: 21 caught); 12R18 and 12R29 got through (12R18 failed only a window test under
    # load, a test that never asks for a suggestion) and are caught since by tests of their own.
    fault("12R01", "strokes", "draw_context.cpp",
          "a block reaching into the next tile row is passed over when only that row's tile holds fragments",
          [one("ty1 = (by + n - 1) >> Buffer::kTileShift;", "ty1 = (by + n - 2) >> Buffer::kTileShift;")]),
    fault("12R02", "strokes", "draw_context.cpp",
          "the skip over an empty tile column goes one block too far",
          [one("const int next = ((tx + 1) << Buffer::kTileShift) / n;",
               "const int next = ((tx + 1) << Buffer::kTileShift) / n + 1;")]),
    fault("12R03", "strokes", "draw_context.cpp",
          "fragments of one kind blend nearer first (the farther line ends on top)",
          [one("(list[j - 1]->kind == f->kind && list[j - 1]->depth < f->depth))) {",
               "(list[j - 1]->kind == f->kind && list[j - 1]->depth > f->depth))) {")]),
    fault("12R04", "strokes", "draw_context.cpp",
          "a line adds nothing to the alpha of the pixel it covers",
          [one("al = (1.0f - cov) * al + cov;", "al = (1.0f - cov) * al;")]),
    fault("12R05", "strokes", "draw_context.cpp",
          "the averaged colour of a unit's passes takes red for blue",
          [one("Color(r / wsum, g / wsum, b / wsum)", "Color(r / wsum, g / wsum, r / wsum)")]),
    fault("12R06", "strokes", "draw_context.cpp",
          "the direct path reads one column short of the row it writes back",
          [one("      Flush();\n      bm->GetPixels(x0, y, x1 - x0 + 1, row.data());",
               "      Flush();\n      bm->GetPixels(x0, y, x1 - x0, row.data());")]),
    fault("12R07", "strokes", "stroke_linking.cpp",
          "the plain scan pairs a piece with itself",
          [one("for (int v = std::max(B * kGroup, g + 1); v < vEnd; ++v)",
               "for (int v = std::max(B * kGroup, g); v < vEnd; ++v)")]),
    fault("12R08", "strokes", "stroke_linking.cpp",
          "a piece of two instances is binned with its first instance only",
          [one("if (pieces_[p].idB != pieces_[p].idA) byInstance.emplace_back(pieces_[p].idB, p);",
               "")]),
    fault("12R09", "strokes", "stroke_linking.cpp",
          "a pair is taken in the cell of the lower of the two boxes' low corners (lost when that is outside the first box)",
          [one("CellY(gr, std::max(a.pmin.y, o.pmin.y)) != y)", "CellY(gr, std::min(a.pmin.y, o.pmin.y)) != y)")]),
    fault("12R10", "edges", "map_channels.cpp",
          "map channel values of a second slot read one float past the first's instead of three",
          [one("* count_ * 3 + size_t(slot) * 3;", "* count_ * 3 + size_t(slot);")]),
    fault("12R11", "host", "core/mesh.cpp",
          "the corner angle at a face's second corner is the supplement",
          [one("angles[f * 3 + 1] = CornerAngle(bc, -ab);", "angles[f * 3 + 1] = CornerAngle(bc, ab);")]),
    fault("12R12", "host", "core/mesh.cpp",
          "corners that share no smoothing bit take one normal as if they all shared one",
          [one("every &= g;", "every |= g;")]),
    fault("12R13", "host", "core/mnmesh.cpp",
          "edges that share their lower vertex are taken as one edge",
          [one("while (e >= 0 && !(std::min(e_[e].v1, e_[e].v2) == lo && std::max(e_[e].v1, e_[e].v2) == hi)) e = next[e];",
               "while (e >= 0 && !(std::min(e_[e].v1, e_[e].v2) == lo)) e = next[e];")]),
    fault("12R14", "host", "core/control.cpp",
          "two keys at one time in a binary scene load without complaint",
          [one("i == 0 || keys[i].t > keys[i - 1].t);", "i == 0 || keys[i].t >= keys[i - 1].t);")]),
    fault("12R15", "host", "core/control.cpp",
          "bytes after a key list in its chunk are ignored",
          [one("if (r == IO_OK && !iload->AllRead()) {", "if (false) {")]),
    fault("12R16", "host", "core/render_frame.cpp",
          "a frame named in a message about a bad view is one too high",
          [one('return "frame " + std::to_string(t / perFrame);', 'return "frame " + std::to_string(t / perFrame + 1);')]),
    fault("12R17", "host", "zhost/text.cpp",
          "two neighbouring letters swapped cost two edits (short names lose their suggestion)",
          [one("d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);", "d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 2);")]),
    fault("12R18", "host", "zhost/text.cpp",
          "three names equally near are not suggested",
          [one("if (nearest.empty() || nearest.size() > 3) return std::string();",
               "if (nearest.empty() || nearest.size() > 2) return std::string();")]),
    fault("12R19", "host", "zhost/json_at.cpp",
          "a second key inside an array's item is reported at the next item's index",
          [one("open.back().token = std::to_string(open.back().items++);",
               "open.back().token = std::to_string(++open.back().items);")]),
    fault("12R20", "frame", "mem_ini_handler.cpp",
          "each line of a preset file is written over the start of the text",
          [one("bytes.data() + at, n, nullptr,", "bytes.data(), n, nullptr,")]),
    fault("12R21", "output", "eps_writer.cpp",
          "an EPS file loses its last byte (the end-of-file line's newline)",
          [one("return WriteFileWhole(path, f.Bytes().data(), f.Bytes().size());",
               "return WriteFileWhole(path, f.Bytes().data(), f.Bytes().size() - 1);")]),
    fault("12R22", "host", "core/chunkio.cpp",
          "a few bytes after the last chunk (less than a header) are taken as the end",
          [one("if (pos_ >= end) return IO_END;", "if (pos_ + kHeader > end) return IO_END;")]),
    # code older than the last waves
    fault("12R23", "toon", "zone.cpp", "the gap beside a zone counts a quarter instead of half",
          [one("return (e - s) + ((s - a) + (b - e)) * 0.5f;", "return (e - s) + ((s - a) + (b - e)) * 0.25f;")]),
    fault("12R24", "toon", "zone.cpp", "the ease-out remap squares the wrong factor",
          [one("x = 1.0f - (1.0f - x) * (1.0f - x);", "x = 1.0f - (1.0f - x) * x;")]),
    fault("12R25", "toon", "zone.cpp", "stacked zone strokes add their alphas (past 1)",
          [one("accAlpha += (1.0f - accAlpha) * a;", "accAlpha += a;")]),
    fault("12R26", "toon", "zone.cpp", "zone ID 8 is taken as 7",
          [one("cIndex_ = std::clamp(id, 1, 8) - 1;", "cIndex_ = std::clamp(id, 1, 7) - 1;")]),
    fault("12R27", "lines", "lineset.cpp", "an angle of 180 degrees is given the cosine 1",
          [one("if (degrees == 180.0f) return -1.0f;", "if (degrees == 180.0f) return 1.0f;")]),
    fault("12R28", "strokes", "stroke_drawing.cpp", "the stroke length for tapers leaves out the end overshoot",
          [one("const float L = L0 + E + G;", "const float L = L0 + E;")]),
    fault("12R29", "strokes", "stroke_drawing.cpp", "vector output blends the colour override the other way",
          [one("color[c] += (p.colorOverrideColor[c] - color[c]) * p.colorOverrideAmount;",
               "color[c] += (p.colorOverrideColor[c] - color[c]) * (1.0f - p.colorOverrideAmount);")]),
    fault("12R30", "strokes", "stroke_drawing.cpp", "the end overshoot takes the start's length",
          [one("const Point2 moved = end + d1 * G;", "const Point2 moved = end + d1 * E;")]),
    fault("12R31", "strokes", "stroke_drawing.cpp", "a stroke walked backwards offsets to the other side",
          [one("if (backwards) N0 = N0 * -1.0f;", "")]),
    # tenth round: rows of the intersection grids, the linker, the canvas and the layered
    # writer that got through, with neighbouring slips of their own (10X); counted on the
    # suites with their tests: 24 of 24 caught, 10S11 equivalent (see its note)
    fault("10E02", "edges", "intersection_edges.cpp", "a wide bucket's self-intersections (faces of one bucket crossing) are lost",
          [one("if (K >= from && BoxesMeet(box, buckets_[K].camBox)) out.push_back(K);", "if (K > from && BoxesMeet(box, buckets_[K].camBox)) out.push_back(K);")]),
    fault("10E05", "edges", "intersection_edges.cpp", "buckets whose faces differ only in the normal's z are taken as flat",
          [one("if (any && !(n.x == normal_[K].x && n.y == normal_[K].y && n.z == normal_[K].z)) return nullptr;",
               "if (any && !(n.x == normal_[K].x && n.y == normal_[K].y)) return nullptr;")]),
    fault("10E11", "edges", "intersection_edges.cpp", "an object with more buckets than the one before writes past its buffer",
          [one("if (6 * n > dataCapacity_ || count > usableCapacity_ || !usable_) {", "if (6 * n > dataCapacity_ || !usable_) {")]),
    fault("10E14", "edges", "bucket_grid.cpp", "a record with a NaN screen box is listed over the wrong rows",
          [one("r[0] = 0, r[1] = 0, r[2] = nx_ - 1, r[3] = ny_ - 1;", "r[0] = 0, r[1] = 0, r[2] = nx_ - 1, r[3] = nx_ - 1;")]),
    Fault("10E20", "edges", "engine/lineset_assignment.cpp", "objects inside a group listed in a line set get no lines from that set",
          [one("const auto found = listed->find(Zvr3Line::ListedNode(inst->node));", "const auto found = listed->find(inst->node);")], ENGINE),
    fault("10S07", "strokes", "stroke_linking.cpp", "after memory runs out mid-search, rows already done are offered again",
          [one("for (int A = first; A < W; ++A) {", "for (int A = 0; A < W; ++A) {")]),
    dataclasses.replace(fault("10S11", "strokes", "draw_context.cpp", "a stroke row's skip over an empty tile overshoots into the next tile",
          [one("x |= Buffer::kTileMask;  // no fragment in the rest of this tile's row", "x += Buffer::kTileMask;  // no fragment in the rest of this tile's row")]),
          equivalent=True,
          note="a stroke row starts at its first fragment, whose tile is always taken (heads for every tile are "
               "reserved when the canvas is set up, so taking one never fails); every later empty tile is entered "
               "at its first column, where x | 7 and x + 7 agree"),
    fault("10S18", "strokes", "draw_context.cpp", "lines reaching the frame's right edge lose their last pixel column (direct path)",
          [one("const int x1 = canvas_.LastX() / n_ < outW - 1 ? canvas_.LastX() / n_ : outW - 1;", "const int x1 = canvas_.LastX() / n_ < outW - 1 ? canvas_.LastX() / n_ : outW - 2;")]),
    fault("10S21", "strokes", "stroke_drawing.cpp", "a unit of several passes is left on the canvas: only its last pass is drawn",
          [one("if (leaveOnCanvas && passes == 1)", "if (leaveOnCanvas && passes >= 1)")]),
    fault("10O03", "output", "ai_eps_writer.cpp", "AI files close a clip group that was never opened at each layer end",
          [one('if (clipOpen) f.Put("Q\\n");', 'f.Put("Q\\n");')]),
    fault("10O05", "output", "ai_eps_writer.cpp", "the AI art board has the wrong height",
          [one('f.Printf("%%AI5_ArtSize: %s %s\\n", FormatVectorNumber(a, x1 - x0),\n           FormatVectorNumber(b, y1 - y0));',
               'f.Printf("%%AI5_ArtSize: %s %s\\n", FormatVectorNumber(a, x1 - x0),\n           FormatVectorNumber(b, y1 - x0));')]),
    fault("10X01", "edges", "intersection_edges.cpp", "a narrow bucket of a many-bucket mesh no longer meets itself (self-intersections inside a bucket lost)",
          [one("if (e->bucket >= from && BoxesMeet(box, buckets_[e->bucket].camBox)) out.push_back(e->bucket);",
               "if (e->bucket > from && BoxesMeet(box, buckets_[e->bucket].camBox)) out.push_back(e->bucket);")]),
    fault("10X02", "edges", "intersection_edges.cpp", "buckets whose faces differ only in the normal's x are taken as flat",
          [one("if (any && !(n.x == normal_[K].x && n.y == normal_[K].y && n.z == normal_[K].z)) return nullptr;",
               "if (any && !(n.y == normal_[K].y && n.z == normal_[K].z)) return nullptr;")]),
    fault("10X03", "edges", "bucket_grid.cpp", "a record with a NaN screen box misses the grid's last column",
          [one("r[0] = 0, r[1] = 0, r[2] = nx_ - 1, r[3] = ny_ - 1;", "r[0] = 0, r[1] = 0, r[2] = nx_ - 2, r[3] = ny_ - 1;")]),
    fault("10X04", "edges", "bucket_grid.cpp", "a record with a NaN screen box misses the grid's first row",
          [one("r[0] = 0, r[1] = 0, r[2] = nx_ - 1, r[3] = ny_ - 1;", "r[0] = 0, r[1] = 1, r[2] = nx_ - 1, r[3] = ny_ - 1;")]),
    Fault("10X05", "edges", "engine/lineset_assignment.cpp", "an object no line set lists is drawn by the first set",
          [one("record.nodeLineset = found == listed->end() ? -1 : found->second;", "record.nodeLineset = found == listed->end() ? 0 : found->second;")], ENGINE),
    fault("10X06", "strokes", "stroke_linking.cpp", "after memory runs out mid-search, the refused row is skipped",
          [one("return ScanGroups(c, A);", "return ScanGroups(c, A + 1);")]),
    fault("10X07", "strokes", "stroke_linking.cpp", "the linker's plain scan leaves out pairs within one group row",
          [one("for (int B = A; B < W; ++B) {", "for (int B = A + 1; B < W; ++B) {")]),
    fault("10X08", "strokes", "draw_context.cpp", "the filter's skip over an empty tile overshoots into the next tile",
          [one("      x |= Buffer::kTileMask;\n      continue;\n    }\n    int32_t i = tile[Buffer::Cell(x, y)];",
               "      x += Buffer::kTileMask;\n      continue;\n    }\n    int32_t i = tile[Buffer::Cell(x, y)];")]),
    fault("10X09", "strokes", "draw_context.cpp", "the composite's skip over an empty tile overshoots into the next tile",
          [one("        x |= Buffer::kTileMask;\n        continue;\n      }\n      const int32_t head = tile[Buffer::Cell(x, y)];",
               "        x += Buffer::kTileMask;\n        continue;\n      }\n      const int32_t head = tile[Buffer::Cell(x, y)];")]),
    fault("10X10", "strokes", "draw_context.cpp", "lines reaching the frame's left edge lose their first pixel column (direct path)",
          [one("const int x0 = canvas_.FirstX() / n_;", "const int x0 = (canvas_.FirstX() + 1) / n_;")]),
    fault("10X11", "strokes", "stroke_drawing.cpp", "a unit of one plain pass and random passes is left on the canvas: only its last pass is drawn",
          [one("if (leaveOnCanvas && passes == 1)", "if (leaveOnCanvas && p.strokeMultiple == 1)")]),
    fault("10X12", "output", "ai_eps_writer.cpp", "a layer after a clipped one closes a clip group it never opened",
          [one("        clipOpen = false;\n        layerBegun = true;\n", "        layerBegun = true;\n")]),
    fault("10X13", "output", "ai_eps_writer.cpp", "the AI art board has the wrong width",
          [one('f.Printf("%%AI5_ArtSize: %s %s\\n", FormatVectorNumber(a, x1 - x0),', 'f.Printf("%%AI5_ArtSize: %s %s\\n", FormatVectorNumber(a, x1 - y0),')]),
    fault("10X14", "output", "vector_image.cpp", "removing the last command leaves the list's end on the removed one",
          [one("if (next) next->prev = c->prev; else tail_ = c->prev;", "if (next) next->prev = c->prev;")]),
    # tenth round, the writers' rows of the held-out count: failure paths and the work file's folder
    # (the writers' own suites run first: they catch these in a minute, the whole programs follow)
    whole_file("10F01", "the temporary file is made in the parent folder under a name glued to the folder's",
          [one("return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);",
               "return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);")]),
    writers_first(fault("10F05", "frame", "file_write.cpp", "a formatted line of exactly 256 characters loses its last character",
          [one("if (n >= 0 && size_t(n) < sizeof local) {", "if (n >= 0 && size_t(n) <= sizeof local) {")]), WRITES_FRAME),
    writers_first(fault("10F07", "frame", "ini_handler.cpp", "a settings file cut short on the disk replaces the good one and reports success",
          [one("  if (ok && ProfileContents(copy.c_str()) != meant) ok = 0;\n", "")]), WRITES_FRAME),
    writers_first(fault("10F08", "frame", "ini_handler.cpp", "a settings file that cannot be replaced is reported as written",
          [one("return ReplaceWithFile(copy.c_str(), path) == 0 ? ok : 0;", "return (ReplaceWithFile(copy.c_str(), path), ok);")]), WRITES_FRAME),
    writers_first(fault("10F10", "frame", "mem_ini_handler.cpp", "an I/O error while saving a preset file reported as 'cannot be written'",
          [one('if (e == ENOSPC || e == EIO)\n    error_ = L"the file could not be written whole";',
               'if (e == ENOSPC)\n    error_ = L"the file could not be written whole";')]), WRITES_FRAME),
    writers_first(fault("10H20", "host", "core/bitmap.cpp", "an I/O error while writing the PNG reported as 'cannot be created'",
          [one('(e == ENOSPC || e == EIO ? "written: " : "created: ")', '(e == ENOSPC ? "written: " : "created: ")')]), WRITES_HOST),
    # the writers' own slips: writing an existing file over through its name, the work file's
    # folder, waiting for a file another run holds, and the reasons given
    whole_file("11B01", "an existing file written over as the name given (beside a link, replacing the link)",
          [one("error = ReplaceExisting(RealName(path), bytes, prefix);", "error = ReplaceExisting(path, bytes, prefix);")]),
    whole_file("11B02", "the copy of the old bytes still marked to go while the new bytes go in (a write that cannot put them back loses them)",
          [one("    if (!MarkForDeletion(old.get(), false)) return ErrnoOf(GetLastError());\n", "")]),
    whole_file("11B03", "a read-only file written over",
          [one("  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return EACCES;\n", "")]),
    whole_file("11B04", "a file another run holds for a moment not waited for",
          [one("if (!InUse(target) && ++refused >= 5) return EACCES;\n    if (waited >= kBusyWaitMs) return EBUSY;",
               "if (!InUse(target) && ++refused >= 5) return EACCES;\n    return EBUSY;")]),
    whole_file("11B05", "a file held by another program reported as refused, not as in use",
          [one("    case ERROR_LOCK_VIOLATION: return EBUSY;\n", "    case ERROR_LOCK_VIOLATION: return EACCES;\n")]),
    whole_file("11B06", "a file written over keeps the old bytes' tail past the new end",
          [one("if (!SetEndOfFile(h_) || !FlushFileBuffers(h_)) return EIO;", "if (!FlushFileBuffers(h_)) return EIO;")]),
    whole_file("11B07", "the old bytes not copied aside before the new go over them",
          [one("if ((error = PutBytes(Bytes{nullptr, 0, file.get()}, old.get()))) return error;",
               "if ((error = 0)) return error;")]),
    dataclasses.replace(writers_first(fault("11B08", "frame", "ini_handler.cpp", "a read-only settings file's copy keeps its attribute (left beside it)",
          [one("  if (exists) SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);\n", "")]), WRITES_FRAME),
          equivalent=True,
          note="under Wine a read-only copy is removed all the same (the write to a read-only file is refused "
               "either way and nothing is left beside it); the line is for Windows, which refuses to delete a "
               "read-only file"),
    writers_first(fault("11B09", "frame", "mem_ini_handler.cpp", "a preset file held by another program reported as 'cannot be written'",
          [one("else if (e == EBUSY)", "else if (e == EEXIST)")]), WRITES_FRAME),
    # (11B10 to 11B14 planted 11B01, 11B02, 11B03, 11B04 and 11B06 again in the host's copy of
    # these writes, one with the module's since.)
    whole_file("11B15", "the old bytes not put back into a file whose new bytes failed",
          [one("if (error && PutBytes(Bytes{nullptr, 0, old.get()}, file.get()) != 0) return error;",
               "if (error) return error;")]),
    # writes that survive a kill: work files marked to go with their process, nothing removed
    # but them, what a file keeps (owner, rights, second names), merges into one scene held
    whole_file("12W01", "work files not marked to go with their process (a killed write leaves them)",
          [one("if (kind.marked && !MarkForDeletion(h, true)) {", "if (false && !MarkForDeletion(h, true)) {")]),
    whole_file("12W02", "the file made through a link to nothing not marked at once (a kill leaves it empty, a failed write too)",
          [one("      if (!MarkForDeletion(made.get(), true)) return ErrnoOf(GetLastError());\n", "")]),
    whole_file("12W03", "a file's rights not compared with a new file's (a private file replaced by one open to others)",
          [one("  if (!(Rights(file.get()) == Rights(work.get()))) {", "  if (false) {")]),
    whole_file("12W04", "the copy of a file's old bytes made with a new file's rights (open to others)",
          [one("  kind.security = WritableByOwnerAlone();\n", "")]),
    whole_file("12W05", "a file of several names replaced by a new one (its second names lost)",
          [one("  if (info.nNumberOfLinks != 1) {", "  if (false) {")]),
    dataclasses.replace(whole_file("12W06", "a name that cannot be looked at is taken for a new file",
          [one("if (kind == file_kind::kPlain || kind == file_kind::kUnknown) {",
               "if (kind == file_kind::kPlain) {")]), equivalent=True,
          note="as root under Wine every name that is there can be opened to look at; the case is for a "
               "user without the folder's permissions"),
    whole_file("12W07", "a work file whose move failed is no longer marked (left beside the file)",
          [one("      MarkForDeletion(work, true);\n    }", "    }")]),
    Fault("12W08", "host", "host/zhost/main.cpp", "merges into one scene at once not held from the read to the write",
          [one("      UpdateHold hold(cl.output);\n", "")], [("test_zhost", "ConcurrentMerges.*")] + HOST),
    Fault("12W09", "host", "host/zhost/update_hold.cpp", "a merge that waited takes the hold of a file the run before replaced (its merge lost)",
          [one("if (!FileNumber(path, now) || now == number) {", "if (true) {")],
          [("test_zhost", "UpdateHolds.*:ConcurrentMerges.*")] + SCRIPTS),
    Fault("UH2", "host", "host/zhost/update_hold.cpp", "merges held by the name they give, not by the file (two names of one scene merge at once)",
          [one("  if (!FileNumber(path, number)) return;\n",
               "  if (!FileNumber(path, number)) return;\n  number = std::hash<std::wstring>()(path);\n"),
           one("if (!FileNumber(path, now) || now == number) {", "if (true) {")],
          [("test_zhost", "ConcurrentMerges.*:UpdateHolds.*")] + SCRIPTS),
    Fault("12W10", "host", "host/zhost/update_hold.cpp", "the holds file opened to read only (Wine shows other servers no lock of it)",
          [one("HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, 0, nullptr);",
               "HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, 0, nullptr);")],
          SCRIPTS),
    writers_first(whole_file("12W11", "writes in place on two Wine servers not taking turns",
          [one("  if (const int e = TakeTurn(file.get())) return e;\n", "")]), [("test_host_core", "*TakeTurns*")]),
    whole_file("12W12", "the copy of the old bytes not marked to go again once the new bytes are in (one left by every write in place)",
          [one("    MarkForDeletion(old.get(), true);\n  }\n  return error;", "  }\n  return error;")]),
    whole_file("12W13", "the settings file's work copy made open to others whatever the file is",
          [one("if (file.ok() && security.MadeFrom(file.get())) kind.security = security.Descriptor();",
               "if (file.ok()) security.MadeFrom(file.get());")]),
    whole_file("WF03", "the move's record counts the name in characters, not bytes (Windows would cut the name)",
          [one("info->FileNameLength = DWORD(target.size() * sizeof(wchar_t));", "info->FileNameLength = DWORD(target.size());")]),
    whole_file("WF06", "a work file made by name not removed when the program ends without using it",
          [one("  NamedWork().Add(name);\n", "")]),
    # repeated faces: the line pass leaves out a face that repeats an earlier one
    writers_first(fault("15R01", "edges", "render_context.cpp", "a face repeating another on its corners drawn again (a border along its neighbour's edge; every sample and link tried once per copy)",
          [one("  CullRepeatedFaces(faces, nf, nv, n, faceClass);\n", "")]), REPEATS),
    writers_first(fault("15R02", "edges", "render_context.cpp", "a copy in another sub-material taken for the same face",
          [one("v[0] == o.v[0] && sub == o.sub;", "v[0] == o.v[0];"), one("    return sub < o.sub;", "    return false;")]), REPEATS),
    writers_first(fault("15R03", "edges", "render_context.cpp", "copies told apart by material ID where the sub-material is one",
          [one("sub(subs > 0 ? fc.matID % subs : 0)", "sub(fc.matID)")]), REPEATS),
    writers_first(fault("15R04", "edges", "render_context.cpp", "a copy started at another corner not found",
          [one("v[k] = uint32_t(fc.v[(lo + k) % 3]);", "v[k] = uint32_t(fc.v[k]);")]), REPEATS),
    writers_first(fault("15R05", "edges", "render_context.cpp", "many faces on one corner sorted without their last corner (copies apart are missed)",
          [one("    if (v[2] != o.v[2]) return v[2] < o.v[2];\n", "")]), REPEATS),
    writers_first(fault("15R06", "edges", "render_context.cpp", "a few faces on one corner compared only with the one before",
          [one("for (int j = 0; j < i; ++j) {", "for (int j = i - 1; j < i; ++j) {")]), REPEATS),
    writers_first(fault("15R07", "edges", "render_context.cpp", "a corner of two faces not looked at",
          [one("    if (count < 2) continue;\n    int32_t* run", "    if (count < 3) continue;\n    int32_t* run")]), REPEATS),
    writers_first(fault("15R08", "edges", "render_context.cpp", "of many copies on one corner the last is kept, not the first",
          [one("return ka < kb || (!(kb < ka) && a < b);", "return ka < kb || (!(kb < ka) && a > b);")]), REPEATS),
    writers_first(fault("11B16", "host", "core/scenefile.cpp", "a file another run writes over for a moment not waited for by a reader",
          [one("waited < 3000; waited += 20) {", "waited < 0; waited += 20) {")]), WRITES_HOST),
    writers_first(fault("11B17", "host", "zhost/scene_archive.cpp", "a binary scene that cannot be written gives no reason",
          [one('error = Utf8(path) + ": cannot write the file: " + WholeFileWriteReason(e);',
               'error = Utf8(path) + ": cannot write the file";')]), WRITES_ZHOST),
    # tenth round (issue rows in the toon zones, the stroke map, the modifiers, the brushes, the
    # line sets, the merge helper and the host's stacks), then slips planted beside each
    fault("10T06", "toon", "zone_list.cpp", "a zone inserted in a gap takes the wrong half of the gap (overlapping the zone before)",
          [one("const float g = i > 0 ? zones_[i - 1]->GetPosMax() : 0.0f;", "const float g = i > 0 ? zones_[i - 1]->GetPosMin() : 0.0f;")]),
    fault("10P04", "maps", "stroke_map.cpp", "the stroke map's mono value (bump, opacity use) ignores blue",
          [one("b = std::clamp(c.b * c.a, 0.0f, 1.0f);", "b = std::clamp(c.g * c.a, 0.0f, 1.0f);")]),
    fault("10P07", "maps", "stroke_map.cpp", "stroke bump uses the u derivative for v: bumps lean the wrong way",
          [one("return dPdu * (0.02f * d.x) + dPdv * (0.02f * d.y);", "return dPdu * (0.02f * d.x) + dPdv * (0.02f * d.x);")]),
    fault("10D01", "modifiers", "perspective_obj_mod.cpp", "a cloned object's perspective modifier gets its own camera modifier copy: it no longer follows the camera's settings",
          [one("copy->ReplaceReference(kPoRefCamMod, camMod_);  // shared, not copied", "copy->ReplaceReference(kPoRefCamMod, remap.CloneRef(camMod_));  // shared, not copied")]),
    fault("10D03", "modifiers", "perspective_cam_mod.cpp", "a scene with the maximum number of switch points fails to load",
          [one("if (iload->ReadValue(n) != IO_OK || n < 0 || n > kMaxSwitchPoints) {", "if (iload->ReadValue(n) != IO_OK || n < 0 || n >= kMaxSwitchPoints) {")]),
    fault("10D04", "modifiers", "perspective_cam_mod.cpp", "with an animated camera the deformation is cached forever: objects do not follow the camera",
          [one("  cameraNode->GetObjectTM(t, &valid);\n", "")]),
    fault("10D08", "modifiers", "normal_copy.cpp", "a normal id one past the end (damaged data) is written into the map channel: reads out of range",
          [one("mf->tv[k] = id >= 0 && id < normals.GetNumNormals() ? id : 0;", "mf->tv[k] = id >= 0 && id <= normals.GetNumNormals() ? id : 0;")]),
    fault("10L03", "lines", "brush_defaults.cpp", "after a failed save of brush defaults, the curves are read again on top of the old ones: stale curve defaults",
          [one("      curves_.clear();\n      Load(GetPath());", "      Load(GetPath());")]),
    fault("10L04", "lines", "lineset.cpp", "clearing a line set's brush slot (null) is treated like a foreign brush: refused",
          [one("if (t && !IsZvr3Brush(t)) {", "if (!IsZvr3Brush(t)) {")]),
    fault("10L05", "lines", "line_merge_helper.cpp", "collecting a merged scene's nodes lists nodes twice",
          [one("if (have.insert(n).second) nodes.push_back(n);", "nodes.push_back(n);")]),
    fault("10L06", "lines", "line_merge_helper.cpp", "an object already in the scene counts as its own duplicate: merged line sets drop it",
          [one("if (m && m != p && SameName(m->GetName(), p->GetName())) {", "if (m && SameName(m->GetName(), p->GetName())) {")]),
    fault("10L07", "lines", "line_merge_helper.cpp", "the merge helper's world box misses corners: zoom extents and hit tests cut it",
          [one("c & 4 ? local.pmax.z : local.pmin.z));", "c & 2 ? local.pmax.z : local.pmin.z));")]),
    fault("10L10", "lines", "brush.cpp", "the brush's size map is not updated for the frame: it sizes lines with stale settings",
          [one("    p.sizeMap->Update(t, mv);\n", "")]),
    fault("10H18", "host", "core/modifier.cpp", "an instance with its own stack over a shared world-space stack gets its points transformed twice",
          [one("if (!os.worldSpace) os.obj->TransformPoints(tm);", "os.obj->TransformPoints(tm);")]),
    fault("10H19", "host", "core/modifier.cpp", "adding a modifier to a node whose stack another node's stack rests on puts it into the shared stack",
          [one("if (m != node && (dynamic_cast<INode*>(m) || dynamic_cast<DerivedObject*>(m))) shared = true;", "if (m != node && dynamic_cast<INode*>(m)) shared = true;")]),
    fault("10Y01", "toon", "zone_list.cpp", "the middle of a gap goes to the zone before it",
          [one("if (p < (g + zMin) * 0.5f)", "if (p <= (g + zMin) * 0.5f)")]),
    dataclasses.replace(
        fault("10Y02", "toon", "zone_list.cpp", "a zone inserted in the later half of a gap runs on over the next zone",
              [one("        lo = p, hi = zMin;", "        lo = p, hi = zMax;")]),
        equivalent=True,
        note="the new list's zones are told of their change in order, and the next zone's change "
             "pulls the end of the zone before it back to its own start: the zone ends at zMin "
             "either way"),
    fault("10Y28", "toon", "zone_list.cpp", "a zone inserted in the first half of a gap runs on to the next zone",
          [one("        lo = g, hi = p;", "        lo = g, hi = zMin;")]),
    fault("10Y03", "toon", "zone_list.cpp", "a zone inserted in a gap goes in after the zone that ends the gap",
          [one("      index = i;\n      if (p < (g + zMin) * 0.5f)", "      index = i + 1;\n      if (p < (g + zMin) * 0.5f)")]),
    fault("10Y04", "maps", "stroke_map.cpp", "the stroke map's mono value takes red whole, not weighed by the coverage",
          [one("std::clamp(c.r * c.a, 0.0f, 1.0f)", "std::clamp(c.r, 0.0f, 1.0f)")]),
    fault("10Y05", "maps", "stroke_map.cpp", "the stroke map's mono mean leaves blue out",
          [one("b = std::clamp(c.b * c.a, 0.0f, 1.0f);\n  return (r + g + b) / 3.0f;", "b = std::clamp(c.b * c.a, 0.0f, 1.0f);\n  return (r + g) / 3.0f;")]),
    fault("10Y06", "maps", "stroke_map.cpp", "stroke bump's u and v slopes pushed along each other's directions",
          [one("return dPdu * (0.02f * d.x) + dPdv * (0.02f * d.y);", "return dPdv * (0.02f * d.x) + dPdu * (0.02f * d.y);")]),
    fault("10Y07", "modifiers", "perspective_obj_mod.cpp", "a copied object modifier shares its settings block with the original",
          [one("copy->ReplaceReference(kPoRefBlock, remap.CloneRef(block_));", "copy->ReplaceReference(kPoRefBlock, block_);")]),
    fault("10Y08", "modifiers", "perspective_cam_mod.cpp", "a scene with a camera modifier without switch points fails to load",
          [one("n < 0 || n > kMaxSwitchPoints", "n <= 0 || n > kMaxSwitchPoints")]),
    fault("10Y09", "modifiers", "perspective_cam_mod.cpp", "the deformation stays valid as long as the camera, whatever the settings' keys",
          [one("  Interval valid = cacheValid_;\n  cameraNode->GetObjectTM(t, &valid);", "  Interval valid = FOREVER;\n  cameraNode->GetObjectTM(t, &valid);")]),
    fault("10Y10", "modifiers", "normal_copy.cpp", "a triangle target's map channel takes a normal id one past the end",
          [one("faces[f].v[k] = DWORD(id >= 0 && id < normals.GetNumNormals() ? id : 0);", "faces[f].v[k] = DWORD(id >= 0 && id <= normals.GetNumNormals() ? id : 0);")]),
    fault("10Y11", "modifiers", "normal_copy.cpp", "a poly target's map channel takes a corner without a normal as id -1",
          [one("mf->tv[k] = id >= 0 && id < normals.GetNumNormals() ? id : 0;", "mf->tv[k] = id < normals.GetNumNormals() ? id : 0;")]),
    fault("10Y12", "modifiers", "normal_copy.cpp", "a triangle target's map channel takes a corner without a normal as id -1",
          [one("faces[f].v[k] = DWORD(id >= 0 && id < normals.GetNumNormals() ? id : 0);", "faces[f].v[k] = DWORD(id < normals.GetNumNormals() ? id : 0);")]),
    fault("10Y13", "host", "core/modifier.cpp", "a stack over another forgets that the result below is in world space already",
          [one("    os.worldSpace = start.worldSpace;\n", "")]),
    fault("10Y14", "host", "core/modifier.cpp", "a node's own stack counts as shared with the node itself",
          [one("if (m != node && (dynamic_cast<INode*>(m)", "if ((dynamic_cast<INode*>(m)")]),
    fault("10Y15", "lines", "brush_defaults.cpp", "reading the brush defaults again keeps the curves parsed before",
          [one("    loaded_ = false;\n    curves_.clear();\n", "    loaded_ = false;\n")]),
    fault("10Y16", "lines", "brush_defaults.cpp", "reading the brush defaults again keeps the copy of the file as it was",
          [one("    loaded_ = false;\n    curves_.clear();\n", "    curves_.clear();\n")]),
    fault("10Y17", "lines", "brush_defaults.cpp", "after a refused batch the copy of the brush defaults is not read again",
          [one("      curves_.clear();\n      Load(GetPath());\n      return 0;", "      curves_.clear();\n      return 0;")]),
    fault("10Y18", "lines", "lineset.cpp", "an empty entry of a brush list leaves its slot's brush in place",
          [one("for (size_t k = 0; k < items.size(); ++k) SetSlotBrush(i, int(k), items[k]);", "for (size_t k = 0; k < items.size(); ++k) if (items[k]) SetSlotBrush(i, int(k), items[k]);")]),
    fault("10Y19", "lines", "lineset.cpp", "a brush list one past its seven places is taken",
          [one("if (items.size() > size_t(EDGE_NORMAL + 1)) {", "if (items.size() > size_t(EDGE_NORMAL + 2)) {")]),
    fault("10Y20", "lines", "line_merge_helper.cpp", "a material already in the scene counts as its own duplicate: it leaves the effect's other line sets",
          [one("if (m && m != p && SameName(m->GetName().c_str(), p->GetName().c_str())) {", "if (m && SameName(m->GetName().c_str(), p->GetName().c_str())) {")]),
    fault("10Y21", "lines", "line_merge_helper.cpp", "the merge helper's box reaches only one way along each axis",
          [one("for (float end : {-size_, size_}) {", "for (float end : {0.0f, size_}) {")]),
    fault("10Y22", "lines", "line_merge_helper.cpp", "collecting nodes forgets the ones listed before",
          [one("std::unordered_set<INode*> have(nodes.begin(), nodes.end());", "std::unordered_set<INode*> have;")]),
    fault("10Y23", "lines", "brush.cpp", "the brush's colour map is not updated for the frame",
          [one("    p.colorMap->Update(t, mv);\n", "")]),
    fault("10Y24", "lines", "brush.cpp", "the brush's size map's files are not loaded",
          [one("    CallRecursive(p.sizeMap, t);\n", "")]),
    fault("10Y25", "lines", "brush.cpp", "a size map without an amount still sizes the lines",
          [one("if (p.sizeMapAmount != 0.0f) p.sizeMap = dynamic_cast<Texmap*>(refs[kBrushRefSizeMap]);", "p.sizeMap = dynamic_cast<Texmap*>(refs[kBrushRefSizeMap]);")]),
    # the host fault 10D04's test found (a moving node's transform held forever), and beside it
    fault("10Y26", "host", "core/inode.cpp", "a node moving by keys says its transform holds forever (objects bound to a moving camera stay as first evaluated)",
          [one("  if (moving && valid) *valid &= Interval(t, t);\n", "")]),
    fault("10Y27", "host", "core/inode.cpp", "a node below one that moves by keys says its transform holds forever",
          [one("    moving = moving || n->motion_;", "    moving = bool(n->motion_);")]),
    # Issue 50's rows for the run's file checks (equivalent: one in argument).
    dataclasses.replace(
        zhost_files(fault("10H21", "host", "zhost/output_check.cpp", "effect files of frames 0-999 are expected as out5.eps instead of out0005.eps: clashes with inputs go unnoticed, wrong names",
              [one("if (frame < 10000)\n    _snwprintf(number, 32, L\"%04d\", int(frame));",
                   "if (frame < 1000)\n    _snwprintf(number, 32, L\"%04d\", int(frame));")])),
        equivalent=True,
        note="frames 1000 to 9999 have four digits either way (%04d and %lld print them alike) and "
             "every frame below 1000, negative ones included, still takes %04d: no name changes"),
    zhost_files(fault("10H22", "host", "zhost/output_check.cpp", "a numbered output whose last frame's file is the scene (or another input) is not refused: the input is overwritten",
          [one("return frame >= first_ && frame <= last_ && FrameNumber(f.out->numbering, frame) == number;",
               "return frame >= first_ && frame < last_ && FrameNumber(f.out->numbering, frame) == number;")])),
    zhost_files(fault("10H27", "host", "zhost/render_output.cpp", "an inactive effect's file names are checked: a render is refused for a file nothing writes",
          [one("if (!e || !e->GetActive(first)) continue;", "if (!e) continue;")])),
    zhost_files(fault("10H31", "host", "zhost/text.cpp", "'did you mean' misses names that differ only in case (--Output suggests nothing)",
          [one("const size_t change = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;",
               "const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;")])),
    # Slips in the checks of the files a scene's parameters read and write, and of outputs
    # that are no plain files.
    zhost_files(fault("11A01", "host", "zhost/output_check.cpp", "a pipe taken for a file: a FIFO output is written to nobody",
          [one('    case file_kind::kPipe: return "is a pipe (FIFO), not a file: nothing would keep what is written";\n', "")])),
    zhost_files(fault("11A02", "host", "zhost/output_check.cpp", "names Windows takes for devices (nul.png, COM1) written as files",
          [one(r'if (full.compare(0, 4, L"\\\\.\\") == 0 &&', r'if (false && full.compare(0, 4, L"\\\\.\\") == 0 &&')])),
    zhost_files(fault("11A03", "host", "zhost/output_check.cpp", "a file name of 256 bytes let through to fail after the render",
          [one("if (bytes > 255)", "if (bytes > 256)")])),
    zhost_files(fault("11A04", "host", "zhost/output_check.cpp", "a name ending in a space written under another name",
          [one("if (name.back() == L'.' || name.back() == L' ') {", "if (name.back() == L'.') {")])),
    zhost_files(fault("11A05", "host", "zhost/output_check.cpp", "numbered outputs' existing files not looked at: a frame's FIFO is written",
          [one("  if (f.out->numbering == FrameNumbering::kNone) return NotAFile(full);",
               "  if (true) return NotAFile(full);")])),
    zhost_files(fault("11A06", "host", "zhost/render_output.cpp", "files the scene writes as it is set up left out of the render's check",
          [one("  for (const RunOutput& out : sceneOutputs) outputs.push_back(out);\n", "")])),
    zhost_files(fault("11A07", "host", "zhost/scene_loader.cpp", "a line set's save written as the scene loads, before the check",
          [one("      held_.push_back({pb, id, tabIndex, path, at.Where()});\n      return true;",
               "      held_.push_back({pb, id, tabIndex, path, at.Where()});\n      return false;")])),
    zhost_files(fault("11A08", "host", "zhost/scene_loader.cpp", "a line set's loaded file left out of the run's inputs",
          [one('      inputs_.push_back({file, "the file read by " + at.Where()});\n', "")])),
    zhost_files(fault("11A09", "host", "zhost/scene_params.cpp", "a file output's relative file name taken from the current folder",
          [one("      if (fileUse != FILE_USE_NONE) return PB2Value(names.FilePath(v.String(), true).c_str());\n", "")])),
    zhost_files(fault("11A10", "host", "zhost/command_line.cpp", "-o \"\" falls back to the default name",
          [one('const char* refusal = v->empty()   ? "-o needs', 'const char* refusal = false   ? "-o needs')])),
    zhost_files(fault("11A11", "host", "zhost/output_check.cpp", "-o OUT.PNG refused for its capitals",
          [one("_wcsicmp(out.path.c_str() + ExtensionStart(out.path), out.extension.c_str()) == 0)",
               "wcscmp(out.path.c_str() + ExtensionStart(out.path), out.extension.c_str()) == 0)")])),
    zhost_files(fault("11A12", "lines", "lineset_files.cpp", "a line set loading a looping link says only that the file cannot be read",
          [one("    case file_kind::kLoop: return L\"it is a symbolic link that leads round in a loop\";\n", "")])),
    zhost_files(fault("11A13", "host", "zhost/render_output.cpp", "a file output without a file name says nothing",
          [one("      if (!name || !*name) empty.push_back(Utf8FromText(d->internalName));",
               "      if (!name) empty.push_back(Utf8FromText(d->internalName));")])),
    zhost_files(fault("11A14", "host", "zhost/render_output.cpp", "the files held back for the check never written",
          [one("  if (beforeFirstFrame && !beforeFirstFrame()) return 1;\n", "")])),
    zhost_files(fault("11A15", "host", "zhost/output_check.cpp", "a file output over the module's settings file lets it be replaced",
          [one("  for (const KeptFile& k : KeptFiles()) read.push_back({k.path, k.what});\n", "")])),
    # Outputs checked for what they are before any work, and listed as the user would type them.
    zhost_files(fault("14O01", "host", "zhost/output_check.cpp", "a tab in an output's name let through to fail after the render",
          [one("    if (c == L'\\t') {", "    if (c == L'\\v') {")])),
    zhost_files(fault("14O02", "host", "zhost/output_check.cpp", "a read-only output found only when its turn comes, the others written",
          [one('      if (GetFileAttributesW(full.c_str()) & FILE_ATTRIBUTE_READONLY) return "is a read-only file";\n', "")])),
    zhost_files(fault("14O03", "host", "zhost/output_check.cpp", "a folder that takes no file found after the render",
          [one("    if (!(problem = FolderTakesNoFile(place, named)).empty()) return problem;\n", "")])),
    zhost_files(fault("14O04", "host", "zhost/output_check.cpp", "out.png beside OUT.png replaces OUT.png",
          [one("      if (!(problem = SpellingProblem(LastPart(full), OtherSpelling(folder, LastPart(full)))).empty())\n        return problem;\n", "")])),
    zhost_files(fault("14O05", "host", "zhost/output_check.cpp", "a numbered frame spelled in another case replaces that file",
          [one("      if (spelling.first) continue;", "      if (true) continue;")])),
    zhost_files(fault("14O06", "host", "zhost/output_check.cpp", "sub./x.png writes sub/x.png",
          [one("    if (part.empty() || part == L\".\" || part == L\"..\" || (part.back() != L'.' && part.back() != L' '))",
               "    if (part.empty() || part == L\".\" || part == L\"..\" || (part.back() != L'.' && part.back() != L'.'))")])),
    zhost_files(fault("14O07", "host", "zhost/read_problem.cpp", "a missing drive found after the render",
          [one("  if (GetDriveTypeW((drive + L\"\\\\\").c_str()) != DRIVE_NO_ROOT_DIR) return std::string();",
               "  if (true) return std::string();")])),
    zhost_files(fault("14O08", "host", "zhost/output_check.cpp", "a link's target folder not tried: written through the link after the render",
          [one("      if (!id.finalPath.empty()) folders.push_back(FolderOf(id.finalPath));\n    }\n  } else {",
               "    }\n  } else {")])),
    zhost_files(fault("14O09", "host", "zhost/output_check.cpp", "files a scene names listed with .. left in",
          [one("    if (part == L\"..\" && !parts.empty() && parts.back().second != L\"..\") {",
               "    if (part == L\"..\" && false) {")])),
    zhost_files(fault("14O10", "host", "zhost/ui_command.cpp", "--screenshot mesh.obj writes a PNG over it",
          [one('  shot.extension = L".png";\n', "")])),
    Fault("14O11", "common", "common/file_kind.cpp", "a socket called a failing disk",
          [one("GetLastError() == kNoSuchDevice ? kSocket : kSpecial", "kSpecial")],
          [("test_zhost_files", "RunFiles.*")]),
    # scripts: run.sh's interruptions, its shared server's keeper and displays
    fault("SC1", "scripts", "common.sh", "a signal does not stop the step in progress (the render runs on)",
          [one('  [ -z "$_step" ] || _signal_tree TERM "$_step"\n}', "}")]),
    fault("SC2", "scripts", "common.sh", "an interrupted run ends 127 + the signal",
          [one("exit $((128 + interrupted))", "exit $((127 + interrupted))")]),
    fault("SC3", "scripts", "common.sh", "SIGTERM taken for SIGINT (ends 130)",
          [one("trap '_interrupt 15' TERM", "trap '_interrupt 2' TERM")]),
    fault("SC4", "scripts", "common.sh", "zhost ended by Wine for Ctrl-C (exit 0, no status) counted as a crash",
          [one('elif [ "$status" -eq 0 ] || [ "$status" -eq 130 ]; then', 'elif [ "$status" -eq 130 ]; then')]),
    fault("SC5", "scripts", "common.sh", "a set-up cut short is not done again (the prefix lacks its system files)",
          [one('if [ ! -f "$WINEPREFIX/system.reg" ] || [ -f "$setting_up" ]; then',
               'if [ ! -f "$WINEPREFIX/system.reg" ]; then')]),
    dataclasses.replace(
        fault("SC6", "scripts", "common.sh", "the keeper does not see its prefix gone (the server runs for ever)",
              [one("""if [ "$prefix" = gone ] || ! [ "$WINEPREFIX" -ef "/proc/$BASHPID/fd/7" ]; then""",
                   'if [ "$prefix" = gone ]; then')]),
        tests=SCRIPTS[::-1]),
    dataclasses.replace(
        fault("SC7", "scripts", "common.sh", "the keeper keeps the removed lock file (the server runs for ever)",
              [one("""[ "$lock" -ef "/proc/$BASHPID/fd/9" ] || { exec 9>>"$lock" && used=0; } || continue""",
                   "true")]),
        tests=SCRIPTS[::-1]),
    dataclasses.replace(
        fault("SC8", "scripts", "common.sh", "zhost ui on a desktop opens its window on the server's display",
              [one('DISPLAY=$display ZHOST_STATUS_FILE=', 'ZHOST_STATUS_FILE=')]),
        tests=SCRIPTS[::-1]),
    fault("SC9", "scripts", "common.sh", "only the step's first process is stopped (a build's ninja runs on)",
          [one('  for f in "${kids[@]}"; do _signal_tree "$1" "$f"; done\n', "")]),
    fault("SC10", "scripts", "run.sh", "an interrupted build leaves its stamp behind",
          [one("""  interrupt_undo='rm -f "$stamp.$$"'\n""", "")]),
    fault("SC11", "scripts", "common.sh", "a server start cut short is not undone (its wineserver stays)",
          [one("  _starting_server=1\n", "")]),
    dataclasses.replace(fault("SC12", "scripts", "common.sh", "a set-up cut short leaves the display's watcher running past the run",
          [one("  _starting_watch=$!\n", "")]),
          note="the watcher ends by itself within its one-second look at the server: the check right after the "
               "run sees it on a quiet machine (3 of 3), not always under load"),
    fault("SC13", "scripts", "common.sh", "a process gone before its signal ends the interrupt handler under set -e",
          [one('kill -s "$1" "$2" 2>/dev/null || :', 'kill -s "$1" "$2" 2>/dev/null')]),
    fault("SC14", "scripts", "common.sh", "a process gone before its children are listed ends the interrupt handler under set -u",
          [one("    more=()\n    read", "    read")]),
    dataclasses.replace(
        fault("SC15", "scripts", "common.sh", "the keeper ended from outside leaves its program running (it holds the server for good)",
              [one("  trap _wine_keep_end EXIT\n", "")]),
        tests=SCRIPTS[::-1]),
    Fault("13Z05", "host", "host/zhost/main.cpp", "Ctrl-C to zhost ends it from the Ctrl-C's thread while the render threads run (now and then it hangs)",
          [one("  CatchInterrupts();\n", "")], SCRIPTS),
    Fault("13Z06", "host", "host/zhost/render_output.cpp", "Ctrl-C during a render lets the render run on to its end",
          [one("  SetRenderAbort(true);\n  return TRUE;", "  return TRUE;")], SCRIPTS),
    Fault("13Z07", "common", "common/file_kind.cpp", "a pipe told as a device and a device as a pipe",
          [one("type == FILE_TYPE_PIPE ? kPipe : type == FILE_TYPE_CHAR ? kDevice : kPlain",
               "type == FILE_TYPE_PIPE ? kDevice : type == FILE_TYPE_CHAR ? kPipe : kPlain")],
          [("test_zhost_files", "RunFiles.*")]),
    Fault("13Z08", "common", "common/file_kind.cpp", "a link that loops taken for a file that cannot be opened",
          [one("    if (e == ERROR_CANT_RESOLVE_FILENAME) return kLoop;\n", "")],
          [("test_zhost_files", "RunFiles.*")]),
    # outputs named in the long and device forms at a drive's root
    fault("13Z01", "host", "zhost/output_check.cpp", "a path on a device (\\\\.\\S:\\x.png) refused as the device itself",
          [one(' && full.find_first_of(L"\\\\/", 4) == std::wstring::npos)', ")")]),
    fault("13Z02", "host", "zhost/output_check.cpp", "a drive's root in the long or device form loses its separator: its folder \"does not exist\"",
          [one(" &&\n      fullFolder[fullFolder.size() - 2] != L':')", ")")]),
    fault("13Z03", "host", "zhost/scene_loader.cpp", "a parallel view of no width loads, to fail at the render with no word of the key",
          [one('at.FloatIn("width", cam->orthoWidth, kSmallestWidth, kLargestSize)', 'at.FloatIn("width", cam->orthoWidth, 0, kLargestSize)')]),
    fault("13Z04", "host", "zhost/scene_loader.cpp", "a parallel view of negative width taken",
          [one('at.FloatIn("width", cam->orthoWidth, kSmallestWidth, kLargestSize)', 'at.FloatIn("width", cam->orthoWidth, -kLargestSize, kLargestSize)')]),
    # the progress dialog's turns, the intersection stage's cadence, the pair walk, zhost's bar
    Fault("11E01", "edges", "engine/progress_dialog.h", "the dialog's turn comes a millisecond late",
          [one("return !touched || now - at >= wait;", "return !touched || now - at > wait;")], ENGINE),
    Fault("11E23", "edges", "engine/progress_dialog.h", "a slow window's next turn counted from when its touch began",
          [one("      at = end;\n", "      at = start;\n")], ENGINE),
    Fault("11E24", "edges", "engine/progress_dialog.h", "a slow window waits twenty times its touch, not thirty",
          [one("wait = std::max(kServiceMs, 30 * (end - start));", "wait = std::max(kServiceMs, 20 * (end - start));")], ENGINE),
    Fault("11E02", "edges", "engine/progress_dialog.cpp", "the dialog's messages pumped at every check",
          [one("    if (pump_.Due(now)) {\n", "    if (true) {\n")], ENGINE),
    Fault("11E03", "edges", "engine/progress_dialog.cpp", "a report held back is never shown by a check",
          [one("    ShowHeld(now);\n  }\n  return GetRenderAbort()", "  }\n  return GetRenderAbort()")], ENGINE),
    Fault("11E04", "edges", "engine/progress_dialog.cpp", "the bar set at every report",
          [one("done_ != shownDone_) && barTurn_.Due(now)) {", "done_ != shownDone_)) {")], ENGINE),
    Fault("11E05", "edges", "engine/progress_dialog.cpp", "the title set at every report",
          [one("if (title_ && titleHeld_ && titleTurn_.Due(now)) {", "if (title_ && titleHeld_) {")], ENGINE),
    Fault("11E06", "edges", "engine/progress_dialog.cpp", "the pump's turn never taken",
          [one("      now = Served(pump_, now);\n", "")], ENGINE),
    Fault("11E07", "edges", "engine/progress_dialog.cpp", "the abort flag read only on the dialog's turn",
          [one("    if (pump_.Due(now)) {\n      MSG msg;", "    if (!pump_.Due(now)) return FALSE;\n    {\n      MSG msg;")], ENGINE),
    Fault("11E08", "edges", "engine/progress_dialog.cpp", "the bar's shown position not remembered (sent again at every turn)",
          [one("    shownDone_ = done_;\n", "")], ENGINE),
    fault("11E09", "edges", "intersection_edges.cpp", "the intersection stage checks at every bucket pair after the first step",
          [one("nextCheck = (done + 1) * kPairsPerCheck;", "nextCheck = done * kPairsPerCheck;")]),
    fault("11E10", "edges", "intersection_edges.cpp", "an instance with itself counts every bucket pair of a bucket, not those from its own on",
          [one("visited += nB - from;", "visited += nB;")]),
    fault("11E11", "edges", "intersection_edges.cpp", "the estimate of an instance with itself halved once too few",
          [one("self ? (uint64_t(nA >> 7) * (nA + 1)) >> 8", "self ? (uint64_t(nA >> 7) * (nA + 1)) >> 7")]),
    fault("11E12", "edges", "intersection_edges.cpp", "the estimate of two instances takes the second's buckets in 256s",
          [one("uint64_t(nA >> 7) * uint64_t(nB >> 7);", "uint64_t(nA >> 7) * uint64_t(nB >> 8);")]),
    fault("11E13", "edges", "intersection_edges.cpp", "instance pairs taken in every cell both boxes cover (a pair tried more than once)",
          [one("if (low == cell) partners.push_back(b);", "partners.push_back(b);")]),
    fault("11E14", "edges", "intersection_edges.cpp", "a wide box paired with itself twice",
          [one("for (int b = a + 1; b < records_; ++b)", "for (int b = a; b < records_; ++b)")]),
    fault("11E15", "edges", "intersection_edges.cpp", "a plain box not paired with the wide boxes after it",
          [one("    if (wanted(*w)) partners.push_back(*w);\n", "    continue;\n")]),
    fault("11E16", "edges", "intersection_edges.cpp", "a cell's records searched from the box itself (paired with itself twice)",
          [one("std::upper_bound(x.entries.begin(), x.entries.end(), std::make_pair(cell, a))",
               "std::lower_bound(x.entries.begin(), x.entries.end(), std::make_pair(cell, a))")]),
    fault("11E17", "edges", "intersection_edges.cpp", "the intersection stage stores every pair before trying them",
          [one("    size_t count = 0;\n    for (int a = 0; a < walk.Records(); ++a) {\n      walk.PartnersOf(a, partners);\n      count += partners.size();\n    }\n",
               "    std::vector<std::pair<int, int>> stored;\n    FindInstancePairs(g, assignment, stored);\n    const size_t count = stored.size();\n")]),
    fault("11E18", "edges", "intersection_edges.cpp", "the intersection titles count the records, not the pairs",
          [one("      count += partners.size();", "      count += 1;")]),
    fault("11E19", "host", "zhost/render_output.cpp", "the terminal's bar goes back when a stage starts again",
          [one("frameDone_ = std::max(frameDone_, std::clamp(double(done) / total, 0.0, 1.0));",
               "frameDone_ = std::clamp(double(done) / total, 0.0, 1.0);")]),
    fault("11E20", "host", "zhost/render_output.cpp", "the terminal's bar passes the frame's end when a stage passes its estimate",
          [one("std::clamp(double(done) / total, 0.0, 1.0)", "std::max(double(done) / total, 0.0)")]),
    fault("11E21", "host", "zhost/render_output.cpp", "the terminal's bar keeps the last frame's share at a new frame",
          [one("  frameDone_ = 0;\n", "")]),
    fault("11E22", "host", "zhost/render_output.cpp", "the terminal's bar divides only the frame's own share by the frames",
          [one("return (frame_ + frameDone_) / frames_;", "return frame_ + frameDone_ / frames_;")]),
    # issue 50's held-out rows of the host, with the tests that now catch them
    Fault("10H07", "host", "host/core/mesh_normals.cpp", "a normal id one past the end (damaged file) is read out of range instead of ignored",
          [one("if (id < 0 || id >= nn) continue;  // ids come from files and modifiers: never trusted",
               "if (id < 0 || id > nn) continue;  // ids come from files and modifiers: never trusted")], [("test_host_core", "Pipeline.*")]),
    Fault("10H10", "host", "host/core/control.cpp", "a key whose z value is NaN/inf is saved and loaded without complaint: the object flies off",
          [one("return StoredFloatFits(v.x) && StoredFloatFits(v.y) && StoredFloatFits(v.z);",
               "return StoredFloatFits(v.x) && StoredFloatFits(v.y);")], [("test_host_core", "DamagedScene*")]),
    Fault("10H15", "host", "host/core/render_frame.cpp", "a camera whose position is NaN/inf is accepted: blank or garbage frames instead of an error",
          [one("for (int r = 0; r < 4; ++r)\n    for (int c = 0; c < 3; ++c)\n      if (!std::isfinite(tm[r][c])) return false;",
               "for (int r = 0; r < 3; ++r)\n    for (int c = 0; c < 3; ++c)\n      if (!std::isfinite(tm[r][c])) return false;")], [("test_host_core", "RenderTest.EveryFrames*")]),
    Fault("10H37", "host", "host/core/scenefile.cpp", "a scene file with a cut chunk goes on reading past the damage (objects after it read from wrong bytes or the error comes late)",
          [one("      load.CloseChunk();\n      if (load.Damaged()) break;\n", "      load.CloseChunk();\n")], [("test_host_core", "DamagedScene*")]),
    # slips planted in the damaged-input checks (scene files, OBJ indices, frame numbers, host-key ranges)
    Fault("11C01", "host", "host/core/scenefile.cpp", "a chunk after an object's data passes (a data chunk cut to its header loses the object)",
          [one("if (!known || haveData || std::find(", "if (!known || std::find(")], [("test_host_core", "DamagedScene*")]),
    Fault("11C02", "host", "host/core/scenefile.cpp", "whole chunks after the last object pass (the file twice loads)",
          [one("load.OpenChunk() == IO_OK || load.Damaged())", "load.Damaged())")], [("test_host_core", "DamagedScene*")]),
    Fault("11C03", "host", "host/core/scenefile.cpp", "bytes after the last object that are no chunk pass",
          [one("load.OpenChunk() == IO_OK || load.Damaged())", "load.OpenChunk() == IO_OK)")], [("test_host_core", "DamagedScene*")]),
    Fault("11C04", "host", "host/core/scenefile.cpp", "an object without its data chunk loads with nothing read",
          [one("if (!haveClass || !haveRefs || !haveData)", "if (!haveClass || !haveRefs)")], [("test_host_core", "DamagedScene*")]),
    Fault("11C05", "host", "host/core/obj_import.cpp", "an OBJ index of eleven digits taken as fitting an int (wraps into a small index)",
          [one("if (significant.size() > 10 ||", "if (significant.size() > 11 ||")], [("test_host_core", "ObjImport.*")]),
    Fault("11C06", "host", "host/core/obj_import.cpp", "an OBJ index's leading zeros counted as digits (000000000003 refused)",
          [one("    while (d < part.size() && part[d] == '0') ++d;\n", "")], [("test_host_core", "ObjImport.*")]),
    Fault("11C07", "host", "host/core/obj_import.cpp", "a huge texture-coordinate index reported as a vertex index",
          [one("*kind = k;", "*kind = 0;")], [("test_host_core", "ObjImport.*")]),
    Fault("11C08", "host", "host/core/obj_import.cpp", "faces counted by lines, not triangles, in the huge-index message",
          [one("triangles += std::max(n - 2, 1);", "triangles += 1;")], [("test_host_core", "ObjImport.*")]),
    Fault("11C09", "host", "host/zhost/command_line.cpp", "--frames below the smallest int read as the smallest int",
          [one("n < INT_MIN || n > INT_MAX", "n > INT_MAX")], [("test_zhost", "CommandLines.*")]),
    Fault("11C10", "host", "host/zhost/command_line.cpp", "--frames refuses the largest int",
          [one("n < INT_MIN || n > INT_MAX", "n < INT_MIN || n >= INT_MAX")], [("test_zhost", "CommandLines.*")]),
    Fault("11C11", "host", "host/zhost/json_at.cpp", "a host key's range excludes its low end (an intensity of 0 refused)",
          [one("if (f >= lo && f <= hi) return f;", "if (f > lo && f <= hi) return f;")], [("test_zhost", "SceneLoading.*")]),
    Fault("11C12", "host", "host/zhost/json_at.cpp", "a host colour's blue not range-checked",
          [one("b = Item(2).FloatIn(0, 1);", "b = Item(2).Float();")], [("test_zhost", "SceneLoading.*")]),
    Fault("11C13", "host", "host/zhost/scene_loader.cpp", "a sphere of 3 segments taken (the reference says 4 to 200)",
          [one('mesh.IntIn("segments", 24, 4, 200)', 'mesh.IntIn("segments", 24, 3, 200)')], [("test_zhost", "SceneLoading.*")]),
    Fault("11C14", "host", "host/zhost/scene_loader.cpp", "a light's intensity not range-checked (a negative intensity darkens the scene)",
          [one('at.FloatIn("intensity", light->intensity, 0, kLargestSize)', 'at.Float("intensity", light->intensity)')], [("test_zhost", "SceneLoading.*")]),
    Fault("11C15", "host", "host/core/control.cpp", "two controller keys at one time load (the second hides the first)",
          [one("i == 0 || keys[i].t > keys[i - 1].t", "i == 0 || keys[i].t >= keys[i - 1].t")], [("test_host_core", "DamagedScene*")]),
    Fault("11C16", "host", "host/zhost/json_at.cpp", "control characters in a key printed as they are (the message stops at a NUL)",
          [one("      out += code;\n", "      out += c;\n")], [("test_zhost", "SceneLoading.*:Table/BrokenScenes.*")]),
    Fault("11C17", "host", "host/zhost/scene_params.cpp", "a parameter name holding a NUL sets the parameter named by its start",
          [one("if (it.key().find('\\0') != std::string::npos) v.Fail(", "if (false) v.Fail(")], [("test_zhost", "SceneLoading.*:PluginParams.*")]),
    Fault("11C18", "host", "host/core/scenefile.cpp", "an object's data placed after its chunk header in the message (six bytes off)",
          [one("const size_t at = load.ChunkStart();", "const size_t at = load.Offset();")], [("test_host_core", "DamagedScene*")]),
    Fault("11C19", "host", "host/core/control.cpp", "a lens key named one past itself in the message",
          [one("const std::wstring why = KeyProblem(i, t, v,", "const std::wstring why = KeyProblem(i + 1, t, v,")], [("test_host_core", "DamagedScene*")]),
    # held-out rows of the host's parameter blocks, undo and render lists, the frame's utilities
    # and curve clipboard, the material element, the reflection map, the line shade context,
    # the perspective modifiers and the brush
    Fault("PB1", "host", "host/core/paramblock.cpp", "an int parameter set from a float rounds instead of truncating (2.7 -> 3)",
          [one("if (want == kIntFamily && given == kFloatFamily) { v.i = int(v.f); return true; }",
               "if (want == kIntFamily && given == kFloatFamily) { v.i = int(v.f + 0.5f); return true; }")],
          [("test_host_core", "ParamBlocks.ValuesOfAnotherFamilyConvertOrAreRefused")] + HOST),
    Fault("PB2", "host", "host/core/paramblock.cpp", "a material or node accepted into a map slot",
          [one("case TYPE_TEXMAP: return t->SuperClassID() == TEXMAP_CLASS_ID;", "case TYPE_TEXMAP: return true;")],
          [("test_host_core", "ParamBlocks.ValuesOfAnotherFamilyConvertOrAreRefused")] + HOST),
    Fault("HD1", "host", "host/core/hold.cpp", "records taken while undoing (a hold begun by an undone change makes a step)",
          [one("return level_ > 0 && suspend_ == 0 && suspendAll_ == 0 && !restoring_;",
               "return level_ > 0 && suspend_ == 0 && suspendAll_ == 0;")],
          [("test_host_core", "HoldTest.*")] + HOST),
    Fault("HD2", "host", "host/core/hold.cpp", "a cancelled hold restores its records oldest first",
          [one("for (auto it = records.rbegin(); it != records.rend(); ++it) (*it)->Restore(FALSE);",
               "for (auto it = records.begin(); it != records.end(); ++it) (*it)->Restore(FALSE);")],
          [("test_host_core", "HoldTest.*")] + HOST),
    Fault("RL1", "host", "host/core/render_lists.cpp", "the same effect or element added twice",
          [one("if (!item || IndexOf(item) >= 0) return -1;", "if (!item) return -1;")],
          [("test_host_core", "RenderTest.AnEffectOrElementIsListedOnceAndRendersOnce")] + HOST),
    Fault("RL2", "host", "host/core/render_lists.cpp", "render elements rendered while the list is switched off",
          [one("  if (!active_) return out;\n", "")],
          [("test_host_core", "RenderTest.ElementsRenderWhileTheirListIsOnAtEachFramesSize")] + HOST),
    Fault("RL3", "host", "host/core/render_lists.cpp", "an element bitmap of another height reused",
          [one("if (slot->Width() != width || slot->Height() != height) slot->Create(width, height);",
               "if (slot->Width() != width) slot->Create(width, height);")],
          [("test_host_core", "RenderTest.ElementsRenderWhileTheirListIsOnAtEachFramesSize")] + HOST),
    dataclasses.replace(
        Fault("FU1", "frame", "frame/utilities.cpp", "a formatted text of 127 characters or more keeps the formatter's count",
              [one("if (n < 0 || n >= kSize - 1) n = int(_tcslen(buffer));", "if (n < 0) n = int(_tcslen(buffer));")],
              [("test_frame", "FormatString128.*")] + FRAME),
        equivalent=True,
        note="the runtime's _vsnwprintf answers -1 for any text longer than its 127 places and 127 only for a "
             "text of exactly 127 characters, which _tcslen measures the same (a NUL formatted into it aside)"),
    Fault("FU2", "frame", "frame/utilities.cpp", "a mouse point forwarded to the parent takes its height from the parent's left",
          [one("const int py = c.top + y - p.top;", "const int py = c.top + y - p.left;")],
          [("test_frame", "ForwardMouseToParent.*")] + FRAME),
    Fault("CC1", "frame", "frame/curve_clipboard.cpp", "a pasted curve keeps its source's editor title",
          [one("      inCurve->SetTitle(outCurve->GetTitle().c_str());\n", "")],
          [("test_frame_ui", "CurveRolloutTest.*")] + FRAME),
    Fault("CC2", "frame", "frame/curve_clipboard.cpp", "a paste with a callback never runs it",
          [one("if (mode_ != 2 && callback_) callback_(owner, out, in, data_);",
               "if (mode_ == 0 && callback_) callback_(owner, out, in, data_);")],
          [("test_frame_ui", "CurveRolloutTest.*")] + FRAME),
    Fault("GZ2", "toon", "materials/toon/gradation_zones.cpp", "after loading zones the selection stays where it was",
          [one("  material->SelectZone(0);\n", "")],
          [("test_materials", "ZoneListTest.*")] + MATERIALS),
    Fault("ME4", "toon", "materials/mtl_render_element.cpp", "excluding material ID 0 does nothing",
          [one("if ((exMtlID_ >= 0 && mtlChannel == exMtlID_)", "if ((exMtlID_ > 0 && mtlChannel == exMtlID_)")],
          [("test_materials", "MtlRendElemTest.*")] + MATERIALS),
    Fault("RM1", "maps", "materials/maps/reflection_map.cpp", "a reflection map's outlines switch not handed to the line engine",
          [one("for (int k = kRefMapKindOutline; k < kRefMapKindCount; ++k) o.noBuildKind[k] = s.noBuildKind[k];",
               "for (int k = kRefMapKindOutline + 1; k < kRefMapKindCount; ++k) o.noBuildKind[k] = s.noBuildKind[k];")],
          [("test_materials", "RefMaps.*")] + MATERIALS),
    Fault("LSC1", "strokes", "engine/line_shade_context.cpp", "normals interpolated along a line not made unit length",
          [one("    if (channel == kLineNormalChannel) v = Normalize(v);\n", "")],
          [("test_engine", "LineSegments.*:Line3D.*")] + ENGINE),
    Fault("LSC2", "strokes", "engine/line_shade_context.cpp", "channel values of the last segment kept when the next is attached",
          [one("  walkEnd_ = walkEnd;\n  stale_.set();\n", "  walkEnd_ = walkEnd;\n")],
          [("test_engine", "LineSegments.*:Line3D.*")] + ENGINE),
    dataclasses.replace(
        Fault("PM1", "modifiers", "modifiers/perspective_obj_mod.cpp", "a camera modifier at the top of its stack bound a second time",
              [one("if (derived->FindModifier(camMod_) >= 0) return;", "if (derived->FindModifier(camMod_) > 0) return;")],
              [("test_modifiers", "Bound.*")] + MODIFIERS),
        equivalent=True,
        note="the bound modifier at the top is the first on its stack with its own identifier: the search that "
             "follows binds the same modifier to the same camera node again"),
    Fault("SW1", "modifiers", "modifiers/switch_point.cpp", "a switch point's validity ignores its moving range object",
          [one("  if (e.rangeNode) e.rangeNode->GetNodeTM(t, &valid);\n", "")],
          [("test_modifiers", "CamMod.*")] + MODIFIERS),
    Fault("BR1", "lines", "lines/brush.cpp", "a brush colour change leaves the colour-modifier page as it was",
          [one("      if (id == kBrushColor)\n        if (Zvr3BrushDetail* detail = GetDetail()) detail->RefreshColorModPage();\n", "")],
          [("test_lines", "DetailPages.*")] + LINES),
    # the fifth held-out round: the whole-file writes, a file's kind, zhost's checks and Ctrl-C,
    # curves from a scene, damaged scene chunks, OBJ comments, the settings file kept off the
    # outputs, the host's write reasons, the intersection stage's cancel, the host's curves
    Fault("W06", "common", "common/whole_file.cpp", "a named pipe written over by a plain file instead of written into",
          [one("return kind == file_kind::kDevice || kind == file_kind::kPipe;", "return kind == file_kind::kDevice;")], [("test_host_core", "WholeFileTargets.ANamedPipe*")] + EVERY),
    Fault("K01", "common", "common/file_kind.cpp", "a name in a folder that does not exist no longer missing",
          [one("if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return kMissing;",
               "if (e == ERROR_FILE_NOT_FOUND) return kMissing;")], [("test_lines", "LinesetFiles.FailedLoads*")] + EVERY),
    Fault("O05", "host", "host/zhost/output_check.cpp", "only the first frame's numbered name checked (a longer last number breaks the limit mid-render)",
          [one("for (long long frame : {first, last}) {", "for (long long frame : {first}) {")], [("test_zhost_files", "RunFiles.OutputsThatAreNoPlainFiles*")] + EVERY),
    Fault("R08", "host", "host/zhost/render_output.cpp", "Ctrl-C after the render swallowed: zhost runs on",
          [one("  rendering.store(false);\n", "")], SCRIPTS + EVERY[:-len(SCRIPTS)],
          note="after the last frame only the ending is left: a Ctrl-C in the milliseconds before zhost ends "
               "it 0 with its status instead of letting the system end it, every file written either way; "
               "no test reaches that window without a race",
          equivalent=True),
    Fault("C11", "host", "host/zhost/scene_curves.cpp", "curves on an object with none say 'no curve X (its curves: )'",
          [one("if (!owner || owner->NumNamedCurves() <= 0) curves.Fail(", "if (!owner) curves.Fail(")], [("test_zhost", "PluginParams.*:ZhostCurves.*")] + EVERY,
          note="every class with named curves (line set, brush detail, stroke map) has a fixed two or more: "
               "an owner of none does not exist, and an object without curves is refused by the clause kept",
          equivalent=True),
    Fault("S02", "host", "host/core/scenefile.cpp", "an object with two class or data chunks loads without complaint",
          [one("      seen.push_back(id);\n", "")], [("test_host_core", "DamagedSceneFiles.AnObjectsChunkTwice*")] + EVERY),
    Fault("S06", "host", "host/core/scenefile.cpp", "an object whose Load says other than ok (IO_END) passes",
          [one("objects[i]->Load(&load) != IO_OK) {", "objects[i]->Load(&load) == IO_ERROR) {")], [("test_host_core", "DamagedSceneFiles.AnObjectWhoseLoad*")] + EVERY),
    Fault("I01", "host", "host/core/obj_import.cpp", "a comment after a face read as a huge index and refused",
          [one("    if (corner[0] == '#') break;\n", "")], [("test_host_core", "ObjImport.BrokenFiles*")] + EVERY),
    Fault("I03", "host", "host/core/obj_import.cpp", "the face number in the huge-index message counts comment words as corners",
          [one("while (corners >> corner && corner[0] != '#') ++n;", "while (corners >> corner) ++n;")], [("test_host_core", "ObjImport.BrokenFiles*")] + EVERY),
    Fault("FM3", "frame", "frame/module.cpp", "the settings file kept off a run's outputs looked for in the user's documents",
          [one("SHGetSpecialFolderPathW(nullptr, docs, CSIDL_COMMON_DOCUMENTS, FALSE)",
               "SHGetSpecialFolderPathW(nullptr, docs, CSIDL_PERSONAL, FALSE)")], [("test_zhost_files", "RunFiles.LineSetFiles*")] + EVERY),
    Fault("HC1", "host", "host/core/filewrite.cpp", "a write into a missing folder says 'the system refused it'",
          [one('case ENOENT: return "its folder does not exist";', 'case ENOENT: return "the system refused it";')], [("test_host_core", "WholeFileWrites.Reasons*")] + EVERY),
    Fault("HC2", "host", "host/core/filewrite.cpp", "a read-only output reported as 'the system refused it'",
          [one('    case EACCES: return "access was refused (a read-only file, or a folder of that name)";\n', "")], [("test_host_core", "WholeFileWrites.Reasons*"), ("test_zhost_files", "FailedWrites.*")] + EVERY),
    Fault("HC3", "host", "host/core/bitmap.cpp", "a PNG held open by another program reported as the C library's 'busy' text",
          [one("(e == EBUSY ? WholeFileWriteReason(e) : std::strerror(e))", "std::strerror(e)")], [("test_host_core", "WholeFileTargets.AFileAnotherRunHolds*")] + EVERY),
    Fault("E02", "edges", "engine/edges/intersection_edges.cpp", "Cancel during a long intersection pair not honoured until the pair ends",
          [one("        if (abort->Check()) return 1;\n        abort->Progress(", "        abort->Progress(")], [("test_engine", "IsectCadence.*")] + EVERY),
    Fault("E13", "edges", "engine/line_engine.cpp", "the verbose log's total hidden-record count stays 0",
          [one("for (int v = 0; v < 2; ++v) stats_.records[v] += set.records[v];",
               "for (int v = 0; v < 1; ++v) stats_.records[v] += set.records[v];")], [("test_zhost", "ZhostRun.Verbose*")] + EVERY),
    Fault("X01", "host", "host/core/curve.cpp", "a vertical step in a curve (two points at one x) takes the lower point's value",
          [one("if (!(w > 0)) return b.p.y;", "if (!(w > 0)) return a.p.y;")], [("test_host_core", "CurveTest.*")] + EVERY,
          note="a segment of no width is never evaluated: an x at a step is answered by the segment before it "
               "(at its end, the step's first point) or, at the first point, by that point's value",
          equivalent=True),
    Fault("X02", "host", "host/core/curve.cpp", "an out handle dragged left of its point kept: the curve folds back",
          [one("    p.out.x = std::max(p.out.x, 0.0f);\n", "")], [("test_host_core", "CurveTest.CheckedSet*")] + EVERY),
    Fault("X04", "host", "host/core/curve.cpp", "points added to a curve spread from the range start: out of order",
          [one("float from = kept > 0 ? pts_[kept - 1].p.x : xr.x;", "float from = xr.x;")], [("test_host_core", "CurveTest.PointCount*")] + EVERY),
    # the sixth held-out round: the host's curves, undo, render lists, parameter tables and
    # references, damaged scene chunks, zhost's archive and output checks, the module's trees
    Fault("CV1", "host", "host/core/curve.cpp", "a Bezier out handle past the next point folds the segment back",
          [one("x1 = std::clamp(a.p.x + a.out.x, a.p.x, b.p.x);", "x1 = a.p.x + a.out.x;")], [("test_host_core", "CurveTest.*:CurveControlTest.*")] + HOST),
    Fault("CV2", "host", "host/core/curve.cpp", "a Bezier in handle's height taken the other way",
          [one("y2 = b.p.y + b.in.y;", "y2 = b.p.y - b.in.y;")], [("test_host_core", "CurveTest.*:CurveControlTest.*")] + HOST),
    Fault("CV5", "host", "host/core/curve.cpp", "points added to a curve lie at the top of the y range",
          [one("p.p = CurveXY(Lerp(from, xr.y, f), yr.x);", "p.p = CurveXY(Lerp(from, xr.y, f), yr.y);")], [("test_host_core", "CurveTest.*:CurveControlTest.*")] + HOST),
    Fault("CV7", "host", "host/core/curve.cpp", "a point locked in x by its stored flags moved by a checked set",
          [one("if ((p.flags | pts_[i].flags) & CURVE_POINT_LOCK_X) p.p.x = pts_[i].p.x;",
               "if (p.flags & CURVE_POINT_LOCK_X) p.p.x = pts_[i].p.x;")], [("test_host_core", "CurveTest.*:CurveControlTest.*")] + HOST),
    Fault("CV9", "host", "host/core/curve.cpp", "setting a point to what it is records an undo step and tells a change",
          [one("  if (p == pts_[i]) return;\n  RecordUndo();\n  pts_[i] = p;", "  RecordUndo();\n  pts_[i] = p;")], [("test_host_core", "CurveTest.*:CurveControlTest.*")] + HOST),
    Fault("CV15", "host", "host/core/curve.cpp", "a rescaled x range keeps the points' old start",
          [one("p.p.x = min + (p.p.x - old.x) * scale;", "p.p.x = old.x + (p.p.x - old.x) * scale;")], [("test_host_core", "CurveTest.*:CurveControlTest.*")] + HOST),
    Fault("CV16", "host", "host/core/curve.cpp", "a cloned curve control loses its vertical scroll",
          [one("  c->scrollV_ = scrollV_;\n", "")], [("test_host_core", "CurveTest.*:CurveControlTest.*")] + HOST),
    Fault("CV17", "host", "host/core/curve.cpp", "a control's curves past the second dropped on load",
          [one("if (curves.size() < 32) {", "if (curves.size() < 2) {")], [("test_host_core", "CurveTest.*:CurveControlTest.*")] + HOST),
    Fault("HO4", "host", "host/core/hold.cpp", "cancelling nested holds closes only the inner one",
          [one("  level_ = 0;\n  std::vector<std::unique_ptr<RestoreObj>> records;",
               "  --level_;\n  std::vector<std::unique_ptr<RestoreObj>> records;")], [("test_host_core", "HoldTest.*")] + HOST),
    Fault("HO5", "host", "host/core/hold.cpp", "undo runs while a hold is open",
          [one("if (level_ > 0 || undo_.empty()) return false;", "if (undo_.empty()) return false;")], [("test_host_core", "HoldTest.*")] + HOST),
    Fault("HO7", "host", "host/core/hold.cpp", "undo tells its listeners a redo",
          [one("  BroadcastNotification(NOTIFY_SCENE_UNDO);", "  BroadcastNotification(NOTIFY_SCENE_REDO);")], [("test_host_core", "HoldTest.*")] + HOST),
    Fault("HO8", "host", "host/core/hold.cpp", "a record put while the hold is suspended or restoring is kept",
          [one("  if (!Holding()) {\n    delete record;", "  if (level_ == 0) {\n    delete record;")], [("test_host_core", "HoldTest.*")] + HOST),
    Fault("RL5", "host", "host/core/render_lists.cpp", "an effect removed from the list stays referenced by it (never let go)",
          [one("for (int k = int(items_.size()) - 1; k >= i; --k) DeleteReference(k);",
               "for (int k = int(items_.size()) - 1; k > i; --k) DeleteReference(k);")], [("test_host_core", "RenderTest.*")] + HOST),
    Fault("RL6", "host", "host/core/render_lists.cpp", "a deleted effect leaves an empty slot in the list",
          [one("        items_.erase(items_.begin() + i);\n", "")], [("test_host_core", "RenderTest.*")] + HOST),
    Fault("RL7", "host", "host/core/render_lists.cpp", "a cloned effect list switches its inactive effects on",
          [one("      l->SetActive(i, e->GetActive(0));\n", "")], [("test_host_core", "RenderTest.*")] + HOST),
    Fault("RL9", "host", "host/core/render_lists.cpp", "a removed element keeps the bitmap its manager deletes",
          [one("    if (element->GetRenderBitmap() == b->second.get()) element->SetRenderBitmap(nullptr);\n", "")],
          [("test_host_core", "RenderTest.*")] + HOST),
    Fault("RL10", "host", "host/core/render_lists.cpp", "a cloned element manager is switched on",
          [one("  m->active_ = active_;\n", "")], [("test_host_core", "RenderTest.*")] + HOST),
    Fault("RL11", "host", "host/core/render_lists.cpp", "render elements switched off load switched on",
          [one("        active_ = on != 0;\n", "")], [("test_host_core", "RenderTest.*")] + HOST),
    Fault("PK3", "host", "host/core/paramblock.cpp", "a table's new count not undoable",
          [one("  const int index = desc_->IdToIndex(id);\n  ReplaceEntries(index, std::move(entries), true);",
               "  const int index = desc_->IdToIndex(id);\n  ReplaceEntries(index, std::move(entries), false);")],
          [("test_host_core", "ParamBlocks.*:ParamTables.*")] + HOST),
    Fault("RF3", "host", "host/core/ref.cpp", "a monitor moved off a target deletes it when nothing else holds it",
          [one("if (delOld) old->DeleteIfUnreferenced();", "old->DeleteIfUnreferenced();")], [("test_host_core", "MonitorLoops.*")] + HOST),
    Fault("RF4", "host", "host/core/ref.cpp", "a loop closed through a monitor's first indirect reference not seen",
          [one("for (int i = 0, n = indirect->NumIndirectRefs(); i < n; ++i)", "for (int i = 1, n = indirect->NumIndirectRefs(); i < n; ++i)")],
          [("test_host_core", "MonitorLoops.*")] + HOST),
    Fault("CH2", "host", "host/core/chunkio.cpp", "a chunk with one byte its reader did not take passes",
          [one("if (pos_ < open_.back().end) {", "if (pos_ + 1 < open_.back().end) {")],
          [("test_host_core", "DamagedSceneFile.*:DamagedSceneFiles.*")] + HOST),
    Fault("CH6", "host", "host/core/chunkio.cpp", "a stored name starting with a slash read against the scene's folder",
          [one("(!p.empty() && (p[0] == L'\\\\' || p[0] == L'/'))", "(!p.empty() && p[0] == L'\\\\')")],
          [("test_host_core", "SceneFileNames.*")] + HOST),
    Fault("GO1", "host", "host/core/geomobject.cpp", "a mesh's vertices checked for numbers only in their first third",
          [one("!iload->FloatsFit(m.verts(), size_t(nv) * 3, at)", "!iload->FloatsFit(m.verts(), size_t(nv), at)")],
          [("test_host_core", "DamagedSceneFile.*:DamagedSceneFiles.*")] + HOST),
    Fault("SA1", "host", "host/zhost/scene_archive.cpp", "a map that names no file taken for an image that cannot be read",
          [one("if (!problem.empty() || image->GetMapName().empty() || image->LoadMapFiles(0)) return;",
               "if (!problem.empty() || image->LoadMapFiles(0)) return;")], [("test_zhost", "SceneArchive.*")] + HOST),
    Fault("SA2", "host", "host/zhost/scene_archive.cpp", "the effects' maps left out of the scene's images",
          [one("return {GetCOREInterface()->GetRootNode(), GetRenderEffectList(), GetRenderElementMgr()};",
               "return {GetCOREInterface()->GetRootNode(), GetRenderElementMgr()};")], [("test_zhost", "SceneArchive.*")] + HOST),
    Fault("SF5", "host", "host/core/scenefile.cpp", "a merged scene's relative names read against the current folder",
          [one("const bool merged = MergeBytes(bytes, FolderOfPath(path), error);",
               "const bool merged = MergeBytes(bytes, std::wstring(), error);")], [("test_zhost", "SceneFileNames.*")] + HOST),
    Fault("OC6", "host", "host/zhost/output_check.cpp", "a name spelled as a file is taken for another spelling listed before it",
          [one("      other.clear();\n      break;", "      break;")], [("test_zhost_files", "RunFiles.*:ZhostOutputs.*")] + HOST,
          note="Wine answers FindFirstFileW on a name without wildcards with one file only: the one spelled "
               "exactly when there is one (OUT.png and out.png side by side, out.png answers out.png alone), "
               "else the first other spelling; no other spelling is ever listed before the exact one, so "
               "other is empty whenever the loop meets it. Only a case-sensitive folder on Windows lists both",
          equivalent=True),
    Fault("LF1", "lines", "lines/lineset_files.cpp", "a socket loaded as a line-set file is not named as one",
          [one('    case file_kind::kSocket: return L"it is a socket, not a file";\n', "")],
          [("test_lines", "LinesetFiles.*")] + LINES),
    Fault("FR2", "frame", "frame/delay_callback.cpp", "a refused post leaves its deleted callback waiting",
          [one("    s.pending.pop_back();\n", "")], [("test_frame_ui", "DelayCallbackTest.*")] + FRAME),
    Fault("FR6", "frame", "frame/tree_helpers.cpp", "a sub-index picks among a material's sub-materials that is no multi-material",
          [one("if (mtl->IsMultiMtl() && subIndex >= 0) {", "if (subIndex >= 0) {")], [("test_frame", "Trees.*")] + FRAME),
    Fault("FR7", "frame", "frame/tree_helpers.cpp", "the sub-materials of a material that is no multi-material counted as IDs",
          [one("if (mtl->IsMultiMtl()) count = std::max(count, mtl->NumSubMtls());", "count = std::max(count, mtl->NumSubMtls());")],
          [("test_frame", "Trees.*")] + FRAME),
    Fault("SH4", "scripts", "scripts/common.sh", "a server's desktop taken for a program someone runs (its server waited for, not stopped)",
          [one("rpcss.exe explorer.exe conhost.exe", "rpcss.exe conhost.exe")], SCRIPTS),
    Fault("SH5", "scripts", "scripts/common.sh", "a server no run started that runs one program for someone stopped at once",
          [one("if [ ${#wine_programs[@]} -eq 0 ]; then", "if [ ${#wine_programs[@]} -le 1 ]; then")], SCRIPTS),
    Fault("PG1", "toon", "materials/toon/polygon_edit_ops.cpp", "deleting polygon nodes may leave two",
          [one("if (n - int(list.size()) < 3) {", "if (n - int(list.size()) < 2) {")], [("test_materials", "PolygonEditorTest.*")] + MATERIALS),

    # ---- round seven, whole-file writes and merge holds: S04 S05 S07 S08 WF1 WF5 UH1 UH3 UH4 and their sweep (WH) ----
    # (rows of this group go right above this line)

    # ---- round seven, Ctrl-C and signals: S06 S25 S28 (IN) ----
    # (rows of this group go right above this line)

    # ---- round seven, path names and output checks (PN) ----
    # (rows of this group go right above this line)

    # ---- round seven, host core: render lists, curves, hold, render frame (CC5 HO25 CV22 CV23 CV25 RL21 RL22 RL24) and their sweep (HC) ----
    # (rows of this group go right above this line)

    # ---- round seven, host program: parameters, reads, command checks (SP22 CC2 RP21 OC25 SH21) and their sweep (ZH) ----
    # (rows of this group go right above this line)

    # ---- round seven, module: engine, lines, frame, modifiers (EN22 LK23 DR25 LS23 BR21 FR24 FR28 MD22) and their sweep (MO) ----
    # (rows of this group go right above this line)

    # ---- round seven, materials and scene files: MT1 MT7 SF23 SF24 SF25 and their sweep (MT) ----
    # (rows of this group go right above this line)

    # ---- round seven, user-facing messages and scene checks (US) ----
    Fault("US1", "zhost", "host/zhost/scene_loader.cpp", "a misspelt material name gets no nearest names",
          [one('name.Fail("no material named " + Quoted(n) + NotFound(n, KeysOf(materials_)));',
               'name.Fail("no material named " + Quoted(n));')],
          [("test_zhost", "Table/BrokenScenes.*")]),
    Fault("US2", "zhost", "host/zhost/scene_loader.cpp", "a name of another kind is not said to be one",
          [one('  if (kind) return " (" + Quoted(name) + " is " + kind + ")";\n', "")],
          [("test_zhost", "Table/BrokenScenes.*")]),
    Fault("US3", "zhost", "host/zhost/scene_loader.cpp", "an object with a mesh and a group is told it has neither",
          [one("  if (kinds.size() > 1)\n", "  if (kinds.size() > 2)\n")],
          [("test_zhost", "Table/BrokenScenes.*")]),
    Fault("US4", "zhost", "host/zhost/json_at.cpp", "a boolean's refusal names the kind of a number, not the number",
          [one("(v_->is_number() ? v_->dump() : TypeName(*v_))", "TypeName(*v_)")],
          [("test_zhost", "Table/BrokenScenes.*")]),
    Fault("US5", "zhost", "host/zhost/scene_params.cpp", "a reference the block could not take passes without a word",
          [one("    if (got.r != value.r) {", "    if (got.r != value.r && false) {")],
          [("test_zhost", "SceneMessages.*")]),
    Fault("US6", "zhost", "host/zhost/scene_params.cpp", "a loop through another material is told as the material itself",
          [one("  if (target == owner)\n", "  if (target == owner || holder)\n")],
          [("test_zhost", "SceneMessages.*:Table/BrokenScenes.*")]),
    Fault("US7", "zhost", "host/zhost/scene_loader.cpp", "a Multimaterial holding itself keeps its slot without a word",
          [one("        if (sub && m->GetSubMtl(int(i)) != sub)\n", "        if (sub && m->GetSubMtl(int(i)) != sub && !sub)\n")],
          [("test_zhost", "Table/BrokenScenes.*")]),
    Fault("US8", "host", "host/core/obj_import.cpp", "an OBJ statement typed in another case passes as the statement",
          [one("if (!word.empty() && !statements.count(word)) {",
               "if (!word.empty() && !statements.count(word) && word != \"F\") {")],
          [("test_zhost", "SceneLoading.Obj*")]),
    Fault("US9", "host", "host/core/obj_import.cpp", "a second line of one unknown statement is warned of again",
          [one("          else ++seen->count;\n", "          else unknown->push_back({word, number, 1});\n")],
          [("test_zhost", "SceneLoading.Obj*")]),
    Fault("US10", "host", "host/core/obj_import.cpp", "curve statements of the format are warned of",
          [one('"cstype", "deg", ', "")],
          [("test_zhost", "SceneLoading.Obj*")]),
    Fault("US11", "lines", "lines/lineset.cpp", "an empty slot of a kind whose respective switch is on is not warned of",
          [one("      if (edges->GetInt(ParamID(8 + kind), 0)) {", "      if (edges->GetInt(ParamID(9 + kind), 0)) {")],
          [("test_zhost", "SceneMessages.Mistakes*")]),
    Fault("US12", "lines", "lines/lineset.cpp", "a disabled line set is warned of its empty slots",
          [one("  if (!GetEnable(0)) return;\n", "")],
          [("test_zhost", "SceneMessages.Mistakes*")]),
    Fault("US13", "lines", "lines/lineset.cpp", "a kind that is not drawn is warned of its empty slot",
          [one("      if (!edges->GetInt(ParamID(kind - 1), 0) || GetBrush(v, kind, 0)) continue;",
               "      if (GetBrush(v, kind, 0)) continue;")],
          [("test_zhost", "SceneMessages.Mistakes*")]),
    Fault("US14", "lines", "lines/line_effect.cpp", "an object a later line set lists again is not warned of",
          [one("      if (both.empty()) continue;", "      if (true) continue;")],
          [("test_zhost", "SceneMessages.Mistakes*")]),
    Fault("US15", "zhost", "host/zhost/scene_loader.cpp", "two unnamed line effects of one class share a label in -v",
          [one('    if (shared) effect->SetHostLabel(', '    if (false) effect->SetHostLabel(')],
          [("test_zhost", "SceneMessages.Verbose*")]),
    Fault("US16", "zhost", "host/zhost/scene_loader.cpp", "a line effect's scene name is not its label in -v",
          [one('      effect->SetHostLabel(TextFromUtf8(Quoted(spec["name"].String())));\n', "")],
          [("test_zhost", "SceneMessages.Verbose*")]),
    Fault("US17", "engine", "engine/line_engine.cpp", "the host's label of a line effect is not used",
          [one("  if (!label.empty()) return TextToUtf8(label.c_str(), text, sizeof(text));\n", "")],
          [("test_zhost", "SceneMessages.Verbose*")]),
    Fault("US18", "zhost", "host/zhost/render_output.cpp", "an output's folder fault does not say what writes the file",
          [one('      error += " (" + namedBy[i] + ")";\n', "")],
          [("test_zhost", "SceneMessages.Files*")]),
    Fault("US19", "zhost", "host/zhost/scene_params.cpp", "a file parameter's refusal shows the file as its value holds it",
          [one("    reason.replace(at, stored.size(), spelled);", "    break;")],
          [("test_zhost", "SceneMessages.Files*")]),
    Fault("US20", "zhost", "host/zhost/scene_loader.cpp", "a file a parameter writes is told of as its value holds it",
          [one("WideFromUtf8(at.Value().is_string() ? SpelledPath(at.Value().get<std::string>()) : Utf8FromText(path));",
               "WideFromUtf8(Utf8FromText(path));")],
          [("test_zhost", "SceneMessages.Files*")]),
    Fault("US21", "zhost", "host/zhost/scene_loader.cpp", "an effect's relative file name takes backslashes",
          [one("  if (asSpelled) return TextFromUtf8(SpelledPath(name));\n",
               "  if (asSpelled && IsAbsolute(WideFromUtf8(name))) return TextFromUtf8(name);\n")],
          [("test_zhost", "SceneMessages.Files*")]),
    Fault("US22", "toon", "materials/toon/toon_mtl.cpp", "a zone joining the list pushes no neighbour aside",
          [one("    zone->SetOwner(this);\n    ClampNeighbourZones(zone);\n", "    zone->SetOwner(this);\n")],
          [("test_zhost", "DocumentedPictures.*")]),
    Fault("US23", "engine", "engine/line_pass.cpp", "the line element's background colour given an opaque alpha",
          [one("  const PixelRGBA16 flat = {ToChannelTruncated(bg.r), ToChannelTruncated(bg.g),\n"
               "                            ToChannelTruncated(bg.b), ToChannelTruncated(bg.a)};",
               "  const PixelRGBA16 flat = {ToChannelTruncated(bg.r), ToChannelTruncated(bg.g),\n"
               "                            ToChannelTruncated(bg.b), WORD(bg.r > 0 || bg.g > 0 ? 65535 : 0)};")],
          [("test_zhost", "DocumentedPictures.*")]),
    # (rows of this group go right above this line)
]

# The same faults read another way, or only one of the places a row above changes together.
VARIANTS = [dataclasses.replace(f, variant=True) for f in [
    fault("E6b", "edges", "intersection_edges.cpp",
          "intersection unit taken from the higher line-set index",
          [one("const bool lFirst = f < gs;", "const bool lFirst = f > gs;")]),
    fault("E8b", "edges", "hidden_lines.cpp", "depth margin 1/100 -> 1/10 px, perspective only",
          [one("std::sqrt(std::fabs(1e-4f * S.z * S.z / pixelArea))",
               "std::sqrt(std::fabs(1e-2f * S.z * S.z / pixelArea))")]),
    fault("E8c", "edges", "hidden_lines.cpp", "depth margin 1/100 -> 1/10 px, parallel only",
          [one("std::sqrt(std::fabs(1e-4f / pixelArea))", "std::sqrt(std::fabs(1e-2f / pixelArea))")]),
    fault("S4b", "strokes", "stroke_linking.cpp",
          "short-piece direction fix 5 -> 2 px, the piece limit only",
          [one("if (!(piece.length < 5) ||", "if (!(piece.length < 2) ||")]),
    fault("S5b", "strokes", "stroke_drawing.cpp",
          "noise phase not moved to the stroke's middle",
          [one("if (p.noisePeriod != 0.0f) p.noisePhaseStart -= (L0 * 0.5f + E) / p.noisePeriod;", "")]),
    fault("S7b", "strokes", "stroke_drawing.cpp",
          "end overshoot drawn with the start's length",
          [one("const Point2 moved = end + d1 * G;", "const Point2 moved = end + d1 * E;")]),
    fault("T6b", "toon", "mtl_shader.cpp", "lobe cap 3 -> 2, the 1/sqrt limit only",
          [one("std::min(1.0f / std::sqrt(root), 3.0f) : 3.0f)", "std::min(1.0f / std::sqrt(root), 2.0f) : 3.0f)")]),
    fault("T6c", "toon", "mtl_shader.cpp", "lobe cap 3 -> 2, a root of 0 or less only",
          [one("std::min(1.0f / std::sqrt(root), 3.0f) : 3.0f)", "std::min(1.0f / std::sqrt(root), 3.0f) : 2.0f)")]),
    fault("T4b", "toon", "toon_shading.cpp",
          "partial-coverage shadow blend ignores coverage, other blend modes",
          [one("Color plain = C * (1.0f / c);", "Color plain = C;"), one("C = plain * c;", "C = plain;")]),
    fault("D3b", "modifiers", "perspective_mapping.cpp",
          "blend window at falloff while its curve keeps falloff/2",
          [one("x = std::clamp(NotNaN(x, 0.0f), 0.0f, 1.0f);\n  const float h = falloff_ * 0.5f;",
               "x = std::clamp(NotNaN(x, 0.0f), 0.0f, 1.0f);\n  const float h = falloff_;")]),
    fault("D7b", "modifiers", "perspective_cam_mod.cpp", "camera modifier's offsetV read from offsetH",
          [one("block_->GetValue(kPcOffsetV, t, offV, cacheValid_);",
               "block_->GetValue(kPcOffsetH, t, offV, cacheValid_);")]),
]]


@dataclass
class Result:
    status: str  # caught, missed, n/a, no build
    by: str = ""
    seconds: float = 0.0
    detail: list = field(default_factory=list)


class Session:
    """Runs test executables under the Wine session this process was started in."""

    def __init__(self, build, timeout, verbose):
        self.build = build
        self.bin = os.path.join(build, "bin")
        self.timeout = timeout
        self.verbose = verbose

    def cmake_build(self, targets):
        cmd = ["cmake", "--build", self.build, "-j", os.environ.get("JOBS", "3"), "--target", *targets]
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return p.returncode == 0, p.stdout

    def run(self, exe, gfilter):
        """None when every test passed, else what failed: a short description and the names."""
        cmd = ["wine", f"./{exe}.exe", "--gtest_brief=1"]
        if gfilter:
            cmd.append(f"--gtest_filter={gfilter}")
        if self.verbose:
            print("   ", " ".join(shlex.quote(c) for c in cmd), flush=True)
        try:
            p = subprocess.run(cmd, cwd=self.bin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, errors="replace", timeout=self.timeout,
                               start_new_session=True)
        except subprocess.TimeoutExpired:
            self.restart_wine()
            return f"no end within {self.timeout} s", []
        failed = []
        for line in p.stdout.splitlines():
            m = re.match(r"\[  FAILED  \] (\S+\.\S+?)(,| \(|$)", line)
            if m and m.group(1) not in failed:
                failed.append(m.group(1))
        if p.returncode == 0 and not failed:
            return None
        if failed:
            more = f" (+{len(failed) - 1})" if len(failed) > 1 else ""
            return failed[0] + more, failed
        # A program that ends badly without a failing test crashed, unless Wine itself no longer
        # starts programs (a full disk once broke the prefix): then every later fault would be
        # counted caught, so the count stops.
        if not self.wine_starts():
            raise SystemExit(f"mutations: {exe} ended with {p.returncode} and no failing test, and Wine "
                             "no longer starts a program here: the count stops rather than call "
                             "faults caught")
        return f"exit {p.returncode}, no test reported failing (a crash?)", []

    def run_script(self, path):
        """None when the test script ended 0, else its first failed check and the others."""
        try:
            p = subprocess.run(["bash", os.path.join(ROOT, path)], cwd=ROOT, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, errors="replace", timeout=self.timeout,
                               start_new_session=True)
        except subprocess.TimeoutExpired:
            return f"no end within {self.timeout} s", []
        if p.returncode == 0:
            return None
        failed = [line[len("FAILED: "):] for line in p.stdout.splitlines() if line.startswith("FAILED: ")]
        if not failed:
            return f"exit {p.returncode}, no check reported failing", []
        more = f" (+{len(failed) - 1})" if len(failed) > 1 else ""
        return failed[0] + more, failed

    def wine_starts(self):
        try:
            p = subprocess.run(["wine", "cmd", "/c", "exit", "0"], cwd=self.bin, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=120, start_new_session=True)
        except subprocess.TimeoutExpired:
            return False
        return p.returncode == 0

    @staticmethod
    def restart_wine():
        subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-p"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wine", "wineboot"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def git(*args):
    return subprocess.run(["git", "-C", ROOT, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True)


class Planted:
    """The fault's edits in place for the duration of a with-block; the file is written back
    on leaving it, however it is left."""

    def __init__(self, fault):
        self.fault = fault
        self.path = os.path.join(ROOT, fault.file)
        self.original = None

    def apply(self):
        """None when planted, else why not."""
        with open(self.path, "rb") as f:
            self.original = f.read()
        text = self.original.decode("utf-8")
        for find, replace, count in self.fault.edits:
            n = text.count(find)
            if n != count:
                return f"text found {n} times, expected {count}: {find.splitlines()[0].strip()!r}"
            text = text.replace(find, replace)
        with open(self.path, "wb") as f:
            f.write(text.encode("utf-8"))
        return None

    def restore(self):
        if self.original is not None:
            with open(self.path, "wb") as f:
                f.write(self.original)
        if git("diff", "--quiet", "--", self.fault.file).returncode != 0:
            raise SystemExit(f"mutations: {self.fault.file} differs from git after restoring it")


def probe(fault, session):
    start = time.time()
    planted = Planted(fault)
    try:
        why = planted.apply()
        if why:
            return Result("n/a", why)
        built = set()
        for exe, gfilter in fault.tests:
            if exe.startswith("script:"):
                failed = session.run_script(exe[len("script:"):])
                if failed:
                    return Result("caught", f"{os.path.basename(exe)}: {failed[0]}", time.time() - start,
                                  failed[1][1:])
                continue
            if exe not in built:
                ok, log = session.cmake_build([exe])
                if not ok:
                    errors = [l for l in log.splitlines() if "error" in l][:3]
                    return Result("no build", exe, time.time() - start, errors)
                built.add(exe)
            failed = session.run(exe, gfilter)
            if failed:
                return Result("caught", f"{exe}: {failed[0]}", time.time() - start, failed[1][1:])
        return Result("missed", "", time.time() - start)
    finally:
        planted.restore()


def table(rows):
    heads = ("id", "area", "file", "fault", "result", "by")
    widths = [max(len(h), *(len(r[i]) for r in rows)) if rows else len(h) for i, h in enumerate(heads)]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    out = [line(heads), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    out += [line(r) for r in rows]
    return "\n".join(out)


def in_session(argv):
    """Starts this script again inside a display and a Wine session of the build's own."""
    args = parse(argv)
    prefix = os.path.join(os.path.abspath(args.build), "mutation-prefix")
    inner = ("source {common}; wine_env {prefix}; wine_start; {py} {me} --in-session {args}; s=$?; "
             "wineserver -k || true; exit $s").format(
        common=shlex.quote(os.path.join(ROOT, "scripts", "common.sh")), prefix=shlex.quote(prefix),
        py=shlex.quote(sys.executable), me=shlex.quote(os.path.abspath(__file__)),
        args=" ".join(shlex.quote(a) for a in argv))
    cmd = ["bash", "-c", inner]
    if not os.environ.get("DISPLAY"):
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", *cmd]
    if os.environ.get("MUTATIONS_CPUS", "2-7"):
        cmd = ["taskset", "-c", os.environ.get("MUTATIONS_CPUS", "2-7"), *cmd]
    return subprocess.call(cmd)


def parse(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "x64-2013"))
    ap.add_argument("--only", default="", help="comma-separated fault ids")
    ap.add_argument("--variants", action="store_true", help="the variants too (or name them in --only)")
    ap.add_argument("--list", action="store_true", help="print the faults and their test order")
    ap.add_argument("--timeout", type=int, default=900, help="seconds per test executable")
    ap.add_argument("--verbose", action="store_true")
    ap.add_argument("--in-session", action="store_true", help=argparse.SUPPRESS)
    return ap.parse_args(argv)


def main(argv):
    args = parse(argv)
    faults = FAULTS + VARIANTS if args.variants else FAULTS
    if args.only:
        wanted = [s.strip() for s in args.only.split(",") if s.strip()]
        unknown = [w for w in wanted if w not in {f.id for f in FAULTS + VARIANTS}]
        if unknown:
            raise SystemExit(f"mutations: unknown fault ids: {', '.join(unknown)}")
        faults = [f for f in FAULTS + VARIANTS if f.id in wanted]
    if args.list:
        for f in faults:
            with open(os.path.join(ROOT, f.file), encoding="utf-8") as src:
                text = src.read()
            found = all(text.count(find) == n for find, _, n in f.edits)
            order = ", ".join(e + (f"[{g}]" if g else "") for e, g in f.tests)
            print(f"{f.id:4} {f.area:9} {f.file}: {f.what}{'' if found else '  (text not found)'}")
            print(f"     {order}")
            if f.note:
                print(f"     note: {f.note}")
        return 0
    if not args.in_session:
        return in_session(argv)

    dirty = [f.file for f in faults if git("diff", "--quiet", "HEAD", "--", f.file).returncode != 0]
    if dirty:
        raise SystemExit("mutations: commit or stash these first: " + " ".join(sorted(set(dirty))))

    # Ctrl-C and termination end the run through the restoring finally blocks.
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    session = Session(os.path.abspath(args.build), args.timeout, args.verbose)
    rows = []
    counts = {}
    try:
        for f in faults:
            print(f"== {f.id} {f.file}: {f.what}", flush=True)
            r = probe(f, session)
            if r.status == "missed" and f.equivalent:
                r.status = "equivalent"
            counts[r.status] = counts.get(r.status, 0) + 1
            print(f"   {r.status} {r.by} ({r.seconds:.0f} s)", flush=True)
            for d in r.detail:
                print("   ", "also" if r.status == "caught" else "", d)
            rows.append((f.id, f.area, os.path.basename(f.file), f.what, r.status, r.by))
    except KeyboardInterrupt:
        print("mutations: interrupted, the planted file is restored", file=sys.stderr)
    finally:
        # Leave the build matching the sources again.
        targets = sorted({e for f in faults for e, _ in f.tests if not e.startswith("script:")})
        if targets:
            session.cmake_build(targets)
    print()
    print(table(rows))
    print()
    print(", ".join(f"{n} {s}" for s, n in sorted(counts.items())))
    return 0 if counts.get("missed", 0) == 0 and counts.get("n/a", 0) == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
