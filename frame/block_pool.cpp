#include "frame/block_pool.h"

#include <algorithm>
#include <cstdlib>

BlockPool::~BlockPool() { Release(); }

void BlockPool::Release() {
  FreeAll();
  std::free(table_);
  table_ = nullptr;
  tableLength_ = 0;
}

void BlockPool::FreeAll() {
  for (uint32_t i = 0; i < tableLength_; ++i) {
    std::free(table_[i].data);
    table_[i] = Block();
  }
  firstSize_ = firstCount_ = laterSize_ = 0;
  position_ = current_ = capacity_ = blockCount_ = 0;
}

bool BlockPool::ResizeTable(uint32_t length) {
  auto* table = static_cast<Block*>(std::realloc(table_, sizeof(Block) * size_t(length)));
  if (!table) return false;
  for (uint32_t i = tableLength_; i < length; ++i) table[i] = Block();
  table_ = table;
  tableLength_ = length;
  return true;
}

int BlockPool::Init(uint32_t firstSize, uint32_t firstCount, uint32_t laterSize,
                    uint32_t minTableLength) {
  // Empty first blocks, or first blocks past the 32-bit position, cannot be served.
  if ((firstCount > 0 && firstSize == 0) || uint64_t(firstSize) * firstCount > UINT32_MAX) {
    FreeAll();
    return 0;
  }
  const uint32_t length = std::max(firstCount, minTableLength);
  if (tableLength_ < length) {
    FreeAll();
    if (!ResizeTable(length)) return 0;
  }

  // Reuse frame after frame: unchanged sizes keep every block, the later ones too.
  if (firstSize != firstSize_ || firstCount != firstCount_ || laterSize != laterSize_) {
    const uint32_t keep = firstSize == firstSize_ ? std::min(firstCount, firstCount_) : 0;
    for (uint32_t i = keep; i < firstCount; ++i) {
      std::free(table_[i].data);
      table_[i] = Block();
      auto* data = static_cast<unsigned char*>(std::malloc(firstSize));
      if (!data) {
        FreeAll();
        return 0;
      }
      table_[i] = {data, firstSize};
    }
    for (uint32_t i = firstCount; i < tableLength_; ++i) {
      std::free(table_[i].data);
      table_[i] = Block();
    }
    capacity_ = firstSize * firstCount;
    blockCount_ = firstCount;
  }

  position_ = 0;
  current_ = 0;
  firstSize_ = firstSize;
  firstCount_ = firstCount;
  laterSize_ = laterSize;
  return 1;
}

void* BlockPool::Alloc(uint32_t n) {
  // Wide sums: a huge request must not wrap around into a fit.
  while (current_ < blockCount_) {
    const Block& block = table_[current_];
    if (!block.data) break;
    if (uint64_t(position_) + n > capacity_) {
      ++current_;
      break;
    }
    uint32_t s, o;
    if (current_ < firstCount_) {
      s = firstSize_;
      o = position_ % s;
    } else {
      s = laterSize_;
      o = (position_ - firstCount_ * firstSize_) % s;
    }
    if (uint64_t(o) + n > s) {
      // The rest of this block is too small: skip it.
      position_ += s - o;
      ++current_;
      continue;
    }
    position_ += n;
    if (o + n == s) ++current_;
    return block.data + o;
  }
  return AddBlock(n);
}

void* BlockPool::AddBlock(uint32_t n) {
  if (laterSize_ == 0 || n > laterSize_) return nullptr;
  if (uint64_t(capacity_) + laterSize_ > UINT32_MAX) return nullptr;
  if (blockCount_ == tableLength_) {
    const uint64_t length = uint64_t(blockCount_) + blockCount_ / 2 + 1;
    if (length > UINT32_MAX || !ResizeTable(uint32_t(length))) return nullptr;
  }
  auto* data = static_cast<unsigned char*>(std::malloc(laterSize_));
  if (!data) return nullptr;
  table_[blockCount_] = {data, laterSize_};
  // The new block becomes the current one whatever block the search stopped at, so a
  // request that skipped the first blocks' rest never lands in a smaller block.
  current_ = blockCount_;
  ++blockCount_;
  position_ = capacity_ + n;
  capacity_ += laterSize_;
  return data;
}
