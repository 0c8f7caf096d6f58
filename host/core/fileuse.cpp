/*
 * Records, per block descriptor address and parameter id, how a parameter uses a file and, when
 * given an extension, its file type; it also gathers a list of noted kept files. Unknown pairs
 * read back as FILE_USE_NONE or a default type, and KeptFiles hands out a copy of the list.
 */
#include "fileuse.h"

#include <map>
#include <utility>

namespace {

// Made on first use: the module declares its parameters while it loads.
std::map<std::pair<const ParamBlockDesc2*, ParamID>, ParamFileUse>& Uses() {
  static std::map<std::pair<const ParamBlockDesc2*, ParamID>, ParamFileUse> uses;
  return uses;
}

std::map<std::pair<const ParamBlockDesc2*, ParamID>, ParamFileType>& Types() {
  static std::map<std::pair<const ParamBlockDesc2*, ParamID>, ParamFileType> types;
  return types;
}

}  // namespace

void SetParamFileUse(const ParamBlockDesc2& desc, ParamID id, ParamFileUse use, const wchar_t* extension,
                     const char* kind) {
  // A repeat call overwrites the use, while a null or empty extension leaves any earlier type
  // entry in place.
  Uses()[{&desc, id}] = use;
  if (extension && *extension) Types()[{&desc, id}] = {extension, kind ? kind : ""};
}

ParamFileType GetParamFileType(const ParamBlockDesc2* desc, ParamID id) {
  auto it = Types().find({desc, id});
  return it == Types().end() ? ParamFileType() : it->second;
}

ParamFileUse GetParamFileUse(const ParamBlockDesc2* desc, ParamID id) {
  auto it = Uses().find({desc, id});
  return it == Uses().end() ? FILE_USE_NONE : it->second;
}

namespace {

std::vector<KeptFile>& Kept() {
  static std::vector<KeptFile> kept;
  return kept;
}

}  // namespace

void NoteKeptFile(const wchar_t* path, const char* what) {
  if (path && *path) Kept().push_back({path, what ? what : "a plug-in's file"});
}

std::vector<KeptFile> KeptFiles() { return Kept(); }
