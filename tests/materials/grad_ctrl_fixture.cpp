/*
 * Supports the gradient-editor tests with real Win32 windows, callbacks recorded into a shared
 * list, and materials whose zones are built without undo steps. SetUp empties the gradation
 * defaults, the recorded calls and the undo stack, then builds the default four-zone material, so
 * each test starts at a known undo depth. Setup attaches a control to a fresh child window and
 * keeps it for TearDown. Drag, DoubleClick and Key send the message sequences a user would
 * produce, with held modifiers visible to the control. TearDown releases the controls before
 * destroying their windows and only then drops the materials.
 */
#include "grad_ctrl_fixture.h"

#include "coreinterface.h"

// A function-local static, so the list outlives each test; SetUp and individual tests clear it.
std::vector<GradCall>& GradCalls() {
  static std::vector<GradCall> calls;
  return calls;
}

// Passed to the controls as their callback; each call appends code, material and user value in
// order of arrival.
void RecordGradCall(int code, Mtl* material, INT_PTR user) { GradCalls().push_back({code, material, user}); }

namespace {

// The class is registered on first use only; later calls just return its name, shared by frames
// and children.
const TCHAR* HostClass() {
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc{};
    // CS_DBLCLKS lets the windows receive WM_LBUTTONDBLCLK for real double clicks, besides the
    // ones the tests send.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // The Win32 convention of a system colour index plus one, used in place of a brush handle.
    wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    wc.lpszClassName = _T("ZvrGradTestWindow");
    RegisterClass(&wc);
    registered = true;
  }
  return _T("ZvrGradTestWindow");
}

}  // namespace

void GradCtrlTest::SetUp() {
  GetGradationDefaults().Clear();
  GradCalls().clear();
  theHold.ClearUndoStack();
  // Four touching zones with bounds at 25, 50 and 75 and greys 0 to 0.75; NewMaterial makes zone 0
  // current.
  mtl = NewMaterial({{0, 25}, {25, 50}, {50, 75}, {75, 100}}, {0.0f, 0.25f, 0.5f, 0.75f});
}

void GradCtrlTest::TearDown() {
  // Controls go first so each window gets its own procedure back before its frame, and the child
  // with it, is destroyed; the holders are cleared last, releasing the materials.
  for (GradCtrl* c : ctrls) ReleaseGradCtrl(c);
  ctrls.clear();
  for (HWND f : frames) DestroyWindow(f);
  frames.clear();
  holders.clear();
  theHold.ClearUndoStack();
}

Zvr3Mtl* GradCtrlTest::NewMaterial(std::initializer_list<std::pair<float, float>> ranges,
                                   std::initializer_list<float> greys) {
  // The holder pushed next keeps the material alive until TearDown; the cast relies on the
  // registry making this class.
  auto* m = static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
  holders.push_back(std::make_unique<ReferenceHolder>());
  holders.back()->SetRef(m);
  std::vector<ReferenceTarget*> list;
  auto g = greys.begin();
  // Building the zones leaves no undo step; the suspension ends when the function returns.
  HoldSuspend suspend;
  for (auto [lo, hi] : ranges) {
    Zvr3Zone* z = m->CreateZone();
    z->SetPosMin(lo);
    z->SetPosMax(hi);
    // Greys pair with ranges by order; with fewer greys, the later zones keep the colour they were
    // created with.
    if (g != greys.end()) {
      z->SetColor(Color(*g, *g, *g), 0);
      ++g;
    }
    list.push_back(z);
  }
  // The whole list is set at once; zone 0 is then made current, which the hit tests walk from.
  m->SetZones(list);
  m->SelectZone(0);
  return m;
}

HWND GradCtrlTest::NewWindow(int w, int h) {
  // The frame is 20 pixels larger each way, so the child at (10, 10) has exactly w x h inside it.
  RECT r{0, 0, w + 20, h + 20};
  HWND frame = CreateWindowEx(0, HostClass(), _T("gradient"), WS_POPUP | WS_VISIBLE, 40, 40, r.right, r.bottom,
                              nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
  // Only the frame is kept: destroying it also destroys the child.
  frames.push_back(frame);
  HWND child = CreateWindowEx(0, HostClass(), _T(""), WS_CHILD | WS_VISIBLE, 10, 10, w, h, frame, nullptr,
                              GetModuleHandle(nullptr), nullptr);
  return child;
}

GradCtrl* GradCtrlTest::Setup(Zvr3Mtl* material, std::vector<Mtl*> others, HWND window) {
  // Callback and user value 77 let tests recognise calls from this control; a refused setup is not
  // recorded.
  GradCtrl* c = SetupGradCtrl(material, others, window ? window : NewWindow(), INT_PTR(&RecordGradCall), 77);
  if (c) ctrls.push_back(c);
  return c;
}

// A place that holds no zone shows as (-1, -1), so lists with empty places can still be compared.
std::vector<std::pair<float, float>> GradCtrlTest::Ranges(Zvr3Mtl* m) {
  if (!m) m = mtl;
  std::vector<std::pair<float, float>> out;
  for (int i = 0; i < m->GetZoneCount(); ++i)
    out.push_back(m->GetZone(i) ? std::make_pair(m->GetZone(i)->GetPosMin(), m->GetZone(i)->GetPosMax())
                                : std::make_pair(-1.0f, -1.0f));
  return out;
}

// Both axes step together, so the path is diagonal until one axis arrives, then straight: (0,0) to
// (3,1) moves through (1,1), (2,1), (3,1). Every step carries the modifiers.
void GradCtrlTest::Drag(POINT from, POINT to, UINT mods) {
  Press(from, mods);
  POINT p = from;
  while (p.x != to.x || p.y != to.y) {
    if (p.x != to.x) p.x += to.x > p.x ? 1 : -1;
    if (p.y != to.y) p.y += to.y > p.y ? 1 : -1;
    Move(p, mods);
  }
  Release(to, mods);
}

// Follows Windows' own order of down, up, double-click, up, with the first pair sent as a click.
void GradCtrlTest::DoubleClick(POINT p) {
  HWND w = ctrl->GetWindow();
  Click(p);
  const LPARAM lp = MAKELPARAM(p.x, p.y);
  SendMessage(w, WM_LBUTTONDBLCLK, MK_LBUTTON, lp);
  SendMessage(w, WM_LBUTTONUP, 0, lp);
}

void GradCtrlTest::Key(UINT vk, bool down, UINT mods) {
  // The keyboard state is changed so GetKeyState inside the handler sees the modifiers; it is
  // restored afterwards so later tests see no key held.
  BYTE saved[256], state[256];
  GetKeyboardState(saved);
  memcpy(state, saved, sizeof(state));
  auto hold = [&](int k, bool on) { state[k] = on ? 0x80 : 0; };
  hold(VK_SHIFT, mods & INPUT_SHIFT);
  hold(VK_CONTROL, mods & INPUT_CTRL);
  hold(VK_MENU, mods & INPUT_ALT);
  hold(VK_LMENU, mods & INPUT_ALT);
  SetKeyboardState(state);
  // With Alt held, or for Alt itself, Windows sends the SYS key messages, so the control is tested
  // with those.
  const bool sys = (mods & INPUT_ALT) || vk == VK_MENU;
  const UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // The result is kept so a test can check whether the control swallowed the key.
  lastKeyResult = SendMessage(ctrl->GetWindow(), msg, vk, down ? 1 : LPARAM(0xC0000001));
  SetKeyboardState(saved);
}
