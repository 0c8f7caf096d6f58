// Commands of the machine Wine runs on, for what a Windows program cannot do itself: make
// symbolic links, set and read permission bits, map a drive letter. Wine starts such a
// program but gives no handle to wait on, so each command ends by making a marker file,
// which is waited for.
#pragma once

#include <windows.h>

#include <string>

#include "run_tag.h"

namespace unix_command {

// "Z:\a\b" as the machine names it ("/a/b"); only names on drive Z: (the machine's root).
inline std::string UnixName(const std::wstring& path) {
  std::string out;
  for (size_t i = 2; i < path.size(); ++i) {
    const wchar_t c = path[i];
    if (c == L'\\') {
      out += '/';
    } else if (c < 0x80) {
      out += char(c);
    } else {
      char utf8[8];
      const int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, utf8, sizeof utf8, nullptr, nullptr);
      out.append(utf8, size_t(n > 0 ? n : 0));
    }
  }
  return out;
}

// Runs command with /bin/sh and answers what it printed; false when it did not end within a
// minute (a give-up bound, not a timing).
inline bool Run(const std::string& command, std::string* output = nullptr) {
  static int count = 0;
  const std::wstring base = L"Z:\\tmp\\zevrin_unix_" + RunTag() + L"_" +
                            std::to_wstring(++count);
  const std::wstring script = base + L".sh", done = base + L".done", out = base + L".out";
  DeleteFileW(done.c_str());
  const std::string text = "( " + command + "\n) > '" + UnixName(out) + "' 2>&1\n: > '" + UnixName(done) + "'\n";
  HANDLE h = CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  WriteFile(h, text.data(), DWORD(text.size()), &wrote, nullptr);
  CloseHandle(h);
  std::wstring line = L"sh \"" + script.substr(2) + L"\"";
  for (wchar_t& c : line)
    if (c == L'\\') c = L'/';
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  // (Its handles are whatever Wine's stack held, maybe this program's own: left alone.)
  bool ended = false;
  for (int waited = 0; waited < 60000 && !ended; waited += 10) {
    ended = GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!ended) Sleep(10);
  }
  if (output) {
    output->clear();
    h = CreateFileW(out.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      char chunk[4096];
      DWORD got = 0;
      while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) output->append(chunk, got);
      CloseHandle(h);
    }
    while (!output->empty() && output->back() == '\n') output->pop_back();
  }
  for (const std::wstring& f : {script, done, out}) DeleteFileW(f.c_str());
  return ended;
}

// What a command printed, for checks that read a file's state ("stat -c %a ...").
inline std::string Output(const std::string& command) {
  std::string out;
  return Run(command, &out) ? out : "<no end>";
}

}  // namespace unix_command
