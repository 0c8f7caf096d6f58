// The drawn lines pinned bit for bit: strokes through the canvas, its smoothing filter and the
// reduction into the draw buffers, and whole frames through the draw stage, over a table of
// over-sampling and anti-alias sizes. The canvas may be reorganised for speed only while these
// stay the same; a change in a picture shows here as a changed fingerprint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bitmap.h"
#include "engine/strokes/brush_texture_cache.h"
#include "engine/strokes/draw_context.h"
#include "engine_fixture.h"
#include "fingerprint.h"
#include "lines/brush.h"
#include "lines/brush_detail.h"
#include "lines/brush_params.h"
#include "primitives.h"

namespace {

// Every resolved fragment of the buffers, pixel by pixel; a pixel's fragments in a fixed order
// (the chain's own order is not part of the result).
uint64_t ResolvedPrint(const DrawContextBuffers& buffers, int* fragments) {
  Fingerprint fp;
  std::vector<ResolvedFragment> chain;
  *fragments = 0;
  const ScanlineBuffer<ResolvedFragment>& frags = buffers.Fragments();
  for (int y = 0; y < buffers.Height(); ++y) {
    for (int x = 0; x < buffers.Width(); ++x) {
      chain.clear();
      for (int32_t i = frags.Head(x, y); i >= 0; i = frags.At(i).next) chain.push_back(frags.At(i));
      if (chain.empty()) continue;
      std::sort(chain.begin(), chain.end(), [](const ResolvedFragment& a, const ResolvedFragment& b) {
        if (a.unit != b.unit) return a.unit < b.unit;
        if (a.kind != b.kind) return a.kind < b.kind;
        return a.depth < b.depth;
      });
      fp.Add(x);
      fp.Add(y);
      for (const ResolvedFragment& f : chain) {
        fp.Add(f.coverage);
        fp.Add(f.depth);
        fp.Add(f.kind);
        fp.Add(f.unit);
        fp.Add(f.red);
        fp.Add(f.green);
        fp.Add(f.blue);
        fp.Add(f.weight);
        ++*fragments;
      }
    }
  }
  return fp.h;
}

struct DrawPinned : EngineScene {
  // A tip as the stroke drawing hands it over: the line set's default brush detail.
  void TipParams(BrushParams& p) {
    Zvr3Lineset* ls = sets.empty() ? AddLineset() : effect->getLineset(0);
    detail = ls->GetSlotBrush(LINE_VISIBLE, 0)->GetDetail();
    ASSERT_NE(detail, nullptr);
    ASSERT_EQ(cache.Setup(), 1);
    p = BrushParams();
    detail->FillBrushParams(0, p);
    p.sizeDampCurve = p.alphaDampCurve = p.sizeReductionCurve = p.alphaReductionCurve = nullptr;
    p.sizeMap = p.colorMap = p.noiseMap = nullptr;
    p.alpha = 1;
    p.tipStretch = 0;
    p.strokeType = 0;
    p.textureCache = &cache;
    p.detail = detail;
    cache.Select(detail, 0);
  }

  Zvr3BrushDetail* detail = nullptr;
  BrushTextureCache cache;
};

// Three kinds of strokes crossing one another at several depths, some through a corner of the
// canvas, drawn in two passes of two units: every rule of the filter (largest coverage, nearest
// depth, kinds that only spread into a pixel) and of the reduction meets something here.
TEST_F(DrawPinned, CanvasFilterAndReductionKeepTheirBits) {
  BrushParams p;
  TipParams(p);
  struct Case {
    int overSampling;
    float antiAlias;
    uint64_t print;
  } cases[] = {
      {4, 1.0f, 0xb4991ebe7b1c875cull},  // the draw at over-sampling 4, no filter
      {1, 2.0f, 0xf3fd68e96e24e669ull},  // r = 1
      {2, 2.0f, 0x52e338031709c268ull},  // r = 2
      {4, 2.0f, 0x1a0226dd0cacc298ull},  // r = 4
      {1, 3.0f, 0xc2e6ec9efce3076dull},  // r = 2
      {2, 3.0f, 0xce8c237dcd8e0a86ull},  // r = 4
      {4, 3.0f, 0x1361e3afcff053a2ull},  // r = 8
      {3, 2.5f, 0x49e8c8d20ef026b2ull},  // R = 4.5, r = 5
      {4, 0.0f, 0xae8bbbcd77774968ull},  // hard rims
  };
  const int w = 48, h = 40;
  struct Line {
    float x0, y0, x1, y1, z0, z1;
    int kind, tip;  // tip 0 swept, 1 stamped
    float size, color[3];
  } lines[] = {
      {2, 3, 45, 30, -10, -12, 2, 0, 2.0f, {1, 0.5f, 0.25f}},
      {5, 35, 40, 4, -8, -20, 2, 1, 3.0f, {0.2f, 0.4f, 0.9f}},
      {-3, 20, 50, 21, -15, -15, 8, 0, 1.5f, {0, 1, 0}},
      {24, -2, 25.5f, 42, -9, -11, 16, 1, 1.0f, {0.7f, 0.1f, 0.6f}},
      {10, 10, 11, 11.5f, -5, -5, 8, 1, 4.0f, {0.3f, 0.3f, 0.3f}},
      {46, 38, 30, 39, -7, -30, 2, 0, 2.5f, {0.9f, 0.9f, 0.1f}},
  };
  for (Case& c : cases) {
    DrawContext dc;
    DrawContextBuffers buffers;
    ASSERT_TRUE(dc.Setup(w, h, c.overSampling, c.antiAlias));
    ASSERT_TRUE(buffers.Setup(w, h));
    LineCamera cam;
    cam.projType = PROJ_PERSPECTIVE;
    cam.xscale = cam.yscale = -50;
    cam.xc = w * 0.5f;
    cam.yc = h * 0.5f;
    dc.SetCamera(cam);
    buffers.Reset();
    int blends[2] = {0, 3};
    for (int unit = 0; unit < 2; ++unit) {
      for (int pass = 0; pass < 2; ++pass) {
        dc.Clear();
        for (size_t k = unit + pass; k < std::size(lines); k += 2) {
          const Line& l = lines[k];
          p.strokeSize = l.size;
          std::copy(l.color, l.color + 3, p.color);
          const float dx = l.x1 - l.x0, dy = l.y1 - l.y0, len = std::sqrt(dx * dx + dy * dy);
          dc.BeginStroke(dx / len, dy / len);
          // A slight bend in the middle, so pieces meet at a joint.
          const StrokeSample a = {l.x0, l.y0, l.z0, 0, 0};
          const StrokeSample m = {(l.x0 + l.x1) * 0.5f + dy * 0.05f, (l.y0 + l.y1) * 0.5f - dx * 0.05f,
                                  (l.z0 + l.z1) * 0.5f, 0.5f, 0.5f};
          const StrokeSample b = {l.x1, l.y1, l.z1, 1, 1};
          for (const auto& [s, e] : {std::pair{a, m}, std::pair{m, b}}) {
            if (l.tip) dc.DrawPlainTipSegment(s, e, l.kind, p);
            else dc.DrawStretchedTipSegment(s, e, l.kind, p);
          }
          dc.EndStroke(pass ? 0.75f : 1.0f);
        }
        dc.Resolve(buffers, &blends[unit]);
      }
    }
    int fragments = 0;
    const uint64_t print = ResolvedPrint(buffers, &fragments);
    EXPECT_GT(fragments, 500) << c.overSampling << " " << c.antiAlias;
    EXPECT_EQ(print, c.print) << "over-sampling " << c.overSampling << ", antiAliasSize "
                              << c.antiAlias << std::hex << ": 0x" << print;
  }
}

// A torus pushed into a sphere with a box behind them, hidden lines on, over a frame that is not
// one colour: outlines, object and intersection lines, visible and hidden, composited.
TEST_F(DrawPinned, FramesOfTheDrawStageKeepTheirBits) {
  Zvr3Lineset* ls = AddLineset();
  for (int kind : {EDGE_OUTLINE, EDGE_OBJECT, EDGE_ISECT}) SetKind(ls, LINE_HIDDEN, kind, true);
  Zvr3Brush* brush = ls->GetSlotBrush(LINE_VISIBLE, EDGE_MAIN);
  brush->GetBlock()->SetValue(kBrushSize, 0, 2.5f);
  brush->GetBlock()->SetValue(kBrushColor, 0, Color(0.1f, 0.2f, 0.6f));
  Mesh sphere, torus, box;
  BuildSphereMesh(sphere, 1.0f, 20);
  BuildTorusMesh(torus, 0.9f, 0.3f, 20, 8);
  BuildBoxMesh(box, 3, 1.5f, 1);
  AddObject(sphere, Place(0, 0, Point3(-0.3f, 0, -6)));
  AddObject(torus, Place(20, 70, Point3(0.6f, 0.1f, -6)));
  AddObject(box, Place(30, 20, Point3(0.5f, -0.6f, -8)));
  ASSERT_EQ(Build(), 1);
  ASSERT_EQ(Engine()->LinkEdges(0, nullptr), 1);

  struct Case {
    int overSampling;
    float antiAlias;
    int tipType;
    uint64_t print;
  } cases[] = {
      {4, 1.0f, kTipSimple, 0xb2debba603bf4e6bull},
      {4, 1.0f, kTipNormal, 0x0ead7466ee1f57f8ull},
      {2, 1.0f, kTipSimple, 0x51a73a9b7fce8bb2ull},
      {4, 2.0f, kTipSimple, 0xb5f976c0d1bf21daull},
      {2, 2.0f, kTipNormal, 0x113ae332b24814c4ull},
      {1, 3.0f, kTipSimple, 0xbe82471708f12592ull},
      {2, 3.0f, kTipSimple, 0xd2a53c076034fd30ull},
      {4, 3.0f, kTipNormal, 0x64965ec2bec7476cull},
  };
  Zvr3BrushDetail* detail = brush->GetDetail();
  ASSERT_NE(detail, nullptr);
  std::vector<PixelRGBA16> row(kWidth);
  for (const Case& c : cases) {
    effect->GetParamBlock(0)->SetValue(kLineOverSampling, 0, c.overSampling);
    effect->GetParamBlock(0)->SetValue(kLineAntiAliasSize, 0, c.antiAlias);
    detail->GetBlock(0)->SetValue(kTipType, 0, c.tipType);
    Bitmap frame(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x)
        row[x] = {WORD(x * 97), WORD(65535 - y * 120), WORD((x ^ y) * 61), WORD(40000 + x * 30)};
      frame.PutPixels(0, y, kWidth, row.data());
    }
    ASSERT_EQ(Engine()->DrawLines(0, &frame, nullptr, nullptr), 1);
    Fingerprint fp;
    int changed = 0;
    for (int y = 0; y < kHeight; ++y) {
      frame.GetPixels(0, y, kWidth, row.data());
      fp.Add(row.data(), row.size() * sizeof(PixelRGBA16));
      for (int x = 0; x < kWidth; ++x) changed += row[x].r != WORD(x * 97);
    }
    EXPECT_GT(changed, 2000) << c.overSampling << " " << c.antiAlias;
    EXPECT_EQ(fp.h, c.print) << "over-sampling " << c.overSampling << ", antiAliasSize "
                             << c.antiAlias << ", tip " << c.tipType << std::hex << ": 0x" << fp.h;
  }
}

}  // namespace
