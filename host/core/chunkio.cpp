/*
 * Reads and writes the chunked layout of scene files. Each chunk is a 6-byte header (a 2-byte id,
 * then a 4-byte length that counts the header and everything inside, nested chunks included)
 * followed by its bytes. MemSave appends to a string, keeps a stack of open chunk starts and
 * patches each length when EndChunk closes it. MemLoad walks the same layout with a stack of open
 * chunks, refuses reads past the current level and marks itself damaged when a header is short or
 * its length does not fit. ISave and ILoad add length-prefixed strings, count checks against the
 * chunk length, and file names stored relative to the scene folder.
 */
#include "isave.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "whole_file.h"

ISave::~ISave() = default;
ILoad::~ILoad() = default;

// Writes the character count, then the characters without a terminator; a null text is written as
// an empty one.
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
  // A count larger than the whole chunk is refused before any allocation.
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

// Calls read on each chunk at the current level until OpenChunk stops. Every chunk is closed even
// when read fails, and that failure then ends the loop with IO_ERROR.
IOResult ILoad::ReadChunks(const std::function<IOResult(unsigned short id)>& read) {
  while (OpenChunk() == IO_OK) {
    const IOResult r = read(CurChunkID());
    CloseChunk();
    if (r != IO_OK) return IO_ERROR;
  }
  return IO_OK;
}

// bytesEach 0 counts as 1, and n must fit the chunk length on its own as well. For example, n 1000
// with bytesEach 12 in a 10000-byte chunk needs 12000 bytes, which gives false.
bool ILoad::CountFits(long long n, unsigned long bytesEach) {
  // In 64 bits: a huge count times the item size must not wrap into something that fits.
  return n >= 0 && n <= (long long)CurChunkLength() &&
         n * (long long)(bytesEach ? bytesEach : 1) <= (long long)CurChunkLength();
}

// at is the byte offset of data in the file, used only in the message; only the first bad value is
// reported.
bool ILoad::FloatsFit(const void* data, size_t count, size_t at) {
  const auto* f = static_cast<const float*>(data);
  for (size_t i = 0; i < count; ++i)
    if (!StoredFloatFits(f[i])) {
      const std::wstring why = L"a value that is not a finite number (at byte " +
                               std::to_wstring(at + i * sizeof(float)) + L")";
      NoteDamage(why);
      SetLoadProblem(why);
      return false;
    }
  return true;
}

// True when not even one more byte can be read here; when a byte is there, it is consumed.
bool ILoad::AllRead() {
  char next = 0;
  unsigned long got = 0;
  return Read(&next, 1, &got) != IO_OK;
}

// ---------------------------------------------------------------------------------------

namespace {
// 2 bytes of id plus 4 of length.
constexpr size_t kHeader = 6;
}

// The length field stays zero until EndChunk patches it.
void MemSave::BeginChunk(unsigned short id) {
  open_.push_back(bytes_.size());
  char header[kHeader] = {};
  std::memcpy(header, &id, 2);
  bytes_.append(header, kHeader);
}

// The length runs from the header start to the end of bytes_; a chunk with 10 bytes of data gets
// 16. An EndChunk with nothing open is ignored.
void MemSave::EndChunk() {
  if (open_.empty()) return;
  const size_t start = open_.back();
  open_.pop_back();
  const uint32_t length = uint32_t(bytes_.size() - start);
  std::memcpy(&bytes_[start + 2], &length, 4);
}

IOResult MemSave::Write(const void* data, unsigned long bytes, unsigned long* written) {
  if (written) *written = 0;
  // Bytes outside any chunk are refused.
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
  // A length below 6 cannot hold its own header, and one past the level's end would overrun it.
  // Both mark the load damaged but return IO_END, so readers stop as they do at a normal end.
  if (length < kHeader || length > end - pos_) {
    damaged_ = true;
    return IO_END;
  }
  // start is the header's position and end is start + length; reading goes on after the header.
  open_.push_back({id, pos_, pos_ + length});
  pos_ += kHeader;
  return IO_OK;
}

unsigned short MemLoad::CurChunkID() { return open_.empty() ? 0 : open_.back().id; }

unsigned long MemLoad::CurChunkLength() {
  // The length includes the 6 header bytes.
  return open_.empty() ? 0 : static_cast<unsigned long>(open_.back().end - open_.back().start);
}

IOResult MemLoad::CloseChunk() {
  if (open_.empty()) return IO_ERROR;
  // Unread bytes are noted, then skipped, so the next sibling chunk starts at the right byte.
  if (pos_ < open_.back().end) {
    wchar_t what[128];
    _snwprintf(what, 127, L"chunk 0x%04x holds %llu bytes its reader did not take (at byte %llu)",
               unsigned(open_.back().id), (unsigned long long)(open_.back().end - pos_),
               (unsigned long long)pos_);
    what[127] = 0;
    NoteDamage(what);
  }
  pos_ = open_.back().end;
  open_.pop_back();
  return IO_OK;
}

IOResult MemLoad::Read(void* data, unsigned long bytes, unsigned long* read) {
  if (read) *read = 0;
  // Reads are all or nothing and cannot cross the current level's end.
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
  // Callbacks registered while these run go to a fresh list and are not run this time. The stable
  // sort runs lower Priority first and keeps registration order among equal ones.
  list.swap(callbacks_);
  std::stable_sort(list.begin(), list.end(),
                   [](PostLoadCallback* a, PostLoadCallback* b) { return a->Priority() < b->Priority(); });
  for (PostLoadCallback* cb : list) cb->proc(this);
}

// ---------------------------------------------------------------------------------------
// file names relative to the scene file

namespace {

bool IsAbsoluteName(const std::wstring& p) {
  // A drive prefix (even "C:x") or a leading slash counts as absolute.
  return (p.size() >= 2 && p[1] == L':') || (!p.empty() && (p[0] == L'\\' || p[0] == L'/'));
}

// Splits on backslashes only and drops empty parts, so "C:\a\\b" gives "C:", "a", "b".
std::vector<std::wstring> Parts(const std::wstring& path) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i)
    if (i == path.size() || path[i] == L'\\') {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

std::wstring WideFromSystem(const std::string& s) {
  const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring w(size_t(std::max(n, 0)), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), w.data(), n);
  return w;
}

std::string SystemFromWide(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(std::max(n, 0)), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// The comparison is ordinal and ignores case.
bool SamePart(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

// For example, folder C:\scenes\car and file C:\scenes\maps\paint.png give to = [C:, scenes, maps,
// paint.png] and from = [C:, scenes, car]. Then shared = 2, and the result is ..\maps\paint.png.
// The loop stops before the last part of to, so the file name itself never counts as a shared
// folder.
std::wstring ISave::StoredFileName(const std::wstring& name) const {
  if (name.empty() || sceneFolder_.empty()) return name;
  const std::wstring file = whole_file::FullName(name.c_str());
  const std::wstring folder = whole_file::FullName(sceneFolder_.c_str());
  // Drive-letter paths only: devices and network names stay as they were given.
  if (file.size() < 3 || folder.size() < 3 || file[1] != L':' || folder[1] != L':') return name;
  const std::vector<std::wstring> to = Parts(file), from = Parts(folder);
  size_t shared = 0;
  while (shared < to.size() - 1 && shared < from.size() && SamePart(to[shared], from[shared])) ++shared;
  // The drive alone in common: the file is nowhere near the scene, and stays where it is
  // when the scene file moves.
  if (shared < 2) return file;
  std::wstring relative;
  for (size_t i = shared; i < from.size(); ++i) relative += L"..\\";
  for (size_t i = shared; i < to.size(); ++i) relative += to[i] + (i + 1 < to.size() ? L"\\" : L"");
  return relative;
}

// Joins the folder and a relative name with one separator; ".." parts are kept as they are.
std::wstring ILoad::LoadedFileName(const std::wstring& stored) const {
  if (stored.empty() || !namesRelative_ || IsAbsoluteName(stored) || sceneFolder_.empty()) return stored;
  const wchar_t last = sceneFolder_.back();
  return sceneFolder_ + (last == L'\\' || last == L'/' ? L"" : L"\\") + stored;
}

// Narrow names use the system code page and go through the wide version.
std::string ISave::StoredFileName(const std::string& name) const {
  return SystemFromWide(StoredFileName(WideFromSystem(name)));
}

std::string ILoad::LoadedFileName(const std::string& stored) const {
  return SystemFromWide(LoadedFileName(WideFromSystem(stored)));
}
