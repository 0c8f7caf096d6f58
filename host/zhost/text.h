// Text conversions of the host program: the terminal and the scene file speak UTF-8, the host
// speaks TCHAR (wide for the 2013 host, the system code page for 2012), Windows paths are wide.
#pragma once

#include <string>
#include <vector>

#include "hostapi.h"

std::string Utf8(const wchar_t* text);
std::string Utf8(const std::wstring& text);
std::wstring WideFromUtf8(const std::string& text);
MSTR TextFromUtf8(const std::string& text);
// The first character of a UTF-8 text that the host's texts cannot hold (the 2012 host's
// system code page lacks it), as UTF-8; empty when every one fits.
std::string FirstCharacterTextLacks(const std::string& text);
// A host text for the terminal; "(null)" for null.
std::string Utf8FromText(const TCHAR* text);
inline std::string Utf8FromText(const MSTR& text) { return Utf8FromText(text.c_str()); }

// For a name that matched nothing: " (did you mean "a" or "b"?)" naming the candidates
// nearest to it (a few typed letters apart, or differing only in case), else those it names in
// short or that it holds in short ("Standard" for "Standardmaterial"), or "" when none is.
std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates);
// "\"a\", \"b\", \"c\"": the names there are, for a message; "none" when there are none.
std::string NameList(const std::vector<std::string>& names);
