// An ini file held whole in memory: read at once, changed by section, written back whole.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "frame/ini_handler.h"

// A newly allocated copy (free with delete[]); null gives a copy of the empty text.
wchar_t* DuplicateWideString(const wchar_t* text);

struct MemIniEntry {
  std::wstring key;
  // Empty until written; an empty value reads as absent.
  std::wstring value;
};

// Entries are read here and changed only through the handler, which keeps the index.
struct MemIniSection {
  std::wstring name;
  std::vector<std::unique_ptr<MemIniEntry>> entries;
  // The first entry of each key: lookups stay constant-time in sections of any size.
  std::unordered_map<std::wstring, MemIniEntry*> keys;
};

// Names and keys match exactly, case included; the first match in order wins.
class MemIniHandler : public IniHandler {
 public:
  MemIniHandler() = default;
  MemIniHandler(const wchar_t* folder, const wchar_t* file) : IniHandler(folder, file) {}
  ~MemIniHandler() override = default;
  MemIniHandler(const MemIniHandler&) = delete;
  MemIniHandler& operator=(const MemIniHandler&) = delete;

  // Finds or appends the section and the key and stores a copy of value (null stores the
  // empty text). 0 only for a null section or key.
  int WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) override;
  // Copies at most size - 1 characters of a non-empty value and answers 1; otherwise an
  // empty buffer and 0.
  int ReadString(const wchar_t* section, const wchar_t* key, wchar_t* buffer,
                 int size) override;

  MemIniSection* FindSection(const wchar_t* name, bool create);
  MemIniEntry* FindKey(const wchar_t* section, const wchar_t* key, bool create);
  // 1 when a section was removed.
  int DeleteSection(const wchar_t* name);
  void Clear();

  int NumSections() const { return int(sections_.size()); }
  MemIniSection* GetSection(int i) {
    return i >= 0 && i < NumSections() ? sections_[i].get() : nullptr;
  }

  // Replaces the content by the file's; a missing file loads as empty. False, with the
  // content left as it was and LastError saying why, for an empty path and for a file
  // that cannot be read, is larger than IniHandler::kMaxFileBytes or holds more than a
  // million sections and keys.
  bool Load(const wchar_t* path);
  // Writes "[name]" and "key = value" lines in the system code page; false for an empty
  // path or a file that cannot be written.
  bool Save(const wchar_t* path) const;
  // Why the last Load or Save failed; empty after a success.
  const std::wstring& LastError() const { return error_; }

 private:
  MemIniSection* AppendSection(std::wstring name);
  static MemIniEntry* AppendEntry(MemIniSection* section, std::wstring key);

  std::vector<std::unique_ptr<MemIniSection>> sections_;
  // The first section of each name.
  std::unordered_map<std::wstring, MemIniSection*> index_;
  mutable std::wstring error_;
};
