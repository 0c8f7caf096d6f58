// The line render element: after each frame its bitmap receives the lines of every active
// line effect over its background colour, filtered by visibility, edge kind and line-set
// ID. It gives the renderer nothing per sample; the line pass fills its bitmap.
#pragma once

#include "engine/output/render_element_base.h"
#include "frame/module.h"
#include "setting_doubts.h"

struct LineDrawOptions;

constexpr Class_ID ZVR3_LINE_REND_ELEM_CLASS_ID(0x1866364b, 0x024d04e2);

// Parameters of block 0, after the base's 0 to 3.
enum LineRendElemParam {
  kLreBackgroundColorEnable = 4,
  kLreBackgroundColor = 5,
  kLreVisibleLineEnable = 6,
  kLreHiddenLineEnable = 7,
  kLreExLineEnable = 8,
  kLreOutlineEnable = 9,
  kLreObjectEnable = 10,
  kLreIsectEnable = 11,
  kLreSmoothEnable = 12,
  kLreMatidEnable = 13,
  kLreNormalEnable = 14,
  kLreLinesetID = 15,  // table of 8, one per line-set ID 1 to 8
};

class Zvr3LineRendElem : public BaseRenderElement, public ISettingDoubts {
 public:
  Zvr3LineRendElem();

  Class_ID ClassID() override { return ZVR3_LINE_REND_ELEM_CLASS_ID; }
  ReferenceTarget* Clone(RemapDir& remap) override;
  // The line pass fills the bitmap; samples leave it alone.
  void PostIllum(ShadeContext& sc, IllumParams& ip) override {}

  // Sets the skip switches of options from the element's switches at t (a flag is set
  // where its switch is off); other fields stay as the caller set them.
  void GetLineDrawOptions(TimeValue t, LineDrawOptions& options);
  // The colour under the lines: lineBackgroundColor when its switch is on, else black;
  // alpha always 0.
  AColor GetBackgroundColor(TimeValue t);

  // setting doubts: switches that leave the element with no lines
  void SettingDoubts(std::vector<MSTR>& doubts) override;

 protected:
  ParamBlockDesc2* BlockDesc() override;
  ParamMap2UserDlgProc* NewDlgProc() override;
};

using CDescZvr3LineRendElem = PluginObjectClassDesc<Zvr3LineRendElem>;

CDescZvr3LineRendElem* GetZvr3LineRendElemDesc();

// True for a line render element (superclass 0x1150 and its class ID).
bool IsZvr3LineRendElem(Animatable* object);
