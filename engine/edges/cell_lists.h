// Items listed by the cells of a grid: each item in every cell of its cell rectangle, a
// cell's items in item order. Counted first, then placed, so all lists take one block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CellLists {
 public:
  // `cover(i, r)` gives item i's cell rectangle as r = {x0, y0, x1, y1} inside the nx × ny
  // grid, or false to leave the item out; it is asked twice per item. Throws what the
  // vectors throw when memory runs out.
  template <class Cover>
  void Build(int nx, int ny, int items, Cover cover) {
    const size_t cells = size_t(nx) * size_t(ny);
    start_.assign(cells + 1, 0);
    int r[4];
    for (int i = 0; i < items; ++i) {
      if (!cover(i, r)) continue;
      for (int y = r[1]; y <= r[3]; ++y)
        for (int x = r[0]; x <= r[2]; ++x) ++start_[size_t(y) * nx + x + 1];
    }
    for (size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
    items_.resize(size_t(start_[cells]));
    fill_.assign(start_.begin(), start_.end() - 1);
    for (int i = 0; i < items; ++i) {
      if (!cover(i, r)) continue;
      for (int y = r[1]; y <= r[3]; ++y)
        for (int x = r[0]; x <= r[2]; ++x) items_[size_t(fill_[size_t(y) * nx + x]++)] = i;
    }
  }
  void Clear() {
    start_.clear();
    items_.clear();
  }
  bool Empty() const { return start_.empty(); }

  // Cell c's items.
  const int32_t* Begin(size_t c) const { return items_.data() + start_[c]; }
  const int32_t* End(size_t c) const { return items_.data() + start_[c + 1]; }

 private:
  std::vector<int32_t> start_;  // per cell, its first item; one more at the end
  std::vector<int32_t> items_;
  std::vector<int32_t> fill_;   // kept for its memory between builds
};
