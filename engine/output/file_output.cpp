/*
 * Implements a render effect that writes, for each rendered frame, the lines drawn by the scene's
 * active line effects into an EPS file, plain or layered. The effect holds two parameter blocks as
 * references. The main block has the file type and name, and the other holds line switches that
 * GetLineDrawOptions turns into skip flags. Apply composes the frame's file name, builds the
 * chosen image and sets up the page with BeginFrameImage. Between Open and Close, every active
 * line engine draws with options whose receiver is this effect. Apply then optimises and writes
 * the image, logging each failure.
 */
#include "engine/output/file_output.h"
#include "engine/output/render_element_base.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "coreinterface.h"
#include "engine/line_draw_options.h"
#include "engine/line_engine.h"
#include "engine/line_pass.h"
#include "engine/output/ai_eps_writer.h"
#include "engine/output/eps_writer.h"
#include "engine/output/file_output_rollout.h"
#include "engine/output/frame_file_name.h"
#include "fileuse.h"
#include "frame/error_log.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "iparamm2.h"
#include "lines/line_effect.h"
#include "resource.h"
#include "write_error.h"

namespace {

// The class descriptor. The constructor asks it to build this effect's parameter blocks.
CDescZvr3Fileout fileoutDesc({.isPublic = true, .superClass = RENDER_EFFECT_CLASS_ID,
                              .id = ZVR3_FILEOUT_CLASS_ID, .name = IDS_CLASS_FILEOUT,
                              .internalName = _T("Zevrin3_Fileout")});

// Bound to the descriptor by registration.
ParamBlockDesc2 fileoutBlock(
    0, _T("zevrin3_fileout"), 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, kFileoutRefMain,
    {
        // The file-type list and the file-name text are kept by the rollout's procedure.
        ParamDef(kFoFileType, _T("fileType"), TYPE_INT, 0, IDS_FILEOUT_FILE_TYPE).Default(0).Range(0, 1),
        ParamDef(kFoFileName, _T("fileName"), TYPE_STRING, 0, IDS_FILEOUT_FILE_NAME).Default(_T("")),
    });

// A host that checks a run's files before any work takes the EPS file among them.
const bool fileNameDeclared = [] {
  SetParamFileUse(fileoutBlock, kFoFileName, FILE_WRITTEN_BY_RENDER, L".eps", "an EPS file");
  return true;
}();

ParamBlockDesc2 fileoutLineBlock(1, _T("zevrin3_fileout_line"), 0, nullptr,
                                 P_AUTO_CONSTRUCT | P_AUTO_UI, kFileoutRefLine,
                                 WithLineSwitches({}, kFoVisibleLineEnable));

// The function-local static makes Rollout run only once, on the first call from the registrar
// below. Later calls return the same block.
ParamBlockDesc2& MainBlockWithRollout() {
  static ParamBlockDesc2& block = fileoutBlock.Rollout(IDD_FILEOUT, IDS_FILEOUT_NAME);
  return block;
}

ParamBlockDesc2& LineBlockWithRollout() {
  static ParamBlockDesc2& block = fileoutLineBlock.Rollout(IDD_FILEOUT_LINE, IDS_FILEOUT_LINE_ROLLOUT);
  return block;
}

PluginClassRegistrar registrar({10, &fileoutDesc, {&MainBlockWithRollout(), &LineBlockWithRollout()}, {}, 10});

// Indexed by reference slot, so SetReference can check a target against the block that belongs in
// that slot.
ParamBlockDesc2* const kBlockDescs[kFileoutNumRefs] = {&fileoutBlock, &fileoutLineBlock};

}  // namespace

CDescZvr3Fileout* GetZvr3FileoutDesc() { return &fileoutDesc; }

Zvr3Fileout::Zvr3Fileout() { fileoutDesc.MakeAutoParamBlocks(this); }

// References are dropped inside the suspension's scope, which ends before the object is freed.
void Zvr3Fileout::DeleteThis() {
  {
    HoldSuspend suspend;
    DeleteAllRefsFromMe();
  }
  delete this;
}

// ---------------------------------------------------------------------------------------
// animatable

void Zvr3Fileout::GetClassName(MSTR& s) {
  const TCHAR* name = GetString(IDS_FILEOUT_NAME);
  s = name ? name : _T("");
}

// An index outside the slots gives null instead of reading past the array.
IParamBlock2* Zvr3Fileout::GetParamBlock(int i) {
  return i >= 0 && i < kFileoutNumRefs ? blocks_[i] : nullptr;
}

IParamBlock2* Zvr3Fileout::GetParamBlockByID(short id) {
  // Searches both slots by block ID and skips an empty slot.
  for (IParamBlock2* b : blocks_)
    if (b && b->ID() == id) return b;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// reference maker

RefTargetHandle Zvr3Fileout::GetReference(int i) {
  return i >= 0 && i < kFileoutNumRefs ? blocks_[i] : nullptr;
}

void Zvr3Fileout::SetReference(int i, RefTargetHandle target) {
  if (i < 0 || i >= kFileoutNumRefs) return;
  // Only the effect's own blocks; a damaged file may offer anything.
  IParamBlock2* block = AsParamBlock(target, kBlockDescs[i]);
  // A null target clears the slot. A non-null target that is not the expected block leaves the
  // slot as it was.
  if (target && !block) return;
  blocks_[i] = block;
}

RefResult Zvr3Fileout::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&,
                                        RefMessage message, bool) {
  // On a change, every open parameter map is invalidated so the rollouts show the new values.
  if (message == REFMSG_CHANGE)
    for (IParamBlock2* b : blocks_)
      if (IParamMap2* map = b ? b->GetMap() : nullptr) map->Invalidate();
  return REF_SUCCEED;
}

ReferenceTarget* Zvr3Fileout::Clone(RemapDir& remap) {
  // The new effect's constructor builds its blocks. References are then cloned into it, and the
  // base clone runs last.
  auto* copy = new Zvr3Fileout();
  CloneReferencesInto(this, copy, kFileoutNumRefs, remap);
  BaseClone(this, copy, remap);
  return copy;
}

// ---------------------------------------------------------------------------------------
// effect

EffectParamDlg* Zvr3Fileout::CreateParamDialog(IRendParams* ip) {
  // The base call builds the dialog first, so the main block's map exists when the rollout
  // procedure is attached to it.
  EffectParamDlg* dlg = Effect::CreateParamDialog(ip);
  IParamBlock2* main = blocks_[kFileoutRefMain];
  if (IParamMap2* map = main ? main->GetMap() : nullptr) map->SetUserDlgProc(GetFileOutDlgProc());
  return dlg;
}

MSTR Zvr3Fileout::GetName() {
  const TCHAR* name = GetString(IDS_FILEOUT_NAME);
  return name ? name : _T("");
}

void Zvr3Fileout::SettingDoubts(std::vector<MSTR>& doubts) {
  // Checked at time 0 only, and only while the effect is active there.
  if (!GetActive(0)) return;
  const MSTR outcome = _T("the file output writes an EPS without lines");
  // It draws only what the scene's line effects built for the frame.
  if (CollectActiveLineEffects(0).empty())
    doubts.push_back(_T("the scene has no active line effect (Zevrin3_Line), so ") + outcome +
                     _T(": add a line effect whose lines to write"));
  // The options are filled as they would be when drawing, so the line-switch warnings match what
  // Apply would skip at time 0.
  LineDrawOptions o = DefaultLineDrawOptions();
  GetLineDrawOptions(0, o);
  LineSwitchDoubts(o, outcome, doubts);
}

void Zvr3Fileout::GetLineDrawOptions(TimeValue t, LineDrawOptions& o) {
  o.Init();
  IParamBlock2* b = blocks_[kFileoutRefLine];
  if (b) {
    // Gives 1 (skip) when the switch at that table index is off.
    auto off = [&](ParamID id, int tab = 0) { return b->GetInt(id, t, tab) ? 0 : 1; };
    o.skipVisible = off(kFoVisibleLineEnable);
    o.skipHidden = off(kFoHiddenLineEnable);
    static const ParamID kKinds[6] = {kFoOutlineEnable, kFoObjectEnable, kFoIsectEnable,
                                      kFoSmoothEnable,  kFoMatidEnable,  kFoNormalEnable};
    // The six switches fill kinds 1 to 6, and kind 0 becomes 1 when any kind from 1 to 10 is
    // skipped. For example, with only the smooth switch off, skipKind[4] is 1 and so is
    // skipKind[0].
    for (int k = 0; k < 6; ++k) o.skipKind[k + 1] = off(kKinds[k]);
    for (int k = 1; k <= 10; ++k) o.skipKind[0] |= o.skipKind[k] ? 1 : 0;
    // Eight lineset switches come from one table parameter, entry n for lineset n.
    for (int n = 0; n < 8; ++n) o.skipLinesetID[n] = off(kFoLinesetID, n);
  }
  // Set even without a line block, so the engines always report to this effect.
  o.reverseOrder = 1;
  o.receiver = this;
}

// For a 640 by 480 frame, translate (0, 480) then scale (1, -1) maps device y = 0 to page y = 480
// and device y = 480 to page y = 0. This turns the device's downward y into the page's upward y.
// Only the plain flavour gets a clip to the frame here. Join and cap 1 are the PostScript round
// join and round cap.
void BeginFrameImage(VectorImage& image, float w, float h) {
  image.tolerance = 0.01f;
  image.SetBoundingBox(0, 0, w, h);
  image.Translate(0, h);
  image.Scale(1, -1);
  if (!image.IsIllustrator()) image.ClipRect(0, 0, w, h);
  image.LineJoin(1);
  image.LineCap(1);
}

void Zvr3Fileout::Apply(TimeValue t, Bitmap*, RenderGlobalContext* gc, CheckAbortCallback* cb) {
  IParamBlock2* main = blocks_[kFileoutRefMain];
  // Nothing is done without a render context or the main block, or while the effect is inactive at
  // t.
  if (!gc || !main || !GetActive(t)) return;
  const TCHAR* fileName = main->GetStr(kFoFileName, 0);
  const int type = main->GetInt(kFoFileType, 0);
  // An empty name, or a file type other than the two known values, writes nothing.
  if (!fileName || !fileName[0] || (type != kFileTypeIllustrator && type != kFileTypeEPS)) return;

  // A file that cannot be written is reported in the host's log: a lost output must not
  // pass for a rendered one. A name that cannot be held or composed whole writes nothing
  // rather than a file under a cut-short name.
  char shown[4 * kFrameFileNameSize];
  TCHAR name[kFrameFileNameSize];
  // Frames are counted by integer division: with 160 ticks per frame, t = 4800 is frame 30.
  const long long frame = t / GetCOREInterface()->GetTicksPerFrame();
  wchar_t path[kFrameFileNameSize];
  // Both the composed name and its wide form must fit kFrameFileNameSize. If either fails, the
  // branch below logs the error and nothing is written.
  if (!ComposeFrameFileName(fileName, GetRenderIsSequence(), frame, name, kFrameFileNameSize) ||
      !FrameFileNameToWide(name, path, kFrameFileNameSize)) {
    LogModuleError("%s: the EPS file of frame %lld cannot be written: the name is too long",
                   TextToUtf8(fileName, shown, sizeof(shown)), frame);
    return;
  }

  try {
    std::unique_ptr<VectorImage> image;
    if (type == kFileTypeIllustrator)
      image = std::make_unique<AIEPSImage>();
    else
      image = std::make_unique<EPSImage>();
    // The page is set up before any line arrives, so every drawn command follows the transform and
    // style commands.
    BeginFrameImage(*image, static_cast<float>(gc->devWidth), static_cast<float>(gc->devHeight));

    LineDrawOptions options;
    GetLineDrawOptions(t, options);
    Open(image.get(), gc->devWidth, gc->devHeight);
    // Each active line effect that has an engine draws its lines for t, and effects without one
    // are skipped.
    for (Zvr3Line* effect : CollectActiveLineEffects(t))
      if (LineEngine* engine = effect->GetEngine()) engine->DrawLines(t, nullptr, cb, &options);
    Close();

    // A render stopped meanwhile drops the frame, this file included: what was drawn may
    // lack lines, and the file there keeps what it had.
    if (cb && cb->Check()) return;
    // Optimising runs only after every line is in, because joining and removal depend on the whole
    // sequence.
    image->Optimize();
    if (const int error = image->Write(path))
      LogModuleError("%s: the EPS file cannot be written: %s",
                     WideToUtf8(path, shown, sizeof(shown)),
                     whole_file::ErrorWords(error));
  } catch (const std::bad_alloc&) {
    // Close runs here as well, so a failed allocation during drawing does not leave the effect
    // open.
    Close();
    LogModuleError("%s: the EPS file cannot be written: out of memory",
                   WideToUtf8(path, shown, sizeof(shown)));
  }
}
