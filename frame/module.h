// Module entry, exports and the list of class descriptors the host enumerates.
#pragma once

#include "classdesc.h"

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

// Shared operations of every class descriptor of the module.
class PluginClassDesc : public ClassDesc2 {
 public:
  const TCHAR* Category() override { return _T(""); }
  HINSTANCE HInstance() override { return GetModuleInstance(); }
};

extern "C" {
const TCHAR* LibDescription();
int LibNumberClasses();
ClassDesc* LibClassDesc(int i);
ULONG LibVersion();
ULONG CanAutoDefer();
int LibInitialize();
}
