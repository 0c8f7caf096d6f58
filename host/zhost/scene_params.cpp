#include "scene_params.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>
#include <vector>

#include "classdesc.h"
#include "fileuse.h"
#include "host_reference.h"
#include "ifnpub.h"
#include "iparamb2.h"
#include "objectlists.h"
#include "text.h"

namespace {

// Parameter types the scene cannot express, for messages.
std::string UnsupportedTypeName(int type) {
  switch (BaseType(type)) {
    case TYPE_BITMAP: return "bitmap";
    default: return Utf8FromText(FPTypeName(type));
  }
}

// A number within the parameter's declared range; fails naming the range.
template <class T>
T InRange(const ParamDef& d, const JsonAt& v, T value) {
  if (!d.hasRange) return value;
  const float lo = std::min(d.rangeLo, d.rangeHi), hi = std::max(d.rangeLo, d.rangeHi);
  if (value >= lo && value <= hi) return value;
  char text[160];
  std::snprintf(text, sizeof text, "%s is outside the range %g to %g of %s",
                v.Value().dump().c_str(), lo, hi, Utf8FromText(d.internalName).c_str());
  v.Fail(text);
}

// A point's or colour's components, each within the parameter's declared range; colours
// without one within 0 to 1, the channels a colour swatch offers. Fails at the component.
template <class T>
T ComponentsInRange(const ParamDef& d, const JsonAt& v, T value, bool colour) {
  if (!d.hasRange && !colour) return value;
  const float lo = d.hasRange ? std::min(d.rangeLo, d.rangeHi) : 0.0f;
  const float hi = d.hasRange ? std::max(d.rangeLo, d.rangeHi) : 1.0f;
  for (size_t i = 0; i < v.Size(); ++i) {
    const JsonAt c = v.Item(i);
    if (const float f = c.Float(); f >= lo && f <= hi) continue;
    char text[160];
    std::snprintf(text, sizeof text, "%s is outside the range %g to %g of %s", c.Value().dump().c_str(), lo,
                  hi, Utf8FromText(d.internalName).c_str());
    c.Fail(text);
  }
  return value;
}

// One value of the parameter's base type, for a single parameter or one table entry.
PB2Value ParamValue(const ParamDef& d, const JsonAt& v, SceneNames& names,
                    ParamFileUse fileUse = FILE_USE_NONE) {
  // A file name the host's texts cannot hold would name another file.
  if (BaseType(d.type) == TYPE_FILENAME || (BaseType(d.type) == TYPE_STRING && fileUse != FILE_USE_NONE)) {
    const std::string lost = FirstCharacterTextLacks(v.String());
    if (!lost.empty())
      v.Fail("the file name holds \"" + lost +
             "\", which this host's texts (its system code page) cannot hold: the file would get another name");
  }
  switch (BaseType(d.type)) {
    case TYPE_INT: return PB2Value(InRange(d, v, v.Int()));
    case TYPE_BOOL: return PB2Value(v.Bool() ? 1 : 0);
    case TYPE_FLOAT:
    case TYPE_PCNT_FRAC:
    case TYPE_WORLD: return PB2Value(InRange(d, v, v.Float()));
    case TYPE_TIMEVALUE: return PB2Value(FrameTime(v));
    case TYPE_RGBA: return PB2Value(ComponentsInRange(d, v, v.Rgb(), true));
    case TYPE_POINT3: return PB2Value(ComponentsInRange(d, v, v.Vector(), false));
    case TYPE_FRGBA: return PB2Value(ComponentsInRange(d, v, v.Rgba(), true));
    case TYPE_STRING:
      // A text that names a file is found as every file the scene names is: beside it.
      if (fileUse != FILE_USE_NONE) return PB2Value(names.FilePath(v.String(), true).c_str());
      return PB2Value(TextFromUtf8(v.String()).c_str());
    case TYPE_FILENAME: return PB2Value(names.FilePath(v.String()).c_str());
    default: break;
  }
  PB2Value out;
  if (v.IsNull()) return out;  // a reference parameter may be emptied
  switch (BaseType(d.type)) {
    case TYPE_INODE: out.r = names.Node(v); break;
    case TYPE_MTL: out.r = names.Material(v); break;
    case TYPE_TEXMAP: out.r = names.Map(v); break;
    case TYPE_REFTARG: out.r = names.Target(v); break;
    default: v.Fail("parameters of type " + UnsupportedTypeName(d.type) +
                    " cannot be set from a scene");
  }
  return out;
}

// The block's reason for refusing a value (a file its accessor could not load, say).
std::string Refusal(IParamBlock2* pb) {
  const MSTR& reason = pb->LastRefusal();
  return reason.empty() ? "the value was refused" : Utf8FromText(reason);
}

bool IsReferenceType(int type) {
  const int base = BaseType(type);
  return base == TYPE_INODE || base == TYPE_MTL || base == TYPE_TEXMAP || base == TYPE_REFTARG;
}

// How the scene names a value that refers to an object, for a message.
std::string GivenName(const JsonAt& v) {
  return v.Value().is_string() ? Quoted(v.Value().get<std::string>()) : std::string("the object made here");
}

// The refusal of a file parameter's value, naming the file as the scene wrote it: the value
// set holds the scene's folder and backslashes.
std::string FileRefusal(IParamBlock2* pb, const PB2Value& value, const JsonAt& v, SceneNames& names) {
  std::string reason = Refusal(pb);
  const std::string stored = Utf8FromText(value.s);
  if (stored.empty() || !v.Value().is_string()) return reason;
  const std::string spelled = names.SpelledPath(v.Value().get<std::string>());
  for (size_t at = reason.find(stored); at != std::string::npos; at = reason.find(stored, at + spelled.size()))
    reason.replace(at, stored.size(), spelled);
  return reason;
}

void SetOne(IParamBlock2* pb, const ParamDef& d, const JsonAt& v, int tabIndex,
            SceneNames& names) {
  if (v.Value().is_object() && v.Has("keys")) {
    v.OnlyKeys({"keys"});
    if (!d.IsAnimatableType()) v.Fail("this parameter cannot be animated");
    const JsonAt keys = v["keys"];
    if (keys.Array().empty()) keys.Fail("expected at least one key");
    // The controller's first key takes the value at the current time: make that the first
    // key's time, so that no key the scene does not name remains.
    Interface* ip = GetCOREInterface();
    const TimeValue before = ip->GetTime();
    std::set<TimeValue> times;
    for (size_t k = 0; k < keys.Size(); ++k) {
      const JsonAt key = keys.Item(k);
      if (!key.Value().is_array() || key.Size() != 2) key.Fail("expected [frame, value]");
      const TimeValue t = FrameTime(key.Item(0));
      if (!times.insert(t).second) {
        ip->SetTime(before);
        key.Item(0).Fail("a second key at this frame");
      }
      const PB2Value value = ParamValue(d, key.Item(1), names);
      if (k == 0) {
        ip->SetTime(t);
        pb->SetValue(d.id, t, value, tabIndex);
        pb->AssignController(d.id, tabIndex);
      }
      if (!pb->SetValue(d.id, t, value, tabIndex)) {
        ip->SetTime(before);
        key.Item(1).Fail(Refusal(pb));
      }
    }
    ip->SetTime(before);
    return;
  }
  const ParamFileUse fileUse = GetParamFileUse(pb->GetDesc(), d.id);
  const PB2Value value = ParamValue(d, v, names, fileUse);
  if (fileUse != FILE_USE_NONE && !value.s.empty() &&
      names.NoteFile(pb, d.id, tabIndex, fileUse, value.s, v))
    return;
  if (!pb->SetValue(d.id, 0, value, tabIndex)) v.Fail(fileUse != FILE_USE_NONE || BaseType(d.type) == TYPE_FILENAME
                                                          ? FileRefusal(pb, value, v, names)
                                                          : Refusal(pb));
  // A reference the block could not take (it would loop) leaves the slot as it was.
  if (IsReferenceType(d.type) && value.r) {
    PB2Value got;
    Interval valid = FOREVER;
    pb->GetValue(d.id, 0, got, valid, tabIndex);
    if (got.r != value.r) {
      ReferenceMaker* holder = (d.flags & P_OWNERS_REF) && pb->GetOwner() ? pb->GetOwner() : pb;
      v.Fail(RefusedReference(holder, pb->GetOwner(), value.r, GivenName(v), Utf8FromText(d.internalName)));
    }
  }
}

}  // namespace

std::string RefusedReference(ReferenceMaker* holder, Animatable* owner, ReferenceTarget* target,
                             const std::string& given, const std::string& slot) {
  const SClass_ID sclass = owner ? owner->SuperClassID() : 0;
  const std::string kind = sclass == MATERIAL_CLASS_ID ? "material" : sclass == TEXMAP_CLASS_ID ? "map" : "object";
  const std::string one = kind == "object" ? "an " : "a ";
  if (target == owner)
    return given + " cannot be its own " + slot + ": " + one + kind + " cannot hold itself";
  if (holder && holder->WouldLoop(target))
    return given + " cannot be the " + slot + " here: it holds this " + kind +
           " already (directly or through what it holds), and " + one + kind + " cannot hold itself";
  return given + " was not taken as the " + slot;
}

std::string FrameOutOfRange(int frame, int frameRate) {
  const int last = LastFrameThatFits(TIME_TICKSPERSEC / frameRate);
  return "frame " + std::to_string(frame) + " is out of range: at " + std::to_string(frameRate) +
         " frames per second, frames run from " + std::to_string(-last) + " to " +
         std::to_string(last);
}

TimeValue FrameTime(const JsonAt& frame) {
  Interface* ip = GetCOREInterface();
  const int f = frame.Int();
  TimeValue t;
  if (!FrameToTime(f, ip->GetTicksPerFrame(), t)) frame.Fail(FrameOutOfRange(f, ip->GetFrameRate()));
  return t;
}

// Each parameter block of the object, described, in the order parameters are looked up.
template <class Visit>
void ForEachBlock(Animatable* object, Visit visit) {
  if (!object) return;
  // A block both listed and referenced (as most are) is visited once.
  std::vector<IParamBlock2*> seen;
  auto look = [&](IParamBlock2* pb) {
    if (!pb || !pb->GetDesc() || std::find(seen.begin(), seen.end(), pb) != seen.end()) return;
    seen.push_back(pb);
    visit(pb);
  };
  for (int i = 0; i < object->NumParamBlocks(); ++i) look(object->GetParamBlock(i));
  // Blocks the object holds without listing them are among its references.
  if (auto* maker = dynamic_cast<ReferenceMaker*>(object))
    for (int i = 0; i < maker->NumRefs(); ++i)
      look(dynamic_cast<IParamBlock2*>(maker->GetReference(i)));
}

FoundParam FindParam(Animatable* object, const TCHAR* internalName) {
  FoundParam found;
  ForEachBlock(object, [&](IParamBlock2* pb) {
    if (found.block) return;
    if (ParamDef* d = pb->GetDesc()->FindParamByName(internalName)) found = {pb, d};
  });
  return found;
}

std::vector<std::string> ParamNames(Animatable* object) {
  std::vector<std::string> names;
  ForEachBlock(object, [&](IParamBlock2* pb) {
    for (int i = 0; i < pb->GetDesc()->Count(); ++i)
      if (const ParamDef* d = pb->GetDesc()->GetParamDefByIndex(i))
        names.push_back(Utf8FromText(d->internalName));
  });
  return names;
}

// Why the object has no parameter of that name, and where its names are to be found: a near
// name, a key the host's own class takes beside "class", or the object's parameters.
static std::string NoParameter(Animatable* object, const std::string& key, const std::string& className) {
  const std::string head = "the object has no parameter " + Quoted(key);
  const std::vector<std::string> names = ParamNames(object);
  const std::string guess = DidYouMean(key, names);
  if (!guess.empty()) return head + guess;
  if (IsHostReferenceClass(className)) {
    std::vector<std::string> keys = HostClassKeys(className);
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                              [](const std::string& k) { return k == "class" || k == "params" || k == "calls"; }),
               keys.end());
    const bool isKey = std::find(keys.begin(), keys.end(), key) != keys.end();
    return head + (isKey ? ": " + Quoted(key) + " is a key of " + className + " itself: give it beside \"class\", not in \"params\""
                         : ": " + className + " takes no parameters, only keys beside \"class\": " + NameList(keys));
  }
  // A long list would bury the message: past a dozen names the reference lists them.
  const bool few = !names.empty() && names.size() <= 12;
  std::string out = head;
  if (few) out += "; its parameters are " + NameList(names);
  if (!className.empty()) out += "; `zhost info " + className + "` lists " + (few ? "what each does" : "its parameters");
  return out;
}

void SetParams(Animatable* object, const JsonAt& params, SceneNames& names, const std::string& className) {
  for (auto it = params.Object().begin(); it != params.Value().end(); ++it) {
    const JsonAt v = params.Member(it.key(), it.value());
    // The host would read the name only up to the NUL.
    if (it.key().find('\0') != std::string::npos) v.Fail("a name cannot hold \\u0000");
    const FoundParam p = FindParam(object, TextFromUtf8(it.key()).c_str());
    if (!p.block) v.Fail(NoParameter(object, it.key(), className));
    const ParamDef& d = *p.def;
    if (!d.IsTab()) {
      SetOne(p.block, d, v, 0, names);
      continue;
    }
    if (!v.Value().is_array()) v.Fail("expected a list for this table parameter");
    // A table users do not resize has its entries fixed (one per line-set ID, say): a
    // shorter list would leave the rest out of reach, a longer one entries nothing reads.
    if (!(d.flags & P_VARIABLE_SIZE) && d.tabSize > 0 && v.Size() != size_t(d.tabSize))
      v.Fail("expected a list of " + std::to_string(d.tabSize) + " entries, found " +
             std::to_string(v.Size()));
    p.block->SetCount(d.id, int(v.Size()));
    if (p.block->Count(d.id) != int(v.Size())) v.Fail("the table refused its new size");
    for (size_t i = 0; i < v.Size(); ++i) SetOne(p.block, d, v.Item(i), int(i), names);
  }
}

void CheckParamOrder(Animatable* object, const JsonAt& spec) {
  ForEachBlock(object, [&](IParamBlock2* pb) {
    ParamBlockDesc2* desc = pb->GetDesc();
    for (int i = 0; i < desc->Count(); ++i) {
      const ParamDef* low = desc->GetParamDefByIndex(i);
      const ParamDef* high = low && low->notAbove >= 0 ? desc->GetParamDef(ParamID(low->notAbove)) : nullptr;
      if (!high || low->IsTab()) continue;
      const float lo = pb->GetFloat(low->id), hi = pb->GetFloat(high->id);
      if (!(lo > hi)) continue;
      const std::string loName = Utf8FromText(low->internalName), hiName = Utf8FromText(high->internalName);
      char text[200];
      std::snprintf(text, sizeof text, "%s %g is above %s %g: %s stays at or below %s", loName.c_str(), lo,
                    hiName.c_str(), hi, loName.c_str(), hiName.c_str());
      // Where the scene gives either value; the object itself when it gives neither.
      const JsonAt params = spec.Has("params") ? spec["params"] : spec;
      if (params.Has(loName.c_str())) params[loName.c_str()].Fail(text);
      if (params.Has(hiName.c_str())) params[hiName.c_str()].Fail(text);
      spec.Fail(text);
    }
  });
}

namespace {

// Call arguments and the lists they point at: tables pass by pointer, so the lists live
// here until the call has returned.
struct CallArgs {
  FPParams params;
  std::deque<std::vector<ReferenceTarget*>> refTabs;
  std::deque<std::vector<INode*>> nodeTabs;
  std::deque<std::vector<Mtl*>> mtlTabs;
};

FPValue ArgValue(int type, const JsonAt& v, CallArgs& args, SceneNames& names) {
  const int base = BaseType(type);
  if (IsTabType(type)) {
    v.Array();
    switch (base) {
      case TYPE_REFTARG: {
        auto& tab = args.refTabs.emplace_back();
        for (size_t i = 0; i < v.Size(); ++i) tab.push_back(names.Target(v.Item(i)));
        return FPValue::OfRefTargTab(&tab);
      }
      case TYPE_INODE: {
        auto& tab = args.nodeTabs.emplace_back();
        for (size_t i = 0; i < v.Size(); ++i) tab.push_back(names.Node(v.Item(i)));
        return FPValue::OfNodeTab(&tab);
      }
      case TYPE_MTL: {
        auto& tab = args.mtlTabs.emplace_back();
        for (size_t i = 0; i < v.Size(); ++i) tab.push_back(names.Material(v.Item(i)));
        return FPValue::OfMtlTab(&tab);
      }
      default: break;
    }
  } else {
    switch (base) {
      case TYPE_INT: return FPValue::OfInt(v.Int());
      case TYPE_FLOAT: return FPValue::OfFloat(v.Float());
      case TYPE_BOOL: return FPValue::OfBool(v.Bool());
      case TYPE_TIMEVALUE: return FPValue::OfTime(FrameTime(v));
      case TYPE_INTPTR: return FPValue::OfIntPtr(v.Int());
      case TYPE_INODE: return FPValue::OfNode(v.IsNull() ? nullptr : names.Node(v));
      case TYPE_MTL: return FPValue::OfMtl(v.IsNull() ? nullptr : names.Material(v));
      case TYPE_REFTARG: return FPValue::OfRefTarg(v.IsNull() ? nullptr : names.Target(v));
      case TYPE_TEXMAP: return FPValue::OfRefTarg(v.IsNull() ? nullptr : names.Map(v));
      default: break;
    }
  }
  v.Fail("arguments of type " + Utf8FromText(FPTypeName(type)) + " cannot be given in a scene");
}

// The names of the published interfaces the object answers to.
std::vector<std::string> InterfaceNames(Animatable* object) {
  std::vector<std::string> names;
  auto add = [&](const FPInterfaceDesc* d) {
    if (d && d->InternalName()) names.push_back(Utf8FromText(d->InternalName()));
  };
  if (auto* cd = dynamic_cast<ClassDesc2*>(GetClassRegistry().Find(object->SuperClassID(), object->ClassID())))
    for (int i = 0; i < cd->NumInterfaces(); ++i) add(cd->GetInterfaceAt(i));
  // A class whose descriptor is not registered may still answer with its mixin.
  if (auto* fi = dynamic_cast<FPInterface*>(object->GetInterface(FP_MIXIN_INTERFACE_ID))) add(fi->GetDesc());
  return names;
}

}  // namespace

void CallFunctions(Animatable* object, const JsonAt& calls, SceneNames& names) {
  for (size_t c = 0; c < calls.Array().size(); ++c) {
    const JsonAt call = calls.Item(c);
    call.OnlyKeys({"interface", "function", "args"});
    const std::string ifName = call["interface"].String();
    const std::string fnName = call["function"].String();
    FPInterface* fi = FindFPInterface(object, TextFromUtf8(ifName).c_str());
    if (!fi || !fi->GetDesc())
      call["interface"].Fail("the object has no interface " + Quoted(ifName) +
                             DidYouMean(ifName, InterfaceNames(object)));
    const FPFunctionDef* fn = fi->GetDesc()->FindFunction(TextFromUtf8(fnName).c_str());
    if (!fn) {
      std::vector<std::string> there;
      for (int i = 0; i < fi->GetDesc()->NumFunctions(); ++i)
        if (const FPFunctionDef* f = fi->GetDesc()->GetFunction(i)) there.push_back(Utf8FromText(f->internalName));
      call["function"].Fail("interface " + Quoted(ifName) + " has no function " + Quoted(fnName) +
                            DidYouMean(fnName, there));
    }

    CallArgs args;
    const size_t given = call.Has("args") ? call["args"].Array().size() : 0;
    if (given != fn->params.size())
      call.Fail(fnName + " takes " + std::to_string(fn->params.size()) + " arguments, " +
                std::to_string(given) + " given");
    for (size_t i = 0; i < given; ++i)
      args.params.Append(ArgValue(fn->params[i].type, call["args"].Item(i), args, names));
    FPValue result;
    if (fi->Call(fn->id, result, args.params) != FPS_OK)
      call.Fail(fnName + " failed: " + Utf8FromText(args.params.ErrorText()));
  }
}

void SetLists(Animatable* object, const JsonAt& lists, SceneNames& names) {
  auto* owner = dynamic_cast<IObjectLists*>(object);
  if (!owner) lists.Fail("the object has no lists");
  for (auto it = lists.Object().begin(); it != lists.Value().end(); ++it) {
    const JsonAt list = lists.Member(it.key(), it.value());
    if (it.key().find('\0') != std::string::npos) list.Fail("a name cannot hold \\u0000");
    const MSTR name = TextFromUtf8(it.key());
    int index = -1;
    for (int i = 0; i < owner->NumObjectLists(); ++i)
      if (const TCHAR* n = owner->ObjectListName(i); n && name == n) index = i;
    if (index < 0) {
      std::vector<std::string> there;
      for (int i = 0; i < owner->NumObjectLists(); ++i)
        if (const TCHAR* n = owner->ObjectListName(i)) there.push_back(Utf8FromText(n));
      list.Fail("the object has no list " + Quoted(it.key()) + " (its lists: " + NameList(there) + ")");
    }
    std::vector<ReferenceTarget*> items;
    const SClass_ID takes = owner->ObjectListTakes(index);
    // null leaves a slot empty
    for (size_t i = 0; i < list.Array().size(); ++i)
      items.push_back(list.Item(i).IsNull() ? nullptr : names.TargetOf(list.Item(i), takes));
    MSTR reason;
    if (!owner->SetObjectList(index, items, reason)) list.Fail(Utf8FromText(reason));
  }
}
