#include "engine/strokes/draw_context.h"

#include "bitmap.h"
#include "lines/brush_params.h"

bool DrawContext::Setup(int, int, int, float) { return false; }
void DrawContext::Release() { ready_ = false; }
void DrawContext::Clear() {}
void DrawContext::BeginStroke(float dirX, float dirY) {
  prevEndX_ = 3.4028235e38f;
  refX_ = dirX;
  refY_ = dirY;
}
void DrawContext::DrawStretchedTipSegment(const StrokeSample&, const StrokeSample&, int,
                                          BrushParams&) {}
void DrawContext::DrawPlainTipSegment(const StrokeSample&, const StrokeSample&, int,
                                      BrushParams&) {}
void DrawContext::AddToStroke(int, int, const float[3], float, float, uint32_t) {}
void DrawContext::EndStroke(float) {}
void DrawContext::Resolve(DrawContextBuffers&, int*) {}
void DrawContext::ToGray8(unsigned char*, int, int) {}

bool DrawContextBuffers::Setup(int, int) { return false; }
void DrawContextBuffers::Release() { ready_ = false; }
void DrawContextBuffers::Reset() {}
void DrawContextBuffers::CompositeToBitmap(Bitmap*) {}

float ComputeStrokeAlpha(float, float, float, float, float, float) { return 0; }
void ApplyColorVariation(float[3], const float[3], int) {}
