// Lists of sub-objects that an object lets the host set as a whole, by name: scene files
// set them without knowing the object's class.
#pragma once

#include <vector>

#include "ref.h"

class IObjectLists {
 public:
  virtual ~IObjectLists() = default;
  virtual int NumObjectLists() = 0;
  virtual const TCHAR* ObjectListName(int i) = 0;
  // The superclass of what list i takes (0: anything): of several things of one name, the
  // one of that superclass is meant.
  virtual SClass_ID ObjectListTakes(int i) { return 0; }
  // Replaces list i by items. False, with why in reason and nothing changed, when the
  // object refuses the items. A null item leaves a slot empty where the list has slots.
  virtual bool SetObjectList(int i, const std::vector<ReferenceTarget*>& items, MSTR& reason) = 0;
};
