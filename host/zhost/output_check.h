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
};

// Where a name's extension starts (at the last dot of its last part), or its length when it
// has none.
size_t ExtensionStart(const std::wstring& name);

// The frame-numbered name of a file render effects write: "lines.eps" -> "lines0012.eps".
std::wstring EffectFrameFileName(const std::wstring& name, int frame);

// False, with "PATH: what is wrong" in error, for the first output that cannot be written
// as asked. Numbered outputs are checked for every frame from firstFrame to lastFrame.
bool CheckRunFiles(const std::vector<RunFile>& inputs, const std::vector<RunOutput>& outputs,
                   int firstFrame, int lastFrame, std::string& error);
