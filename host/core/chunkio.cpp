#include "isave.h"

#include <algorithm>
#include <cstring>

ISave::~ISave() = default;
ILoad::~ILoad() = default;

IOResult ISave::WriteWString(const wchar_t* text) {
  const unsigned long n = text ? static_cast<unsigned long>(wcslen(text)) : 0;
  unsigned long written = 0;
  if (WriteValue(n) != IO_OK) return IO_ERROR;
  return n ? Write(text, n * sizeof(wchar_t), &written) : IO_OK;
}

IOResult ISave::WriteCString(const char* text) {
  const unsigned long n = text ? static_cast<unsigned long>(strlen(text)) : 0;
  unsigned long written = 0;
  if (WriteValue(n) != IO_OK) return IO_ERROR;
  return n ? Write(text, n, &written) : IO_OK;
}

IOResult ILoad::ReadWString(std::wstring& text) {
  unsigned long n = 0, got = 0;
  if (ReadValue(n) != IO_OK) return IO_ERROR;
  if (n > CurChunkLength()) return IO_ERROR;  // a damaged length, not a huge string
  text.assign(n, L'\0');
  return n ? Read(text.data(), n * sizeof(wchar_t), &got) : IO_OK;
}

IOResult ILoad::ReadCString(std::string& text) {
  unsigned long n = 0, got = 0;
  if (ReadValue(n) != IO_OK) return IO_ERROR;
  if (n > CurChunkLength()) return IO_ERROR;
  text.assign(n, '\0');
  return n ? Read(text.data(), n, &got) : IO_OK;
}

IOResult ILoad::ReadChunks(const std::function<IOResult(unsigned short id)>& read) {
  while (OpenChunk() == IO_OK) {
    const IOResult r = read(CurChunkID());
    CloseChunk();
    if (r != IO_OK) return IO_ERROR;
  }
  return IO_OK;
}

bool ILoad::CountFits(long long n, unsigned long bytesEach) {
  // In 64 bits: a huge count times the item size must not wrap into something that fits.
  return n >= 0 && n <= (long long)CurChunkLength() &&
         n * (long long)(bytesEach ? bytesEach : 1) <= (long long)CurChunkLength();
}

bool ILoad::AllRead() {
  char next = 0;
  unsigned long got = 0;
  return Read(&next, 1, &got) != IO_OK;
}

// ---------------------------------------------------------------------------------------

namespace {
constexpr size_t kHeader = 6;
}

void MemSave::BeginChunk(unsigned short id) {
  open_.push_back(bytes_.size());
  char header[kHeader] = {};
  std::memcpy(header, &id, 2);
  bytes_.append(header, kHeader);
}

void MemSave::EndChunk() {
  if (open_.empty()) return;
  const size_t start = open_.back();
  open_.pop_back();
  const uint32_t length = uint32_t(bytes_.size() - start);
  std::memcpy(&bytes_[start + 2], &length, 4);
}

IOResult MemSave::Write(const void* data, unsigned long bytes, unsigned long* written) {
  if (written) *written = 0;
  if (open_.empty()) return IO_ERROR;
  bytes_.append(static_cast<const char*>(data), bytes);
  if (written) *written = bytes;
  return IO_OK;
}

MemLoad::MemLoad(std::string bytes) : bytes_(std::move(bytes)) {}
MemLoad::~MemLoad() = default;

IOResult MemLoad::OpenChunk() {
  const size_t end = LevelEnd();
  if (pos_ >= end) return IO_END;
  // Bytes left that are no whole chunk mean the file is damaged here.
  if (pos_ + kHeader > end) {
    damaged_ = true;
    return IO_END;
  }
  unsigned short id = 0;
  uint32_t length = 0;
  std::memcpy(&id, &bytes_[pos_], 2);
  std::memcpy(&length, &bytes_[pos_ + 2], 4);
  if (length < kHeader || length > end - pos_) {
    damaged_ = true;
    return IO_END;
  }
  open_.push_back({id, pos_, pos_ + length});
  pos_ += kHeader;
  return IO_OK;
}

unsigned short MemLoad::CurChunkID() { return open_.empty() ? 0 : open_.back().id; }

unsigned long MemLoad::CurChunkLength() {
  return open_.empty() ? 0 : static_cast<unsigned long>(open_.back().end - open_.back().start);
}

IOResult MemLoad::CloseChunk() {
  if (open_.empty()) return IO_ERROR;
  pos_ = open_.back().end;
  open_.pop_back();
  return IO_OK;
}

IOResult MemLoad::Read(void* data, unsigned long bytes, unsigned long* read) {
  if (read) *read = 0;
  if (open_.empty() || bytes > LevelEnd() - pos_) return IO_ERROR;
  std::memcpy(data, &bytes_[pos_], bytes);
  pos_ += bytes;
  if (read) *read = bytes;
  return IO_OK;
}

void MemLoad::RegisterPostLoadCallback(PostLoadCallback* callback) {
  if (callback) callbacks_.push_back(callback);
}

void MemLoad::RunPostLoadCallbacks() {
  std::vector<PostLoadCallback*> list;
  list.swap(callbacks_);
  std::stable_sort(list.begin(), list.end(),
                   [](PostLoadCallback* a, PostLoadCallback* b) { return a->Priority() < b->Priority(); });
  for (PostLoadCallback* cb : list) cb->proc(this);
}
