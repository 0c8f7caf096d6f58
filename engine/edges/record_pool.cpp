/*
 * Stores records in BlockPool blocks of 1024. Init sizes every block to 1024 records and rebuilds
 * the pool; the fixed and variable forms choose the record size. Record i sits in block i / 1024
 * at slot i % 1024. Append and AllocRecord count what the pool gives.
 */
#include "engine/edges/record_pool.h"

#include <cstring>

namespace {
constexpr uint32_t kFirstTableLength = 64;
}

int RecordPool::Init(uint32_t recordSize) {
  pool_.FreeAll();
  count_ = 0;
  recordSize_ = recordSize;
  blockSize_ = recordSize * kRecordsPerBlock;
  if (!pool_.Init(blockSize_, 1, blockSize_, kFirstTableLength)) {
    recordSize_ = blockSize_ = 0;
    return 0;
  }
  return 1;
}

int RecordPool::InitFixed() {
  values_ = 0;
  return Init(sizeof(EdgePoint));
}

int RecordPool::InitVariable(int n) {
  if (n <= 0) {
    Clear();
    values_ = 0;
    recordSize_ = blockSize_ = 0;
    return 1;
  }
  values_ = n;
  // For n = 2: 2 ends × 2 values × 3 floats = 12 floats, which is 48 bytes with 4-byte floats.
  if (Init(uint32_t(n) * 2 * 3 * sizeof(float))) return 1;
  values_ = 0;
  return 0;
}

void* RecordPool::GetRecord(uint32_t i) const {
  if (count_ <= 0 || i >= uint32_t(count_)) return nullptr;
  // Record 1500 lies in block 1 at slot 476.
  const BlockPool::Block block = pool_.GetBlock(i / kRecordsPerBlock);
  return block.data ? block.data + size_t(i % kRecordsPerBlock) * recordSize_ : nullptr;
}

int RecordPool::Append(const EdgePoint& record) {
  // Only the fixed form's record size fits an EdgePoint, so a variable pool refuses every Append.
  void* at = recordSize_ == sizeof(EdgePoint) ? pool_.Alloc(recordSize_) : nullptr;
  if (!at) {
    ++refused_;
    return 0;
  }
  std::memcpy(at, &record, sizeof(record));
  ++count_;
  return 1;
}

int32_t RecordPool::AllocRecord() {
  if (recordSize_ == 0 || count_ == INT32_MAX) return -1;
  if (!pool_.Alloc(recordSize_)) return -1;
  return count_++;
}

void RecordPool::Clear() {
  pool_.FreeAll();
  count_ = 0;
  refused_ = 0;
}

void RecordPool::Release() {
  pool_.Release();
  count_ = 0;
  recordSize_ = blockSize_ = 0;
  values_ = 0;
}
