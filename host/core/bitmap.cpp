/*
 * Holds an image as 16-bit RGBA pixels in one row-major vector and turns it into PNG bytes or a
 * PNG file. Pixels go in and out by clipped row spans or as float colors that are clamped to 0..1,
 * and coordinates off the image are ignored. EncodePNG makes 8-bit files by scaling each channel
 * down and passing it to stb's writer. It makes 16-bit files itself: each row is filtered, stb
 * deflates the rows, and the result is wrapped in CRC-checked chunks. WritePNG encodes to memory,
 * writes the bytes in one call and turns the error code into a message; the UTF-8 overload
 * converts the name and calls the wide one.
 */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "bitmap.h"
#include "filewrite.h"

Bitmap::Bitmap() = default;
Bitmap::Bitmap(int width, int height) { Create(width, height); }
Bitmap::Bitmap(const Bitmap&) = default;
Bitmap& Bitmap::operator=(const Bitmap&) = default;
Bitmap::~Bitmap() = default;

// Release runs first, so a refused or failed Create leaves an empty 0 × 0 bitmap. At 65535 × 65535
// the vector would need about 34 GB; a bad_alloc is returned as false.
bool Bitmap::Create(int width, int height) {
  Release();
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
  try {
    pixels_.assign(size_t(width) * size_t(height), PixelRGBA16());
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

void Bitmap::Release() {
  // Swapping with an empty vector frees the storage, which clear would keep.
  std::vector<PixelRGBA16>().swap(pixels_);
  width_ = height_ = 0;
}

// Copies the part of the span [x, x + count) that lies in row y into out at the same offset. For
// example, width 100, x = -5, count 10 gives first 0 and last 5, fills out[5..9] and returns 5.
int Bitmap::GetPixels(int x, int y, int count, PixelRGBA16* out) const {
  if (!out || count <= 0 || y < 0 || y >= height_) return 0;
  // In 64 bits: x + count may pass the int range.
  const long long first = std::max<long long>(x, 0);
  const long long last = std::min<long long>((long long)x + count, width_);
  if (first >= last) return 0;
  std::copy_n(&pixels_[size_t(y) * width_ + first], last - first, out + (first - x));
  return int(last - first);
}

// Clips the same way as GetPixels and reads in from offset first - x.
int Bitmap::PutPixels(int x, int y, int count, const PixelRGBA16* in) {
  if (!in || count <= 0 || y < 0 || y >= height_) return 0;
  const long long first = std::max<long long>(x, 0);
  const long long last = std::min<long long>((long long)x + count, width_);
  if (first >= last) return 0;
  std::copy_n(in + (first - x), last - first, &pixels_[size_t(y) * width_ + first]);
  return int(last - first);
}

void Bitmap::Fill(const PixelRGBA16& c) { std::fill(pixels_.begin(), pixels_.end(), c); }

WORD Bitmap::ToChannel(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 65535;
  // For example, 0.5 gives 32767.5 + 0.5 = 32768.
  return WORD(v * 65535.0f + 0.5f);
}

PixelRGBA16 Bitmap::ToPixel(const AColor& c) {
  return {ToChannel(c.r), ToChannel(c.g), ToChannel(c.b), ToChannel(c.a)};
}

AColor Bitmap::FromPixel(const PixelRGBA16& p) {
  return AColor(FromChannel(p.r), FromChannel(p.g), FromChannel(p.b), FromChannel(p.a));
}

AColor Bitmap::GetPixelColor(int x, int y) const {
  // Off the image reads as transparent black.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return AColor(0, 0, 0, 0);
  return FromPixel(pixels_[size_t(y) * width_ + x]);
}

void Bitmap::SetPixelColor(int x, int y, const AColor& c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[size_t(y) * width_ + x] = ToPixel(c);
}

// ---------------------------------------------------------------------------------------
// PNG

namespace {

// stb's write callback; context is the output vector, which grows with each piece.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  auto* bytes = static_cast<unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// The static initializer fills the table once, on the first call. Passing the result back as crc
// continues a running checksum.
unsigned Crc32(const unsigned char* data, size_t n, unsigned crc = 0) {
  static unsigned table[256];
  static const bool ready = [] {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return true;
  }();
  (void)ready;
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBE32(std::vector<unsigned char>& out, unsigned v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back((unsigned char)(v >> s));
}

// The length field counts only the data, while the CRC covers the type and the data (n + 4 bytes
// from start). For IHDR, n is 13 and the CRC covers 17 bytes.
void PutChunk(std::vector<unsigned char>& out, const char type[4], const unsigned char* data,
              size_t n) {
  PutBE32(out, unsigned(n));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (n) out.insert(out.end(), data, data + n);
  PutBE32(out, Crc32(&out[start], n + 4));
}

// Predicts with whichever of left, above and upper-left lies nearest to p = a + b - c; ties prefer
// a, then b. For a = 10, b = 20, c = 15: p = 15, pa = 5, pb = 5, pc = 0, which picks c.
int Paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// stb writes 8-bit PNGs only; 16-bit files get their chunks here, with stb's deflate.
bool EncodePng16(const PixelRGBA16* pixels, int w, int h, std::vector<unsigned char>& out) {
  // Eight bytes per pixel (four channels of two bytes). Each row in raw is one byte longer, to
  // hold its filter type.
  const size_t rowBytes = size_t(w) * 8, bpp = 8;
  std::vector<unsigned char> raw(size_t(h) * (rowBytes + 1));
  // prev starts as zeros, so the first row sees zero above it.
  std::vector<unsigned char> prev(rowBytes, 0), cur(rowBytes), best(rowBytes), trial(rowBytes);
  for (int y = 0; y < h; ++y) {
    const PixelRGBA16* row = pixels + size_t(y) * w;
    for (int x = 0; x < w; ++x) {
      const WORD c[4] = {row[x].r, row[x].g, row[x].b, row[x].a};
      for (int k = 0; k < 4; ++k) {
        cur[x * 8 + k * 2] = (unsigned char)(c[k] >> 8);  // PNG samples are big-endian
        cur[x * 8 + k * 2 + 1] = (unsigned char)(c[k] & 0xFF);
      }
    }
    // Per row, the filter whose output bytes stray least from zero packs best.
    int bestType = 0;
    long long bestCost = -1;
    for (int type = 0; type < 5; ++type) {
      long long cost = 0;
      for (size_t i = 0; i < rowBytes; ++i) {
        // a, b and c are the same channel byte to the left, above and upper-left; at the row
        // start, a and c are 0.
        int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
        int pred = type == 0 ? 0 : type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2
                                                                             : Paeth(a, b, c);
        trial[i] = (unsigned char)(cur[i] - pred);
        // Counts each byte as a signed value, so 0xFF costs 1, not 255.
        cost += std::abs((signed char)trial[i]);
      }
      // Ties keep the earlier type. The swap hands trial the old buffer, which the next type
      // overwrites.
      if (bestCost < 0 || cost < bestCost) {
        bestCost = cost;
        bestType = type;
        best.swap(trial);
      }
    }
    unsigned char* dst = &raw[size_t(y) * (rowBytes + 1)];
    dst[0] = (unsigned char)bestType;
    std::copy(best.begin(), best.end(), dst + 1);
    // The current row becomes the next row's prev; cur is fully rewritten there.
    prev.swap(cur);
  }
  // stbi_zlib_compress takes an int length.
  if (raw.size() > size_t(0x7FFFFFFF)) return false;
  int zlen = 0;
  unsigned char* z =
      stbi_zlib_compress(raw.data(), int(raw.size()), &zlen, stbi_write_png_compression_level);
  if (!z) return false;

  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.assign(signature, signature + 8);
  std::vector<unsigned char> ihdr;
  PutBE32(ihdr, unsigned(w));
  PutBE32(ihdr, unsigned(h));
  const unsigned char rest[5] = {16, 6, 0, 0, 0};  // depth, RGBA, deflate, adaptive, no interlace
  ihdr.insert(ihdr.end(), rest, rest + 5);
  PutChunk(out, "IHDR", ihdr.data(), ihdr.size());
  PutChunk(out, "IDAT", z, size_t(zlen));
  PutChunk(out, "IEND", nullptr, 0);
  // z is freed only after PutChunk has copied it into out.
  STBIW_FREE(z);
  return true;
}

bool SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// UTF-8 copy of a path for messages. n counts the terminator, so n <= 1 means empty and the string
// drops the last byte.
std::string Narrow(const wchar_t* path) {
  int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, -1, s.data(), n, nullptr, nullptr);
  s.resize(size_t(n) - 1);
  return s;
}

}  // namespace

bool Bitmap::EncodePNG(std::vector<unsigned char>& out, int bitsPerChannel,
                       std::string* error) const {
  // out is cleared first, so the checks below leave it empty.
  out.clear();
  if (IsEmpty()) return SetError(error, "the bitmap is empty");
  if (bitsPerChannel != 8 && bitsPerChannel != 16)
    return SetError(error, "PNG files take 8 or 16 bits per channel, not " +
                               std::to_string(bitsPerChannel));
  try {
    if (bitsPerChannel == 16) {
      if (!EncodePng16(pixels_.data(), width_, height_, out))
        return SetError(error, "the PNG data could not be compressed");
    } else {
      std::vector<unsigned char> rgba(pixels_.size() * 4);
      for (size_t i = 0; i < pixels_.size(); ++i) {
        const WORD c[4] = {pixels_[i].r, pixels_[i].g, pixels_[i].b, pixels_[i].a};
        // Rounds to the nearest 8-bit step. For example, 32768 gives 8388607 / 65535 = 128, and
        // 65535 gives 255.
        for (int k = 0; k < 4; ++k) rgba[i * 4 + k] = (unsigned char)((c[k] * 255u + 32767u) / 65535u);
      }
      // Rows are packed, width × 4 bytes apart.
      if (!stbi_write_png_to_func(AppendBytes, &out, width_, height_, 4, rgba.data(),
                                  width_ * 4))
        return SetError(error, "the PNG data could not be made");
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    return SetError(error, "not enough memory for the PNG data");
  }
  return true;
}

bool Bitmap::WritePNG(const wchar_t* path, int bitsPerChannel, std::string* error) const {
  if (!path || !*path) return SetError(error, "no PNG file was named");
  std::vector<unsigned char> bytes;
  if (!EncodePNG(bytes, bitsPerChannel, error)) return false;
  // ENOSPC and EIO: made, but the bytes did not all reach the disk; else the name or its
  // folder was refused.
  if (const int e = WriteWholeFile(path, bytes.data(), bytes.size()))
    return SetError(error, std::string("the PNG file cannot be ") +
                               (e == ENOSPC || e == EIO ? "written: " : "created: ") + Narrow(path) +
                               ": " + (e == EBUSY || e == kOldBytesBeside ? WholeFileWriteReason(e) : std::strerror(e)));
  // On success any earlier message is cleared.
  if (error) error->clear();
  return true;
}

bool Bitmap::WritePNG(const char* path, int bitsPerChannel, std::string* error) const {
  if (!path || !*path) return SetError(error, "no PNG file was named");
  // MB_ERR_INVALID_CHARS makes the sizing call fail on bad UTF-8, so the second call can do
  // without the flag. n counts the terminator.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (n <= 0) return SetError(error, std::string("the PNG file name is not UTF-8: ") + path);
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), n);
  return WritePNG(wide.c_str(), bitsPerChannel, error);
}
