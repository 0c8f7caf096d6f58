// Between the build's text type (wide for the 2013 host, the system code page for 2012)
// and the wide texts of the profile functions.
#pragma once

#include <string>

#include "hostapi.h"

std::wstring ToWide(const TCHAR* s);
MSTR FromWide(const wchar_t* s);
