// A resizable array of bits: selections of vertices, edges and faces.
#pragma once

#include <cstdint>
#include <vector>

class BitArray {
 public:
  BitArray() = default;
  explicit BitArray(int n) { SetSize(n); }

  int GetSize() const { return size_; }
  // New bits are clear; keep keeps the leading bits.
  void SetSize(int n, bool keep = true) {
    if (n < 0) n = 0;
    if (!keep) words_.clear();
    words_.resize((size_t(n) + 31) / 32, 0);
    if (keep && n < size_ && (n & 31)) words_[size_t(n) / 32] &= (1u << (n & 31)) - 1;
    size_ = n;
  }
  bool operator[](int i) const {
    return i >= 0 && i < size_ && (words_[size_t(i) >> 5] >> (i & 31) & 1);
  }
  // Out-of-range indices are ignored.
  void Set(int i, bool on = true) {
    if (i < 0 || i >= size_) return;
    if (on)
      words_[size_t(i) >> 5] |= 1u << (i & 31);
    else
      words_[size_t(i) >> 5] &= ~(1u << (i & 31));
  }
  void Clear(int i) { Set(i, false); }
  void ClearAll() { std::fill(words_.begin(), words_.end(), 0u); }
  void SetAll() {
    std::fill(words_.begin(), words_.end(), ~0u);
    if (size_ & 31) words_.back() = (1u << (size_ & 31)) - 1;
  }
  int NumberSet() const {
    int n = 0;
    for (uint32_t w : words_) n += __builtin_popcount(w);
    return n;
  }

 private:
  std::vector<uint32_t> words_;
  int size_ = 0;
};
