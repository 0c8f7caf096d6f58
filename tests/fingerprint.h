// Fingerprints of outputs pinned bit for bit: FNV-1a over the bits of what it is fed.
#pragma once

#include <cstddef>
#include <cstdint>

struct Fingerprint {
  uint64_t h = 1469598103934665603ull;
  void Add(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  // Plain values (floats, colours of floats) by their bytes.
  template <class T>
  void Add(const T& v) {
    Add(&v, sizeof v);
  }
};
