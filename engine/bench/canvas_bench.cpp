// Draws strokes of a typical size (about 100 pixels in 8 slightly turning pieces) onto a
// 1920 x 1080 stroke canvas at over-sampling 1, 2 and 4, with the simple (swept) tip and the
// image tip, at brush sizes 1 and 4, and prints strokes per second, then the time of the
// resolve into the draw buffers (also with the filter of antiAliasSize 2) and of the
// composite onto a bitmap. Run by hand; "canvas_bench filter" runs the filtered round only.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "bitmap.h"
#include "engine/strokes/brush_texture_cache.h"
#include "engine/strokes/draw_context.h"
#include "frame/module.h"
#include "frame/reference_holder.h"
#include "host.h"
#include "host/bench/bench_meters.h"
#include "lines/brush.h"
#include "lines/brush_detail.h"
#include "lines/brush_params.h"
#include "lines/lineset.h"
#include "tests/linked_module.h"

namespace {

// A fixed pseudo-random walk, the same on every run.
struct Rand {
  unsigned s = 12345;
  float Next() {
    s = s * 1103515245u + 12345u;
    return float((s >> 8) & 0xFFFF) / 65536.0f;
  }
};

struct BenchStroke {
  StrokeSample pts[9];
  float dirX, dirY;
};

// Scattered: random walks anywhere on the image, each far from the one before (the worst
// case for memory). Outlines: circles of the same length on a grid, drawn in grid order and
// shifted a little per round, as the outlines of many small objects come.
std::vector<BenchStroke> MakeStrokes(int count, int width, int height, bool scattered) {
  std::vector<BenchStroke> out(static_cast<size_t>(count));
  Rand r;
  const int cols = (width - 40) / 40, rows = (height - 40) / 40;
  for (int k = 0; k < count; ++k) {
    BenchStroke& s = out[size_t(k)];
    if (scattered) {
      float x = 50 + r.Next() * float(width - 100), y = 50 + r.Next() * float(height - 100);
      float a = r.Next() * 6.2831853f;
      s.dirX = std::cos(a);
      s.dirY = std::sin(a);
      for (int i = 0; i <= 8; ++i) {
        s.pts[i] = {x, y, -100.0f - float(i), float(i) / 8.0f, float(i) / 8.0f};
        x += 12.5f * std::cos(a);
        y += 12.5f * std::sin(a);
        a += (r.Next() - 0.5f) * 0.4f;
      }
    } else {
      const int cell = k % (cols * rows), round = k / (cols * rows);
      const float cx = 40.0f + 40.0f * float(cell % cols) + float(round % 7);
      const float cy = 40.0f + 40.0f * float(cell / cols) + float(round % 5);
      s.dirX = 0;
      s.dirY = 1;
      for (int i = 0; i <= 8; ++i) {
        const float a = 6.2831853f * float(i) / 8.0f;
        s.pts[i] = {cx + 16.0f * std::cos(a), cy + 16.0f * std::sin(a), -100.0f,
                    float(i) / 8.0f, float(i) / 8.0f};
      }
    }
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  StartLinkedModule();

  ReferenceHolder keep;
  auto* ls = static_cast<Zvr3Lineset*>(GetZvr3LinesetDesc()->Create());
  keep.SetRef(ls);
  Zvr3BrushDetail* detail = ls->GetSlotBrush(LINE_VISIBLE, 0)->GetDetail();
  BrushTextureCache cache;
  if (!detail || !cache.Setup()) {
    std::printf("no brush detail or texture cache\n");
    return 1;
  }

  const int width = 1920, height = 1080, strokeCount = 20000;
  Bitmap bm(width, height);
  bm.Fill(AColor(0.8f, 0.8f, 0.8f, 1.0f));

  std::printf("%d strokes of 100 px in 8 pieces on %d x %d\n", strokeCount, width, height);
  // fragments: on the canvas before the resolve; filtered: with those the filter added.
  std::printf("%-10s %-4s %-6s %-7s %-5s %12s %12s %12s %10s %10s\n", "layout", "aa", "overS",
              "tip", "size", "strokes/s", "resolve ms", "compose ms", "fragments", "filtered");
  // The last round: antiAliasSize 2, where the resolve filters (r = n).
  const bool filterOnly = argc > 1 && std::wcscmp(argv[1], L"filter") == 0;
  for (int round = filterOnly ? 2 : 0; round < 3; ++round) {
    const bool scattered = round == 1;
    const float antiAlias = round == 2 ? 2.0f : 1.0f;
    const std::vector<BenchStroke> strokes = MakeStrokes(strokeCount, width, height, scattered);
    for (int overSampling : {1, 2, 4}) {
      DrawContext dc;
      DrawContextBuffers buffers;
      if (!dc.Setup(width, height, overSampling, antiAlias) || !buffers.Setup(width, height)) {
        std::printf("%-10s %-6d set-up failed (memory)\n", "", overSampling);
        continue;
      }
      LineCamera cam;
      cam.projType = PROJ_PERSPECTIVE;
      cam.xscale = cam.yscale = -1000;
      cam.xc = width * 0.5f;
      cam.yc = height * 0.5f;
      dc.SetCamera(cam);
      for (int plain = 0; plain < (round == 2 ? 1 : 2); ++plain) {
        for (float size : {1.0f, 4.0f}) {
          BrushParams p = BrushParams();
          detail->FillBrushParams(0, p);
          p.sizeDampCurve = p.alphaDampCurve = p.sizeReductionCurve = p.alphaReductionCurve =
              nullptr;
          p.sizeMap = p.colorMap = p.noiseMap = nullptr;
          p.color[0] = 0.1f;
          p.color[1] = 0.2f;
          p.color[2] = 0.3f;
          p.strokeSize = size;
          p.tipCos = 1;
          p.tipSin = 0;
          p.textureCache = &cache;
          p.detail = detail;
          p.strokeType = 0;
          cache.Select(detail, 0);
          buffers.Reset();
          dc.Clear();
          const double t0 = NowMs();
          for (const BenchStroke& s : strokes) {
            dc.BeginStroke(s.dirX, s.dirY);
            for (int i = 0; i < 8; ++i) {
              if (plain)
                dc.DrawPlainTipSegment(s.pts[i], s.pts[i + 1], 2, p);
              else
                dc.DrawStretchedTipSegment(s.pts[i], s.pts[i + 1], 2, p);
            }
            dc.EndStroke(1.0f);
          }
          const double t1 = NowMs();
          const unsigned fragments = dc.Canvas().Count();
          int blend = 0;
          dc.Resolve(buffers, &blend);
          const double t2 = NowMs();
          const unsigned filtered = dc.Canvas().Count();
          Bitmap target(bm);
          const double t3 = NowMs();
          buffers.CompositeToBitmap(&target);
          const double t4 = NowMs();
          std::printf("%-10s %-4.0f %-6d %-7s %-5.0f %12.0f %12.1f %12.1f %10u %10u\n",
                      scattered ? "scattered" : "outlines", antiAlias, overSampling,
                      plain ? "image" : "simple", size, strokeCount / ((t1 - t0) / 1000.0),
                      t2 - t1, t4 - t3, fragments, filtered);
        }
      }
    }
  }
  return 0;
}
