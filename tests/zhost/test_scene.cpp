/*
 * Test helpers for the host program: a per-process scratch folder and files written into it, an
 * in-memory BMP image, a scene reset, JSON scene loading with its faults caught as text, and a
 * test render effect. The effect's descriptor is added to the class registry by
 * RegisterTestWidget, which also links its mixin descriptor both ways. The registry then makes
 * TestWidget objects through WidgetDesc::Create. The Widget* accessors cast a reference target
 * back to TestWidget to read its block, curves, items and count.
 */
#include "test_scene.h"

#include <cstdio>

#include "curve.h"
#include "text.h"

std::wstring ScratchFolder() {
  // Built on the first call only, and every later call returns the same string. The process id
  // keeps concurrent runs apart, and an existing folder is reused because the result of
  // CreateDirectoryW is not checked.
  static const std::wstring folder = [] {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring f = std::wstring(temp) + L"zhost-tests-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(f.c_str(), nullptr);
    return f + L"\\";
  }();
  return folder;
}

std::wstring WriteScratchFile(const std::wstring& name, const std::string& text) {
  const std::wstring path = ScratchFolder() + name;
  // When the file cannot be opened nothing is written, yet the path is still returned.
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (f) {
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  return path;
}

std::string FourColourBmp() {
  // Header, info header, then rows bottom first, each padded to four bytes, blue green red.
  std::string f(54, '\0');
  // Writes v little-endian into n bytes from offset at: put(10, 54, 4) stores 0x36, 0, 0, 0.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) f[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  f[0] = 'B', f[1] = 'M';
  // Pixels start at 54, right after the 14-byte file header and the 40-byte info header written
  // next.
  put(10, 54, 4);
  put(14, 40, 4);
  // Width 2 and height 2, then one plane and 24 bits per pixel; a positive height stores the
  // bottom row first.
  put(18, 2, 4);
  put(22, 2, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  // Each row holds two pixels of three bytes (6 bytes), padded with two zeros to 8, a multiple of
  // four.
  const unsigned char rows[2][8] = {{255, 0, 0, 255, 255, 255, 0, 0},   // blue, white
                                    {0, 0, 255, 0, 255, 0, 0, 0}};      // red, green
  for (const auto& row : rows) f.append(reinterpret_cast<const char*>(row), 8);
  // The total size is known only after the rows are appended: 54 + 2 * 8 = 70.
  put(2, uint32_t(f.size()), 4);
  return f;
}

void ResetHostScene() {
  GetCOREInterface()->ResetScene();
  GetRenderEffectList()->Clear();
  GetRenderElementMgr()->Clear();
  GetCOREInterface()->SetTime(0);
  GetCOREInterface()->SetFrameRate(30);
}

std::unique_ptr<SceneLoader> LoadSceneText(const std::string& json) {
  auto loader = std::make_unique<SceneLoader>(ScratchFolder());
  loader->Load(ParseSceneJson(json));
  return loader;
}

// Only SceneError is caught; any other exception passes on to the caller.
std::string LoadFault(const std::function<void()>& load) {
  try {
    load();
  } catch (const SceneError& e) {
    return e.Describe();
  }
  return "(loaded)";
}

std::string LoadFault(const std::string& json) {
  // The returned loader is dropped at once, so only the fault text remains.
  return LoadFault([&] { LoadSceneText(json); });
}

// ---------------------------------------------------------------------------------------
// the test effect

namespace {

constexpr Class_ID kWidgetClassID(0x7E57, 0x2A01);
constexpr Interface_ID kWidgetOpsID(0x7E572A01, 0x7E572A02);
enum { kSetItems, kAddCount };

FPInterfaceDesc widgetOpsDesc(kWidgetOpsID, _T("TestWidgetOps"), 0, FP_MIXIN,
                              {
                                  {kSetItems, _T("setItems"), TYPE_VOID, {{_T("nodes"), TYPE_INODE_TAB_BR}}},
                                  {kAddCount, _T("addCount"), TYPE_INT, {{_T("n"), TYPE_INT}}},
                              });

class WidgetOps : public FPMixinInterface {
 public:
  FPInterfaceDesc* GetDesc() override { return &widgetOpsDesc; }
  FPStatus Invoke(FunctionID fid, FPValue& result, FPParams* p) override {
    switch (fid) {
      case kSetItems:
        // A missing table fails before anything is copied, leaving items unchanged.
        if (!p->NodeTab(0)) return FPS_FAIL;
        items = *p->NodeTab(0);
        return FPS_OK;
      case kAddCount: {
        const int n = p->Int(0);
        // Failed is checked after reading the argument, so a bad argument type fails without
        // changing added.
        if (p->Failed()) return FPS_FAIL;
        if (n < 0) {
          p->SetError(_T("negative count"));
          return FPS_FAIL;
        }
        // The result is the running sum: addCount(2) then addCount(3) answers 2, then 5, while a
        // negative n leaves the sum as it was.
        added += n;
        result = FPValue::OfInt(added);
        return FPS_OK;
      }
      default: return FPS_NO_SUCH_FUNCTION;
    }
  }
  std::vector<INode*> items;
  int added = 0;
};

class WidgetDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override;
  const TCHAR* ClassName() override { return _T("Test Widget"); }
  SClass_ID SuperClassID() override { return RENDER_EFFECT_CLASS_ID; }
  Class_ID ClassID() override { return kWidgetClassID; }
  const TCHAR* Category() override { return _T(""); }
  const TCHAR* InternalName() override { return _T("TestWidget"); }
} widgetDesc;

// The weights table starts with one entry.
ParamBlockDesc2 widgetBlock(
    0, _T("widget"), 0, &widgetDesc, P_AUTO_CONSTRUCT, 0,
    {
        ParamDef(kWidgetSize, _T("size"), TYPE_FLOAT, P_ANIMATABLE).Default(1.0f).Range(0, 100),
        ParamDef(kWidgetCount, _T("count"), TYPE_INT, P_ANIMATABLE).Default(2).Range(0, 99),
        ParamDef(kWidgetColor, _T("color"), TYPE_RGBA, P_ANIMATABLE).Default(Color(1, 1, 1)),
        ParamDef(kWidgetLabel, _T("label"), TYPE_STRING).Default(_T("")),
        ParamDef(kWidgetFile, _T("file"), TYPE_FILENAME).Default(_T("")),
        ParamDef(kWidgetTarget, _T("target"), TYPE_INODE),
        ParamDef(kWidgetMtl, _T("mtl"), TYPE_MTL),
        ParamDef(kWidgetMap, _T("map"), TYPE_TEXMAP),
        ParamDef(kWidgetNodes, _T("nodes"), TYPE_INODE_TAB, P_VARIABLE_SIZE),
        ParamDef(kWidgetWeights, _T("weights"), TYPE_FLOAT_TAB, P_VARIABLE_SIZE).TabSize(1),
        ParamDef(kWidgetOn, _T("on"), TYPE_BOOL).Default(0),
        ParamDef(kWidgetBitmap, _T("picture"), TYPE_BITMAP),
        ParamDef(kWidgetOffset, _T("offset"), TYPE_POINT3).Default(Point3(0, 0, 0)).Range(-10, 10),
    });

}  // namespace

class TestWidget : public Effect, public WidgetOps, public INamedCurves {
 public:
  TestWidget() {
    widgetDesc.MakeAutoParamBlocks(this);
    // Reference 0 holds the block, and references 1 and 2 hold the curves; SetReference stores
    // each one.
    ReplaceReference(1, NewCurveControl());
    ReplaceReference(2, NewCurveControl());
    // Ranges other than the unit square, so that a check against the wrong range shows.
    curves[1]->SetXRange(0, 10, FALSE);
    curves[1]->SetYRange(-1, 2);
  }
  Class_ID ClassID() override { return kWidgetClassID; }
  void GetClassName(MSTR& s) override { s = _T("Test Widget"); }
  BaseInterface* GetInterface(Interface_ID id) override {
    // Both the mixin's own id and the generic mixin id are answered by the WidgetOps part of the
    // object.
    if (id == kWidgetOpsID || id == FP_MIXIN_INTERFACE_ID) return static_cast<WidgetOps*>(this);
    return Effect::GetInterface(id);
  }
  int NumRefs() override { return 3; }
  RefTargetHandle GetReference(int i) override {
    if (i == 0) return block;
    // Reference i maps to curves[i - 1], while named curve i maps to curves[i]: taper is reference
    // 1 and fade is reference 2.
    return i == 1 || i == 2 ? curves[i - 1] : nullptr;
  }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block : nullptr; }

  // named curves
  int NumNamedCurves() override { return 2; }
  const TCHAR* NamedCurveName(int i) override { return i == 0 ? _T("taper") : i == 1 ? _T("fade") : nullptr; }
  ICurveCtl* NamedCurveControl(int i) override { return i == 0 || i == 1 ? curves[i] : nullptr; }

  IParamBlock2* block = nullptr;
  ICurveCtl* curves[2] = {};

 protected:
  void SetReference(int i, RefTargetHandle t) override {
    // Through dynamic_cast, a target of the wrong type is stored as null.
    if (i == 0) block = dynamic_cast<IParamBlock2*>(t);
    if (i == 1 || i == 2) curves[i - 1] = dynamic_cast<ICurveCtl*>(t);
  }
};

namespace {
void* WidgetDesc::Create(BOOL) { return new TestWidget(); }
}  // namespace

void RegisterTestWidget() {
  GetClassRegistry().Add(&widgetDesc);
  widgetDesc.AddInterface(&widgetOpsDesc);
  widgetOpsDesc.SetClassDesc(&widgetDesc);
}

IParamBlock2* WidgetBlock(ReferenceTarget* widget) {
  auto* w = dynamic_cast<TestWidget*>(widget);
  return w ? w->block : nullptr;
}

ICurve* WidgetCurve(ReferenceTarget* widget, int i) {
  auto* w = dynamic_cast<TestWidget*>(widget);
  // Answers control curve 0 of the chosen control, or null for a non-widget, an index other than 0
  // or 1, or an unset control.
  return w && (i == 0 || i == 1) && w->curves[i] ? w->curves[i]->GetControlCurve(0) : nullptr;
}

const std::vector<INode*>& WidgetItems(ReferenceTarget* widget) {
  // There is no null check, so the caller must pass a TestWidget.
  return dynamic_cast<TestWidget*>(widget)->items;
}

int WidgetAdded(ReferenceTarget* widget) { return dynamic_cast<TestWidget*>(widget)->added; }
