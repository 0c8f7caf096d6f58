// What the draw stage sends when its strokes go to a vector file instead of a bitmap. The
// file output implements it; the engine knows only this interface.
#pragma once

class Zvr3Lineset;

class VectorReceiver {
 public:
  // Width, colour (0..1) and dash of the stroke about to come, and a new path.
  virtual void BeginStyledPath(float width, float r, float g, float b, int dashed,
                               float dashLength, float dashSpacing) = 0;
  // Output pixels, y down.
  virtual void AddSegment(float x0, float y0, float x1, float y1) = 0;
  virtual void StrokePath() = 0;
  // The stroke produced no segment: its new path vanishes.
  virtual void DropOpenPath() = 0;
  // The line set changed between two drawing units; hidden = 1 for its hidden list.
  virtual void BeginLinesetLayer(Zvr3Lineset* lineset, int hidden) = 0;

 protected:
  ~VectorReceiver() = default;
};
