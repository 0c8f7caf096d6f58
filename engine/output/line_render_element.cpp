/*
 * Registers the line render element and its one block: base parameters 0 to 3, the background
 * switch and colour as 4 and 5, then the shared line switches from 6. The element turns those
 * switches into the skip flags of LineDrawOptions and supplies the background colour for the line
 * pass. SettingDoubts uses the same conversion at time 0 to warn about switch sets that would let
 * no line through.
 */
#include "engine/output/line_render_element.h"

#include "engine/line_draw_options.h"
#include "engine/output/line_render_element_rollout.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "resource.h"

namespace {

CDescZvr3LineRendElem lineRendElemDesc({.isPublic = true, .superClass = RENDER_ELEMENT_CLASS_ID,
                                        .id = ZVR3_LINE_REND_ELEM_CLASS_ID,
                                        .name = IDS_CLASS_LINE_RENDER_ELEMENT,
                                        .internalName = _T("Zevrin3_LineRenderElement")});

// Bound to the descriptor by registration.
ParamBlockDesc2 lineRendElemBlock(
    0, _T("Zevrin3 Line render element parameters"), 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    WithLineSwitches({
        ParamDef(kElemEnabled, _T("enabled"), TYPE_BOOL, 0, IDS_ELEM_ENABLED).Default(1),
        ParamDef(kElemFilterOn, _T("filterOn"), TYPE_BOOL, 0, IDS_ELEM_FILTER_ON).Default(1),
        ParamDef(kElemElementName, _T("elementName"), TYPE_STRING, 0, IDS_ELEM_NAME).Default(_T("")),
        ParamDef(kElemBitmap, _T("bitmap"), TYPE_BITMAP, 0, IDS_ELEM_BITMAP),
        ParamDef(kLreBackgroundColorEnable, _T("lineBackgroundColorEnable"), TYPE_BOOL, 0,
                 IDS_LRE_BACKGROUND_COLOR_ENABLE)
            .Default(0).Ui(UI_CHECKBOX, {IDC_LRE_BACKGROUND_ENABLE}),
        ParamDef(kLreBackgroundColor, _T("lineBackgroundColor"), TYPE_RGBA, 0, IDS_LRE_BACKGROUND_COLOR)
            .Default(Color(1, 1, 1)).Ui(UI_COLORSWATCH, {IDC_LRE_BACKGROUND_COLOR}),
    }, kLreVisibleLineEnable));

// The function-local static makes the rollout's dialog and title get added only once, on the first
// call.
ParamBlockDesc2& BlockWithRollout() {
  static ParamBlockDesc2& block = lineRendElemBlock.Rollout(IDD_LINE_REND_ELEM, IDS_LRE_ROLLOUT);
  return block;
}

PluginClassRegistrar registrar({17, &lineRendElemDesc, {&BlockWithRollout()}, {}, 17});

}  // namespace

CDescZvr3LineRendElem* GetZvr3LineRendElemDesc() { return &lineRendElemDesc; }

bool IsZvr3LineRendElem(Animatable* object) {
  return IsInstanceOf(object, RENDER_ELEMENT_CLASS_ID, ZVR3_LINE_REND_ELEM_CLASS_ID);
}

// MakeBlock builds the block through the descriptor and names the element after its class.
Zvr3LineRendElem::Zvr3LineRendElem() { MakeBlock(); }

ParamBlockDesc2* Zvr3LineRendElem::BlockDesc() { return &lineRendElemBlock; }

ParamMap2UserDlgProc* Zvr3LineRendElem::NewDlgProc() { return new Zvr3LineRendElemDlgProc(this); }

ReferenceTarget* Zvr3LineRendElem::Clone(RemapDir& remap) {
  auto* copy = new Zvr3LineRendElem();
  // Only reference 0, the block, is cloned into the copy; BaseClone then copies the base state.
  CloneReferencesInto(this, copy, 1, remap);
  BaseClone(this, copy, remap);
  return copy;
}

void Zvr3LineRendElem::SettingDoubts(std::vector<MSTR>& doubts) {
  // A disabled element shows nothing, so its switches are not checked.
  if (!IsEnabled()) return;
  // Starting from the defaults gives the fields the element does not set their usual values before
  // the switches are read at time 0.
  LineDrawOptions o = DefaultLineDrawOptions();
  GetLineDrawOptions(0, o);
  LineSwitchDoubts(o, _T("the element shows no lines, only its background"), doubts);
}

void Zvr3LineRendElem::GetLineDrawOptions(TimeValue t, LineDrawOptions& o) {
  if (!pblock_) return;
  // Maps a switch to a skip flag: switch on (nonzero) gives 0, switch off gives 1.
  auto off = [&](ParamID id, int tab = 0) { return pblock_->GetInt(id, t, tab) ? 0 : 1; };
  o.skipVisible = off(kLreVisibleLineEnable);
  o.skipHidden = off(kLreHiddenLineEnable);
  o.skipExLines = off(kLreExLineEnable);
  static const ParamID kKinds[6] = {kLreOutlineEnable, kLreObjectEnable, kLreIsectEnable,
                                    kLreSmoothEnable,  kLreMatidEnable,  kLreNormalEnable};
  // The kinds fill entries 1 to 6 in the order outline, object, isect, smooth, matid, normal.
  for (int k = 0; k < 6; ++k) o.skipKind[k + 1] = off(kKinds[k]);
  // Entry 0 gates the others; entries 7 to 10 are the caller's.
  o.skipKind[0] = 0;
  // Entry 0 is 1 when any entry from 1 to 10 is set: with only smoothEnable off, skipKind[4] is 1,
  // so skipKind[0] is 1.
  for (int k = 1; k <= 10; ++k) o.skipKind[0] |= o.skipKind[k] ? 1 : 0;
  // Table entry n belongs to line-set ID n + 1.
  for (int n = 0; n < 8; ++n) o.skipLinesetID[n] = off(kLreLinesetID, n);
}

AColor Zvr3LineRendElem::GetBackgroundColor(TimeValue t) {
  // With no block, or with the switch off, the background is black with alpha 0.
  if (!pblock_ || !pblock_->GetInt(kLreBackgroundColorEnable, t)) return AColor(0, 0, 0, 0);
  const Color c = pblock_->GetColor(kLreBackgroundColor, t);
  // Alpha is forced to 0 even when a colour is set.
  return AColor(c.r, c.g, c.b, 0);
}
