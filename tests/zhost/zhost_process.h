// zhost.exe started as a process by the host program's tests.
#pragma once

#include <windows.h>

#include <string>

struct RunResult {
  DWORD exitCode = 0xFFFFFFFF;
  std::string output;  // stdout and stderr together
};

// Starts zhost.exe (beside the test) with args and waits for it; in folder when given,
// else in the test's own folder. A run still going after giveUpMs is stopped (exit code
// 0xDEAD): one that waits for a person would never end.
RunResult RunZhost(const std::wstring& args, const std::wstring& folder = std::wstring(),
                   DWORD giveUpMs = INFINITE);

// As RunZhost, in folder, with the files zhost writes limited to kilobytes (a full disk
// or a quota): a shell started by Wine sets the limit and runs zhost through wine. Under
// Wine only (exit code 0xFFFFFFFF and a message elsewhere).
RunResult RunZhostWithFileLimit(const std::wstring& args, const std::wstring& folder, int kilobytes);

// As RunZhostWithFileLimit, with the memory zhost may take (its address space, Wine's own
// included) limited to kilobytes: a machine out of memory.
RunResult RunZhostWithMemoryLimit(const std::wstring& args, const std::wstring& folder, int kilobytes);

// A path in double quotes, for a command line.
std::wstring Quote(const std::wstring& path);

// A path in UTF-8 with forward slashes, as a scene file names it.
std::string JsonPath(const std::wstring& path);

// Whether a file (or folder) is there under path.
bool Exists(const std::wstring& path);

// How many refusals a run's output holds (its lines that start with "zhost:").
int Refusals(const std::string& output);

// Runs commands through the machine's shell (under Wine: FIFOs, links, devices a test needs)
// and waits for their end; true when they ended with status 0 (see unix_command::Run).
[[nodiscard]] bool RunShell(const std::string& commands);

// The folder of this test program, with a trailing backslash (build/NAME/bin/).
std::wstring TestProgramFolder();
// The checkout this build belongs to (three folders above the program), trailing backslash.
std::wstring SourceRoot();
// A Windows path as the machine names it (/tmp/...); empty when this is not Wine.
std::string UnixPath(const std::wstring& path);

// A file's name on the machine as a run's "wrote" gives it: drive C: through the prefix's own
// folder drive_c (Wine names it through the link dosdevices/c:).
std::string MachineName(const std::wstring& path);

// What a run says of a file it wrote, shown as the run names it: "wrote SHOWN", and for a file
// not on drive Z: the machine's name of path (shown itself by default) after it in brackets.
std::string Wrote(const std::wstring& shown, const std::wstring& path = std::wstring());
