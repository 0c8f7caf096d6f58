/*
 * Implements function publishing. FPValue is a tagged value with a narrow set of conversions,
 * FPParams is an argument list that keeps the first error message, and FPInterfaceDesc and
 * ClassDesc2 describe which functions and interfaces exist. FPInterface::Call checks a call
 * against its declared function (existence, argument count, each argument's type) before Invoke
 * runs it, and turns any failure into a status plus a readable message. CallFPFunction resolves
 * the interface and function by name and then goes through Call, so both call paths share those
 * checks.
 */
#include "ifnpub.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "inode.h"
#include "mtl.h"

namespace {

// Numbers and handles print in ASCII, which widens to either text type as is.
MSTR Ascii(const char* text) { return MSTR(text, text + strlen(text)); }

// A null text prints as an empty pair of quotes.
MSTR Quoted(const TCHAR* text) { return MSTR(_T("\"")) + (text ? text : _T("")) + _T("\""); }

// Nodes print their name and materials their name unless it is empty; anything else, including an
// unnamed material, prints its class name, or ReferenceTarget when that is empty too. A null
// object prints as undefined.
MSTR FormatObject(int type, ReferenceTarget* r) {
  if (!r) return _T("undefined");
  if (type == TYPE_INODE) return static_cast<INode*>(r)->GetName();
  if (type == TYPE_MTL && !static_cast<Mtl*>(r)->GetName().empty())
    return static_cast<Mtl*>(r)->GetName();
  MSTR name;
  r->GetClassName(name);
  return name.empty() ? MSTR(_T("ReferenceTarget")) : name;
}

// Prints a table as [a, b, c], formatting each element with FormatObject. A null table prints as
// undefined and an empty one as [].
template <typename T>
MSTR FormatTable(int elementType, const std::vector<T*>* tab) {
  if (!tab) return _T("undefined");
  MSTR s = _T("[");
  for (size_t i = 0; i < tab->size(); ++i) {
    if (i) s += _T(", ");
    s += FormatObject(elementType, (*tab)[i]);
  }
  return s + _T("]");
}

// Arguments are numbered from one for readers, so index 0 gives Argument 1. The quoted internal
// name is added when the definition has one.
MSTR ArgumentLabel(int i, const FPParamDef* def) {
  MSTR s = _T("Argument ") + Ascii(std::to_string(i + 1).c_str());
  if (def && !def->internalName.empty())
    s += _T(" (") + Quoted(def->internalName.c_str()) + _T(")");
  return s;
}

// A value tagged as a table that carries no table at all. Read and Call refuse it even when its
// tag matches the declared type.
bool IsNullTable(const FPValue& v) {
  return IsTabType(v.Type()) && !v.RefTargTab() && !v.NodeTab() && !v.MtlTab();
}

// The got part names the value's original type, or undefined for a null table. For example, index
// 1 expecting a float but given a string gives Argument 2: float expected, got string.
MSTR Mismatch(int i, const FPParamDef* def, int expected, const FPValue& got) {
  MSTR gotName = IsNullTable(got) ? MSTR(_T("undefined")) : FPTypeName(got.Type());
  return ArgumentLabel(i, def) + _T(": ") + FPTypeName(expected) + _T(" expected, got ") +
         gotName;
}

}  // namespace

// BaseType picks the word, and table types are pluralised, so a node table reads table of nodes.
// An unlisted base prints as type followed by its number.
MSTR FPTypeName(int type) {
  MSTR base;
  switch (BaseType(type)) {
    case TYPE_VOID: base = _T("nothing"); break;
    case TYPE_INT: base = _T("integer"); break;
    case TYPE_FLOAT: base = _T("float"); break;
    case TYPE_BOOL: base = _T("boolean"); break;
    case TYPE_TIMEVALUE: base = _T("time value"); break;
    case TYPE_INTPTR: base = _T("pointer-sized integer"); break;
    case TYPE_HWND: base = _T("window handle"); break;
    case TYPE_REFTARG: base = _T("reference target"); break;
    case TYPE_INODE: base = _T("node"); break;
    case TYPE_MTL: base = _T("material"); break;
    case TYPE_RGBA: base = _T("colour"); break;
    case TYPE_POINT3: base = _T("point"); break;
    case TYPE_PCNT_FRAC: base = _T("percentage"); break;
    case TYPE_WORLD: base = _T("world distance"); break;
    case TYPE_STRING: base = _T("string"); break;
    case TYPE_FILENAME: base = _T("file name"); break;
    case TYPE_FRGBA: base = _T("colour with alpha"); break;
    case TYPE_TEXMAP: base = _T("map"); break;
    case TYPE_BITMAP: base = _T("bitmap"); break;
    default: base = _T("type ") + Ascii(std::to_string(BaseType(type)).c_str()); break;
  }
  return IsTabType(type) ? _T("table of ") + base + _T("s") : base;
}

// ---------------------------------------------------------------------------------------
// values

FPValue FPValue::OfInt(int v) { FPValue r; r.type_ = TYPE_INT; r.i_ = v; return r; }
FPValue FPValue::OfFloat(float v) { FPValue r; r.type_ = TYPE_FLOAT; r.f_ = v; return r; }
// Booleans are stored as 0 or 1 in the integer slot, which lets bool and int convert between each
// other without touching the data.
FPValue FPValue::OfBool(bool v) { FPValue r; r.type_ = TYPE_BOOL; r.i_ = v ? 1 : 0; return r; }
FPValue FPValue::OfTime(TimeValue v) { FPValue r; r.type_ = TYPE_TIMEVALUE; r.i_ = v; return r; }
FPValue FPValue::OfIntPtr(INT_PTR v) { FPValue r; r.type_ = TYPE_INTPTR; r.p_ = v; return r; }
FPValue FPValue::OfHWND(HWND v) { FPValue r; r.type_ = TYPE_HWND; r.h_ = v; return r; }
FPValue FPValue::OfRefTarg(ReferenceTarget* v) {
  FPValue r; r.type_ = TYPE_REFTARG; r.r_ = v; return r;
}
FPValue FPValue::OfNode(INode* v) { FPValue r; r.type_ = TYPE_INODE; r.r_ = v; return r; }
FPValue FPValue::OfMtl(Mtl* v) { FPValue r; r.type_ = TYPE_MTL; r.r_ = v; return r; }
FPValue FPValue::OfRefTargTab(std::vector<ReferenceTarget*>* v) {
  FPValue r; r.type_ = TYPE_REFTARG_TAB; r.tab_ = v; return r;
}
FPValue FPValue::OfNodeTab(std::vector<INode*>* v) {
  FPValue r; r.type_ = TYPE_INODE_TAB; r.tab_ = v; return r;
}
FPValue FPValue::OfMtlTab(std::vector<Mtl*>* v) {
  FPValue r; r.type_ = TYPE_MTL_TAB; r.tab_ = v; return r;
}

// Gives a zero value of the given type, ignoring the by-reference flag; types without a case come
// back as a default FPValue. Call uses it to hand Invoke a result slot of the declared result
// type.
FPValue FPValue::Null(int type) {
  switch (type & ~TYPE_BY_REF) {
    case TYPE_INT: return OfInt(0);
    case TYPE_FLOAT: return OfFloat(0);
    case TYPE_BOOL: return OfBool(false);
    case TYPE_TIMEVALUE: return OfTime(0);
    case TYPE_INTPTR: return OfIntPtr(0);
    case TYPE_HWND: return OfHWND(nullptr);
    case TYPE_REFTARG: return OfRefTarg(nullptr);
    case TYPE_INODE: return OfNode(nullptr);
    case TYPE_MTL: return OfMtl(nullptr);
    case TYPE_REFTARG_TAB: return OfRefTargTab(nullptr);
    case TYPE_INODE_TAB: return OfNodeTab(nullptr);
    case TYPE_MTL_TAB: return OfMtlTab(nullptr);
    default: return FPValue();
  }
}

// Converts in place and reports success. On failure the data and tag are left as they were,
// because every refusal returns before anything is assigned. Only these conversions are allowed:
// int to float, bool, time or pointer-sized integer; bool to int; pointer-sized integer to window
// handle; void to any object kind; and node or material to reference target and back.
bool FPValue::ConvertTo(int type) {
  type &= ~TYPE_BY_REF;
  if (type == type_) return true;
  switch (type) {
    case TYPE_FLOAT:
      if (type_ != TYPE_INT) return false;
      f_ = float(i_);
      break;
    case TYPE_BOOL:
      if (type_ != TYPE_INT) return false;
      // Any non-zero integer becomes 1, so 7 reads as true.
      i_ = i_ != 0;
      break;
    case TYPE_INT:
      if (type_ != TYPE_BOOL) return false;
      // A bool already holds 0 or 1 in i_, so only the tag changes.
      break;
    case TYPE_TIMEVALUE:
      if (type_ != TYPE_INT) return false;
      break;
    case TYPE_INTPTR:
      if (type_ != TYPE_INT) return false;
      p_ = INT_PTR(i_);
      break;
    case TYPE_HWND:
      if (type_ != TYPE_INTPTR) return false;
      h_ = reinterpret_cast<HWND>(p_);
      break;
    case TYPE_REFTARG:
      // A void value becomes a null target. Nodes and materials pass unchanged because they
      // already are reference targets.
      if (type_ == TYPE_VOID) r_ = nullptr;
      else if (type_ != TYPE_INODE && type_ != TYPE_MTL) return false;
      break;
    case TYPE_INODE:
    case TYPE_MTL: {
      if (type_ == TYPE_VOID) {
        r_ = nullptr;
        break;
      }
      if (type_ != TYPE_REFTARG) return false;
      // A null target becomes a null node or material without a type check.
      if (!r_) break;
      // The object must really be one; the cast also finds the right sub-object.
      ReferenceTarget* cast = nullptr;
      if (type == TYPE_INODE) cast = dynamic_cast<INode*>(r_);
      else cast = dynamic_cast<Mtl*>(r_);
      if (!cast) return false;
      r_ = cast;
      break;
    }
    default:
      return false;
  }
  type_ = type;
  return true;
}

// Each getter converts a copy, so reading never changes the stored tag. A value that cannot
// convert reads as zero or null; for example, a float 2.5 read through Int gives 0, because float
// to int is not allowed.
int FPValue::Int() const {
  FPValue v = *this;
  return v.ConvertTo(TYPE_INT) ? v.i_ : 0;
}
float FPValue::Float() const {
  FPValue v = *this;
  return v.ConvertTo(TYPE_FLOAT) ? v.f_ : 0.0f;
}
bool FPValue::Bool() const {
  FPValue v = *this;
  return v.ConvertTo(TYPE_BOOL) && v.i_ != 0;
}
TimeValue FPValue::Time() const {
  FPValue v = *this;
  return v.ConvertTo(TYPE_TIMEVALUE) ? v.i_ : 0;
}
INT_PTR FPValue::IntPtr() const {
  FPValue v = *this;
  return v.ConvertTo(TYPE_INTPTR) ? v.p_ : 0;
}
HWND FPValue::Hwnd() const {
  FPValue v = *this;
  return v.ConvertTo(TYPE_HWND) ? v.h_ : nullptr;
}
ReferenceTarget* FPValue::RefTarg() const {
  FPValue v = *this;
  return v.ConvertTo(TYPE_REFTARG) ? v.r_ : nullptr;
}
INode* FPValue::Node() const {
  FPValue v = *this;
  return v.ConvertTo(TYPE_INODE) ? static_cast<INode*>(v.r_) : nullptr;
}
Mtl* FPValue::Material() const {
  FPValue v = *this;
  return v.ConvertTo(TYPE_MTL) ? static_cast<Mtl*>(v.r_) : nullptr;
}
// Tables are never converted: a pointer comes back only when the tag is exactly the matching table
// type.
std::vector<ReferenceTarget*>* FPValue::RefTargTab() const {
  return type_ == TYPE_REFTARG_TAB ? static_cast<std::vector<ReferenceTarget*>*>(tab_) : nullptr;
}
std::vector<INode*>* FPValue::NodeTab() const {
  return type_ == TYPE_INODE_TAB ? static_cast<std::vector<INode*>*>(tab_) : nullptr;
}
std::vector<Mtl*>* FPValue::MtlTab() const {
  return type_ == TYPE_MTL_TAB ? static_cast<std::vector<Mtl*>*>(tab_) : nullptr;
}

// Prints a value for messages. Floats use %g, so 0.5 prints as 0.5 and 1e20 as 1e+20, and window
// handles print in hex. Untyped or unlisted types give an empty string.
MSTR FPValue::Format() const {
  char buf[64];
  switch (type_) {
    case TYPE_INT:
    case TYPE_TIMEVALUE: return Ascii(std::to_string(i_).c_str());
    case TYPE_INTPTR: return Ascii(std::to_string(static_cast<long long>(p_)).c_str());
    case TYPE_FLOAT:
      snprintf(buf, sizeof buf, "%g", double(f_));
      return Ascii(buf);
    case TYPE_BOOL: return i_ ? _T("true") : _T("false");
    case TYPE_HWND:
      snprintf(buf, sizeof buf, "0x%llx",
               static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h_)));
      return Ascii(buf);
    case TYPE_REFTARG:
    case TYPE_INODE:
    case TYPE_MTL: return FormatObject(type_, r_);
    case TYPE_REFTARG_TAB: return FormatTable(TYPE_REFTARG, RefTargTab());
    case TYPE_INODE_TAB: return FormatTable(TYPE_INODE, NodeTab());
    case TYPE_MTL_TAB: return FormatTable(TYPE_MTL, MtlTab());
    default: return MSTR();
  }
}

// ---------------------------------------------------------------------------------------
// argument lists

FPParams::FPParams(std::initializer_list<FPValue> values) : values_(values) {}

// Only the first error is kept, so a specific message set inside a function is not replaced by a
// later, vaguer one such as Call's generic failed.
void FPParams::SetError(const MSTR& text) {
  if (failed_) return;
  failed_ = true;
  error_ = text;
}

// Call and CallFPFunction clear the error on entry, so a reused list does not carry an old failure
// into a new call.
void FPParams::ClearError() {
  failed_ = false;
  error_.clear();
}

// An out-of-range index sets the error and returns the blank member none_, so the caller still
// gets a readable value; that slot is reset on every bad index.
const FPValue& FPParams::operator[](int i) {
  if (i >= 0 && i < Count()) return values_[i];
  SetError(FP_ARG_OUT_OF_BOUNDS);
  none_ = FPValue();
  return none_;
}

// Converts a copy into out and leaves the stored argument alone. The error message reports the
// argument's stored type, not the type that was asked for.
bool FPParams::Read(int i, int type, FPValue& out) {
  if (i < 0 || i >= Count()) {
    SetError(FP_ARG_OUT_OF_BOUNDS);
    return false;
  }
  out = values_[i];
  if (!out.ConvertTo(type) || IsNullTable(out)) {
    SetError(Mismatch(i, nullptr, type, values_[i]));
    return false;
  }
  return true;
}

// After recording an error these reads return zero or null, so several arguments can be read in a
// row and the error state checked once at the end.
int FPParams::Int(int i) { FPValue v; return Read(i, TYPE_INT, v) ? v.Int() : 0; }
float FPParams::Float(int i) { FPValue v; return Read(i, TYPE_FLOAT, v) ? v.Float() : 0.0f; }
bool FPParams::Bool(int i) { FPValue v; return Read(i, TYPE_BOOL, v) && v.Bool(); }
TimeValue FPParams::Time(int i) { FPValue v; return Read(i, TYPE_TIMEVALUE, v) ? v.Time() : 0; }
INT_PTR FPParams::IntPtr(int i) { FPValue v; return Read(i, TYPE_INTPTR, v) ? v.IntPtr() : 0; }
HWND FPParams::Hwnd(int i) { FPValue v; return Read(i, TYPE_HWND, v) ? v.Hwnd() : nullptr; }
ReferenceTarget* FPParams::RefTarg(int i) {
  FPValue v;
  return Read(i, TYPE_REFTARG, v) ? v.RefTarg() : nullptr;
}
INode* FPParams::Node(int i) { FPValue v; return Read(i, TYPE_INODE, v) ? v.Node() : nullptr; }
Mtl* FPParams::Material(int i) { FPValue v; return Read(i, TYPE_MTL, v) ? v.Material() : nullptr; }
std::vector<ReferenceTarget*>* FPParams::RefTargTab(int i) {
  FPValue v;
  return Read(i, TYPE_REFTARG_TAB, v) ? v.RefTargTab() : nullptr;
}
std::vector<INode*>* FPParams::NodeTab(int i) {
  FPValue v;
  return Read(i, TYPE_INODE_TAB, v) ? v.NodeTab() : nullptr;
}
std::vector<Mtl*>* FPParams::MtlTab(int i) {
  FPValue v;
  return Read(i, TYPE_MTL_TAB, v) ? v.MtlTab() : nullptr;
}

// ---------------------------------------------------------------------------------------
// descriptors

FPInterfaceDesc::FPInterfaceDesc(Interface_ID id, const TCHAR* internalName, int localNameId,
                                 ULONG flags, std::initializer_list<FPFunctionDef> functions)
    : id_(id), name_(internalName ? internalName : _T("")), localNameId_(localNameId),
      flags_(flags) {
  // A function whose id or internal name is already present is dropped without notice, so the
  // first definition wins.
  for (const FPFunctionDef& fn : functions) AppendFunction(fn);
}

// Returns false on a duplicate id or name, and in that case nothing is appended.
bool FPInterfaceDesc::AppendFunction(const FPFunctionDef& fn) {
  if (FindFunction(fn.id) || FindFunction(fn.internalName.c_str())) return false;
  functions_.push_back(fn);
  return true;
}

const FPFunctionDef* FPInterfaceDesc::GetFunction(int i) const {
  return i >= 0 && i < NumFunctions() ? &functions_[i] : nullptr;
}

const FPFunctionDef* FPInterfaceDesc::FindFunction(FunctionID id) const {
  for (const FPFunctionDef& fn : functions_)
    if (fn.id == id) return &fn;
  return nullptr;
}

const FPFunctionDef* FPInterfaceDesc::FindFunction(const TCHAR* internalName) const {
  if (!internalName) return nullptr;
  for (const FPFunctionDef& fn : functions_)
    if (fn.internalName == internalName) return &fn;
  return nullptr;
}

// Links both ways: the descriptor remembers its class, and the class lists the descriptor. A null
// class changes nothing.
void FPInterfaceDesc::SetClassDesc(ClassDesc2* cd) {
  if (!cd) return;
  classDesc_ = cd;
  cd->AddInterface(this);
}

FPInterfaceDesc* ClassDesc2::GetInterface(Interface_ID id) const {
  for (FPInterfaceDesc* d : interfaces_)
    if (d->GetID() == id) return d;
  return nullptr;
}

// Matches internal names exactly, case included, using _tcscmp; the first match in the list wins.
FPInterfaceDesc* ClassDesc2::GetInterface(const TCHAR* name) const {
  if (!name) return nullptr;
  for (FPInterfaceDesc* d : interfaces_)
    if (_tcscmp(d->InternalName(), name) == 0) return d;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// interfaces and calls

BaseInterface::~BaseInterface() = default;

// An interface without a descriptor reports a default-constructed id.
Interface_ID BaseInterface::GetID() {
  FPInterfaceDesc* d = GetDesc();
  return d ? d->GetID() : Interface_ID();
}

// The order matters. The error and result are reset, the function is looked up, the argument count
// is checked in both directions, and each argument is converted in place to its declared type.
// Only then is Invoke given a result preset to the declared result type. Any failure after that
// leaves the result blank.
FPStatus FPInterface::Call(FunctionID fid, FPValue& result, FPParams& args) {
  args.ClearError();
  result = FPValue();
  FPInterfaceDesc* desc = GetDesc();
  const FPFunctionDef* fn = desc ? desc->FindFunction(fid) : nullptr;
  // Undeclared functions are not run: their arguments could not be checked.
  if (!fn) {
    args.SetError(_T("No function ") + Ascii(std::to_string(fid).c_str()) +
                  _T(" in interface ") + Quoted(desc ? desc->InternalName() : nullptr));
    return FPS_NO_SUCH_FUNCTION;
  }

  const int declared = int(fn->params.size());
  // Too few would be read past the end inside the function, perhaps after it has acted on
  // the first ones; refuse before anything happens.
  if (args.Count() < declared) {
    args.SetError(FP_ARG_OUT_OF_BOUNDS);
    return FPS_FAIL;
  }
  // Extra arguments are refused with both counts, for example "scale" takes 2 argument(s), 3
  // given.
  if (args.Count() > declared) {
    args.SetError(Quoted(fn->internalName.c_str()) + _T(" takes ") +
                  Ascii(std::to_string(declared).c_str()) + _T(" argument(s), ") +
                  Ascii(std::to_string(args.Count()).c_str()) + _T(" given"));
    return FPS_FAIL;
  }
  for (int i = 0; i < declared; ++i) {
    const FPParamDef& def = fn->params[i];
    // The conversion happens in place so that Invoke sees the declared types, while given keeps
    // the original so the message can name what the caller passed.
    FPValue* v = args.GetAt(i);
    const FPValue given = *v;
    if (!v->ConvertTo(def.type) || IsNullTable(*v)) {
      args.SetError(Quoted(fn->internalName.c_str()) + _T(": ") +
                    Mismatch(i, &def, def.type, given));
      return FPS_FAIL;
    }
  }

  result = FPValue::Null(fn->resultType);
  FPStatus status = Invoke(fid, result, &args);
  // Success needs an OK status and no error recorded during Invoke, so a function can fail simply
  // by calling SetError on its arguments.
  if (status == FPS_OK && !args.Failed()) return FPS_OK;
  // A more specific message set inside the function is kept; otherwise the function is named as
  // failed.
  if (!args.Failed()) args.SetError(Quoted(fn->internalName.c_str()) + _T(" failed"));
  result = FPValue();
  // Every other status collapses to FPS_FAIL, so Call only ever returns FPS_OK, FPS_FAIL or
  // FPS_NO_SUCH_FUNCTION.
  return status == FPS_NO_SUCH_FUNCTION ? FPS_NO_SUCH_FUNCTION : FPS_FAIL;
}

namespace {

// dynamic_cast yields null for interfaces that are not FPInterface ones.
FPInterface* AsFPInterface(BaseInterface* bi) { return dynamic_cast<FPInterface*>(bi); }

}  // namespace

// Tries the registered class descriptor first, asking the object for the interface by the id that
// descriptor lists under the name. Only if that gives nothing does it fall back to the object's
// mixin, which is accepted when its descriptor's name matches exactly.
FPInterface* FindFPInterface(Animatable* object, const TCHAR* interfaceName) {
  if (!object || !interfaceName) return nullptr;
  ClassDesc* cd = GetClassRegistry().Find(object->SuperClassID(), object->ClassID());
  if (auto* cd2 = dynamic_cast<ClassDesc2*>(cd))
    if (FPInterfaceDesc* d = cd2->GetInterface(interfaceName))
      if (FPInterface* fi = AsFPInterface(object->GetInterface(d->GetID()))) return fi;
  // A class whose descriptor is not registered may still answer with its mixin.
  if (FPInterface* fi = AsFPInterface(object->GetInterface(FP_MIXIN_INTERFACE_ID)))
    if (FPInterfaceDesc* d = fi->GetDesc(); d && _tcscmp(d->InternalName(), interfaceName) == 0)
      return fi;
  return nullptr;
}

// Name-based entry point. A missing object or interface gives FPS_FAIL, an unknown function gives
// FPS_NO_SUCH_FUNCTION, and everything else goes through Call and its checks.
FPStatus CallFPFunction(Animatable* object, const TCHAR* interfaceName,
                        const TCHAR* functionName, FPValue& result, FPParams& args) {
  args.ClearError();
  result = FPValue();
  FPInterface* fi = FindFPInterface(object, interfaceName);
  if (!fi) {
    // A null object and an object lacking the interface get different messages.
    args.SetError(object ? _T("The object has no interface ") + Quoted(interfaceName)
                         : MSTR(_T("No object to call")));
    return FPS_FAIL;
  }
  FPInterfaceDesc* d = fi->GetDesc();
  const FPFunctionDef* fn = d ? d->FindFunction(functionName) : nullptr;
  if (!fn) {
    args.SetError(_T("Interface ") + Quoted(interfaceName) + _T(" has no function ") +
                  Quoted(functionName));
    return FPS_NO_SUCH_FUNCTION;
  }
  return fi->Call(fn->id, result, args);
}
