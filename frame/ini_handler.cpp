#include "frame/ini_handler.h"

#include "frame/text.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "coreinterface.h"
#include "frame/file_write.h"
#include "frame/strings.h"
#include "inode.h"

std::wstring FormatWide(const wchar_t* format, ...) {
  // The runtime's underscore functions, not the C99 ones MinGW may substitute, so "%s"
  // stays a wide text as in every format of the module.
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = _vscwprintf(format, args);
  va_end(args);
  std::wstring text;
  if (n > 0) {
    text.resize(n + 1);
    _vsnwprintf(text.data(), text.size(), format, again);
    text.resize(n);
  }
  va_end(again);
  return text;
}

namespace {

bool IsEmpty(const wchar_t* s) { return !s || !*s; }

// Parses "%f" as the readers always have (leading blanks skipped, trailing text ignored);
// a number that is not finite is damage, not a value.
bool ParseFinite(const wchar_t* text, float& value) {
  float v;
  if (!text || swscanf(text, L"%f", &v) != 1 || !std::isfinite(v)) return false;
  // The runtime's own spellings ("1.#QNAN0", "-1.#IND00", "1.#INF00") would parse as 1.
  if (wcsstr(text, L".#")) return false;
  value = v;
  return true;
}

// Whether the profile file is small enough to read: the profile functions read it whole.
bool WithinSizeLimit(const wchar_t* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return true;  // missing
  const unsigned long long size =
      (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return size <= static_cast<unsigned long long>(IniHandler::kMaxFileBytes);
}

// Everything the profile functions hold of the file, section by section: what they meant
// to write while the file is in their cache, what the disk holds once it is not.
std::wstring ProfileContents(const wchar_t* path) {
  auto whole = [](auto read) {
    std::vector<wchar_t> buffer(4096);
    for (;;) {
      const DWORD n = read(buffer.data(), DWORD(buffer.size()));
      if (n + 2 < buffer.size() || buffer.size() >= size_t(IniHandler::kMaxFileBytes)) break;
      buffer.assign(buffer.size() * 2, 0);
    }
    return buffer;
  };
  const std::vector<wchar_t> names =
      whole([&](wchar_t* b, DWORD n) { return GetPrivateProfileSectionNamesW(b, n, path); });
  std::wstring all;
  for (const wchar_t* name = names.data(); *name; name += wcslen(name) + 1) {
    ((all += L'[') += name) += L"]\n";
    const std::vector<wchar_t> lines =
        whole([&](wchar_t* b, DWORD n) { return GetPrivateProfileSectionW(name, b, n, path); });
    for (const wchar_t* line = lines.data(); *line; line += wcslen(line) + 1)
      (all += line) += L'\n';
  }
  return all;
}

// The profile functions' copy of the file goes (written out first): the next read sees
// the disk.
void ReleaseProfile(const wchar_t* path) { WritePrivateProfileStringW(nullptr, nullptr, nullptr, path); }

// The profile functions rewrite a file in place, so one that fails part-way would cut it:
// they work on a copy beside the file, which replaces it only when the disk holds what
// they meant to write. change answers non-zero on success.
template <class Change>
int ChangeThroughCopy(const wchar_t* path, Change change) {
  ReleaseProfile(path);
  int error = 0;
  const std::wstring copy = NewFileBeside(path, error);
  if (copy.empty()) return 0;
  const bool exists = GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
  if (exists && !CopyFileW(path, copy.c_str(), FALSE)) {
    DeleteFileW(copy.c_str());
    return 0;
  }
  // The copy takes a read-only file's attribute, which would keep it from being changed or
  // removed; whether the file itself may be written is for the replacing to find.
  if (exists) SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
  int ok = change(copy.c_str());
  const std::wstring meant = ProfileContents(copy.c_str());
  ReleaseProfile(copy.c_str());
  if (const long long limit = FileWriteLimitForTests(); limit >= 0) {
    HANDLE h = CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size{}, at{};
    at.QuadPart = limit;
    if (h != INVALID_HANDLE_VALUE && GetFileSizeEx(h, &size) && size.QuadPart > limit &&
        SetFilePointerEx(h, at, nullptr, FILE_BEGIN))
      SetEndOfFile(h);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  if (ok && ProfileContents(copy.c_str()) != meant) ok = 0;
  ReleaseProfile(copy.c_str());
  if (!ok) {
    DeleteFileW(copy.c_str());
    return 0;
  }
  return ReplaceWithFile(copy.c_str(), path) == 0 ? ok : 0;
}

}  // namespace

IniHandler::IniHandler(const wchar_t* folder, const wchar_t* file) {
  // An unnamed folder must not turn the file name into a path from the drive's root.
  if (IsEmpty(folder) || IsEmpty(file)) return;
  SetPath((std::wstring(folder) + file).c_str());
}

void IniHandler::SetPath(const wchar_t* path) {
  path_[0] = 0;
  // A cut path would name another file; too long a path names none.
  if (!path || wcslen(path) >= size_t(kMaxPath)) return;
  wcscpy(path_, path);
}

int IniHandler::WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  // The profile functions would take an empty name as a file of the Windows folder, and
  // read a file whole before changing it.
  if (!path_[0]) return 0;
  if (batchDepth_ > 0 && section) {
    pending_.push_back({section, key != nullptr, key ? key : L"", value != nullptr, value ? value : L""});
    return 1;
  }
  if (!WithinSizeLimit(path_)) return 0;
  ++fileWrites_;
  return ChangeThroughCopy(path_, [&](const wchar_t* file) {
    return WritePrivateProfileStringW(section, key, value, file);
  });
}

int IniHandler::EndWrites() {
  if (batchDepth_ == 0 || --batchDepth_ > 0) return 1;
  std::vector<PendingWrite> pending;
  pending.swap(pending_);
  if (pending.empty()) return 1;
  if (!path_[0] || !WithinSizeLimit(path_)) return 0;
  // Sections in the order of their first write, each with its writes in order.
  std::vector<std::wstring> order;
  for (const PendingWrite& w : pending)
    if (std::find(order.begin(), order.end(), w.section) == order.end()) order.push_back(w.section);
  // One copy for the whole batch: the file takes all of it or none.
  return ChangeThroughCopy(path_, [&](const wchar_t* file) {
    int ok = 1;
    for (const std::wstring& section : order) {
      std::vector<PendingWrite> writes;
      for (PendingWrite& w : pending)
        if (w.section == section) writes.push_back(std::move(w));
      if (!WriteSection(file, section, writes)) ok = 0;
    }
    return ok;
  });
}

int IniHandler::WriteSection(const wchar_t* file, const std::wstring& section,
                             const std::vector<PendingWrite>& writes) {
  // The section as the file holds it now, one "key=value" line each.
  std::vector<wchar_t> buffer(4096);
  for (;;) {
    const DWORD n = GetPrivateProfileSectionW(section.c_str(), buffer.data(), DWORD(buffer.size()), file);
    if (n + 2 < buffer.size() || buffer.size() >= size_t(kMaxFileBytes)) break;
    buffer.assign(buffer.size() * 2, 0);
  }
  std::vector<std::wstring> lines;
  for (const wchar_t* line = buffer.data(); *line; line += wcslen(line) + 1) lines.emplace_back(line);
  // Keys match as the profile functions match them: blanks trimmed, case ignored.
  auto keyOf = [](const std::wstring& line) {
    const size_t eq = line.find(L'=');
    std::wstring key = line.substr(0, eq);
    const size_t first = key.find_first_not_of(L" \t"), last = key.find_last_not_of(L" \t");
    return first == std::wstring::npos ? std::wstring() : key.substr(first, last - first + 1);
  };
  bool removed = false;
  for (const PendingWrite& w : writes) {
    if (!w.hasKey) {
      lines.clear();
      removed = true;
      continue;
    }
    auto it = std::find_if(lines.begin(), lines.end(), [&](const std::wstring& line) {
      return line.find(L'=') != std::wstring::npos && _wcsicmp(keyOf(line).c_str(), w.key.c_str()) == 0;
    });
    if (!w.hasValue) {
      if (it != lines.end()) lines.erase(it);
    } else if (it != lines.end()) {
      *it = w.key + L"=" + w.value;
    } else {
      lines.push_back(w.key + L"=" + w.value);
    }
    removed = false;
  }
  ++fileWrites_;
  if (removed) return WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, file);
  std::wstring block;
  for (const std::wstring& line : lines) {
    block += line;
    block += L'\0';
  }
  block += L'\0';
  return WritePrivateProfileSectionW(section.c_str(), block.c_str(), file);
}

int IniHandler::ReadString(const wchar_t* section, const wchar_t* key, wchar_t* buffer,
                           int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (!path_[0] || !WithinSizeLimit(path_)) return 0;
  GetPrivateProfileStringW(section, key, L"", buffer, DWORD(size), path_);
  return buffer[0] != 0;
}

// Typed readers

int IniHandler::ReadFloat(const wchar_t* section, const wchar_t* key, float& value) {
  wchar_t text[kValueSize];
  return ReadString(section, key, text, kValueSize) && ParseFinite(text, value) ? 1 : 0;
}

int IniHandler::ReadInt(const wchar_t* section, const wchar_t* key, int& value) {
  wchar_t text[kValueSize];
  int v;
  if (!ReadString(section, key, text, kValueSize) || swscanf(text, L"%d", &v) != 1) return 0;
  value = v;
  return 1;
}

int IniHandler::ReadSClassID(const wchar_t* section, SClass_ID& id) {
  wchar_t text[kValueSize];
  unsigned v;
  if (!ReadString(section, L"SClass_ID", text, kValueSize) || swscanf(text, L"%u", &v) != 1)
    return 0;
  id = v;
  return 1;
}

int IniHandler::ReadName(const wchar_t* section, wchar_t* buffer) {
  return ReadString(section, L"Name", buffer, kNameSize);
}

int IniHandler::ParseColor(const wchar_t* text, Color& color) {
  float r, g, b;
  if (!text || swscanf(text, L"%f %f %f", &r, &g, &b) != 3) return 0;
  if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b) || wcsstr(text, L".#"))
    return 0;
  color = Color(r, g, b);
  return 1;
}

int IniHandler::ParseClassID(const wchar_t* text, Class_ID& id) {
  unsigned a, b;
  if (!text || swscanf(text, L"%u %u", &a, &b) != 2) return 0;
  id = Class_ID(a, b);
  return 1;
}

int IniHandler::GetNodeByName(const wchar_t* name, INode*& node) {
  node = IsEmpty(name) ? nullptr : GetCOREInterface()->GetINodeByName(FromWide(name).c_str());
  return 1;
}

// Typed writers

std::wstring IniHandler::FormatFloat(float value) {
  if (std::isnan(value)) return L"nan";
  if (std::isinf(value)) return value > 0 ? L"inf" : L"-inf";
  std::wstring text = FormatWide(L"%f", double(value));
  float back = 0;
  if (swscanf(text.c_str(), L"%f", &back) == 1 && back == value) return text;
  // Nine significant digits tell every float apart.
  return FormatWide(L"%.9g", double(value));
}

int IniHandler::WriteFloat(const wchar_t* section, const wchar_t* key, float value) {
  return WriteString(section, key, FormatFloat(value).c_str());
}

int IniHandler::WriteInt(const wchar_t* section, const wchar_t* key, int value) {
  return WriteString(section, key, FormatWide(L"%d", value).c_str());
}

int IniHandler::WriteColor(const wchar_t* section, const wchar_t* key, const Color& color) {
  return WriteString(section, key,
                     (FormatFloat(color.r) + L" " + FormatFloat(color.g) + L" " +
                      FormatFloat(color.b)).c_str());
}

int IniHandler::WriteSClassID(const wchar_t* section, SClass_ID id) {
  return WriteString(section, L"SClass_ID", FormatWide(L"%u", unsigned(id)).c_str());
}

int IniHandler::WriteClassID(const wchar_t* section, const Class_ID& id) {
  return WriteString(section, L"Class_ID",
                     FormatWide(L"%u %u", unsigned(id.PartA()), unsigned(id.PartB())).c_str());
}

int IniHandler::WriteNodeName(const wchar_t* section, const wchar_t* key, INode* node) {
  if (!node) return 1;
  return WriteString(section, key, ToWide(node->GetName()).c_str());
}

ZevrinIni::ZevrinIni() : IniHandler(GetSettingsFolder(), L"\\zevrin3.ini") {}
