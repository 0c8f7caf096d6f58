// The common base of the module's render elements: the element's parameter block is its
// only reference, and the host's element operations (enable, filter, name, bitmap) read
// and write parameters 0 to 3 of that block at time 0.
#pragma once

#include <vector>

#include "iparamb2.h"
#include "renderelements.h"

struct LineDrawOptions;

// Parameters every element block declares first.
enum RenderElementBaseParam {
  kElemEnabled = 0,
  kElemFilterOn = 1,
  kElemElementName = 2,
  kElemBitmap = 3,
};

class ParamMap2UserDlgProc;

// A switch of an element's block: a boolean, on by default, bound to a check box.
ParamDef ElementSwitch(ParamID id, const TCHAR* name, int nameId, int control);

// The parameters head, then the line switches that the line outputs share: visible, hidden
// and extra lines, the six edge kinds, and the table of line-set IDs 1 to 8, their ids
// counting up from first.
std::vector<ParamDef> WithLineSwitches(std::initializer_list<ParamDef> head, ParamID first);

// Doubts of those switches, read into options: both visibilities, every edge kind or every
// line-set ID off, each told with what then comes of the output (outcome).
void LineSwitchDoubts(const LineDrawOptions& options, const MSTR& outcome, std::vector<MSTR>& doubts);

class BaseRenderElement : public MaxRenderElement {
 public:
  BaseRenderElement() = default;
  void DeleteThis() override;
  // The class name of the element's descriptor.
  void GetClassName(MSTR& s) override;

  // animatable
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override { return i == 0 ? pblock_ : nullptr; }
  MSTR SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int) override { return pblock_; }
  IParamBlock2* GetParamBlockByID(short id) override;

  // reference maker
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock_ : nullptr; }
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override {
    return REF_SUCCEED;
  }

  // render element
  void SetEnabled(BOOL on) override;
  BOOL IsEnabled() override;
  void SetFilterEnabled(BOOL on) override;
  BOOL IsFilterEnabled() override;
  void SetElementName(const TCHAR* name) override;
  const TCHAR* ElementName() override;
  void SetRenderBitmap(Bitmap* bm) override;
  Bitmap* GetRenderBitmap() override;
  // Black with alpha 0 in the element's own slot of the sample's output.
  void PostIllum(ShadeContext& sc, IllumParams& ip) override;
  // The descriptor's automatic rollout; the subclass's procedure, if it has one, runs it.
  EffectParamDlg* CreateParamDialog(IRendParams* ip) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;
  // The block descriptor the subclass declares; reference 0 takes only its blocks.
  virtual ParamBlockDesc2* BlockDesc() = 0;
  // A new procedure for the element's open rollout; null keeps the plain parameter map.
  virtual ParamMap2UserDlgProc* NewDlgProc() { return nullptr; }
  // Makes the block through the descriptor and names the element after its class.
  void MakeBlock();

  IParamBlock2* pblock_ = nullptr;
};
