// Drawing commands recorded in issue order, tidied and then written in one go. The base
// class records nothing; EPSImage stores and writes plain EPS, AIEPSImage the layered
// flavour.
#pragma once

#include <cstddef>
#include <string>

enum VectorCommandType {
  VCMD_INERT = 0,  // made inert afterwards; every optimiser and writer passes over it
  VCMD_MOVETO = 1,
  VCMD_LINETO = 2,  // count 2: line to; count 4: a move to and a line to in one
  VCMD_STROKE = 3,
  VCMD_TRANSLATE = 4,
  VCMD_COLOR = 5,
  VCMD_SCALE = 6,
  VCMD_WIDTH = 7,
  VCMD_DASH = 8,  // the values, then the offset
  VCMD_JOIN = 9,
  VCMD_CAP = 10,
  VCMD_NEWPATH = 11,
  VCMD_CLIP = 12,
  VCMD_CLOSEPATH = 13,
  VCMD_GSAVE = 14,
  VCMD_GRESTORE = 15,
  VCMD_COMMENT = 16,
  VCMD_LAYER = 17,
  VCMD_BEGIN_GROUP = 101,
  VCMD_END_GROUP = 102,
  VCMD_BEGIN_CLIPGROUP = 103,
};

struct VectorCommand {
  int type;
  void* data;  // floats, one int or zero-ended 8-bit text; null without data
  int count;
  VectorCommand* prev;
  VectorCommand* next;

  const float* Floats() const { return static_cast<const float*>(data); }
  int Int() const { return data ? *static_cast<const int*>(data) : 0; }
  const char* Text() const { return data ? static_cast<const char*>(data) : ""; }
};

// A place in the command list: the command to insert in front of; null is the end.
typedef VectorCommand* VectorPos;

class VectorImage {
 public:
  VectorImage();
  virtual ~VectorImage();
  VectorImage(const VectorImage&) = delete;
  VectorImage& operator=(const VectorImage&) = delete;

  virtual void SetBoundingBox(float x0, float y0, float x1, float y1);
  virtual void TranslateAt(VectorPos p, float tx, float ty);
  virtual void Translate(float tx, float ty);
  virtual void ColorAt(VectorPos p, float r, float g, float b);
  virtual void Color3(float r, float g, float b);
  virtual void ScaleAt(VectorPos p, float sx, float sy);
  virtual void Scale(float sx, float sy);
  virtual void LineWidthAt(VectorPos p, float w);
  virtual void LineWidth(float w);
  virtual void SolidLineAt(VectorPos p);
  virtual void DashAt(VectorPos p, const float* values, int n, float offset);
  virtual void SolidLine();
  virtual void Dash(const float* values, int n, float offset);
  virtual void LineJoinAt(VectorPos p, int join);
  virtual void LineJoin(int join);
  virtual void LineCapAt(VectorPos p, int cap);
  virtual void LineCap(int cap);
  virtual void LayerWideAt(VectorPos p, const wchar_t* name);
  virtual void LayerAt(VectorPos p, const char* name);
  virtual void LayerWide(const wchar_t* name);
  virtual void Layer(const char* name);
  virtual void NewPathAt(VectorPos p);
  virtual void NewPath();
  virtual void MoveToAt(VectorPos p, float x, float y);
  virtual void MoveTo(float x, float y);
  virtual void SegmentAt(VectorPos p, float x0, float y0, float x1, float y1);
  virtual void LineToAt(VectorPos p, float x, float y);
  virtual void Segment(float x0, float y0, float x1, float y1);
  virtual void LineTo(float x, float y);
  virtual void StrokeAt(VectorPos p);
  virtual void Stroke();
  virtual void ClipRectAt(VectorPos p, float x0, float y0, float x1, float y1);
  virtual void ClipRect(float x0, float y0, float x1, float y1);
  virtual void ClosePathAt(VectorPos p);
  virtual void ClosePath();
  virtual void SaveStateAt(VectorPos p);
  virtual void SaveState();
  virtual void RestoreStateAt(VectorPos p);
  virtual void RestoreState();
  virtual void CommentAt(VectorPos p, const char* text);
  virtual void Comment(const char* text);
  virtual bool IsIllustrator();
  virtual void Optimize();
  // 0 when written and closed; otherwise the error of the open, a write or the close. No
  // file on an open error.
  virtual int Write(const wchar_t* path);
  virtual void Reset();

  // The command list, in file order.
  VectorCommand* First() const { return head_; }
  VectorCommand* Last() const { return tail_; }
  VectorPos Current() const { return current_; }
  int CommandCount() const;
  // The command just before the current position becomes inert; nothing on an empty list.
  void MakeInertBeforeCurrent();
  float tolerance;

 protected:
  // Links a new command with a copy of count values of size bytes each in front of p. A
  // failed allocation drops the command. Returns it, or null.
  VectorCommand* Insert(VectorPos p, int type, const void* values, int count, size_t size);
  VectorCommand* InsertFloats(VectorPos p, int type, const float* values, int count) {
    return Insert(p, type, values, count, sizeof(float));
  }
  VectorCommand* InsertInt(VectorPos p, int type, int value) {
    return Insert(p, type, &value, 1, sizeof(int));
  }
  VectorCommand* InsertText(VectorPos p, int type, const char* text, int count);
  // Unlinks and frees; returns the command that followed.
  VectorCommand* Remove(VectorCommand* c);
  void FreeAll();

 private:
  static void FreeCommand(VectorCommand* c);

  VectorCommand* head_;
  VectorCommand* tail_;
  VectorPos current_;  // the end, and nothing moves it: commands at current are appended
};

// "%G" of a float widened to double, with "." whatever the locale and a two-digit exponent
// whatever the runtime. Returns buf.
const char* FormatVectorNumber(char (&buf)[32], float v);

// A wide text in the system's 8-bit code page; empty when it cannot be converted.
std::string WideToSystemText(const wchar_t* text);
