#include "unix_side.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "wine_name.h"

namespace unix_side {
namespace {

// How long the program has to make its pipes: far past its usual milliseconds on a loaded
// machine; a question waits no longer, and goes unanswered.
constexpr DWORD kStartWaitMs = 20000;

// The process's program is shared by every copy of this code in it (the host's, the module's):
// one lock per process orders its start and each question, and the environment names its
// folder, with the process that made it (a child that inherits the name has a program of its own).
HANDLE ProcessLock() {
  static HANDLE lock = [] {
    wchar_t name[64];
    swprintf(name, 64, L"Local\\zw-unix-side-%lu", GetCurrentProcessId());
    return CreateMutexW(nullptr, FALSE, name);
  }();
  return lock;
}

class Held {
 public:
  Held() : ok_(ProcessLock() && WaitForSingleObject(ProcessLock(), INFINITE) != WAIT_FAILED) {}
  ~Held() {
    if (ok_) ReleaseMutex(ProcessLock());
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  bool ok_;
};

constexpr const wchar_t* kFolderVariable = L"ZW_UNIX_SIDE";

std::wstring SharedFolder() {
  wchar_t value[MAX_PATH + 32];
  const DWORD n = GetEnvironmentVariableW(kFolderVariable, value, MAX_PATH + 32);
  if (n == 0 || n >= MAX_PATH + 32) return std::wstring();
  const std::wstring text(value, n);
  const size_t colon = text.find(L'|');
  if (colon == std::wstring::npos || text.compare(0, colon, std::to_wstring(GetCurrentProcessId())) != 0)
    return std::wstring();
  return text.substr(colon + 1);
}

// The folder this copy of the code was loaded from, where the program lies beside it.
std::wstring OwnFolder() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&OwnFolder), &self))
    return std::wstring();
  std::wstring name(MAX_PATH, L'\0');
  const DWORD n = GetModuleFileNameW(self, name.data(), DWORD(name.size()));
  if (n == 0 || n >= name.size()) return std::wstring();
  name.resize(n);
  const size_t cut = name.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : name.substr(0, cut + 1);
}

bool started = false;

// A new folder of this user's alone in the prefix's temporary folder, for the program's pipes.
std::wstring NewPrivateFolder() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return std::wstring();
  HANDLE token = nullptr;
  std::vector<unsigned char> user;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD needed = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
    user.resize(needed);
    if (needed == 0 || !GetTokenInformation(token, TokenUser, user.data(), needed, &needed)) user.clear();
    CloseHandle(token);
  }
  if (user.empty()) return std::wstring();
  std::vector<unsigned char> acl(256);
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeAcl(reinterpret_cast<ACL*>(acl.data()), DWORD(acl.size()), ACL_REVISION) ||
      !AddAccessAllowedAce(reinterpret_cast<ACL*>(acl.data()), ACL_REVISION, FILE_ALL_ACCESS,
                           reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) ||
      !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<ACL*>(acl.data()), FALSE))
    return std::wstring();
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t leaf[48];
    swprintf(leaf, 48, L"zw-unix-side-%lx-%lx", GetCurrentProcessId(), GetTickCount() + attempt);
    const std::wstring folder = std::wstring(temp) + leaf;
    if (CreateDirectoryW(folder.c_str(), &attributes)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::wstring();
  }
  return std::wstring();
}

// The program started (once per process) and its pipes open (once per copy of this code);
// false when it cannot be, and then never tried again by this copy.
class Pipes {
 public:
  bool Open() {
    if (requests_ != INVALID_HANDLE_VALUE) return true;
    if (failed_ || !wine_name::UnderWine()) return false;
    std::wstring folder = SharedFolder();
    if (folder.empty()) folder = Start();
    if (!folder.empty()) {
      requests_ = CreateFileW((folder + L"\\in").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
      answers_ = CreateFileW((folder + L"\\out").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    }
    if (requests_ == INVALID_HANDLE_VALUE || answers_ == INVALID_HANDLE_VALUE) {
      Close();
      failed_ = true;
      return false;
    }
    return true;
  }

  // The answer line to a request of fields; empty when none came.
  std::string Ask(const std::vector<std::string>& fields) {
    std::string request;
    for (const std::string& f : fields) {
      if (f.empty() || f.find('\0') != std::string::npos) return std::string();
      request += f;
      request += '\0';
    }
    request += '\0';
    DWORD wrote = 0;
    if (!WriteFile(requests_, request.data(), DWORD(request.size()), &wrote, nullptr) || wrote != request.size()) {
      Lost();
      return std::string();
    }
    std::string line;
    for (;;) {
      char c = 0;
      DWORD got = 0;
      if (!ReadFile(answers_, &c, 1, &got, nullptr) || got == 0) {
        Lost();
        return std::string();
      }
      if (c == '\n') return line;
      line += c;
    }
  }

 private:
  // The program started with a new folder for its pipes, once they are there.
  std::wstring Start() {
    const std::wstring program = OwnFolder() + L"zw-unix-side";
    const std::wstring folder = NewPrivateFolder();
    if (folder.empty() || GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) return std::wstring();
    const std::string unixFolder = wine_name::UnixName(folder);
    if (unixFolder.empty()) {
      RemoveDirectoryW(folder.c_str());
      return std::wstring();
    }
    // The folder goes in the environment, whatever its name holds.
    std::vector<wchar_t> environment;
    if (wchar_t* own = GetEnvironmentStringsW()) {
      const wchar_t* end = own;
      while (*end) end += wcslen(end) + 1;
      environment.assign(static_cast<const wchar_t*>(own), end);
      FreeEnvironmentStringsW(own);
    }
    const std::wstring entry = L"ZW_UNIX_SIDE_FOLDER=" + wine_name::Wide(unixFolder);
    environment.insert(environment.end(), entry.begin(), entry.end() + 1);
    environment.push_back(L'\0');
    std::wstring line = L"zw-unix-side";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Wine makes no process of its own for a program of the machine's and gives back no
    // handles for it: what stands in their place is whatever its stack held, which can be a
    // handle of this program's. They are neither closed nor resumed (hence suspended, which
    // the machine's program does not heed).
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup,
                        &process)) {
      RemoveDirectoryW(folder.c_str());
      return std::wstring();
    }
    started = true;
    const std::wstring ready = folder + L"\\ready";
    // (A program that refuses the folder removes it. The wait is counted by the clock, as a step
    // of 2 ms takes far longer on a loaded machine, and never takes more steps than fit in it.)
    const ULONGLONG begun = GetTickCount64();
    for (DWORD steps = 0; GetFileAttributesW(ready.c_str()) == INVALID_FILE_ATTRIBUTES; ++steps) {
      if (GetTickCount64() - begun >= kStartWaitMs || steps >= kStartWaitMs / 2 ||
          GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        RemoveDirectoryW(folder.c_str());
        return std::wstring();
      }
      Sleep(2);
    }
    const std::wstring shared = std::to_wstring(GetCurrentProcessId()) + L"|" + folder;
    SetEnvironmentVariableW(kFolderVariable, shared.c_str());
    return folder;
  }

  void Close() {
    if (requests_ != INVALID_HANDLE_VALUE) CloseHandle(requests_);
    if (answers_ != INVALID_HANDLE_VALUE) CloseHandle(answers_);
    requests_ = answers_ = INVALID_HANDLE_VALUE;
  }

  // The program has gone (or broke off): no more questions.
  void Lost() {
    Close();
    failed_ = true;
  }

 public:
  // This copy's pipes closed, as if never opened (the program ends once no copy has them).
  void Forget() {
    Close();
    failed_ = false;
  }

 private:

  HANDLE requests_ = INVALID_HANDLE_VALUE;
  HANDLE answers_ = INVALID_HANDLE_VALUE;
  bool failed_ = false;
};

Pipes pipes;

std::string Ask(const std::vector<std::string>& fields) {
  Held held;
  if (!pipes.Open()) return std::string();
  return pipes.Ask(fields);
}

std::string Utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string InodeOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return std::string();
  return std::to_string((static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

// A name's folder (its machine's name) and last part.
struct Placed {
  std::string folder, leaf;
};

bool Place(const std::wstring& path, Placed& out) {
  const size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return false;
  out.leaf = Utf8(path.substr(cut + 1));
  out.folder = wine_name::UnixName(path.substr(0, cut + 1));
  return !out.leaf.empty() && !out.folder.empty();
}

Answer Judged(const std::string& line, std::string* why) {
  if (line.empty()) return Answer::kUnasked;
  if (line == "ok") return Answer::kYes;
  if (why) *why = line.size() > 3 ? line.substr(3) : line;
  return Answer::kNo;
}

}  // namespace

Look LookAt(const std::wstring& path) {
  Look look;
  if (!wine_name::UnderWine()) return look;
  const std::string name = wine_name::UnixName(path);
  if (name.empty()) return look;
  const std::string line = Ask({"look", name});
  if (line.empty()) return look;
  look.asked = true;
  unsigned mode = 0, uid = 0, gid = 0;
  unsigned long links = 0;
  unsigned long long device = 0, inode = 0;
  int own = 0;
  char type = 0;
  if (std::sscanf(line.c_str(), "ok %c %o %u %u %lu %llu %llu %d", &type, &mode, &uid, &gid, &links, &device, &inode,
                  &own) != 8)
    return look;
  look.found = true;
  look.type = type;
  look.mode = mode;
  look.uid = uid;
  look.gid = gid;
  look.links = links;
  look.device = device;
  look.inode = inode;
  look.own = own != 0;
  return look;
}

Answer CarryRights(const std::wstring& target, HANDLE targetFile, const std::wstring& work, HANDLE workFile,
                   std::string* why) {
  // (Without Wine there are no rights beyond those Windows shows, which the caller compared.)
  if (!wine_name::UnderWine()) return Answer::kYes;
  Placed t, w;
  const std::string targetInode = InodeOf(targetFile), workInode = InodeOf(workFile);
  if (!Place(target, t) || !Place(work, w) || t.folder != w.folder || targetInode.empty() || workInode.empty())
    return Answer::kUnasked;
  return Judged(Ask({"rights", t.folder, t.leaf, targetInode, w.leaf, workInode}), why);
}

Answer IsFile(const std::wstring& name, HANDLE file) {
  if (!wine_name::UnderWine()) return Answer::kUnasked;
  Placed p;
  const std::string inode = InodeOf(file);
  if (!Place(name, p) || inode.empty()) return Answer::kUnasked;
  return Judged(Ask({"same", p.folder, p.leaf, inode}), nullptr);
}

std::wstring UntrustedLink(const std::wstring& path) {
  if (!wine_name::UnderWine()) return std::wstring();
  const std::string name = wine_name::UnixName(path);
  if (name.empty()) return std::wstring();
  const std::string line = Ask({"trust", name});
  if (line.rfind("no /", 0) != 0) return std::wstring();
  const std::wstring dos = wine_name::DosName(line.c_str() + 3);
  return dos.empty() ? wine_name::Wide(line.substr(3)) : dos;
}

bool StartedForTests() { return started; }

void EndForTests() {
  Held held;
  pipes.Forget();
  SetEnvironmentVariableW(kFolderVariable, nullptr);
  started = false;
}

}  // namespace unix_side
