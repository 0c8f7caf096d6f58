// Function publishing: interfaces through which scripts and the host program call into
// plug-in objects by function id or by name.
//
// A plug-in declares an interface with a static FPInterfaceDesc (id, name, functions with
// their argument types), binds it to its class descriptor, and implements Invoke as a
// switch over the function ids. Callers go through FPInterface::Call or CallFPFunction,
// which check the arguments against the descriptor first. Errors never cross the module
// boundary as exceptions: they are kept on the FPParams of the call.
#pragma once

#include "classdesc.h"
#include "paramtype.h"
#include <initializer_list>
#include <vector>

class INode;
class Mtl;
class FPInterfaceDesc;

using FunctionID = int;

// What a call answered.
enum FPStatus : int {
  FPS_OK = 1,
  FPS_FAIL = 0,                 // refused; the FPParams of the call says why
  FPS_NO_SUCH_FUNCTION = -1,
};

// Descriptor flags.
constexpr ULONG FP_MIXIN = 2;  // the interface is a base class of the object it belongs to

// Tables handed to a function by reference: the callee reads (and may edit) the caller's list.
constexpr int TYPE_REFTARG_TAB_BR = TYPE_REFTARG_TAB | TYPE_BY_REF;
constexpr int TYPE_INODE_TAB_BR = TYPE_INODE_TAB | TYPE_BY_REF;
constexpr int TYPE_MTL_TAB_BR = TYPE_MTL_TAB | TYPE_BY_REF;

// Asked of an object's GetInterface by callers that want whichever function-publishing mixin
// the object has, without knowing its id.
constexpr Interface_ID FP_MIXIN_INTERFACE_ID(0x5A48F001, 0x00000001);

// The text of a read past the end of an argument list.
inline constexpr TCHAR FP_ARG_OUT_OF_BOUNDS[] =
    _T("Argument index out of bounds, passed into a MaxSDK::Array::operator[]");

// Readable name of a value type ("integer", "table of nodes"), for messages.
HOSTAPI MSTR FPTypeName(int type);

// A tagged value: argument or result of a published function. Objects and tables are not
// owned; a table value points at the caller's list.
class HOSTAPI FPValue {
 public:
  FPValue() = default;

  static FPValue OfInt(int v);
  static FPValue OfFloat(float v);
  static FPValue OfBool(bool v);
  static FPValue OfTime(TimeValue v);
  static FPValue OfIntPtr(INT_PTR v);
  static FPValue OfHWND(HWND v);
  static FPValue OfRefTarg(ReferenceTarget* v);
  static FPValue OfNode(INode* v);
  static FPValue OfMtl(Mtl* v);
  static FPValue OfRefTargTab(std::vector<ReferenceTarget*>* v);
  static FPValue OfNodeTab(std::vector<INode*>* v);
  static FPValue OfMtlTab(std::vector<Mtl*>* v);
  // The empty value of a type: zero, null or a null table.
  static FPValue Null(int type);

  // Type code without the by-reference flag.
  int Type() const { return type_; }
  bool IsVoid() const { return type_ == TYPE_VOID; }

  // Each reads the value when it is of that type or converts to it (see ConvertTo), and
  // answers zero or null otherwise.
  int Int() const;
  float Float() const;
  bool Bool() const;
  TimeValue Time() const;
  INT_PTR IntPtr() const;
  HWND Hwnd() const;
  ReferenceTarget* RefTarg() const;
  INode* Node() const;
  Mtl* Material() const;
  std::vector<ReferenceTarget*>* RefTargTab() const;
  std::vector<INode*>* NodeTab() const;
  std::vector<Mtl*>* MtlTab() const;

  // Retags the value as type when that loses nothing: integer to float, boolean, time or
  // pointer-sized integer; boolean to integer; a node or material to a reference target; a
  // reference target to a node or material when it is one; void to any object type (null).
  // Tables convert only to their own type. False, and the value unchanged, otherwise.
  bool ConvertTo(int type);

  // The value as the host program prints it: null objects and tables as "undefined",
  // booleans as "true"/"false", nothing for void.
  MSTR Format() const;

 private:
  int type_ = TYPE_VOID;
  union {
    int i_;
    float f_;
    INT_PTR p_ = 0;  // pointer-wide, so a new value reads zero as any type
    HWND h_;
    ReferenceTarget* r_;  // reference target, node or material, by type_
    void* tab_;           // std::vector of the table's element type
  };
};

// The arguments of one call, and the first error met while reading them.
class HOSTAPI FPParams {
 public:
  FPParams() = default;
  FPParams(std::initializer_list<FPValue> values);

  int Count() const { return int(values_.size()); }
  void Append(const FPValue& v) { values_.push_back(v); }

  // Argument i. Past the end, records the out-of-bounds error and answers a void value.
  const FPValue& operator[](int i);
  FPValue* GetAt(int i) { return i >= 0 && i < Count() ? &values_[i] : nullptr; }

  // Argument i of the type; a missing argument or one of another type records the error and
  // answers zero or null.
  int Int(int i);
  float Float(int i);
  bool Bool(int i);
  TimeValue Time(int i);
  INT_PTR IntPtr(int i);
  HWND Hwnd(int i);
  ReferenceTarget* RefTarg(int i);
  INode* Node(int i);
  Mtl* Material(int i);
  std::vector<ReferenceTarget*>* RefTargTab(int i);
  std::vector<INode*>* NodeTab(int i);
  std::vector<Mtl*>* MtlTab(int i);

  // The first error of the call; later ones would only repeat its consequences.
  bool Failed() const { return failed_; }
  const TCHAR* ErrorText() const { return error_.c_str(); }
  void SetError(const MSTR& text);
  void ClearError();

 private:
  // Argument i converted to type into out; false with the error recorded when it is
  // missing, of another type, or a table that is not there.
  bool Read(int i, int type, FPValue& out);

  std::vector<FPValue> values_;
  FPValue none_;
  MSTR error_;
  bool failed_ = false;
};

// One argument of a published function.
struct FPParamDef {
  MSTR internalName;
  int type = TYPE_VOID;
};

// One published function: id, script name, result type, arguments in order.
struct FPFunctionDef {
  FunctionID id = 0;
  MSTR internalName;
  int resultType = TYPE_VOID;
  std::vector<FPParamDef> params;
};

// The static description of an interface, shared by every object that has it.
class HOSTAPI FPInterfaceDesc {
 public:
  // localNameId is the string-table id of the translated name, 0 for none. The functions
  // keep their declaration order; a function whose id or name is taken is left out.
  FPInterfaceDesc(Interface_ID id, const TCHAR* internalName, int localNameId, ULONG flags,
                  std::initializer_list<FPFunctionDef> functions = {});
  FPInterfaceDesc(const FPInterfaceDesc&) = delete;
  FPInterfaceDesc& operator=(const FPInterfaceDesc&) = delete;

  // False when the id or the name is already declared.
  bool AppendFunction(const FPFunctionDef& fn);

  Interface_ID GetID() const { return id_; }
  const TCHAR* InternalName() const { return name_.c_str(); }
  int LocalNameId() const { return localNameId_; }
  ULONG Flags() const { return flags_; }
  bool IsMixin() const { return (flags_ & FP_MIXIN) != 0; }

  int NumFunctions() const { return int(functions_.size()); }
  const FPFunctionDef* GetFunction(int i) const;
  const FPFunctionDef* FindFunction(FunctionID id) const;
  const FPFunctionDef* FindFunction(const TCHAR* internalName) const;

  // Binds the interface to the class whose objects have it.
  void SetClassDesc(ClassDesc2* cd);
  ClassDesc2* GetClassDesc() const { return classDesc_; }

 private:
  Interface_ID id_;
  MSTR name_;
  int localNameId_;
  ULONG flags_;
  std::vector<FPFunctionDef> functions_;
  ClassDesc2* classDesc_ = nullptr;
};

// Root of every interface an object hands out through GetInterface.
class HOSTAPI BaseInterface {
 public:
  virtual ~BaseInterface();
  // The descriptor's id by default.
  virtual Interface_ID GetID();
  virtual FPInterfaceDesc* GetDesc() { return nullptr; }
};

// An interface with published functions.
class HOSTAPI FPInterface : public BaseInterface {
 public:
  // The plug-in's dispatcher: runs function fid with the arguments p (never null when
  // called through Call) and puts its value into result. Answers FPS_NO_SUCH_FUNCTION for
  // an id it does not know, and FPS_FAIL once p->Failed() after reading an argument.
  virtual FPStatus Invoke(FunctionID fid, FPValue& result, FPParams* p) = 0;

  // The checked call: the arguments are matched against the descriptor's declaration
  // (count and types, converting where nothing is lost) before Invoke runs, so a refused
  // call changes nothing. On failure result is void and args.ErrorText() says why.
  FPStatus Call(FunctionID fid, FPValue& result, FPParams& args);
};

// An interface that is a base class of its object: the object's GetInterface answers the
// mixin for the interface's id (and for FP_MIXIN_INTERFACE_ID).
class HOSTAPI FPMixinInterface : public FPInterface {};

// The interface of that internal name of an object: looked up among the interfaces bound to
// the object's class descriptor, then asked of the object by id. Null when it has none.
HOSTAPI FPInterface* FindFPInterface(Animatable* object, const TCHAR* interfaceName);

// Calls a published function by interface and function name, for the scene loader.
// On failure result is void and args.ErrorText() says why.
HOSTAPI FPStatus CallFPFunction(Animatable* object, const TCHAR* interfaceName,
                                const TCHAR* functionName, FPValue& result, FPParams& args);
