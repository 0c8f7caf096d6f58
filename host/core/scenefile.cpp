#include "scenefile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <io.h>
#include <stdexcept>
#include <map>
#include <memory>
#include <new>

#include "classdesc.h"
#include "coreinterface.h"
#include "filewrite.h"
#include "hold.h"
#include "isave.h"
#include "mtl.h"
#include "notify.h"
#include "refkeeper.h"
#include "refmonitor.h"
#include "inode.h"
#include "iparamb2.h"
#include "whole_file.h"

namespace {

enum : unsigned short {
  kHeaderChunk = 0x5A01,
  kObjectChunk = 0x5A10,
  kClassChunk = 0x5A11,
  kRefsChunk = 0x5A12,
  kDataChunk = 0x5A13,
  kMtlNameChunk = 0x5A14,  // the name of a material or map, which the host keeps for it
  kIndirectRefsChunk = 0x5A15,  // links a maker keeps outside its reference slots
};
constexpr uint32_t kMagic = 0x4353485A;  // "ZHSC"
// 2: relative file names start in the scene file's folder; 1 stored them as the saving run
// named them.
constexpr uint32_t kVersion = 2;
constexpr uint32_t kFirstVersion = 1;
// The format of what the objects hold, beside the header's version: an empty chunk whose id
// carries the number, first in the first object's data. Readers that know no mark pass over
// an empty chunk of an id they do not know, so files marked 3 still read in builds made before
// the mark (the header stays at version 2). A build meets a newer number in a file written by a
// newer zhost, whose objects may hold chunks it cannot read: it refuses it as such, never as
// damaged. 3: standard materials may hold the ambient lock chunk. Files without the mark are
// of the formats before (1 and 2, as their version says).
constexpr unsigned short kFormatMarkChunk = 0x5B00;  // | the format, 0 to 255
constexpr unsigned short kFormatMarkMask = 0xFF00;
constexpr uint32_t kFormat = 3;
constexpr uint32_t kFirstMarkedFormat = 3;
constexpr size_t kChunkHeader = 6;

void Fail(std::wstring* error, const std::wstring& text) {
  if (error) *error = text;
}

// Every object reachable from the roots, each once, in a stable order.
std::vector<ReferenceTarget*> Collect(const std::vector<ReferenceTarget*>& roots) {
  std::vector<ReferenceTarget*> order;
  std::map<ReferenceTarget*, bool> seen;
  std::vector<ReferenceTarget*> stack(roots.rbegin(), roots.rend());
  while (!stack.empty()) {
    ReferenceTarget* t = stack.back();
    stack.pop_back();
    if (!t || seen[t]) continue;
    seen[t] = true;
    order.push_back(t);
    for (int i = t->NumRefs() - 1; i >= 0; --i)
      if (ReferenceTarget* r = t->GetReference(i)) stack.push_back(r);
  }
  return order;
}

// "(class 0xSUPER, 0xA, 0xB)" for messages.
std::wstring ClassText(ReferenceTarget* t) {
  wchar_t text[64];
  _snwprintf(text, 63, L"(class 0x%lx, 0x%08lx, 0x%08lx)", (unsigned long)t->SuperClassID(),
             (unsigned long)t->ClassID().PartA(), (unsigned long)t->ClassID().PartB());
  text[63] = 0;
  return text;
}

// An object whose references lead back to it, or -1.
int FindLoop(const std::vector<std::vector<int>>& refs) {
  enum : char { kNew, kOnPath, kDone };
  std::vector<char> state(refs.size(), kNew);
  std::vector<std::pair<int, size_t>> path;  // object, next reference to follow
  for (int start = 0; start < int(refs.size()); ++start) {
    if (state[start] != kNew) continue;
    state[start] = kOnPath;
    path.push_back({start, 0});
    while (!path.empty()) {
      auto& [at, next] = path.back();
      if (next == refs[at].size()) {
        state[at] = kDone;
        path.pop_back();
        continue;
      }
      const int to = refs[at][next++];
      if (to < 0 || state[to] == kDone) continue;
      if (state[to] == kOnPath) return to;
      state[to] = kOnPath;
      path.push_back({to, 0});
    }
  }
  return -1;
}

// The reference slots that the object's class keeps its parameter blocks in, each with the
// block's descriptor. A block slot takes only a block of that descriptor: the owner reads
// the block by its own parameter table.
std::map<int, ParamBlockDesc2*> BlockSlots(ReferenceTarget* owner) {
  std::map<int, ParamBlockDesc2*> slots;
  auto* cd = dynamic_cast<ClassDesc2*>(GetClassRegistry().Find(owner->SuperClassID(), owner->ClassID()));
  for (int b = 0; cd && b < cd->NumParamBlockDescs(); ++b)
    if (ParamBlockDesc2* d = cd->GetParamBlockDesc(b); d && (d->Flags() & P_AUTO_CONSTRUCT))
      slots[d->OwnerRefNo()] = d;
  return slots;
}

// "object 3 (class ...) refused object 7 (class ...) as its reference 2", for messages.
std::wstring RefusalText(int i, ReferenceTarget* maker, int j, ReferenceTarget* target,
                         const wchar_t* what, int k) {
  return L"damaged scene file: object " + std::to_wstring(i) + L" " + ClassText(maker) +
         L" refused object " + std::to_wstring(j) + L" " + ClassText(target) + L" as its " + what +
         L" " + std::to_wstring(k);
}

// Hands each maker its indirect links once the references are whole, before the post-load
// callbacks. A link is restored only to an object the roots reach through references: the
// rest goes when the loader lets go of it, and a link must not outlive its target. A link
// the maker refuses (it would make a loop) fails the load with the reason.
bool RestoreIndirectReferences(const std::vector<ReferenceTarget*>& objects,
                               const std::vector<std::vector<int>>& refs,
                               const std::vector<std::vector<int>>& indirect,
                               const std::vector<int>& rootIndex, std::wstring& refusal) {
  std::vector<bool> reached(objects.size(), false);
  std::vector<int> stack;
  for (int r : rootIndex)
    if (r >= 0 && !reached[r]) {
      reached[r] = true;
      stack.push_back(r);
    }
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    for (int to : refs[at])
      if (to >= 0 && !reached[to]) {
        reached[to] = true;
        stack.push_back(to);
      }
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    if (indirect[i].empty() || !reached[i]) continue;
    auto* maker = dynamic_cast<IIndirectReferenceMaker*>(objects[i]);
    if (!maker) continue;
    const int n = std::min(int(indirect[i].size()), maker->NumIndirectRefs());
    for (int k = 0; k < n; ++k) {
      const int j = indirect[i][k];
      if (j < 0 || !reached[j]) continue;
      maker->SetIndirectReference(k, objects[j]);
      if (maker->GetIndirectReference(k) != objects[j]) {
        refusal = RefusalText(int(i), objects[i], j, objects[j], L"indirect reference", k);
        return false;
      }
    }
  }
  return true;
}

// The format mark at the start of the first object's data, looked for in the bytes before
// any object is made: 0 when there is none, else the chunk's id.
unsigned short FormatMarkAt(const std::string& bytes, size_t pos) {
  auto chunk = [&](size_t at, unsigned short& id, uint32_t& length) {
    if (at + kChunkHeader > bytes.size()) return false;
    std::memcpy(&id, &bytes[at], 2);
    std::memcpy(&length, &bytes[at + 2], 4);
    return length >= kChunkHeader && length <= bytes.size() - at;
  };
  unsigned short id = 0;
  uint32_t length = 0;
  if (!chunk(pos, id, length) || id != kObjectChunk) return 0;
  const size_t end = pos + length;
  for (size_t at = pos + kChunkHeader; chunk(at, id, length) && at + length <= end; at += length)
    if (id == kDataChunk) {
      unsigned short mark = 0;
      uint32_t size = 0;
      if (chunk(at + kChunkHeader, mark, size) && at + kChunkHeader + size <= at + length &&
          (mark & kFormatMarkMask) == kFormatMarkChunk && size == kChunkHeader)
        return mark;
      return 0;
    }
  return 0;
}

// "written by a newer zhost (...)" for a file whose version or format this build cannot read.
std::wstring NewerText(const std::wstring& what, uint32_t number, uint32_t newest) {
  return L"written by a newer zhost (scene file " + what + L" " + std::to_wstring(number) +
         L"; this zhost reads " + what + L"s up to " + std::to_wstring(newest) + L")";
}

}  // namespace

std::wstring FolderOfPath(const std::wstring& path) { return whole_file::FolderOf(path); }

bool SaveReferenceGraph(const std::vector<ReferenceTarget*>& roots, std::string& bytes,
                        std::wstring* error, const std::wstring& sceneFolder) {
  const std::vector<ReferenceTarget*> objects = Collect(roots);
  std::map<ReferenceTarget*, int> index;
  for (int i = 0; i < int(objects.size()); ++i) index[objects[i]] = i;

  MemSave save;
  save.SetSceneFolder(sceneFolder);
  save.BeginChunk(kHeaderChunk);
  save.WriteValue(kMagic);
  save.WriteValue(kVersion);
  save.WriteValue(int(objects.size()));
  save.WriteValue(int(roots.size()));
  for (ReferenceTarget* r : roots) save.WriteValue(r ? index[r] : -1);
  save.EndChunk();

  for (ReferenceTarget* t : objects) {
    save.BeginChunk(kObjectChunk);
    save.BeginChunk(kClassChunk);
    save.WriteValue(uint32_t(t->SuperClassID()));
    save.WriteValue(uint32_t(t->ClassID().PartA()));
    save.WriteValue(uint32_t(t->ClassID().PartB()));
    save.EndChunk();
    save.BeginChunk(kRefsChunk);
    const int n = t->NumRefs();
    save.WriteValue(n);
    for (int i = 0; i < n; ++i) {
      ReferenceTarget* r = t->GetReference(i);
      save.WriteValue(r ? index[r] : -1);
    }
    save.EndChunk();
    // Indirect links keep nothing alive, so only targets the references save anyway are
    // written; the others are saved as none.
    if (auto* ind = dynamic_cast<IIndirectReferenceMaker*>(t)) {
      const int m = std::max(ind->NumIndirectRefs(), 0);
      save.BeginChunk(kIndirectRefsChunk);
      save.WriteValue(m);
      for (int i = 0; i < m; ++i) {
        ReferenceTarget* r = ind->GetIndirectReference(i);
        const auto at = r ? index.find(r) : index.end();
        save.WriteValue(at != index.end() && ind->ShouldPersistIndirectRef(r) ? at->second : -1);
      }
      save.EndChunk();
    }
    if (auto* m = dynamic_cast<MtlBase*>(t)) {
      save.BeginChunk(kMtlNameChunk);
#ifdef UNICODE
      save.WriteWString(m->GetName().c_str());
#else
      save.WriteCString(m->GetName().c_str());
#endif
      save.EndChunk();
    }
    save.BeginChunk(kDataChunk);
    if (t == objects.front()) {
      save.BeginChunk(kFormatMarkChunk | kFormat);
      save.EndChunk();
    }
    const IOResult r = t->Save(&save);
    save.EndChunk();
    save.EndChunk();
    if (r != IO_OK) {
      Fail(error, L"an object of class (" + std::to_wstring(t->ClassID().PartA()) + L", " +
                      std::to_wstring(t->ClassID().PartB()) + L") could not be saved");
      return false;
    }
  }
  bytes = save.Bytes();
  return true;
}

bool LoadReferenceGraph(const std::string& bytes, std::vector<ReferenceTarget*>& roots,
                        std::wstring* error, const std::wstring& sceneFolder) {
  roots.clear();
  HoldSuspend suspend;  // loading is not an edit
  MemLoad load(bytes);

  uint32_t magic = 0, version = 0;
  int count = 0, rootCount = 0;
  std::vector<int> rootIndex;
  if (load.OpenChunk() != IO_OK || load.CurChunkID() != kHeaderChunk ||
      load.ReadValue(magic) != IO_OK || magic != kMagic || load.ReadValue(version) != IO_OK ||
      load.ReadValue(count) != IO_OK || load.ReadValue(rootCount) != IO_OK) {
    Fail(error, L"not a scene file");
    return false;
  }
  if (version > kVersion) {
    Fail(error, NewerText(L"version", version, kVersion));
    return false;
  }
  if (version < kFirstVersion) {
    Fail(error, L"damaged scene file header: version " + std::to_wstring(version) + L" was never written");
    return false;
  }
  load.SetSceneFolder(sceneFolder, version >= 2);
  if (count < 0 || rootCount < 0 || size_t(count) > bytes.size() || size_t(rootCount) > bytes.size()) {
    Fail(error, L"damaged scene file header");
    return false;
  }
  for (int i = 0; i < rootCount; ++i) {
    int r = -1;
    if (load.ReadValue(r) != IO_OK || r < -1 || r >= count) {
      Fail(error, L"damaged scene file header");
      return false;
    }
    rootIndex.push_back(r);
  }
  load.CloseChunk();
  // A root count lowered leaves roots unread, which would be lost without a word.
  if (!load.Damage().empty()) {
    Fail(error, L"damaged scene file header: " + load.Damage());
    return false;
  }
  // Known before anything is made: what a newer format holds is not read at all.
  const unsigned short mark = count > 0 ? FormatMarkAt(bytes, load.Offset()) : 0;
  if (mark) {
    const uint32_t format = mark & ~kFormatMarkMask;
    if (format > kFormat) {
      Fail(error, NewerText(L"format", format, kFormat));
      return false;
    }
    if (format < kFirstMarkedFormat) {
      Fail(error, L"damaged scene file: format mark " + std::to_wstring(format) + L" was never written");
      return false;
    }
  }

  // Everything made here but the roots is kept by the keeper until the graph is whole, so
  // what nothing references goes when the keeper lets go. The roots are never kept: they
  // must survive, unreferenced, for the caller. On failure every object first drops its
  // references, so each is deleted exactly once.
  // The count is bounded only by the file's size: a damaged one can ask for more than a
  // 32-bit host can give, which is a damaged file, not the end of the program.
  std::unique_ptr<RefKeeper> keeping;
  std::vector<ReferenceTarget*> objects;
  std::vector<bool> isRoot;
  std::vector<std::vector<int>> refs;
  std::vector<std::vector<int>> indirect;
  try {
    keeping = std::make_unique<RefKeeper>(count);
    objects.assign(count, nullptr);
    isRoot.assign(count, false);
    refs.resize(count);
    indirect.resize(count);
  } catch (const std::bad_alloc&) {
    Fail(error, L"damaged scene file header: " + std::to_wstring(count) +
                    L" objects are more than this program can hold");
    return false;
  }
  RefKeeper& keeper = *keeping;
  for (int r : rootIndex)
    if (r >= 0) isRoot[r] = true;
  auto fail = [&](const std::wstring& text) {
    // The roots join the others in the keeper, so that each object goes exactly once, when
    // the keeper lets go, whoever referenced it.
    for (int i = 0; i < count; ++i)
      if (objects[i]) keeper.Keep(i, objects[i]);
    for (ReferenceTarget* t : objects)
      if (t) t->DeleteAllRefsFromMe();
    for (int i = 0; i < count; ++i) keeper.Keep(i, nullptr);
    Fail(error, text);
    return false;
  };

  for (int i = 0; i < count; ++i) {
    if (load.OpenChunk() != IO_OK || load.CurChunkID() != kObjectChunk)
      return fail(L"the scene file ends early (object " + std::to_wstring(i) + L")");
    bool haveClass = false, haveRefs = false, haveData = false;
    std::vector<unsigned short> seen;
    // "object 3 (class ...)" for messages.
    auto object = [&] {
      return L"object " + std::to_wstring(i) + (objects[i] ? L" " + ClassText(objects[i]) : std::wstring());
    };
    while (load.OpenChunk() == IO_OK) {
      const unsigned short id = load.CurChunkID();
      // The object's data comes last and each chunk once: a data chunk whose length was cut
      // to its header leaves the object's own chunks here, where they would pass unread.
      const bool known = id == kClassChunk || id == kRefsChunk || id == kIndirectRefsChunk ||
                         id == kMtlNameChunk || id == kDataChunk;
      if (!known || haveData || std::find(seen.begin(), seen.end(), id) != seen.end()) {
        wchar_t where[64];
        _snwprintf(where, 63, L" (id 0x%04x at byte %llu)", unsigned(id),
                   (unsigned long long)load.ChunkStart());
        where[63] = 0;
        return fail(L"damaged scene file: object " + std::to_wstring(i) +
                    (objects[i] ? L" " + ClassText(objects[i]) : std::wstring()) +
                    L" has a chunk outside its data" + where);
      }
      seen.push_back(id);
      if (id == kClassChunk) {
        uint32_t s = 0, a = 0, b = 0;
        if (load.ReadValue(s) != IO_OK || load.ReadValue(a) != IO_OK || load.ReadValue(b) != IO_OK)
          return fail(L"damaged class of object " + std::to_wstring(i));
        Animatable* made = GetClassRegistry().Create(s, Class_ID(a, b), true);
        auto* target = dynamic_cast<ReferenceTarget*>(made);
        if (!target) {
          if (made) made->DeleteThis();
          wchar_t text[128];
          _snwprintf(text, 127, L"unknown class (0x%lx, 0x%08lx, 0x%08lx) of object %d",
                     (unsigned long)s, (unsigned long)a, (unsigned long)b, i);
          text[127] = 0;
          return fail(text);
        }
        objects[i] = target;
        if (!isRoot[i]) keeper.Keep(i, target);
        haveClass = true;
      } else if (id == kRefsChunk) {
        int n = 0;
        if (load.ReadValue(n) != IO_OK || !load.CountFits(n))
          return fail(L"damaged references of object " + std::to_wstring(i));
        refs[i].resize(n);
        for (int& r : refs[i])
          if (load.ReadValue(r) != IO_OK || r < -1 || r >= count)
            return fail(L"damaged references of object " + std::to_wstring(i));
        haveRefs = true;
      } else if (id == kIndirectRefsChunk) {
        int n = 0;
        if (load.ReadValue(n) != IO_OK || !load.CountFits(n))
          return fail(L"damaged indirect references of object " + std::to_wstring(i));
        indirect[i].resize(n);
        for (int& r : indirect[i])
          if (load.ReadValue(r) != IO_OK || r < -1 || r >= count)
            return fail(L"damaged indirect references of object " + std::to_wstring(i));
      } else if (id == kMtlNameChunk) {
        MSTR name;
        auto* m = dynamic_cast<MtlBase*>(objects[i]);
#ifdef UNICODE
        if (!m || load.ReadWString(name) != IO_OK)
#else
        if (!m || load.ReadCString(name) != IO_OK)
#endif
          return fail(L"damaged name of object " + std::to_wstring(i));
        m->SetName(name);
      } else if (id == kDataChunk) {
        const size_t at = load.ChunkStart();
        if (i == 0 && mark) {
          load.OpenChunk();
          load.CloseChunk();
        }
        load.TakeLoadProblem();
        if (!objects[i] || objects[i]->Load(&load) != IO_OK) {
          // What the object said is wrong, and where its data lies in the file.
          const std::wstring why = load.TakeLoadProblem();
          // "(class ...; its data at byte N)"
          std::wstring what = objects[i] ? ClassText(objects[i]) : L"()";
          what.insert(what.size() - 1, (objects[i] ? L"; " : L"") + std::wstring(L"its data at byte ") +
                                           std::to_wstring(at));
          return fail(L"damaged scene file: object " + std::to_wstring(i) + L" could not be loaded " +
                      what + (why.empty() ? std::wstring() : L": " + why));
        }
        haveData = true;
      }
      load.CloseChunk();
      if (load.Damaged()) break;
      if (!load.Damage().empty()) return fail(L"damaged scene file: " + object() + L": " + load.Damage());
    }
    load.CloseChunk();
    // A chunk list ends quietly at bytes that are no whole chunk: whatever followed them
    // (keys, a whole object's data) would be lost without a word.
    if (load.Damaged())
      return fail(L"damaged scene file: a chunk of object " + std::to_wstring(i) +
                  (objects[i] ? L" " + ClassText(objects[i]) : std::wstring()) +
                  L" does not fit the chunk around it");
    if (!load.Damage().empty()) return fail(L"damaged scene file: " + object() + L": " + load.Damage());
    if (!haveClass || !haveRefs || !haveData)
      return fail(L"object " + std::to_wstring(i) + L" is incomplete");
  }
  // The file ends with its last object: anything after it (a second copy, stray bytes) is
  // damage, not something to pass over.
  if (const size_t end = load.Offset(); load.OpenChunk() == IO_OK || load.Damaged())
    return fail(L"damaged scene file: " + std::to_wstring(bytes.size() - end) +
                L" bytes after the last object (at byte " + std::to_wstring(end) + L")");

  // Objects cannot reference themselves, not even round a loop. Checked once for the whole
  // graph, so that restoring each reference need not walk what it reaches.
  const int looping = FindLoop(refs);
  if (looping >= 0)
    return fail(L"damaged scene file: the references of object " + std::to_wstring(looping) + L" loop");
  {
    LoopChecksRuledOut checked;
    for (int i = 0; i < count; ++i) {
      const std::map<int, ParamBlockDesc2*> blockSlots = BlockSlots(objects[i]);
      for (int k = 0; k < int(refs[i].size()); ++k) {
        const int j = refs[i][k];
        if (j < 0) continue;
        // Each object takes only the classes it can use in each slot, and a block slot only
        // a block of its own descriptor.
        const auto block = blockSlots.find(k);
        if ((block != blockSlots.end() && !AsParamBlock(objects[j], block->second)) ||
            objects[i]->ReplaceReference(k, objects[j]) != REF_SUCCEED)
          return fail(RefusalText(i, objects[i], j, objects[j], L"reference", k));
      }
    }
  }
  for (int i = 0; i < count; ++i)
    if (auto* node = dynamic_cast<INode*>(objects[i]))
      for (int c = 0; c < node->NumberOfChildren(); ++c)
        if (!node->GetChildNode(c))
          return fail(L"damaged scene file: child " + std::to_wstring(c) + L" of node " +
                      std::to_wstring(i) + L" is missing");
  std::wstring refusal;
  if (!RestoreIndirectReferences(objects, refs, indirect, rootIndex, refusal)) return fail(refusal);
  load.RunPostLoadCallbacks();

  for (int r : rootIndex) roots.push_back(r >= 0 ? objects[r] : nullptr);
  for (int i = 0; i < count; ++i) keeper.Keep(i, nullptr);  // unreferenced leftovers go
  return true;
}

// ---------------------------------------------------------------------------------------
// files

bool ReadFileBytes(const wchar_t* path, std::string& bytes) {
  if (!path) return false;
  FILE* f = _wfopen(path, L"rb");
  // Another run writing the file over holds it alone for a moment: it is waited for.
  for (int waited = 0; !f && GetLastError() == ERROR_SHARING_VIOLATION && waited < 3000; waited += 20) {
    Sleep(20);
    f = _wfopen(path, L"rb");
  }
  if (!f) return false;
  // What the file system says the file holds and no more: a device or a file that keeps
  // growing would otherwise be read without end.
  const long long size = _filelengthi64(_fileno(f));
  bool ok = size >= 0;
  if (ok) {
    const size_t start = bytes.size();
    try {
      bytes.resize(start + size_t(size));
    } catch (const std::exception&) {
      ok = false;
    }
    if (ok) {
      const size_t got = fread(bytes.data() + start, 1, size_t(size), f);
      bytes.resize(start + got);
      ok = got == size_t(size) && !ferror(f);
    }
  }
  fclose(f);
  return ok;
}

bool WriteFileBytes(const wchar_t* path, const std::string& bytes) {
  return WriteWholeFile(path, bytes.data(), bytes.size()) == 0;
}

bool SaveSceneFile(const wchar_t* path, std::wstring* error) {
  std::string bytes;
  const std::wstring folder = FolderOfPath(path ? path : L"");
  if (!SaveReferenceGraph({GetCOREInterface()->GetRootNode()}, bytes, error, folder.empty() ? L"." : folder))
    return false;
  if (!WriteFileBytes(path, bytes)) {
    Fail(error, std::wstring(L"cannot write ") + (path ? path : L""));
    return false;
  }
  return true;
}

void DropLoadedRoots(const std::vector<ReferenceTarget*>& roots) {
  HoldSuspend suspend;
  // Roots something references live on with it; a root may be named twice.
  std::vector<ReferenceTarget*> unreferenced;
  for (ReferenceTarget* r : roots)
    if (r && !r->NumDependents() &&
        std::find(unreferenced.begin(), unreferenced.end(), r) == unreferenced.end())
      unreferenced.push_back(r);
  for (ReferenceTarget* r : unreferenced) r->DeleteMe();
}

namespace {

// The loaded root's children, each checked to be a node of that root; false with the
// reason otherwise.
bool LoadedChildren(INode* loadedRoot, std::vector<INode*>& children, std::wstring* error) {
  for (int i = 0, n = loadedRoot->NumberOfChildren(); i < n; ++i) {
    INode* child = loadedRoot->GetChildNode(i);
    if (!child || child->IsRootNode() || child->GetParentNode() != loadedRoot) {
      Fail(error, L"damaged scene file: child " + std::to_wstring(i) + L" of the root node is not a node");
      return false;
    }
    children.push_back(child);
  }
  return true;
}

bool AttachToSceneRoot(const std::vector<INode*>& children, std::wstring* error) {
  HoldSuspend suspend;
  INode* root = GetCOREInterface()->GetRootNode();
  // One attach per child: the loop ends whatever each attach does.
  for (INode* child : children) {
    root->AttachChild(child);
    if (child->GetParentNode() != root) {
      Fail(error, L"a node of the scene file could not join the scene");
      return false;
    }
  }
  return true;
}

bool MergeBytes(const std::string& bytes, const std::wstring& folder, std::wstring* error) {
  std::vector<ReferenceTarget*> roots;
  if (!LoadReferenceGraph(bytes, roots, error, folder)) return false;
  auto* loadedRoot = roots.empty() ? nullptr : dynamic_cast<INode*>(roots[0]);
  std::vector<INode*> children;
  bool merged = false;
  if (!loadedRoot)
    Fail(error, L"the scene file has no root node");
  else if (LoadedChildren(loadedRoot, children, error))
    merged = AttachToSceneRoot(children, error);
  DropLoadedRoots(roots);
  return merged;
}

}  // namespace

bool AdoptLoadedNodes(INode* loadedRoot, std::wstring* error) {
  // Everything is checked before the scene is emptied, so a refused file costs nothing.
  std::vector<INode*> children;
  if (!LoadedChildren(loadedRoot, children, error)) return false;
  GetCOREInterface()->ResetScene();
  return AttachToSceneRoot(children, error);
}

bool MergeSceneFile(const wchar_t* path, std::wstring* error) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) {
    Fail(error, std::wstring(L"cannot read ") + (path ? path : L""));
    return false;
  }
  // Before the file's objects exist, so that listeners can tell the scene's from the file's.
  BroadcastNotification(NOTIFY_FILE_PRE_MERGE);
  const bool merged = MergeBytes(bytes, FolderOfPath(path), error);
  BroadcastNotification(NOTIFY_FILE_POST_MERGE);
  return merged;
}

bool LoadSceneFile(const wchar_t* path, std::wstring* error) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) {
    Fail(error, std::wstring(L"cannot read ") + (path ? path : L""));
    return false;
  }
  std::vector<ReferenceTarget*> roots;
  if (!LoadReferenceGraph(bytes, roots, error, FolderOfPath(path))) return false;
  auto* loadedRoot = roots.empty() ? nullptr : dynamic_cast<INode*>(roots[0]);
  if (!loadedRoot) {
    DropLoadedRoots(roots);
    Fail(error, L"the scene file has no root node");
    return false;
  }
  const bool adopted = AdoptLoadedNodes(loadedRoot, error);
  DropLoadedRoots(roots);
  return adopted;
}
