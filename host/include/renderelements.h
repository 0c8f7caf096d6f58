// Render effects and render elements: post-processes the render sequence applies to each
// frame, and extra output images filled from the values shading writes per sample.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "bitmap.h"
#include "ref.h"
#include "shadectx.h"

class RenderGlobalContext;
class Mtl;

// The per-sample illumination record a material fills while it lights a sample; render
// elements read it in PostIllum.
struct IllumParams {
  static constexpr int kChannels = 12;
  Color channels[kChannels];  // the material's inputs (ambient, diffuse, specular ...)
  float finalOpac = 1.0f;
  Color ambIllumOut{0, 0, 0};
  Color diffIllumOut{0, 0, 0};
  Color specIllumOut{0, 0, 0};
  Color reflIllumOut{0, 0, 0};
  Color transIllumOut{0, 0, 0};
  Color selfIllumOut{0, 0, 0};
  float diffIllumIntens = 0.0f;  // diffuse light before the diffuse colour
  float finalAttenuation = 1.0f;
  float refractAmt = 0.0f;  // how much of the sample's light is transmitted
  const int* stdIDToChannel = nullptr;
  Mtl* pMtl = nullptr;
  void ClearOutputs() {
    ambIllumOut = diffIllumOut = specIllumOut = reflIllumOut = transIllumOut = selfIllumOut =
        Color(0, 0, 0);
    diffIllumIntens = 0.0f;
    finalAttenuation = 1.0f;
  }
};

// The host asks these whether the user stopped the work, and tells them how far it got.
class CheckAbortCallback {
 public:
  virtual ~CheckAbortCallback() = default;
  virtual BOOL Check() = 0;
  virtual BOOL Progress(int done, int total) = 0;
  virtual void SetTitle(const TCHAR* title) = 0;
};

// What effects and elements share: a name and an active switch.
class EffectParamDlg;
class IRendParams;

class HOSTAPI SpecialFX : public ReferenceTarget {
 public:
  virtual MSTR GetName() {
    MSTR s;
    GetClassName(s);
    return s;
  }
  virtual BOOL GetActive(TimeValue t) { return active_; }
  virtual void SetActive(bool on) { active_ = on; }
  // Brings caches up to date for time t before a frame.
  virtual void Update(TimeValue t, Interval& valid) {}
  // The render-effects dialog's rollouts of the object (owned by the dialog); the host's
  // automatic rollouts of the class by default.
  virtual EffectParamDlg* CreateParamDialog(IRendParams* ip);
  // How the host program tells the object apart where its name would not (two effects of one
  // class): a text to show in its stead, as it is, or empty for the name itself.
  const MSTR& HostLabel() const { return hostLabel_; }
  void SetHostLabel(const MSTR& label) { hostLabel_ = label; }

 private:
  bool active_ = true;
  MSTR hostLabel_;
};

// A render effect: applied to every finished frame, in the effect list's order.
class HOSTAPI Effect : public SpecialFX {
 public:
  SClass_ID SuperClassID() override { return RENDER_EFFECT_CLASS_ID; }
  virtual void Apply(TimeValue t, Bitmap* bm, RenderGlobalContext* gc, CheckAbortCallback* cb) {}
};

// A render element: an extra image. The renderer gives each enabled element a slot of the
// shade output (its shade-output index) and a bitmap, and after the frame the bitmap holds
// the values shading left in that slot (colour and alpha). By default the element keeps its
// settings in members; an element may keep them elsewhere by overriding the accessors.
class HOSTAPI IRenderElement : public SpecialFX {
 public:
  SClass_ID SuperClassID() override { return RENDER_ELEMENT_CLASS_ID; }

  virtual void SetEnabled(BOOL on) { enabled_ = on != FALSE; }
  virtual BOOL IsEnabled() { return enabled_; }
  virtual void SetFilterEnabled(BOOL on) { filter_ = on != FALSE; }
  virtual BOOL IsFilterEnabled() { return filter_; }
  virtual void SetElementName(const TCHAR* name) { name_ = name ? name : _T(""); }
  virtual const TCHAR* ElementName() { return name_.c_str(); }
  // Not owned: the element manager owns the bitmaps it hands out.
  virtual void SetRenderBitmap(Bitmap* bm) { bitmap_ = bm; }
  virtual Bitmap* GetRenderBitmap() { return bitmap_; }
  virtual BOOL AtmosphereApplied() { return FALSE; }
  // Called by shading after a sample is lit; writes the element's value of the sample.
  virtual void PostIllum(ShadeContext& sc, IllumParams& ip) {}

  // Slot of this element in ShadeOutput::elementVals for the frame being rendered.
  int ShadeOutputIndex() const { return shadeOutputIndex_; }
  void SetShadeOutputIndex(int i) { shadeOutputIndex_ = i; }

 private:
  MSTR name_;
  Bitmap* bitmap_ = nullptr;
  int shadeOutputIndex_ = -1;
  bool enabled_ = true;
  bool filter_ = true;
};

// The base module elements derive from.
class HOSTAPI MaxRenderElement : public IRenderElement {};

// The render's list of elements.
class HOSTAPI IRenderElementMgr {
 public:
  virtual ~IRenderElementMgr();
  virtual int NumRenderElements() = 0;
  virtual IRenderElement* GetRenderElement(int i) = 0;
  // Answers the new index; -1 for null or an element already in the list.
  virtual int AddRenderElement(IRenderElement* element) = 0;
  virtual bool RemoveRenderElement(IRenderElement* element) = 0;
  // Elements are rendered only while the list is active.
  virtual BOOL GetElementsActive() = 0;
  virtual void SetElementsActive(BOOL on) = 0;
};

constexpr Class_ID RENDER_EFFECT_LIST_CLASS_ID(0x5A480210, 0);
constexpr Class_ID RENDER_ELEMENT_MGR_CLASS_ID(0x5A480211, 0);

// What the effect list and the element manager share: their references are a packed list
// of items, each held once (so they keep them alive and the scene file saves them).
// Removing an item moves the later ones down a slot; an item that is deleted leaves the list.
class HOSTAPI SpecialFXList : public ReferenceTarget {
 public:
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }

  // reference maker
  int NumRefs() override { return int(items_.size()); }
  RefTargetHandle GetReference(int i) override { return Item(i); }
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;

 protected:
  // Null outside the list.
  SpecialFX* Item(int i) const;
  // The first slot holding item, -1 when none does.
  int IndexOf(SpecialFX* item) const;
  // Answers the index, -1 for null, an item already in the list or a refused reference.
  int Append(SpecialFX* item);
  bool RemoveAt(int i);
  void SetReference(int i, RefTargetHandle target) override;

  // target as an item of the list; null when it may not stand in it.
  virtual SpecialFX* AsItem(RefTargetHandle target) = 0;
  // Slot i was set, by an edit or by a loaded scene's references.
  virtual void Placed(int i) {}
  // item was deleted and has left the list.
  virtual void Deleted(SpecialFX* item) {}

  std::vector<SpecialFX*> items_;
};

// The host's list of render effects; it saves each one's active switch and host label too.
class HOSTAPI RenderEffectList : public SpecialFXList {
 public:
  RenderEffectList();
  ~RenderEffectList() override;
  Class_ID ClassID() override { return RENDER_EFFECT_LIST_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Render Effects"); }

  int Count() const { return int(items_.size()); }
  Effect* Get(int i) const;
  // Appends; answers the index, -1 for null or an effect already in the list.
  int Add(Effect* effect);
  bool Remove(int i);
  int Find(Effect* effect) const;
  // The effect's own switch (SpecialFX::SetActive), kept with the list in the scene file.
  void SetActive(int i, bool on);
  bool GetActive(int i, TimeValue t) const;
  void Clear();

  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 protected:
  SpecialFX* AsItem(RefTargetHandle target) override;
  void Placed(int i) override;

 private:
  std::vector<char> loadedActive_;  // switches read by Load, handed over as slots fill
  std::vector<MSTR> loadedLabels_;  // the effects' host labels, handed over with the switches
};

// The host's render-element manager. It owns the bitmaps it gives its elements for
// rendering.
class HOSTAPI RenderElementMgr : public SpecialFXList, public IRenderElementMgr {
 public:
  RenderElementMgr();
  ~RenderElementMgr() override;
  Class_ID ClassID() override { return RENDER_ELEMENT_MGR_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Render Elements"); }

  // element list
  int NumRenderElements() override { return int(items_.size()); }
  IRenderElement* GetRenderElement(int i) override;
  int AddRenderElement(IRenderElement* element) override;
  bool RemoveRenderElement(IRenderElement* element) override;
  BOOL GetElementsActive() override { return active_; }
  void SetElementsActive(BOOL on) override { active_ = on != FALSE; }
  void Clear();

  // The enabled elements in order, when the list is active; otherwise none.
  std::vector<IRenderElement*> EnabledElements();
  // A bitmap of that size owned by the manager for the element (kept until the element
  // leaves the list or the manager goes).
  Bitmap* ElementBitmap(IRenderElement* element, int width, int height);

  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 protected:
  SpecialFX* AsItem(RefTargetHandle target) override;
  void Deleted(SpecialFX* item) override;

 private:
  std::map<IRenderElement*, std::unique_ptr<Bitmap>> bitmaps_;
  bool active_ = true;
};

// The host's effect list and element manager, made on first use and kept alive by the
// host. Replacing one (a scene file brought its own) lets go of the old one.
HOSTAPI RenderEffectList* GetRenderEffectList();
HOSTAPI void SetRenderEffectList(RenderEffectList* list);
HOSTAPI RenderElementMgr* GetRenderElementMgr();
HOSTAPI void SetRenderElementMgr(RenderElementMgr* mgr);
