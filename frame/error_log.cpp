/*
 * Formats error lines for the host's log and converts wide or TCHAR text to UTF-8 in the caller's
 * buffer; text too long for the buffer is cut and ends in "...".
 */
#include "frame/error_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "frame/text.h"
#include "hostlog.h"

void LogModuleError(const char* format, ...) {
  static const char kPrefix[] = "Zevrin 3: ";
  char line[8192];
  std::memcpy(line, kPrefix, sizeof(kPrefix));
  va_list args;
  va_start(args, format);
  // Writes over the prefix's terminator: the 11-byte prefix leaves offset 10 and 8182 bytes, and
  // vsnprintf cuts longer text.
  std::vsnprintf(line + sizeof(kPrefix) - 1, sizeof(line) - sizeof(kPrefix) + 1, format, args);
  va_end(args);
  HostLogError(line);
}

const char* WideToUtf8(const wchar_t* text, char* buffer, size_t size) {
  if (!buffer || size == 0) return "";
  buffer[0] = 0;
  if (!text || !*text) return buffer;
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, int(size), nullptr, nullptr) > 0)
    return buffer;
  // Too long: the first characters that surely fit (three bytes a unit at most), then "...".
  if (size < 8) {
    buffer[0] = 0;
    return buffer;
  }
  // A UTF-16 unit takes at most three bytes, so size 64 keeps 20 units (60 bytes) and leaves four
  // for "..." and its zero; a high surrogate at the end is dropped so no pair is split.
  int keep = int((size - 4) / 3);
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  int n = WideCharToMultiByte(CP_UTF8, 0, text, keep, buffer, int(size - 4), nullptr, nullptr);
  if (n < 0) n = 0;
  std::memcpy(buffer + n, "...", 4);
  return buffer;
}

const char* TextToUtf8(const TCHAR* text, char* buffer, size_t size) {
#ifdef UNICODE
  return WideToUtf8(text, buffer, size);
#else
  try {
    return WideToUtf8(ToWide(text).c_str(), buffer, size);
  } catch (const std::bad_alloc&) {
    if (buffer && size) buffer[0] = 0;
    return buffer ? buffer : "";
  }
#endif
}
