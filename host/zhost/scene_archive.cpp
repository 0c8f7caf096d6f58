/*
 * Saves and loads the host's binary scene files as one reference graph with four roots in a fixed
 * order: the root node, a SettingsTarget, the effect list and the element manager. SettingsTarget
 * writes the render values in a chunk of its own and holds the camera as its one reference, so the
 * graph writer saves that node too. SettingsDesc lets the loader recreate it, which is why both
 * save and load register it first. Loading checks the roots' classes, the settings, the camera's
 * place and each map's image before anything enters the scene; only then are the nodes adopted and
 * the lists handed over.
 */
#include "scene_archive.h"

#include <cstdio>
#include <unordered_set>

#include "file_kind.h"
#include "filewrite.h"
#include "hostmaps.h"
#include "isave.h"
#include "read_problem.h"
#include "render.h"
#include "scenefile.h"
#include "text.h"

namespace {

constexpr Class_ID kSettingsClassID(0x5A480300, 0);

enum : unsigned short { kSettingsChunk = 0x0100 };
// The camera is reference 0 and the only one, so kNumRefs is 1.
enum { kCameraRef = 0, kNumRefs };

// The render settings as a reference target: values in its own chunk, the camera as its
// reference, so the file's graph carries both.
class SettingsTarget : public ReferenceTarget {
 public:
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return kSettingsClassID; }
  void GetClassName(MSTR& s) override { s = _T("Render Settings"); }

  // reference maker
  int NumRefs() override { return kNumRefs; }
  RefTargetHandle GetReference(int i) override { return i == kCameraRef ? camera : nullptr; }

  // Nine int32 values in this exact order, then background and ambient; Load reads them back by
  // position, so any change must be made in both.
  IOResult Save(ISave* isave) override {
    isave->BeginChunk(kSettingsChunk);
    const SceneRenderSettings& s = settings;
    for (int v : {s.width, s.height, s.firstFrame, s.lastFrame, s.frameRate, s.supersample,
                  int(s.effects), int(s.elements), int(s.alpha)})
      isave->WriteValue(int32_t(v));
    isave->WriteValue(s.background);
    isave->WriteValue(s.ambient);
    isave->EndChunk();
    return IO_OK;
  }

  // Chunks with other IDs are opened and skipped. After the first failed read the remaining reads
  // are skipped, the chunk is closed and the load answers IO_ERROR.
  IOResult Load(ILoad* iload) override {
    while (iload->OpenChunk() == IO_OK) {
      IOResult r = IO_OK;
      if (iload->CurChunkID() == kSettingsChunk) {
        SceneRenderSettings& s = settings;
        int32_t v[9] = {};
        for (int32_t& x : v)
          if (r == IO_OK) r = iload->ReadValue(x);
        if (r == IO_OK) r = iload->ReadValue(s.background);
        if (r == IO_OK) r = iload->ReadValue(s.ambient);
        // The flags come back as nonzero ints, matching the int(bool) writes in Save.
        s.width = v[0], s.height = v[1], s.firstFrame = v[2], s.lastFrame = v[3];
        s.frameRate = v[4], s.supersample = v[5], s.effects = v[6] != 0, s.elements = v[7] != 0;
        s.alpha = v[8] != 0;
      }
      iload->CloseChunk();
      if (r != IO_OK) return IO_ERROR;
    }
    return IO_OK;
  }

  SceneRenderSettings settings;
  INode* camera = nullptr;

 protected:
  // A target that is not a node is ignored and the previous camera stays; a null target clears it.
  void SetReference(int i, RefTargetHandle target) override {
    if (i != kCameraRef) return;
    auto* node = dynamic_cast<INode*>(target);
    if (target && !node) return;  // only a node can be the camera
    camera = node;
  }
};

class SettingsDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return new SettingsTarget(); }
  const TCHAR* ClassName() override { return _T("Render Settings"); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return kSettingsClassID; }
  const TCHAR* Category() override { return _T(""); }
  const TCHAR* InternalName() override { return _T("ZHostRenderSettings"); }
} settingsDesc;

// The places of the roots as SaveSceneArchive passes them to SaveReferenceGraph; LoadSceneArchive
// indexes the loaded roots by these.
enum { kRootNode, kSettings, kEffects, kElements };

// Climbs parents to the top; a camera whose top node is not the loaded root is outside the file's
// scene.
INode* TopNode(INode* node) {
  while (node->GetParentNode()) node = node->GetParentNode();
  return node;
}

}  // namespace

namespace {

// Calls visit for each image map reachable from starts, each once.
template <class Visit>
void ForEachImageMap(std::vector<ReferenceMaker*> open, Visit visit) {
  // The set guards against cycles and shared references, so each maker is looked at once; null
  // references are skipped.
  std::unordered_set<ReferenceMaker*> seen;
  while (!open.empty()) {
    ReferenceMaker* r = open.back();
    open.pop_back();
    if (!r || !seen.insert(r).second) continue;
    if (auto* image = dynamic_cast<ImageMap*>(r)) visit(image);
    for (int i = 0; i < r->NumRefs(); ++i) open.push_back(r->GetReference(i));
  }
}

std::vector<ReferenceMaker*> SceneStarts() {
  return {GetCOREInterface()->GetRootNode(), GetRenderEffectList(), GetRenderElementMgr()};
}

// Reads the image of each map reachable from starts, as the JSON scene's maps read theirs
// when they are given their file: answers why the first that cannot be read has none, empty
// when every named image is there.
std::string ReadImages(const std::vector<ReferenceMaker*>& starts) {
  std::string problem;
  ForEachImageMap(starts, [&](ImageMap* image) {
    // Nothing more is done once a problem is found, for maps with no file name, and for maps whose
    // LoadMapFiles succeeds.
    if (!problem.empty() || image->GetMapName().empty() || image->LoadMapFiles(0)) return;
    const std::wstring path = WideFromUtf8(Utf8FromText(image->GetMapName()));
    std::string bytes;
    // A plain file that reads fine but does not load is of an unsupported format; otherwise
    // ReadProblem tells why the file could not be read.
    const bool there = file_kind::Of(path.c_str()) == file_kind::kPlain && ReadFileBytes(path.c_str(), bytes);
    problem = "cannot read the image \"" + Utf8FromText(image->ShownName()) + "\" of the map \"" +
              Utf8FromText(image->GetName()) + "\": " +
              (there ? "it is not an image zhost reads (PNG, JPEG, BMP or TGA)" : ReadProblem(path));
  });
  return problem;
}

}  // namespace

std::vector<RunFile> SceneImageFiles() {
  std::vector<RunFile> files;
  std::unordered_set<std::wstring> named;
  ForEachImageMap(SceneStarts(), [&](ImageMap* image) {
    const std::wstring path = WideFromUtf8(Utf8FromText(image->GetMapName()));
    // The set keeps the first of several maps naming the same path, so each file is listed once in
    // the order first reached.
    if (!path.empty() && named.insert(path).second) files.push_back({path, "the image file"});
  });
  return files;
}

std::string ReadSceneImages() { return ReadImages(SceneStarts()); }

void RegisterArchiveClasses() { GetClassRegistry().Add(&settingsDesc); }

bool SaveSceneArchive(const std::wstring& path, const SceneRenderSettings& settings,
                      INode* camera, std::string& error) {
  RegisterArchiveClasses();
  // A temporary holder for this save only; ReplaceReference makes the camera part of the graph,
  // and it is deleted whether or not the save succeeded.
  auto* s = new SettingsTarget();
  s->settings = settings;
  s->ReplaceReference(kCameraRef, camera);

  BroadcastNotification(NOTIFY_FILE_PRE_SAVE);
  std::string bytes;
  std::wstring why;
  const std::wstring folder = FolderOfPath(path);
  // The roots go in kRootNode, kSettings, kEffects, kElements order; an empty folder becomes "."
  // as the base for relative file names.
  const bool saved = SaveReferenceGraph({GetCOREInterface()->GetRootNode(), s,
                                         GetRenderEffectList(), GetRenderElementMgr()},
                                        bytes, &why, folder.empty() ? L"." : folder);
  s->DeleteMe();
  BroadcastNotification(NOTIFY_FILE_POST_SAVE);
  if (!saved) {
    error = Utf8(path) + ": " + Utf8(why);
    return false;
  }
  // WriteWholeFile answers zero on success and an error code otherwise.
  if (const int e = WriteWholeFile(path.c_str(), bytes.data(), bytes.size())) {
    error = Utf8(path) + ": cannot write the file: " + WholeFileWriteReason(e);
    return false;
  }
  return true;
}

bool LoadSceneArchive(const std::wstring& path, SceneRenderSettings& settings, INode*& camera,
                      std::string& error) {
  RegisterArchiveClasses();
  // Reset first so a failed load never leaves the caller with a stale camera.
  camera = nullptr;
  std::string bytes;
  if (!ReadFileBytes(path.c_str(), bytes)) {
    error = Utf8(path) + ": cannot read the file: " + ReadProblem(path);
    return false;
  }
  BroadcastNotification(NOTIFY_FILE_PRE_OPEN);
  std::vector<ReferenceTarget*> roots;
  std::wstring why;
  if (!LoadReferenceGraph(bytes, roots, &why, FolderOfPath(path))) {
    error = Utf8(path) + ": " + Utf8(why);
    if (SceneFileKindOf(bytes) == SceneFileKind::kJson)
      error += " (it is a JSON scene: zhost render reads it, zhost save makes a binary scene of it)";
    return false;
  }
  // Pads with nulls when the file holds fewer roots, e.g. a file of only a root node, which then
  // loads with default settings and empty lists.
  roots.resize(kElements + 1, nullptr);
  auto* loadedRoot = dynamic_cast<INode*>(roots[kRootNode]);
  auto* s = dynamic_cast<SettingsTarget*>(roots[kSettings]);
  auto* effects = dynamic_cast<RenderEffectList*>(roots[kEffects]);
  auto* elements = dynamic_cast<RenderElementMgr*>(roots[kElements]);
  std::string problem;
  // The first failing check sets the problem; a missing settings, effect or element root is
  // allowed, but a present one of the wrong class is damage.
  if (!loadedRoot) problem = "the file has no root node";
  else if ((roots[kSettings] && !s) || (roots[kEffects] && !effects) || (roots[kElements] && !elements))
    problem = "damaged scene file: a top-level object is of the wrong class";
  else if (s && !(problem = SettingsProblem(s->settings)).empty())
    problem = "damaged render settings: " + problem;
  else if (s && s->camera && TopNode(s->camera) != loadedRoot)
    problem = "damaged scene file: the camera is not in the scene";
  else
    problem = ReadImages({roots.begin(), roots.end()});
  // Up to here the current scene is untouched: a failure only drops what was loaded.
  if (!problem.empty()) {
    DropLoadedRoots(roots);
    error = Utf8(path) + ": " + problem;
    return false;
  }

  // The file's nodes move under the scene's own root, as opening a file does.
  if (!AdoptLoadedNodes(loadedRoot, &why)) {
    DropLoadedRoots(roots);
    error = Utf8(path) + ": " + Utf8(why);
    return false;
  }
  // The lists go to the host before the emptied root is deleted, whatever it still holds.
  if (effects) SetRenderEffectList(effects);
  else GetRenderEffectList()->Clear();
  // A file without its own lists clears the host's, so nothing of the previous scene's effects or
  // elements remains.
  if (elements) SetRenderElementMgr(elements);
  else GetRenderElementMgr()->Clear();
  // Defaults, replaced only when the file carries a settings target.
  settings = SceneRenderSettings();
  if (s) {
    settings = s->settings;
    camera = s->camera;
  }
  DropLoadedRoots(roots);
  Interface* ip = GetCOREInterface();
  // The loaded frame rate becomes the interface's before the post-open notification runs.
  ip->SetFrameRate(settings.frameRate);
  BroadcastNotification(NOTIFY_FILE_POST_OPEN);
  return true;
}
