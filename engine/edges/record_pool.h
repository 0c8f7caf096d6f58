// A growable store of fixed-size records in blocks of 1024, addressed by 32-bit index and
// freed all at once. The fixed form holds EdgePoint records; the variable form holds two
// ends of n three-float values (map-channel records).
#pragma once

#include <cstdint>

#include "engine/edges/edge_point.h"
#include "frame/block_pool.h"

class RecordPool {
 public:
  static constexpr uint32_t kRecordsPerBlock = 1024;

  RecordPool() = default;
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  // 1, or 0 (empty pool) when the first block cannot be allocated.
  int InitFixed();
  // n values per end; n <= 0 gives an empty pool and 1.
  int InitVariable(int n);

  // Null when i is not below the count.
  void* GetRecord(uint32_t i) const;
  EdgePoint* GetEdgePoint(uint32_t i) const { return static_cast<EdgePoint*>(GetRecord(i)); }
  // Fixed form: copies the record to the end; 0 when no room can be allocated (counted as
  // refused).
  int Append(const EdgePoint& record);
  // Variable form: the new record's index, or -1.
  int32_t AllocRecord();
  // Null when empty.
  void* LastRecord() const { return count_ ? GetRecord(uint32_t(count_ - 1)) : nullptr; }
  // Frees every block; count 0.
  void Clear();
  // Clear, then frees the block table.
  void Release();

  int32_t Count() const { return count_; }
  // Records Append could not store since the last clear: lines lost.
  int64_t Refused() const { return refused_; }
  uint32_t RecordSize() const { return recordSize_; }
  // Values per end of the variable form.
  int ValueCount() const { return values_; }
  // Entries of the block table; 0 once released.
  uint32_t BlockTableLength() const { return pool_.TableLength(); }

 private:
  int Init(uint32_t recordSize);

  BlockPool pool_;
  int32_t count_ = 0;
  int64_t refused_ = 0;
  uint32_t recordSize_ = 0;
  uint32_t blockSize_ = 0;
  int values_ = 0;
};
