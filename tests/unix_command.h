// Commands of the machine Wine runs on, for what a Windows program cannot do itself: make
// symbolic links, set and read permission bits, map a drive letter. Wine starts such a
// program but gives no handle to wait on, so each command ends by making a marker file (its
// exit status), which is waited for.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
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

namespace detail {
inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string Read(const std::wstring& path) {
  std::string bytes;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(h);
  return bytes;
}

inline bool Write(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  const bool whole = WriteFile(h, bytes.data(), DWORD(bytes.size()), &wrote, nullptr) && wrote == bytes.size();
  CloseHandle(h);
  return whole;
}
}  // namespace detail

// How a command ended: ran says it ended (and was started at all) within the give-up bound,
// status is its exit status, output what it printed (stdout and stderr together, trailing
// newlines gone).
struct Result {
  bool ran = false;
  int status = -1;
  std::string output;
  bool ok() const { return ran && status == 0; }
};

// Runs command with /bin/sh and waits for its end, up to giveUpMs (a give-up bound, not a
// timing). Every call has files of its own: a shell still reading its script after its mark
// would otherwise read the next call's script from the middle. The command is a script of
// its own, run by a small one that writes its status down whole, so a command that does not
// parse ends too (status 2) instead of taking the waiting shell with it.
inline Result Ran(const std::string& command, int giveUpMs = 60000) {
  static long count = 0;
  const std::wstring base = L"Z:\\tmp\\zevrin_unix_" + RunTag() + L"_" + std::to_wstring(InterlockedIncrement(&count));
  const std::wstring script = base + L".sh", body = base + L".cmd.sh", status = base + L".status",
                     out = base + L".out";
  Result r;
  if (!detail::Write(body, command + "\n") ||
      !detail::Write(script, "sh '" + UnixName(body) + "' > '" + UnixName(out) + "' 2>&1\necho $? > '" +
                                 UnixName(status) + ".part'\nmv '" + UnixName(status) + ".part' '" +
                                 UnixName(status) + "'\n")) {
    r.output = "the test cannot write its shell script";
    return r;
  }
  std::wstring line = L"sh \"" + script.substr(2) + L"\"";
  for (wchar_t& c : line)
    if (c == L'\\') c = L'/';
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    // (Its handles are whatever Wine's stack held, maybe this program's own: left alone.)
    for (int waited = 0; waited < giveUpMs && !(r.ran = detail::Exists(status)); waited += 10) Sleep(10);
  } else {
    r.output = "the test cannot start a shell (error " + std::to_string(GetLastError()) + ")";
  }
  if (r.ran) {
    r.status = atoi(detail::Read(status).c_str());
    r.output = detail::Read(out);
    while (!r.output.empty() && r.output.back() == '\n') r.output.pop_back();
  }
  for (const std::wstring& f : {script, body, status, out}) DeleteFileW(f.c_str());
  return r;
}

// Runs command for its effect: true when it ended with status 0. Anything else is told on
// stderr with what it printed, as a step of a test's own set-up that fails must be seen.
[[nodiscard]] inline bool Run(const std::string& command) {
  const Result r = Ran(command);
  if (!r.ok())
    fprintf(stderr, "the shell command failed (%s):\n%s\n%s\n",
            r.ran ? ("status " + std::to_string(r.status)).c_str() : "no end", command.c_str(), r.output.c_str());
  return r.ok();
}

// What a command printed, for checks that read a file's state ("stat -c %a ...").
inline std::string Output(const std::string& command) {
  const Result r = Ran(command);
  return r.ran ? r.output : "<no end>";
}

}  // namespace unix_command
