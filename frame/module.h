// Module entry, exports and the list of class descriptors the host enumerates.
#pragma once

#include "classdesc.h"
#include "frame/strings.h"

#include <vector>

// The module's instance handle, through which every string, dialog and bitmap is loaded;
// null until the entry point has run.
HINSTANCE GetModuleInstance();
void SetModuleInstance(HINSTANCE instance);

// Raised by the create operation of every class descriptor except the polygon
// control's; the line engine does nothing after a frame while it is 0.
extern int PluginObjectCreated;

// The class descriptors in the order of their LibClassDesc indices.
std::vector<ClassDesc*>& ClassDescList();

// Fills the list once, binds the descriptors' blocks and interfaces and loads the saved
// defaults. Always 1.
int RegisterPluginClasses();

class ParamBlockDesc2;
class FPInterfaceDesc;

// What one class brings to registration. Each class's source file declares one static
// entry; registration takes the entries in the order of their list index.
struct PluginClassEntry {
  int listIndex;                                 // the LibClassDesc index
  ClassDesc2* desc;
  std::vector<ParamBlockDesc2*> blocks;          // bound to desc, in this order
  std::vector<FPInterfaceDesc*> interfaces;      // bound to desc, in this order
  int bindOrder;                                 // blocks of lower bind orders are bound first
  void (*loadDefaults)() = nullptr;              // reads saved defaults into the blocks
  int loadOrder = 0;                             // defaults loaders run in this order
};

// Binds the entries' function-publishing interfaces to their descriptors: "Zvr3Mtl",
// "Zvr3Zone", "Zvr3Line", "Zvr3MtlLine" in that order, then any others.
void BindPluginInterfaces(const std::vector<PluginClassEntry>& entries);

// Adds an entry before registration runs; declare it as a static object:
//   static PluginClassRegistrar registrar({8, &brushDesc, {&brushBlock}, {}, 14});
class PluginClassRegistrar {
 public:
  explicit PluginClassRegistrar(const PluginClassEntry& entry);
};

// Shared operations of every class descriptor of the module.
class PluginClassDesc : public ClassDesc2 {
 public:
  const TCHAR* Category() override { return _T(""); }
  HINSTANCE HInstance() override { return GetModuleInstance(); }
};

// What a plug-in class's descriptor tells of it.
struct PluginClassIdentity {
  bool isPublic;
  SClass_ID superClass;
  Class_ID id;
  int name;  // string of the class name
  const TCHAR* internalName;
  const TCHAR* category = _T("");
};

// The descriptor of plug-in class Object: its create raises PluginObjectCreated, then makes
// an Object; all else it answers is the class's identity.
template <class Object>
class PluginObjectClassDesc : public PluginClassDesc {
 public:
  explicit PluginObjectClassDesc(const PluginClassIdentity& identity) : identity_(identity) {}
  int IsPublic() override { return identity_.isPublic ? 1 : 0; }
  void* Create(BOOL loading = FALSE) override {
    PluginObjectCreated = 1;
    return new Object();
  }
  const TCHAR* ClassName() override { return GetString(identity_.name); }
  SClass_ID SuperClassID() override { return identity_.superClass; }
  Class_ID ClassID() override { return identity_.id; }
  const TCHAR* Category() override { return identity_.category; }
  const TCHAR* InternalName() override { return identity_.internalName; }

 private:
  PluginClassIdentity identity_;
};

extern "C" {
const TCHAR* LibDescription();
int LibNumberClasses();
ClassDesc* LibClassDesc(int i);
ULONG LibVersion();
ULONG CanAutoDefer();
int LibInitialize();
}
