// Modifiers and modifier stacks: a node's object reference may be a derived object, which
// holds the base object and a stack of modifiers, each with its own modifier context.
// Evaluating the derived object copies the base object and runs the enabled modifiers from
// the bottom of the stack (the last index) to the top (index 0): object-space modifiers
// first, then, with the object taken into world space, world-space modifiers.
#pragma once

#include "coreinterface.h"
#include "gfx.h"
#include "inode.h"
#include "object.h"

#include <vector>

class ISave;
class ILoad;
class IObjParam;
class HitByNameDlgCallback;
class MtlBase;
class PickModeCallback;
class PickNodeCallback;

// Modifier flags (SetAFlag).
constexpr DWORD A_MOD_DISABLED = 0x20;      // the pipeline skips the modifier
constexpr DWORD A_MOD_BEING_EDITED = 0x40;  // open in the command panel

// Reference messages of the editing cycle.
constexpr RefMessage REFMSG_BEGIN_EDIT = 144;
constexpr RefMessage REFMSG_END_EDIT = 160;
constexpr RefMessage REFMSG_MOD_DISPLAY_ON = 242;
constexpr RefMessage REFMSG_MOD_DISPLAY_OFF = 243;

// Parts of a change message (PartID bits).
constexpr PartID PART_TOPO = 0x1, PART_GEOM = 0x2, PART_TEXMAP = 0x4, PART_TM = 0x1000;
constexpr PartID PART_ALL_CHANNELS = 0x800037FF;

// Host notifications of the modifier pipeline. Clone brackets: the host raises the first
// before it copies nodes and the second after every copy is made.
constexpr int NOTIFY_PRE_NODES_CLONED = 0xA1;
constexpr int NOTIFY_POST_NODES_CLONED = 0xA2;
// Merge brackets, around nodes coming in from another scene.
constexpr int NOTIFY_PRE_NODES_MERGED = 0x9F;
constexpr int NOTIFY_POST_NODES_MERGED = 0xA0;
// After a scene file is read and after objects are replaced in it.
constexpr int NOTIFY_POST_SCENE_LOADED = 0x61;
constexpr int NOTIFY_POST_OBJECTS_REPLACED = 0x62;
// Before a node is deleted (call parameter: the node).
constexpr int NOTIFY_PRE_NODE_DELETED = 0x44;
// Before a modifier is deleted from a node (call parameter: NotifyModifierInfo).
constexpr int NOTIFY_PRE_MODIFIER_DELETED = 0x73;

class Modifier;
struct NotifyModifierInfo {
  INode* node;
  Modifier* mod;
};

// Data a modifier keeps per modifier context; the context deletes it.
class HOSTAPI LocalModData {
 public:
  virtual ~LocalModData();
  virtual LocalModData* Clone() = 0;
};

// Where one modifier sits in one stack: its local data (owned).
class HOSTAPI ModContext {
 public:
  ModContext() = default;
  // A copy holds a clone of the local data.
  ModContext(const ModContext& o);
  ModContext& operator=(const ModContext&) = delete;
  ~ModContext();
  LocalModData* localData = nullptr;
};

class HOSTAPI Modifier : public ReferenceTarget {
 public:
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }

  // evaluation
  virtual Interval LocalValidity(TimeValue t) { return FOREVER; }
  virtual ChannelMask ChannelsUsed() = 0;
  virtual ChannelMask ChannelsChanged() = 0;
  // Changes the object of os (it may replace os->obj by a new object: the pipeline then
  // deletes the one it handed in).
  virtual void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) = 0;
  // The object class the modifier works on: defObjectClassID and mapObjectClassID take
  // any object; another class is converted to when the object can be.
  virtual Class_ID InputType() { return defObjectClassID; }

  // command panel: the host calls the panel's interface version, which hands the host's
  // interface to these
  virtual void BeginEditParams(Interface* ip, ULONG flags, Animatable* prev) {}
  virtual void EndEditParams(Interface* ip, ULONG flags, Animatable* next) {}
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override {
    BeginEditParams(GetCOREInterface(), flags, prev);
  }
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    EndEditParams(GetCOREInterface(), flags, next);
  }

  // viewports
  virtual int Display(TimeValue t, INode* node, ViewExp* vpt, int flags, ModContext* mc) { return 0; }
  virtual void GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box, ModContext* mc) {}
  virtual const TCHAR* GetObjectName() { return _T(""); }

  // flags
  void SetAFlag(DWORD f) { aflags_ |= f; }
  void ClearAFlag(DWORD f) { aflags_ &= ~f; }
  bool TestAFlag(DWORD f) const { return (aflags_ & f) != 0; }
  bool IsEnabled() const { return !TestAFlag(A_MOD_DISABLED); }
  void DisableMod();
  void EnableMod();

  // The modifier's base data (its enable state), for the modifier's own Save and Load.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 private:
  DWORD aflags_ = 0;
};

class HOSTAPI WSModifier : public Modifier {
 public:
  SClass_ID SuperClassID() override { return WSM_CLASS_ID; }
};

class HOSTAPI DerivedObject : public Object {
 public:
  explicit DerivedObject(Object* base = nullptr);
  ~DerivedObject() override;
  SClass_ID SuperClassID() override { return GEN_DERIVOB_CLASS_ID; }
  Class_ID ClassID() override { return derivObjClassID; }
  void GetClassName(MSTR& s) override { s = _T("DerivedObject"); }

  Object* GetObjRef() const { return base_; }
  void ReferenceObject(Object* base) { ReplaceReference(0, base); }

  int NumModifiers() const { return int(mods_.size()); }
  // Null outside the stack.
  Modifier* GetModifier(int i) const;
  ModContext* GetModContext(int i) const;
  // Puts mod in the stack before index (0: on top), with a new context when mc is null
  // (the stack owns mc). Undoable inside a hold.
  void AddModifier(Modifier* mod, ModContext* mc = nullptr, int before = 0);
  // Takes entry i out of the stack; the modifier lives on while referenced elsewhere. Inside
  // a hold the undo record keeps it, so undo puts it back with its context.
  void DeleteModifier(int i);
  // Index of mod in the stack, or -1.
  int FindModifier(Modifier* mod) const;

  // The evaluated state at t for that node (cached while valid); a base that is a stack too
  // (stacks nest) runs first. Re-entered (a modifier evaluating its node): the base's state.
  ObjectState Eval(TimeValue t, INode* node);
  // Drops the cached evaluation.
  void InvalidateCache();

  // object
  Object* CopyForPipeline() override { return nullptr; }

  // reference maker
  int NumRefs() override { return 1 + int(mods_.size()); }
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  friend class ModStackRestore;
  // Stack edits without undo: Insert takes mc (false, the stack unchanged, when the modifier
  // is refused), TakeOut hands the entry's context back.
  bool Insert(Modifier* mod, ModContext* mc, int before);
  ModContext* TakeOut(int i);
  void StackChanged();

  Object* base_ = nullptr;
  std::vector<Modifier*> mods_;
  std::vector<ModContext*> contexts_;
  Object* cache_ = nullptr;  // owned unless it is the base object
  bool cacheWorld_ = false;
  Interval cacheValid_;
  INode* cacheNode_ = nullptr;
  Matrix3 cacheTM_;
  bool evaluating_ = false;
};

// Modifier stacks and selection, as the host offers them to modifiers.
class EventUser;
class HOSTAPI Interface7 {
 public:
  // The node's derived object; with create, one is put between the node and its object
  // when the node has none. Null without an object.
  DerivedObject* GetDerivedObject(INode* node, bool create = false);
  // Puts mod on top of the node's own stack (before index 0), one made over a shared one.
  bool AddModifier(INode* node, Modifier* mod, int before = 0);
  // Broadcasts NOTIFY_PRE_MODIFIER_DELETED, then takes mod out of the node's stack.
  bool DeleteModifier(INode* node, Modifier* mod);
  // Whether the node's stacks, nested ones too, hold mod; derived and index receive where.
  bool FindModifier(INode* node, Modifier* mod, DerivedObject** derived = nullptr,
                    int* index = nullptr);
  // The first node of the scene whose stack holds mod.
  INode* FindNodeFromModifier(Modifier* mod);
  // Every node of the scene whose stack holds mod (depth first), with mod's context there.
  void GetModContexts(Modifier* mod, std::vector<ModContext*>& contexts, std::vector<INode*>& nodes);

  // node selection
  void SelectNode(INode* node, bool select = true);
  void ClearNodeSelection();
  bool IsNodeSelected(INode* node) const;
  int GetSelNodeCount() const { return int(selected_.size()); }

  // Copies the nodes (each with its object, stack and material) under the root, between
  // NOTIFY_PRE_NODES_CLONED and NOTIFY_POST_NODES_CLONED; targets shared among the nodes
  // stay shared among the copies. Answers the copies in order.
  std::vector<INode*> CloneNodes(const std::vector<INode*>& nodes);

  // Deletes the node after broadcasting NOTIFY_PRE_NODE_DELETED.
  void DeleteNode(INode* node);

  // Groups. GroupNodes moves the nodes under a new group head (a node without an object,
  // under the root) whose descendants become its members, then broadcasts
  // NOTIFY_NODES_GROUPED with the head; null without nodes. Ungroup moves the head's children
  // to its parent, where they are members only of groups still above them, deletes the head
  // and broadcasts NOTIFY_NODES_UNGROUPED; false for a node that is no group head.
  INode* GroupNodes(const std::vector<INode*>& nodes, const MSTR& name);
  bool Ungroup(INode* head);

  // Width over height of the rendered image (the render settings' output size).
  float GetRendImageAspect() const { return aspect_; }
  void SetRendImageAspect(float aspect) { aspect_ = aspect; }

  // Callbacks told when the time changes, in the order registered; each one once. A
  // callback unregistered while others are told is not told afterwards.
  void RegisterTimeChangeCallback(TimeChangeCallback* callback);
  void UnRegisterTimeChangeCallback(TimeChangeCallback* callback);

  // user interface (host/ui, hostui.h): command panel, host dialogs, pick modes
  void SetCommandPanelMode(int mode);
  int GetCommandPanelMode();
  // The object whose rollouts the command panel shows (ends the previous one's editing);
  // hint: the node whose stack holds it. Null clears the panel.
  void SetCurEditObject(Animatable* object, INode* hint = nullptr);
  Animatable* GetCurEditObject();
  INode* GetCurEditNode();
  IObjParam* GetCommandPanel();
  // Runs the select-by-name dialog (modal); false when cancelled.
  bool DoHitByNameDialog(HitByNameDlgCallback* callback);
  // The map browser (modal): a new object of the chosen class, null for the "none" entry
  // or a cancel (cancel tells which); newMtl says the object was made here.
  MtlBase* DoMaterialBrowseDlg(HWND owner, DWORD flags, BOOL& newMtl, BOOL& cancel);
  void SetPickMode(PickModeCallback* mode);
  void ClearPickMode();
  PickModeCallback* GetCurPickMode();
  // The node at point m of the pick window that passes filter (every node without one).
  INode* PickNode(HWND window, POINT m, PickNodeCallback* filter = nullptr);
  // The pick window of the current mode, null without a mode.
  HWND GetPickWindow();
  // The one receiver of the Delete key while the host's accelerators are on (hostdraw.h).
  void RegisterDeleteUser(EventUser* user);
  void UnRegisterDeleteUser(EventUser* user);
  EventUser* GetDeleteUser();

 private:
  std::vector<INode*> selected_;
  float aspect_ = 640.0f / 480.0f;
};
HOSTAPI Interface7* GetCOREInterface7();
