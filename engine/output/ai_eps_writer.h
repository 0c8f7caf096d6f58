// Layered EPS in the flavour of Illustrator 8: a layer per line set clipped to the image,
// each stroke a compound path, transforms applied to the coordinates while writing.
#pragma once

#include <string>

#include "engine/output/eps_writer.h"

class AIEPSImage : public EPSImage {
 public:
  void LayerWideAt(VectorPos p, const wchar_t* name) override;
  void LayerAt(VectorPos p, const char* name) override;
  void LayerWide(const wchar_t* name) override;
  void Layer(const char* name) override;
  void ClipRectAt(VectorPos p, float x0, float y0, float x1, float y1) override;
  void ClipRect(float x0, float y0, float x1, float y1) override;
  bool IsIllustrator() override { return true; }
  void Optimize() override;
  int Write(const wchar_t* path) override;
};

// A layer name as the body of a PostScript string: backslashes, unbalanced parentheses and
// control characters escaped, balanced parentheses as they are.
std::string EscapePostScriptName(const char* name);
