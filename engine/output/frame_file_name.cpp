/*
 * Makes the name of a frame's vector file and turns it into wide text. Both functions empty their
 * output and return false on any failure, so a caller never writes under a partial name.
 */
#include "engine/output/frame_file_name.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "filename.h"

bool ComposeFrameFileName(const TCHAR* fileName, bool sequence, long long frame, TCHAR* out,
                          size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = 0;
  if (!fileName || !fileName[0]) return false;
  const size_t len = _tcslen(fileName);
  // The chosen name must fit both the caller's buffer and kFrameFileNameSize, even when no frame
  // number is added.
  if (len >= outSize || len >= kFrameFileNameSize) return false;
  if (!sequence) {
    _tcscpy(out, fileName);
    return true;
  }
  MSTR folder, base, ext;
  BMMSplitFilename(fileName, folder, base, ext);
  int n;
  // Frames below 10000 are padded to four digits: "lines.eps" gives "lines0007.eps" for frame 7
  // and "lines12345.eps" for frame 12345; a negative frame such as -5 prints as "-005".
  if (frame < 10000)
    n = _sntprintf(out, outSize, _T("%s%s%04d%s"), folder.c_str(), base.c_str(),
                   static_cast<int>(frame), ext.c_str());
  else
    n = _sntprintf(out, outSize, _T("%s%s%lld%s"), folder.c_str(), base.c_str(), frame,
                   ext.c_str());
  // A cut-short name would write a file nobody asked for.
  if (n < 0 || static_cast<size_t>(n) >= outSize || static_cast<size_t>(n) >= kFrameFileNameSize) {
    out[0] = 0;
    return false;
  }
  out[outSize - 1] = 0;
  return true;
}

bool FrameFileNameToWide(const TCHAR* name, wchar_t* out, size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = 0;
  if (!name || !name[0]) return false;
#ifdef UNICODE
  const size_t len = wcslen(name);
  if (len >= outSize) return false;
  wcscpy(out, name);
  return true;
#else
  // A length of -1 converts through the terminator. MB_ERR_INVALID_CHARS makes a byte with no
  // mapping fail the call rather than be replaced, and a buffer that is too small also returns 0.
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, out,
                                    static_cast<int>(outSize));
  if (n <= 0) {
    out[0] = 0;
    return false;
  }
  return true;
#endif
}
