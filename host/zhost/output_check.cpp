#include "output_check.h"

#include <windows.h>

#include <cstdio>

#include "file_kind.h"
#include "fileuse.h"
#include "render_output.h"
#include "text.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n);
    n = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  return full;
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
    default: return std::string();
  }
}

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
  // Windows takes NUL, CON, COM1 ... for devices in any folder and with any extension; a path
  // on a device (\\.\P:\x.png) is a file.
  const std::wstring full = FullPath(path);
  if (full.compare(0, 4, L"\\\\.\\") == 0 && full.find_first_of(L"\\/", 4) == std::wstring::npos)
    return "names the device " + Quoted(full.substr(4)) + ", not a file";
  return std::string();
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

// Every file of an output, as named for the first and the last frame (the longest names
// among them), and any existing file among them that is no plain file. Numbered files that
// exist are found by listing the folder, not by trying every frame.
std::string OutputProblem(const RunNames& names, const Family& f, long long first, long long last,
                          std::wstring& shown) {
  shown = f.out->path;
  std::string problem = FolderProblem(f.out->path);
  if (!problem.empty()) return problem;
  for (long long frame : {first, last}) {
    shown = names.Shown(f, frame);
    if (!(problem = NameProblem(shown)).empty()) return problem;
  }
  if (f.out->numbering == FrameNumbering::kNone) {
    shown = f.out->path;
    return NotAFile(FullPath(f.out->path));
  }
  const std::wstring full = FullPath(f.out->path);
  const size_t slash = full.find_last_of(L"\\/");
  const std::wstring folder = full.substr(0, slash + 1);
  const std::wstring name = full.substr(slash + 1);
  const size_t dot = ExtensionStart(name);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + name.substr(0, dot) + L"*" + name.substr(dot)).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return std::string();
  do {
    Place p = PlaceOf(folder + fd.cFileName, false);
    long long frame;
    if (!names.Writes(f, p, frame)) continue;
    if (!(problem = NotAFile(folder + fd.cFileName)).empty()) {
      shown = names.Shown(f, frame);
      break;
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return problem;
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
  return true;
}
