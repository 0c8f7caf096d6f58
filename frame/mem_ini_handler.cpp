#include "frame/mem_ini_handler.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string_view>

#include "frame/file_write.h"
#include "whole_file.h"

wchar_t* DuplicateWideString(const wchar_t* text) {
  if (!text) text = L"";
  const size_t n = wcslen(text) + 1;
  wchar_t* copy = new wchar_t[n];
  wmemcpy(copy, text, n);
  return copy;
}

// ini handler

int MemIniHandler::WriteString(const wchar_t* section, const wchar_t* key,
                               const wchar_t* value) {
  MemIniEntry* entry = FindKey(section, key, true);
  if (!entry) return 0;
  entry->value = value ? value : L"";
  return 1;
}

int MemIniHandler::ReadString(const wchar_t* section, const wchar_t* key, wchar_t* buffer,
                              int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  MemIniEntry* entry = FindKey(section, key, false);
  if (!entry || entry->value.empty()) return 0;
  // Cut to the buffer like the profile functions, never past it.
  const size_t n = std::min(entry->value.size(), size_t(size - 1));
  wmemcpy(buffer, entry->value.data(), n);
  buffer[n] = 0;
  return 1;
}

// sections and keys

MemIniSection* MemIniHandler::AppendSection(std::wstring name) {
  sections_.push_back(std::make_unique<MemIniSection>());
  MemIniSection* s = sections_.back().get();
  s->name = std::move(name);
  index_.emplace(s->name, s);  // an earlier section of the name keeps its place
  return s;
}

MemIniEntry* MemIniHandler::AppendEntry(MemIniSection* section, std::wstring key) {
  section->entries.push_back(std::make_unique<MemIniEntry>());
  MemIniEntry* e = section->entries.back().get();
  e->key = std::move(key);
  section->keys.emplace(e->key, e);
  return e;
}

MemIniSection* MemIniHandler::FindSection(const wchar_t* name, bool create) {
  if (!name) return nullptr;
  auto it = index_.find(name);
  if (it != index_.end()) return it->second;
  return create ? AppendSection(name) : nullptr;
}

MemIniEntry* MemIniHandler::FindKey(const wchar_t* section, const wchar_t* key, bool create) {
  if (!key) return nullptr;
  MemIniSection* s = FindSection(section, create);
  if (!s) return nullptr;
  auto it = s->keys.find(key);
  if (it != s->keys.end()) return it->second;
  return create ? AppendEntry(s, key) : nullptr;
}

int MemIniHandler::DeleteSection(const wchar_t* name) {
  MemIniSection* s = FindSection(name, false);
  if (!s) return 0;
  const std::wstring key = s->name;
  auto it = std::find_if(sections_.begin(), sections_.end(),
                         [&](const std::unique_ptr<MemIniSection>& p) { return p.get() == s; });
  auto next = sections_.erase(it);
  // A later section of the same name is found from now on.
  index_.erase(key);
  for (; next != sections_.end(); ++next)
    if ((*next)->name == key) {
      index_.emplace(key, next->get());
      break;
    }
  return 1;
}

void MemIniHandler::Clear() {
  sections_.clear();
  index_.clear();
}

// file

namespace {

// The blanks the profile functions drop around keys and values.
bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

// The whole file, refused when larger than the limit: a damaged or foreign file (or a
// device that never ends) must not take the process's memory.
bool ReadWholeFile(const wchar_t* path, std::string& bytes, std::wstring& error) {
  bytes.clear();
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    error = L"the file cannot be opened";
    return false;
  }
  constexpr size_t kLimit = size_t(IniHandler::kMaxFileBytes);
  LARGE_INTEGER size{};
  bool ok = true;
  if (GetFileSizeEx(file, &size) && size.QuadPart > LONGLONG(kLimit)) {
    error = L"the file is larger than 64 MB";
    ok = false;
  }
  // The size is only a hint: devices and growing files report what they like.
  size_t used = 0;
  while (ok) {
    if (used == bytes.size()) {
      if (used > kLimit) {
        error = L"the file is larger than 64 MB";
        ok = false;
        break;
      }
      bytes.resize(std::min(kLimit + 1, std::max<size_t>(4096, used + used / 2)));
    }
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + used, DWORD(bytes.size() - used), &got, nullptr)) {
      error = L"the file cannot be read";
      ok = false;
      break;
    }
    if (got == 0) break;
    used += got;
  }
  CloseHandle(file);
  bytes.resize(ok ? used : 0);
  return ok;
}

// Files in the system code page, as written; a byte-order mark says UTF-8 or UTF-16.
std::wstring Decode(const std::string& bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    std::wstring w((n - 2) / 2, L'\0');
    memcpy(w.data(), b + 2, w.size() * sizeof(wchar_t));
    return w;
  }
  UINT codePage = CP_ACP;
  const char* start = bytes.data();
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    codePage = CP_UTF8;
    start += 3;
    n -= 3;
  }
  if (n == 0) return std::wstring();
  const int len = MultiByteToWideChar(codePage, 0, start, int(n), nullptr, 0);
  if (len <= 0) return std::wstring();
  std::wstring w(len, L'\0');
  MultiByteToWideChar(codePage, 0, start, int(n), w.data(), len);
  return w;
}

std::wstring_view TrimView(std::wstring_view s) {
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

}  // namespace

namespace {
// Sections and keys a file may hold: far beyond any preset list or line-set file.
constexpr size_t kMaxItems = 1000000;
}  // namespace

bool MemIniHandler::Load(const wchar_t* path) {
  error_.clear();
  if (!path || !*path) {
    error_ = L"no file was named";
    return false;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      error_ = L"the path names a folder";
      return false;
    }
    // Before the flush below, which may have the profile functions read the file.
    if (((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) >
        static_cast<unsigned long long>(IniHandler::kMaxFileBytes)) {
      error_ = L"the file is larger than 64 MB";
      return false;
    }
  }
  // Writes made through the profile functions must be on disk before the file is read.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, path);
  std::string bytes;
  if (!ReadWholeFile(path, bytes, error_)) return false;
  // Kept until the file has loaded whole.
  std::vector<std::unique_ptr<MemIniSection>> before;
  before.swap(sections_);
  index_.clear();
  const std::wstring text = Decode(bytes);
  bytes.clear();
  bytes.shrink_to_fit();

  // Sections and keys in file order, each kept as written, so names that differ only in
  // case stay apart (the profile functions would merge them).
  // Lines are taken as views of the text: files with millions of lines are damage the
  // reader must get through quickly, not data worth a copy of every line.
  size_t headers = 0;
  for (size_t at = text.find(L'['); at != std::wstring::npos && headers < kMaxItems;
       at = text.find(L'[', at + 1))
    headers += at == 0 || text[at - 1] == L'\n';
  index_.reserve(headers);
  sections_.reserve(headers);
  size_t items = 0;
  MemIniSection* section = nullptr;
  const std::wstring_view all(text);
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find(L'\n', pos);
    if (end == std::wstring_view::npos) end = all.size();
    const std::wstring_view line = TrimView(all.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == L';') continue;
    // The byte limit alone would let a file of tiny lines take gigabytes.
    if (++items > kMaxItems) {
      Clear();
      sections_.swap(before);
      for (auto& kept : sections_) index_.emplace(kept->name, kept.get());
      error_ = L"the file holds more than 1,000,000 sections and keys";
      return false;
    }
    if (line[0] == L'[') {
      const size_t close = line.rfind(L']');
      if (close != std::wstring_view::npos) {
        section = AppendSection(std::wstring(line.substr(1, close - 1)));
        continue;
      }
    }
    const size_t eq = line.find(L'=');
    // Lines outside a section and lines without a value are not entries.
    if (!section || eq == std::wstring_view::npos) continue;
    AppendEntry(section, std::wstring(TrimView(line.substr(0, eq))))->value =
        TrimView(line.substr(eq + 1));
  }
  return true;
}

bool MemIniHandler::Save(const wchar_t* path) const {
  error_.clear();
  if (!path || !*path) {
    error_ = L"no file was named";
    return false;
  }
  std::string bytes;
  auto writeLine = [&](const std::wstring& line) {
    // Characters the code page lacks become its replacement character; the line stays.
    const int n = WideCharToMultiByte(CP_ACP, 0, line.data(), int(line.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n > 0) {
      const size_t at = bytes.size();
      bytes.resize(at + size_t(n));
      WideCharToMultiByte(CP_ACP, 0, line.data(), int(line.size()), bytes.data() + at, n, nullptr,
                          nullptr);
    }
    bytes += "\r\n";
  };
  try {
    for (const auto& s : sections_) {
      writeLine(FormatWide(L"[%s]", s->name.c_str()));
      for (const auto& e : s->entries)
        writeLine(FormatWide(L"%s = %s", e->key.c_str(), e->value.c_str()));
    }
  } catch (const std::bad_alloc&) {
    error_ = L"not enough memory for the file";
    return false;
  }
  const int e = WriteFileWhole(path, bytes.data(), bytes.size());
  if (e == ENOSPC || e == EIO)
    error_ = L"the file could not be written whole";
  else if (e == EBUSY)
    error_ = L"the file is in use by another program";
  else if (e == whole_file::kOldBytesBeside)
    error_ = L"a write killed while it wrote the file left its old bytes beside it (~zv….old): put them back or "
             L"remove that copy first";
  else if (e)
    error_ = L"the file cannot be written";
  return e == 0;
}
