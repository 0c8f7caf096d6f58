// Materials and texture maps: the material tree every node's shading starts from.
#pragma once

#include "hmath.h"
#include "ref.h"
#include <bitset>
#include <vector>

class Mtl;
class Texmap;
class ShadeContext;
class UVGen;
class RenderMapsContext;
class ParamDlg;
class IMtlParams;

// What materials and maps share: a name, sub-maps, and an update before rendering.
class HOSTAPI MtlBase : public ReferenceTarget {
 public:
  const MSTR& GetName() const { return name_; }
  // Renaming tells the dependents (REFMSG_NODE_NAMECHANGE).
  virtual void SetName(const MSTR& name);

  virtual int NumSubTexmaps() { return 0; }
  virtual Texmap* GetSubTexmap(int i) { return nullptr; }
  virtual void SetSubTexmap(int i, Texmap* map) {}

  // The material editor's rollouts of the object (owned by the editor); the host's
  // automatic rollouts of the class by default.
  virtual ParamDlg* CreateParamDlg(HWND editor, IMtlParams* imp);
  // The editor shows this object in a dialog the object added to its rollouts (a sub-part's
  // rollout): the object hands the dialog what it should show and answers TRUE, or answers
  // FALSE and the dialog is given the object itself.
  virtual BOOL SetDlgThing(ParamDlg* dlg) { return FALSE; }
  // Whether sub-map i is switched on; a switched-off map is neither shown nor loaded.
  virtual int SubTexmapOn(int i) { return 1; }
  virtual MSTR GetSubTexmapSlotName(int i) { return MSTR(); }

  // Brings caches up to date for time t and narrows valid to how long they hold.
  virtual void Update(TimeValue t, Interval& valid) {}
  virtual void Reset() {}
  virtual Interval Validity(TimeValue t) { return FOREVER; }
  // Renders what the object needs of the scene before a frame is shaded (reflections).
  // By default builds the switched-on sub-maps; 0 when one of them fails.
  virtual int BuildMaps(TimeValue t, RenderMapsContext& rmc);

  // The effects channel (G-buffer id) render effects select by.
  ULONG GetGBufID() const { return gbufID_; }
  void SetGBufID(ULONG id) { gbufID_ = id; }
  // The base data of a material or map (its effects channel), written into the chunk the
  // object opened for it and read back from it.
  IOResult SaveBaseData(ISave* isave);
  IOResult LoadBaseData(ILoad* iload);
  // The base data in a chunk of its own (id), written only when it holds anything (a channel
  // set), so that files of objects without it stay as they were.
  void SaveChannelChunk(ISave* isave, unsigned short id);

 private:
  MSTR name_;
  ULONG gbufID_ = 0;
};

// Map channels a mesh can carry: 0 vertex colours, 1.. texture coordinates.
using MapChannelSet = std::bitset<MAX_MESHMAPS>;

// A material's own supersampling inside a pixel: where it hands one out, the renderer shades
// the material at each of the sampler's points of the pixel, on the face the sample hit, and
// takes their mean in place of the one sample (detail finer than a pixel, sharp highlights).
class HOSTAPI Sampler {
 public:
  virtual ~Sampler();
  // How many points; one or none shades the sample once, as without a sampler.
  virtual int GetNSamples() = 0;
  // Point i inside the pixel, x and y in 0..1 from its top left corner.
  virtual void GetSample(int i, float& x, float& y) = 0;
};

class HOSTAPI Mtl : public MtlBase {
 public:
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }

  virtual int NumSubMtls() { return 0; }
  virtual Mtl* GetSubMtl(int i) { return nullptr; }
  virtual void SetSubMtl(int i, Mtl* m) {}
  virtual MSTR GetSubMtlSlotName(int i) { return MSTR(); }
  // The sub-maps, then the sub-materials.
  int BuildMaps(TimeValue t, RenderMapsContext& rmc) override;
  // Multi-materials pick their sub-material by the face's material ID.
  virtual bool IsMultiMtl() { return false; }

  // shading
  // Shades the sample into sc.out. The base lights its diffuse colour (Lambert).
  virtual void Shade(ShadeContext& sc);
  // What shading sub-material subMtlNum needs of the renderer (MTLREQ_ flags).
  virtual ULONG Requirements(int subMtlNum) { return 0; }
  // The supersampler for faces of sub-material mtlNum seen from the front or the back; null
  // shades each of the frame's samples once. Asked on the renderer's threads.
  virtual Sampler* GetPixelSampler(int mtlNum, BOOL backFace) { return nullptr; }

  // Colours the viewport shows for the material.
  virtual Color GetAmbient() { return Color(0, 0, 0); }
  virtual Color GetDiffuse() { return Color(0.5f, 0.5f, 0.5f); }
  virtual Color GetSpecular() { return Color(0, 0, 0); }
  virtual float GetShininess() { return 0.25f; }  // glossiness 0..1
  virtual float GetShinStr() { return 0.0f; }     // specular level
  virtual float GetXParency() { return 0.0f; }    // transparency 0..1
  virtual float GetSelfIllum() { return 0.0f; }
  virtual BOOL GetSelfIllumColorOn() { return FALSE; }
  virtual Color GetSelfIllumColor() { return Color(0, 0, 0); }
  // Which sub-material the viewport shows in place of this one; -1 for itself.
  virtual int VPDisplaySubMtl() { return -1; }

  // The map channels this material itself needs, beside those of its maps.
  virtual void LocalMappingsRequired(int subMtlNum, MapChannelSet& mapreq, MapChannelSet& bumpreq) {}
};

// What a material needs of the renderer (Mtl::Requirements).
constexpr ULONG MTLREQ_2SIDE = 0x1;   // both sides of its faces are shaded
constexpr ULONG MTLREQ_TRANSP = 0x8;  // it can be transparent

// What a map needs of the shading sample (Texmap::Requirements).
constexpr ULONG MAPREQ_UV = 0x1;        // texture coordinates of map channels
constexpr ULONG MAPREQ_POSITION = 0x2;  // object or world position
constexpr ULONG MAPREQ_VIEW = 0x4;      // view direction: changes with the camera
constexpr ULONG MAPREQ_SCREEN = 0x8;    // place on the screen

// Where a map is used: on surfaces or as an environment.
constexpr int MAPSLOT_TEXTURE = 0;
constexpr int MAPSLOT_ENVIRON = 1;

// A texture map: a colour, a value and a bump at every shading sample. Evaluation runs on
// the renderer's threads and must not change the map; Update runs before it.
class HOSTAPI Texmap : public MtlBase {
 public:
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }

  // evaluation
  virtual AColor EvalColor(ShadeContext& sc) { return AColor(0, 0, 0, 0); }
  // By default the mean of the colour's red, green and blue.
  virtual float EvalMono(ShadeContext& sc);
  // Change of the shading normal (camera space) for bump mapping.
  virtual Point3 EvalNormalPerturb(ShadeContext& sc) { return Point3(0, 0, 0); }

  // Loads the files the map needs at time t; nonzero on success.
  virtual int LoadMapFiles(TimeValue t) { return 1; }

  // texture coordinates: the map's UV generator, when it has one, answers these
  virtual UVGen* GetTheUVGen() { return nullptr; }
  virtual int GetMapChannel();
  virtual int GetUVWSource();
  virtual int GetTextureTiling();
  virtual void GetUVTransform(Matrix3& uvtrans);
  virtual int GetSlotType();

  // mapping requirements of this map alone (MAPREQ_ flags, and the channels it reads)
  virtual ULONG LocalRequirements(int subMtlNum);
  virtual void LocalMappingsRequired(int subMtlNum, MapChannelSet& mapreq,
                                     MapChannelSet& bumpreq);
  // The same for this map and its switched-on sub-maps together.
  ULONG Requirements(int subMtlNum);
  void MappingsRequired(int subMtlNum, MapChannelSet& mapreq, MapChannelSet& bumpreq);
};

// A growable list of materials that holds each material once, in order of arrival.
class HOSTAPI MtlList {
 public:
  // Index of the material, appending it when new; -1 for null.
  int AddMtl(Mtl* m);
  int FindMtl(Mtl* m) const;
  int Count() const { return int(items_.size()); }
  Mtl* operator[](int i) const { return items_[i]; }
  void Clear() { items_.clear(); }

 private:
  std::vector<Mtl*> items_;
};

constexpr Class_ID STANDARD_MTL_CLASS_ID(0x5A480001, 0);
constexpr Class_ID MULTI_MTL_CLASS_ID(0x5A480002, 0);

// The host's standard material: flat colours, a diffuse map (reference and slot 0) and a
// reflection map (reference and slot 1) added over the lit colour by its amount.
class HOSTAPI StdMtl : public Mtl {
 public:

  StdMtl();
  ~StdMtl() override;
  Class_ID ClassID() override { return STANDARD_MTL_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Standard"); }

  // reference maker
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // sub-texmaps
  int NumSubTexmaps() override { return 2; }
  Texmap* GetSubTexmap(int i) override {
    return i == 0 ? diffuseMap_ : i == 1 ? reflectionMap_ : nullptr;
  }
  void SetSubTexmap(int i, Texmap* map) override;
  int SubTexmapOn(int i) override {
    return i == 0 ? diffuseMapOn_ : i == 1 ? reflectionMapOn_ : 0;
  }
  MSTR GetSubTexmapSlotName(int i) override {
    return i == 0 ? _T("Diffuse") : i == 1 ? _T("Reflection") : MSTR();
  }
  // Brings the maps up to date, so that they shade from fresh caches.
  void Update(TimeValue t, Interval& valid) override;

  // material
  Color GetAmbient() override { return lockAmbientDiffuse ? diffuse : ambient; }
  Color GetDiffuse() override { return diffuse; }
  Color GetSpecular() override { return specular; }
  float GetShininess() override { return glossiness; }
  float GetShinStr() override { return specularLevel; }
  float GetXParency() override { return 1.0f - opacity; }
  float GetSelfIllum() override { return selfIllumination; }
  // Lambert diffuse (with the diffuse map), Blinn highlight, ambient (with the diffuse map
  // while its lock is on), self-illumination, opacity; faces seen from behind only when
  // two-sided.
  void Shade(ShadeContext& sc) override;
  ULONG Requirements(int subMtlNum) override;
  // Its own supersampling, superSample × superSample points on a regular grid.
  Sampler* GetPixelSampler(int mtlNum, BOOL backFace) override;

  // An ambient colour of its own, as a scene's `ambient` key gives: both locks open.
  void SetOwnAmbient(const Color& c) {
    ambient = c;
    lockAmbientDiffuse = lockAmbientDiffuseMap = false;
  }
  void SetDiffuseMapOn(bool on) { diffuseMapOn_ = on; }
  void SetReflectionMapOn(bool on) { reflectionMapOn_ = on; }

  Color ambient{0.1f, 0.1f, 0.1f};  // used only while lockAmbientDiffuse is off
  Color diffuse{0.5f, 0.5f, 0.5f};
  // As in the host: ambient follows diffuse, colour and map, until the locks are opened.
  bool lockAmbientDiffuse = true;
  bool lockAmbientDiffuseMap = true;
  Color specular{0.9f, 0.9f, 0.9f};
  float glossiness = 0.25f;        // 0..1
  float specularLevel = 0.0f;      // 0..1
  float selfIllumination = 0.0f;   // 0..1
  float opacity = 1.0f;            // 0..1
  bool twoSided = false;
  float reflectionAmount = 1.0f;   // 0..1, of the reflection map's colour
  int superSample = 0;             // points per side of the pixel, 0 or 1 for none, at most 8

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  Texmap* diffuseMap_ = nullptr;
  Texmap* reflectionMap_ = nullptr;
  bool diffuseMapOn_ = true;
  bool reflectionMapOn_ = true;
  struct GridSampler : Sampler {
    explicit GridSampler(const int* size) : size_(size) {}
    int Side() const { return *size_ < 1 ? 1 : *size_ > 8 ? 8 : *size_; }
    int GetNSamples() override { return Side() * Side(); }
    void GetSample(int i, float& x, float& y) override {
      const int n = Side();
      x = (float(i % n) + 0.5f) / float(n);
      y = (float(i / n) + 0.5f) / float(n);
    }
    const int* size_;
  };
  GridSampler grid_{&superSample};
};

// The host's multi-material: sub-material i shades the faces of material ID i
// (modulo the count). References 0.. are the sub-materials.
class HOSTAPI MultiMtl : public Mtl {
 public:

  explicit MultiMtl(int count = 0);
  ~MultiMtl() override;
  Class_ID ClassID() override { return MULTI_MTL_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Multi/Sub-Object"); }

  // Resizes the list; dropped slots release their materials.
  void SetNumSubMtls(int n);

  // reference maker
  int NumRefs() override { return int(subs_.size()); }
  RefTargetHandle GetReference(int i) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // material
  int NumSubMtls() override { return int(subs_.size()); }
  Mtl* GetSubMtl(int i) override;
  void SetSubMtl(int i, Mtl* m) override;
  bool IsMultiMtl() override { return true; }
  Color GetDiffuse() override;
  // Every sub-material (each once) brings its caches up to date: they shade faces of this
  // material as they would their own.
  void Update(TimeValue t, Interval& valid) override;
  Interval Validity(TimeValue t) override;
  // The sub-material of sc.mtlNum (modulo the count) shades; an empty slot shades as the
  // base material.
  void Shade(ShadeContext& sc) override;
  // These answer for the sub-material of the number (modulo the count), as Shade picks it.
  ULONG Requirements(int subMtlNum) override;
  Sampler* GetPixelSampler(int mtlNum, BOOL backFace) override;
  void LocalMappingsRequired(int subMtlNum, MapChannelSet& mapreq, MapChannelSet& bumpreq) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  // The sub-material faces of material number n take; null for none.
  Mtl* SubFor(int n) const;
  std::vector<Mtl*> subs_;
};
