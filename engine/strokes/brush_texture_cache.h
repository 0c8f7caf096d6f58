// The tip images of brush details, rendered once into 64 × 64 bytes and sampled bilinearly
// in fixed point; the 32 most recently used (detail, variant) pairs are kept.
#pragma once

#include <cstdint>

class Zvr3BrushDetail;

class BrushTextureCache {
 public:
  static constexpr int kSize = 64;
  static constexpr int kVariants = 32;
  static constexpr int kSampleLimit = (kSize - 1) * 256;

  BrushTextureCache() = default;
  ~BrushTextureCache() { Free(); }
  BrushTextureCache(const BrushTextureCache&) = delete;
  BrushTextureCache& operator=(const BrushTextureCache&) = delete;

  // Empties every entry (allocating the store when needed); 0 when memory runs out.
  int Setup();
  void Free();
  // Makes the image of (detail, variant mod 32) current, rendering it on a miss.
  // True on a hit.
  bool Select(Zvr3BrushDetail* detail, int variant);
  // Sample position and step from normalised coordinates (8.8 fixed point).
  void SetPosition(float x, float y);
  void SetStep(float dx, float dy);
  // The current image at the position, 0..1 (0 outside); then the position advances.
  // Inline: the stamp loop calls it for every pixel.
  float Sample() {
    float result = 0.0f;
    if (current_ && u_ >= 0 && u_ < limit_ && v_ >= 0 && v_ < limit_) {
      const uint8_t* p = current_ + kSize * (v_ >> 8) + (u_ >> 8);
      const int fu = u_ & 0xFF, fv = v_ & 0xFF;
      // Arithmetic shifts round toward minus infinity, as the blend must.
      const int top = p[0] + (((p[1] - p[0]) * fu) >> 8);
      const int bottom = p[kSize] + (((p[kSize + 1] - p[kSize]) * fu) >> 8);
      const int value = top + (((bottom - top) * fv) >> 8);
      result = float(value) * 0.003921568f;
    }
    u_ += du_;
    v_ += dv_;
    return result;
  }

  int Size() const { return size_; }
  int VariantCount() const { return count_; }
  const uint8_t* CurrentImage() const { return current_; }
  // The key of entry i (null detail = empty).
  Zvr3BrushDetail* EntryDetail(int i) const { return entries_ ? entries_[i].detail : nullptr; }
  int EntryVariant(int i) const { return entries_ ? entries_[i].variant : 0; }

 private:
  struct Entry {
    Zvr3BrushDetail* detail;
    int variant;
    int offset;
  };
  struct Node {
    Entry* entry;
    Node* next;
  };
  void Render(const Entry& e);

  int size_ = -1;
  int sizeMinus1_ = 0;
  int count_ = 0;
  uint8_t* store_ = nullptr;
  int limit_ = 0;
  int u_ = 0, v_ = 0, du_ = 0, dv_ = 0;
  uint8_t* current_ = nullptr;
  Entry* entries_ = nullptr;
  Node* nodes_ = nullptr;
  Node* head_ = nullptr;
};
