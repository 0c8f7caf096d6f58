// Scene files written byte by byte: each field of the header and of an object's chunks at its
// bounds, the format mark where it lies at the file's very end, and what the entry points
// refuse. A damaged file fails with its reason and leaves the scene as it was.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../import_swap.h"
#include "control.h"
#include "hostmaps.h"
#include "mtl.h"
#include "scene_file_bytes.h"
#include "scenefile.h"

namespace {

std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string I32(int v) { return U32(uint32_t(v)); }

std::string Chunk(unsigned short id, const std::string& bytes) {
  return std::string(reinterpret_cast<const char*>(&id), 2) + U32(uint32_t(6 + bytes.size())) + bytes;
}

std::string Header(int count, const std::vector<int>& roots) {
  std::string h = U32(0x4353485A) + U32(2) + I32(count) + I32(int(roots.size()));
  for (int r : roots) h += I32(r);
  return Chunk(0x5A01, h);
}
std::string ClassChunk(SClass_ID s, Class_ID id) {
  return Chunk(0x5A11, U32(uint32_t(s)) + U32(uint32_t(id.PartA())) + U32(uint32_t(id.PartB())));
}
std::string RefsChunk(const std::vector<int>& refs) {
  std::string r = I32(int(refs.size()));
  for (int i : refs) r += I32(i);
  return Chunk(0x5A12, r);
}
std::string Object(const std::string& chunks) { return Chunk(0x5A10, chunks); }

const std::string kNodeClass = ClassChunk(BASENODE_CLASS_ID, Class_ID(0x5A480010, 0));
const std::string kCtrlClass = ClassChunk(CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID);
const std::string kRoot = Object(kNodeClass + RefsChunk({-1, -1}) + Chunk(0x5A13, NodeData("Root", 0, true)));

std::string Patched(std::string bytes, size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}

// The error of loading bytes, empty when they loaded; the roots loaded go again.
std::string LoadErrorCountingRoots(const std::string& bytes, size_t* roots = nullptr) {
  std::vector<ReferenceTarget*> loaded;
  std::wstring error;
  const bool ok = LoadReferenceGraph(bytes, loaded, &error);
  if (roots) *roots = loaded.size();
  DropLoadedRoots(loaded);
  if (ok) return std::string();
  return error.empty() ? "(no message)" : std::string(error.begin(), error.end());
}

// Whether the heap is whole: a write one past a table of the loader lands in its bookkeeping.
bool HeapWhole() { return _heapchk() == _HEAPOK; }

// The header of a file of one root node: magic at byte 6, version at 10, object count at 14,
// root count at 18, the root at 22.
TEST(SceneFileBounds, HeaderFieldsAtTheirBounds) {
  const std::string good = Header(1, {0}) + kRoot;
  ASSERT_EQ(LoadErrorCountingRoots(good), "");
  const int size = int(good.size());
  const struct {
    const char* what;
    std::string bytes;
    std::string error;
  } table[] = {
      {"a header chunk of another id", Patched(good, 0, std::string("\x02\x5A", 2)), "not a scene file"},
      {"another magic", Patched(good, 6, U32(0x4353485B)), "not a scene file"},
      {"an object count of -1", Patched(good, 14, I32(-1)), "damaged scene file header"},
      {"an object count of 0 (the root past it)", Patched(good, 14, I32(0)), "damaged scene file header"},
      {"an object count of 2", Patched(good, 14, I32(2)), "the scene file ends early (object 1)"},
      {"an object count of the file's bytes less one", Patched(good, 14, I32(size - 1)), "the scene file ends early (object 1)"},
      {"an object count of the file's bytes", Patched(good, 14, I32(size)), "the scene file ends early (object 1)"},
      {"an object count past the file's bytes", Patched(good, 14, I32(size + 1)), "damaged scene file header"},
      {"a root count of -1", Patched(good, 18, I32(-1)), "damaged scene file header"},
      {"a root count of 0 (a root unread)", Patched(good, 18, I32(0)),
       "damaged scene file header: chunk 0x5a01 holds 4 bytes its reader did not take (at byte 22)"},
      {"a root count of 2 (one root written)", Patched(good, 18, I32(2)), "damaged scene file header"},
  };
  for (const auto& row : table) EXPECT_EQ(LoadErrorCountingRoots(row.bytes), row.error) << row.what;

  // The header cut after each of its fields: only a whole one (with no roots) reads.
  const std::string fields = U32(0x4353485A) + U32(2) + I32(1) + I32(0);
  for (size_t kept : {0, 4, 8, 12, 16}) {
    size_t roots = 99;
    EXPECT_EQ(LoadErrorCountingRoots(Chunk(0x5A01, fields.substr(0, kept)) + kRoot, &roots), kept < 16 ? "not a scene file" : "")
        << kept << " bytes of the header";
    if (kept == 16) {
      EXPECT_EQ(roots, 0u);
    }
  }  EXPECT_TRUE(HeapWhole());
}

// The host library's allocations of 4 MB or more refused, as a 32-bit host's would be long
// before a count the file's size allows.
void* RefusingNew(size_t size) {
  if (size >= (size_t(4) << 20)) throw std::bad_alloc();
  return ::operator new(size);
}

TEST(SceneFileBounds, ACountNoTableCanHoldIsRefusedAsDamage) {
  const HMODULE host = GetModuleHandleW(L"zhostcore.dll");
  ASSERT_NE(host, nullptr);
  ImportSwap swap(host, "libstdc++-6.dll", sizeof(void*) == 8 ? "_Znwy" : "_Znwj",
                  reinterpret_cast<void*>(&RefusingNew));
  ASSERT_TRUE(swap.ok()) << "the host library does not import operator new";
  // A million objects named, a million bytes beside them: the count passes the size check.
  const std::string good = Header(1, {0}) + kRoot;
  const std::string padding(1000000, '\0');
  const struct {
    int count;
    const char* error;
  } table[] = {
      {1000, "the scene file ends early (object 1)"},
      {1000000, "damaged scene file header: 1000000 objects are more than this program can hold"},
  };
  for (const auto& row : table) EXPECT_EQ(LoadErrorCountingRoots(Patched(good, 14, I32(row.count)) + padding), row.error) << row.count;
  EXPECT_TRUE(HeapWhole());
}

// The second object of a file (after a root node) made chunk by chunk; the byte positions a
// message names are where its chunk lies.
TEST(SceneFileBounds, AnObjectsChunksAtTheirBounds) {
  const std::string before = Header(2, {0, 1}) + kRoot;
  const size_t at = before.size() + 6;  // the object's first chunk
  const std::string refs = RefsChunk({}), data = Chunk(0x5A13, "");
  auto ctrl = [&](const std::string& refsChunk) { return Object(kCtrlClass + refsChunk + data); };
  const std::string classOf = "object 1 (class 0x9000, 0x5a480020, 0x00000000)";
  const struct {
    const char* what;
    std::string object;
    std::string error;
  } table[] = {
      {"whole", ctrl(refs), ""},
      {"a reference of -1 (none)", ctrl(RefsChunk({-1})), ""},
      {"a reference of -2", ctrl(RefsChunk({-2})), "damaged references of object 1"},
      {"a reference to itself (the last object)", ctrl(RefsChunk({1})), "damaged scene file: the references of object 1 loop"},
      {"a reference one past the last object", ctrl(RefsChunk({2})), "damaged references of object 1"},
      {"a reference two past the last object", ctrl(RefsChunk({3})), "damaged references of object 1"},
      {"a reference count of -1", ctrl(Chunk(0x5A12, I32(-1))), "damaged references of object 1"},
      {"a reference count one more than written", ctrl(Chunk(0x5A12, I32(2) + I32(-1))), "damaged references of object 1"},
      {"a reference count cut short", ctrl(Chunk(0x5A12, std::string("\x01\x00", 2))), "damaged references of object 1"},
      {"no references chunk", Object(kCtrlClass + data), "object 1 is incomplete"},
      {"a class cut to two parts",
       Object(Chunk(0x5A11, U32(CTRL_CLASS_ID) + U32(LINEAR_CONTROL_CLASS_ID.PartA())) + refs + data),
       "damaged class of object 1"},
      {"a class cut to one part", Object(Chunk(0x5A11, U32(CTRL_CLASS_ID)) + refs + data), "damaged class of object 1"},
      {"an empty class chunk", Object(Chunk(0x5A11, "") + refs + data), "damaged class of object 1"},
      {"a class no one knows", Object(ClassChunk(CTRL_CLASS_ID, Class_ID(0x7E57FFFF, 0)) + refs + data),
       "unknown class (0x9000, 0x7e57ffff, 0x00000000) of object 1"},
      {"no class chunk", Object(refs + data),
       "damaged scene file: object 1 could not be loaded (its data at byte " + std::to_string(at + 10) + ")"},
      {"a name on what is no material", Object(kCtrlClass + refs + Chunk(0x5A14, U32(1) + std::string("x\0", 2)) + data),
       "damaged name of object 1"},
      {"a chunk of an id no object holds", Object(kCtrlClass + refs + Chunk(0x5A16, "") + data),
       "damaged scene file: " + classOf + " has a chunk outside its data (id 0x5a16 at byte " +
           std::to_string(at + 18 + 10) + ")"},
      {"an object chunk of another id", Chunk(0x5A1F, kCtrlClass + refs + data), "the scene file ends early (object 1)"},
      // The first damage is the one named, whatever follows it.
      {"bytes left in the class chunk, then a damaged count",
       Object(Chunk(0x5A11, U32(CTRL_CLASS_ID) + U32(LINEAR_CONTROL_CLASS_ID.PartA()) + U32(0) + "zz") +
              Chunk(0x5A12, I32(-1)) + data),
       "damaged scene file: " + classOf + ": chunk 0x5a11 holds 2 bytes its reader did not take (at byte " +
           std::to_string(at + 18) + ")"},
  };
  for (const auto& row : table) EXPECT_EQ(LoadErrorCountingRoots(before + row.object), row.error) << row.what;

  // A loop through the first object: the root its own child.
  const std::string loop =
      Header(1, {0}) + Object(kNodeClass + RefsChunk({-1, -1, 0}) + Chunk(0x5A13, NodeData("Root", 1, true)));
  EXPECT_EQ(LoadErrorCountingRoots(loop), "damaged scene file: the references of object 0 loop");  EXPECT_TRUE(HeapWhole());
}

// The format mark of a file whose one object holds nothing but the mark: the mark is the
// file's last six bytes, its data chunk's only bytes and its object's last chunk.
TEST(SceneFileBounds, TheFormatMarkIsFoundWhereverItEndsAndOnlyThere) {
  const FileObject ctrl = {CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, {}, ""};
  const struct {
    int mark;
    const char* error;
  } table[] = {
      {-1, ""},
      {2, "damaged scene file: format mark 2 was never written"},
      {3, ""},
      {4, "written by a newer zhost (scene file format 4; this zhost reads formats up to 3)"},
  };
  for (const auto& row : table) {
    const std::string bytes = SceneFileBytes({ctrl}, {0}, 2, row.mark);
    if (row.mark >= 0) {
      ASSERT_EQ(bytes.substr(bytes.size() - 6), Chunk((unsigned short)(0x5B00 | row.mark), ""));
    }
    EXPECT_EQ(LoadErrorCountingRoots(bytes), row.error) << "mark " << row.mark;
  }
  // A mark only in the first chunk of the file's objects that is an object.
  std::string notObject = SceneFileBytes({ctrl}, {0}, 2, 4);
  const size_t object = Header(1, {0}).size();
  ASSERT_EQ(notObject.substr(object, 2), std::string("\x10\x5A", 2));
  notObject[object] = '\x1F';
  EXPECT_EQ(LoadErrorCountingRoots(notObject), "the scene file ends early (object 0)");
  // An empty chunk of another id first in the data is the object's own, passed over.
  const std::string first = SceneFileBytes(
      {{BASENODE_CLASS_ID, Class_ID(0x5A480010, 0), {-1, -1}, Chunk(0x7E00, "") + NodeData("Root", 0, true)}}, {0}, 2);
  EXPECT_EQ(LoadErrorCountingRoots(first), "");
}

// A plug-in object whose Save fails.
class CannotSave : public ReferenceTarget {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x5A5E); }
  IOResult Save(ISave*) override { return IO_ERROR; }
};

TEST(SceneFileBounds, WhatIsSavedComesBackAndAFailedSaveSaysSo) {
  Interface* ip = GetCOREInterface();
  ip->ResetScene();
  // Roots given as none come back as none, beside the others.
  std::string bytes;
  ASSERT_TRUE(SaveReferenceGraph({nullptr, ip->GetRootNode(), nullptr}, bytes));
  std::vector<ReferenceTarget*> roots;
  std::wstring error;
  ASSERT_TRUE(LoadReferenceGraph(bytes, roots, &error)) << std::string(error.begin(), error.end());
  ASSERT_EQ(roots.size(), 3u);
  EXPECT_EQ(roots[0], nullptr);
  EXPECT_NE(dynamic_cast<INode*>(roots[1]), nullptr);
  EXPECT_EQ(roots[2], nullptr);
  DropLoadedRoots(roots);
  EXPECT_TRUE(HeapWhole()) << "roots of none read without a write out of bounds";

  CannotSave object;
  std::string kept = "kept";
  error.clear();
  EXPECT_FALSE(SaveReferenceGraph({&object}, kept, &error));
  EXPECT_EQ(error, L"an object of class (32343, 23134) could not be saved");
  EXPECT_EQ(kept, "kept");
}

struct SceneFileEntries : testing::Test {
  Interface* ip = GetCOREInterface();
  std::wstring folder;
  void SetUp() override {
    ip->ResetScene();
    ip->CreateObjectNode(nullptr, _T("Before"));
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    folder = dir;
  }
  void TearDown() override { ip->ResetScene(); }
  bool SceneUntouched() {
    return ip->GetRootNode()->NumberOfChildren() == 1 && ip->GetINodeByName(_T("Before"));
  }
};

TEST_F(SceneFileEntries, LoadAndMergeRefuseWhatTheyCannotReadOrPlace) {
  const std::wstring missing = folder + L"zhost_no_such_scene.zsc";
  DeleteFileW(missing.c_str());
  const std::wstring noRoot = folder + L"zhost_scene_without_root_node.zsc";
  ASSERT_TRUE(WriteFileBytes(noRoot.c_str(), SceneFileBytes({{CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, {}, ""}}, {0}, 2)));
  const struct {
    const char* what;
    const wchar_t* path;
    std::wstring error;
  } table[] = {
      {"no name", nullptr, L"cannot read "},
      {"a missing file", missing.c_str(), L"cannot read " + missing},
      {"a file whose root is no node", noRoot.c_str(), L"the scene file has no root node"},
  };
  for (const auto& row : table) {
    std::wstring error;
    EXPECT_FALSE(LoadSceneFile(row.path, &error)) << row.what;
    EXPECT_EQ(error, row.error) << row.what;
    EXPECT_TRUE(SceneUntouched()) << row.what;
    error.clear();
    EXPECT_FALSE(MergeSceneFile(row.path, &error)) << row.what;
    EXPECT_EQ(error, row.error) << row.what;
    EXPECT_TRUE(SceneUntouched()) << row.what;
  }
  DeleteFileW(noRoot.c_str());
}

TEST_F(SceneFileEntries, ASaveThatCannotBeWrittenSaysSo) {
  const std::wstring path = folder + L"zhost_no_such_folder\\scene.zsc";
  std::wstring error;
  EXPECT_FALSE(SaveSceneFile(path.c_str(), &error));
  EXPECT_EQ(error, L"cannot write " + path);
}

// A scene saved under a bare file name lies in the current folder: the names it holds are
// stored from there, as from any other folder.
TEST_F(SceneFileEntries, ASceneNamedWithoutAFolderStoresNamesFromTheCurrentOne) {
  TCHAR temp[MAX_PATH];
  GetTempPath(MAX_PATH, temp);
  auto* map = new ImageMap();
  map->SetMapName((MSTR(temp) + _T("zhost_scene_here_map.png")).c_str());
  auto* mtl = new StdMtl();
  mtl->SetSubTexmap(0, map);
  ip->GetINodeByName(_T("Before"))->SetMtl(mtl);
  ASSERT_EQ(mtl->GetSubTexmap(0), map);
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  std::wstring error;
  const bool saved = SaveSceneFile(L"zhost_scene_here.zsc", &error);
  std::string bytes;
  const bool read = ReadFileBytes(L"zhost_scene_here.zsc", bytes);
  DeleteFileW(L"zhost_scene_here.zsc");
  SetCurrentDirectoryW(before);
  ASSERT_TRUE(saved) << std::string(error.begin(), error.end());
  ASSERT_TRUE(read);
  const std::wstring stored = L"zhost_scene_here_map.png";
  const std::string chars(reinterpret_cast<const char*>(stored.data()), stored.size() * sizeof(wchar_t));
  EXPECT_NE(bytes.find(U32(uint32_t(stored.size())) + chars), std::string::npos) << "stored by its name alone";
}

TEST_F(SceneFileEntries, AChildOfTheRootThatIsARootIsRefused) {
  const std::wstring path = folder + L"zhost_scene_root_child.zsc";
  ASSERT_TRUE(WriteFileBytes(path.c_str(), SceneFileBytes({NodeObject("Root", {-1, -1, 1}, true), NodeObject("A", {-1, -1}, true)}, {0}, 2)));
  std::wstring error;
  // Refused as the references are restored, before the root's children are looked at.
  const std::wstring refused = L"damaged scene file: object 0 (class 0x1, 0x5a480010, 0x00000000) refused object 1 "
                               L"(class 0x1, 0x5a480010, 0x00000000) as its reference 2";
  EXPECT_FALSE(LoadSceneFile(path.c_str(), &error));
  EXPECT_EQ(error, refused);
  EXPECT_TRUE(SceneUntouched());
  error.clear();
  EXPECT_FALSE(MergeSceneFile(path.c_str(), &error));
  EXPECT_EQ(error, refused);
  EXPECT_TRUE(SceneUntouched());
  DeleteFileW(path.c_str());
}

}  // namespace
