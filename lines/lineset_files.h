// Line-set files (*.zl3): a line set with its brushes and brush details as ini text.
#pragma once

#include <vector>

#include "ref.h"

class Zvr3Lineset;

// Objects a line-set file stores: line sets, brushes and brush details.
bool IsLinesetFileObject(Animatable* object);
// Depth first, pre-order from object: each stored object once, in the order of the file's
// instances.
void CollectLinesetObjects(ReferenceTarget* object, std::vector<ReferenceTarget*>& list);

// Writes the file; silently nothing for a missing argument or an unwritable path.
void SaveLinesetFile(Zvr3Lineset* lineset, const wchar_t* path);
// Replaces the line set's settings, curves and brushes by the file's; silently nothing for
// a missing argument or an unreadable file.
void LoadLinesetFile(Zvr3Lineset* lineset, const wchar_t* path);
