// What plug-ins do with files beyond the scene: parameters that name files, declared by the
// module for a block description, and files a plug-in keeps for itself (its settings). A host
// that checks the files a run reads and writes before any work learns them here without
// knowing any class.
#pragma once

#include <string>
#include <vector>

#include "iparamb2.h"

enum ParamFileUse {
  FILE_USE_NONE = 0,
  FILE_READ_ON_SET,        // read as soon as the value is set (its accessor reads it)
  FILE_WRITTEN_ON_SET,     // written as soon as the value is set
  FILE_WRITTEN_BY_RENDER,  // written by the owner while rendering
};

// extension (".eps"), when given, is the one the file's name must end in, the file being
// written as what kind names ("an EPS file") whatever its name says.
HOSTAPI void SetParamFileUse(const ParamBlockDesc2& desc, ParamID id, ParamFileUse use,
                             const wchar_t* extension = nullptr, const char* kind = nullptr);
// FILE_USE_NONE for a parameter nothing was declared for.
HOSTAPI ParamFileUse GetParamFileUse(const ParamBlockDesc2* desc, ParamID id);
// The extension declared with the use and what it is ("" for none).
struct ParamFileType {
  std::wstring extension;
  std::string kind;
};
HOSTAPI ParamFileType GetParamFileType(const ParamBlockDesc2* desc, ParamID id);

// A file a plug-in reads and writes whatever the scene, and what it is to a user.
struct KeptFile {
  std::wstring path;
  std::string what;
};
HOSTAPI void NoteKeptFile(const wchar_t* path, const char* what);
HOSTAPI std::vector<KeptFile> KeptFiles();
