/*
 * Keeps 32 tip images in one block, with entry i at byte offset i × 64 × 64. A singly linked list
 * of nodes orders the entries from most to least recently used. Setup allocates once and empties
 * every key. Select finds or claims an entry, moves its node to the front and renders on a miss.
 * SetPosition and SetStep turn normalised coordinates into the 8.8 fixed point that Sample walks.
 */
#include "engine/strokes/brush_texture_cache.h"

#include <cstdlib>

#include "lines/brush_detail.h"

int BrushTextureCache::Setup() {
  // Memory is reallocated only when the sizes differ or the store is missing; otherwise the
  // existing blocks are reused and only the keys are cleared.
  if (size_ != kSize || count_ != kVariants || !store_) {
    Free();
    store_ = static_cast<uint8_t*>(std::malloc(size_t(kVariants) * kSize * kSize));
    entries_ = static_cast<Entry*>(std::malloc(sizeof(Entry) * kVariants));
    nodes_ = static_cast<Node*>(std::malloc(sizeof(Node) * kVariants));
    if (!store_ || !entries_ || !nodes_) {
      Free();
      return 0;
    }
  }
  size_ = kSize;
  sizeMinus1_ = kSize - 1;
  limit_ = kSampleLimit;
  count_ = kVariants;
  for (int i = 0; i < kVariants; ++i) {
    entries_[i] = {nullptr, 0, i * kSize * kSize};
    nodes_[i] = {&entries_[i], i + 1 < kVariants ? &nodes_[i + 1] : nullptr};
  }
  head_ = &nodes_[0];
  // No image is current until one is selected: samples answer 0 instead of stale texels.
  current_ = nullptr;
  return 1;
}

void BrushTextureCache::Free() {
  std::free(store_);
  std::free(entries_);
  std::free(nodes_);
  store_ = nullptr;
  entries_ = nullptr;
  nodes_ = nullptr;
  head_ = nullptr;
  current_ = nullptr;
  size_ = -1;
  count_ = 0;
}

bool BrushTextureCache::Select(Zvr3BrushDetail* detail, int variant) {
  if (!head_ || count_ <= 0) return false;
  // Variant 33 becomes 1.
  variant %= count_;  // signed like the dividend: -1 stays a key of its own
  Node* prev = nullptr;
  Node* node = head_;
  bool hit = false;
  for (int i = 0;; ++i) {
    Entry* e = node->entry;
    if (e->detail == detail && e->variant == variant) {
      hit = true;
      break;
    }
    // Entries are claimed in list order and moved to the front, so the first empty node means all
    // later nodes are empty too.
    if (!e->detail) break;
    if (!node->next || i >= count_ - 1) break;
    prev = node;
    node = node->next;
  }
  // Neither hit nor empty entry: the least recently used entry, the last node, takes the key.
  Entry* e = node->entry;
  if (!hit) {
    e->detail = detail;
    e->variant = variant;
  }
  // prev is null only when the node is already the head; otherwise the node is unlinked and pushed
  // to the front.
  if (prev) {
    prev->next = node->next;
    node->next = head_;
    head_ = node;
  }
  current_ = store_ + e->offset;
  if (!hit) Render(*e);
  return hit;
}

void BrushTextureCache::Render(const Entry& e) {
  uint8_t* out = store_ + e.offset;
  // c = 31.5 maps pixel centres inside 0..1: i = 0 gives u ≈ 0.004 and i = 63 gives u ≈ 0.996. v
  // is flipped, so row 0 lies near v = 1.
  const float c = float(sizeMinus1_) * 0.5f;
  for (int j = 0; j < size_; ++j) {
    for (int i = 0; i < size_; ++i) {
      const float u = (float(i) - c) / (float(size_) - 0.5f) + 0.5f;
      const float v = 1.0f - ((float(j) - c) / (float(size_) - 0.5f) + 0.5f);
      const float value = e.detail ? e.detail->EvalTip(u, v, e.variant) : 0.0f;
      out[j * size_ + i] = value < 0 ? 0 : value > 1 ? 255 : uint8_t(value * 255.0f);
    }
  }
}

void BrushTextureCache::SetPosition(float x, float y) {
  // x = 0.5 gives 63 × 0.5 × 256 = 8064, which is texel 31 with a fraction of 128.
  u_ = int(float(sizeMinus1_) * x * 256.0f);
  v_ = int(float(sizeMinus1_) * y * 256.0f);
}

void BrushTextureCache::SetStep(float dx, float dy) {
  du_ = int(float(sizeMinus1_) * dx * 256.0f);
  dv_ = int(float(sizeMinus1_) * dy * 256.0f);
}
