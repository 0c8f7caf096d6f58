// Bump allocation of many small records from large blocks, all given back at once.
#pragma once

#include <cstdint>

class BlockPool {
 public:
  struct Block {
    unsigned char* data = nullptr;
    uint32_t size = 0;
  };

  BlockPool() = default;
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // Starts with firstCount blocks of firstSize bytes and adds blocks of laterSize bytes
  // one at a time; the table holds at least max(firstCount, minTableLength) entries. Same
  // sizes as before keep every block and only reset the position. 0 (and an empty pool)
  // when memory is not available or the sizes cannot be served.
  int Init(uint32_t firstSize, uint32_t firstCount, uint32_t laterSize,
           uint32_t minTableLength);
  // The start of n free bytes, or null. No alignment beyond what the sizes give.
  void* Alloc(uint32_t n);
  // Frees every block and zeroes the counters; the table keeps its length.
  void FreeAll();
  // FreeAll, then frees the table too (length 0), as a new pool.
  void Release();

  uint32_t FirstBlockSize() const { return firstSize_; }
  uint32_t FirstBlockCount() const { return firstCount_; }
  uint32_t LaterBlockSize() const { return laterSize_; }
  uint32_t Position() const { return position_; }
  uint32_t CurrentBlock() const { return current_; }
  uint32_t Capacity() const { return capacity_; }
  uint32_t BlockCount() const { return blockCount_; }
  uint32_t TableLength() const { return tableLength_; }
  // The table entry i; an empty block past the table.
  Block GetBlock(uint32_t i) const { return i < tableLength_ ? table_[i] : Block(); }

 private:
  void* AddBlock(uint32_t n);
  bool ResizeTable(uint32_t length);

  uint32_t firstSize_ = 0;
  uint32_t firstCount_ = 0;
  uint32_t laterSize_ = 0;
  uint32_t position_ = 0;
  uint32_t current_ = 0;
  uint32_t capacity_ = 0;
  uint32_t blockCount_ = 0;
  uint32_t tableLength_ = 0;
  Block* table_ = nullptr;
};
