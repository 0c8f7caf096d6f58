// Bitmaps: RGBA images with 16 bits per channel, read and written a row at a time, and
// written out as PNG files with 8 or 16 bits per channel.
#pragma once

#include "hmath.h"
#include <string>
#include <vector>

// One pixel; every channel runs from 0 to 65535. Alpha is straight (not premultiplied).
struct PixelRGBA16 {
  WORD r = 0, g = 0, b = 0, a = 0;
  constexpr bool operator==(const PixelRGBA16& o) const {
    return r == o.r && g == o.g && b == o.b && a == o.a;
  }
};

class HOSTAPI Bitmap {
 public:
  Bitmap();
  // An empty bitmap when the size cannot be had (see Create).
  Bitmap(int width, int height);
  // Copies are deep.
  Bitmap(const Bitmap&);
  Bitmap& operator=(const Bitmap&);
  ~Bitmap();

  // Sizes the bitmap and clears it to transparent black. False, leaving the bitmap empty,
  // for a width or height that is not positive, beyond 65535, or more than memory allows.
  bool Create(int width, int height);
  void Release();
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return pixels_.empty(); }

  // Row access: count pixels of row y starting at column x, clipped to the row. Answers the
  // number of pixels copied; 0 for a row outside the bitmap, a null buffer or count <= 0.
  // Pixels of the buffer that fall outside the row are left alone (reads) or ignored (writes).
  int GetPixels(int x, int y, int count, PixelRGBA16* out) const;
  int PutPixels(int x, int y, int count, const PixelRGBA16* in);

  void Fill(const PixelRGBA16& c);
  void Fill(const AColor& c) { Fill(ToPixel(c)); }
  // Takes other's size and pixels.
  void CopyFrom(const Bitmap& other) { *this = other; }

  // Row-major, Width() pixels a row, row 0 at the top; null when empty.
  PixelRGBA16* Storage() { return pixels_.empty() ? nullptr : pixels_.data(); }
  const PixelRGBA16* Storage() const { return pixels_.empty() ? nullptr : pixels_.data(); }

  // Colours as fractions 0..1. Reads outside the bitmap give transparent black; writes
  // outside it do nothing; written values are clamped to 0..1 and rounded.
  AColor GetPixelColor(int x, int y) const;
  void SetPixelColor(int x, int y, const AColor& c);
  static WORD ToChannel(float v);
  static float FromChannel(WORD v) { return float(v) / 65535.0f; }
  static PixelRGBA16 ToPixel(const AColor& c);
  static AColor FromPixel(const PixelRGBA16& p);

  // Writes the bitmap as an RGBA PNG with 8 (channels rounded to the nearest 8-bit value)
  // or 16 bits per channel. The narrow path is UTF-8. False, with a text saying why, for
  // an empty bitmap, another bit depth, or a file that cannot be written.
  bool WritePNG(const char* path, int bitsPerChannel = 8, std::string* error = nullptr) const;
  bool WritePNG(const wchar_t* path, int bitsPerChannel = 8,
                std::string* error = nullptr) const;
  // The PNG file's bytes, for writers that put them elsewhere.
  bool EncodePNG(std::vector<unsigned char>& out, int bitsPerChannel = 8,
                 std::string* error = nullptr) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<PixelRGBA16> pixels_;
};
