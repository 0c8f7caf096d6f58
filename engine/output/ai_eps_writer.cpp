/*
 * Records layers and clip groups on top of the plain EPS command list and writes that list as a
 * layered EPS. Layer names become layer commands, and each clip rectangle is recorded together
 * with a clip-group command. Optimize runs the shared pass with grouping on, so each stroke is
 * bracketed by group commands. Write walks the list once and keeps the pen state, the open clip
 * group and the open layer in locals. It applies the last translate and scale to every point
 * itself, and closes layers and clip groups with procedures the prolog defines.
 */
#include "engine/output/ai_eps_writer.h"

#include <cerrno>
#include <cstdio>
#include <vector>

// The wide name is converted to the system text encoding and recorded through the narrow form.
void AIEPSImage::LayerWideAt(VectorPos p, const wchar_t* name) {
  LayerAt(p, WideToSystemText(name).c_str());
}
void AIEPSImage::LayerAt(VectorPos p, const char* name) { InsertText(p, VCMD_LAYER, name, 0); }
void AIEPSImage::LayerWide(const wchar_t* name) { LayerWideAt(Current(), name); }
void AIEPSImage::Layer(const char* name) { LayerAt(Current(), name); }

// Both commands go in at the same position p. The writer opens a clip group with q on the first
// one and writes the rectangle as a clipping path on the second.
void AIEPSImage::ClipRectAt(VectorPos p, float x0, float y0, float x1, float y1) {
  Insert(p, VCMD_BEGIN_CLIPGROUP, nullptr, 0, 0);
  EPSImage::ClipRectAt(p, x0, y0, x1, y1);
}
void AIEPSImage::ClipRect(float x0, float y0, float x1, float y1) {
  ClipRectAt(Current(), x0, y0, x1, y1);
}

void AIEPSImage::Optimize() { OptimizeCommands(true); }

// Example: "a(b)c)" keeps the first pair and gives "a(b)c\)". In ")(" neither parenthesis finds a
// partner, so it gives "\)\(". A newline byte becomes the escape \012. A null name gives an empty
// string.
std::string EscapePostScriptName(const char* name) {
  if (!name) return std::string();
  const std::string s(name);
  // Parentheses that pair up may stand in a string as they are; the others close or open
  // it early and need a backslash.
  std::vector<char> lone(s.size(), 0);
  // Positions of '(' still waiting for a ')'. A ')' met while this is empty has no partner.
  std::vector<size_t> open;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(') {
      open.push_back(i);
    } else if (s[i] == ')') {
      if (open.empty()) lone[i] = 1; else open.pop_back();
    }
  }
  // Openers still unmatched at the end are lone as well.
  for (size_t i : open) lone[i] = 1;
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(s[i]);
    if (ch == '\\') {
      out += "\\\\";
    } else if ((ch == '(' || ch == ')') && lone[i]) {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20 || ch == 0x7f) {
      char oct[8];
      std::snprintf(oct, sizeof(oct), "\\%03o", ch);
      out += oct;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

namespace {

// Defines every operator the body uses. Those that mark layers, groups and clip groups (B, Lb, LB,
// Ln, q, Q, *u, *U) are empty, so the file still runs as plain PostScript and the markers stay for
// a reader that knows them.
const char* const kAiProlog[] = {
    "/m {moveto} def",
    "/l {lineto} def",
    "/B {} def",
    "/Lb {} def",
    "/LB {} def",
    "/Ln {} def",
    "/q {} def",
    "/h {closepath} def",
    "/W {clip} def",
    "/n {newpath} def",
    "/XA {setrgbcolor 4 {pop} repeat} def",
    "/d {setdash} def",
    "/w {setlinewidth} def",
    "/j {setlinejoin} def",
    "/J {setlinecap} def",
    "/*u {} def",
    "/S {stroke} def",
    "/*U {} def",
    "/Q {} def",
    "%%EndProlog",
};

// Ends the current layer, first closing with Q a clip group begun in it.
void EndLayer(TextFileBytes& f, bool clipOpen) {
  if (clipOpen) f.Put("Q\n");
  f.Put("LB\n%AI5_EndLayer--\n");
}

}  // namespace

// Returns EINVAL for a null or empty path. Otherwise the whole file is built in memory and its
// result is that of writing the buffer in one call.
int AIEPSImage::Write(const wchar_t* path) {
  if (!path || !*path) return EINVAL;
  TextFileBytes f;
  char a[32], b[32], c3[32], d[32];
  const float x0 = bbox[0], y0 = bbox[1], x1 = bbox[2], y1 = bbox[3];
  if (level == 300) f.Put("%!PS-Adobe-3.0 EPSF-3.0\n");
  f.Put("%%Creator: Adobe Illustrator(R) 8.0\n");
  f.Put("%%AI8_CreatorVersion: 13.0.2\n");
  f.Printf("%%%%BoundingBox: %s %s %s %s\n", FormatVectorNumber(a, x0),
           FormatVectorNumber(b, y0), FormatVectorNumber(c3, x1), FormatVectorNumber(d, y1));
  f.Printf("%%%%HiResBoundingBox: %s %s %s %s\n", FormatVectorNumber(a, x0),
           FormatVectorNumber(b, y0), FormatVectorNumber(c3, x1), FormatVectorNumber(d, y1));
  // For a box from the origin to 640 by 480, cx = (640 + 1) * 0.5 = 320.5 and cy = 480 * 0.5 - 0.5
  // = 239.5. The same point is written twice as the template box.
  const float cx = (x1 - x0 + 1.0f) * 0.5f;
  const float cy = (y1 - y0) * 0.5f - 0.5f;
  f.Printf("%%AI3_TemplateBox: %s %s %s %s\n", FormatVectorNumber(a, cx),
           FormatVectorNumber(b, cy), FormatVectorNumber(c3, cx), FormatVectorNumber(d, cy));
  f.Printf("%%AI5_ArtSize: %s %s\n", FormatVectorNumber(a, x1 - x0),
           FormatVectorNumber(b, y1 - y0));
  for (const char* p : kAiProlog) f.Printf("%s\n", p);

  // pathOpen: a moveto has been written and not yet stroked. clipOpen: a q was written in the
  // current layer and no Q yet. layerBegun: a layer is open and needs EndLayer.
  bool pathOpen = false, clipOpen = false, layerBegun = false;
  // The last translate and the last scale replace earlier ones rather than compose with them, and
  // a point is written as (sx*x + tx, sy*y + ty). With translate (0, 480) and scale (1, -1), y =
  // 100 is written as 380.
  float sx = 1.0f, sy = 1.0f, tx = 0.0f, ty = 0.0f;
  for (const VectorCommand* c = First(); c; c = c->next) {
    const float* v = c->Floats();
    switch (c->type) {
      case VCMD_MOVETO:
        if (c->count < 2) break;
        // A pending path is stroked before a new one starts, so each moveto begins a stroke of its
        // own.
        if (pathOpen) f.Put("S\n");
        WritePoint(f, sx * v[0] + tx, sy * v[1] + ty, "m");
        pathOpen = true;
        break;
      case VCMD_LINETO:
        if (c->count == 2) {
          WritePoint(f, sx * v[0] + tx, sy * v[1] + ty, "l");
        } else if (c->count == 4) {
          if (pathOpen) f.Put("S\n");
          WritePoint(f, sx * v[0] + tx, sy * v[1] + ty, "m");
          WritePoint(f, sx * v[2] + tx, sy * v[3] + ty, "l");
          pathOpen = true;
        }
        break;
      case VCMD_STROKE:
        f.Put("S\n");
        pathOpen = false;
        break;
      // Drops the open path without stroking it.
      case VCMD_NEWPATH: pathOpen = false; break;
      case VCMD_TRANSLATE:
        if (c->count >= 2) {
          tx = v[0];
          ty = v[1];
        }
        break;
      case VCMD_SCALE:
        if (c->count >= 2) {
          sx = v[0];
          sy = v[1];
        }
        break;
      case VCMD_COLOR:
        // XA's setrgbcolor takes the last three values, and its four pops then remove the leading
        // zeros.
        if (c->count >= 3)
          f.Printf("0 0 0 0 %s %s %s XA\n", FormatVectorNumber(a, v[0]),
                   FormatVectorNumber(b, v[1]), FormatVectorNumber(c3, v[2]));
        break;
      case VCMD_WIDTH:
      case VCMD_DASH:
      case VCMD_JOIN:
      case VCMD_CAP: WriteLineStyle(f, *c); break;
      case VCMD_CLIP:
        // The clip is in page space already.
        if (c->count >= 4) {
          WritePoint(f, v[0], v[1], "m");
          WritePoint(f, v[2], v[1], "l");
          WritePoint(f, v[2], v[3], "l");
          WritePoint(f, v[0], v[3], "l");
          WritePoint(f, v[0], v[1], "l");
          f.Put("h\nW\nn\n");
        }
        break;
      case VCMD_CLOSEPATH: f.Put("h\n"); break;
      case VCMD_COMMENT: f.Printf("%%%s\n", c->Text()); break;
      case VCMD_LAYER:
        if (layerBegun) EndLayer(f, clipOpen);
        f.Put("%AI5_BeginLayer\n");
        // The only varying field is 1 for the first layer and 0 for each later one.
        f.Printf("1 1 1 1 0 0 1 %d 79 128 255 0 50 Lb\n", layerBegun ? 0 : 1);
        f.Printf("(%s) Ln\n", EscapePostScriptName(c->Text()).c_str());
        // No clip group carries over into the next layer, because EndLayer has already closed it.
        clipOpen = false;
        layerBegun = true;
        break;
      case VCMD_BEGIN_GROUP: f.Put("*u\n"); break;
      case VCMD_END_GROUP: f.Put("*U\n"); break;
      case VCMD_BEGIN_CLIPGROUP:
        f.Put("q\n");
        clipOpen = true;
        break;
      // Other commands, saved and restored state among them, write nothing in this flavour.
      default: break;
    }
  }
  // The last layer is closed after the list ends, and the page trailer follows.
  if (layerBegun) EndLayer(f, clipOpen);
  f.Put("%%PageTrailer\nshowpage\n%%Trailer\n%%EOF\n");
  return WriteFileWhole(path, f.Bytes().data(), f.Bytes().size());
}
