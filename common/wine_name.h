// The name of the machine's file a Windows path stands for, as Wine maps it. In some folders
// Wine cuts a long name of non-ASCII characters short (it depends on the folder's name and
// the bytes of the whole path), so that a write would put its bytes under a shorter name than
// the one given; asking Wine what the name maps to, before a write and after, tells it.
// Without Wine (on Windows) every name is its own.
#pragma once

#include <string>

namespace wine_name {

// Whether this program runs under Wine (on a machine with names of its own).
bool UnderWine();

// The machine's name for path in full (UTF-8 bytes), as Wine maps it; empty on Windows and
// where Wine maps none (a folder that is not there, a device).
std::string UnixName(const std::wstring& path);

// The Windows name Wine gives the machine's file unixPath (UTF-8); empty on Windows.
std::wstring DosName(const char* unixPath);

// A machine's name (UTF-8 bytes) in wide characters.
std::wstring Wide(const std::string& utf8);

// The shorter name Wine would give path's file (its start, cut short), as Windows spells it;
// empty when the file goes under its own name.
std::wstring CutName(const std::wstring& path);

// Whether a file stands under path's own name (not under a cut one).
bool ExistsAsNamed(const std::wstring& path);

}  // namespace wine_name
