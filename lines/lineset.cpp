/*
 * Defines the line set object, which a line effect lists to decide which objects and materials get
 * lines, which edge kinds are drawn and with which brush maps, and how lines shrink or fade with
 * distance. Six parameter blocks hold its settings: basic settings, an empty block that carries
 * the reduction rollout, and one edge block and one reduction block for each bank (visible and
 * hidden lines). The object also references four reduction curves and a row of brush slots for
 * each bank. Render code reads all of this through the Get* accessors, which check each block's
 * descriptor and fall back to defaults. Block changes are forwarded to the dependent line effects
 * and to the open rollouts, and file loads and saves run through a parameter accessor when a file
 * name is set. SettingDoubts turns settings that draw nothing, or draw unexpectedly, into readable
 * messages.
 */
#include "lines/lineset.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "coreinterface.h"
#include "curve.h"
#include "fileuse.h"
#include "frame/strings.h"
#include "frame/text.h"
#include "frame/utilities.h"
#include "inode.h"
#include "lines/line_effect.h"
#include "lines/lineset_files.h"
#include "lines/lineset_rollouts.h"
#include "mtl.h"
#include "resource.h"

namespace {


// Editor flags and lookup-table size of the reduction curves.
constexpr DWORD kReductionCurveFlags = 0x5FB77;
constexpr int kReductionCurveTable = 128;
// Bits OR'ed into the flags of both default curve points in SetDefaultCurve.
constexpr int kCurvePointFlags = 0xb;

// Compares the class ID before any cast; a null pointer gives false.
bool IsCurveControl(Animatable* a) { return a && a->ClassID() == CURVE_CONTROL_CLASS_ID; }

// Of an edge block: whether lines of kind (outline .. normal-angle) are drawn, and whether
// with the kind's own brush (its respective switch) rather than the main one.
bool KindOn(IParamBlock2* edges, int kind, TimeValue t) {
  // The kind's offset from EDGE_OUTLINE is added to kEdgeOutline, so the six switch ids must run
  // in the same order as the kinds (outline, object, isect, smooth, matID, normal), as they are
  // declared in the edge block.
  return edges->GetInt(ParamID(kEdgeOutline + kind - EDGE_OUTLINE), t) != 0;
}
bool OwnBrushOn(IParamBlock2* edges, int kind, TimeValue t) {
  // Same offset scheme as KindOn, starting from the respective-brush switches; for example the
  // third kind from EDGE_OUTLINE reads kRespectiveSmoothEnable.
  return edges->GetInt(ParamID(kRespectiveOutlineEnable + kind - EDGE_OUTLINE), t) != 0;
}

// Words of the setting doubts, by edge kind and bank.
const TCHAR* const kKinds[EDGE_NORMAL + 1] = {_T(""), _T("outline"), _T("object"), _T("intersection"),
                                              _T("smoothing"), _T("material-ID"), _T("normal-angle")};
// Index 0 belongs to the main brush slot, so an edge kind indexes these tables directly;
// kPlaces[kind] is the kind's place in a brush list, the main brush being the 1st, so outline
// lines are the 2nd.
const TCHAR* const kSwitches[EDGE_NORMAL + 1] = {_T(""), _T("Outline"), _T("Object"), _T("Isect"),
                                                 _T("Smooth"), _T("MatID"), _T("Normal")};
const TCHAR* const kPlaces[EDGE_NORMAL + 1] = {_T("1st"), _T("2nd"), _T("3rd"), _T("4th"),
                                               _T("5th"), _T("6th"), _T("7th")};
// Any value other than LINE_VISIBLE counts as the hidden bank; the suffixes match the ones the
// block renamers append to parameter names.
MSTR BankSuffix(int v) { return v == LINE_VISIBLE ? _T("Visible") : _T("Invisible"); }
MSTR BankLines(int v) { return v == LINE_VISIBLE ? _T("visible") : _T("hidden"); }
// A value as a scene writes it: 45, 0.5, 1000.
MSTR Number(float f) {
  wchar_t text[32];
  // %g keeps at most six significant digits and drops trailing zeros, so 45.0 gives "45" and the
  // distance limit 1000000 gives "1e+06".
  std::swprintf(text, 32, L"%g", double(f));
  return FromWide(text);
}

// Starts file loads and saves when a file name is set on `load` or `save`; a load or save
// that fails refuses the name, with the reason, and changes nothing. `objects` refuses lights
// and cameras, which have no faces to draw lines of.
class LineSetAccessor : public PBAccessor {
 public:
  // Returning true accepts the value; returning false rejects it and shows `reason`.
  bool TrySet(PB2Value& v, ReferenceMaker* owner, ParamID id, int, TimeValue,
              MSTR& reason) override {
    if (id == kLsObjects) {
      auto* node = dynamic_cast<INode*>(v.r);
      ReferenceTarget* object = node ? node->GetObjectRef() : nullptr;
      // A non-node value, or a node without an object, yields superclass 0 and is accepted.
      const SClass_ID sclass = object ? object->SuperClassID() : 0;
      if (sclass != LIGHT_CLASS_ID && sclass != CAMERA_CLASS_ID) return true;
      // Reached only for a light or camera, so `node` is non-null here.
      reason = MSTR(_T("\"")) + node->GetName() +
               (sclass == LIGHT_CLASS_ID ? _T("\" is a light") : _T("\" is a camera")) +
               _T(": a line set draws the lines of geometry only");
      return false;
    }
    // An empty file name and an owner that is not a line set are accepted without touching any
    // file; only the load and save ids reach the code below.
    if (v.s.empty() || !owner || !IsZvr3Lineset(owner)) return true;
    auto* lineset = static_cast<Zvr3Lineset*>(owner);
    const std::wstring path = ToWide(v.s.c_str());
    std::wstring why;
    bool ok = true;
    if (id == kLsLoad) {
      theHold.Begin();
      // The parameter sets made by the loader are kept out of the macro recorder, so the load is
      // recorded as a single step.
      macroRecorder->Disable();
      ok = LoadLinesetFile(lineset, path.c_str(), &why);
      macroRecorder->Enable();
      // One step for a load, which undo takes back whole; a failed load changed nothing
      // and leaves no step. (Cancel would also end a hold the caller has open.)
      theHold.Accept(GetString(IDS_UNDO_PARAMETER));
    } else if (id == kLsSave) {
      ok = SaveLinesetFile(lineset, path.c_str(), &why);
    }
    // On failure the loader's or saver's wide-string message becomes the rejection text, and the
    // file name is not stored.
    if (!ok) reason = FromWide(why.c_str());
    return ok;
  }
};
// One stateless accessor serves every line set; each call works on the owner it is given.
LineSetAccessor lineSetAccessor;

// descriptors

CDescZvr3Lineset linesetDesc;

// Auto-constructed into reference kRefBasic; its ID (1 to 8) becomes the 0-based group index in
// GetGroupIndex.
ParamBlockDesc2 basicBlock(
    kLinesetBasic, _T("basic"), 0, nullptr, P_AUTO_CONSTRUCT, kRefBasic,
    {
        ParamDef(kLsName, _T("name"), TYPE_STRING, 0, IDS_LS_NAME).Default(_T(""))
            .Ui(UI_EDITBOX, {IDC_LS_NAME}),
        ParamDef(kLsObjects, _T("objects"), TYPE_INODE_TAB, P_VARIABLE_SIZE, IDS_LS_OBJECTS)
            .Accessor(&lineSetAccessor),
        ParamDef(kLsMtls, _T("mtls"), TYPE_MTL_TAB, P_VARIABLE_SIZE, IDS_LS_MTLS),
        ParamDef(kLsEnable, _T("enable"), TYPE_BOOL, P_ANIMATABLE, IDS_LS_ENABLE).Default(1)
            .Ui(UI_CHECKBOX, {IDC_LS_ENABLE}),
        ParamDef(kLsCombineBetweemObjects, _T("combineBetweemObjects"), TYPE_BOOL, P_ANIMATABLE,
                 IDS_LS_COMBINE_BETWEEN_OBJECTS).Default(0).Ui(UI_CHECKBOX, {IDC_LS_COMBINE}),
        ParamDef(kLsMaskOtherHiddenLine, _T("maskOtherHiddenLine"), TYPE_BOOL, P_ANIMATABLE,
                 IDS_LS_MASK_OTHER_HIDDEN_LINE).Default(0).Ui(UI_CHECKBOX, {IDC_LS_MASK_OTHER}),
        // File buttons: the rollout opens the dialogs (captions 1192 and 1193, types 1191).
        ParamDef(kLsLoad, _T("load"), TYPE_FILENAME, 0, IDS_LS_LOAD).Accessor(&lineSetAccessor)
            .Ui(UI_NONE, {IDC_LS_LOAD}),
        ParamDef(kLsSave, _T("save"), TYPE_FILENAME, 0, IDS_LS_SAVE).Accessor(&lineSetAccessor)
            .Ui(UI_NONE, {IDC_LS_SAVE}),
        ParamDef(kLsID, _T("ID"), TYPE_INT, 0, IDS_LS_ID).Default(1).Range(1, 8)
            .Ui(UI_SPINNER, {IDC_LS_ID_EDIT, IDC_LS_ID_SPIN}, EDIT_INT, 1.0f),
    });

// A host that checks a run's files before any work reads and writes these with the rest.
const bool linesetFilesDeclared = [] {
  SetParamFileUse(basicBlock, kLsLoad, FILE_READ_ON_SET);
  SetParamFileUse(basicBlock, kLsSave, FILE_WRITTEN_ON_SET);
  return true;
}();

// Holds the reduction rollout; no parameters.
ParamBlockDesc2 dampRollBlock(kLinesetDampRoll, _T("dampRoll"), 0, nullptr, P_AUTO_CONSTRUCT,
                              kRefDampRoll, {});

// An animatable boolean checkbox, used for the edge switches and for the reduction enables.
ParamDef EdgeSwitch(ParamID id, const TCHAR* name, int label, int control, int def) {
  return ParamDef(id, name, TYPE_BOOL, P_ANIMATABLE, label).Default(def).Ui(UI_CHECKBOX, {control});
}

// Shared by both banks; the block ID is also passed as the reference index, so each block ID must
// equal the reference slot that GetBlock checks against kBlockDescs.
class LinesetEdgeBaseParamBlockDesc2 : public ParamBlockDesc2 {
 public:
  LinesetEdgeBaseParamBlockDesc2(BlockID id, const TCHAR* name)
      : ParamBlockDesc2(
            id, name, 0, nullptr, P_AUTO_CONSTRUCT, id,
            {
                EdgeSwitch(kEdgeOutline, _T("edgeOutline"), IDS_LS_EDGE_OUTLINE, IDC_EDGE_OUTLINE, 1),
                EdgeSwitch(kEdgeObject, _T("edgeObject"), IDS_LS_EDGE_OBJECT, IDC_EDGE_OBJECT, 1),
                EdgeSwitch(kEdgeIsect, _T("edgeIsect"), IDS_LS_EDGE_ISECT, IDC_EDGE_ISECT, 1),
                EdgeSwitch(kEdgeSmooth, _T("edgeSmooth"), IDS_LS_EDGE_SMOOTH, IDC_EDGE_SMOOTH, 1),
                EdgeSwitch(kEdgeMatID, _T("edgeMatID"), IDS_LS_EDGE_MATID, IDC_EDGE_MATID, 1),
                EdgeSwitch(kEdgeNormal, _T("edgeNormal"), IDS_LS_EDGE_NORMAL, IDC_EDGE_NORMAL, 0),
                ParamDef(kEdgeNormalMax, _T("edgeNormalMax"), TYPE_FLOAT, P_ANIMATABLE,
                         IDS_LS_EDGE_NORMAL_MAX).Default(180.0f).Range(0.0f, 180.0f)
                    .Ui(UI_SPINNER, {IDC_EDGE_NORMAL_MAX_EDIT, IDC_EDGE_NORMAL_MAX_SPIN}, EDIT_FLOAT, 0.1f),
                ParamDef(kEdgeNormalMin, _T("edgeNormalMin"), TYPE_FLOAT, P_ANIMATABLE,
                         IDS_LS_EDGE_NORMAL_MIN).Default(45.0f).Range(0.0f, 180.0f)
                    .Ui(UI_SPINNER, {IDC_EDGE_NORMAL_MIN_EDIT, IDC_EDGE_NORMAL_MIN_SPIN}, EDIT_FLOAT, 0.1f),
                // Radio buttons kept by the rollout.
                ParamDef(kEdgeNormalWire, _T("edgeNormalWire"), TYPE_BOOL, P_ANIMATABLE,
                         IDS_LS_EDGE_NORMAL_WIRE).Default(0),
                EdgeSwitch(kRespectiveOutlineEnable, _T("respectiveOutlineEnable"),
                           IDS_LS_RESPECTIVE_OUTLINE, IDC_RESPECTIVE_OUTLINE, 0),
                EdgeSwitch(kRespectiveObjectEnable, _T("respectiveObjectEnable"),
                           IDS_LS_RESPECTIVE_OBJECT, IDC_RESPECTIVE_OBJECT, 0),
                EdgeSwitch(kRespectiveIsectEnable, _T("respectiveIsectEnable"),
                           IDS_LS_RESPECTIVE_ISECT, IDC_RESPECTIVE_ISECT, 0),
                EdgeSwitch(kRespectiveSmoothEnable, _T("respectiveSmoothEnable"),
                           IDS_LS_RESPECTIVE_SMOOTH, IDC_RESPECTIVE_SMOOTH, 0),
                EdgeSwitch(kRespectiveMatIDEnable, _T("respectiveMatIDEnable"),
                           IDS_LS_RESPECTIVE_MATID, IDC_RESPECTIVE_MATID, 0),
                EdgeSwitch(kRespectiveNormalEnable, _T("respectiveNormalEnable"),
                           IDS_LS_RESPECTIVE_NORMAL, IDC_RESPECTIVE_NORMAL, 0),
            }) {}
};

// The renamer appends "Visible" to every parameter name, so edgeOutline becomes
// edgeOutlineVisible, the name the doubt messages quote.
class LinesetEdgeVisibleParamBlockDesc2 : public LinesetEdgeBaseParamBlockDesc2 {
 public:
  LinesetEdgeVisibleParamBlockDesc2()
      : LinesetEdgeBaseParamBlockDesc2(kLinesetEdgeVisible, _T("edgeVisible")) {}

 private:
  // Members are built after the base class, so every parameter definition exists when the renamer
  // walks them.
  ParamBlockDesc2ParamRenamer renamer_{this, _T("Visible")};
};

class LinesetEdgeInvisibleParamBlockDesc2 : public LinesetEdgeBaseParamBlockDesc2 {
 public:
  // The renamer member runs before this body; the loop only changes defaults and works through
  // parameter ids, so the order does not matter.
  LinesetEdgeInvisibleParamBlockDesc2()
      : LinesetEdgeBaseParamBlockDesc2(kLinesetEdgeInvisible, _T("edgeInvisible")) {
    // Hidden lines start with every edge kind off.
    for (ParamID id = kEdgeOutline; id <= kEdgeNormalWire; ++id) {
      ParamDef* d = GetParamDef(id);
      // Ids without a definition, and the float angle limits, are skipped; the angles keep 45 and
      // 180.
      if (!d || d->type != TYPE_BOOL) continue;
      SetDefault(id, PB2Value(0));
      SetScriptDefault(id, PB2Value(0));
      SetCreationDefault(id, PB2Value(0));
    }
  }

 private:
  ParamBlockDesc2ParamRenamer renamer_{this, _T("Invisible")};
};

// A world-unit distance between 1 and 1000000, animatable, with a spinner step of 0.1.
ParamDef Distance(ParamID id, const TCHAR* name, int label, int edit, int spin, float def) {
  return ParamDef(id, name, TYPE_FLOAT, P_ANIMATABLE, label).Default(def).Range(1.0f, 1000000.0f)
      .Ui(UI_SPINNER, {edit, spin}, EDIT_UNIVERSE, 0.1f);
}

// Both reduction blocks come from this one class; each instance passes its own block ID and the
// suffix its renamer appends to every parameter name.
class LinesetDampBaseParamBlockDesc2 : public ParamBlockDesc2 {
 public:
  LinesetDampBaseParamBlockDesc2(BlockID id, const TCHAR* name, const TCHAR* suffix)
      : ParamBlockDesc2(
            id, name, 0, nullptr, P_AUTO_CONSTRUCT, id,
            {
                Distance(kZScaleMin, _T("zScaleMin"), IDS_LS_ZSCALE_MIN, IDC_ZSCALE_MIN_EDIT,
                         IDC_ZSCALE_MIN_SPIN, 100.0f),
                Distance(kZScaleMax, _T("zScaleMax"), IDS_LS_ZSCALE_MAX, IDC_ZSCALE_MAX_EDIT,
                         IDC_ZSCALE_MAX_SPIN, 1000.0f),
                EdgeSwitch(kZScaleEnable, _T("zScaleEnable"), IDS_LS_ZSCALE_ENABLE,
                           IDC_ZSCALE_ENABLE, 0),
                EdgeSwitch(kZScaleObjectEnable, _T("zScaleObjectEnable"),
                           IDS_LS_ZSCALE_OBJECT_ENABLE, IDC_ZSCALE_OBJECT_ENABLE, 0),
                ParamDef(kZScaleObjectNode, _T("zScaleObjectNode"), TYPE_INODE, 0,
                         IDS_LS_ZSCALE_OBJECT_NODE).Ui(UI_NODEBUTTON, {IDC_ZSCALE_OBJECT_NODE}),
                Distance(kZAlphaMin, _T("zAlphaMin"), IDS_LS_ZALPHA_MIN, IDC_ZALPHA_MIN_EDIT,
                         IDC_ZALPHA_MIN_SPIN, 100.0f),
                Distance(kZAlphaMax, _T("zAlphaMax"), IDS_LS_ZALPHA_MAX, IDC_ZALPHA_MAX_EDIT,
                         IDC_ZALPHA_MAX_SPIN, 1000.0f),
                EdgeSwitch(kZAlphaEnable, _T("zAlphaEnable"), IDS_LS_ZALPHA_ENABLE,
                           IDC_ZALPHA_ENABLE, 0),
                EdgeSwitch(kZAlphaObjectEnable, _T("zAlphaObjectEnable"),
                           IDS_LS_ZALPHA_OBJECT_ENABLE, IDC_ZALPHA_OBJECT_ENABLE, 0),
                ParamDef(kZAlphaObjectNode, _T("zAlphaObjectNode"), TYPE_INODE, 0,
                         IDS_LS_ZALPHA_OBJECT_NODE).Ui(UI_NODEBUTTON, {IDC_ZALPHA_OBJECT_NODE}),
            }),
        renamer_(this, suffix) {}

 private:
  // Initialized in the constructor list after the base class, so it sees the full parameter list.
  ParamBlockDesc2ParamRenamer renamer_;
};

LinesetEdgeVisibleParamBlockDesc2 edgeVisibleBlock;
LinesetEdgeInvisibleParamBlockDesc2 edgeInvisibleBlock;
LinesetDampBaseParamBlockDesc2 dampVisibleBlock(kLinesetDampVisible, _T("dampVisible"),
                                                _T("Visible"));
LinesetDampBaseParamBlockDesc2 dampInvisibleBlock(kLinesetDampInvisible, _T("dampInvisible"),
                                                  _T("Invisible"));

// Indexed by block reference slot; GetBlock uses it to reject a slot whose block has a different
// descriptor, so its order must follow the kRef block indices.
ParamBlockDesc2* const kBlockDescs[kLinesetNumBlocks] = {
    &basicBlock, &dampRollBlock, &edgeVisibleBlock, &edgeInvisibleBlock, &dampVisibleBlock,
    &dampInvisibleBlock};

// Registers the class descriptor together with its six block descriptors.
PluginClassRegistrar registrar({7, &linesetDesc,
                                {&basicBlock, &dampRollBlock, &edgeVisibleBlock,
                                 &edgeInvisibleBlock, &dampVisibleBlock, &dampInvisibleBlock},
                                {},
                                13});

// The cosine of an angle in degrees; the two ends of the range are exact.
float AngleCos(float degrees) {
  if (degrees == 0.0f) return 1.0f;
  if (degrees == 180.0f) return -1.0f;
  // The factor turns degrees into radians; for example 45 gives about 0.7071, and a larger angle
  // gives a smaller cosine, so the minimum angle yields the larger cosine.
  return std::cos(degrees * 0.017453292f);
}

}  // namespace

// renamer

ParamBlockDesc2ParamRenamer::ParamBlockDesc2ParamRenamer(ParamBlockDesc2* desc,
                                                         const TCHAR* suffix)
    : desc_(desc) {
  // With a null descriptor nothing is renamed, and the destructor restores nothing.
  if (!desc_) return;
  const MSTR tail = suffix ? suffix : _T("");
  for (int i = 0; i < desc_->Count(); ++i) {
    ParamDef* d = desc_->GetParamDefByIndex(i);
    // Each new name is the internal name plus the suffix; the id is kept so the destructor can
    // restore the name.
    names_.push_back(d->internalName + tail);
    renamed_.push_back(d->id);
    desc_->SetParamName(d->id, names_.back().c_str());
  }
}

ParamBlockDesc2ParamRenamer::~ParamBlockDesc2ParamRenamer() {
  // Puts back every name this renamer changed.
  if (desc_)
    for (ParamID id : renamed_) desc_->RestoreParamName(id);
  names_.clear();
}

// class descriptor

void* CDescZvr3Lineset::Create(BOOL) {
  PluginObjectCreated = 1;
  return new Zvr3Lineset();
}

const TCHAR* CDescZvr3Lineset::ClassName() {
  // The resource string may be missing; the class name is then empty.
  const TCHAR* s = GetString(IDS_CLASS_LINESET);
  return s ? s : _T("");
}

CDescZvr3Lineset* GetZvr3LinesetDesc() { return &linesetDesc; }

bool IsZvr3Lineset(Animatable* object) {
  return IsInstanceOf(object, REF_TARGET_CLASS_ID, ZVR3_LINESET_CLASS_ID);
}

// construction

Zvr3Lineset::Zvr3Lineset() {
  // Building a new object is not an edit of the scene.
  HoldSuspend suspend;
  // Creates the six auto-constructed blocks in their reference slots, then Reset applies their
  // defaults.
  linesetDesc.MakeAutoParamBlocks(this);
  linesetDesc.Reset(this);
  // Makes a brush map for every slot of both banks; a failed creation leaves that slot empty.
  for (int v = 0; v < LINE_VISIBILITY_COUNT; ++v) {
    for (int kind = 0; kind < EDGE_SLOT_COUNT; ++kind) {
      auto* brush = dynamic_cast<Zvr3Brush*>(
          GetClassRegistry().Create(TEXMAP_CLASS_ID, BRUSH_CLASS_ID));
      if (!brush) continue;
      // ReplaceReference goes through SetReference, which clears madeBrush_ for the slot, so the
      // flag must be set after it.
      ReplaceReference(BrushSlot(v, kind), brush);
      // Marks the slot as still holding the brush made here; SettingDoubts uses this to tell such
      // brushes from ones a user or a file supplied.
      madeBrush_[BrushSlot(v, kind) - kRefFirstBrush] = true;
      // Names the brush by its 1-based place in the bank's list, so the main brush gets 1.
      brush->SetNumberedNames(kind + 1);
    }
  }
  MakeCurveControls();
}

Zvr3Lineset::~Zvr3Lineset() = default;

// The first loop creates only the missing curve controls and deletes any created object that is
// not an ICurveCtl; the second loop reshapes every present control, so a call also resets existing
// curves to the default shape.
void Zvr3Lineset::MakeCurveControls() {
  for (int i = kRefSizeCurveVisible; i <= kRefAlphaCurveInvisible; ++i) {
    if (refs_[i]) continue;
    Animatable* made = GetClassRegistry().Create(REF_MAKER_CLASS_ID, CURVE_CONTROL_CLASS_ID);
    auto* control = dynamic_cast<ICurveCtl*>(made);
    if (!control) {
      if (made) made->DeleteThis();
      continue;
    }
    ReplaceReference(i, control);
  }
  for (int v = 0; v < LINE_VISIBILITY_COUNT; ++v) {
    for (int alpha = 0; alpha < 2; ++alpha) {
      // alpha 0 is the size curve and alpha 1 the alpha curve, which is why SetDefaultCurve
      // receives !alpha.
      ICurveCtl* control = alpha ? GetAlphaCurveControl(v) : GetSizeCurveControl(v);
      if (!control) continue;
      control->RegisterResourceMaker(this);
      ShapeUnitCurve(control, kReductionCurveFlags);
      SetDefaultCurve(control, !alpha);
    }
  }
}

// Keeps exactly two points and sets only their heights and handles, leaving their x positions as
// the control has them: the curve falls from 1 to 0.1 for size (lines shrink to a tenth) and to 0
// for alpha (lines fade out completely).
void Zvr3Lineset::SetDefaultCurve(ICurveCtl* control, bool sizeCurve) {
  ICurve* curve = control ? control->GetControlCurve(0) : nullptr;
  if (!curve) return;
  curve->SetNumPts(2);
  CurvePoint p0 = curve->GetPoint(0, 0);
  p0.p.y = 1.0f;
  p0.flags |= kCurvePointFlags;
  p0.out = CurveXY(0.05f, -1.0f);
  curve->SetPoint(0, 0, p0, FALSE);
  CurvePoint p1 = curve->GetPoint(0, 1);
  p1.p.y = sizeCurve ? 0.1f : 0.0f;
  p1.flags |= kCurvePointFlags;
  p1.in = CurveXY(-0.5f, 0.1f);
  curve->SetPoint(0, 1, p1, TRUE);
  curve->SetLookupTableSize(kReductionCurveTable);
}

// animatable

void Zvr3Lineset::GetClassName(MSTR& s) {
  const TCHAR* name = GetString(IDS_CLASS_LINESET);
  s = name ? name : _T("");
}

// Sub-anim indices are the reference indices.
Animatable* Zvr3Lineset::SubAnim(int i) { return GetReference(i); }

MSTR Zvr3Lineset::SubAnimName(int i) {
  if (i >= 0 && i < kLinesetNumBlocks) return MSTR();  // the blocks have no local names
  if (i >= kRefSizeCurveVisible && i <= kRefAlphaCurveInvisible) {
    // k runs size-visible, alpha-visible, size-invisible, alpha-invisible: bit 0 picks alpha, the
    // higher bit picks the bank, so k = 3 gives "AlphaDampCurve_Invisible".
    const int k = i - kRefSizeCurveVisible;
    MSTR name = (k & 1) ? _T("AlphaDampCurve") : _T("SizeDampCurve");
    return name + ((k >> 1) ? _T("_Invisible") : _T("_Visible"));
  }
  if (i >= kRefFirstBrush && i < kLinesetNumRefs) {
    // A brush slot is named after its map; an empty or non-map slot gets an empty name.
    if (auto* map = dynamic_cast<MtlBase*>(refs_[i])) return map->GetName();
  }
  return MSTR();
}

IParamBlock2* Zvr3Lineset::GetParamBlock(int i) {
  // Unlike GetBlock, this does not check the block's descriptor.
  return i >= 0 && i < kLinesetNumBlocks ? dynamic_cast<IParamBlock2*>(refs_[i]) : nullptr;
}

IParamBlock2* Zvr3Lineset::GetParamBlockByID(short id) {
  return FindBlockByID(refs_, kLinesetNumBlocks, id);
}

// reference maker

RefTargetHandle Zvr3Lineset::GetReference(int i) {
  return i >= 0 && i < kLinesetNumRefs ? refs_[i] : nullptr;
}

void Zvr3Lineset::SetReference(int i, RefTargetHandle target) {
  // Out-of-range indices are ignored.
  if (i < 0 || i >= kLinesetNumRefs) return;
  refs_[i] = target;
  // Any assignment to a brush slot, including an undo or a file load, makes the slot count as
  // supplied rather than made by the constructor.
  if (i >= kRefFirstBrush) madeBrush_[i - kRefFirstBrush] = false;
  // Runs after the slot is stored, so the rollouts read the new target.
  OnReferenceSet(i, target);
}

RefResult Zvr3Lineset::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                        RefMessage message, bool) {
  IParamBlock2* basic = GetBlock(kRefBasic);
  switch (message) {
    case REFMSG_CHANGE:
      // A new name, object list or material list shows in every open effect rollout
      // that lists this line set.
      for (int v = 0; v < LINE_VISIBILITY_COUNT; ++v) {
        // A change to a bank's edge block refreshes the wire controls of that bank's open edge
        // rollout at the current time; a change to its reduction block refreshes that rollout's
        // enable states.
        if (target && target == GetEdgeBlock(v))
          if (Zvr3LinesetEdgeDlgProc* edge = FindEdgeRollout(this, v))
            edge->UpdateWireControls(GetCOREInterface()->GetTime());
        if (target && target == GetDampBlock(v))
          if (Zvr3LinesetDampDlgProc* damp = FindDampRollout(this, v))
            damp->UpdateEnable(GetCOREInterface()->GetTime());
      }
      if (basic && target == basic) {
        // Only name, object list and material list changes go on to the effects; any other basic
        // parameter stops here.
        const ParamID id = basic->LastNotifyParamID();
        if (id != kLsName && id != kLsObjects && id != kLsMtls) break;
        // The effects are gathered first and called afterwards, outside the dependent enumeration.
        std::vector<Zvr3Line*> effects;
        EnumDependents([&](ReferenceMaker* maker) {
          if (IsZvr3Line(maker)) effects.push_back(static_cast<Zvr3Line*>(maker));
          return true;
        });
        for (Zvr3Line* effect : effects) {
          if (id == kLsName)
            effect->RefillLinesetList();
          else if (id == kLsObjects)
            effect->OnLinesetObjectsChanged(this);
          else
            effect->OnLinesetMtlsChanged(this);
        }
      }
      break;
    case REFMSG_NODE_NAMECHANGE:
      // A renamed brush re-captions its own buttons; the line set has nothing to redo.
      break;
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // A change in sub-anim structure reaches the dependents as a plain change.
      NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
    case REFMSG_TAB_ELEMENT_NULLED:
      // A listed node was deleted: keep only nodes that exist.
      if (basic && target == basic) {
        // Walks backwards so that a deletion does not shift entries not yet visited; for [A, null,
        // B], B is kept, the null is deleted, then A is kept.
        for (int i = basic->Count(kLsObjects) - 1; i >= 0; --i)
          if (!basic->GetINode(kLsObjects, 0, i)) basic->Delete(kLsObjects, i, 1);
      }
      break;
    default:
      break;
  }
  return REF_SUCCEED;
}

// reference target

void Zvr3Lineset::CloseBrushEditors() {
  // Without a close hook, no editor is closed.
  if (auto close = GetBrushWindowHooks().closeForOwner)
    for (int i = kRefFirstBrush; i < kLinesetNumRefs; ++i)
      if (refs_[i]) close(refs_[i]);
}

void Zvr3Lineset::RefDeleted() { CloseBrushEditors(); }

void Zvr3Lineset::RefDeletedUndoRedo() { CloseBrushEditors(); }

ReferenceTarget* Zvr3Lineset::Clone(RemapDir& remap) {
  // The copy starts as a fully built default line set before the references are cloned into it
  // through the remap.
  auto* copy = new Zvr3Lineset();
  CloneReferencesInto(this, copy, kLinesetNumRefs, remap);
  BaseClone(this, copy, remap);
  return copy;
}

// render-time accessors

IParamBlock2* Zvr3Lineset::GetBlock(int ref) {
  // Each accessor below returns 0, an empty string or null when this check fails, rather than
  // reading a foreign block.
  if (ref < 0 || ref >= kLinesetNumBlocks) return nullptr;
  auto* block = dynamic_cast<IParamBlock2*>(refs_[ref]);
  return block && block->GetDesc() == kBlockDescs[ref] ? block : nullptr;
}

IParamBlock2* Zvr3Lineset::GetEdgeBlock(int v) {
  // Bank 0 is visible and bank 1 hidden; the hidden block's slot follows the visible one.
  return v == 0 || v == 1 ? GetBlock(kRefEdgeVisible + v) : nullptr;
}

IParamBlock2* Zvr3Lineset::GetDampBlock(int v) {
  return v == 0 || v == 1 ? GetBlock(kRefDampVisible + v) : nullptr;
}

ICurveCtl* Zvr3Lineset::GetSizeCurveControl(int v) {
  if (v != 0 && v != 1) return nullptr;
  // The curve slots alternate size and alpha, so a bank's curves lie two slots apart.
  ReferenceTarget* r = refs_[kRefSizeCurveVisible + 2 * v];
  return IsCurveControl(r) ? dynamic_cast<ICurveCtl*>(r) : nullptr;
}

ICurveCtl* Zvr3Lineset::GetAlphaCurveControl(int v) {
  if (v != 0 && v != 1) return nullptr;
  ReferenceTarget* r = refs_[kRefAlphaCurveVisible + 2 * v];
  return IsCurveControl(r) ? dynamic_cast<ICurveCtl*>(r) : nullptr;
}

// Returns null when the kind is switched off; otherwise it returns the kind's own slot if its
// respective switch is on, else the main slot of the bank.
Zvr3Brush* Zvr3Lineset::GetBrush(int v, int kind, TimeValue t) {
  if (v != 0 && v != 1) return nullptr;
  if (kind < EDGE_OUTLINE || kind > EDGE_NORMAL) return nullptr;
  IParamBlock2* edges = GetEdgeBlock(v);
  if (!edges) return nullptr;
  if (!KindOn(edges, kind, t)) return nullptr;
  // An own slot that is empty draws nothing: the main brush is not substituted.
  const bool own = OwnBrushOn(edges, kind, t);
  return GetSlotBrush(v, own ? kind : EDGE_MAIN);
}

int Zvr3Lineset::GetMaskOtherHiddenLine() {
  IParamBlock2* b = GetBlock(kRefBasic);
  // Read at time 0, whatever the current time.
  return b ? b->GetInt(kLsMaskOtherHiddenLine, 0) : 0;
}

int Zvr3Lineset::GetGroupIndex(TimeValue t) {
  IParamBlock2* b = GetBlock(kRefBasic);
  // Without a block the ID counts as 1; the clamp keeps the group index within 0 to 7.
  const int id = b ? b->GetInt(kLsID, t) : 1;
  return std::clamp(id - 1, 0, 7);
}

float Zvr3Lineset::GetNormalMinCos(TimeValue t, int v) {
  IParamBlock2* b = GetEdgeBlock(v);
  // With no edge block, the result is 0.
  return b ? AngleCos(b->GetFloat(kEdgeNormalMin, t)) : 0.0f;
}

float Zvr3Lineset::GetNormalMaxCos(TimeValue t, int v) {
  IParamBlock2* b = GetEdgeBlock(v);
  return b ? AngleCos(b->GetFloat(kEdgeNormalMax, t)) : 0.0f;
}

int Zvr3Lineset::GetNormalWire(TimeValue t, int v) {
  IParamBlock2* b = GetEdgeBlock(v);
  return b ? b->GetInt(kEdgeNormalWire, t) : 0;
}

void Zvr3Lineset::SetNormalWire(TimeValue t, int v, int on) {
  // Any nonzero `on` is stored as 1.
  if (IParamBlock2* b = GetEdgeBlock(v)) b->SetValue(kEdgeNormalWire, t, on ? 1 : 0);
}

void Zvr3Lineset::FillReduction(TimeValue t, int v, BrushParams& record) {
  if (v != 0 && v != 1) return;
  FillReductionParams(t, GetDampBlock(v), GetSizeCurveControl(v), GetAlphaCurveControl(v),
                      record);
}

int Zvr3Lineset::GetCombineBetweemObjects(TimeValue t) {
  IParamBlock2* b = GetBlock(kRefBasic);
  return b ? b->GetInt(kLsCombineBetweemObjects, t) : 0;
}

int Zvr3Lineset::GetEnable(TimeValue t) {
  IParamBlock2* b = GetBlock(kRefBasic);
  return b ? b->GetInt(kLsEnable, t) : 0;
}

const TCHAR* Zvr3Lineset::GetName() {
  IParamBlock2* b = GetBlock(kRefBasic);
  // Read at time 0; a missing block or string gives an empty name.
  const TCHAR* s = b ? b->GetStr(kLsName, 0) : nullptr;
  return s ? s : _T("");
}

// objects and materials

void Zvr3Lineset::GetObjects(std::vector<INode*>& table) {
  IParamBlock2* b = GetBlock(kRefBasic);
  const int n = b ? b->Count(kLsObjects) : 0;
  // Replaces the table's contents; an entry is null where a listed node no longer exists.
  table.assign(n, nullptr);
  for (int i = 0; i < n; ++i) table[i] = b->GetINode(kLsObjects, 0, i);
}

void Zvr3Lineset::GetMtls(std::vector<Mtl*>& table) {
  IParamBlock2* b = GetBlock(kRefBasic);
  const int n = b ? b->Count(kLsMtls) : 0;
  // Appends to whatever the table already holds, which lets CollectDependentMtls gather the
  // materials of several line sets into one table.
  for (int i = 0; i < n; ++i) table.push_back(b->GetMtl(kLsMtls, 0, i));
}

int Zvr3Lineset::GetObjectCount() {
  IParamBlock2* b = GetBlock(kRefBasic);
  return b ? b->Count(kLsObjects) : 0;
}

int Zvr3Lineset::GetMtlCount() {
  IParamBlock2* b = GetBlock(kRefBasic);
  return b ? b->Count(kLsMtls) : 0;
}

INode* Zvr3Lineset::GetObject(int i) {
  IParamBlock2* b = GetBlock(kRefBasic);
  return b && i >= 0 && i < b->Count(kLsObjects) ? b->GetINode(kLsObjects, 0, i) : nullptr;
}

Mtl* Zvr3Lineset::GetMtl(int i) {
  IParamBlock2* b = GetBlock(kRefBasic);
  return b && i >= 0 && i < b->Count(kLsMtls) ? b->GetMtl(kLsMtls, 0, i) : nullptr;
}

namespace {

template <class T>
void AppendTargets(IParamBlock2* block, ParamID id, const std::vector<T*>& targets) {
  // An empty list changes nothing; no check for entries already listed is made, so an entry
  // already listed is added again.
  if (!block || targets.empty()) return;
  std::vector<PB2Value> values(targets.size());
  for (size_t i = 0; i < targets.size(); ++i) values[i].r = targets[i];
  macroRecorder->Disable();
  block->Append(id, int(values.size()), values.data());
  macroRecorder->Enable();
}

template <class T>
void RemoveTargets(IParamBlock2* block, ParamID id, const std::vector<T*>& targets) {
  if (!block) return;
  macroRecorder->Disable();
  // Walks backwards so deletions keep the unvisited indices valid; every entry matching any target
  // goes, including repeated ones.
  for (int i = block->Count(id) - 1; i >= 0; --i) {
    ReferenceTarget* entry = block->GetReferenceTarget(id, 0, i);
    if (std::find(targets.begin(), targets.end(), entry) != targets.end())
      block->Delete(id, i, 1);
  }
  macroRecorder->Enable();
}

}  // namespace

void Zvr3Lineset::AppendObjects(const std::vector<INode*>& nodes) {
  AppendTargets(GetBlock(kRefBasic), kLsObjects, nodes);
}

void Zvr3Lineset::AppendMtls(const std::vector<Mtl*>& mtls) {
  AppendTargets(GetBlock(kRefBasic), kLsMtls, mtls);
}

void Zvr3Lineset::RemoveObjects(const std::vector<INode*>& nodes) {
  RemoveTargets(GetBlock(kRefBasic), kLsObjects, nodes);
}

void Zvr3Lineset::RemoveMtls(const std::vector<Mtl*>& mtls) {
  RemoveTargets(GetBlock(kRefBasic), kLsMtls, mtls);
}

// Gathers the materials of every line set listed by every line effect that depends on `lineset`,
// `lineset` itself included; materials shared by several sets appear once per set.
void Zvr3Lineset::CollectDependentMtls(Zvr3Lineset* lineset, std::vector<Mtl*>& table) {
  if (!lineset) return;
  std::vector<ReferenceMaker*> effects;
  lineset->EnumDependents([&](ReferenceMaker* maker) {
    if (IsZvr3Line(maker)) effects.push_back(maker);
    return true;
  });
  // The effect's references 1 to N are its line sets, in list order.
  for (ReferenceMaker* effect : effects)
    for (int i = 1; i < effect->NumRefs(); ++i)
      if (ReferenceTarget* r = effect->GetReference(i); IsZvr3Lineset(r))
        static_cast<Zvr3Lineset*>(r)->GetMtls(table);
}

void Zvr3Lineset::SetDefaultName(int n) {
  IParamBlock2* b = GetBlock(kRefBasic);
  if (!b) return;
  const TCHAR* prefix = GetString(IDS_LS_DEFAULT_NAME);
  TCHAR text[128];
  // The localized prefix followed by n, so a prefix P and n = 3 give P3; a missing prefix leaves
  // only the number.
  FormatString128(text, _T("%s%d"), prefix ? prefix : _T(""), n);
  b->SetValue(kLsName, 0, text);
}

// brush slots

int Zvr3Lineset::BrushSlot(int v, int kind) {
  // Slots run bank by bank: bank 1, kind 2 is slot kRefFirstBrush + EDGE_SLOT_COUNT + 2; an
  // out-of-range bank or kind gives -1.
  if ((v != 0 && v != 1) || kind < 0 || kind >= EDGE_SLOT_COUNT) return -1;
  return kRefFirstBrush + EDGE_SLOT_COUNT * v + kind;
}

Zvr3Brush* Zvr3Lineset::GetSlotBrush(int v, int kind) {
  const int slot = BrushSlot(v, kind);
  // A slot holding something other than a brush counts as empty.
  if (slot < 0 || !IsZvr3Brush(refs_[slot])) return nullptr;
  return dynamic_cast<Zvr3Brush*>(refs_[slot]);
}

void Zvr3Lineset::SetSlotBrush(int v, int kind, ReferenceTarget* brush) {
  const int slot = BrushSlot(v, kind);
  // An invalid slot is ignored; a null brush empties the slot.
  if (slot >= 0) ReplaceReference(slot, brush);
}

// object lists

const TCHAR* Zvr3Lineset::NamedCurveName(int i) {
  static const TCHAR* const kNames[] = {_T("sizeCurveVisible"), _T("alphaCurveVisible"),
                                        _T("sizeCurveInvisible"), _T("alphaCurveInvisible")};
  // Same order as the curve sub-anims: bit 0 picks alpha, the higher bit the bank.
  return i >= 0 && i < NumNamedCurves() ? kNames[i] : nullptr;
}

ICurveCtl* Zvr3Lineset::NamedCurveControl(int i) {
  if (i < 0 || i >= NumNamedCurves()) return nullptr;
  return (i & 1) ? GetAlphaCurveControl(i >> 1) : GetSizeCurveControl(i >> 1);
}

const TCHAR* Zvr3Lineset::ObjectListName(int i) {
  return i == LINE_VISIBLE ? _T("visibleBrushes") : i == LINE_HIDDEN ? _T("hiddenBrushes") : nullptr;
}

SClass_ID Zvr3Lineset::ObjectListTakes(int i) {
  // Brushes are maps.
  return i == LINE_VISIBLE || i == LINE_HIDDEN ? TEXMAP_CLASS_ID : 0;
}

void Zvr3Lineset::SettingDoubts(std::vector<MSTR>& doubts) {
  // Says nothing for a disabled line set; every setting below is read at time 0.
  if (!GetEnable(0)) return;
  for (int v = LINE_VISIBLE; v <= LINE_HIDDEN; ++v) {
    IParamBlock2* edges = GetEdgeBlock(v);
    if (!edges) continue;
    const MSTR bank = BankSuffix(v);
    const MSTR list = ObjectListName(v);
    const MSTR lines = BankLines(v);
    // A brush list shorter than the kind's place leaves there the brush the line set was
    // made with, while the list's own main brush draws the rest.
    const bool mainGiven = !madeBrush_[BrushSlot(v, EDGE_MAIN) - kRefFirstBrush];
    // Kinds that would take the main brush while it is missing: said once, together.
    MSTR mainless;
    for (int kind = EDGE_OUTLINE; kind <= EDGE_NORMAL; ++kind) {
      if (!KindOn(edges, kind, 0)) continue;
      const MSTR own = MSTR(_T("respective")) + kSwitches[kind] + _T("Enable") + bank;
      // A kind that draws is doubted only when its own brush is on, the main brush was supplied,
      // and its own slot still holds the constructor's brush, meaning the list stopped before that
      // place.
      if (GetBrush(v, kind, 0)) {
        if (OwnBrushOn(edges, kind, 0) && mainGiven && madeBrush_[BrushSlot(v, kind) - kRefFirstBrush])
          doubts.push_back(own + _T(" is on, but ") + list + _T(" ends before its place for ") + kKinds[kind] +
                           _T(" lines (the ") + kPlaces[kind] + _T("), so the line set draws its ") + lines +
                           _T(" ") + kKinds[kind] + _T(" lines with the default brush it keeps there, not with ") +
                           _T("the main brush: put a brush at the ") + kPlaces[kind] + _T(" place of ") + list +
                           _T(", or switch ") + own + _T(" off to draw them with the main brush"));
        continue;
      }
      // The kind draws nothing here: either its own slot is empty, or it uses the main slot and
      // that slot is empty.
      if (OwnBrushOn(edges, kind, 0)) {
        doubts.push_back(own + _T(" is on, but ") + list + _T(" has no brush at its place for ") + kKinds[kind] +
                         _T(" lines (the ") + kPlaces[kind] + _T("), so the line set draws no ") + lines + _T(" ") +
                         kKinds[kind] + _T(" lines: put a brush there, or switch ") + own +
                         _T(" off to draw them with the main brush"));
      } else {
        // Kinds that fall back to an empty main slot are joined with commas into one message per
        // bank.
        mainless += (mainless.empty() ? _T("") : _T(", ")) + MSTR(kKinds[kind]);
      }
    }
    if (!mainless.empty())
      doubts.push_back(list + _T(" has no main brush (its 1st place is empty), so the line set draws no ") + lines +
                       _T(" lines (") + mainless + _T("): give the list a brush first"));
  }
  // The remaining checks do not depend on the brush lists.
  DoubtNothingCovered(doubts);
  DoubtNoKindOn(doubts);
  DoubtNormalAngles(doubts);
  DoubtReductionRanges(doubts);
}

void Zvr3Lineset::DoubtNothingCovered(std::vector<MSTR>& doubts) {
  // A line set claims an object through its node or through a material on it.
  for (int i = 0; i < GetObjectCount(); ++i)
    if (GetObject(i)) return;
  for (int i = 0; i < GetMtlCount(); ++i)
    if (GetMtl(i)) return;
  doubts.push_back(_T("the line set lists no objects and no materials, so it draws no lines: give it the ")
                   _T("objects (objects) or the materials (mtls) whose lines it draws"));
}

void Zvr3Lineset::DoubtNoKindOn(std::vector<MSTR>& doubts) {
  for (int v = LINE_VISIBLE; v <= LINE_HIDDEN; ++v) {
    IParamBlock2* edges = GetEdgeBlock(v);
    // The loop condition skips a missing block; a single kind switched on in either bank is
    // enough.
    for (int kind = EDGE_OUTLINE; edges && kind <= EDGE_NORMAL; ++kind)
      if (KindOn(edges, kind, 0)) return;
  }
  doubts.push_back(_T("every kind of line is off in both banks (edgeOutlineVisible to edgeNormalVisible, ")
                   _T("edgeOutlineInvisible to edgeNormalInvisible), so the line set draws no lines: switch on ")
                   _T("the kinds to draw"));
}

void Zvr3Lineset::DoubtNormalAngles(std::vector<MSTR>& doubts) {
  for (int v = LINE_VISIBLE; v <= LINE_HIDDEN; ++v) {
    IParamBlock2* edges = GetEdgeBlock(v);
    // Wire mode draws by the edges' visibility and reads no angles.
    if (!edges || !GetBrush(v, EDGE_NORMAL, 0) || edges->GetInt(kEdgeNormalWire, 0)) continue;
    const float lo = edges->GetFloat(kEdgeNormalMin, 0), hi = edges->GetFloat(kEdgeNormalMax, 0);
    // Equal limits are treated as an empty range, as well as a minimum above the maximum.
    if (lo < hi) continue;
    const MSTR bank = BankSuffix(v);
    const MSTR minName = MSTR(_T("edgeNormalMin")) + bank, maxName = MSTR(_T("edgeNormalMax")) + bank;
    doubts.push_back(minName + _T(" (") + Number(lo) + (lo > hi ? _T(") is above ") : _T(") equals ")) + maxName +
                     _T(" (") + Number(hi) + _T("), so no angle lies between them and the line set draws no ") +
                     BankLines(v) + _T(" normal-angle lines (drawn where two faces' normals lie edgeNormalMin ") +
                     _T("to edgeNormalMax degrees apart): give ") + minName + _T(" the smaller angle"));
  }
}

void Zvr3Lineset::DoubtReductionRanges(std::vector<MSTR>& doubts) {
  struct Range {
    ParamID enable, min, max;
    const TCHAR* name;  // parameter names without "Min"/"Max" and the bank
    const TCHAR* what;
  };
  static const Range kRanges[] = {{kZScaleEnable, kZScaleMin, kZScaleMax, _T("zScale"), _T("size")},
                                  {kZAlphaEnable, kZAlphaMin, kZAlphaMax, _T("zAlpha"), _T("alpha")}};
  for (int v = LINE_VISIBLE; v <= LINE_HIDDEN; ++v) {
    IParamBlock2* damp = GetDampBlock(v);
    if (!damp) continue;
    bool draws = false;
    // Only banks where at least one kind draws are checked.
    for (int kind = EDGE_OUTLINE; kind <= EDGE_NORMAL && !draws; ++kind) draws = GetBrush(v, kind, 0) != nullptr;
    if (!draws) continue;
    const MSTR bank = BankSuffix(v);
    for (const Range& r : kRanges) {
      if (!damp->GetInt(r.enable, 0)) continue;
      const float start = damp->GetFloat(r.min, 0), end = damp->GetFloat(r.max, 0);
      // A nearer start than end is the working case.
      if (start < end) continue;
      const MSTR minName = r.name + MSTR(_T("Min")) + bank, maxName = r.name + MSTR(_T("Max")) + bank;
      const MSTR enable = r.name + MSTR(_T("Enable")) + bank;
      if (start == end)
        doubts.push_back(enable + _T(" is on, but ") + minName + _T(" equals ") + maxName + _T(" (") + Number(start) +
                         _T("), so the ") + BankLines(v) + _T(" lines get no ") + r.what +
                         _T(" reduction: give ") + maxName + _T(" the farther distance"));
      else
        doubts.push_back(minName + _T(" (") + Number(start) + _T(") is above ") + maxName + _T(" (") + Number(end) +
                         _T("), so the ") + r.what + _T(" reduction of the ") + BankLines(v) +
                         _T(" lines runs backwards: its curve's end applies nearer than ") + Number(end) +
                         _T(" and its start beyond ") + Number(start) + _T(": give ") + minName +
                         _T(" the nearer distance"));
    }
  }
}

bool Zvr3Lineset::SetObjectList(int i, const std::vector<ReferenceTarget*>& items, MSTR& reason) {
  // Only the two brush lists exist; any other index is refused without a reason.
  if (i != LINE_VISIBLE && i != LINE_HIDDEN) return false;
  // The slots past the normal-angle lines' are kept in files, but no line is drawn with them.
  if (items.size() > size_t(EDGE_NORMAL + 1)) {
    reason = _T("a brush list has seven places: the main brush, then the brushes of outline, object, ")
             _T("intersection, smoothing, material-ID and normal-angle lines");
    return false;
  }
  // Every item is checked before any slot changes, so a refused list leaves all slots as they
  // were.
  for (ReferenceTarget* t : items) {
    if (t && !IsZvr3Brush(t)) {
      reason = _T("the list takes brushes only");
      return false;
    }
  }
  // Slots past the list's length keep their brushes, which is the short-list case SettingDoubts
  // reports; a null item empties its slot.
  for (size_t k = 0; k < items.size(); ++k) SetSlotBrush(i, int(k), items[k]);
  return true;
}

// rollouts

void Zvr3Lineset::CreateLinesetRollouts(IParamMap2** maps) {
  IRendParams* ip = GetLineRollupHost();
  // Without a host, a rollup or a map array, no rollout is made.
  if (!maps || !ip || !ip->GetIRollup()) return;
  struct Slot {
    int ref, dialog, title;
    DWORD flags;
  };
  // The basic rollout opens expanded and the reduction rollout collapsed.
  const Slot slots[2] = {{kRefBasic, IDD_LINESET_BASIC, IDS_LINESET_ROLLOUT_BASIC, 0},
                         {kRefDampRoll, IDD_LINESET_DAMPROLL, IDS_LINESET_ROLLOUT_DAMP, APPENDROLL_CLOSED}};
  for (int i = 0; i < 2; ++i) {
    IParamBlock2* block = GetBlock(slots[i].ref);
    if (!block) continue;
    // A map whose window went with the dialog is not reused.
    if (maps[i] && !maps[i]->GetHWnd()) maps[i] = nullptr;
    if (maps[i]) {
      // A live map is rebound to this line set's current block rather than rebuilt.
      maps[i]->SetParamBlock(block);
      maps[i]->SetThing(this);
      continue;
    }
    ParamMap2UserDlgProc* proc = nullptr;
    if (i == 0)
      proc = new Zvr3LinesetBasicDlgProc(this);
    else
      proc = new Zvr3LinesetDamprollDlgProc(this);
    MSTR title = GetString(slots[i].title) ? GetString(slots[i].title) : _T("");
    maps[i] = CreateRParamMap2(0, block, ip, GetModuleInstance(), MAKEINTRESOURCE(slots[i].dialog),
                               title.c_str(), slots[i].flags, proc, nullptr, ROLLUP_CAT_STANDARD);
  }
  // Once the maps exist, the bank last shown is put into the child panels.
  ShowVisibility(GetVisibilityOnShow());
}

void Zvr3Lineset::ShowVisibility(int v) {
  Zvr3LinesetBasicDlgProc* basic = FindBasicRollout(this);
  // Without an open basic rollout nothing changes, not even the stored bank.
  if (!basic) return;
  SetVisibilityOnShow(v);
  // Goes on with the value as read back, not with the argument.
  v = GetVisibilityOnShow();
  IParamBlock2* basicBlock = GetBlock(kRefBasic);
  IParamMap2* basicMap = basicBlock ? basicBlock->GetMap(0) : nullptr;
  // A bank without a main brush shows none, rather than the other bank's.
  basic->ShowBrushChild(GetSlotBrush(v, EDGE_MAIN), basicMap);
  basic->ShowEdgeChild(GetEdgeBlock(v), basicMap);
  if (Zvr3LinesetDamprollDlgProc* damp = FindDamprollRollout(this)) {
    IParamBlock2* rollBlock = GetBlock(kRefDampRoll);
    damp->ShowDampChild(GetDampBlock(v), rollBlock ? rollBlock->GetMap(0) : nullptr);
  }
}

void Zvr3Lineset::OnReferenceSet(int i, RefTargetHandle target) {
  // Runs from SetReference after each store, so only the bank currently on show touches the
  // reduction child and the brush child.
  const int v = GetVisibilityOnShow();
  if (i == kRefDampVisible + v) {
    // The reduction child shows the new block of the bank on show.
    Zvr3LinesetDamprollDlgProc* roll = FindDamprollRollout(this);
    IParamMap2* child = roll ? roll->GetDampChild() : nullptr;
    // The child is rebound only while its window exists and the new block passes the descriptor
    // check.
    if (child && child->GetHWnd() && GetDampBlock(v)) child->SetParamBlock(GetDampBlock(v));
  } else if (i >= kRefFirstBrush && i < kLinesetNumRefs) {
    // Inverts BrushSlot: the offset divided by EDGE_SLOT_COUNT gives the bank and the remainder
    // the kind.
    const int bank = (i - kRefFirstBrush) / EDGE_SLOT_COUNT;
    const int kind = (i - kRefFirstBrush) % EDGE_SLOT_COUNT;
    if (kind == EDGE_MAIN && bank == v)
      if (Zvr3LinesetBasicDlgProc* basic = FindBasicRollout(this)) basic->ReplaceBrushChild(target);
    // The edge rollout of the slot's bank updates whether or not that bank is on show.
    if (Zvr3LinesetEdgeDlgProc* edge = FindEdgeRollout(this, bank)) {
      edge->UpdateButton(kind);
      edge->UpdateWireControls(GetCOREInterface()->GetTime());
    }
  }
}
