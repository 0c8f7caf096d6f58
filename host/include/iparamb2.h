// Parameter blocks: the typed, animatable, undoable, saved parameters of a plug-in object,
// described once per class by a ParamBlockDesc2 and held per object by an IParamBlock2.
#pragma once

#include <initializer_list>
#include <vector>

#include "classdesc.h"
#include "control.h"
#include "hmath.h"
#include "paramtype.h"
#include "ref.h"

class Bitmap;
class Texmap;
class Mtl;
class INode;
class IParamBlock2;
class ParamBlockDesc2;
class IParamMap2;

using ParamID = short;
using BlockID = short;

constexpr SClass_ID PARAMETER_BLOCK2_CLASS_ID = 0x9200;
constexpr Class_ID PARAMETER_BLOCK2_OBJ_CLASS_ID(0x5A480030, 0);

// Block descriptor flags.
constexpr int P_AUTO_CONSTRUCT = 0x1;  // the class descriptor makes the block with the object
constexpr int P_AUTO_UI = 0x2;         // the host builds its rollout from a dialog template
constexpr int P_MULTIMAP = 0x4;        // the rollout is spread over several dialogs

// Parameter flags.
constexpr int P_ANIMATABLE = 0x1;
constexpr int P_RESET_DEFAULT = 0x2;  // a reset puts the default back
constexpr int P_NO_REF = 0x4;         // a target is pointed at, not referenced
constexpr int P_NO_SCRIPT = 0x8;      // scripts cannot assign it
constexpr int P_OWNERS_REF = 0x10;    // the target lives in the owner's reference refNo
constexpr int P_SUBTEX = 0x20;        // the map is the owner's sub-texmap subTexNo
constexpr int P_VARIABLE_SIZE = 0x40; // a table whose size users change

// One value of any parameter type (and of one table entry).
struct PB2Value {
  int i = 0;
  float f = 0.0f;
  Point3 p;  // points and colours
  AColor a;
  MSTR s;
  ReferenceTarget* r = nullptr;
  // A bitmap parameter: an image the parameter points at, owned elsewhere (a render
  // element's output); never saved, and a clone starts without it.
  Bitmap* bm = nullptr;

  PB2Value() = default;
  PB2Value(int v) : i(v), f(float(v)) {}
  PB2Value(float v) : i(int(v)), f(v) {}
  PB2Value(double v) : i(int(v)), f(float(v)) {}
  PB2Value(const Point3& v) : p(v) {}
  PB2Value(const Color& c) : p(c.r, c.g, c.b) {}
  PB2Value(const AColor& c) : a(c) {}
  PB2Value(const TCHAR* text) {
    if (text) s = text;
  }
};

// Run on the owner when a parameter is read or set through the block (not on load, clone
// or reset), so the owner can derive or refuse values.
class PBAccessor {
 public:
  virtual ~PBAccessor() = default;
  virtual void Get(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t,
                   Interval& valid) {}
  virtual void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) {}
  // Set that may fail: false, with why in reason, keeps the parameter's value and makes the
  // block's SetValue answer FALSE (the block's LastRefusal then holds the reason).
  virtual bool TrySet(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t,
                      MSTR& reason) {
    Set(v, owner, id, tabIndex, t);
    return true;
  }
};

// How a parameter shows in a rollout; the parameter maps of the user interface read it.
enum ParamControlType {
  UI_NONE = 0,
  UI_SPINNER,
  UI_CHECKBOX,
  UI_RADIO,
  UI_COLORSWATCH,
  UI_TEXMAPBUTTON,
  UI_MTLBUTTON,
  UI_NODEBUTTON,
  UI_COMBOBOX,
  UI_LISTBOX,
  UI_EDITBOX,
  UI_SLIDER,
  UI_FILEOPENBUTTON,  // a button that picks a file to read (TYPE_STRING)
  UI_FILESAVEBUTTON,  // a button that picks a file to write
};
enum EditSpinnerType { EDIT_NONE = 0, EDIT_FLOAT, EDIT_INT, EDIT_UNIVERSE, EDIT_POS_FLOAT };

struct ParamUI {
  ParamControlType type = UI_NONE;
  EditSpinnerType edit = EDIT_NONE;
  std::vector<int> ids;  // control ids: edit and spinner, the radio buttons, the button
  float scale = 0.1f;    // spinner step
  std::vector<int> values;  // what each radio button stands for (default 0, 1, ...)
  int map = 0;              // which rollout of a multi-map block
  int filterStringId = 0;   // file buttons: the module's filter string ("Text|*.txt|...")
  bool autoLabel = true;    // material and map buttons: the map writes the held object's name
};

// The description of one parameter, written by the module as a chain of setters:
//   ParamDef(kSize, _T("size"), TYPE_FLOAT, P_ANIMATABLE, IDS_SIZE).Default(1.0f).Range(0, 10)
class HOSTAPI ParamDef {
 public:
  ParamDef(ParamID id, const TCHAR* internalName, int type, int flags = 0, int nameStringId = 0);

  ParamDef& Default(const PB2Value& v);
  ParamDef& ScriptDefault(const PB2Value& v);
  ParamDef& Range(float lo, float hi);
  ParamDef& TabSize(int n);  // initial entries of a table
  ParamDef& RefNo(int n);    // with P_OWNERS_REF
  ParamDef& SubTexNo(int n); // with P_SUBTEX
  ParamDef& Accessor(PBAccessor* accessor);
  ParamDef& Ui(ParamControlType type, std::initializer_list<int> ids, EditSpinnerType edit = EDIT_NONE,
               float scale = 0.1f);
  ParamDef& RadioValues(std::initializer_list<int> values);
  ParamDef& Map(int map);
  ParamDef& FileFilter(int stringId);  // file buttons
  ParamDef& NoAutoLabel();              // a material or map button labelled by its rollout
  // A number never above parameter `other` of the same block (a range's low end): edits pass
  // through either order, so tools check it once an object is set up.
  ParamDef& NotAbove(ParamID other);

  ParamID id;
  MSTR internalName;
  MSTR originalName;
  int type;
  int flags;
  int nameStringId;
  PB2Value def;        // what a reset restores
  PB2Value scriptDef;  // what scripts create with
  PB2Value createDef;  // what new objects start with
  bool hasRange = false;
  float rangeLo = 0.0f, rangeHi = 0.0f;
  int tabSize = 0;
  int refNo = -1;
  int subTexNo = -1;
  PBAccessor* accessor = nullptr;
  ParamUI ui;
  int notAbove = -1;  // the ParamID this one stays at or below; -1 for none

  bool IsTab() const { return IsTabType(type); }
  bool IsRefType() const;  // node, map, material, target, bitmap or a table of them
  bool IsAnimatableType() const;
  // A number clamped into the declared range (unchanged without one).
  float Clamp(float v) const;
};

// The description of one block: its id, names, flags, owner class and parameters in
// declaration order (ids need not be in order).
class HOSTAPI ParamBlockDesc2 {
 public:
  ParamBlockDesc2(BlockID id, const TCHAR* internalName, int localNameStringId,
                  ClassDesc2* classDesc, int flags, int ownerRefNo,
                  std::initializer_list<ParamDef> params);
  // The same with parameters put together by the caller.
  ParamBlockDesc2(BlockID id, const TCHAR* internalName, int localNameStringId,
                  ClassDesc2* classDesc, int flags, int ownerRefNo, std::vector<ParamDef> params);

  // The rollout of an auto-UI block: its dialog template and title string.
  ParamBlockDesc2& Rollout(int dialogId, int titleStringId, int rollupFlags = 0);
  ParamBlockDesc2& AddRollout(int dialogId, int titleStringId);  // further maps

  // Binds the block to its class; done by registration (or at construction).
  void SetClassDesc(ClassDesc2* cd);
  ClassDesc2* GetClassDesc() const { return classDesc_; }

  BlockID ID() const { return id_; }
  const TCHAR* InternalName() const { return internalName_.c_str(); }
  int LocalNameStringId() const { return localName_; }
  int Flags() const { return flags_; }
  int OwnerRefNo() const { return ownerRef_; }
  struct RolloutInfo {
    int dialogId;
    int titleStringId;
    int flags;
  };
  const std::vector<RolloutInfo>& Rollouts() const { return rollouts_; }

  int Count() const { return int(params_.size()); }
  ParamID IndexToId(int i) const;
  int IdToIndex(ParamID id) const;  // -1 when unknown
  ParamDef* GetParamDef(ParamID id);
  ParamDef* GetParamDefByIndex(int i);
  ParamDef* FindParamByName(const TCHAR* internalName);

  // Renames a parameter for scripts and ini keys, and puts the declared name back.
  void SetParamName(ParamID id, const TCHAR* name);
  void RestoreParamName(ParamID id);

  // Changes defaults; objects made later start from them, existing objects keep their values.
  void SetDefault(ParamID id, const PB2Value& v);
  void SetScriptDefault(ParamID id, const PB2Value& v);
  void SetCreationDefault(ParamID id, const PB2Value& v);

 private:
  BlockID id_;
  MSTR internalName_;
  int localName_;
  ClassDesc2* classDesc_ = nullptr;
  int flags_;
  int ownerRef_;
  std::vector<ParamDef> params_;
  std::vector<RolloutInfo> rollouts_;
};

// A block of parameter values owned by one object.
class HOSTAPI IParamBlock2 : public ReferenceTarget {
 public:
  // A block without a descriptor is an empty shell that Load fills.
  IParamBlock2(ParamBlockDesc2* desc = nullptr, ReferenceMaker* owner = nullptr);
  ~IParamBlock2() override;

  SClass_ID SuperClassID() override { return PARAMETER_BLOCK2_CLASS_ID; }
  Class_ID ClassID() override { return PARAMETER_BLOCK2_OBJ_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("ParamBlock2"); }

  ParamBlockDesc2* GetDesc() const { return desc_; }
  BlockID ID() const { return desc_ ? desc_->ID() : -1; }
  ReferenceMaker* GetOwner() const { return owner_; }
  void SetOwner(ReferenceMaker* owner) { owner_ = owner; }
  int NumParams() const { return desc_ ? desc_->Count() : 0; }
  int IDtoIndex(ParamID id) const { return desc_ ? desc_->IdToIndex(id) : -1; }
  ParamID IndexToID(int i) const { return desc_ ? desc_->IndexToId(i) : -1; }
  int GetParameterType(ParamID id) const;

  // Sets at time t. Records undo while the hold is holding, runs the accessor's Set, keys
  // an animated parameter, tells the owner (REFMSG_CHANGE, LastNotifyParamID). False for
  // an unknown id, a wrong type or an index outside the table.
  BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const AColor& v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const TCHAR* v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, ReferenceTarget* v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, Bitmap* v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const PB2Value& v, int tabIndex = 0);

  // Reads at time t, narrowing valid to how long the value holds.
  BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, AColor& v, Interval& valid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, const TCHAR*& v, Interval& valid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, ReferenceTarget*& v, Interval& valid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, Bitmap*& v, Interval& valid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, PB2Value& v, Interval& valid, int tabIndex = 0);

  int GetInt(ParamID id, TimeValue t = 0, int tabIndex = 0);
  float GetFloat(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Color GetColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Point3 GetPoint3(ParamID id, TimeValue t = 0, int tabIndex = 0);
  AColor GetAColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
  const TCHAR* GetStr(ParamID id, TimeValue t = 0, int tabIndex = 0);
  ReferenceTarget* GetReferenceTarget(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Texmap* GetTexmap(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Mtl* GetMtl(ParamID id, TimeValue t = 0, int tabIndex = 0);
  INode* GetINode(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Bitmap* GetBitmap(ParamID id, TimeValue t = 0, int tabIndex = 0);

  // tables (undoable)
  int Count(ParamID id);
  // Resizes; new entries take the default (null for targets). Returns the new count.
  int SetCount(ParamID id, int n);
  // Appends n entries (values null: defaults); returns the new count.
  int Append(ParamID id, int n, const PB2Value* values = nullptr);
  // Inserts n entries at index; returns the new count (unchanged for a bad index).
  int Insert(ParamID id, int index, int n, const PB2Value* values = nullptr);
  // Deletes n entries from start; returns the new count.
  int Delete(ParamID id, int start, int n);

  // animation
  Control* GetController(ParamID id, int tabIndex = 0);
  // Puts a keyed controller on an animatable parameter (its current value as the key at
  // t); later sets key the value at their time.
  BOOL AssignController(ParamID id, int tabIndex = 0);
  BOOL KeyFrameAtTime(ParamID id, TimeValue t, int tabIndex = 0);

  // The id of the parameter named by the last change message the block sent.
  ParamID LastNotifyParamID() const { return lastNotify_; }
  // Why the last SetValue's accessor refused the value; empty when it did not.
  const MSTR& LastRefusal() const { return lastRefusal_; }
  // The open parameter map of this block with that id, null when none is open.
  IParamMap2* GetMap(int mapId = 0);
  // Every parameter (with P_RESET_DEFAULT, or all) back to its default, without the
  // accessor and without undo.
  void ResetAll(bool onlyResetFlagged = false);

  // reference maker
  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;
  void RefAdded(RefMakerHandle maker) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  int NumSubs() override;
  Animatable* SubAnim(int i) override;
  MSTR SubAnimName(int i) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  friend class ParamRestore;
  friend class TableRestore;
  friend class ForgetLoadedSlots;
  struct Entry {
    PB2Value v;
    Control* ctrl = nullptr;
  };
  struct Param {
    std::vector<Entry> entries;  // one for single values
  };
  // Where reference slot i of the block points.
  struct Slot {
    int param;
    int entry;
    bool controller;
  };

  Param* Find(ParamID id, ParamDef** def = nullptr);
  Entry* FindEntry(ParamID id, int tabIndex, ParamDef** def = nullptr);
  void InitEntry(Entry& e, const ParamDef& d, const PB2Value& from);
  void RebuildSlots();
  int SlotOf(int param, int entry, bool controller) const;
  ReferenceTarget* TargetOf(const ParamDef& d, Entry& e);
  BOOL SetRaw(ParamID id, TimeValue t, PB2Value v, int tabIndex, bool fromUser);
  void ReplaceTarget(int param, int entry, ParamDef& d, ReferenceTarget* target);
  void NotifyParamChanged(ParamID id);
  static bool Accepts(const ParamDef& d, ReferenceTarget* target);
  // Replaces a parameter's entries: releases the old targets and controllers, takes the
  // new ones; recorded for undo when record is set and the hold is holding.
  void ReplaceEntries(int param, std::vector<Entry> entries, bool record);
  std::vector<Entry> FreshEntries(const ParamDef& d, int count) const;

  ParamBlockDesc2* desc_;
  ReferenceMaker* owner_;
  std::vector<Param> params_;
  std::vector<Slot> slots_;
  std::vector<int> firstSlot_;  // by parameter: its first slot, -1 for none
  ParamID lastNotify_ = -1;
  MSTR lastRefusal_;
  ReferenceTarget* dyingTableTarget_ = nullptr;
  std::vector<Slot> loadedSlots_;  // the slot layout of the file being loaded
  std::vector<ReferenceTarget*> dropped_;  // by file slot: targets of parameters gone since
};

// The target as a block of that descriptor; null for anything else (another class, or a
// block of another descriptor). A null desc accepts a block of any descriptor.
inline IParamBlock2* AsParamBlock(Animatable* target, const ParamBlockDesc2* desc) {
  if (!IsInstanceOf(target, PARAMETER_BLOCK2_CLASS_ID, PARAMETER_BLOCK2_OBJ_CLASS_ID)) return nullptr;
  auto* block = dynamic_cast<IParamBlock2*>(target);
  return block && (!desc || block->GetDesc() == desc) ? block : nullptr;
}

// Makes a block of the descriptor for owner (not yet referenced by it).
HOSTAPI IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);
