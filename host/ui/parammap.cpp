// Parameter maps: a dialog's controls bound to a parameter block, both ways.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "../core/refkeeper.h"
#include "hostui.h"
#include "mtl.h"
#include "renderelements.h"
#include "ui_internal.h"

ParamMap2UserDlgProc::~ParamMap2UserDlgProc() = default;
IRolloutHost::~IRolloutHost() = default;
ParamDlg::~ParamDlg() = default;
EffectParamDlg::~EffectParamDlg() = default;

// These setters return the definition itself so calls can chain. FileFilter names the string
// resource that HandleCommand loads as the file dialog's filter; id 0 makes LoadText return empty,
// which falls back to the all-files filter.
ParamDef& ParamDef::FileFilter(int stringId) {
  ui.filterStringId = stringId;
  return *this;
}
// With autoLabel off, Show stops at its autoLabel check and leaves the text of texmap, material
// and node buttons as the dialog template set it.
ParamDef& ParamDef::NoAutoLabel() {
  ui.autoLabel = false;
  return *this;
}

namespace {

// How a map's dialog lives: Rollup is a page of the host's rollup window, Child a window inside
// another map's dialog, Modeless a shown top-level dialog, and Modal a dialog run by
// DialogBoxParam in RunModal. Only Modeless and Modal keep a time of their own.
enum class MapKind { Rollup, Child, Modeless, Modal };

// Id 0 gives an empty string without a lookup. Otherwise the text is cut to 1023 characters by the
// 1024-character buffer, and a missing resource (n == 0) also gives an empty string.
MSTR LoadText(HINSTANCE inst, int id) {
  if (!id) return MSTR();
  TCHAR buf[1024];
  const int n = LoadString(inst, UINT(id), buf, 1024);
  return n > 0 ? MSTR(buf, size_t(n)) : MSTR();
}

// Text shown by empty reference buttons and by file buttons with no path.
const TCHAR* kNone = _T("None");

class ParamMap;
// Registry of every live ParamMap: the constructor appends to it and the destructor removes from
// it. IsLive and GetMap search it, so a pointer can be tested after its dialog may have deleted
// the map.
std::vector<ParamMap*>& Maps() {
  static std::vector<ParamMap*> maps;
  return maps;
}
// Membership is tested by pointer value, and null is never live. Callers use this before touching
// a map that WM_NCDESTROY may already have deleted.
bool IsLive(IParamMap2* m) {
  auto& all = Maps();
  return m && std::find(all.begin(), all.end(), reinterpret_cast<ParamMap*>(m)) != all.end();
}

// Picks a node for a node button: the host's pick mode with a filter that takes any node.
class NodeButtonPick : public PickModeCallback, public PickNodeCallback {
 public:
  // Holds the map by raw pointer along with the parameter and table entry to set. The map can die
  // while this mode is active, which is why each callback below checks IsLive first.
  NodeButtonPick(ParamMap* map, ParamID id, int tab) : map_(map), id_(id), tab_(tab) {}
  // A hit needs the host to find a node under the cursor, with this object as the filter; the
  // filter accepts every node.
  BOOL HitTest(Interface7* ip, HWND w, ViewExp*, POINT m, int) override {
    return ip->PickNode(w, m, this) != nullptr;
  }
  BOOL Pick(Interface7* ip, ViewExp* vpt) override;
  void EnterMode(Interface7*) override;
  void ExitMode(Interface7*) override;
  PickNodeCallback* GetFilter() override { return this; }
  BOOL Filter(INode*) override { return TRUE; }

 private:
  ParamMap* map_;
  ParamID id_;
  int tab_;
};

// Binds one parameter block to one dialog. Setup prepares the controls at WM_INITDIALOG, Show
// writes block values into them, Handle writes control changes back, and the Watch reference sends
// block changes to BlockChanged. A map with a window is deleted by that window's WM_NCDESTROY.
class ParamMap final : public IParamMap2 {
 public:
  // The block is held in slot 0 of the Watch reference keeper, so Block() reads that slot and the
  // block's notifications reach BlockChanged. Registering at once makes IsLive true from
  // construction on.
  ParamMap(MapID id, IParamBlock2* block, MapKind kind, IRolloutHost* host, TimeValue t)
      : id_(id), kind_(kind), host_(host), time_(t), watch_(this) {
    watch_.Keep(0, block);
    Maps().push_back(this);
  }
  // The map unregisters first, so a pick callback run while the mode is cleared sees it as no
  // longer live. The pick mode is cleared only if it is this map's; the owned user procedure is
  // then deleted and the block reference released.
  ~ParamMap() {
    auto& all = Maps();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (pick_ && GetCOREInterface7()->GetCurPickMode() == pick_.get())
      GetCOREInterface7()->ClearPickMode();
    if (proc_) proc_->DeleteThis();
    watch_.Keep(0, nullptr);
  }

  // parameter map
  IParamBlock2* GetParamBlock() override { return Block(); }
  // Null and the current block are ignored. Swapping the Watch slot moves notifications to the new
  // block; the user procedure is told of it, then every bound control is refreshed from the new
  // values.
  void SetParamBlock(IParamBlock2* block) override {
    if (!block || block == Block()) return;
    watch_.Keep(0, block);
    if (proc_) proc_->SetParamBlock(block);
    Invalidate();
  }
  MapID GetMapID() override { return id_; }
  // The map owns its user procedure: a replaced one is deleted through DeleteThis, and so is the
  // current one when the map dies. Passing the same pointer again returns early so it is not
  // deleted.
  void SetUserDlgProc(ParamMap2UserDlgProc* proc) override {
    if (proc == proc_) return;
    if (proc_) proc_->DeleteThis();
    proc_ = proc;
    // A procedure given after the dialog opened still sees its opening.
    if (proc_ && hwnd_) {
      proc_->DlgProc(GetTime(), this, hwnd_, WM_INITDIALOG, 0, 0);
      Invalidate();
    }
  }
  ParamMap2UserDlgProc* GetUserDlgProc() override { return proc_; }
  HWND GetHWnd() override { return hwnd_; }
  void Invalidate() override { UpdateUI(GetTime()); }
  // Refreshes every table entry of the parameter through Show; tabIndex does not narrow it.
  void Invalidate(ParamID id, int tabIndex) override {
    if (ParamDef* d = Def(id)) Show(*d, GetTime());
  }
  // Modeless and modal maps store t, so later GetTime calls return it; rollup and child maps
  // follow the host instead. Each bound parameter is shown at t, then the user procedure gets
  // Update with a FOREVER interval.
  void UpdateUI(TimeValue t) override {
    if (kind_ == MapKind::Modeless || kind_ == MapKind::Modal) time_ = t;
    if (!hwnd_ || !Block()) return;
    ParamBlockDesc2* desc = Block()->GetDesc();
    for (int i = 0; i < desc->Count(); ++i) {
      ParamDef* d = desc->GetParamDefByIndex(i);
      if (Bound(*d)) Show(*d, t);
    }
    if (proc_) {
      Interval valid = FOREVER;
      proc_->Update(t, valid, this);
    }
  }
  // A table's controls are laid out entry after entry, IdsPerEntry ids per entry. For example,
  // spinner ids [e0, s0, e1, s1] with tabIndex 1 give k / 2 == 1 only for k = 2 and 3, so only e1
  // and s1 change. A negative tabIndex, or a parameter that is not a table, covers all ids.
  void Enable(ParamID id, BOOL on, int tabIndex) override {
    ParamDef* d = Def(id);
    if (!d || !hwnd_) return;
    for (size_t k = 0; k < d->ui.ids.size(); ++k) {
      if (tabIndex >= 0 && d->IsTab() && int(k) / IdsPerEntry(*d) != tabIndex) continue;
      if (HWND c = GetDlgItem(hwnd_, d->ui.ids[k])) EnableWindow(c, on);
    }
  }
  // The thing is stored and passed to the user procedure; the binding itself does not use it.
  void SetThing(ReferenceTarget* thing) override {
    thing_ = thing;
    if (proc_) proc_->SetThing(thing);
  }
  ReferenceTarget* GetThing() override { return thing_; }
  // Rollup and child maps use the host's time, or the core interface's time when there is no host.
  TimeValue GetTime() override {
    if (kind_ == MapKind::Modeless || kind_ == MapKind::Modal) return time_;
    return host_ ? host_->GetTime() : GetCOREInterface()->GetTime();
  }
  // Only a rollup map with a host has a rollup window. Destroy and the open-state bookkeeping
  // treat null as "not a rollup page".
  IRollupWindow* GetIRollup() override {
    return kind_ == MapKind::Rollup && host_ ? host_->GetIRollup() : nullptr;
  }

  // making the dialog
  bool Create(HINSTANCE inst, const TCHAR* templ, const TCHAR* title, DWORD flags,
              HWND oldRollup, int category, HWND parent) {
    // Custom controls must be registered before a template that uses them is created.
    InitCustomControls();
    // inst_ is the fallback module for string resources in ModuleOf.
    inst_ = inst;
    switch (kind_) {
      case MapKind::Rollup: {
        IRollupWindow* rollup = host_ ? host_->GetIRollup() : nullptr;
        if (!rollup) return false;
        // If oldRollup is a page of this rollup window, the new page replaces it in place;
        // otherwise the new page is appended in the given category.
        const int place = oldRollup ? rollup->GetPanelIndex(oldRollup) : -1;
        const int index =
            place >= 0
                ? rollup->ReplaceRollup(place, inst, templ, DialogProc, title, LPARAM(this), flags)
                : rollup->AppendRollup(inst, templ, DialogProc, title, LPARAM(this), flags,
                                       category);
        // Success needs both a valid page index and hwnd_, which DialogProc sets only when
        // WM_INITDIALOG reaches it.
        return index >= 0 && hwnd_ != nullptr;
      }
      case MapKind::Modal:
        return false;  // runs in RunModal
      case MapKind::Child:
      case MapKind::Modeless: {
        // CreateDialogParam delivers WM_INITDIALOG before returning, so Setup and the first Show
        // have already run by the time it returns.
        HWND dlg = CreateDialogParam(inst, templ, parent, DialogProc, LPARAM(this));
        if (!dlg) return false;
        if (kind_ == MapKind::Child) {
          // A template drawn as a popup is made a child: its popup style, caption and sizing frame
          // are removed, and it is reparented into the parent map's dialog.
          LONG_PTR style = GetWindowLongPtr(dlg, GWL_STYLE);
          if (!(style & WS_CHILD)) {
            SetWindowLongPtr(dlg, GWL_STYLE,
                             (style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME)) | WS_CHILD);
            SetParent(dlg, parent);
          }
        } else {
          // Modeless dialogs are shown here whether or not the template has WS_VISIBLE.
          ShowWindow(dlg, SW_SHOW);
        }
        return true;
      }
    }
    return false;
  }

  // Without a window, the map is deleted at once. With a window, the deletion happens in
  // WM_NCDESTROY, reached by removing the rollup page or by DestroyWindow. Either way the map must
  // not be used after this call.
  void Destroy() {
    if (!hwnd_) {
      delete this;
      return;
    }
    IRollupWindow* rollup = GetIRollup();
    const int index = rollup ? rollup->GetPanelIndex(hwnd_) : -1;
    if (index >= 0)
      rollup->DeleteRollup(index, 1);  // destroys the page, and so this map
    else
      DestroyWindow(hwnd_);
  }

  // A node was picked for a node button.
  void SetNode(ParamID id, int tab, INode* node) {
    // The picked node is set inside an undo step of its own.
    if (!Block()) return;
    theHold.Begin();
    Block()->SetValue(id, GetTime(), reinterpret_cast<ReferenceTarget*>(node), tab);
    theHold.Accept(_T("Parameter Change"));
  }
  // The node button is the parameter's first control. Its check state mirrors whether the pick
  // mode is active, driven by EnterMode and ExitMode.
  void CheckNodeButton(ParamID id, bool on) {
    ParamDef* d = Def(id);
    if (!d || d->ui.ids.empty() || !hwnd_) return;
    if (ICustButton* b = GetICustButton(GetDlgItem(hwnd_, d->ui.ids[0]))) {
      b->SetCheck(on);
      ReleaseICustButton(b);
    }
  }

  // The block changed: its controls follow.
  void BlockChanged(RefMessage msg) {
    // A deleted block leaves the controls alone; only change messages refresh them, and only while
    // the dialog is open.
    if (msg == REFMSG_TARGET_DELETED) return;
    if (msg != REFMSG_CHANGE || !hwnd_ || !Block()) return;
    // LastNotifyParamID names the parameter that changed. A negative id, or one without a
    // definition, refreshes the whole dialog; a changed parameter not bound to this map is
    // ignored.
    const ParamID id = Block()->LastNotifyParamID();
    if (ParamDef* d = id >= 0 ? Def(id) : nullptr) {
      if (Bound(*d)) Show(*d, GetTime());
    } else {
      UpdateUI(GetTime());
    }
  }

 private:
  // A one-slot reference keeper that holds the block and forwards every notification to the owning
  // map. It always answers REF_SUCCEED.
  class Watch : public RefKeeper {
   public:
    explicit Watch(ParamMap* map) : RefKeeper(1), map_(map) {}
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage msg,
                               bool) override {
      map_->BlockChanged(msg);
      return REF_SUCCEED;
    }

   private:
    ParamMap* map_;
  };

  // Can be null once the reference keeper has dropped the block.
  IParamBlock2* Block() const { return static_cast<IParamBlock2*>(watch_.Get(0)); }
  ParamDef* Def(ParamID id) const {
    return Block() && Block()->GetDesc() ? Block()->GetDesc()->GetParamDef(id) : nullptr;
  }
  bool Bound(const ParamDef& d) const {
    // A parameter of map -1 shows in every map of its block (two rollouts, one set of controls).
    return d.ui.type != UI_NONE && (d.ui.map == id_ || d.ui.map == -1) && !d.ui.ids.empty();
  }
  // Null while no dialog is open.
  HWND Item(int id) const { return hwnd_ ? GetDlgItem(hwnd_, id) : nullptr; }
  // Controls per table entry: a spinner's edit and spinner, one of anything else.
  static int IdsPerEntry(const ParamDef& d) { return d.ui.type == UI_SPINNER ? 2 : 1; }
  // Counts the table entries that have both controls and block values: the smaller of the two. For
  // example, six spinner ids (three entries) over a two-entry table give 2. A parameter that is
  // not a table has one entry. Block() must be non-null here.
  int Entries(const ParamDef& d) const {
    return d.IsTab() ? std::min(int(d.ui.ids.size()) / IdsPerEntry(d), Block()->Count(d.id)) : 1;
  }
  // The table entry whose spinner is control ctl, -1 for none.
  int SpinnerEntry(const ParamDef& d, int ctl) const {
    if (d.ui.type != UI_SPINNER) return -1;
    // Spinners sit at odd positions of ids (edit at 2e, spinner at 2e+1), so k / 2 is the entry.
    // An entry past Entries gives -1. For example, ids [10, 11, 12, 13] with ctl 13 give k = 3,
    // which is entry 1.
    for (size_t k = 1; k < d.ui.ids.size(); k += 2)
      if (d.ui.ids[k] == ctl) return int(k / 2) < Entries(d) ? int(k / 2) : -1;
    return -1;
  }
  // String resources come from the module of the block's class description when it has one, and
  // otherwise from the instance the dialog was created with.
  HINSTANCE ModuleOf() const {
    ClassDesc2* cd = Block() && Block()->GetDesc() ? Block()->GetDesc()->GetClassDesc() : nullptr;
    return cd && cd->HInstance() ? cd->HInstance() : inst_;
  }

  // --- binding: block to controls

  void Setup() {
    ParamBlockDesc2* desc = Block() ? Block()->GetDesc() : nullptr;
    if (!desc) return;
    for (int i = 0; i < desc->Count(); ++i) {
      ParamDef& d = *desc->GetParamDefByIndex(i);
      if (!Bound(d)) continue;
      // Spinner ids come in (edit, spinner) pairs; the k + 1 bound skips a trailing id that has no
      // pair.
      if (d.ui.type == UI_SPINNER && d.ui.ids.size() >= 2) {
        for (size_t k = 0; k + 1 < d.ui.ids.size(); k += 2) {
          // A spinner the template lacks is simply not bound.
          ISpinnerControl* s = GetISpinner(Item(d.ui.ids[k + 1]));
          if (!s) continue;
          const int base = BaseType(d.type);
          EditSpinnerType et = d.ui.edit;
          // Without an explicit edit type, integer and boolean parameters get an integer edit,
          // world parameters a universe edit, and everything else a float edit.
          if (et == EDIT_NONE)
            et = base == TYPE_INT || base == TYPE_BOOL ? EDIT_INT
                 : base == TYPE_WORLD                  ? EDIT_UNIVERSE
                                                       : EDIT_FLOAT;
          // Without a range the limits are ±1e30, which leaves the spinner practically unbounded.
          s->SetLimits(d.hasRange ? d.rangeLo : -1e30f, d.hasRange ? d.rangeHi : 1e30f, FALSE);
          s->SetScale(d.ui.scale);
          s->LinkToEdit(Item(d.ui.ids[k]), et);
          ReleaseISpinner(s);
        }
      } else if (d.ui.type == UI_TEXMAPBUTTON || d.ui.type == UI_MTLBUTTON ||
                 d.ui.type == UI_NODEBUTTON) {
        if (ICustButton* b = GetICustButton(Item(d.ui.ids[0]))) {
          // Node buttons become check buttons so they can show the pick mode as pressed. Texmap
          // and material buttons are fetched and released unchanged.
          if (d.ui.type == UI_NODEBUTTON) b->SetType(CBT_CHECK);
          ReleaseICustButton(b);
        }
      }
    }
  }

  void Show(ParamDef& d, TimeValue t) {
    IParamBlock2* pb = Block();
    if (!pb || !hwnd_) return;
    const int base = BaseType(d.type);
    switch (d.ui.type) {
      // Integer, boolean and time parameters are read with GetInt, everything else with GetFloat,
      // for each entry k. The key brackets show whether that entry's controller has a key at t.
      case UI_SPINNER:
        for (int k = 0; k < Entries(d); ++k) {
          ISpinnerControl* s = GetISpinner(Item(d.ui.ids[size_t(2 * k + 1)]));
          if (!s) continue;
          if (base == TYPE_INT || base == TYPE_BOOL || base == TYPE_TIMEVALUE)
            s->SetValue(pb->GetInt(d.id, t, k), FALSE);
          else
            s->SetValue(pb->GetFloat(d.id, t, k), FALSE);
          Control* c = pb->GetController(d.id, k);
          s->SetKeyBrackets(c && c->IsKeyAtTime(t));
          ReleaseISpinner(s);
        }
        break;
      // Checkboxes have one id per entry, so ids[k] is entry k.
      case UI_CHECKBOX:
        for (int k = 0; k < Entries(d); ++k)
          if (HWND c = Item(d.ui.ids[size_t(k)]))
            SendMessage(c, BM_SETCHECK, pb->GetInt(d.id, t, k) ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
      // A radio group holds one int. The button whose RadioValue equals it is checked and the
      // others cleared. For example, values {0, 5, 9} with value 5 check the second button; with
      // no values list, button k stands for k.
      case UI_RADIO: {
        const int v = pb->GetInt(d.id, t);
        for (size_t k = 0; k < d.ui.ids.size(); ++k)
          if (HWND c = Item(d.ui.ids[k]))
            SendMessage(c, BM_SETCHECK, RadioValue(d, k) == v ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
      }
      // FRGBA keeps its alpha; other colour types are read as Point3 and shown as opaque.
      case UI_COLORSWATCH:
        if (IColorSwatch* s = GetIColorSwatch(Item(d.ui.ids[0]))) {
          if (base == TYPE_FRGBA) {
            s->SetColor(pb->GetAColor(d.id, t), FALSE);
          } else {
            const Point3 p = pb->GetPoint3(d.id, t);
            s->SetColor(AColor(p.x, p.y, p.z, 1.0f), FALSE);
          }
          ReleaseIColorSwatch(s);
        }
        break;
      case UI_TEXMAPBUTTON:
      case UI_MTLBUTTON:
      case UI_NODEBUTTON:
        if (!d.ui.autoLabel) break;
        for (int k = 0; k < Entries(d); ++k) {
          ICustButton* b = GetICustButton(Item(d.ui.ids[size_t(k)]));
          if (!b) continue;
          ReferenceTarget* r = pb->GetReferenceTarget(d.id, t, k);
          // Empty slots show kNone; nodes show their own name, and maps and materials theirs. The
          // same text becomes the tooltip.
          MSTR text = kNone;
          if (r && d.ui.type == UI_NODEBUTTON)
            text = reinterpret_cast<INode*>(r)->GetName();
          else if (r)
            text = static_cast<MtlBase*>(r)->GetName();
          // An unnamed map or material shows what kind it is.
          if (r && d.ui.type != UI_NODEBUTTON && text.empty()) r->GetClassName(text);
          b->SetText(text.c_str());
          b->SetTooltip(TRUE, text.c_str());
          ReleaseICustButton(b);
        }
        break;
      case UI_FILEOPENBUTTON:
      case UI_FILESAVEBUTTON: {
        // The button shows only what follows the last backslash or slash, with the full path as
        // its tooltip. For example, maps\wood.png shows wood.png; a null or empty path shows
        // kNone.
        const TCHAR* path = pb->GetStr(d.id, t);
        MSTR text = path && *path ? path : kNone;
        const size_t slash = text.find_last_of(_T("\\/"));
        if (slash != MSTR::npos) text = text.substr(slash + 1);
        SetWindowText(Item(d.ui.ids[0]), text.c_str());
        if (ICustButton* b = GetICustButton(Item(d.ui.ids[0]))) {
          b->SetTooltip(TRUE, path ? path : _T(""));
          ReleaseICustButton(b);
        }
        break;
      }
      // The stored int is used directly as the zero-based selection index.
      case UI_COMBOBOX:
        SendMessage(Item(d.ui.ids[0]), CB_SETCURSEL, WPARAM(pb->GetInt(d.id, t)), 0);
        break;
      case UI_LISTBOX:
        SendMessage(Item(d.ui.ids[0]), LB_SETCURSEL, WPARAM(pb->GetInt(d.id, t)), 0);
        break;
      case UI_EDITBOX: {
        const TCHAR* s = pb->GetStr(d.id, t);
        SetWindowText(Item(d.ui.ids[0]), s ? s : _T(""));
        break;
      }
      default: break;
    }
  }

  // Button k stands for the listed value when the definition gives one, and for k itself
  // otherwise.
  static int RadioValue(const ParamDef& d, size_t k) {
    return k < d.ui.values.size() ? d.ui.values[k] : int(k);
  }

  // --- binding: controls to block

  // One user edit: its own undo step unless a spinner drag holds one open.
  template <class F>
  void Edit(F&& set) {
    // While a spinner drag is held, changes join the drag's single undo step, which the button-up
    // later accepts or cancels.
    if (dragHold_) {
      set();
      return;
    }
    theHold.Begin();
    set();
    theHold.Accept(_T("Parameter Change"));
  }

  // Answers whether the message was a bound control's.
  bool Handle(UINT msg, WPARAM wp, LPARAM lp) {
    // Each message is offered to every bound parameter in definition order, and the first one that
    // claims the control returns true. For all these messages the control id is the low word of
    // wParam.
    IParamBlock2* pb = Block();
    ParamBlockDesc2* desc = pb ? pb->GetDesc() : nullptr;
    if (!desc) return false;
    const int ctl = LOWORD(wp);
    const TimeValue t = GetTime();
    for (int i = 0; i < desc->Count(); ++i) {
      ParamDef& d = *desc->GetParamDefByIndex(i);
      if (!Bound(d)) continue;
      const int base = BaseType(d.type);
      switch (msg) {
        // Pressing a spinner opens one undo step for the whole drag; dragHold_ makes Edit add to
        // it rather than open its own.
        case CC_SPINNER_BUTTONDOWN:
          if (SpinnerEntry(d, ctl) >= 0) {
            theHold.Begin();
            dragHold_ = true;
            return true;
          }
          break;
        case CC_SPINNER_BUTTONUP:
          if (SpinnerEntry(d, ctl) >= 0) {
            if (dragHold_) {
              dragHold_ = false;
              // A nonzero high word keeps the drag's step and zero cancels it. Show then re-reads
              // the block, so the spinner matches it in both cases.
              if (HIWORD(wp))
                theHold.Accept(_T("Parameter Change"));
              else
                theHold.Cancel();
            }
            Show(d, t);
            return true;
          }
          break;
        case CC_SPINNER_CHANGE:
          if (const int k = SpinnerEntry(d, ctl); k >= 0) {
            // The value is read back from the spinner itself and written to entry k.
            ISpinnerControl* s = GetISpinner(Item(ctl));
            if (!s) return true;
            Edit([&] {
              if (base == TYPE_INT || base == TYPE_BOOL || base == TYPE_TIMEVALUE)
                pb->SetValue(d.id, t, s->GetIVal(), k);
              else
                pb->SetValue(d.id, t, s->GetFVal(), k);
            });
            ReleaseISpinner(s);
            return true;
          }
          break;
        case CC_COLOR_CHANGE:
          // Point3 and the other colour types drop alpha; only FRGBA stores it.
          if (d.ui.type == UI_COLORSWATCH && d.ui.ids[0] == ctl) {
            IColorSwatch* s = GetIColorSwatch(Item(ctl));
            if (!s) return true;
            const AColor c = s->GetAColor();
            Edit([&] {
              if (base == TYPE_FRGBA)
                pb->SetValue(d.id, t, c);
              else if (base == TYPE_POINT3)
                pb->SetValue(d.id, t, Point3(c.r, c.g, c.b));
              else
                pb->SetValue(d.id, t, Color(c.r, c.g, c.b));
            });
            ReleaseIColorSwatch(s);
            return true;
          }
          break;
        // The custom edit control signals Enter with this message.
        case WM_CUSTEDIT_ENTER:
          if (d.ui.type == UI_EDITBOX && d.ui.ids[0] == ctl) {
            EnterText(d, t);
            return true;
          }
          break;
        case WM_COMMAND:
          if (HandleCommand(d, ctl, HIWORD(wp), t)) return true;
          break;
      }
    }
    return false;
  }

  // Text equal to the stored string makes no undo step. The buffer is trimmed at the first null so
  // the comparison sees only the real text.
  void EnterText(ParamDef& d, TimeValue t) {
    HWND c = Item(d.ui.ids[0]);
    const int n = GetWindowTextLength(c);
    MSTR s(size_t(n) + 1, _T('\0'));
    GetWindowText(c, s.data(), n + 1);
    s.resize(_tcslen(s.c_str()));
    const TCHAR* old = Block()->GetStr(d.id, t);
    if (old && s == old) return;
    Edit([&] { Block()->SetValue(d.id, t, s.c_str()); });
  }

  bool HandleCommand(ParamDef& d, int ctl, int code, TimeValue t) {
    IParamBlock2* pb = Block();
    // Gives the control's position among the parameter's ids, or -1 when it is not one of them.
    // For checkboxes and buttons the position is the table entry.
    auto index = [&](int id) {
      auto it = std::find(d.ui.ids.begin(), d.ui.ids.end(), id);
      return it == d.ui.ids.end() ? -1 : int(it - d.ui.ids.begin());
    };
    const int k = index(ctl);
    if (k < 0) return false;
    switch (d.ui.type) {
      case UI_CHECKBOX: {
        // A click on a checkbox that has no block entry is not handled.
        if (code != BN_CLICKED || k >= Entries(d)) return false;
        const int on = SendMessage(Item(ctl), BM_GETCHECK, 0, 0) == BST_CHECKED;
        // A parameter that is not a table always writes index 0.
        Edit([&] { pb->SetValue(d.id, t, on, d.IsTab() ? k : 0); });
        return true;
      }
      case UI_RADIO: {
        if (code != BN_CLICKED) return false;
        const int v = RadioValue(d, size_t(k));
        // The value is written only when it changed, so clicking the selected button again makes
        // no undo step. Show runs either way to keep exactly one button checked.
        if (pb->GetInt(d.id, t) != v) Edit([&] { pb->SetValue(d.id, t, v); });
        Show(d, t);
        return true;
      }
      case UI_TEXMAPBUTTON:
      case UI_MTLBUTTON: {
        if (code != BN_CLICKED || k >= Entries(d)) return false;
        // Goes to what the slot holds; an empty slot browses first.
        MaterialButtonPressed(host_, MtlSlot::OfParam(pb, d.id, d.IsTab() ? k : 0), hwnd_);
        // Shown afterwards, since the press may have filled or changed the slot.
        Show(d, t);
        return true;
      }
      case UI_NODEBUTTON: {
        if (code != BN_CLICKED) return false;
        Interface7* ip = GetCOREInterface7();
        // A new pick object replaces pick_ only when the old one is not the active mode, so the
        // one destroyed here is never current.
        if (pick_ && ip->GetCurPickMode() == pick_.get()) {
          ip->ClearPickMode();  // a second click leaves the mode
          return true;
        }
        pick_ = std::make_unique<NodeButtonPick>(this, d.id, d.IsTab() ? k : 0);
        ip->SetPickMode(pick_.get());
        return true;
      }
      case UI_FILEOPENBUTTON:
      case UI_FILESAVEBUTTON: {
        if (code != BN_CLICKED) return false;
        // The resource separates filter parts with |. A missing trailing | is added, each |
        // becomes a null, and one more null ends the list. For example, "*.*|*.*|" becomes
        // "*.*\0*.*\0\0".
        MSTR filter = LoadText(ModuleOf(), d.ui.filterStringId);
        if (filter.empty()) filter = _T("*.*|*.*|");
        if (filter.back() != _T('|')) filter += _T('|');
        for (auto& ch : filter)
          if (ch == _T('|')) ch = _T('\0');
        filter += _T('\0');
        TCHAR path[MAX_PATH] = {};
        // The dialog starts at the current path, cut to MAX_PATH - 1 characters; the zeroed buffer
        // keeps it null-terminated.
        if (const TCHAR* cur = pb->GetStr(d.id, t)) _tcsncpy(path, cur, MAX_PATH - 1);
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = hwnd_;
        ofn.lpstrFilter = filter.c_str();
        ofn.lpstrFile = path;
        ofn.nMaxFile = MAX_PATH;
        const bool save = d.ui.type == UI_FILESAVEBUTTON;
        ofn.Flags = save ? OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY
                         : OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
        const BOOL ok = save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
        // A cancelled dialog or an empty result leaves the block untouched.
        if (ok && path[0]) Edit([&] { pb->SetValue(d.id, t, static_cast<const TCHAR*>(path)); });
        return true;
      }
      case UI_COMBOBOX:
        if (code != CBN_SELCHANGE) return false;
        // CB_GETCURSEL gives -1 when nothing is selected, and that value is stored as is.
        Edit([&] { pb->SetValue(d.id, t, int(SendMessage(Item(ctl), CB_GETCURSEL, 0, 0))); });
        return true;
      case UI_LISTBOX:
        if (code != LBN_SELCHANGE) return false;
        Edit([&] { pb->SetValue(d.id, t, int(SendMessage(Item(ctl), LB_GETCURSEL, 0, 0))); });
        return true;
      case UI_EDITBOX:
        // A plain edit control enters its text when the focus leaves it.
        if (code != EN_KILLFOCUS) return false;
        EnterText(d, t);
        return true;
      default: return false;
    }
  }

  static INT_PTR CALLBACK DialogProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // The map pointer lives in DWLP_USER. Before WM_INITDIALOG it is zero, so earlier messages
    // fall through to return FALSE.
    auto* self = reinterpret_cast<ParamMap*>(GetWindowLongPtr(w, DWLP_USER));
    if (msg == WM_INITDIALOG) {
      // The map arrives as the creation parameter from CreateDialogParam, DialogBoxParam or the
      // rollup calls.
      self = reinterpret_cast<ParamMap*>(lp);
      SetWindowLongPtr(w, DWLP_USER, LONG_PTR(self));
      self->hwnd_ = w;
      // Setup must come before any Show, so spinners are linked to their edits and have their
      // limits.
      self->Setup();
      const TimeValue t = self->GetTime();
      // The procedure opens first (it fills lists the values then select in).
      INT_PTR r = TRUE;
      if (self->proc_) r = self->proc_->DlgProc(t, self, w, msg, wp, lp);
      for (int i = 0; self->Block() && i < self->Block()->NumParams(); ++i) {
        ParamDef* d = self->Block()->GetDesc()->GetParamDefByIndex(i);
        if (self->Bound(*d)) self->Show(*d, t);
      }
      return r;
    }
    if (!self) return FALSE;
    // WM_NCDESTROY is the last message a window gets. DWLP_USER and hwnd_ are cleared before the
    // map deletes itself, so the window no longer points at it.
    if (msg == WM_NCDESTROY) {
      SetWindowLongPtr(w, DWLP_USER, 0);
      self->hwnd_ = nullptr;
      delete self;
      return FALSE;
    }
    const TimeValue t = self->GetTime();
    // The binding first, so the procedure sees the block already changed; control id 2
    // is an ordinary control here, never a cancel.
    const bool bound = self->Handle(msg, wp, lp);
    // The user procedure sees every message, and its result decides whether the OK, cancel and
    // mouse handling below applies.
    INT_PTR r = self->proc_ ? self->proc_->DlgProc(t, self, w, msg, wp, lp) : FALSE;
    // A modal dialog whose procedure leaves OK and cancel (the close box) to the host ends.
    if (!r && self->kind_ == MapKind::Modal && msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED &&
        (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
      EndDialog(w, LOWORD(wp));
      return TRUE;
    }
    // A drag still open when the window goes is accepted, so its undo step is not left open.
    if (msg == WM_DESTROY && self->dragHold_) {
      self->dragHold_ = false;
      theHold.Accept(_T("Parameter Change"));
    }
    // Mouse messages the procedure did not handle on a rollup page are passed to the host.
    if (!r && self->kind_ == MapKind::Rollup &&
        (msg == WM_LBUTTONDOWN || msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP) && self->host_)
      self->host_->RollupMouseMessage(w, msg, wp, lp);
    // Returns TRUE when either the binding or the procedure handled the message.
    return r || bound;
  }

  MapID id_;
  MapKind kind_;
  IRolloutHost* host_;
  // The time of modeless and modal maps; the other kinds ignore it.
  TimeValue time_;
  Watch watch_;
  HINSTANCE inst_ = nullptr;
  // Set at WM_INITDIALOG and cleared at WM_NCDESTROY; null means there is no dialog.
  HWND hwnd_ = nullptr;
  // Owned: deleted through DeleteThis when it is replaced or when the map dies.
  ParamMap2UserDlgProc* proc_ = nullptr;
  ReferenceTarget* thing_ = nullptr;
  // True from a spinner's button-down to its button-up, or to the window's destruction, while the
  // drag's undo step is open.
  bool dragHold_ = false;
  // The node pick in progress or last used. The destructor clears it from the host if it is still
  // the active mode.
  std::unique_ptr<NodeButtonPick> pick_;

  // RunModal and MakeMap set proc_ and inst_ directly, bypassing SetUserDlgProc, so no early
  // WM_INITDIALOG is sent.
  friend INT_PTR RunModal(MapID, IParamBlock2*, TimeValue, HINSTANCE, const TCHAR*, HWND,
                          ParamMap2UserDlgProc*);
  friend IParamMap2* MakeMap(MapID, IParamBlock2*, MapKind, IRolloutHost*, TimeValue, HINSTANCE,
                             const TCHAR*, const TCHAR*, DWORD, ParamMap2UserDlgProc*, HWND, int,
                             HWND);
};

// Without a node under the cursor it returns FALSE. A hit returns TRUE even when the map has died
// and nothing is set.
BOOL NodeButtonPick::Pick(Interface7* ip, ViewExp* vpt) {
  INode* node = vpt ? vpt->GetClosestHit() : nullptr;
  if (!node) return FALSE;
  if (IsLive(map_)) map_->SetNode(id_, tab_, node);
  return TRUE;
}
// The node button stays pressed for as long as the mode is active.
void NodeButtonPick::EnterMode(Interface7*) {
  if (IsLive(map_)) map_->CheckNodeButton(id_, true);
}
void NodeButtonPick::ExitMode(Interface7*) {
  if (IsLive(map_)) map_->CheckNodeButton(id_, false);
}

// The procedure is owned from the start. It is deleted when the block has no description, and
// together with the map when creation fails.
IParamMap2* MakeMap(MapID id, IParamBlock2* block, MapKind kind, IRolloutHost* host,
                    TimeValue t, HINSTANCE inst, const TCHAR* templ, const TCHAR* title,
                    DWORD flags, ParamMap2UserDlgProc* proc, HWND oldRollup, int category,
                    HWND parent) {
  if (!block || !block->GetDesc()) {
    if (proc) proc->DeleteThis();
    return nullptr;
  }
  auto* map = new ParamMap(id, block, kind, host, t);
  map->proc_ = proc;
  if (!map->Create(inst, templ, title, flags, oldRollup, category, parent)) {
    // A failed Create that still made a window destroys it, and WM_NCDESTROY takes the procedure
    // with the map. Without a window, the destructor does the same.
    if (map->hwnd_) {
      DestroyWindow(map->hwnd_);  // deletes the map
    } else {
      delete map;
    }
    return nullptr;
  }
  return map;
}

// Returns the dialog's EndDialog result, such as IDOK or IDCANCEL from the built-in handling, or
// -1 when the block has no description.
INT_PTR RunModal(MapID id, IParamBlock2* block, TimeValue t, HINSTANCE inst, const TCHAR* templ,
                 HWND parent, ParamMap2UserDlgProc* proc) {
  if (!block || !block->GetDesc()) {
    if (proc) proc->DeleteThis();
    return -1;
  }
  InitCustomControls();
  auto* map = new ParamMap(id, block, MapKind::Modal, nullptr, t);
  map->proc_ = proc;
  map->inst_ = inst;
  // Quiet, nobody would answer: the dialog opens and is accepted as it shows, unless a test
  // has its own answer waiting.
  const bool quietAnswer = GetCOREInterface()->GetQuietMode() && !ModalAnswerPending();
  if (quietAnswer)
    AnswerNextModalDialog([](HWND dlg) {
      SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dlg, IDOK)));
    });
  const INT_PTR r = DialogBoxParam(inst, templ, parent, ParamMap::DialogProc, LPARAM(map));
  if (quietAnswer) CancelModalAnswer();  // the dialog never opened
  // The dialog deletes its map when it goes; one that never opened did not.
  if (IsLive(map)) delete map;
  return r;
}

}  // namespace

// A linear search of the live maps that returns the first match. When two maps share both the
// block and the id, the older one is found.
IParamMap2* IParamBlock2::GetMap(int mapId) {
  for (ParamMap* m : Maps())
    if (m->GetParamBlock() == this && m->GetMapID() == mapId) return m;
  return nullptr;
}

// Rollup maps pass time 0, since they read the host's time instead.
IParamMap2* CreateRParamMap2(MapID id, IParamBlock2* block, IRolloutHost* host, HINSTANCE inst,
                             const TCHAR* templ, const TCHAR* title, DWORD flags,
                             ParamMap2UserDlgProc* proc, HWND oldRollup, int category) {
  return MakeMap(id, block, MapKind::Rollup, host, 0, inst, templ, title, flags, proc, oldRollup,
                 category, nullptr);
}
// Material hosts are rollout hosts here, so they take the plain rollup path.
IParamMap2* CreateMParamMap2(MapID id, IParamBlock2* block, IMtlParams* host, HINSTANCE inst,
                             const TCHAR* templ, const TCHAR* title, DWORD flags,
                             ParamMap2UserDlgProc* proc, HWND oldRollup, int category) {
  return CreateRParamMap2(id, block, host, inst, templ, title, flags, proc, oldRollup, category);
}
// Command-panel hosts also take the plain rollup path.
IParamMap2* CreateCPParamMap2(MapID id, IParamBlock2* block, IObjParam* host, HINSTANCE inst,
                              const TCHAR* templ, const TCHAR* title, DWORD flags,
                              ParamMap2UserDlgProc* proc, HWND oldRollup, int category) {
  return CreateRParamMap2(id, block, host, inst, templ, title, flags, proc, oldRollup, category);
}
IParamMap2* CreateChildRParamMap2(MapID id, IParamBlock2* block, IRolloutHost* host,
                                  HINSTANCE inst, IParamMap2* parent, const TCHAR* templ,
                                  const TCHAR* title, ParamMap2UserDlgProc* proc) {
  // The parent must still be a live map with an open dialog. Otherwise the procedure, whose
  // ownership was passed in, is deleted.
  if (!IsLive(parent) || !parent->GetHWnd()) {
    if (proc) proc->DeleteThis();
    return nullptr;
  }
  return MakeMap(id, block, MapKind::Child, host, 0, inst, templ, title, 0, proc, nullptr, 0,
                 parent->GetHWnd());
}
IParamMap2* CreateModelessParamMap2(MapID id, IParamBlock2* block, TimeValue t, HINSTANCE inst,
                                    const TCHAR* templ, HWND parent, ParamMap2UserDlgProc* proc) {
  return MakeMap(id, block, MapKind::Modeless, nullptr, t, inst, templ, nullptr, 0, proc, nullptr,
                 0, parent);
}
INT_PTR CreateModalParamMap2(MapID id, IParamBlock2* block, TimeValue t, HINSTANCE inst,
                             const TCHAR* templ, HWND parent, ParamMap2UserDlgProc* proc) {
  return RunModal(id, block, t, inst, templ, parent, proc);
}
// A pointer that is not a live map is ignored, so a second call on the same map does nothing.
void DestroyParamMap2(IParamMap2* map) {
  if (IsLive(map)) static_cast<ParamMap*>(map)->Destroy();
}

// =======================================================================================
// automatic rollouts

namespace {

// Identifies a rollout across objects by class, block id and map id, so a state remembered for one
// object applies to the next object of the same class.
struct RolloutKey {
  ClassDesc2* cd;
  BlockID block;
  MapID map;
  bool operator==(const RolloutKey& o) const {
    return cd == o.cd && block == o.block && map == o.map;
  }
};
// Remembered open and closed states, one entry per key, searched linearly.
std::vector<std::pair<RolloutKey, bool>>& OpenStates() {
  static std::vector<std::pair<RolloutKey, bool>> states;
  return states;
}
// Only maps that are pages of a rollup window record anything. An existing key is updated; a new
// key is appended.
void RememberOpenState(ClassDesc2* cd, IParamMap2* m) {
  IRollupWindow* r = m->GetIRollup();
  const int i = r ? r->GetPanelIndex(m->GetHWnd()) : -1;
  if (i < 0) return;
  RolloutKey key{cd, m->GetParamBlock()->ID(), m->GetMapID()};
  const bool open = r->IsPanelOpen(i) != FALSE;
  for (auto& s : OpenStates())
    if (s.first == key) {
      s.second = open;
      return;
    }
  OpenStates().push_back({key, open});
}

// The automatic maps of obj's blocks of class cd.
std::vector<IParamMap2*> MakeAutoMaps(ClassDesc2* cd, IRolloutHost* host, ReferenceTarget* obj) {
  std::vector<IParamMap2*> maps;
  if (!cd || !host || !obj) return maps;
  for (int b = 0; b < obj->NumParamBlocks(); ++b) {
    IParamBlock2* pb = obj->GetParamBlock(b);
    ParamBlockDesc2* desc = pb ? pb->GetDesc() : nullptr;
    // Blocks are skipped when they have no description, lack P_AUTO_UI, or belong to another
    // class. A description that names no class is used.
    if (!desc || !(desc->Flags() & P_AUTO_UI) || (desc->GetClassDesc() && desc->GetClassDesc() != cd))
      continue;
    const auto& rollouts = desc->Rollouts();
    for (int r = 0; r < int(rollouts.size()); ++r) {
      const MSTR title = LoadText(cd->HInstance(), rollouts[size_t(r)].titleStringId);
      // Each rollout becomes a rollup map whose map id is its position r in the block's list.
      IParamMap2* m = CreateRParamMap2(r, pb, host, cd->HInstance(),
                                       MAKEINTRESOURCE(rollouts[size_t(r)].dialogId), title.c_str(),
                                       DWORD(rollouts[size_t(r)].flags));
      // A rollout that fails to open is left out, and the others still appear.
      if (!m) continue;
      m->SetThing(obj);
      maps.push_back(m);
    }
  }
  return maps;
}

// Each live map moves to obj's block with the same block id. When obj is null or lacks that block,
// the map keeps its block; the thing is set either way.
void Rebind(std::vector<IParamMap2*>& maps, ReferenceTarget* obj) {
  for (IParamMap2* m : maps) {
    if (!IsLive(m)) continue;
    if (IParamBlock2* pb = obj ? obj->GetParamBlockByID(m->GetParamBlock()->ID()) : nullptr)
      m->SetParamBlock(pb);
    m->SetThing(obj);
  }
}

// Open states are saved before the pages go, so RestoreRolloutState can reapply them. Dead entries
// are skipped, and the list is always emptied.
void DestroyAll(ClassDesc2* cd, std::vector<IParamMap2*>& maps) {
  for (IParamMap2* m : maps)
    if (IsLive(m)) {
      RememberOpenState(cd, m);
      DestroyParamMap2(m);
    }
  maps.clear();
}

// Shared body of the automatic material and effect dialogs. It owns a list of maps, forwards the
// thing and the time to those still live, and destroys them with itself.
template <class Base>
class AutoDlg : public Base {
 public:
  AutoDlg(ClassDesc2* cd, ReferenceTarget* obj, std::vector<IParamMap2*> maps)
      : cd_(cd), obj_(obj), maps_(std::move(maps)) {}
  Class_ID ClassID() override { return cd_->ClassID(); }
  void SetThing(ReferenceTarget* thing) override {
    obj_ = thing;
    Rebind(maps_, thing);
  }
  ReferenceTarget* GetThing() override { return obj_; }
  void SetTime(TimeValue t) override {
    for (IParamMap2* m : maps_)
      if (IsLive(m)) m->UpdateUI(t);
  }
  void ReloadDialog() {
    for (IParamMap2* m : maps_)
      if (IsLive(m)) m->Invalidate();
  }
  // The object deletes itself and must not be used afterwards.
  void DeleteThis() override {
    DestroyAll(cd_, maps_);
    delete this;
  }
  int NumMaps() override { return int(maps_.size()); }
  // A dead map reads as null but keeps its slot, so indices stay stable.
  IParamMap2* GetMap(int i) override {
    return i >= 0 && i < int(maps_.size()) && IsLive(maps_[size_t(i)]) ? maps_[size_t(i)] : nullptr;
  }
  // Added maps are destroyed with the dialog through DestroyAll, like the automatic ones.
  void AddMap(IParamMap2* map) override {
    if (map) maps_.push_back(map);
  }

 private:
  ClassDesc2* cd_;
  ReferenceTarget* obj_;
  std::vector<IParamMap2*> maps_;
};

class AutoMtlDlg : public AutoDlg<IAutoParamDlg> {
 public:
  using AutoDlg::AutoDlg;
  void SetThing(ReferenceTarget* thing) override {
    AutoDlg::SetThing(thing);
    // Each added dialog shows the part of the object the object hands it, or the object.
    auto* mtl = dynamic_cast<MtlBase*>(thing);
    for (ParamDlg* d : dlgs_)
      if (!mtl || !mtl->SetDlgThing(d)) d->SetThing(thing);
  }
  void SetTime(TimeValue t) override {
    AutoDlg::SetTime(t);
    for (ParamDlg* d : dlgs_) d->SetTime(t);
  }
  void ReloadDialog() override {
    AutoDlg::ReloadDialog();
    for (ParamDlg* d : dlgs_) d->ReloadDialog();
  }
  void DeleteThis() override {
    std::vector<ParamDlg*> dlgs;
    // The list is swapped out first, so dlgs_ is already empty while the added dialogs are
    // deleted.
    dlgs.swap(dlgs_);
    for (ParamDlg* d : dlgs) d->DeleteThis();
    AutoDlg::DeleteThis();
  }
  void AddDlg(ParamDlg* dlg) override {
    if (dlg) dlgs_.push_back(dlg);
  }

 private:
  // Dialogs added through AddDlg; they are owned and deleted with this one.
  std::vector<ParamDlg*> dlgs_;
};
class AutoEffectDlg : public AutoDlg<IAutoEParamDlg> {
 public:
  using AutoDlg::AutoDlg;
};

// Looks up the object's class description by superclass and class id. The result is null when that
// entry is not a ClassDesc2.
ClassDesc2* DescOf(Animatable* obj) {
  if (!obj) return nullptr;
  return dynamic_cast<ClassDesc2*>(GetClassRegistry().Find(obj->SuperClassID(), obj->ClassID()));
}

// The command panel's automatic maps, per class.
std::vector<std::pair<ClassDesc2*, std::vector<IParamMap2*>>>& PanelMaps() {
  static std::vector<std::pair<ClassDesc2*, std::vector<IParamMap2*>>> maps;
  return maps;
}
// Creates an empty entry the first time a class is seen. The returned reference is valid only
// until PanelMaps grows again.
std::vector<IParamMap2*>& PanelMapsOf(ClassDesc2* cd) {
  for (auto& e : PanelMaps())
    if (e.first == cd) return e.second;
  PanelMaps().push_back({cd, {}});
  return PanelMaps().back().second;
}

}  // namespace

// Returns null when the object has no automatic rollouts, so the caller gets no dialog at all.
IAutoParamDlg* CreateAutoParamDlgs(ClassDesc2* cd, IMtlParams* host, ReferenceTarget* obj) {
  auto maps = MakeAutoMaps(cd, host, obj);
  if (maps.empty()) return nullptr;
  return new AutoMtlDlg(cd, obj, std::move(maps));
}

IAutoEParamDlg* CreateAutoEffectParamDlgs(ClassDesc2* cd, IRendParams* host, ReferenceTarget* obj) {
  auto maps = MakeAutoMaps(cd, host, obj);
  if (maps.empty()) return nullptr;
  return new AutoEffectDlg(cd, obj, std::move(maps));
}

void BeginAutoEditParams(ClassDesc2* cd, IObjParam* host, ReferenceTarget* obj, ULONG,
                         Animatable* prev) {
  if (!cd || !obj) return;
  auto& maps = PanelMapsOf(cd);
  // Dead maps are pruned first. When the previous object was of the same class and pages remain,
  // they are rebound to obj rather than rebuilt.
  maps.erase(std::remove_if(maps.begin(), maps.end(), [](IParamMap2* m) { return !IsLive(m); }),
             maps.end());
  if (!maps.empty() && prev && DescOf(prev) == cd) {
    Rebind(maps, obj);
    return;
  }
  // Otherwise the old pages go, with their open states saved, and new ones are built for obj.
  DestroyAll(cd, maps);
  maps = MakeAutoMaps(cd, host, obj);
}

void EndAutoEditParams(ClassDesc2* cd, IObjParam*, ReferenceTarget*, ULONG, Animatable* next) {
  if (!cd) return;
  // Destroys the class's pages, with their open states saved, unless next is of the same class.
  if (next && DescOf(next) == cd) return;  // kept for the next object of the class
  DestroyAll(cd, PanelMapsOf(cd));
}

void RestoreRolloutState(ClassDesc2* cd) {
  // Iterates a copy of the live map list, so the loop is not affected if the list changes
  // meanwhile. Only pages with a remembered state for their key change; the others keep theirs.
  for (ParamMap* m : std::vector<ParamMap*>(Maps())) {
    IParamBlock2* pb = m->GetParamBlock();
    if (!pb || !pb->GetDesc() || pb->GetDesc()->GetClassDesc() != cd) continue;
    IRollupWindow* r = m->GetIRollup();
    const int i = r ? r->GetPanelIndex(m->GetHWnd()) : -1;
    if (i < 0) continue;
    RolloutKey key{cd, pb->ID(), m->GetMapID()};
    for (auto& s : OpenStates())
      if (s.first == key) r->SetPanelOpen(i, s.second);
  }
}

// Default rollouts of the host's object kinds: the automatic ones of their class.
ParamDlg* MtlBase::CreateParamDlg(HWND, IMtlParams* imp) {
  // Returns null when the class has no automatic rollouts or its description is not a ClassDesc2.
  return CreateAutoParamDlgs(DescOf(this), imp, this);
}
EffectParamDlg* SpecialFX::CreateParamDialog(IRendParams* ip) {
  return CreateAutoEffectParamDlgs(DescOf(this), ip, this);
}
// Only reference targets get automatic panels; other animatables do nothing.
void Animatable::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  if (auto* self = dynamic_cast<ReferenceTarget*>(this))
    BeginAutoEditParams(DescOf(this), ip, self, flags, prev);
}
void Animatable::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  if (auto* self = dynamic_cast<ReferenceTarget*>(this))
    EndAutoEditParams(DescOf(this), ip, self, flags, next);
}
