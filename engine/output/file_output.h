// The file-output effect: writes the lines of every rendered frame as a vector file (plain
// EPS or the layered Illustrator flavour) instead of pixels. While it is applied it is the
// vector receiver of the draw stage of every active line effect.
#pragma once

#include "engine/output/image_receiver.h"
#include "frame/module.h"
#include "iparamb2.h"
#include "render.h"
#include "setting_doubts.h"

struct LineDrawOptions;

constexpr Class_ID ZVR3_FILEOUT_CLASS_ID(0x16853937, 0x75441e21);

enum FileoutRef { kFileoutRefMain = 0, kFileoutRefLine = 1, kFileoutNumRefs = 2 };

// Block 0 "zevrin3_fileout".
enum FileoutParam {
  kFoFileType = 0,  // 0 Illustrator EPS, 1 plain EPS
  kFoFileName = 1,
};

// Block 1 "zevrin3_fileout_line": which lines are written.
enum FileoutLineParam {
  kFoVisibleLineEnable = 0,
  kFoHiddenLineEnable = 1,
  kFoExLineEnable = 2,  // kept, never read
  kFoOutlineEnable = 3,
  kFoObjectEnable = 4,
  kFoIsectEnable = 5,
  kFoSmoothEnable = 6,
  kFoMatidEnable = 7,
  kFoNormalEnable = 8,
  kFoLinesetID = 9,  // table of 8, one per line-set ID 1 to 8
};

enum FileoutType { kFileTypeIllustrator = 0, kFileTypeEPS = 1 };

class Zvr3Fileout : public Effect, public VectorImageReceiver, public ISettingDoubts {
 public:
  Zvr3Fileout();
  void DeleteThis() override;

  // animatable
  void GetClassName(MSTR& s) override;
  Class_ID ClassID() override { return ZVR3_FILEOUT_CLASS_ID; }
  int NumSubs() override { return kFileoutNumRefs; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  int NumParamBlocks() override { return kFileoutNumRefs; }
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;

  // reference maker
  int NumRefs() override { return kFileoutNumRefs; }
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;
  ReferenceTarget* Clone(RemapDir& remap) override;

  // effect
  MSTR GetName() override;
  // Both blocks' automatic rollouts; the first one's file type and name are the rollout
  // procedure's.
  EffectParamDlg* CreateParamDialog(IRendParams* ip) override;
  void Apply(TimeValue t, Bitmap* bm, RenderGlobalContext* gc, CheckAbortCallback* cb) override;

  // The draw options of a frame: the skip switches of block 1 at t, units in reverse
  // order, strokes to this effect.
  void GetLineDrawOptions(TimeValue t, LineDrawOptions& options);

  // setting doubts: nothing to write lines of, or switches that let none through
  void SettingDoubts(std::vector<MSTR>& doubts) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  IParamBlock2* blocks_[kFileoutNumRefs] = {};
};

using CDescZvr3Fileout = PluginObjectClassDesc<Zvr3Fileout>;

CDescZvr3Fileout* GetZvr3FileoutDesc();

// The commands every frame's image starts with: its bounding box, a transform that makes
// the image's coordinates output pixels with y down, the frame clip for a plain EPS image,
// round joins and caps.
void BeginFrameImage(VectorImage& image, float width, float height);
