// Base definitions shared by every header of the stand-in host.
#pragma once

#include <windows.h>
#include <tchar.h>
#include <string>

#ifdef ZHOSTCORE_BUILD
#define HOSTAPI __declspec(dllexport)
#else
#define HOSTAPI __declspec(dllimport)
#endif

// The host's text type follows the build: wide for the 2013 host, multibyte for 2012.
using MSTR = std::basic_string<TCHAR>;

// Version constant of the host interface a module is built against:
// release << 16 | interface revision << 8 | SDK revision.
#define HOST_MAKE_VERSION(release, api, sdk) \
  ((unsigned long)(((release) << 16) | ((api) << 8) | (sdk)))
#if defined(HOST_RELEASE_2013)
#define HOST_SDK_VERSION HOST_MAKE_VERSION(15000, 40, 0)
#else
#define HOST_SDK_VERSION HOST_MAKE_VERSION(13900, 37, 0)
#endif

// Map channels of a mesh: 0 vertex colour, 1 the default texture coordinates, up to 99.
constexpr int MAX_MESHMAPS = 100;
