// Highlight-design shapes as "hi_" ini keys, and the preset list that holds them.
#include <cstdio>
#include <cwchar>

#include "frame/mem_ini_handler.h"
#include "frame/strings.h"
#include "materials/toon/polygon_editor.h"

namespace {

// A shape outside these counts is no shape of the editor's: it is refused whole.
constexpr int kMinShapeNodes = 3;
// The upper bound limits how many nodes a preset's hi_num can request.
constexpr int kMaxShapeNodes = 1024;

// Produces keys such as "hi_12h0x". At most 63 characters are written and the terminator is
// forced, since _snwprintf leaves none on truncation; key must hold 64.
void NodeKey(wchar_t* key, int i, const wchar_t* suffix) {
  _snwprintf(key, 63, L"hi_%d%ls", i, suffix);
  key[63] = 0;
}

bool ReadFloatKey(IniHandler* h, const wchar_t* section, int i, const wchar_t* suffix, float& v) {
  wchar_t key[64];
  NodeKey(key, i, suffix);
  return h->ReadFloat(section, key, v) != 0;  // a value that is no finite number is refused
}

// The comma expression calls GetHiDesignPresets during static initialisation, so the preset file
// is loaded with the module rather than on first use.
[[maybe_unused]] const bool loadedWithTheModule = (GetHiDesignPresets(), true);

}  // namespace

MemIniHandler& GetHiDesignPresets() {
  static MemIniHandler file(GetSettingsFolder(), L"\\zevrin3_preset_hidesign.txt");
  // The load runs once, on the first call, and its result is not checked.
  [[maybe_unused]] static const bool loaded = file.Load(file.GetPath());
  return file;
}

// Writes to the preset list unless a handler is given: hi_num, then seven keys per node.
void WritePolygonShape(const wchar_t* section, KvPolygonCtrl* ctrl, IniHandler* handler) {
  if (!section || !ctrl) return;
  IniHandler* h = handler ? handler : &GetHiDesignPresets();
  const int n = ctrl->GetNodeCount();
  h->WriteInt(section, L"hi_num", n);
  wchar_t key[64];
  for (int i = 0; i < n; ++i) {
    const PolygonNode node = ctrl->GetNode(i);
    NodeKey(key, i, L"a");
    h->WriteFloat(section, key, node.angle);
    NodeKey(key, i, L"r");
    h->WriteFloat(section, key, node.radius);
    NodeKey(key, i, L"t");
    h->WriteInt(section, key, node.type);
    NodeKey(key, i, L"h0x");
    h->WriteFloat(section, key, node.inX);
    NodeKey(key, i, L"h0y");
    h->WriteFloat(section, key, node.inY);
    NodeKey(key, i, L"h1x");
    h->WriteFloat(section, key, node.outX);
    NodeKey(key, i, L"h1y");
    h->WriteFloat(section, key, node.outY);
  }
}

bool ReadPolygonShape(const wchar_t* section, KvPolygonCtrl* ctrl, IniHandler* handler) {
  if (!section || !ctrl) return false;
  IniHandler* h = handler ? handler : &GetHiDesignPresets();
  wchar_t text[IniHandler::kValueSize];
  if (!h->ReadString(section, L"hi_num", text, IniHandler::kValueSize)) return false;
  int n = 0;
  // The count is checked before ResetNodes, so a bad or out-of-range count leaves the shape
  // untouched.
  if (swscanf(text, L"%d", &n) != 1 || n < kMinShapeNodes || n > kMaxShapeNodes) return false;
  // From here on, a missing key returns false with the nodes read so far in place and the rest as
  // the reset left them.
  ctrl->ResetNodes(n);
  for (int i = 0; i < n; ++i) {
    PolygonNode node;
    wchar_t key[64];
    NodeKey(key, i, L"t");
    if (!ReadFloatKey(h, section, i, L"a", node.angle) || !ReadFloatKey(h, section, i, L"r", node.radius))
      return false;
    if (!h->ReadString(section, key, text, IniHandler::kValueSize) || swscanf(text, L"%d", &node.type) != 1)
      return false;
    if (!ReadFloatKey(h, section, i, L"h0x", node.inX) || !ReadFloatKey(h, section, i, L"h0y", node.inY) ||
        !ReadFloatKey(h, section, i, L"h1x", node.outX) || !ReadFloatKey(h, section, i, L"h1y", node.outY))
      return false;
    // A type or value no editor makes is taken as a plain corner of the reset.
    if (node.type < kPolyCorner || node.type > kPolyBezierCorner) node.type = kPolyCorner;
    // Nodes are written one at a time as they are read, so a later failure keeps every earlier
    // node.
    ctrl->SetNode(i, node);
  }
  return true;
}
