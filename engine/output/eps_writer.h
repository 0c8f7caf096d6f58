// Plain Encapsulated PostScript: a short header, one-letter procedures, one line per command.
#pragma once

#include <cstdio>

#include "engine/output/vector_image.h"
#include "frame/file_write.h"

class EPSImage : public VectorImage {
 public:
  EPSImage();

  void SetBoundingBox(float x0, float y0, float x1, float y1) override;
  void TranslateAt(VectorPos p, float tx, float ty) override;
  void Translate(float tx, float ty) override;
  void ColorAt(VectorPos p, float r, float g, float b) override;
  void Color3(float r, float g, float b) override;
  void ScaleAt(VectorPos p, float sx, float sy) override;
  void Scale(float sx, float sy) override;
  void LineWidthAt(VectorPos p, float w) override;
  void LineWidth(float w) override;
  void SolidLineAt(VectorPos p) override;
  void DashAt(VectorPos p, const float* values, int n, float offset) override;
  void SolidLine() override;
  void Dash(const float* values, int n, float offset) override;
  void LineJoinAt(VectorPos p, int join) override;
  void LineJoin(int join) override;
  void LineCapAt(VectorPos p, int cap) override;
  void LineCap(int cap) override;
  void NewPathAt(VectorPos p) override;
  void NewPath() override;
  void MoveToAt(VectorPos p, float x, float y) override;
  void MoveTo(float x, float y) override;
  void SegmentAt(VectorPos p, float x0, float y0, float x1, float y1) override;
  void LineToAt(VectorPos p, float x, float y) override;
  void Segment(float x0, float y0, float x1, float y1) override;
  void LineTo(float x, float y) override;
  void StrokeAt(VectorPos p) override;
  void Stroke() override;
  void ClipRectAt(VectorPos p, float x0, float y0, float x1, float y1) override;
  void ClipRect(float x0, float y0, float x1, float y1) override;
  void ClosePathAt(VectorPos p) override;
  void ClosePath() override;
  void SaveStateAt(VectorPos p) override;
  void SaveState() override;
  void RestoreStateAt(VectorPos p) override;
  void RestoreState() override;
  void CommentAt(VectorPos p, const char* text) override;
  void Comment(const char* text) override;
  bool IsIllustrator() override { return false; }
  void Optimize() override;
  int Write(const wchar_t* path) override;
  void Reset() override;

  int level;  // 300: the file starts with the EPSF version line
  float bbox[4];

 protected:
  // The shared pass: joins end-to-end segments into one polyline and drops style commands
  // that repeat the state in force. With groups, each stroke also becomes a compound group.
  void OptimizeCommands(bool groups);
};

// Shared line writers of both flavours.
void WritePoint(TextFileBytes& f, float x, float y, const char* op);
// The line style commands (width, dash, join, cap), which both write alike.
void WriteLineStyle(TextFileBytes& f, const VectorCommand& c);
