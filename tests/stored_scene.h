// Small stored scenes written byte by byte in the layout each class documents: its own
// chunks, and its parameter blocks as the host stores them (a header naming the owner class
// and block, then one chunk per parameter: id, type, entry count, entries). Parameter ids
// and types come from the table of stored parameters, so a scene states only names and
// values.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "isave.h"
#include "registration_table.h"
#include "scene_file_bytes.h"
#include "scenefile.h"
#include "stored_params_table.h"

// Raw bytes of a value, as a chunk holds it.
template <class T>
std::string Raw(const T& v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof(T));
}

// A chunk of this id around the bytes.
inline std::string Chunk(unsigned short id, const std::string& body = std::string()) {
  MemSave save;
  save.BeginChunk(id);
  unsigned long written = 0;
  if (!body.empty()) save.Write(body.data(), (unsigned long)body.size(), &written);
  save.EndChunk();
  return save.Bytes();
}

inline const ExpectedClass& ClassNamed(const char* cls) {
  for (const ExpectedClass& c : kExpectedClasses)
    if (std::strcmp(c.name, cls) == 0) return c;
  return kExpectedClasses[0];
}

inline const StoredParam* StoredParamNamed(const char* cls, BlockID block, const TCHAR* name) {
  for (const StoredParam& p : kStoredParams)
    if (std::strcmp(p.cls, cls) == 0 && p.block == block && MSTR(p.name) == MSTR(name)) return &p;
  return nullptr;
}

// One parameter of a stored block, by name; its entries in the host's order.
struct StoredValue {
  const TCHAR* name;
  std::vector<PB2Value> entries;
};

inline std::string EntryBytes(int type, const PB2Value& v) {
  switch (BaseType(type)) {
    case TYPE_INT:
    case TYPE_BOOL: return Raw(v.i);
    case TYPE_FLOAT:
    case TYPE_PCNT_FRAC:
    case TYPE_WORLD:
    case TYPE_TIMEVALUE: return Raw(v.f);
    case TYPE_RGBA:
    case TYPE_POINT3: return Raw(v.p);
    case TYPE_FRGBA: return Raw(v.a);
    case TYPE_STRING:
    case TYPE_FILENAME: {
#ifdef UNICODE
      const std::wstring s(v.s.c_str());
      return Raw((unsigned long)s.size()) + std::string(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(wchar_t));
#else
      const std::string s(v.s.c_str());
      return Raw((unsigned long)s.size()) + s;
#endif
    }
    default: return std::string();  // references are restored by the host, not stored here
  }
}

// A parameter block of class cls with these values; an unknown name is stored under id -1,
// which no block has, so the test that reads it back fails.
inline FileObject BlockObject(const char* cls, BlockID block, const std::vector<StoredValue>& values) {
  const ExpectedClass& c = ClassNamed(cls);
  std::string data = Chunk(0x0200, Raw(uint32_t(c.superclass)) + Raw(uint32_t(c.id.PartA())) +
                                        Raw(uint32_t(c.id.PartB())) + Raw(BlockID(block)));
  for (const StoredValue& v : values) {
    const StoredParam* p = StoredParamNamed(cls, block, v.name);
    const ParamID id = p ? p->id : ParamID(-1);
    const int type = p ? p->type : TYPE_INT;
    std::string body = Raw(id) + Raw(type) + Raw(int(v.entries.size()));
    for (const PB2Value& e : v.entries) body += EntryBytes(type, e);
    data += Chunk(0x0210, body);
  }
  return {PARAMETER_BLOCK2_CLASS_ID, PARAMETER_BLOCK2_OBJ_CLASS_ID, {}, data};
}

// An object of class cls with these references and own chunks.
inline FileObject StoredObject(const char* cls, std::vector<int> refs, std::string data = std::string()) {
  const ExpectedClass& c = ClassNamed(cls);
  return {c.superclass, c.id, std::move(refs), std::move(data)};
}

// Loads the scene and hands back its first root, referenced by holder; null with the
// loader's error reported when it fails.
template <class Holder>
ReferenceTarget* LoadStoredScene(const std::vector<FileObject>& objects, Holder& holder, std::wstring& error) {
  std::vector<ReferenceTarget*> roots;
  if (!LoadReferenceGraph(SceneFileBytes(objects, {0}), roots, &error) || roots.empty()) return nullptr;
  holder.SetRef(roots[0]);
  return roots[0];
}
