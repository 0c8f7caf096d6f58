// Copy and paste of zone positions.
#include "materials/toon/zone_paste.h"

#include <tchar.h>

#include <algorithm>

#include "coreinterface.h"
#include "frame/module.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/toon_util.h"
#include "materials/toon/zone.h"
#include "resource.h"

std::vector<ZoneClipEntry>& ZoneClipboard() {
  static std::vector<ZoneClipEntry> clipboard;
  return clipboard;
}

int& ZonePasteChoice() {
  static int choice = 0;
  return choice;
}

void CopyZonePositions(Zvr3Mtl* material) {
  std::vector<ZoneClipEntry>& clip = ZoneClipboard();
  clip.clear();
  if (!material) return;
  const int n = material->getZoneNum();
  for (int i = 0; i < n; ++i) {
    auto* zone = static_cast<Zvr3Zone*>(material->getZone(i));
    if (!zone) {
      clip.clear();
      return;
    }
    // A missing zone empties the clipboard, so it never holds a list with one zone skipped and
    // every later entry shifted by one place.
    clip.push_back({zone->GetPosMin(), zone->GetPosMax(), zone->GetZoneID()});
  }
}

namespace {

// The lParam of WM_INITDIALOG is the record that ShowPasteZonesDialog passes in. It is read only
// here and is not stored.
INT_PTR CALLBACK PasteZonesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* record = reinterpret_cast<const PasteZonesRecord*>(lParam);
      SetWindowText(dialog, record->caption.c_str());
      TCHAR text[512] = {};
      // The message format takes the current zone count first and the clipboard count second.
      // Writing at most 511 characters leaves the zero-filled last element as the terminator.
      _sntprintf(text, 511, GetString(IDS_PASTE_ZONES_MESSAGE), record->currentCount, record->clipCount);
      SetDlgItemText(dialog, IDC_PASTE_MESSAGE, text);
      SetDlgItemText(dialog, IDC_PASTE_OPTION1, record->option1.c_str());
      SetDlgItemText(dialog, IDC_PASTE_OPTION2, record->option2.c_str());
      // The remembered choice picks which of the two radio buttons starts checked, and
      // CheckRadioButton clears the other one in the range.
      CheckRadioButton(dialog, IDC_PASTE_OPTION1, IDC_PASTE_OPTION2,
                       ZonePasteChoice() == 0 ? IDC_PASTE_OPTION1 : IDC_PASTE_OPTION2);
      CenterWindow(dialog, GetParent(dialog));
      return 1;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          // Anything other than option 1 being checked counts as choice 1.
          const int choice = IsDlgButtonChecked(dialog, IDC_PASTE_OPTION1) == BST_CHECKED ? 0 : 1;
          ZonePasteChoice() = choice;
          EndDialog(dialog, choice);
          return 1;
        }
        // Cancel ends with -1, so the caller can tell it apart from both choices.
        case IDCANCEL: EndDialog(dialog, -1); return 1;
      }
      break;
  }
  return 0;
}

}  // namespace

INT_PTR ShowPasteZonesDialog(const PasteZonesRecord& record, HWND parent) {
  return DialogBoxParam(GetModuleInstance(), MAKEINTRESOURCE(IDD_PASTE_ZONES), parent, PasteZonesDlgProc,
                        LPARAM(&record));
}

bool PasteZonePositions(Zvr3Mtl* material, HWND parent, TimeValue t) {
  if (!material) return false;
  // The clipboard is taken by value, so the entries used below stay fixed even if the clipboard
  // changes while the modal dialog runs.
  const std::vector<ZoneClipEntry> clip = ZoneClipboard();
  const int c = int(clip.size());
  if (c == 0) {
    MessageBeep(0);
    return false;
  }
  const int z = material->getZoneNum();
  std::vector<Zvr3Zone*> existing(z);
  for (int i = 0; i < z; ++i) {
    existing[i] = static_cast<Zvr3Zone*>(material->getZone(i));
    // A null zone aborts before any undo record is opened or any zone is touched.
    if (!existing[i]) return false;
  }

  // Places of the new list; added zones are new default zones.
  std::vector<Zvr3Zone*> list;
  int addedFrom = 0, addedTo = 0;  // the range of added places
  bool addedLeft = false;
  // With equal counts, every zone is reused in order, no dialog is shown and nothing is added.
  if (c == z) {
    list = existing;
  } else if (z == 0) {
    // Nothing to keep: every place gets a new zone, shaded as if added on the right of black.
    for (int j = 0; j < c; ++j) list.push_back(material->CreateZone());
    addedFrom = 0, addedTo = c;
  } else {
    PasteZonesRecord record;
    record.caption = GetString(IDS_PASTE_ZONES_TITLE);
    record.currentCount = z;
    record.clipCount = c;
    // Example: with z = 3 and c = 5, zones are being added and k = 2. With z = 5 and c = 3, zones
    // are being dropped.
    const bool adding = z < c;
    record.option1 = GetString(adding ? IDS_PASTE_ZONES_ADD_RIGHT : IDS_PASTE_ZONES_DROP_RIGHT);
    record.option2 = GetString(adding ? IDS_PASTE_ZONES_ADD_LEFT : IDS_PASTE_ZONES_DROP_LEFT);
    const INT_PTR choice = ShowPasteZonesDialog(record, parent);
    // Cancel, or a dialog that failed to open, gives -1, and nothing is pasted.
    if (choice != 0 && choice != 1) return false;
    const bool right = choice == 0;
    if (adding) {
      const int k = c - z;
      if (right) {
        list = existing;
        for (int j = z; j < c; ++j) list.push_back(material->CreateZone());
        addedFrom = z, addedTo = c;
      } else {
        // For z = 3 and c = 5, the list becomes two new zones followed by the three existing ones,
        // with the added range 0..2.
        for (int j = 0; j < k; ++j) list.push_back(material->CreateZone());
        list.insert(list.end(), existing.begin(), existing.end());
        addedFrom = 0, addedTo = k, addedLeft = true;
      }
    } else {
      // Dropping on the right keeps the first c zones, and dropping on the left keeps the last c.
      // For z = 5 and c = 3, these are zones 0..2 or zones 2..4.
      if (right)
        list.assign(existing.begin(), existing.begin() + c);
      else
        list.assign(existing.end() - c, existing.end());
    }
  }

  // All position, ID and colour changes below, and the new zone list, form a single undo step.
  theHold.Begin();
  {
    MacroRecorderOff off;
    for (int i = 0; i < c; ++i) {
      Zvr3Zone* zone = list[i];
      zone->SetOwner(nullptr);
      zone->SetPosMin(clip[i].posMin);
      zone->SetPosMax(clip[i].posMax);
      zone->SetZoneID(clip[i].id);
    }
    if (addedTo > addedFrom) {
      if (addedLeft) {
        const int k = addedTo;
        // New left zones darken the first kept zone's colour toward black. With k = 2, zone 0 gets
        // c0 × 1/3 and zone 1 gets c0 × 2/3.
        const Color c0 = list[k]->GetColor(t);
        for (int j = 0; j < k; ++j) list[j]->SetColor(c0 * (1.0f - float(k - j) / float(k + 1)), t);
      } else {
        // New right zones blend from the last kept colour, or from black when z = 0, toward white
        // by f = (j - z + 1)/(c - z + 1). With z = 3 and c = 5, f is 1/3 and then 2/3, so the
        // result never reaches pure white.
        const Color c0 = z > 0 ? list[z - 1]->GetColor(t) : Color(0, 0, 0);
        for (int j = addedFrom; j < addedTo; ++j) {
          const float f = float(j - z + 1) / float(c - z + 1);
          list[j]->SetColor(c0 + (Color(1, 1, 1) - c0) * f, t);
        }
      }
    }
    // The material's zones become exactly this list. Zones left out of it in the dropping case are
    // no longer in the material.
    material->SetZonesCopy(std::vector<ReferenceTarget*>(list.begin(), list.end()));
  }
  theHold.Accept(GetString(IDS_UNDO_ZONES));
  return true;
}
