/*
 * Implements parameter blocks. A ParamBlockDesc2 lists ParamDef records built with chained setters
 * and registers with its class descriptor. Each IParamBlock2 holds one list of entries per
 * parameter, and each entry holds a value plus an optional controller. Targets and controllers the
 * block holds are reference slots numbered per parameter by RebuildSlots, so every change to a
 * list's length goes through ReplaceEntries: it releases the old references, renumbers the slots
 * and takes the new ones. Sets and table edits put undo records that reach the block through a
 * weak handle. Saving writes a header, a chunk per parameter and a slot map; loading sizes target
 * tables from that map and translates the file's reference numbers until a post-load callback ends
 * the load.
 */
#include "iparamb2.h"

#include <algorithm>

#include "coreinterface.h"
#include "fileuse.h"
#include "hold.h"
#include "host_classdesc.h"
#include "inode.h"
#include "isave.h"
#include "mtl.h"
#include "refkeeper.h"

// ---------------------------------------------------------------------------------------
// parameter definitions

namespace {

// Groups parameter types by the PB2Value field they use and how they convert; the family decides
// how a parameter is stored, animated, saved and loaded.
enum Family {
  kIntFamily,
  kFloatFamily,
  kPointFamily,
  kAColorFamily,
  kStringFamily,
  kRefFamily,
  kBitmapFamily,  // points at an image owned elsewhere: no reference, never saved
};

// Any base type not listed falls into the reference family, so node, map, material and unknown
// types are all handled as targets; booleans store as integers and RGBA colors as points.
Family FamilyOf(int type) {
  switch (BaseType(type)) {
    case TYPE_INT:
    case TYPE_BOOL: return kIntFamily;
    case TYPE_FLOAT:
    case TYPE_PCNT_FRAC:
    case TYPE_WORLD:
    case TYPE_TIMEVALUE: return kFloatFamily;
    case TYPE_RGBA:
    case TYPE_POINT3: return kPointFamily;
    case TYPE_FRGBA: return kAColorFamily;
    case TYPE_STRING:
    case TYPE_FILENAME: return kStringFamily;
    case TYPE_BITMAP: return kBitmapFamily;
    default: return kRefFamily;
  }
}

}  // namespace

// A null name is stored as empty, and the constructor's name is kept in originalName so
// RestoreParamName can undo later renames.
ParamDef::ParamDef(ParamID id_, const TCHAR* name, int type_, int flags_, int nameId)
    : id(id_), internalName(name ? name : _T("")), originalName(internalName), type(type_),
      flags(flags_), nameStringId(nameId) {}

// Sets all three defaults at once, so a ScriptDefault chained before it is overwritten while one
// chained after it survives.
ParamDef& ParamDef::Default(const PB2Value& v) {
  def = scriptDef = createDef = v;
  return *this;
}
ParamDef& ParamDef::ScriptDefault(const PB2Value& v) {
  scriptDef = v;
  return *this;
}
ParamDef& ParamDef::Range(float lo, float hi) {
  hasRange = true;
  rangeLo = lo;
  rangeHi = hi;
  return *this;
}
ParamDef& ParamDef::NotAbove(ParamID other) {
  notAbove = other;
  return *this;
}
ParamDef& ParamDef::TabSize(int n) {
  // A negative table size becomes 0.
  tabSize = std::max(n, 0);
  return *this;
}
ParamDef& ParamDef::RefNo(int n) {
  refNo = n;
  return *this;
}
ParamDef& ParamDef::SubTexNo(int n) {
  subTexNo = n;
  return *this;
}
ParamDef& ParamDef::Accessor(PBAccessor* a) {
  accessor = a;
  return *this;
}
ParamDef& ParamDef::Ui(ParamControlType t, std::initializer_list<int> ids, EditSpinnerType edit,
                       float scale) {
  ui.type = t;
  ui.ids = ids;
  ui.edit = edit;
  ui.scale = scale;
  return *this;
}
ParamDef& ParamDef::RadioValues(std::initializer_list<int> values) {
  ui.values = values;
  return *this;
}
ParamDef& ParamDef::Map(int map) {
  ui.map = map;
  return *this;
}

bool ParamDef::IsRefType() const { return FamilyOf(type) == kRefFamily; }

// Only animatable-flagged integers, floats and points, time values excepted, can take a
// controller; alpha colors, strings, targets and images never do.
bool ParamDef::IsAnimatableType() const {
  const Family f = FamilyOf(type);
  return (flags & P_ANIMATABLE) && BaseType(type) != TYPE_TIMEVALUE &&
         (f == kIntFamily || f == kFloatFamily || f == kPointFamily);
}

float ParamDef::Clamp(float v) const {
  // Reversed bounds are tolerated: with range 10 to 0, 12 clamps to 10 and -3 to 0; without a
  // range the value passes unchanged.
  return hasRange ? std::clamp(v, std::min(rangeLo, rangeHi), std::max(rangeLo, rangeHi)) : v;
}

// ---------------------------------------------------------------------------------------
// block descriptors

ParamBlockDesc2::ParamBlockDesc2(BlockID id, const TCHAR* internalName, int localName,
                                 ClassDesc2* classDesc, int flags, int ownerRefNo,
                                 std::initializer_list<ParamDef> params)
    : ParamBlockDesc2(id, internalName, localName, classDesc, flags, ownerRefNo,
                      std::vector<ParamDef>(params)) {}

ParamBlockDesc2::ParamBlockDesc2(BlockID id, const TCHAR* internalName, int localName,
                                 ClassDesc2* classDesc, int flags, int ownerRefNo,
                                 std::vector<ParamDef> params)
    : id_(id), internalName_(internalName ? internalName : _T("")), localName_(localName),
      flags_(flags), ownerRef_(ownerRefNo), params_(std::move(params)) {
  // Attaching adds this descriptor to the class descriptor's list, which MakeAutoParamBlocks,
  // Reset and the loader search.
  if (classDesc) SetClassDesc(classDesc);
}

ParamBlockDesc2& ParamBlockDesc2::Rollout(int dialogId, int titleStringId, int rollupFlags) {
  // Rollout puts its panel first and AddRollout appends, so a Rollout chained after AddRollout
  // still comes first.
  rollouts_.insert(rollouts_.begin(), RolloutInfo{dialogId, titleStringId, rollupFlags});
  return *this;
}

ParamBlockDesc2& ParamBlockDesc2::AddRollout(int dialogId, int titleStringId) {
  rollouts_.push_back(RolloutInfo{dialogId, titleStringId, 0});
  return *this;
}

void ParamBlockDesc2::SetClassDesc(ClassDesc2* cd) {
  classDesc_ = cd;
  if (cd) cd->AddParamBlockDesc(this);
}

ParamID ParamBlockDesc2::IndexToId(int i) const {
  // Indexes follow the order the definitions were given; an index out of range yields ParamID -1.
  return i >= 0 && i < Count() ? params_[i].id : ParamID(-1);
}

int ParamBlockDesc2::IdToIndex(ParamID id) const {
  // A linear search; with duplicate ids the first definition wins.
  for (int i = 0; i < Count(); ++i)
    if (params_[i].id == id) return i;
  return -1;
}

ParamDef* ParamBlockDesc2::GetParamDef(ParamID id) {
  int i = IdToIndex(id);
  return i < 0 ? nullptr : &params_[i];
}

ParamDef* ParamBlockDesc2::GetParamDefByIndex(int i) {
  return i >= 0 && i < Count() ? &params_[i] : nullptr;
}

ParamDef* ParamBlockDesc2::FindParamByName(const TCHAR* name) {
  if (!name) return nullptr;
  for (ParamDef& d : params_)
    if (d.internalName == name) return &d;
  return nullptr;
}

void ParamBlockDesc2::SetParamName(ParamID id, const TCHAR* name) {
  if (ParamDef* d = GetParamDef(id)) d->internalName = name ? name : _T("");
}

void ParamBlockDesc2::RestoreParamName(ParamID id) {
  if (ParamDef* d = GetParamDef(id)) d->internalName = d->originalName;
}

void ParamBlockDesc2::SetDefault(ParamID id, const PB2Value& v) {
  // Changes only the stored default, which ResetAll uses; new entries take the creation default
  // instead.
  if (ParamDef* d = GetParamDef(id)) d->def = v;
}
void ParamBlockDesc2::SetScriptDefault(ParamID id, const PB2Value& v) {
  if (ParamDef* d = GetParamDef(id)) d->scriptDef = v;
}
void ParamBlockDesc2::SetCreationDefault(ParamID id, const PB2Value& v) {
  if (ParamDef* d = GetParamDef(id)) d->createDef = v;
}

// ---------------------------------------------------------------------------------------
// what a class descriptor does with its blocks

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(short id) const {
  for (ParamBlockDesc2* d : blockDescs_)
    if (d->ID() == id) return d;
  return nullptr;
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
  if (!owner) return;
  for (ParamBlockDesc2* d : blockDescs_) {
    // Only descriptors flagged for automatic construction get a block, placed at the owner
    // reference number the descriptor gives.
    if (!(d->Flags() & P_AUTO_CONSTRUCT)) continue;
    IParamBlock2* block = CreateParameterBlock2(d, owner);
    // The owner refused the block, so nothing references it and it is deleted here.
    if (owner->ReplaceReference(d->OwnerRefNo(), block) != REF_SUCCEED) delete block;
  }
}

void ClassDesc2::Reset(ReferenceMaker* owner, bool onlyResetFlagged) {
  if (!owner) return;
  for (ParamBlockDesc2* d : blockDescs_) {
    if (!(d->Flags() & P_AUTO_CONSTRUCT)) continue;
    auto* block = dynamic_cast<IParamBlock2*>(owner->GetReference(d->OwnerRefNo()));
    // Resets only a block at that reference number built from this very descriptor; a foreign or
    // missing block is left alone.
    if (block && block->GetDesc() == d) block->ResetAll(onlyResetFlagged);
  }
}

IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) {
  return desc ? new IParamBlock2(desc, owner) : nullptr;
}

// ---------------------------------------------------------------------------------------
// undo records

// A non-reference value of one entry before and after a set.
class ParamRestore : public RestoreObj {
 public:
  // The block is held through its weak handle, so a record that outlives the block finds null and
  // does nothing.
  ParamRestore(IParamBlock2* block, ParamID id, int entry, const PB2Value& before)
      : block_(block->WeakSelf()), id_(id), entry_(entry), before_(before) {}
  // Undo and redo of a reference parameter swap the reference itself, which tells nobody
  // which parameter changed: a pair of these around the swap does, once the swap is done
  // (the one put before it when undoing, the one put after it when redoing).
  enum Tell { kAfterUndo, kAfterRedo };
  ParamRestore(IParamBlock2* block, ParamID id, Tell tell)
      : block_(block->WeakSelf()), id_(id), entry_(-1), tellOnly_(true), tell_(tell) {}
  // Undo first saves the current value into after_ so Redo can put it back, then restores before_.
  void Restore(int) override {
    if (tellOnly_) {
      if (tell_ == kAfterUndo && Block()) Block()->NotifyParamChanged(id_);
      return;
    }
    // Null when the block is gone or the table has shrunk below the entry index.
    if (auto* e = Entry()) {
      after_ = e->v;
      e->v = before_;
      Block()->NotifyParamChanged(id_);
    }
  }
  void Redo() override {
    if (tellOnly_) {
      if (tell_ == kAfterRedo && Block()) Block()->NotifyParamChanged(id_);
      return;
    }
    if (auto* e = Entry()) {
      e->v = after_;
      Block()->NotifyParamChanged(id_);
    }
  }
  MSTR Description() override { return _T("parameter"); }

 private:
  // The shared handle's pointee becomes null when the block is destroyed.
  IParamBlock2* Block() { return static_cast<IParamBlock2*>(*block_); }
  IParamBlock2::Entry* Entry() { return Block() ? Block()->FindEntry(id_, entry_) : nullptr; }
  std::shared_ptr<ReferenceMaker*> block_;
  ParamID id_;
  int entry_;
  PB2Value before_, after_;
  bool tellOnly_ = false;
  Tell tell_ = kAfterUndo;
};

// A parameter's whole entry list before and after a table edit. The record keeps the
// targets and controllers of both lists alive.
class TableRestore : public RestoreObj {
 public:
  TableRestore(IParamBlock2* block, int param, const std::vector<IParamBlock2::Entry>& before,
               const std::vector<IParamBlock2::Entry>& after)
      : block_(block->WeakSelf()), param_(param), before_(before), after_(after),
        keeper_(int(2 * (before.size() + after.size()))) {
    // Two keeper slots per entry of both lists, one for the target and one for the controller: 3
    // entries before and 4 after give 14. Suspending the hold keeps the keeping itself out of the
    // undo record being built.
    HoldSuspend suspend;
    int k = 0;
    for (auto* list : {&before_, &after_})
      for (auto& e : *list) {
        keeper_.Keep(k++, e.v.r);
        keeper_.Keep(k++, e.ctrl);
      }
  }
  void Restore(int) override { Apply(before_); }
  void Redo() override { Apply(after_); }
  MSTR Description() override { return _T("table"); }

 private:
  void Apply(const std::vector<IParamBlock2::Entry>& entries) {
    auto* b = static_cast<IParamBlock2*>(*block_);
    if (!b) return;
    // Replays without recording, so undo and redo put no further records; the parameter id is
    // recovered from the stored index.
    b->ReplaceEntries(param_, entries, false);
    b->NotifyParamChanged(b->desc_->IndexToId(param_));
  }
  std::shared_ptr<ReferenceMaker*> block_;
  int param_;
  std::vector<IParamBlock2::Entry> before_, after_;
  RefKeeper keeper_;
};

// ---------------------------------------------------------------------------------------
// blocks

IParamBlock2::IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner)
    : desc_(desc), owner_(owner) {
  // Without a descriptor the block has no parameters and no slots.
  if (!desc_) return;
  params_.resize(desc_->Count());
  for (int i = 0; i < desc_->Count(); ++i) {
    const ParamDef& d = *desc_->GetParamDefByIndex(i);
    // Each table starts at its declared size and every other parameter with exactly one entry.
    params_[i].entries = FreshEntries(d, d.IsTab() ? d.tabSize : 1);
  }
  RebuildSlots();
}

IParamBlock2::~IParamBlock2() = default;

std::vector<IParamBlock2::Entry> IParamBlock2::FreshEntries(const ParamDef& d, int count) const {
  // A negative count gives an empty list; each entry takes the creation default with its target
  // pointer cleared.
  std::vector<Entry> entries(std::max(count, 0));
  for (Entry& e : entries) {
    e.v = d.createDef;
    e.v.r = nullptr;  // targets are never defaults
  }
  return entries;
}

void IParamBlock2::RebuildSlots() {
  // Numbers the slots in parameter order: one target slot per entry of each reference parameter
  // the block holds itself (not owner-held, not P_NO_REF), one controller slot per entry of each
  // animatable parameter. An animatable float followed by a three-entry map table gives slot 0 for
  // the float's controller and slots 1 to 3 for the maps, with firstSlot_ 0 and 1. Any change in
  // an entry count shifts later numbers, so this must run after every replacement.
  slots_.clear();
  firstSlot_.assign(params_.size(), -1);
  for (int p = 0; p < int(params_.size()); ++p) {
    const ParamDef& d = *desc_->GetParamDefByIndex(p);
    const bool refSlot = d.IsRefType() && !(d.flags & (P_OWNERS_REF | P_NO_REF));
    if (!refSlot && !d.IsAnimatableType()) continue;
    firstSlot_[p] = int(slots_.size());
    for (int e = 0; e < int(params_[p].entries.size()); ++e) slots_.push_back({p, e, !refSlot});
  }
}

int IParamBlock2::SlotOf(int param, int entry, bool controller) const {
  // A parameter's entries hold consecutive slots: found directly, so that tables of
  // thousands of targets load and edit in linear time.
  if (param < 0 || param >= int(firstSlot_.size()) || firstSlot_[param] < 0 || entry < 0)
    return -1;
  const int i = firstSlot_[param] + entry;
  if (i >= int(slots_.size())) return -1;
  const Slot& s = slots_[i];
  // The check rejects an entry past this parameter's end, which would land in the next parameter's
  // slots: in the example above, entry 1 of the float lands on slot 1, a map slot, and gives -1.
  return s.param == param && s.entry == entry && s.controller == controller ? i : -1;
}

IParamBlock2::Param* IParamBlock2::Find(ParamID id, ParamDef** def) {
  const int i = desc_ ? desc_->IdToIndex(id) : -1;
  // Also guards a descriptor with more parameters than the block has lists.
  if (i < 0 || i >= int(params_.size())) return nullptr;
  if (def) *def = desc_->GetParamDefByIndex(i);
  return &params_[i];
}

IParamBlock2::Entry* IParamBlock2::FindEntry(ParamID id, int tabIndex, ParamDef** def) {
  Param* p = Find(id, def);
  // A non-table parameter has one entry, so only index 0 finds it.
  if (!p || tabIndex < 0 || tabIndex >= int(p->entries.size())) return nullptr;
  return &p->entries[tabIndex];
}

int IParamBlock2::GetParameterType(ParamID id) const {
  const ParamDef* d = desc_ ? const_cast<ParamBlockDesc2*>(desc_)->GetParamDef(id) : nullptr;
  return d ? d->type : -1;
}

bool IParamBlock2::Accepts(const ParamDef& d, ReferenceTarget* t) {
  // A null target is always accepted, and only node, map and material parameters check the
  // target's super class; other reference types take any target.
  if (!t) return true;
  switch (BaseType(d.type)) {
    case TYPE_INODE: return t->SuperClassID() == BASENODE_CLASS_ID;
    case TYPE_TEXMAP: return t->SuperClassID() == TEXMAP_CLASS_ID;
    case TYPE_MTL: return t->SuperClassID() == MATERIAL_CLASS_ID;
    default: return true;
  }
}

ReferenceTarget* IParamBlock2::TargetOf(const ParamDef& d, Entry& e) {
  // Owner-held parameters read the owner's reference at the definition's refNo; the entry's own
  // pointer is not used for them.
  if (d.flags & P_OWNERS_REF) return owner_ ? owner_->GetReference(d.refNo) : nullptr;
  return e.v.r;
}

void IParamBlock2::NotifyParamChanged(ParamID id) {
  // The id is stored before the message goes out, so lastNotify_ names this parameter while
  // dependents handle the change.
  lastNotify_ = id;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void IParamBlock2::ReplaceTarget(int param, int entry, ParamDef& d, ReferenceTarget* target) {
  Entry& e = params_[param].entries[entry];
  // A plain pointer holds no reference, so undo restores the entry's whole previous value.
  if (d.flags & P_NO_REF) {
    if (theHold.Holding()) {
      PB2Value before = e.v;
      theHold.Put(new ParamRestore(this, d.id, entry, before));
    }
    e.v.r = target;
    return;
  }
  const bool hold = theHold.Holding() != 0;
  // The two records bracket the swap: the first announces the parameter after an undo, the second
  // after a redo.
  if (hold) theHold.Put(new ParamRestore(this, d.id, ParamRestore::kAfterUndo));
  if (d.flags & P_OWNERS_REF) {
    if (owner_) owner_->ReplaceReference(d.refNo, target);
  } else {
    ReplaceReference(SlotOf(param, entry, false), target);
  }
  if (hold) theHold.Put(new ParamRestore(this, d.id, ParamRestore::kAfterRedo));
}

BOOL IParamBlock2::SetRaw(ParamID id, TimeValue t, PB2Value v, int tabIndex, bool fromUser) {
  ParamDef* d = nullptr;
  Entry* e = FindEntry(id, tabIndex, &d);
  if (!e) return FALSE;
  // Cleared first, so lastRefusal_ reflects only this call.
  lastRefusal_ = MSTR();
  if (fromUser && d->accessor) {
    MSTR reason;
    // Only user sets consult the accessor; a refusal without a reason still gets a message, and
    // the value is left unchanged.
    if (!d->accessor->TrySet(v, owner_, id, tabIndex, t, reason)) {
      lastRefusal_ = reason.empty() ? MSTR(_T("the value was refused")) : reason;
      return FALSE;
    }
  }

  const Family family = FamilyOf(d->type);
  if (family == kRefFamily) {
    // A target of the wrong class is refused before any undo record is put.
    if (!Accepts(*d, v.r)) return FALSE;
    ReplaceTarget(desc_->IdToIndex(id), tabIndex, *d, v.r);
  } else if (e->ctrl) {
    // Scalars travel in the x of the controller's Point3: an int 3 is set as (3, 0, 0).
    Point3 p = family == kPointFamily ? v.p : Point3(family == kIntFamily ? float(v.i) : v.f, 0, 0);
    e->ctrl->SetValue(t, p);  // records its own undo and notifies through the block
    return TRUE;
  } else {
    if (theHold.Holding()) theHold.Put(new ParamRestore(this, id, tabIndex, e->v));
    // The entry's target pointer is kept across the copy, so setting a plain value never changes
    // what the entry holds by reference.
    ReferenceTarget* keep = e->v.r;
    e->v = v;
    e->v.r = keep;
  }
  NotifyParamChanged(id);
  return TRUE;
}

namespace {

// Converts a value given as one family into the parameter's family.
bool Convert(int type, PB2Value& v, Family given) {
  // Only int with float, and point with alpha color, convert into each other; any other mismatch
  // fails. A float becomes an int by truncation toward zero, so 2.7 gives 2 and -2.7 gives -2. A
  // point becomes a color with alpha 1, and a color loses its alpha as a point.
  const Family want = FamilyOf(type);
  if (want == given) return true;
  if (want == kIntFamily && given == kFloatFamily) { v.i = int(v.f); return true; }
  if (want == kFloatFamily && given == kIntFamily) { v.f = float(v.i); return true; }
  if (want == kAColorFamily && given == kPointFamily) { v.a = AColor(v.p.x, v.p.y, v.p.z, 1); return true; }
  if (want == kPointFamily && given == kAColorFamily) { v.p = Point3(v.a.r, v.a.g, v.a.b); return true; }
  return false;
}

}  // namespace

// Typed sets: the value converted into the parameter's family where nothing is lost.
#define PB2_SET(T, family, assign)                                                   \
  BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, T value, int tabIndex) {      \
    PB2Value v;                                                                      \
    assign;                                                                          \
    const int type = GetParameterType(id);                                           \
    if (type < 0 || !Convert(type, v, family)) return FALSE;                         \
    return SetRaw(id, t, v, tabIndex, true);                                         \
  }
// Each expansion fills its own family's field, converts it into the parameter's family and sets it
// as a user set, so the accessor is consulted; a Color goes in as a point and a null string as
// empty.
PB2_SET(int, kIntFamily, v.i = value)
PB2_SET(float, kFloatFamily, v.f = value)
PB2_SET(const Color&, kPointFamily, v.p = Point3(value.r, value.g, value.b))
PB2_SET(const Point3&, kPointFamily, v.p = value)
PB2_SET(const AColor&, kAColorFamily, v.a = value)
PB2_SET(const TCHAR*, kStringFamily, v.s = value ? value : _T(""))
PB2_SET(ReferenceTarget*, kRefFamily, v.r = value)
PB2_SET(Bitmap*, kBitmapFamily, v.bm = value)
#undef PB2_SET

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const PB2Value& v, int tabIndex) {
  // No conversion: the value must already be in the field of the parameter's family.
  return SetRaw(id, t, v, tabIndex, true);
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, PB2Value& v, Interval& valid, int tabIndex) {
  ParamDef* d = nullptr;
  Entry* e = FindEntry(id, tabIndex, &d);
  if (!e) return FALSE;
  // Starts from the stored value, then replaces the parts that live elsewhere.
  v = e->v;
  const Family family = FamilyOf(d->type);
  if (family == kRefFamily) {
    v.r = TargetOf(*d, *e);
  } else if (e->ctrl) {
    // A controller's value supersedes the stored one and narrows valid; ints truncate the x
    // component. Without a controller, valid is left untouched.
    Point3 p = e->ctrl->GetValue(t, valid);
    if (family == kPointFamily) v.p = p;
    else if (family == kIntFamily) v.i = int(p.x);
    else v.f = p.x;
  }
  // The accessor runs last and may rewrite the value and its validity.
  if (d->accessor) d->accessor->Get(v, owner_, id, tabIndex, t, valid);
  return TRUE;
}

namespace {

// A parameter type standing for a whole family, to convert values into.
int TypeOfFamily(Family f) {
  // One type per family, so Convert can take the requested family as its target type.
  switch (f) {
    case kIntFamily: return TYPE_INT;
    case kFloatFamily: return TYPE_FLOAT;
    case kPointFamily: return TYPE_POINT3;
    case kAColorFamily: return TYPE_FRGBA;
    case kStringFamily: return TYPE_STRING;
    case kBitmapFamily: return TYPE_BITMAP;
    default: return TYPE_REFTARG;
  }
}

}  // namespace

// Typed reads: the value of the parameter's family, converted where nothing is lost.
#define PB2_GET(T, family, read)                                                        \
  BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, T& out, Interval& valid,         \
                              int tabIndex) {                                           \
    PB2Value v;                                                                         \
    const int type = GetParameterType(id);                                              \
    if (type < 0 || !GetValue(id, t, v, valid, tabIndex)) return FALSE;                 \
    if (!Convert(TypeOfFamily(family), v, FamilyOf(type))) return FALSE;                \
    read;                                                                               \
    return TRUE;                                                                        \
  }
// Each read takes the value in the parameter's family and converts it into the requested one: a
// float parameter holding 2.9 read as an int gives 2, and a string read as an int fails.
PB2_GET(int, kIntFamily, out = v.i)
PB2_GET(float, kFloatFamily, out = v.f)
PB2_GET(Color, kPointFamily, out = Color(v.p.x, v.p.y, v.p.z))
PB2_GET(Point3, kPointFamily, out = v.p)
PB2_GET(AColor, kAColorFamily, out = v.a)
PB2_GET(ReferenceTarget*, kRefFamily, out = v.r)
PB2_GET(Bitmap*, kBitmapFamily, out = v.bm)
#undef PB2_GET

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, const TCHAR*& out, Interval& valid,
                            int tabIndex) {
  ParamDef* d = nullptr;
  Entry* e = FindEntry(id, tabIndex, &d);
  // Only string parameters are read this way, with no conversion.
  if (!e || FamilyOf(d->type) != kStringFamily) return FALSE;
  if (d->accessor) {
    PB2Value v = e->v;
    d->accessor->Get(v, owner_, id, tabIndex, t, valid);
    // Storing the accessor's text in the entry puts the returned pointer into the entry's own
    // string, valid until that entry is set again or the entries are replaced.
    e->v.s = v.s;  // the text must outlive the call
  }
  out = e->v.s.c_str();
  return TRUE;
}

int IParamBlock2::GetInt(ParamID id, TimeValue t, int tab) {
  // On failure these getters return the initial value, 0 here, so a failed read cannot be told
  // from a stored 0; the validity is discarded.
  int v = 0;
  Interval iv;
  GetValue(id, t, v, iv, tab);
  return v;
}
float IParamBlock2::GetFloat(ParamID id, TimeValue t, int tab) {
  float v = 0;
  Interval iv;
  GetValue(id, t, v, iv, tab);
  return v;
}
Color IParamBlock2::GetColor(ParamID id, TimeValue t, int tab) {
  Color v;
  Interval iv;
  GetValue(id, t, v, iv, tab);
  return v;
}
Point3 IParamBlock2::GetPoint3(ParamID id, TimeValue t, int tab) {
  Point3 v;
  Interval iv;
  GetValue(id, t, v, iv, tab);
  return v;
}
AColor IParamBlock2::GetAColor(ParamID id, TimeValue t, int tab) {
  AColor v;
  Interval iv;
  GetValue(id, t, v, iv, tab);
  return v;
}
const TCHAR* IParamBlock2::GetStr(ParamID id, TimeValue t, int tab) {
  const TCHAR* v = nullptr;
  Interval iv;
  GetValue(id, t, v, iv, tab);
  return v;
}
ReferenceTarget* IParamBlock2::GetReferenceTarget(ParamID id, TimeValue t, int tab) {
  ReferenceTarget* v = nullptr;
  Interval iv;
  GetValue(id, t, v, iv, tab);
  return v;
}
Texmap* IParamBlock2::GetTexmap(ParamID id, TimeValue t, int tab) {
  // Null when the target is not a map; the material and node getters work the same way.
  return dynamic_cast<Texmap*>(GetReferenceTarget(id, t, tab));
}
Mtl* IParamBlock2::GetMtl(ParamID id, TimeValue t, int tab) {
  return dynamic_cast<Mtl*>(GetReferenceTarget(id, t, tab));
}
INode* IParamBlock2::GetINode(ParamID id, TimeValue t, int tab) {
  return dynamic_cast<INode*>(GetReferenceTarget(id, t, tab));
}

Bitmap* IParamBlock2::GetBitmap(ParamID id, TimeValue t, int tab) {
  Bitmap* bm = nullptr;
  Interval valid = FOREVER;
  GetValue(id, t, bm, valid, tab);
  return bm;
}

// ---------------------------------------------------------------------------------------
// tables

void IParamBlock2::ReplaceEntries(int param, std::vector<Entry> entries, bool record) {
  // Precondition: param must be a valid parameter index; it is not checked.
  std::vector<Entry>& current = params_[param].entries;
  // The undo record copies both lists before anything is released.
  if (record && theHold.Holding()) theHold.Put(new TableRestore(this, param, current, entries));
  // Let go of the old targets and controllers, then take the new ones.
  std::vector<ReferenceTarget*> released;
  for (int e = 0; e < int(current.size()); ++e)
    for (bool ctrl : {false, true}) {
      const int slot = SlotOf(param, e, ctrl);
      if (slot < 0) continue;
      // Every old target and controller leaves its slot first, but deletion waits until the new
      // ones are in, so one present in both lists is held again before the check.
      if (ReferenceTarget* old = GetReference(slot)) {
        SwapReference(slot, nullptr);
        released.push_back(old);
      }
    }
  std::vector<Entry> incoming = std::move(entries);
  // The targets and controllers are taken below, through the reference slots.
  const std::vector<Entry> wanted = incoming;
  for (Entry& e : incoming) {
    e.ctrl = nullptr;
    e.v.r = nullptr;
  }
  current = std::move(incoming);
  // The count may have changed, so slots are renumbered before the new references are placed.
  RebuildSlots();
  const ParamDef& d = *desc_->GetParamDefByIndex(param);
  for (int e = 0; e < int(current.size()); ++e) {
    // Plain pointers have no slot and are copied back directly.
    if (d.flags & P_NO_REF) current[e].v.r = wanted[e].v.r;
    for (bool ctrl : {false, true}) {
      const int slot = SlotOf(param, e, ctrl);
      ReferenceTarget* t = ctrl ? static_cast<ReferenceTarget*>(wanted[e].ctrl) : wanted[e].v.r;
      if (slot >= 0 && t) SwapReference(slot, t);
    }
  }
  // Old targets that nothing references any more are deleted.
  for (ReferenceTarget* old : released) old->DeleteIfUnreferenced();
}

int IParamBlock2::Count(ParamID id) {
  ParamDef* d = nullptr;
  Param* p = Find(id, &d);
  // Non-table parameters report 0 here, although they hold one entry.
  return p && d->IsTab() ? int(p->entries.size()) : 0;
}

int IParamBlock2::SetCount(ParamID id, int n) {
  ParamDef* d = nullptr;
  Param* p = Find(id, &d);
  if (!p || !d->IsTab()) return 0;
  // A negative or unchanged count changes nothing and returns the current size.
  if (n < 0 || n == int(p->entries.size())) return int(p->entries.size());
  std::vector<Entry> entries = p->entries;
  // Shrinking drops the tail and growing appends creation-default entries; the edit goes through
  // ReplaceEntries with recording on, so it can be undone.
  if (n < int(entries.size())) {
    entries.resize(n);
  } else {
    std::vector<Entry> extra = FreshEntries(*d, n - int(entries.size()));
    entries.insert(entries.end(), extra.begin(), extra.end());
  }
  const int index = desc_->IdToIndex(id);
  ReplaceEntries(index, std::move(entries), true);
  NotifyParamChanged(id);
  return n;
}

int IParamBlock2::Insert(ParamID id, int index, int n, const PB2Value* values) {
  ParamDef* d = nullptr;
  Param* p = Find(id, &d);
  if (!p || !d->IsTab()) return 0;
  const int count = int(p->entries.size());
  // index may equal count, which appends; a count of 0 or less, or an index out of range, returns
  // the size unchanged.
  if (index < 0 || index > count || n <= 0) return count;
  std::vector<Entry> add = FreshEntries(*d, n);
  // Each given value replaces the whole fresh entry, and a single refused target aborts the insert
  // with the table unchanged.
  for (int i = 0; values && i < n; ++i) {
    // Wrong classes and targets that depend on this block (a loop) are refused.
    if (FamilyOf(d->type) == kRefFamily &&
        (!Accepts(*d, values[i].r) ||
         (!(d->flags & P_NO_REF) && WouldLoop(values[i].r))))
      return count;
    add[i].v = values[i];
  }
  std::vector<Entry> entries = p->entries;
  entries.insert(entries.begin() + index, add.begin(), add.end());
  ReplaceEntries(desc_->IdToIndex(id), std::move(entries), true);
  NotifyParamChanged(id);
  // Inserting 3 at index 1 of a two-entry table returns 5, and the old second entry is then at
  // index 4.
  return count + n;
}

int IParamBlock2::Append(ParamID id, int n, const PB2Value* values) {
  return Insert(id, Count(id), n, values);
}

int IParamBlock2::Delete(ParamID id, int start, int n) {
  ParamDef* d = nullptr;
  Param* p = Find(id, &d);
  if (!p || !d->IsTab()) return 0;
  const int count = int(p->entries.size());
  if (start < 0 || start >= count || n <= 0) return count;
  // The range is clipped to the table: start 3 and n 10 on five entries removes 2 and returns 3.
  n = std::min(n, count - start);
  std::vector<Entry> entries = p->entries;
  entries.erase(entries.begin() + start, entries.begin() + start + n);
  ReplaceEntries(desc_->IdToIndex(id), std::move(entries), true);
  NotifyParamChanged(id);
  return count - n;
}

// ---------------------------------------------------------------------------------------
// animation

Control* IParamBlock2::GetController(ParamID id, int tabIndex) {
  Entry* e = FindEntry(id, tabIndex);
  // Null for an index out of range as well as for an entry with no controller.
  return e ? e->ctrl : nullptr;
}

BOOL IParamBlock2::AssignController(ParamID id, int tabIndex) {
  ParamDef* d = nullptr;
  Entry* e = FindEntry(id, tabIndex, &d);
  if (!e || !d->IsAnimatableType()) return FALSE;
  // An existing controller is kept and counts as success.
  if (e->ctrl) return TRUE;
  const Family f = FamilyOf(d->type);
  auto* c = new Control(f == kPointFamily ? Control::kPoint3
                        : f == kIntFamily ? Control::kInt : Control::kFloat);
  {
    HoldSuspend suspend;  // the first key is the value the parameter already had
    c->SetValue(GetCOREInterface()->GetTime(), f == kPointFamily ? e->v.p
                : Point3(f == kIntFamily ? float(e->v.i) : e->v.f, 0, 0));
  }
  // The controller is held through the entry's controller slot, which exists because the parameter
  // is animatable.
  ReplaceReference(SlotOf(desc_->IdToIndex(id), tabIndex, true), c);
  return TRUE;
}

BOOL IParamBlock2::KeyFrameAtTime(ParamID id, TimeValue t, int tabIndex) {
  Control* c = GetController(id, tabIndex);
  return c && c->IsKeyAtTime(t);
}

void IParamBlock2::ResetAll(bool onlyResetFlagged) {
  // No undo records are put, so a reset cannot be undone.
  HoldSuspend suspend;
  for (int p = 0; p < int(params_.size()); ++p) {
    const ParamDef& d = *desc_->GetParamDefByIndex(p);
    // With onlyResetFlagged, only parameters flagged P_RESET_DEFAULT are reset.
    if (onlyResetFlagged && !(d.flags & P_RESET_DEFAULT)) continue;
    std::vector<Entry> entries = FreshEntries(d, d.IsTab() ? d.tabSize : 1);
    // Tables return to their declared size, and entries take the stored default rather than the
    // creation default.
    for (Entry& e : entries) e.v = d.def, e.v.r = nullptr;
    if ((d.flags & P_OWNERS_REF) && owner_) owner_->ReplaceReference(d.refNo, nullptr);
    ReplaceEntries(p, std::move(entries), false);
  }
  // One notification follows all the parameters instead of one per parameter.
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

// ---------------------------------------------------------------------------------------
// reference maker

int IParamBlock2::NumRefs() {
  // While a load translates numbers, the file may have more slots than the block, and every file
  // number must stay settable.
  return int(std::max(slots_.size(), loadedSlots_.size()));
}

RefTargetHandle IParamBlock2::GetReference(int i) {
  // During a load the number is a file slot, translated by parameter, entry and kind into the
  // block's current slot.
  if (!loadedSlots_.empty() && i >= 0 && i < int(loadedSlots_.size())) {
    const Slot& ls = loadedSlots_[i];
    const int mapped = SlotOf(ls.param, ls.entry, ls.controller);
    // A file slot with no current counterpart reads back the target held for it in dropped_.
    if (mapped < 0) return i < int(dropped_.size()) ? dropped_[i] : nullptr;
    i = mapped;
  }
  if (i < 0 || i >= int(slots_.size())) return nullptr;
  const Slot& s = slots_[i];
  Entry& e = params_[s.param].entries[s.entry];
  return s.controller ? static_cast<ReferenceTarget*>(e.ctrl) : e.v.r;
}

void IParamBlock2::SetReference(int i, RefTargetHandle target) {
  // References of a file being loaded arrive by the file's slot numbers.
  if (!loadedSlots_.empty() && i >= 0 && i < int(loadedSlots_.size())) {
    const Slot& ls = loadedSlots_[i];
    const int mapped = SlotOf(ls.param, ls.entry, ls.controller);
    if (mapped < 0) {
      // A parameter this version no longer has: held until the load ends, then let go.
      dropped_.resize(loadedSlots_.size(), nullptr);
      dropped_[i] = target;
      return;
    }
    i = mapped;
  }
  if (i < 0 || i >= int(slots_.size())) return;
  const Slot& s = slots_[i];
  Entry& e = params_[s.param].entries[s.entry];
  const ParamDef& d = *desc_->GetParamDefByIndex(s.param);
  // A slot refuses what it cannot use: it keeps its target and the host fails the change.
  if (s.controller) {
    // A controller slot takes only a Control of the controller super class, or null; anything else
    // leaves it unchanged.
    auto* ctrl = dynamic_cast<Control*>(target);
    if (target && (!ctrl || target->SuperClassID() != CTRL_CLASS_ID)) return;
    e.ctrl = ctrl;
    return;
  }
  if (!Accepts(d, target)) return;
  ReferenceTarget* old = e.v.r;
  e.v.r = target;
  // dyingTableTarget_ is set when a target reports its deletion, so a table entry cleared to null
  // afterwards is taken as emptied by that deletion. It then sends REFMSG_TAB_ELEMENT_NULLED, with
  // lastNotify_ naming the table.
  if (!target && old && old == dyingTableTarget_ && d.IsTab()) {
    // The entry's target was deleted: the entry stays, empty, and the owner hears of it.
    lastNotify_ = d.id;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_TAB_ELEMENT_NULLED);
  }
}

RefResult IParamBlock2::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                         RefMessage message, bool) {
  // Only remembered here; SetReference acts on it when the entry is cleared.
  if (message == REFMSG_TARGET_DELETED) {
    dyingTableTarget_ = target;
    return REF_SUCCEED;
  }
  // A change of a map, node or controller is a change of the parameter that holds it.
  for (const Slot& s : slots_) {
    Entry& e = params_[s.param].entries[s.entry];
    // The first slot holding the target decides the recorded parameter; nothing is notified from
    // here.
    if ((s.controller ? static_cast<ReferenceTarget*>(e.ctrl) : e.v.r) == target) {
      lastNotify_ = desc_->IndexToId(s.param);
      break;
    }
  }
  return REF_SUCCEED;
}

// The maker becomes the owner only when no owner is set yet and the maker holds this block at the
// descriptor's owner reference number.
void IParamBlock2::RefAdded(RefMakerHandle maker) {
  // Loaded and cloned blocks learn their owner when it takes them in its reference.
  if (!owner_ && desc_ && maker->GetReference(desc_->OwnerRefNo()) == this) owner_ = maker;
}

ReferenceTarget* IParamBlock2::Clone(RemapDir& remap) {
  // The copy starts with no owner, which RefAdded supplies once the new owner references it.
  auto* b = new IParamBlock2(desc_, nullptr);
  for (int p = 0; p < int(params_.size()); ++p) {
    const ParamDef& d = *desc_->GetParamDefByIndex(p);
    std::vector<Entry> entries = params_[p].entries;
    for (Entry& e : entries) {
      e.v.bm = nullptr;  // the image belongs to the original's owner
      // Only slot-held targets are remapped; owner-held and plain-pointer targets are copied as
      // pointers.
      if (d.IsRefType() && !(d.flags & (P_OWNERS_REF | P_NO_REF)) && e.v.r) {
        // Nodes stay shared unless the same operation copies them too.
        ReferenceTarget* mapped = remap.FindMapping(e.v.r);
        // A target this remap has already copied is reused; otherwise nodes stay shared and other
        // targets are cloned.
        e.v.r = mapped ? mapped
                : BaseType(d.type) == TYPE_INODE ? e.v.r : remap.CloneRef(e.v.r);
      }
      // Controllers go through CloneRef with no node-style sharing.
      if (e.ctrl) e.ctrl = static_cast<Control*>(remap.CloneRef(e.ctrl));
    }
    HoldSuspend suspend;
    // Entries enter through ReplaceEntries, so the copy takes its targets and controllers through
    // its own slots.
    b->ReplaceEntries(p, std::move(entries), false);
  }
  BaseClone(this, b, remap);
  return b;
}

// One sub-anim per parameter.
int IParamBlock2::NumSubs() { return NumParams(); }

Animatable* IParamBlock2::SubAnim(int i) {
  if (i < 0 || i >= int(params_.size()) || params_[i].entries.empty()) return nullptr;
  Entry& e = params_[i].entries[0];
  // A table exposes only its first entry, and a controller is preferred over the value's target.
  return e.ctrl ? static_cast<Animatable*>(e.ctrl) : e.v.r;
}

MSTR IParamBlock2::SubAnimName(int i) {
  const ParamDef* d = desc_ ? desc_->GetParamDefByIndex(i) : nullptr;
  // Gives the current internal name, so renames show here.
  return d ? d->internalName : MSTR();
}

// ---------------------------------------------------------------------------------------
// scene file

namespace {

enum : unsigned short {
  kHeaderChunk = 0x0200,    // owner class, block id
  kParamChunk = 0x0210,     // one parameter: id, type, entries
  kSlotMapChunk = 0x0220,   // what each reference number stands for
};

IOResult WriteEntry(ISave* s, Family f, const PB2Value& v) {
  switch (f) {
    case kIntFamily: return s->WriteValue(v.i);
    case kFloatFamily: return s->WriteValue(v.f);
    case kPointFamily: return s->WriteValue(v.p);
    case kAColorFamily: return s->WriteValue(v.a);
#ifdef UNICODE
    case kStringFamily: return s->WriteWString(v.s.c_str());
#else
    case kStringFamily: return s->WriteCString(v.s.c_str());
#endif
    // Targets and images write nothing; targets come back through the slot map.
    default: return IO_OK;
  }
}

// A parameter that names a file: its names are stored relative to the scene file.
bool NamesFile(const ParamBlockDesc2* desc, const ParamDef& d) {
  // TYPE_FILENAME always counts; other string parameters count when a file use is declared for
  // them.
  return FamilyOf(d.type) == kStringFamily &&
         (d.type == TYPE_FILENAME || GetParamFileUse(desc, d.id) != FILE_USE_NONE);
}

IOResult ReadEntry(ILoad* l, Family f, PB2Value& v) {
  switch (f) {
    case kIntFamily: return l->ReadValue(v.i);
    case kFloatFamily: return l->ReadValue(v.f);
    case kPointFamily: return l->ReadValue(v.p);
    case kAColorFamily: return l->ReadValue(v.a);
    case kStringFamily: {
#ifdef UNICODE
      std::wstring s;
      IOResult r = l->ReadWString(s);
#else
      std::string s;
      IOResult r = l->ReadCString(s);
#endif
      v.s = s;
      return r;
    }
    // Reads nothing for targets and images, matching WriteEntry.
    default: return IO_OK;
  }
}

// The bytes an entry of the family takes at least in its parameter's chunk; 0 for targets
// and images, which write nothing there.
unsigned long EntryBytes(Family f) {
  // Lets the loader reject a count the chunk cannot hold: 1000 floats need at least 1000 times
  // sizeof(float) bytes.
  switch (f) {
    case kIntFamily: return sizeof(int);
    case kFloatFamily: return sizeof(float);
    case kPointFamily: return sizeof(Point3);
    case kAColorFamily: return sizeof(AColor);
    case kStringFamily: return sizeof(unsigned long);  // the length before the characters
    default: return 0;
  }
}

// One line of the slot map: parameter id, entry, controller flag.
constexpr unsigned long kSlotRecordBytes = sizeof(ParamID) + sizeof(int) + sizeof(uint8_t);

// Entries the file holds nothing for (pointers the owner fills in, images) have no bytes to
// check their count against; a count past this is damage, not a table.
constexpr int kMaxBareEntries = 1 << 20;

}  // namespace

IOResult IParamBlock2::Save(ISave* isave) {
  // The header names both descriptors, so a block without them cannot be saved.
  if (!desc_ || !desc_->GetClassDesc()) return IO_ERROR;
  ClassDesc2* cd = desc_->GetClassDesc();
  isave->BeginChunk(kHeaderChunk);
  // The owner class is written as its super class and both parts of its class id, then the block
  // id; Load uses these to find the descriptor.
  isave->WriteValue(static_cast<uint32_t>(cd->SuperClassID()));
  isave->WriteValue(static_cast<uint32_t>(cd->ClassID().PartA()));
  isave->WriteValue(static_cast<uint32_t>(cd->ClassID().PartB()));
  isave->WriteValue(desc_->ID());
  isave->EndChunk();

  for (int p = 0; p < int(params_.size()); ++p) {
    const ParamDef& d = *desc_->GetParamDefByIndex(p);
    const Family f = FamilyOf(d.type);
    isave->BeginChunk(kParamChunk);
    isave->WriteValue(d.id);
    isave->WriteValue(d.type);
    // The count is written for every parameter, including target tables whose entries write no
    // bytes.
    isave->WriteValue(int(params_[p].entries.size()));
    const bool file = NamesFile(desc_, d);
    for (const Entry& e : params_[p].entries) {
      if (!file) {
        WriteEntry(isave, f, e.v);
        continue;
      }
      PB2Value stored = e.v;
      // File names are written in the form StoredFileName returns; Load turns them back with
      // LoadedFileName.
      stored.s = isave->StoredFileName(e.v.s);
      WriteEntry(isave, f, stored);
    }
    isave->EndChunk();
  }

  isave->BeginChunk(kSlotMapChunk);
  // The slot map records what each reference number stands for, so a block whose parameters differ
  // can still place each reference on load.
  isave->WriteValue(int(slots_.size()));
  for (const Slot& s : slots_) {
    isave->WriteValue(desc_->IndexToId(s.param));
    isave->WriteValue(s.entry);
    isave->WriteValue(uint8_t(s.controller));
  }
  isave->EndChunk();
  return IO_OK;
}

PostLoadCallback* NewForgetLoadedSlots(IParamBlock2* block);

IOResult IParamBlock2::Load(ILoad* iload) {
  struct SavedSlot {
    ParamID id;
    int entry;
    bool controller;
  };
  std::vector<SavedSlot> saved;
  // Tables of targets write only their count: each entry's reference is a line of the slot
  // map, which comes last, so they are sized once the map is read.
  struct TargetTable {
    ParamID id;
    int count;
  };
  std::vector<TargetTable> targetTables;
  bool headed = false;
  const IOResult read = iload->ReadChunks([&](unsigned short chunk) {
    IOResult r = IO_OK;
    switch (chunk) {
      case kHeaderChunk: {
        // A block saves one header: a second would read the entries already taken by another
        // block's parameters.
        if (headed) { r = IO_ERROR; break; }
        headed = true;
        uint32_t sclass = 0, a = 0, b = 0;
        BlockID id = 0;
        r = iload->ReadValue(sclass);
        if (r == IO_OK) r = iload->ReadValue(a);
        if (r == IO_OK) r = iload->ReadValue(b);
        if (r == IO_OK) r = iload->ReadValue(id);
        // The class is found by its saved super class and class id, and the block's descriptor by
        // its id within that class.
        auto* cd = r == IO_OK ? dynamic_cast<ClassDesc2*>(
                                    GetClassRegistry().Find(sclass, Class_ID(a, b)))
                              : nullptr;
        ParamBlockDesc2* desc = cd ? cd->GetParamBlockDescByID(id) : nullptr;
        if (!desc) {
          r = IO_ERROR;  // a class or block this host does not know
        } else if (desc != desc_) {
          HoldSuspend suspend;
          for (int p = 0; p < int(params_.size()); ++p) ReplaceEntries(p, {}, false);
          desc_ = desc;
          params_.assign(desc_->Count(), Param());
          for (int p = 0; p < desc_->Count(); ++p) {
            const ParamDef& d = *desc_->GetParamDefByIndex(p);
            params_[p].entries = FreshEntries(d, d.IsTab() ? d.tabSize : 1);
          }
          RebuildSlots();
        }
        break;
      }
      case kParamChunk: {
        if (!desc_) { r = IO_ERROR; break; }
        ParamID id = 0;
        int type = 0, count = 0;
        r = iload->ReadValue(id);
        if (r == IO_OK) r = iload->ReadValue(type);
        if (r == IO_OK) r = iload->ReadValue(count);
        // A negative count is damage.
        if (r == IO_OK && count < 0) r = IO_ERROR;
        const Family f = FamilyOf(type);
        // Value families are bounded by the bytes the chunk can hold and images by
        // kMaxBareEntries; target tables are bounded later against the slot map.
        const unsigned long bytes = EntryBytes(f);
        // Values must be in the chunk; bare entries get a generous bound instead.
        if (r == IO_OK && (bytes ? !iload->CountFits(count, bytes)
                                 : f != kRefFamily && count > kMaxBareEntries))
          r = IO_ERROR;
        ParamDef* d = nullptr;
        Param* p = r == IO_OK ? Find(id, &d) : nullptr;
        // A parameter this version no longer has, or of another type, is skipped.
        if (!p || d->type != type) break;
        // A non-table parameter must hold exactly one entry.
        if (!d->IsTab() && count != 1) { r = IO_ERROR; break; }
        if (f == kRefFamily) {
          // Target tables are sized only after the slot map is read, since their references arrive
          // through it.
          targetTables.push_back({id, count});
          break;
        }
        std::vector<Entry> entries = FreshEntries(*d, count);
        for (Entry& e : entries)
          if (r == IO_OK) r = ReadEntry(iload, f, e.v);
        if (r == IO_OK && NamesFile(desc_, *d))
          for (Entry& e : entries) e.v.s = iload->LoadedFileName(e.v.s);
        if (r == IO_OK) {
          HoldSuspend suspend;
          ReplaceEntries(desc_->IdToIndex(id), std::move(entries), false);
        }
        break;
      }
      case kSlotMapChunk: {
        int n = 0;
        r = iload->ReadValue(n);
        // The line count is checked against the chunk's size before any line is read.
        if (r == IO_OK && !iload->CountFits(n, kSlotRecordBytes)) r = IO_ERROR;
        for (int i = 0; r == IO_OK && i < n; ++i) {
          SavedSlot s{};
          uint8_t ctrl = 0;
          r = iload->ReadValue(s.id);
          if (r == IO_OK) r = iload->ReadValue(s.entry);
          if (r == IO_OK) r = iload->ReadValue(ctrl);
          s.controller = ctrl != 0;
          saved.push_back(s);
        }
        break;
      }
    }
    return r;
  });
  if (read != IO_OK) return IO_ERROR;
  if (!desc_) return IO_ERROR;
  for (const TargetTable& t : targetTables) {
    ParamDef* d = nullptr;
    if (!Find(t.id, &d)) continue;
    // A referenced entry has its line in the slot map; others the owner fills in.
    const bool referenced = !(d->flags & (P_OWNERS_REF | P_NO_REF));
    // A referenced table cannot have more entries than the slot map has lines; tables the owner
    // fills are held to kMaxBareEntries.
    if (d->IsTab() && (referenced ? t.count > int(saved.size()) : t.count > kMaxBareEntries))
      return IO_ERROR;
    HoldSuspend suspend;
    // Resizing renumbers the slots, so they match the file's layout before the loader sets
    // references.
    ReplaceEntries(desc_->IdToIndex(t.id), FreshEntries(*d, t.count), false);
  }
  loadedSlots_.clear();
  for (const SavedSlot& s : saved)
    loadedSlots_.push_back({desc_->IdToIndex(s.id), s.entry, s.controller});
  // The file's numbering stays in force until the callback runs.
  if (!loadedSlots_.empty()) iload->RegisterPostLoadCallback(NewForgetLoadedSlots(this));
  return IO_OK;
}

// Once the loader has restored every reference, reference numbers are the block's own again.
class ForgetLoadedSlots : public PostLoadCallback {
 public:
  // Holds the block weakly; if the block is gone by then, the callback only deletes itself.
  explicit ForgetLoadedSlots(IParamBlock2* b) : block_(b->WeakSelf()) {}
  void proc(ILoad*) override {
    if (auto* b = static_cast<IParamBlock2*>(*block_)) {
      for (int i = 0; i < int(b->dropped_.size()); ++i)
        if (b->dropped_[i]) b->ReplaceReference(i, nullptr);
      b->dropped_.clear();
      b->loadedSlots_.clear();
    }
    // The callback runs once and owns itself.
    delete this;
  }
  int Priority() override { return 0; }

 private:
  std::shared_ptr<ReferenceMaker*> block_;
};

PostLoadCallback* NewForgetLoadedSlots(IParamBlock2* block) {
  return new ForgetLoadedSlots(block);
}

void RegisterAnimationClasses(ClassRegistry& registry) {
  // Static descriptors keep the pointers handed to the registry valid for the program's lifetime.
  static HostClassDesc blocks(PARAMETER_BLOCK2_CLASS_ID, PARAMETER_BLOCK2_OBJ_CLASS_ID,
                              _T("ParamBlock2"), _T("ParamBlock2"), MakeHostObject<IParamBlock2>,
                              false);
  static HostClassDesc controls(CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, _T("Linear"),
                                _T("LinearController"), MakeHostObject<Control>, false);
  registry.Add(&blocks);
  registry.Add(&controls);
}
