// Line-set files (*.zl3): a line set with its brushes and brush details as ini text.
#pragma once

#include <string>
#include <vector>

#include "ref.h"

class Zvr3Lineset;

// Objects a line-set file stores: line sets, brushes and brush details.
bool IsLinesetFileObject(Animatable* object);
// Depth first, pre-order from object: each stored object once, in the order of the file's
// instances.
void CollectLinesetObjects(ReferenceTarget* object, std::vector<ReferenceTarget*>& list);

// Writes the file. False, with why in reason when one is given, for a missing argument or
// a path that cannot be written.
bool SaveLinesetFile(Zvr3Lineset* lineset, const wchar_t* path, std::wstring* reason = nullptr);
// Replaces the line set's settings, curves and brushes by the file's. False, with why in
// reason and the line set unchanged, for a missing argument and for a file that is missing,
// cannot be read, is too large or holds no line set. Within a file that loads, missing or
// damaged values and links are passed over.
bool LoadLinesetFile(Zvr3Lineset* lineset, const wchar_t* path, std::wstring* reason = nullptr);
