#include "zhost_process.h"

#include <cstdio>
#include <string>

#include "read_file.h"
#include "test_scene.h"
#include "text.h"
#include "unix_command.h"

std::wstring TestProgramFolder() {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  const std::wstring path = exe;
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::wstring SourceRoot() { return TestProgramFolder() + L"..\\..\\..\\"; }

namespace {
// The last zhost's output file can still be held for a moment after its process has ended
// on a busy machine: open it again rather than fail the case that runs the next one.
HANDLE CreateOutputFile(const std::wstring& path, DWORD& error) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  for (int attempt = 0;; ++attempt) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || attempt == 20) {
      error = GetLastError();
      return h;
    }
    Sleep(50);
  }
}
}  // namespace

RunResult RunZhost(const std::wstring& args, const std::wstring& folder, DWORD giveUpMs) {
  RunResult run;
  const std::wstring log = ScratchFolder() + L"zhost-output.txt";
  DWORD error = 0;
  HANDLE out = CreateOutputFile(log, error);
  if (out == INVALID_HANDLE_VALUE) {
    run.output = "the test cannot create zhost's output file (error " + std::to_string(error) + ")";
    return run;
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  const std::wstring exe = TestProgramFolder() + L"zhost.exe";
  std::wstring line = L"zhost.exe " + args;
  // Wine refuses a process start now and then on a loaded machine (error 1359, an internal
  // error, with nothing wrong in the call): try again before failing the case.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             folder.empty() ? nullptr : folder.c_str(), &si, &pi);
    error = GetLastError();
    if (!started && error != ERROR_INTERNAL_ERROR) break;
  }
  if (started) {
    if (WaitForSingleObject(pi.hProcess, giveUpMs) == WAIT_TIMEOUT) {
      TerminateProcess(pi.hProcess, 0xDEAD);
      WaitForSingleObject(pi.hProcess, INFINITE);
    }
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(out);
  if (!started) {
    run.output = "the test cannot start zhost (error " + std::to_string(error) + ")";
    return run;
  }
  FILE* f = _wfopen(log.c_str(), L"rb");
  if (f) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) run.output.append(buffer, n);
    fclose(f);
  }
  return run;
}

namespace {

// zhost run through wine by a shell started by Wine, after the shell's limits lines.
RunResult RunZhostUnderLimits(const std::wstring& args, const std::wstring& folder, const std::string& limits) {
  RunResult run;
  const std::string exe = UnixPath(TestProgramFolder() + L"zhost.exe"), where = UnixPath(folder);
  if (exe.empty() || where.empty()) {
    run.output = "limits need Wine";
    return run;
  }
  // Wine neither hands back a Unix program's exit code nor waits for its end: the shell
  // prints the code last.
  const unix_command::Result r = unix_command::Ran(
      "cd '" + where + "' || exit 1\n" + limits + "\nwine '" + exe + "' " + Utf8(args) + " 2>&1\necho \"zhost exit $?\"",
      300000);
  const size_t at = r.output.rfind("zhost exit ");
  if (!r.ran || at == std::string::npos) {
    run.output = "zhost did not end: " + r.output;
    return run;
  }
  run.output = r.output.substr(0, at);
  run.exitCode = DWORD(std::stoul(r.output.substr(at + 11)));
  return run;
}

}  // namespace

RunResult RunZhostWithFileLimit(const std::wstring& args, const std::wstring& folder, int kilobytes) {
  // The limit's signal is ignored, so that writes past the limit fail as on a full disk.
  return RunZhostUnderLimits(args, folder, "trap '' XFSZ\nulimit -f " + std::to_string(kilobytes));
}

RunResult RunZhostWithMemoryLimit(const std::wstring& args, const std::wstring& folder, int kilobytes) {
  return RunZhostUnderLimits(args, folder, "ulimit -v " + std::to_string(kilobytes));
}

bool RunShell(const std::string& commands) { return unix_command::Run(commands); }

std::wstring Quote(const std::wstring& path) { return L"\"" + path + L"\""; }

std::string JsonPath(const std::wstring& path) {
  std::string utf8 = Utf8(path);
  for (char& c : utf8)
    if (c == '\\') c = '/';
  return utf8;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int Refusals(const std::string& output) {
  int n = 0;
  for (size_t at = 0; (at = output.find("zhost:", at)) != std::string::npos; ++at) ++n;
  return n;
}

// Wine's own kernel32 export; Windows has none.
std::string UnixPath(const std::wstring& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  auto toUnix = reinterpret_cast<ToUnix>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  if (!toUnix) return std::string();
  char* unix = toUnix(path.c_str());
  if (!unix) return std::string();
  std::string out = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

std::string MachineName(const std::wstring& path) {
  std::string unix = UnixPath(path);
  const size_t at = unix.find("/dosdevices/c:/");
  if (at != std::string::npos) unix.replace(at, 15, "/drive_c/");
  return unix;
}

std::string Wrote(const std::wstring& shown, const std::wstring& path) {
  const std::wstring file = path.empty() ? shown : path;
  wchar_t full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(file.c_str(), MAX_PATH * 4, full, nullptr);
  const bool onZ = n > 1 && n < MAX_PATH * 4 && (full[0] == L'Z' || full[0] == L'z') && full[1] == L':';
  return "wrote " + Utf8(shown) + (onZ ? std::string() : " (" + MachineName(file) + ")");
}
