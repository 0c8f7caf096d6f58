/*
 * Base drawing recorder, with commands kept in a doubly linked list that this class owns. Every
 * drawing call here is an empty virtual and Write answers 0, so a plain VectorImage records
 * nothing. The protected helpers are for subclasses: Insert copies values into a new byte block
 * and links the command in front of a position, Remove and FreeAll unlink and release commands,
 * and Reset empties the list. Two free helpers prepare output text: numbers that do not depend on
 * the locale, and wide names in the 8-bit system code page.
 */
#include "engine/output/vector_image.h"

#include <windows.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

VectorImage::VectorImage() : tolerance(0.0f), head_(nullptr), tail_(nullptr), current_(nullptr) {}

VectorImage::~VectorImage() { FreeAll(); }

// The base records nothing.
void VectorImage::SetBoundingBox(float, float, float, float) {}
void VectorImage::TranslateAt(VectorPos, float, float) {}
void VectorImage::Translate(float, float) {}
void VectorImage::ColorAt(VectorPos, float, float, float) {}
void VectorImage::Color3(float, float, float) {}
void VectorImage::ScaleAt(VectorPos, float, float) {}
void VectorImage::Scale(float, float) {}
void VectorImage::LineWidthAt(VectorPos, float) {}
void VectorImage::LineWidth(float) {}
void VectorImage::SolidLineAt(VectorPos) {}
void VectorImage::DashAt(VectorPos, const float*, int, float) {}
void VectorImage::SolidLine() {}
void VectorImage::Dash(const float*, int, float) {}
void VectorImage::LineJoinAt(VectorPos, int) {}
void VectorImage::LineJoin(int) {}
void VectorImage::LineCapAt(VectorPos, int) {}
void VectorImage::LineCap(int) {}
void VectorImage::LayerWideAt(VectorPos, const wchar_t*) {}
void VectorImage::LayerAt(VectorPos, const char*) {}
void VectorImage::LayerWide(const wchar_t*) {}
void VectorImage::Layer(const char*) {}
void VectorImage::NewPathAt(VectorPos) {}
void VectorImage::NewPath() {}
void VectorImage::MoveToAt(VectorPos, float, float) {}
void VectorImage::MoveTo(float, float) {}
void VectorImage::SegmentAt(VectorPos, float, float, float, float) {}
void VectorImage::LineToAt(VectorPos, float, float) {}
void VectorImage::Segment(float, float, float, float) {}
void VectorImage::LineTo(float, float) {}
void VectorImage::StrokeAt(VectorPos) {}
void VectorImage::Stroke() {}
void VectorImage::ClipRectAt(VectorPos, float, float, float, float) {}
void VectorImage::ClipRect(float, float, float, float) {}
void VectorImage::ClosePathAt(VectorPos) {}
void VectorImage::ClosePath() {}
void VectorImage::SaveStateAt(VectorPos) {}
void VectorImage::SaveState() {}
void VectorImage::RestoreStateAt(VectorPos) {}
void VectorImage::RestoreState() {}
void VectorImage::CommentAt(VectorPos, const char*) {}
void VectorImage::Comment(const char*) {}
bool VectorImage::IsIllustrator() { return false; }
void VectorImage::Optimize() {}
int VectorImage::Write(const wchar_t*) { return 0; }

// Clears the list, returns the position to the end (null), and sets tolerance back to 0.
void VectorImage::Reset() {
  FreeAll();
  current_ = nullptr;
  tolerance = 0.0f;
}

// Walks the whole list on every call, so the cost grows with the number of commands.
int VectorImage::CommandCount() const {
  int n = 0;
  for (const VectorCommand* c = head_; c; c = c->next) ++n;
  return n;
}

// With the position at the end (null), the tail is the command before it. With a list A, B, only
// B's type changes. Its data and links stay, and readers skip it as VCMD_INERT.
void VectorImage::MakeInertBeforeCurrent() {
  VectorCommand* c = current_ ? current_->prev : tail_;
  if (c) c->type = VCMD_INERT;
}

// A null values pointer or a count of 0 or less gives a command with null data. The byte size is
// computed in size_t. A failed allocation deletes the command before it is linked, so the list
// stays unchanged.
VectorCommand* VectorImage::Insert(VectorPos p, int type, const void* values, int count,
                                   size_t size) {
  VectorCommand* c = new (std::nothrow) VectorCommand;
  if (!c) return nullptr;
  c->type = type;
  c->count = count;
  c->data = nullptr;
  if (values && count > 0) {
    c->data = new (std::nothrow) unsigned char[size * static_cast<size_t>(count)];
    if (!c->data) {
      delete c;
      return nullptr;
    }
    std::memcpy(c->data, values, size * static_cast<size_t>(count));
  }
  // With p null the new command follows the tail. On an empty list both prev and p are null, so
  // the command becomes both head and tail.
  c->next = p;
  c->prev = p ? p->prev : tail_;
  if (c->prev) c->prev->next = c; else head_ = c;
  if (p) p->prev = c; else tail_ = c;
  return c;
}

// Text commands keep their own count (1 for a comment, 0 for a layer) apart from the bytes.
VectorCommand* VectorImage::InsertText(VectorPos p, int type, const char* text, int count) {
  // A null text is recorded as empty. The bytes include the terminator: "ab" is copied as 3 bytes
  // of size 1, and then count is overwritten with the caller's value.
  if (!text) text = "";
  const size_t bytes = std::strlen(text) + 1;
  VectorCommand* c = Insert(p, type, text, static_cast<int>(bytes), 1);
  if (c) c->count = count;
  return c;
}

// c must be a command in this list. If it was the current position, the position moves to its
// successor so it never points at freed memory.
VectorCommand* VectorImage::Remove(VectorCommand* c) {
  VectorCommand* next = c->next;
  if (c->prev) c->prev->next = next; else head_ = next;
  if (next) next->prev = c->prev; else tail_ = c->prev;
  if (current_ == c) current_ = next;
  FreeCommand(c);
  return next;
}

void VectorImage::FreeCommand(VectorCommand* c) {
  delete[] static_cast<unsigned char*>(c->data);
  delete c;
}

void VectorImage::FreeAll() {
  VectorCommand* c = head_;
  while (c) {
    // The successor is read before the command is freed.
    VectorCommand* next = c->next;
    FreeCommand(c);
    c = next;
  }
  head_ = tail_ = nullptr;
}

// With a comma locale, "1,5" becomes "1.5"; only the first character of the locale's decimal point
// is compared. e ends on the last 'E' in the text.
const char* FormatVectorNumber(char (&buf)[32], float v) {
  std::snprintf(buf, sizeof(buf), "%G", static_cast<double>(v));
  // The runtime writes the locale's decimal point; files always take ".".
  const lconv* lc = std::localeconv();
  const char point = (lc && lc->decimal_point && lc->decimal_point[0]) ? lc->decimal_point[0] : '.';
  char* e = nullptr;
  for (char* q = buf; *q; ++q) {
    if (*q == point && point != '.') *q = '.';
    if (*q == 'E') e = q;
  }
  // Older runtimes write three exponent digits ("1E-005"); the format has two at least.
  if (e && (e[1] == '+' || e[1] == '-') && e[2] == '0' && e[3] && e[4] && !e[5])
    std::memmove(e + 2, e + 3, 3);
  return buf;
}

std::string WideToSystemText(const wchar_t* text) {
  if (!text || !*text) return std::string();
  // Length -1 makes the count include the terminator, so L"ab" gives n = 3. The second call fills
  // the buffer, and the resize to n - 1 leaves "ab" without the terminator.
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr) <= 0)
    return std::string();
  out.resize(static_cast<size_t>(n - 1));
  return out;
}
