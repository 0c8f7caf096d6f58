// Text conversions of the host program: the terminal and the scene file speak UTF-8, the host
// speaks TCHAR (wide for the 2013 host, the system code page for 2012), Windows paths are wide.
#pragma once

#include <string>

#include "hostapi.h"

std::string Utf8(const wchar_t* text);
std::string Utf8(const std::wstring& text);
std::wstring WideFromUtf8(const std::string& text);
MSTR TextFromUtf8(const std::string& text);
// A host text for the terminal; "(null)" for null.
std::string Utf8FromText(const TCHAR* text);
inline std::string Utf8FromText(const MSTR& text) { return Utf8FromText(text.c_str()); }
