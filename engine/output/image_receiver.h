// The vector receiver over an open image: what the draw stage sends becomes the image's
// commands at its current position. Without an image every call does nothing.
#pragma once

#include <tchar.h>

#include "engine/output/vector_image.h"
#include "engine/strokes/vector_receiver.h"

class VectorImageReceiver : public VectorReceiver {
 public:
  VectorImageReceiver() : image_(nullptr), width_(0), height_(0) {}
  // The image is not owned; width and height are the frame's, for the layer clip.
  void Open(VectorImage* image, int width, int height) {
    image_ = image;
    width_ = width;
    height_ = height;
  }
  void Close() { image_ = nullptr; }
  VectorImage* Image() const { return image_; }

  void BeginStyledPath(float width, float r, float g, float b, int dashed, float dashLength,
                       float dashSpacing) override;
  void AddSegment(float x0, float y0, float x1, float y1) override;
  void StrokePath() override;
  void DropOpenPath() override;
  void BeginLinesetLayer(Zvr3Lineset* lineset, int hidden) override;
  // The layer itself, for a name already made.
  void BeginLayer(const TCHAR* name, int hidden);

 private:
  VectorImage* image_;
  int width_, height_;
};
