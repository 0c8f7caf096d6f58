/*
 * Records drawing commands into the inherited command list, removes redundant ones, and writes the
 * list as plain EPS. Each recording method either appends at Current() or inserts at a given
 * position, storing floats, one int or text. The shared optimiser walks the list once, tracks the
 * current point and the line style in force, and edits or removes commands in place. Write emits
 * the version line, the bounding box, short procedure definitions and one line per command. It
 * leaves translate, scale and clipping to the PostScript interpreter. The point and line-style
 * writers are shared with the layered flavour.
 */
#include "engine/output/eps_writer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>

// Level 300 makes Write start with the EPSF version line. The box stays at zero until
// SetBoundingBox.
EPSImage::EPSImage() : level(300) {
  bbox[0] = bbox[1] = bbox[2] = bbox[3] = 0.0f;
}

void EPSImage::Reset() {
  // The base list is cleared first, then the EPS fields go back to their constructor values.
  VectorImage::Reset();
  level = 300;
  bbox[0] = bbox[1] = bbox[2] = bbox[3] = 0.0f;
}

void EPSImage::SetBoundingBox(float x0, float y0, float x1, float y1) {
  bbox[0] = x0;
  bbox[1] = y0;
  bbox[2] = x1;
  bbox[3] = y1;
}

// Command recording
void EPSImage::TranslateAt(VectorPos p, float tx, float ty) {
  // Each recorder packs its arguments into a float array in call order, and the writers read them
  // back by index.
  const float v[2] = {tx, ty};
  InsertFloats(p, VCMD_TRANSLATE, v, 2);
}
void EPSImage::Translate(float tx, float ty) { TranslateAt(Current(), tx, ty); }
void EPSImage::ColorAt(VectorPos p, float r, float g, float b) {
  const float v[3] = {r, g, b};
  InsertFloats(p, VCMD_COLOR, v, 3);
}
void EPSImage::Color3(float r, float g, float b) { ColorAt(Current(), r, g, b); }
void EPSImage::ScaleAt(VectorPos p, float sx, float sy) {
  const float v[2] = {sx, sy};
  InsertFloats(p, VCMD_SCALE, v, 2);
}
void EPSImage::Scale(float sx, float sy) { ScaleAt(Current(), sx, sy); }
void EPSImage::LineWidthAt(VectorPos p, float w) { InsertFloats(p, VCMD_WIDTH, &w, 1); }
void EPSImage::LineWidth(float w) { LineWidthAt(Current(), w); }
// A solid line is a dash command with no values: one float, the offset 0.
void EPSImage::SolidLineAt(VectorPos p) { DashAt(p, nullptr, 0, 0.0f); }
// Stores the n dash values followed by the offset, n + 1 floats in all. For values {3, 2} and
// offset 1, the command holds 3, 2, 1 with count 3.
void EPSImage::DashAt(VectorPos p, const float* values, int n, float offset) {
  // A negative count, or missing values for a positive count, falls back to a solid line with the
  // given offset.
  if (n < 0 || (n > 0 && !values)) n = 0;
  float local[16];
  // Up to 15 values fit the local buffer together with the offset. More take a heap array, and if
  // that allocation fails nothing is recorded.
  float* v = n < 16 ? local : new (std::nothrow) float[n + 1];
  if (!v) return;
  for (int i = 0; i < n; ++i) v[i] = values[i];
  v[n] = offset;
  InsertFloats(p, VCMD_DASH, v, n + 1);
  if (v != local) delete[] v;
}
void EPSImage::SolidLine() { SolidLineAt(Current()); }
void EPSImage::Dash(const float* values, int n, float offset) {
  DashAt(Current(), values, n, offset);
}
// Join and cap are each kept as a single int, which the writer prints before j or J.
void EPSImage::LineJoinAt(VectorPos p, int join) { InsertInt(p, VCMD_JOIN, join); }
void EPSImage::LineJoin(int join) { LineJoinAt(Current(), join); }
void EPSImage::LineCapAt(VectorPos p, int cap) { InsertInt(p, VCMD_CAP, cap); }
void EPSImage::LineCap(int cap) { LineCapAt(Current(), cap); }
void EPSImage::NewPathAt(VectorPos p) { Insert(p, VCMD_NEWPATH, nullptr, 0, 0); }
void EPSImage::NewPath() { NewPathAt(Current()); }
void EPSImage::MoveToAt(VectorPos p, float x, float y) {
  const float v[2] = {x, y};
  InsertFloats(p, VCMD_MOVETO, v, 2);
}
void EPSImage::MoveTo(float x, float y) { MoveToAt(Current(), x, y); }
// A segment is a four-float line command. The writers tell it from a two-float lineto by its count
// and write it as a moveto followed by a lineto.
void EPSImage::SegmentAt(VectorPos p, float x0, float y0, float x1, float y1) {
  const float v[4] = {x0, y0, x1, y1};
  InsertFloats(p, VCMD_LINETO, v, 4);
}
void EPSImage::LineToAt(VectorPos p, float x, float y) {
  const float v[2] = {x, y};
  InsertFloats(p, VCMD_LINETO, v, 2);
}
void EPSImage::Segment(float x0, float y0, float x1, float y1) {
  SegmentAt(Current(), x0, y0, x1, y1);
}
void EPSImage::LineTo(float x, float y) { LineToAt(Current(), x, y); }
void EPSImage::StrokeAt(VectorPos p) { Insert(p, VCMD_STROKE, nullptr, 0, 0); }
void EPSImage::Stroke() { StrokeAt(Current()); }
void EPSImage::ClipRectAt(VectorPos p, float x0, float y0, float x1, float y1) {
  const float v[4] = {x0, y0, x1, y1};
  InsertFloats(p, VCMD_CLIP, v, 4);
}
void EPSImage::ClipRect(float x0, float y0, float x1, float y1) {
  ClipRectAt(Current(), x0, y0, x1, y1);
}
void EPSImage::ClosePathAt(VectorPos p) { Insert(p, VCMD_CLOSEPATH, nullptr, 0, 0); }
void EPSImage::ClosePath() { ClosePathAt(Current()); }
void EPSImage::SaveStateAt(VectorPos p) { Insert(p, VCMD_GSAVE, nullptr, 0, 0); }
void EPSImage::SaveState() { SaveStateAt(Current()); }
void EPSImage::RestoreStateAt(VectorPos p) { Insert(p, VCMD_GRESTORE, nullptr, 0, 0); }
void EPSImage::RestoreState() { RestoreStateAt(Current()); }
void EPSImage::CommentAt(VectorPos p, const char* text) { InsertText(p, VCMD_COMMENT, text, 1); }
void EPSImage::Comment(const char* text) { CommentAt(Current(), text); }

// Optimiser
void EPSImage::OptimizeCommands(bool groups) {
  // The distance within which a segment's start counts as the current point. The frame setup sets
  // it to 0.01.
  const float tol = tolerance;
  // Whether cx, cy holds the end of the path being built. A newpath clears it.
  bool known = false;
  // Groups stay balanced when memory runs out: a group whose end cannot be inserted loses
  // its beginning too, and a beginning that cannot be inserted is tried again at the next
  // command of the path.
  VectorCommand* group = nullptr;  // the open group's beginning
  // Does nothing without grouping or while a group is open, so all path commands up to a stroke
  // share one group.
  auto openGroup = [&](VectorCommand* at) {
    if (groups && !group) group = Insert(at, VCMD_BEGIN_GROUP, nullptr, 0, 0);
  };
  // Returns the inserted end-group, or null when no group was open or the insert failed.
  auto closeGroup = [&](VectorCommand* at) {
    if (!group) return static_cast<VectorCommand*>(nullptr);
    VectorCommand* end = Insert(at, VCMD_END_GROUP, nullptr, 0, 0);
    if (!end) Remove(group);
    group = nullptr;
    return end;
  };
  float cx = 0.0f, cy = 0.0f;
  // The PostScript defaults.
  float color[3] = {0.0f, 0.0f, 0.0f};
  float width = 1.0f;
  const VectorCommand* dash = nullptr;  // null: no values, offset 0
  int join = 0, cap = 0;

  // Each case either reaches the shared step at the bottom, or takes the command Remove hands back
  // and continues. This way no command is skipped or visited twice.
  VectorCommand* c = First();
  while (c) {
    const float* v = c->Floats();
    switch (c->type) {
      case VCMD_MOVETO:
        if (c->count < 2) break;
        openGroup(c);
        known = true;
        cx = v[0];
        cy = v[1];
        break;
      case VCMD_LINETO:
        if (c->count == 2) {
          cx = v[0];
          cy = v[1];
        } else if (c->count == 4) {
          const float x1 = v[2], y1 = v[3];
          if (known) {
            if (std::fabs(cx - v[0]) <= tol && std::fabs(cy - v[1]) <= tol) {
              // Continues the path: keep only its end.
              float* w = static_cast<float*>(c->data);
              w[0] = x1;
              w[1] = y1;
              c->count = 2;
            }
          } else {
            // A segment with no known current point starts a path, so it opens the group as a
            // moveto would.
            openGroup(c);
            known = true;
          }
          // Either way, the segment's end becomes the current point for the next comparison.
          cx = x1;
          cy = y1;
        }
        break;
      case VCMD_NEWPATH:
        openGroup(c);
        // After a newpath, no segment can join the previous end.
        known = false;
        break;
      case VCMD_STROKE:
        // Past the end-group just inserted, if any.
        if (VectorCommand* end = closeGroup(c->next)) c = end;
        break;
      case VCMD_LAYER:
        // The end-group goes at the layer command, so no group spans two layers.
        closeGroup(c);
        break;
      case VCMD_COLOR:
        if (c->count < 3) break;
        // The comparison is exact: a colour is dropped only when all three components equal the
        // one in force. A first black colour is dropped against the default.
        if (v[0] == color[0] && v[1] == color[1] && v[2] == color[2]) {
          c = Remove(c);
          continue;
        }
        color[0] = v[0];
        color[1] = v[1];
        color[2] = v[2];
        break;
      case VCMD_WIDTH:
        if (c->count < 1) break;
        // A first width of 1 is dropped, as it matches the default.
        if (v[0] == width) {
          c = Remove(c);
          continue;
        }
        width = v[0];
        break;
      case VCMD_DASH: {
        if (c->count < 1) break;
        // Before any dash is kept, the state in force is a solid line: one float of value 0. So a
        // first SolidLine is dropped, while a first dash pattern is kept.
        const int lastCount = dash ? dash->count : 1;
        bool same = c->count == lastCount;
        for (int i = 0; same && i < c->count; ++i)
          same = v[i] == (dash ? dash->Floats()[i] : 0.0f);
        if (same) {
          c = Remove(c);
          continue;
        }
        // The kept command is the reference for later dashes. It stays valid because this pass
        // only removes commands it has not passed yet.
        dash = c;
        break;
      }
      case VCMD_JOIN:
        // Join and cap start at 0, so a first join or cap of 1 is kept.
        if (c->Int() == join) {
          c = Remove(c);
          continue;
        }
        join = c->Int();
        break;
      case VCMD_CAP:
        if (c->Int() == cap) {
          c = Remove(c);
          continue;
        }
        cap = c->Int();
        break;
      default:
        break;
    }
    c = c->next;
  }
}

// Plain EPS gets the joining and the removals, but no group commands.
void EPSImage::Optimize() { OptimizeCommands(false); }

// Writer
void WritePoint(TextFileBytes& f, float x, float y, const char* op) {
  char a[32], b[32];
  f.Printf("%s %s %s\n", FormatVectorNumber(a, x), FormatVectorNumber(b, y), op);
}

void WriteLineStyle(TextFileBytes& f, const VectorCommand& c) {
  char a[32];
  const float* v = c.Floats();
  switch (c.type) {
    case VCMD_WIDTH:
      if (c.count >= 1) f.Printf("%s w\n", FormatVectorNumber(a, v[0]));
      break;
    case VCMD_DASH:
      f.Put("[");
      // Every float but the last is a dash value inside the brackets, and the last one is the
      // offset. A solid line (one float, 0) gives an empty array with offset 0, and a count of 0
      // also writes offset 0.
      for (int i = 0; i + 1 < c.count; ++i) f.Printf("%s ", FormatVectorNumber(a, v[i]));
      f.Printf("] %s d\n", FormatVectorNumber(a, c.count > 0 ? v[c.count - 1] : 0.0f));
      break;
    case VCMD_JOIN: f.Printf("%d j\n", c.Int()); break;
    case VCMD_CAP: f.Printf("%d J\n", c.Int()); break;
    default: break;
  }
}

namespace {

// One-letter names keep each command line short. _t, _s and _c serve the translate, scale and
// colour lines, which only this flavour writes as operators.
const char* const kEpsProcedures[] = {
    "/m {moveto} def",      "/l {lineto} def",         "/h {closepath} def",
    "/W {clip} def",        "/n {newpath} def",        "/d {setdash} def",
    "/w {setlinewidth} def", "/j {setlinejoin} def",   "/J {setlinecap} def",
    "/S {stroke} def",      "/_t {translate} def",     "/_s {scale} def",
    "/_c {setrgbcolor} def",
};

// The doubled percent signs in the format give a line that starts with %% and the keyword.
void WriteBox(TextFileBytes& f, const char* keyword, const float* box) {
  char a[32], b[32], c[32], d[32];
  f.Printf("%%%%%s: %s %s %s %s\n", keyword, FormatVectorNumber(a, box[0]),
           FormatVectorNumber(b, box[1]), FormatVectorNumber(c, box[2]),
           FormatVectorNumber(d, box[3]));
}

}  // namespace

int EPSImage::Write(const wchar_t* path) {
  // Returns EINVAL for a null or empty path. Otherwise it returns what WriteFileWhole returns for
  // the buffer built in memory.
  if (!path || !*path) return EINVAL;
  TextFileBytes f;
  char a[32], b[32], c3[32];
  if (level == 300) f.Put("%!PS-Adobe-3.0 EPSF-3.0\n");
  WriteBox(f, "BoundingBox", bbox);
  for (const char* p : kEpsProcedures) f.Printf("%s\n", p);
  for (const VectorCommand* c = First(); c; c = c->next) {
    const float* v = c->Floats();
    switch (c->type) {
      case VCMD_MOVETO:
        if (c->count >= 2) WritePoint(f, v[0], v[1], "m");
        break;
      case VCMD_LINETO:
        if (c->count == 2) {
          WritePoint(f, v[0], v[1], "l");
        } else if (c->count == 4) {
          WritePoint(f, v[0], v[1], "m");
          WritePoint(f, v[2], v[3], "l");
        }
        break;
      case VCMD_STROKE: f.Put("S\n"); break;
      case VCMD_TRANSLATE:
        // Translate and scale are written as operators, so the interpreter composes them with its
        // current matrix and the points stay as recorded.
        if (c->count >= 2) WritePoint(f, v[0], v[1], "_t");
        break;
      case VCMD_COLOR:
        if (c->count >= 3)
          f.Printf("%s %s %s _c\n", FormatVectorNumber(a, v[0]),
                   FormatVectorNumber(b, v[1]), FormatVectorNumber(c3, v[2]));
        break;
      case VCMD_SCALE:
        if (c->count >= 2) WritePoint(f, v[0], v[1], "_s");
        break;
      case VCMD_WIDTH:
      case VCMD_DASH:
      case VCMD_JOIN:
      case VCMD_CAP: WriteLineStyle(f, *c); break;
      case VCMD_NEWPATH: f.Put("n\n"); break;
      case VCMD_CLIP:
        if (c->count >= 4) {
          // The clip is a fresh path: n clears any earlier path, then four corners are closed with
          // h and made the clip with W.
          f.Put("n\n");
          WritePoint(f, v[0], v[1], "m");
          WritePoint(f, v[2], v[1], "l");
          WritePoint(f, v[2], v[3], "l");
          WritePoint(f, v[0], v[3], "l");
          f.Put("h\nW\n");
        }
        break;
      case VCMD_CLOSEPATH: f.Put("h\n"); break;
      case VCMD_GSAVE: f.Put("gsave\n"); break;
      case VCMD_GRESTORE: f.Put("grestore\n"); break;
      // A comment command becomes a PostScript comment line: its text after a single %.
      case VCMD_COMMENT: f.Printf("%%%s\n", c->Text()); break;
      default: break;
    }
  }
  // The file ends with %%EOF and has no showpage.
  f.Put("%%EOF\n");
  return WriteFileWhole(path, f.Bytes().data(), f.Bytes().size());
}
