// The files a run reads and writes, checked before any work: every output goes into a folder
// that exists, names a file rather than a folder, replaces no input and is no other output of
// the same run. Paths compare as Windows compares them: full paths without regard to case,
// and an existing file by its identity (a link or another spelling of it is the same file).
#pragma once

#include <string>
#include <vector>

// A file the run reads or writes, and what it is to the user ("the scene file").
struct RunFile {
  std::wstring path;  // as the user or the scene spelled it
  std::string what;
};

// How a written file is named for each frame when a render has several.
enum class FrameNumbering {
  kNone,    // one file whatever the frames
  kHost,    // zhost's PNGs: the number before the extension (out0012.png, out-0002.png)
  kEffect,  // files render effects write: printf's %04d before the extension (out-002.eps)
};

struct RunOutput : RunFile {
  FrameNumbering numbering = FrameNumbering::kNone;
  // The one extension the file may have (".png"), whatever its case; empty: any. written
  // tells what the file is written as ("the frame is written as a PNG file").
  std::wstring extension;
  std::string written;
};

// Where a name's extension starts (at the last dot of its last part), or its length when it
// has none.
size_t ExtensionStart(const std::wstring& name);

// The frame-numbered name of a file render effects write: "lines.eps" -> "lines0012.eps".
std::wstring EffectFrameFileName(const std::wstring& name, int frame);

// False, with "PATH: what is wrong" in error, for the first output that cannot be written
// as asked: one Windows or Wine would write under another name or in another place (a name
// that holds characters Windows refuses, ends in a dot, differs only in case from a file
// there, or is longer than a name can be or than Wine writes whole in its folder), one that is no plain file, a read-only file, a
// folder or drive that is not there or takes no new file (a symbolic link to nothing included:
// the file is made where it points), an input or another output, a file whose old bytes a
// killed write left beside it (said first, with the way back: see NoteOldBytes).
// Numbered outputs are checked for every frame from firstFrame to lastFrame.
bool CheckRunFiles(const std::vector<RunFile>& inputs, const std::vector<RunOutput>& outputs,
                   int firstFrame, int lastFrame, std::string& error);

// After a write: empty when a file is under path's own name; else what is wrong (Wine put it
// under a name cut short, or there is none), for a message instead of "wrote".
std::string NotWrittenAsNamed(const std::wstring& path);
// Whether the file written is under the name "wrote" will give; false, with "path: what is
// wrong" in error, when not.
bool WrittenAsNamed(const std::wstring& path, std::string& error);

// A path as the user would type it, for lists of the files a run wrote: "." and ".." folded
// as Windows folds them, and forward slashes for a path of the machine (relative, or from
// its root) rather than one with a drive or a network share.
std::wstring ShownPath(const std::wstring& path);

// The copy of a file's old bytes that a write killed while it wrote the file in place left
// beside it: zhost's (~zw<number>.old) or the module's, for the files it writes itself
// (~zv<number>.old); empty when there is none.
std::wstring OldBytesCopyBeside(const std::wstring& path);

// Says on stderr, once for each copy, that a file has such a copy beside it: the copy's name,
// the commands that put the old bytes back into the file (which may be part new) or keep the
// file as it is. Nothing when there is no copy.
void NoteOldBytes(const std::wstring& path);

// A file's name for "wrote": as given, and for a file not on drive Z: (the machine's root)
// the machine's name of it too, in brackets ("C:\users\Public\x.png (/home/me/.wine/drive_c/
// users/Public/x.png)"): a file on drive C: is in the Wine prefix, not in the user's folders.
std::string WrittenName(const std::wstring& path);
