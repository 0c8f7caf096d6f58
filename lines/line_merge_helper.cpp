#include "lines/line_merge_helper.h"

#include <algorithm>
#include <unordered_set>

#include "coreinterface.h"
#include "frame/module.h"
#include "frame/strings.h"
#include "gfx.h"
#include "hold.h"
#include "isave.h"
#include "lines/line_effect.h"
#include "notify.h"
#include "renderelements.h"
#include "resource.h"

namespace {

enum : unsigned short { kChunkRefCount = 0x4000, kChunkRefMaker = 0x4001 };

// Sent by the host when the next merge must not bring line effects along.
constexpr int kNotifySkipLineMerge = 101;

class CDescZvr3HelperLineMerge : public PluginClassDesc {
 public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override {
    PluginObjectCreated = 1;
    return new Zvr3HelperLineMerge();
  }
  const TCHAR* ClassName() override { return GetString(IDS_CLASS_HELPER_LINE_MERGE); }
  SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
  Class_ID ClassID() override { return ZVR3_HELPER_LINE_MERGE_CLASS_ID; }
  const TCHAR* Category() override { return _T("Zevrin 3"); }
  const TCHAR* InternalName() override { return _T("Zevrin3_HelperLineMerge"); }
};
CDescZvr3HelperLineMerge helperDesc;

PluginClassRegistrar registrar({18, &helperDesc, {}, {}, 18});

// Left alive past the module's static objects: helpers may outlive them at unload.
std::vector<Zvr3HelperLineMerge*>& HelperList() {
  static auto* list = new std::vector<Zvr3HelperLineMerge*>();
  return *list;
}

bool skipNextMerge = false;

bool IsLineEffect(ReferenceTarget* r) {
  return r && r->SuperClassID() == RENDER_EFFECT_CLASS_ID && r->ClassID() == ZVR3_LINE_CLASS_ID;
}

// The objects of the root node and every node below it.
std::unordered_set<ReferenceTarget*> SceneObjects() {
  std::unordered_set<ReferenceTarget*> objects;
  std::vector<INode*> stack{GetCOREInterface()->GetRootNode()};
  while (!stack.empty()) {
    INode* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    if (n->GetObjectRef()) objects.insert(n->GetObjectRef());
    for (int i = n->NumberOfChildren() - 1; i >= 0; --i) stack.push_back(n->GetChildNode(i));
  }
  return objects;
}

// Before a save: every helper in the scene references every line effect, so the effects
// are saved with the helper's node.
void BindBeforeSave(void*, NotifyInfo*) {
  const std::vector<ReferenceTarget*> effects = SceneLineEffects();
  if (effects.empty()) return;
  const std::unordered_set<ReferenceTarget*> inScene = SceneObjects();
  // A copy: binding may not change the list, but a helper's deletion elsewhere could.
  const std::vector<Zvr3HelperLineMerge*> helpers = HelperList();
  for (Zvr3HelperLineMerge* h : helpers)
    if (h && inScene.count(h)) h->BindEffects(effects);
}

void ReleaseAll(void*, NotifyInfo*) {
  const std::vector<Zvr3HelperLineMerge*> helpers = HelperList();
  for (Zvr3HelperLineMerge* h : helpers)
    if (h) h->ReleaseEffects();
}

void SetSkip(void*, NotifyInfo*) { skipNextMerge = true; }

// Follows its notifications from module load to unload.
class LineMergeNotifications {
 public:
  LineMergeNotifications() {
    for (const Entry& e : kEntries) RegisterNotification(e.proc, nullptr, e.code);
  }
  ~LineMergeNotifications() {
    for (const Entry& e : kEntries) UnRegisterNotification(e.proc, nullptr, e.code);
  }

 private:
  struct Entry {
    int code;
    NOTIFYPROC proc;
  };
  static constexpr Entry kEntries[] = {{NOTIFY_FILE_PRE_SAVE, &BindBeforeSave},
                                       {NOTIFY_FILE_POST_SAVE, &ReleaseAll},
                                       {NOTIFY_FILE_POST_OPEN, &ReleaseAll},
                                       {kNotifySkipLineMerge, &SetSkip}};
};
LineMergeNotifications notifications;

// Undo never records holding or releasing, and the script recorder does not see it.
class QuietEdit {
 public:
  QuietEdit() { macroRecorder->Disable(); }
  ~QuietEdit() { macroRecorder->Enable(); }

 private:
  HoldSuspend suspend_;
};

}  // namespace

ClassDesc2* GetHelperLineMergeDesc() { return &helperDesc; }

std::vector<ReferenceTarget*> SceneLineEffects() {
  std::vector<ReferenceTarget*> effects;
  RenderEffectList* list = GetRenderEffectList();
  for (int i = 0; list && i < list->Count(); ++i)
    if (IsLineEffect(list->Get(i))) effects.push_back(list->Get(i));
  return effects;
}

// ---------------------------------------------------------------------------------------
// life

Zvr3HelperLineMerge::Zvr3HelperLineMerge() {
  std::vector<Zvr3HelperLineMerge*>& list = HelperList();
  auto empty = std::find(list.begin(), list.end(), nullptr);
  if (empty != list.end())
    *empty = this;
  else
    list.push_back(this);
}

Zvr3HelperLineMerge::~Zvr3HelperLineMerge() {
  for (Zvr3HelperLineMerge*& h : HelperList())
    if (h == this) h = nullptr;
  ReleaseEffects();
}

const std::vector<Zvr3HelperLineMerge*>& Zvr3HelperLineMerge::Helpers() { return HelperList(); }

bool Zvr3HelperLineMerge::SkipNextMerge() { return skipNextMerge; }

void Zvr3HelperLineMerge::GetClassName(MSTR& s) { s = GetString(IDS_CLASS_HELPER_LINE_MERGE); }

ReferenceTarget* Zvr3HelperLineMerge::Clone(RemapDir& remap) {
  auto* h = new Zvr3HelperLineMerge();
  BaseClone(this, h, remap);
  return h;
}

// ---------------------------------------------------------------------------------------
// references

RefTargetHandle Zvr3HelperLineMerge::GetReference(int i) {
  return i >= 0 && i < int(refs_.size()) ? refs_[i] : nullptr;
}

void Zvr3HelperLineMerge::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < int(refs_.size())) refs_[i] = target;
}

void Zvr3HelperLineMerge::BindEffects(const std::vector<ReferenceTarget*>& effects) {
  ReleaseEffects();
  QuietEdit quiet;
  refs_.assign(effects.size(), nullptr);
  for (size_t j = 0; j < effects.size(); ++j)
    if (IsLineEffect(effects[j])) ReplaceReference(int(j), effects[j]);
}

void Zvr3HelperLineMerge::ReleaseEffects() {
  {
    QuietEdit quiet;
    for (int i = int(refs_.size()) - 1; i >= 0; --i)
      if (refs_[i]) ReplaceReference(i, nullptr);
  }
  refs_.clear();
}

// ---------------------------------------------------------------------------------------
// scene file

IOResult Zvr3HelperLineMerge::Save(ISave* isave) {
  isave->BeginChunk(kChunkRefCount);
  IOResult r = isave->WriteValue(int(refs_.size()));
  isave->EndChunk();
  if (r != IO_OK) return r;
  isave->BeginChunk(kChunkRefMaker);
  r = Object::Save(isave);
  isave->EndChunk();
  return r;
}

IOResult Zvr3HelperLineMerge::Load(ILoad* iload) {
  return iload->ReadChunks([&](unsigned short id) {
    switch (id) {
      case kChunkRefCount: {
        int count = 0;
        IOResult r = iload->ReadValue(count);
        if (r != IO_OK) return r;
        // A helper refers to the line effects of one scene: a damaged count is refused
        // before it sizes the table.
        if (count < 0 || count > 100000) return IO_ERROR;
        ReleaseEffects();
        // The host restores the saved references into these empty entries.
        refs_.assign(count, nullptr);
        return IO_OK;
      }
      case kChunkRefMaker:
        return Object::Load(iload);
      default:
        return IO_OK;
    }
  });
}

// ---------------------------------------------------------------------------------------
// viewport

void Zvr3HelperLineMerge::Display(GraphicsWindow* gw, const Matrix3& objectTM,
                                  const Point3& color) {
  if (!gw) return;
  gw->setColor(color);
  gw->setTransform(objectTM);
  for (int axis = 0; axis < 3; ++axis) {
    Point3 line[2];
    line[0][axis] = -size_;
    line[1][axis] = size_;
    gw->polyline(2, line);
  }
}

Box3 Zvr3HelperLineMerge::GetLocalBoundBox() const {
  Box3 box;
  for (int axis = 0; axis < 3; ++axis)
    for (float end : {-size_, size_}) {
      Point3 p;
      p[axis] = end;
      box += p;
    }
  return box;
}

Box3 Zvr3HelperLineMerge::GetWorldBoundBox(const Matrix3& objectTM) const {
  const Box3 local = GetLocalBoundBox();
  Box3 box;
  for (int c = 0; c < 8; ++c)
    box += objectTM.PointTransform(Point3(c & 1 ? local.pmax.x : local.pmin.x,
                                          c & 2 ? local.pmax.y : local.pmin.y,
                                          c & 4 ? local.pmax.z : local.pmin.z));
  return box;
}
