/*
 * Carries line effects through scene files and applies them when a file is merged. Notification
 * handlers registered at module load drive every step. Before a save, each helper that is a scene
 * object references every line effect, so the effects are written as its references; after a save
 * or open those references are dropped. Before a merge, the scene's nodes and materials are
 * snapshotted and existing helpers are marked unmerged. After it, the first helper still holding
 * effects asks what to do with each one, every helper releases, and the nodes of helpers the merge
 * brought in are deleted.
 */
#include "lines/line_merge_helper.h"

#include <algorithm>
#include <unordered_set>

#include "coreinterface.h"
#include "frame/module.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "frame/tree_helpers.h"
#include "gfx.h"
#include "hold.h"
#include "isave.h"
#include "lines/line_effect.h"
#include "lines/line_merge_dialog.h"
#include "lines/lineset.h"
#include "modifier.h"
#include "notify.h"
#include "renderelements.h"
#include "resource.h"

namespace {

// Save writes the reference count chunk before the object's own chunk, so Load sizes the table
// before the host restores the references into it.
enum : unsigned short { kChunkRefCount = 0x4000, kChunkRefMaker = 0x4001 };

// Sent by the host when the next merge must not bring line effects along.
constexpr int kNotifySkipLineMerge = 101;

using CDescZvr3HelperLineMerge = PluginObjectClassDesc<Zvr3HelperLineMerge>;
CDescZvr3HelperLineMerge helperDesc({.isPublic = true, .superClass = HELPER_CLASS_ID,
                                     .id = ZVR3_HELPER_LINE_MERGE_CLASS_ID,
                                     .name = IDS_CLASS_HELPER_LINE_MERGE,
                                     .internalName = _T("Zevrin3_HelperLineMerge"),
                                     .category = _T("Zevrin 3")});

PluginClassRegistrar registrar({18, &helperDesc, {}, {}, 18});

// Left alive past the module's static objects: helpers may outlive them at unload.
std::vector<Zvr3HelperLineMerge*>& HelperList() {
  static auto* list = new std::vector<Zvr3HelperLineMerge*>();
  return *list;
}

// Set by the skip notification and cleared at the end of AfterMerge, so it affects exactly one
// merge.
bool skipNextMerge = false;

bool IsLineEffect(ReferenceTarget* r) {
  return r && r->SuperClassID() == RENDER_EFFECT_CLASS_ID && r->ClassID() == ZVR3_LINE_CLASS_ID;
}

// The object a node's pipeline starts from: under modifiers, the one the derived objects rest on.
ReferenceTarget* BaseObjectOf(INode* n) {
  ReferenceTarget* obj = n ? n->GetObjectRef() : nullptr;
  // At most 64 levels of derived objects are followed; the object reached at that point is
  // returned as it is.
  for (int depth = 0; depth < 64; ++depth) {
    auto* derived = dynamic_cast<DerivedObject*>(obj);
    if (!derived) break;
    obj = derived->GetObjRef();
  }
  return obj;
}

// The base objects of the root node and every node below it.
std::unordered_set<ReferenceTarget*> SceneObjects() {
  std::unordered_set<ReferenceTarget*> objects;
  // Iterative depth-first walk: children are pushed last-first so they are popped in order, and
  // null children are skipped.
  std::vector<INode*> stack{GetCOREInterface()->GetRootNode()};
  while (!stack.empty()) {
    INode* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    if (ReferenceTarget* obj = BaseObjectOf(n)) objects.insert(obj);
    for (int i = n->NumberOfChildren() - 1; i >= 0; --i) stack.push_back(n->GetChildNode(i));
  }
  return objects;
}

// Before a save: every helper in the scene references every line effect, so the effects
// are saved with the helper's node.
void BindBeforeSave(void*, NotifyInfo*) {
  const std::vector<ReferenceTarget*> effects = SceneLineEffects();
  if (effects.empty()) return;
  // Helpers still alive but no longer the base object of any scene node, such as deleted ones, are
  // left unbound.
  const std::unordered_set<ReferenceTarget*> inScene = SceneObjects();
  // A copy: binding may not change the list, but a helper's deletion elsewhere could.
  const std::vector<Zvr3HelperLineMerge*> helpers = HelperList();
  for (Zvr3HelperLineMerge* h : helpers)
    if (h && inScene.count(h)) h->BindEffects(effects);
}

// After a save or an open, every helper drops its references, so effects are held only while a
// file is being written.
void ReleaseAll(void*, NotifyInfo*) {
  const std::vector<Zvr3HelperLineMerge*> helpers = HelperList();
  for (Zvr3HelperLineMerge* h : helpers)
    if (h) h->ReleaseEffects();
}

void SetSkip(void*, NotifyInfo*) { skipNextMerge = true; }

// What the scene held when the merge started. Left alive past the module's statics, as the
// helper list is.
struct MergeSnapshot {
  ReferenceHolder nodes;
  ReferenceHolder mtls;
  bool taken = false;
};
MergeSnapshot& Snapshot() {
  static auto* snapshot = new MergeSnapshot();
  return *snapshot;
}

template <class T>
std::vector<ReferenceTarget*> Targets(const std::vector<T*>& list) {
  return std::vector<ReferenceTarget*>(list.begin(), list.end());
}

// A node deleted during the merge leaves the snapshot.
void DropDeletedNode(void*, NotifyInfo* info) {
  auto* node = info ? static_cast<INode*>(info->callParam) : nullptr;
  ReferenceHolder& held = Snapshot().nodes;
  // Clearing a snapshot entry is not recorded for undo.
  HoldSuspend suspend;
  for (int i = 0; node && i < held.NumRefs(); ++i)
    if (held.GetReference(i) == node) held.ReplaceReference(i, nullptr);
}

void SnapshotBeforeMerge(void*, NotifyInfo*) {
  // Helpers that exist now are marked unmerged; any helper the merge constructs keeps the
  // constructor's true, which is how AfterMerge tells them apart.
  for (Zvr3HelperLineMerge* h : HelperList())
    if (h) h->merged = false;
  std::vector<INode*> nodes;
  std::vector<Mtl*> mtls;
  CollectSceneNodes(GetCOREInterface()->GetRootNode(), nodes, mtls);
  MergeSnapshot& snap = Snapshot();
  snap.nodes.SetRefs(Targets(nodes));
  snap.mtls.SetRefs(Targets(mtls));
  snap.taken = true;
  // Only listened to while a merge runs; AfterMerge and module unload remove it.
  RegisterNotification(DropDeletedNode, nullptr, NOTIFY_PRE_NODE_DELETED);
}

// The scene's nodes whose object is the helper (directly or under modifiers).
std::vector<INode*> NodesOf(Zvr3HelperLineMerge* helper) {
  INodeList all;
  CollectSubtree(GetCOREInterface()->GetRootNode(), all);
  std::vector<INode*> nodes;
  for (INode* n : all)
    if (helper && BaseObjectOf(n) == helper) nodes.push_back(n);
  return nodes;
}

void AfterMerge(void*, NotifyInfo*) {
  UnRegisterNotification(DropDeletedNode, nullptr, NOTIFY_PRE_NODE_DELETED);
  MergeSnapshot& snap = Snapshot();
  // Without the snapshot every helper still counts as merged: nothing is processed or
  // deleted then.
  if (snap.taken) {
    // The list is read afresh at each step: what the merge deletes empties its entries.
    std::vector<Zvr3HelperLineMerge*>& list = HelperList();
    // Only the first helper that still holds references is processed, then the loop stops. The
    // ReferenceHolder keeps that helper alive even if ProcessMerge deletes its node.
    if (!skipNextMerge) {
      for (size_t i = 0; i < list.size(); ++i) {
        Zvr3HelperLineMerge* h = list[i];
        if (!h || h->NumRefs() == 0) continue;
        ReferenceHolder keep;  // the merge may delete the helper's own node
        keep.SetRef(h);
        h->ProcessMerge();
        break;
      }
      // Releasing every helper afterwards means effects the user skipped are no longer held by any
      // helper.
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i]) list[i]->ReleaseEffects();
    }
    // Runs even on a skipped merge: the nodes of every helper the merge brought in are deleted, so
    // no merge helper stays in the scene.
    for (size_t i = 0; i < list.size(); ++i) {
      Zvr3HelperLineMerge* h = list[i];
      if (!h || !h->merged) continue;
      for (INode* n : NodesOf(h)) GetCOREInterface7()->DeleteNode(n);
    }
  }
  // Emptying the holders releases the snapshot's nodes and materials for the next merge.
  snap.nodes.SetNumRefs(0);
  snap.mtls.SetNumRefs(0);
  snap.taken = false;
  skipNextMerge = false;
}

// Null names compare as empty strings, so two unnamed items count as the same name.
bool SameName(const TCHAR* a, const TCHAR* b) { return _tcscmp(a ? a : _T(""), b ? b : _T("")) == 0; }

template <class T>
void AddOnce(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// The line effects that hold a line set.
std::vector<Zvr3Line*> EffectsOf(Zvr3Lineset* lineset) {
  std::vector<Zvr3Line*> effects;
  lineset->EnumDependents([&](ReferenceMaker* maker) {
    if (IsZvr3Line(maker)) AddOnce(effects, static_cast<Zvr3Line*>(maker));
    return true;
  });
  return effects;
}

// Null slots are left out, so positions in this vector need not match the effect's line set
// indices.
std::vector<Zvr3Lineset*> LinesetsOf(Zvr3Line* effect) {
  std::vector<Zvr3Lineset*> sets;
  for (int i = 0; i < effect->getLinesetNum(); ++i)
    if (Zvr3Lineset* ls = effect->getLineset(i)) sets.push_back(ls);
  return sets;
}

void ApplyMergeAction(const LineMergeDlgProc& choice, Zvr3Line* merged) {
  switch (choice.action) {
    // The merged effect joins the render-effects list as it is; each of its line sets is resolved
    // against itself, so duplicates are replaced inside the same set.
    case kMergeAsNew:
      GetRenderEffectList()->Add(merged);
      for (Zvr3Lineset* s : LinesetsOf(merged))
        ResolveMergeDuplicates(s, s, choice.sceneObjects, choice.sceneMtls);
      return;
    case kMergeIntoExisting: {
      // A list index that names no line effect of the scene merges nothing.
      if (choice.listIndex < 0 || choice.listIndex >= int(choice.existing.size())) return;
      auto* target = dynamic_cast<Zvr3Line*>(choice.existing[size_t(choice.listIndex)]);
      if (!target) return;
      // Only the target's original sets are searched by name, so merged sets appended below never
      // match one another.
      const std::vector<Zvr3Lineset*> targetSets = LinesetsOf(target);
      std::vector<ReferenceTarget*> list;
      // Built from the raw slots, nulls included, so the target's existing line sets keep their
      // positions ahead of the appended ones.
      for (int i = 0; i < target->getLinesetNum(); ++i) list.push_back(target->getLineset(i));
      const size_t before = list.size();
      for (Zvr3Lineset* t : LinesetsOf(merged)) {
        Zvr3Lineset* same = nullptr;
        if (choice.byLinesetName)
          for (Zvr3Lineset* u : targetSets)
            if (SameName(u->GetName(), t->GetName())) {
              same = u;
              break;
            }
        if (!same) {
          ResolveMergeDuplicates(t, t, choice.sceneObjects, choice.sceneMtls);
          list.push_back(t);
          continue;
        }
        // With a name match the merged set is not added: its non-null objects and materials join
        // the same-named target set, and duplicates are then resolved into that set.
        std::vector<INode*> objects, nodes;
        std::vector<Mtl*> mtls, allMtls;
        t->GetObjects(objects);
        t->GetMtls(allMtls);
        for (INode* n : objects)
          if (n) nodes.push_back(n);
        for (Mtl* m : allMtls)
          if (m) mtls.push_back(m);
        same->AppendObjects(nodes);
        same->AppendMtls(mtls);
        ResolveMergeDuplicates(t, same, choice.sceneObjects, choice.sceneMtls);
      }
      // Example: a target with 2 sets and a merged effect with 3, one matching by name, gives a
      // list of 4 against before 2, so the 4 sets are written with only the first selected. With
      // every set matched, nothing is rewritten.
      if (list.size() != before) {
        LinesetSelection bits(list.size(), false);
        bits[0] = true;
        target->SetLinesets(list, 0, bits);
      }
      return;
    }
    // Skip, and any other action value, leaves the merged effect out of the scene.
    default:
      return;
  }
}

// Follows its notifications from module load to unload.
class LineMergeNotifications {
 public:
  // Built as a namespace-scope object, so the handlers are registered when the module loads and
  // removed when it unloads.
  LineMergeNotifications() {
    for (const Entry& e : kEntries) RegisterNotification(e.proc, nullptr, e.code);
  }
  ~LineMergeNotifications() {
    for (const Entry& e : kEntries) UnRegisterNotification(e.proc, nullptr, e.code);
    // Also removed here in case the module unloads between a merge's start and its end.
    UnRegisterNotification(DropDeletedNode, nullptr, NOTIFY_PRE_NODE_DELETED);
  }

 private:
  struct Entry {
    int code;
    NOTIFYPROC proc;
  };
  static constexpr Entry kEntries[] = {{NOTIFY_FILE_PRE_SAVE, &BindBeforeSave},
                                       {NOTIFY_FILE_POST_SAVE, &ReleaseAll},
                                       {NOTIFY_FILE_POST_OPEN, &ReleaseAll},
                                       {NOTIFY_FILE_PRE_MERGE, &SnapshotBeforeMerge},
                                       {NOTIFY_FILE_POST_MERGE, &AfterMerge},
                                       {kNotifySkipLineMerge, &SetSkip}};
};
LineMergeNotifications notifications;

// Undo never records holding or releasing, and the script recorder does not see it.
class QuietEdit {
 public:
  // The HoldSuspend member suspends undo for the same lifetime as the disabled macro recorder.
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
  // A slot emptied by a destroyed helper is reused before the list grows.
  auto empty = std::find(list.begin(), list.end(), nullptr);
  if (empty != list.end())
    *empty = this;
  else
    list.push_back(this);
}

Zvr3HelperLineMerge::~Zvr3HelperLineMerge() {
  // The slot is nulled rather than erased, so indices held by loops in AfterMerge stay valid while
  // helpers die.
  for (Zvr3HelperLineMerge*& h : HelperList())
    if (h == this) h = nullptr;
  ReleaseEffects();
}

const std::vector<Zvr3HelperLineMerge*>& Zvr3HelperLineMerge::Helpers() { return HelperList(); }

bool Zvr3HelperLineMerge::SkipNextMerge() { return skipNextMerge; }

void Zvr3HelperLineMerge::GetClassName(MSTR& s) { s = GetString(IDS_CLASS_HELPER_LINE_MERGE); }

ReferenceTarget* Zvr3HelperLineMerge::Clone(RemapDir& remap) {
  // The clone starts with an empty reference table and, as a new helper, counts as merged.
  auto* h = new Zvr3HelperLineMerge();
  BaseClone(this, h, remap);
  return h;
}

// ---------------------------------------------------------------------------------------
// references

RefTargetHandle Zvr3HelperLineMerge::GetReference(int i) {
  // Out-of-range indices read as null and are ignored on write, so the host cannot step past the
  // table.
  return i >= 0 && i < int(refs_.size()) ? refs_[i] : nullptr;
}

void Zvr3HelperLineMerge::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < int(refs_.size())) refs_[i] = target;
}

void Zvr3HelperLineMerge::BindEffects(const std::vector<ReferenceTarget*>& effects) {
  // Dropping old references first means a second bind does not leave stale entries behind.
  ReleaseEffects();
  QuietEdit quiet;
  // One slot per effect; entries that are not line effects stay null but still count in NumRefs.
  refs_.assign(effects.size(), nullptr);
  for (size_t j = 0; j < effects.size(); ++j)
    if (IsLineEffect(effects[j])) ReplaceReference(int(j), effects[j]);
}

void Zvr3HelperLineMerge::ReleaseEffects() {
  {
    QuietEdit quiet;
    // References are dropped from the last slot to the first, inside QuietEdit; the table is
    // emptied only after the quiet scope ends.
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
  // A failed count write stops before the object chunk, so a half-written helper is not followed
  // by its references.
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
        // Any current references are dropped before the table is resized to the saved count.
        ReleaseEffects();
        // The host restores the saved references into these empty entries.
        refs_.assign(count, nullptr);
        return IO_OK;
      }
      case kChunkRefMaker:
        return Object::Load(iload);
      default:
        // Unknown chunks are skipped without error.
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
  // Each pass draws one segment from -size_ to size_ along a single axis, three segments in all.
  for (int axis = 0; axis < 3; ++axis) {
    Point3 line[2];
    line[0][axis] = -size_;
    line[1][axis] = size_;
    gw->polyline(2, line);
  }
}

int Zvr3HelperLineMerge::HitTest(TimeValue t, INode* node, int, int, int, IPoint2* p,
                                 ViewExp* vpt) {
  if (!node || !p || !vpt) return 0;
  GraphicsWindow* gw = vpt->getGW();
  // Display replaces the window's transform, so it is saved here and restored after the hit check.
  const Matrix3 before = gw->getTransform();
  const HitRegion region{*p, 4};
  gw->setHitRegion(&region);
  Display(gw, node->GetObjectTM(t), Point3(1, 1, 1));
  const int hit = gw->checkHitCode() ? 1 : 0;
  gw->setHitRegion(nullptr);
  gw->setTransform(before);
  return hit;
}

namespace {
class LineMergeHelperCreateCallBack : public CreateMouseCallBack {
 public:
  void SetObj(Zvr3HelperLineMerge* helper) { helper_ = helper; }
  int proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) override {
    if ((msg == MOUSE_POINT || msg == MOUSE_MOVE) && vpt) mat.SetTrans(vpt->SnapPoint(m));
    // Clicks and moves place the helper at the snapped point; creation continues until a click
    // with point index 1 or more.
    return msg == MOUSE_POINT && point >= 1 ? CREATE_STOP : CREATE_CONTINUE;
  }

 private:
  Zvr3HelperLineMerge* helper_ = nullptr;
};
}  // namespace

CreateMouseCallBack* Zvr3HelperLineMerge::GetCreateMouseCallBack() {
  // One callback object is shared by every helper, so it is pointed at the current helper on each
  // request.
  static LineMergeHelperCreateCallBack callback;
  callback.SetObj(this);
  return &callback;
}

Box3 Zvr3HelperLineMerge::GetLocalBoundBox() const {
  Box3 box;
  // Grows the box by both ends of each axis segment, the same six endpoints Display draws.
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
  // Bit 0 of c picks x, bit 1 y and bit 2 z; for example c = 5 (binary 101) gives the corner
  // (pmax.x, pmin.y, pmax.z). The eight transformed corners bound the rotated box.
  for (int c = 0; c < 8; ++c)
    box += objectTM.PointTransform(Point3(c & 1 ? local.pmax.x : local.pmin.x,
                                          c & 2 ? local.pmax.y : local.pmin.y,
                                          c & 4 ? local.pmax.z : local.pmin.z));
  return box;
}

// ---------------------------------------------------------------------------------------
// merge

void CollectSceneNodes(INode* node, std::vector<INode*>& nodes, std::vector<Mtl*>& mtls) {
  if (!node) return;
  INodeList below{node};
  AppendNodeDescendants(below, node);
  // Nodes already in the output are skipped, so repeated calls append only new ones.
  std::unordered_set<INode*> have(nodes.begin(), nodes.end());
  for (INode* n : below)
    if (have.insert(n).second) nodes.push_back(n);
  MtlList list;
  // The existing materials seed the list, so the rebuilt vector holds the earlier ones together
  // with those found under node.
  for (Mtl* m : mtls) list.AddMtl(m);
  CollectNodeMtls(node, list);
  mtls.clear();
  for (int i = 0; i < list.Count(); ++i) mtls.push_back(list[i]);
}

// Matching is by name against the snapshot taken before the merge. The m != p test keeps a scene
// object from pairing with itself when source already lists it. Example: a merged Box01 and the
// scene's Box01 both leave every line set of target's effects, the scene's Box01 is appended to
// target, and the merged one is deleted.
void ResolveMergeDuplicates(Zvr3Lineset* source, Zvr3Lineset* target, bool objects, bool mtls) {
  if (!source || !target) return;
  MergeSnapshot& snap = Snapshot();
  if (objects) {
    std::vector<INode*> merged, duplicates, counterparts;
    source->GetObjects(merged);
    for (int i = 0; i < snap.nodes.NumRefs(); ++i) {
      auto* p = dynamic_cast<INode*>(snap.nodes.GetReference(i));
      if (!p) continue;
      for (INode* m : merged)
        if (m && m != p && SameName(m->GetName(), p->GetName())) {
          AddOnce(duplicates, m);
          AddOnce(counterparts, p);
        }
    }
    // Out of every line set of the effect first, so no object is listed in two of them.
    std::vector<INode*> gone = duplicates;
    for (INode* p : counterparts) AddOnce(gone, p);
    for (Zvr3Line* effect : EffectsOf(target))
      for (Zvr3Lineset* ls : LinesetsOf(effect)) ls->RemoveObjects(gone);
    target->AppendObjects(counterparts);
    for (INode* m : duplicates) GetCOREInterface7()->DeleteNode(m);
  }
  if (mtls) {
    std::vector<Mtl*> merged, duplicates, counterparts;
    source->GetMtls(merged);
    for (int i = 0; i < snap.mtls.NumRefs(); ++i) {
      auto* p = dynamic_cast<Mtl*>(snap.mtls.GetReference(i));
      if (!p) continue;
      for (Mtl* m : merged)
        if (m && m != p && SameName(m->GetName().c_str(), p->GetName().c_str())) {
          AddOnce(duplicates, m);
          AddOnce(counterparts, p);
        }
    }
    std::vector<Mtl*> gone = duplicates;
    for (Mtl* p : counterparts) AddOnce(gone, p);
    for (Zvr3Line* effect : EffectsOf(target))
      for (Zvr3Lineset* ls : LinesetsOf(effect)) ls->RemoveMtls(gone);
    // Materials are only relisted: the merged duplicates are not deleted.
    target->AppendMtls(counterparts);
  }
}

void Zvr3HelperLineMerge::ProcessMerge() {
  std::vector<Zvr3Line*> merged;
  for (ReferenceTarget* r : refs_)
    if (IsLineEffect(r)) merged.push_back(static_cast<Zvr3Line*>(r));
  // Entries bound as null or as other classes are skipped; a helper with no line effect does
  // nothing.
  if (merged.empty()) return;
  // The actions may delete this helper's node, and with it the helper's hold on them.
  ReferenceHolder keep;
  // Holding the effects keeps them alive while actions delete nodes and, with them, this helper's
  // references.
  keep.SetRefs(Targets(merged));

  // Materials the merge replaced no longer count as the scene's.
  std::vector<INode*> nodes;
  std::vector<Mtl*> mtls;
  CollectSceneNodes(GetCOREInterface()->GetRootNode(), nodes, mtls);
  const std::unordered_set<Mtl*> sceneMtls(mtls.begin(), mtls.end());
  {
    ReferenceHolder& held = Snapshot().mtls;
    HoldSuspend suspend;
    for (int i = 0; i < held.NumRefs(); ++i)
      if (ReferenceTarget* m = held.GetReference(i); m && !sceneMtls.count(dynamic_cast<Mtl*>(m)))
        held.ReplaceReference(i, nullptr);
  }

  // One dialog object serves the whole loop, so each effect is offered the previous effect's
  // answer.
  LineMergeDlgProc choice;
  choice.existing = SceneLineEffects();
  // The first merged effect's block with ID 0 backs the dialog's param map for every effect.
  IParamBlock2* block = merged[0]->GetParamBlockByID(0);
  const int n = int(merged.size());
  for (int j = 0; j < n;) {
    const INT_PTR answer = choice.Show(block, j, n, merged[size_t(j)]);
    if (answer <= 0) {  // the dialog cannot be made: this effect is not merged
      ++j;
      continue;
    }
    // The effect index does not advance, so the same effect is shown again.
    if (answer != IDOK) continue;  // closed otherwise: asked again
    // With apply-to-rest, effects j through n-1 all receive this answer and the loop ends;
    // otherwise only effect j does.
    const int last = choice.applyToRest ? n - 1 : j;
    for (; j <= last; ++j) ApplyMergeAction(choice, merged[size_t(j)]);
  }
}
