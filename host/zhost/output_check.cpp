#include "output_check.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "file_kind.h"
#include "filewrite.h"
#include "fileuse.h"
#include "read_problem.h"
#include "render_output.h"
#include "text.h"
#include "whole_file.h"
#include "wine_name.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring FullPath(const std::wstring& path) {
  const std::wstring full = whole_file::FullName(path.c_str());
  return full.empty() ? path : full;
}

std::wstring Upper(std::wstring s) {
  if (!s.empty()) CharUpperBuffW(s.data(), DWORD(s.size()));
  return s;
}

// Where an existing file or folder really is: links followed, its name spelled as stored.
struct Identity {
  bool exists = false;
  std::wstring finalPath;
  DWORD volume = 0;
  ULONGLONG index = 0;
};

Identity IdentityOf(const std::wstring& path) {
  Identity id;
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return id;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) {
    id.exists = true;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (ULONGLONG(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  std::wstring final(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, final.data(), DWORD(final.size()), 0);
  if (n >= final.size()) {
    final.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, final.data(), DWORD(final.size()), 0);
  }
  CloseHandle(h);
  if (n > 0 && n < final.size()) {
    final.resize(n);
    if (final.compare(0, 4, L"\\\\?\\") == 0) final.erase(0, 4);
    id.finalPath = final;
  }
  return id;
}

// A path as the comparisons see it: full, links followed, upper case; and the identity of
// the file when it exists. A name that only stands for the names of numbered files leads to
// its folder and no further.
struct Place {
  std::wstring key;
  Identity id;
};

Place PlaceOf(const std::wstring& path, bool followFile = true) {
  Place p;
  const std::wstring full = FullPath(path);
  if (followFile) p.id = IdentityOf(full);
  if (!p.id.finalPath.empty()) {
    p.key = Upper(p.id.finalPath);
    return p;
  }
  // A file still to be written: the folder's real place and the name.
  const size_t slash = full.find_last_of(L"\\/");
  if (slash == std::wstring::npos) {
    p.key = Upper(full);
    return p;
  }
  const Identity folder = IdentityOf(full.substr(0, slash + 1));
  std::wstring base = folder.finalPath.empty() ? full.substr(0, slash) : folder.finalPath;
  if (!base.empty() && IsSeparator(base.back())) base.pop_back();
  p.key = Upper(base + L"\\" + full.substr(slash + 1));
  return p;
}

bool SamePlace(const Place& a, const Place& b) {
  if (a.id.exists && b.id.exists) return a.id.volume == b.id.volume && a.id.index == b.id.index;
  return a.key == b.key;
}

std::wstring FrameNumber(FrameNumbering numbering, long long frame) {
  if (numbering == FrameNumbering::kHost) return FrameFileName(L"", int(frame), true);
  wchar_t number[32];
  if (frame < 10000)
    _snwprintf(number, 32, L"%04d", int(frame));
  else
    _snwprintf(number, 32, L"%lld", frame);
  number[31] = 0;
  return number;
}

std::wstring NumberedName(const std::wstring& name, FrameNumbering numbering, long long frame) {
  const size_t dot = ExtensionStart(name);
  return name.substr(0, dot) + FrameNumber(numbering, frame) + name.substr(dot);
}

bool StartsWith(const std::wstring& s, const std::wstring& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::wstring& s, const std::wstring& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The files of one output: one place, or one per frame (the key's stem, a frame number, the
// key's extension).
struct Family {
  const RunOutput* out;
  Place place;
  std::wstring stem, ext;  // split key of a numbered output
};

class RunNames {
 public:
  RunNames(int firstFrame, int lastFrame) : first_(firstFrame), last_(lastFrame) {}

  Family Make(const RunOutput& out) const {
    Family f{&out, PlaceOf(out.path, out.numbering == FrameNumbering::kNone), {}, {}};
    if (out.numbering != FrameNumbering::kNone) {
      const size_t dot = ExtensionStart(f.place.key);
      f.stem = f.place.key.substr(0, dot);
      f.ext = f.place.key.substr(dot);
    }
    return f;
  }

  // The frame for which the family writes the file of key, or false when it writes none.
  bool Writes(const Family& f, const Place& p, long long& frame) const {
    if (f.out->numbering == FrameNumbering::kNone) {
      frame = first_;
      return SamePlace(f.place, p);
    }
    const std::wstring& key = p.key;
    if (key.size() < f.stem.size() + f.ext.size() + 1 || !StartsWith(key, f.stem) ||
        !EndsWith(key, f.ext))
      return false;
    const std::wstring number =
        key.substr(f.stem.size(), key.size() - f.stem.size() - f.ext.size());
    if (number.size() > 12 || number.find_first_not_of(L"-0123456789") != std::wstring::npos)
      return false;
    frame = _wtoi64(number.c_str());
    return frame >= first_ && frame <= last_ && FrameNumber(f.out->numbering, frame) == number;
  }

  // A file both families write: its frame in a (and false when there is none).
  bool Meet(const Family& a, const Family& b, long long& frameA) const {
    long long frameB;
    if (b.out->numbering == FrameNumbering::kNone) return Writes(a, b.place, frameA);
    if (a.out->numbering == FrameNumbering::kNone) {
      frameA = first_;
      return Writes(b, a.place, frameB);
    }
    // Both numbered: one stem must lead the other by digits for any name to meet.
    if (a.ext != b.ext) return false;
    const std::wstring& shorter = a.stem.size() <= b.stem.size() ? a.stem : b.stem;
    const std::wstring& longer = a.stem.size() <= b.stem.size() ? b.stem : a.stem;
    if (!StartsWith(longer, shorter) ||
        longer.find_first_not_of(L"-0123456789", shorter.size()) != std::wstring::npos)
      return false;
    for (long long f = first_; f <= last_; ++f) {
      Place p;
      p.key = a.stem + FrameNumber(a.out->numbering, f) + a.ext;
      if (Writes(b, p, frameB)) {
        frameA = f;
        return true;
      }
    }
    return false;
  }

  std::wstring Shown(const Family& f, long long frame) const {
    if (f.out->numbering == FrameNumbering::kNone) return f.out->path;
    return NumberedName(f.out->path, f.out->numbering, frame);
  }

 private:
  long long first_, last_;
};

std::string Quoted(const std::wstring& s) {
  std::string quoted = "\"";
  quoted += Utf8(s);
  return quoted += '"';
}

// What an existing name stands for when it is no plain file or folder: a device, a pipe, a
// link that leads nowhere; empty for a plain file, a folder or nothing at all. Opening asks
// for no access, so a pipe without a writer does not block.
std::string NotAFile(const std::wstring& full) {
  switch (file_kind::Of(full.c_str())) {
    case file_kind::kLoop: return "is a symbolic link that leads round in a loop, not a file";
    case file_kind::kPipe: return "is a pipe (FIFO), not a file: nothing would keep what is written";
    case file_kind::kDevice: return "is a device, not a file";
    case file_kind::kSocket: return "is a socket, not a file";
    case file_kind::kSpecial: return "is a special file (a block device), not a file";
    default: return std::string();
  }
}

// Where the parts of a path start: after "\\?\" or "\\.\", a drive ("C:") and a network
// share ("\\server\share\"); the separator after a drive is the first part's.
size_t RootLength(const std::wstring& p) {
  size_t at = 0;
  if (p.size() >= 4 && IsSeparator(p[0]) && IsSeparator(p[1]) && (p[2] == L'?' || p[2] == L'.') &&
      IsSeparator(p[3])) {
    at = 4;
  } else if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
    const size_t server = p.find_first_of(L"\\/", 2);
    const size_t share = server == std::wstring::npos ? server : p.find_first_of(L"\\/", server + 1);
    return share == std::wstring::npos ? p.size() : share + 1;
  }
  if (p.size() >= at + 2 && p[at + 1] == L':' && p[at] < 128 && iswalpha(p[at])) at += 2;
  return at;
}

// Windows takes NUL, CON, COM1 ... for devices in any folder and with any extension; a path
// on a device (\\.\P:\x.png) is a file.
std::string DeviceProblem(const std::wstring& path) {
  const std::wstring full = FullPath(path);
  if (full.compare(0, 4, L"\\\\.\\") == 0 && full.find_first_of(L"\\/", 4) == std::wstring::npos)
    return "names the device " + Quoted(full.substr(4)) + ", not a file";
  return std::string();
}

// Characters no Windows file or folder name holds (Wine refuses them). A colon in the file's
// own name would make it a stream; a folder of the machine may have one (Wine's dosdevices/c:).
std::string CharacterProblem(const std::wstring& path) {
  const size_t name = path.find_last_of(L"\\/");
  for (size_t i = RootLength(path); i < path.size(); ++i) {
    const wchar_t c = path[i];
    std::string what;
    if (c == L':' && name != std::wstring::npos && i < name) continue;
    if (c == L'\t') {
      what = "a tab";
    } else if (c < 32) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
      what = std::string("the control character ") + code;
    } else if (wcschr(L"*?<>|\":", c)) {
      what = "\"" + std::string(1, char(c)) + "\"";
    } else {
      continue;
    }
    return "the path holds " + what + ", which a Windows file name cannot hold" +
           (c == L':' ? " (a colon names a drive)" : "");
  }
  return std::string();
}

// A folder named with a dot or a space at its end: Windows drops them (sub./x.png is written
// as sub/x.png). Wine's full names drop them in a long-form path ("\\?\") too, where its
// opens keep them: the check and the write would see two folders.
std::string FolderNameProblem(const std::wstring& path) {
  const size_t last = path.find_last_of(L"\\/");
  if (last == std::wstring::npos) return std::string();
  for (size_t at = RootLength(path); at < last;) {
    const size_t end = path.find_first_of(L"\\/", at);
    const std::wstring part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == L"." || part == L".." || (part.back() != L'.' && part.back() != L' '))
      continue;
    std::wstring cut = part;
    while (!cut.empty() && (cut.back() == L'.' || cut.back() == L' ')) cut.pop_back();
    return "the folder name " + Quoted(part) + " ends in " +
           (part.back() == L'.' ? "a dot" : "a space") +
           ", which Windows drops: the file would go into " + Quoted(cut);
  }
  return std::string();
}

// How Windows spells the existing file or folder it takes name (in folder) for, when none is
// spelled as name itself: another case, or the long name of a short one; empty when there is
// none. For a folder (folders alone count) its short (8.3) name is its own spelling: it names
// the folder on Windows too.
std::wstring OtherSpelling(const std::wstring& folder, const std::wstring& name, bool isFolder = false) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + name).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return std::wstring();
  std::wstring other;
  do {
    if (isFolder && !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (name == fd.cFileName || (isFolder && _wcsicmp(name.c_str(), fd.cAlternateFileName) == 0)) {
      other.clear();
      break;
    }
    if (other.empty()) other = fd.cFileName;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return other;
}

// A folder part spelled in another letter case than the folder there, in a path of the
// machine (relative, or from its root): Wine takes it for that folder, while on the machine
// (a case-sensitive file system) it names another one. A path with a drive or a share is
// Windows' own, where a folder in another case is the same folder to the user too. Only the
// parts the path spells are looked at.
std::string FolderCaseProblem(const std::wstring& path) {
  const size_t last = path.find_last_of(L"\\/");
  if (last == std::wstring::npos || RootLength(path) > 0) return std::string();
  const std::wstring whole = FullPath(path);
  for (size_t at = 0; at < last;) {
    const size_t end = path.find_first_of(L"\\/", at);
    const std::wstring part = path.substr(at, end - at);
    const size_t start = at;
    at = end + 1;
    if (part.empty() || part == L"." || part == L"..") continue;
    // A part a later ".." takes back is never looked up.
    const std::wstring full = FullPath(path.substr(0, end));
    if (whole.size() <= full.size() || whole.compare(0, full.size(), full) != 0 ||
        !IsSeparator(whole[full.size()]))
      continue;
    const std::wstring other = OtherSpelling(whole_file::FolderOf(full), part, true);
    if (!other.empty())
      return "the folder name " + Quoted(part) + " differs only in letter case from the folder " +
             Quoted(path.substr(0, start) + other) + ", which Windows takes for the same folder";
  }
  return std::string();
}

std::string SpellingProblem(const std::wstring& name, const std::wstring& other) {
  if (other.empty()) return std::string();
  if (CompareStringOrdinal(name.c_str(), int(name.size()), other.c_str(), int(other.size()), TRUE) ==
      CSTR_EQUAL)
    return "the name differs only in letter case from " + Utf8(other) +
           ", which Windows takes for the same file";
  return "Windows takes the name for the short name of " + Utf8(other);
}

// Whether a new file can be made in folder (full, with its separator), shown as shown: one is
// made and goes again as it is closed. Empty when it can.
std::string FolderTakesNoFile(const std::wstring& folder, const std::wstring& shown) {
  static LONG counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t leaf[32];
    _snwprintf(leaf, 32, L"~zc%04lx%04lx.tmp", GetCurrentProcessId() & 0xFFFF,
               InterlockedIncrement(&counter) & 0xFFFF);
    leaf[31] = 0;
    HANDLE h = CreateFileW((folder + leaf).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return std::string();
    }
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) continue;
    std::wstring name = shown;
    if (name.size() > 1 && IsSeparator(name.back()) && name[name.size() - 2] != L':') name.pop_back();
    return "no file can be made in the folder " + Quoted(name) + ": " + SystemErrorWords(e);
  }
  return std::string();
}

using whole_file::FolderOf;

// The last part of a path: the file's own name.
std::wstring LastPart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/:");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// What is wrong with a file's own name, whatever the folder holds; empty when nothing is.
std::string NameProblem(const std::wstring& path) {
  const std::wstring name = LastPart(path);
  if (name.empty() || name == L"." || name == L"..") return std::string();
  if (name.back() == L'.' || name.back() == L' ') {
    std::wstring cut = name;
    while (!cut.empty() && (cut.back() == L'.' || cut.back() == L' ')) cut.pop_back();
    return "a file name cannot end in a dot or a space: Windows would write " + Quoted(cut);
  }
  // Windows allows 255 characters, the file systems below Wine 255 bytes of UTF-8 (never
  // fewer bytes than characters).
  const size_t bytes = Utf8(name).size();
  if (bytes > 255)
    return "the file name is too long (" + std::to_string(name.size()) + " characters, " +
           std::to_string(bytes) + " bytes): a file name has at most 255";
  return DeviceProblem(path);
}

// A long name Wine would cut short in its folder: the bytes would go under another name (over
// another file of that name).
std::string CutProblem(const std::wstring& path) {
  const std::wstring cut = wine_name::CutName(path);
  if (cut.empty()) return std::string();
  return "the name is too long for its folder: Wine would write the file as " + Quoted(cut) + " (" +
         std::to_string(Utf8(cut).size()) + " of the name's " + std::to_string(Utf8(LastPart(path)).size()) +
         " bytes); give it a shorter name";
}

// What is wrong with where an output goes; empty when nothing is.
std::string FolderProblem(const std::wstring& path) {
  if (path.empty()) return "an empty file name";
  const std::wstring full = FullPath(path);
  if (IsSeparator(path.back()) || IsSeparator(full.back())) return "names a folder, not a file";
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return "names a folder, not a file";
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::string();
  const std::wstring folder = path.substr(0, slash + 1);
  std::wstring fullFolder = FullPath(folder);
  // A drive's root keeps its separator ("C:\", "\\?\C:\": without it the second names the
  // volume); a file named with a separator after it is no folder.
  if (fullFolder.size() > 3 && IsSeparator(fullFolder.back()) &&
      fullFolder[fullFolder.size() - 2] != L':')
    fullFolder.pop_back();
  const DWORD folderAttributes = GetFileAttributesW(fullFolder.c_str());
  const std::wstring shown = slash == 0 ? folder : path.substr(0, slash);
  if (folderAttributes == INVALID_FILE_ATTRIBUTES)
    return "the folder " + Quoted(shown) + " does not exist";
  if (!(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) return Quoted(shown) + " is not a folder";
  return std::string();
}

// A symbolic link to nothing, which Wine shows as no file at all: the write makes the file
// where the link points, so a folder missing there, or one that takes no file, refuses the run
// as the output's own folder would. Wine tells such a link from nothing only by a name below
// it ("nothing there" rather than "no such folder"); where it points it tells only by making
// the file there, which goes again at once.
std::string LinkToNothingProblem(const std::wstring& full) {
  if (GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES) return std::string();
  SetLastError(0);
  if (GetFileAttributesW((full + L"\\x").c_str()) != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND)
    return std::string();
  HANDLE made = CreateFileW(full.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (made == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (e == ERROR_PATH_NOT_FOUND || e == ERROR_FILE_NOT_FOUND)
      return "is a symbolic link to a file in a folder that does not exist (zhost makes no folder)";
    // Open elsewhere: a file is there after all, and its write will tell.
    if (e == ERROR_SHARING_VIOLATION) return std::string();
    return "is a symbolic link to nothing, and no file can be made where it points: " + SystemErrorWords(e);
  }
  // (Wine says "already there" of a file it made through a link: one another program made there
  // meanwhile has bytes, as the write itself tells them apart.)
  LARGE_INTEGER size{};
  if (GetFileSizeEx(made, &size) && size.QuadPart == 0) {
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(made, FileDispositionInfo, &gone, sizeof gone);
  }
  CloseHandle(made);
  return std::string();
}

// Calls each(full path, name as the folder spells it, frame) for the files of a numbered
// output that exist, found by listing its folder, until it answers false.
template <typename Each>
void ForEachNumbered(const RunNames& names, const Family& f, Each each) {
  const std::wstring full = FullPath(f.out->path);
  const std::wstring folder = FolderOf(full);
  const std::wstring name = full.substr(folder.size());
  const size_t dot = ExtensionStart(name);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + name.substr(0, dot) + L"*" + name.substr(dot)).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring found = folder + fd.cFileName;
    long long frame;
    if (names.Writes(f, PlaceOf(found, false), frame) && !each(found, std::wstring(fd.cFileName), frame))
      break;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

// Every file of an output, as named for the first and the last frame (the longest names
// among them), and any existing file among them that is no plain file. Numbered files that
// exist are found by listing the folder, not by trying every frame.
std::string OutputProblem(const RunNames& names, const Family& f, long long first, long long last,
                          std::wstring& shown) {
  const std::wstring& path = f.out->path;
  shown = path;
  std::string problem;
  for (auto check : {CharacterProblem, DeviceProblem, FolderNameProblem})
    if (!(problem = check(path)).empty()) return problem;
  const std::wstring full = FullPath(path);
  if (!(problem = MissingDrive(full)).empty()) return problem;
  if (!(problem = FolderProblem(path)).empty()) return problem;
  if (!(problem = FolderCaseProblem(path)).empty()) return problem;
  for (long long frame : {first, last}) {
    shown = names.Shown(f, frame);
    if (!(problem = NameProblem(shown)).empty() || !(problem = CutProblem(shown)).empty()) return problem;
  }
  shown = path;
  if (f.out->numbering == FrameNumbering::kNone) {
    if (!(problem = NotAFile(full)).empty()) return problem;
    return LinkToNothingProblem(full);
  }
  ForEachNumbered(names, f, [&](const std::wstring& found, const std::wstring&, long long frame) {
    if ((problem = NotAFile(found)).empty()) return true;
    shown = names.Shown(f, frame);
    return false;
  });
  return problem;
}

// A file whose old bytes a killed write left beside it: the note first, with the way back, then
// the refusal. The copy may hold the file's only whole bytes.
std::string OldBytesProblem(const std::wstring& shown, const std::wstring& file) {
  const std::wstring copy = OldBytesCopyBeside(file);
  if (copy.empty()) return std::string();
  NoteOldBytes(shown);
  return "a write killed while it wrote the file left its old bytes beside it, in " + Quoted(LastPart(copy)) +
         ", and no run writes over the file while that copy is there: put them back or remove the copy first, "
         "as said above";
}

// Whether the files of an output that exist can be written over as named (not read-only, no
// old bytes beside them, and spelled as named rather than in another case), and whether their
// folders (an existing file's own, links followed) take a new file. tried holds the folders
// found to take files.
std::string WriteProblem(const RunNames& names, const Family& f, std::wstring& shown,
                         std::set<std::wstring>& tried) {
  const std::wstring& path = f.out->path;
  const std::wstring full = FullPath(path);
  const std::wstring folder = FolderOf(full);
  std::vector<std::wstring> folders{folder};
  std::string problem;
  shown = path;
  if (f.out->numbering == FrameNumbering::kNone) {
    const Identity id = IdentityOf(full);
    if (id.exists) {
      if (!(problem = OldBytesProblem(path, full)).empty()) return problem;
      if (GetFileAttributesW(full.c_str()) & FILE_ATTRIBUTE_READONLY) return "is a read-only file";
      if (!(problem = SpellingProblem(LastPart(full), OtherSpelling(folder, LastPart(full)))).empty())
        return problem;
      if (!id.finalPath.empty()) folders.push_back(FolderOf(id.finalPath));
    }
  } else {
    // Per frame: whether a file is spelled as the frame's name, and another spelling there.
    std::map<long long, std::pair<bool, std::wstring>> spelled;
    ForEachNumbered(names, f, [&](const std::wstring& found, const std::wstring& name, long long frame) {
      shown = names.Shown(f, frame);
      if (!(problem = OldBytesProblem(shown, found)).empty()) return false;
      if (GetFileAttributesW(found.c_str()) & FILE_ATTRIBUTE_READONLY) {
        problem = "is a read-only file";
        return false;
      }
      auto& [exact, other] = spelled[frame];
      if (LastPart(shown) == name) exact = true;
      else if (other.empty()) other = name;
      const Identity id = IdentityOf(found);
      if (!id.finalPath.empty()) folders.push_back(FolderOf(id.finalPath));
      return true;
    });
    if (!problem.empty()) return problem;
    for (const auto& [frame, spelling] : spelled) {
      if (spelling.first) continue;
      shown = names.Shown(f, frame);
      return SpellingProblem(LastPart(shown), spelling.second);
    }
  }
  shown = path;
  // The output's own folder as it was typed; a link's target's as the system names it.
  const std::wstring typed = whole_file::FolderOf(ShownPath(path));
  for (const std::wstring& place : folders) {
    const std::wstring key = Upper(place);
    if (place.empty() || tried.count(key)) continue;
    const std::wstring named = &place == &folders.front() && !typed.empty() ? typed : place;
    if (!(problem = FolderTakesNoFile(place, named)).empty()) return problem;
    tried.insert(key);
  }
  return std::string();
}

}  // namespace

size_t ExtensionStart(const std::wstring& name) {
  const size_t slash = name.find_last_of(L"\\/:");
  const size_t dot = name.find_last_of(L'.');
  return dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash) ? name.size()
                                                                                   : dot;
}

std::wstring EffectFrameFileName(const std::wstring& name, int frame) {
  return NumberedName(name, FrameNumbering::kEffect, frame);
}

bool CheckRunFiles(const std::vector<RunFile>& inputs, const std::vector<RunOutput>& outputs,
                   int firstFrame, int lastFrame, std::string& error) {
  const RunNames names(firstFrame, lastFrame);
  std::vector<Family> families;
  for (const RunOutput& out : outputs) families.push_back(names.Make(out));
  for (const Family& f : families) {
    std::wstring shown;
    const std::string problem = OutputProblem(names, f, firstFrame, lastFrame, shown);
    if (!problem.empty()) {
      error = Utf8(shown) + ": " + problem;
      return false;
    }
  }
  // Plug-ins' own files are read by every run.
  std::vector<RunFile> read = inputs;
  for (const KeptFile& k : KeptFiles()) read.push_back({k.path, k.what});
  for (const RunFile& in : read) {
    const Place place = PlaceOf(in.path);
    for (const Family& f : families) {
      long long frame;
      if (!names.Writes(f, place, frame)) continue;
      error = Utf8(names.Shown(f, frame)) + ": " + f.out->what + " would replace " + in.what + " " +
              Quoted(in.path);
      return false;
    }
  }
  for (size_t i = 0; i < families.size(); ++i)
    for (size_t j = i + 1; j < families.size(); ++j) {
      long long frame;
      if (!names.Meet(families[i], families[j], frame)) continue;
      const std::wstring a = names.Shown(families[i], frame);
      // The other's own spelling of the same file.
      std::wstring b = families[j].out->path;
      if (families[j].out->numbering != FrameNumbering::kNone) {
        Place p;
        p.key = families[i].out->numbering == FrameNumbering::kNone
                    ? families[i].place.key
                    : families[i].stem + FrameNumber(families[i].out->numbering, frame) +
                          families[i].ext;
        long long other = frame;
        names.Writes(families[j], p, other);
        b = names.Shown(families[j], other);
      }
      error = Utf8(a) + ": " + families[i].out->what + " and " + families[j].out->what +
              (a == b ? std::string() : " (" + Quoted(b) + ")") + " would be the same file";
      return false;
    }
  // What is there already, and the folders, once the names are known to be the run's own.
  std::set<std::wstring> tried;
  for (const Family& f : families) {
    std::wstring shown;
    const std::string problem = WriteProblem(names, f, shown, tried);
    if (!problem.empty()) {
      error = Utf8(shown) + ": " + problem;
      return false;
    }
  }
  // A file is written in its own format whatever its name says.
  for (const RunOutput& out : outputs) {
    if (out.extension.empty() ||
        _wcsicmp(out.path.c_str() + ExtensionStart(out.path), out.extension.c_str()) == 0)
      continue;
    error = Utf8(ShownPath(out.path)) + ": " + out.written + ": give it the extension " + Utf8(out.extension);
    return false;
  }
  return true;
}

std::string NotWrittenAsNamed(const std::wstring& path) {
  const std::wstring cut = wine_name::CutName(path);
  if (!cut.empty())
    return "the file is not under this name after the write: Wine cut the name to " + Quoted(cut);
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
    return "no file is under this name after the write";
  return std::string();
}

bool WrittenAsNamed(const std::wstring& path, std::string& error) {
  const std::string problem = NotWrittenAsNamed(path);
  if (!problem.empty()) error = Utf8(path) + ": " + problem;
  return problem.empty();
}

std::wstring ShownPath(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;  // taken as spelled
  const size_t root = RootLength(path);
  // A path of the machine (no drive, share or device) is shown with forward slashes; others
  // keep the separators they were given.
  const bool machine = root == 0;
  auto separator = [&](wchar_t given) { return machine ? L'/' : given; };
  std::wstring out = path.substr(0, root);
  size_t at = root;
  bool rooted = root > 0 && IsSeparator(path[root - 1]);
  if (!rooted && at < path.size() && IsSeparator(path[at])) {
    rooted = true;
    out += separator(path[at++]);
  }
  // Each part with the separator before it.
  std::vector<std::pair<wchar_t, std::wstring>> parts;
  while (at < path.size()) {
    size_t end = path.find_first_of(L"\\/", at);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring part = path.substr(at, end - at);
    const wchar_t before = at > 0 && IsSeparator(path[at - 1]) ? path[at - 1] : L'\\';
    at = end + 1;
    if (part.empty() || part == L".") continue;
    if (part == L".." && !parts.empty() && parts.back().second != L"..") {
      parts.pop_back();
    } else if (part != L".." || !rooted) {
      parts.push_back({before, part});
    }
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator(parts[i].first);
    out += parts[i].second;
  }
  if (!parts.empty() && IsSeparator(path.back())) out += separator(path.back());
  return out.empty() ? L"." : out;
}

std::wstring OldBytesCopyBeside(const std::wstring& path) {
  if (path.empty()) return std::wstring();
  const std::wstring copy = OldBytesCopyOf(path.c_str());
  // The module's work files' prefix (its EPS files, a line set's saved file).
  return copy.empty() ? whole_file::OldBytesCopy(path.c_str(), L"~zv") : copy;
}

namespace {

// A name as the machine's shell takes it, quoted for it.
std::string ShellName(const std::wstring& path) {
  std::string name = wine_name::UnixName(path);
  if (name.empty()) name = Utf8(path);
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

void NoteOldBytes(const std::wstring& path) {
  static std::vector<std::wstring> noted;
  std::wstring notOurs;
  if (!path.empty()) OldBytesCopyOf(path.c_str(), &notOurs);
  const std::wstring copy = OldBytesCopyBeside(path);
  // Under the copy's name, something no write made (another user's file, a link): said, so that
  // no one takes it for the file's old bytes.
  if (copy.empty() && !notOurs.empty() && std::find(noted.begin(), noted.end(), notOurs) == noted.end()) {
    noted.push_back(notOurs);
    std::fprintf(stderr,
                 "zhost: %s: %s beside it is not a copy of its old bytes that zhost made (another user's file, a "
                 "link, or a file of several names or open to reading): it is left alone, is not offered back, and "
                 "keeps no write from the file\n",
                 Utf8(path).c_str(), ShellName(notOurs).c_str());
    std::fflush(stderr);
  }
  if (copy.empty() || std::find(noted.begin(), noted.end(), copy) != noted.end()) return;
  noted.push_back(copy);
  const std::string file = ShellName(path), old = ShellName(copy);
  std::fprintf(stderr,
               "zhost: %s: a run killed while it wrote this file left its old bytes in %s, and the file may be "
               "part new; to put them back: chmod 600 %s && cat %s > %s && rm %s; to keep the file as it is: "
               "rm %s (no run writes over the file while that copy is there)\n",
               Utf8(path).c_str(), old.c_str(), old.c_str(), old.c_str(), file.c_str(), old.c_str(), old.c_str());
  std::fflush(stderr);
}

namespace {

// Wine names a drive's files through the link in its prefix's dosdevices folder
// (".../dosdevices/c:/x.png"): named by the drive's own folder (".../drive_c/x.png") where that
// link leads there, as the user finds it.
std::string ThroughDriveFolder(const std::string& unix) {
  const size_t at = unix.find("/dosdevices/");
  const size_t letter = at + 12;
  if (at == std::string::npos || unix.size() < letter + 2 || unix[letter + 1] != ':' ||
      !std::isalpha(static_cast<unsigned char>(unix[letter])) || (unix.size() > letter + 2 && unix[letter + 2] != '/'))
    return unix;
  const std::string drive = unix.substr(0, at) + "/drive_" + char(std::tolower(static_cast<unsigned char>(unix[letter])));
  auto identity = [](const std::string& name) {
    std::wstring wide = L"\\\\?\\unix" + wine_name::Wide(name);
    std::replace(wide.begin() + 4, wide.end(), L'/', L'\\');
    return IdentityOf(wide);
  };
  const Identity link = identity(unix.substr(0, letter + 2)), folder = identity(drive);
  if (!link.exists || !folder.exists || link.volume != folder.volume || link.index != folder.index) return unix;
  return drive + unix.substr(letter + 2);
}

}  // namespace

std::string WrittenName(const std::wstring& path) {
  const std::string shown = Utf8(path);
  std::wstring full = FullPath(path);
  if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0) full.erase(0, 4);
  if (full.size() >= 2 && full[1] == L':' && (full[0] == L'Z' || full[0] == L'z')) return shown;
  const std::string unix = wine_name::UnixName(path);
  return unix.empty() ? shown : shown + " (" + ThroughDriveFolder(unix) + ")";
}
