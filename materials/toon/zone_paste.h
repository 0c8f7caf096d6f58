// Copy and paste of zone positions between toon materials: the module-wide zone clipboard,
// the paste dialog that asks where zones are added or dropped, and the paste itself.
#pragma once

#include <windows.h>

#include <vector>

#include "hostapi.h"
#include "htime.h"

class Zvr3Mtl;

struct ZoneClipEntry {
  float posMin;
  float posMax;
  int id;
};

// Shared by every gradation rollout while the module is loaded; never saved.
std::vector<ZoneClipEntry>& ZoneClipboard();
// The option chosen last in the paste dialog: 0 the right-hand variant, 1 the left-hand one.
int& ZonePasteChoice();

// The clipboard takes every zone's positions and ID; emptied when a zone is missing.
void CopyZonePositions(Zvr3Mtl* material);

// What the paste dialog shows: its caption, the two option texts (right, then left) and
// the two zone counts of its message.
struct PasteZonesRecord {
  MSTR caption;
  MSTR option1;
  MSTR option2;
  int currentCount = 0;
  int clipCount = 0;
};
// The paste dialog (modal, centred on parent): 0 or 1 (remembered as the paste choice),
// -1 when cancelled.
INT_PTR ShowPasteZonesDialog(const PasteZonesRecord& record, HWND parent);

// Gives the material the clipboard's positions and IDs as one undo step; zones are added or
// dropped on the side the user chooses. False when nothing was pasted (empty clipboard,
// cancelled dialog).
bool PasteZonePositions(Zvr3Mtl* material, HWND parent, TimeValue t);
