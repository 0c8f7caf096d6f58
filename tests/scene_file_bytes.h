// Scene-file bytes written by hand, for tests of damaged files: each object by class, its
// reference slots by object index (-1 empty) and its own chunks.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "isave.h"

struct FileObject {
  SClass_ID sclass;
  Class_ID id;
  std::vector<int> refs;
  std::string data;  // the object's own chunks
  std::vector<int> indirect = {};  // indirect links by object index; none written when empty
};

// version: the header's; formatMark: the format the empty chunk first in the first object's
// data gives, none when negative.
inline std::string SceneFileBytes(const std::vector<FileObject>& objects,
                                  const std::vector<int>& roots, uint32_t version = 1,
                                  int formatMark = -1) {
  MemSave save;
  save.BeginChunk(0x5A01);
  save.WriteValue(uint32_t(0x4353485A));
  save.WriteValue(version);
  save.WriteValue(int(objects.size()));
  save.WriteValue(int(roots.size()));
  for (int r : roots) save.WriteValue(r);
  save.EndChunk();
  for (const FileObject& o : objects) {
    save.BeginChunk(0x5A10);
    save.BeginChunk(0x5A11);
    save.WriteValue(uint32_t(o.sclass));
    save.WriteValue(uint32_t(o.id.PartA()));
    save.WriteValue(uint32_t(o.id.PartB()));
    save.EndChunk();
    save.BeginChunk(0x5A12);
    save.WriteValue(int(o.refs.size()));
    for (int r : o.refs) save.WriteValue(r);
    save.EndChunk();
    if (!o.indirect.empty()) {
      save.BeginChunk(0x5A15);
      save.WriteValue(int(o.indirect.size()));
      for (int r : o.indirect) save.WriteValue(r);
      save.EndChunk();
    }
    save.BeginChunk(0x5A13);
    if (formatMark >= 0 && &o == &objects.front()) {
      save.BeginChunk((unsigned short)(0x5B00 | formatMark));
      save.EndChunk();
    }
    unsigned long written = 0;
    if (!o.data.empty()) save.Write(o.data.data(), (unsigned long)o.data.size(), &written);
    save.EndChunk();
    save.EndChunk();
  }
  return save.Bytes();
}

// A node's own chunks: its name, its number of child slots and its flags.
inline std::string NodeData(const char* name, int children, bool root = false) {
  MemSave save;
  save.BeginChunk(0x0310);
#ifdef UNICODE
  save.WriteWString(std::wstring(name, name + strlen(name)).c_str());
#else
  save.WriteCString(name);
#endif
  save.EndChunk();
  save.BeginChunk(0x0300);
  save.WriteValue(children);
  save.WriteValue(Matrix3());
  save.WriteValue(Matrix3());
  for (uint8_t flag : {uint8_t(root), uint8_t(0), uint8_t(0), uint8_t(0)}) save.WriteValue(flag);
  save.EndChunk();
  return save.Bytes();
}

// A node with these slots: object, material, then one per child.
inline FileObject NodeObject(const char* name, std::vector<int> refs, bool root = false) {
  const int children = int(refs.size()) - 2;
  return {BASENODE_CLASS_ID, Class_ID(0x5A480010, 0), std::move(refs), NodeData(name, children, root)};
}
