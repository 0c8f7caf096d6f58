/*
 * Turns the draw stage's calls into VectorImage commands: a path is begun with its width, colour
 * and dash, segments are added to it, and it is then either stroked or made inert. Layers are
 * written only for Illustrator images. Every call first checks that an image is open.
 */
#include "engine/output/image_receiver.h"

#include <string>

#include "lines/lineset.h"

void VectorImageReceiver::BeginStyledPath(float width, float r, float g, float b, int dashed,
                                          float dashLength, float dashSpacing) {
  if (!image_) return;
  image_->LineWidth(width);
  image_->Color3(r, g, b);
  if (dashed) {
    // The pattern is dash length, then gap, starting at phase 0.
    const float pattern[2] = {dashLength, dashSpacing};
    image_->Dash(pattern, 2, 0.0f);
  } else {
    image_->SolidLine();
  }
  image_->NewPath();
}

void VectorImageReceiver::AddSegment(float x0, float y0, float x1, float y1) {
  if (image_) image_->Segment(x0, y0, x1, y1);
}

void VectorImageReceiver::StrokePath() {
  if (image_) image_->Stroke();
}

void VectorImageReceiver::DropOpenPath() {
  if (image_) image_->MakeInertBeforeCurrent();
}

void VectorImageReceiver::BeginLinesetLayer(Zvr3Lineset* lineset, int hidden) {
  if (!image_ || !lineset || !image_->IsIllustrator()) return;
  BeginLayer(lineset->GetName(), hidden);
}

void VectorImageReceiver::BeginLayer(const TCHAR* name, int hidden) {
  if (!image_ || !image_->IsIllustrator()) return;
  std::basic_string<TCHAR> full(name ? name : _T(""));
  // The word is appended with no separator: line set "Set1" gives the layer "Set1hidden".
  if (hidden) full += _T("hidden");
#ifdef UNICODE
  image_->LayerWide(full.c_str());
#else
  image_->Layer(full.c_str());
#endif
  // Each layer begins with a clip to the frame, 0,0 to the width and height given to Open.
  image_->ClipRect(0.0f, 0.0f, static_cast<float>(width_), static_cast<float>(height_));
}
