// Texture-coordinate generators: where on a map a shading sample falls. A map evaluates
// itself by handing a sampler to its UV generator, which works out u and v (mapping,
// offset, tiling, rotation, noise, tiling flags) and calls the sampler there.
#pragma once

#include "mtl.h"
#include "shadectx.h"

// Superclass of UV generators.
constexpr SClass_ID UVGEN_CLASS_ID = 0xC40;
constexpr Class_ID STDUVGEN_CLASS_ID(0x5A480010, 0);

// Coordinate mappings. In a texture slot only explicit mapping applies; an environment
// slot uses any of them.
constexpr int COORDMAP_EXPLICIT = 0;
constexpr int COORDMAP_SPHERE_ENV = 1;
constexpr int COORDMAP_CYLINDER_ENV = 2;
constexpr int COORDMAP_SHRINK_ENV = 3;
constexpr int COORDMAP_SCREEN = 4;

// Sources of explicit coordinates.
constexpr int UVWSRC_CHANNEL = 0;       // the map channel
constexpr int UVWSRC_VERTEX_COLOR = 1;  // channel 0
constexpr int UVWSRC_OBJECT_XYZ = 2;
constexpr int UVWSRC_WORLD_XYZ = 3;

// Texture tiling flags: without wrap or mirror the map covers one tile and is transparent
// outside it.
constexpr int TILING_U_WRAP = 0x1;
constexpr int TILING_V_WRAP = 0x2;
constexpr int TILING_U_MIRROR = 0x4;
constexpr int TILING_V_MIRROR = 0x8;

// Generator flags (StdUVGen::SetFlag); other bits are stored.
constexpr int UVGEN_FLAG_NOISE = 16;           // coordinates are shifted by noise
constexpr int UVGEN_FLAG_NOISE_ANIMATED = 32;  // the noise moves with the phase over time

// The map's side of an evaluation. Coordinates arrive in the map's own unit square;
// du and dv are the filter widths. Points carry u and v in x and y.
class MapSampler {
 public:
  virtual ~MapSampler() = default;
  virtual AColor Sample(ShadeContext& sc, float u, float v) = 0;
  virtual AColor SampleFilter(ShadeContext& sc, float u, float v, float du, float dv) = 0;
  // Which tile of a wrapped map the sample falls in.
  virtual void SetTileNumbers(int iu, int iv) {}
  virtual float SampleMono(ShadeContext& sc, float u, float v) {
    AColor c = Sample(sc, u, v);
    return (c.r + c.g + c.b) / 3.0f;
  }
  virtual float SampleMonoFilter(ShadeContext& sc, float u, float v, float du, float dv) {
    AColor c = SampleFilter(sc, u, v, du, dv);
    return (c.r + c.g + c.b) / 3.0f;
  }
};

class HOSTAPI UVGen : public MtlBase {
 public:
  ~UVGen() override;
  SClass_ID SuperClassID() override { return UVGEN_CLASS_ID; }
  virtual bool IsStdUVGen() { return false; }

  // The sample's coordinates before the tiling flags (z is w), and their change across
  // the pixel.
  virtual void GetUV(ShadeContext& sc, Point3& uv, Point3& duv) = 0;
  // The sampler's answer at the sample; transparent black where the map does not reach.
  virtual AColor EvalUVMap(ShadeContext& sc, MapSampler* sampler, bool filter = true) = 0;
  virtual float EvalUVMapMono(ShadeContext& sc, MapSampler* sampler, bool filter = true) = 0;
  // Slope of the mono value along u (x) and v (y).
  virtual Point3 EvalDeriv(ShadeContext& sc, MapSampler* sampler, bool filter = true) = 0;
  // Surface directions of growing u and v, for bump mapping.
  virtual void GetBumpDP(ShadeContext& sc, Point3& dPdu, Point3& dPdv) = 0;

  virtual void GetUVTransform(Matrix3& uvtrans) = 0;
  virtual int GetTextureTiling() = 0;
  virtual void SetTextureTiling(int tiling) = 0;
  virtual int GetUVWSource() = 0;
  virtual int GetMapChannel() = 0;
  virtual int GetSlotType() = 0;

  virtual ULONG Requirements(int subMtlNum) = 0;
  virtual void MappingsRequired(int subMtlNum, MapChannelSet& mapreq,
                                MapChannelSet& bumpreq) = 0;
};

// The host's standard UV generator. Values are not animated: the time arguments are
// accepted for callers that work at a time. Every change is undoable and tells the
// dependents. Angles are in radians.
class HOSTAPI StdUVGen : public UVGen {
 public:
  StdUVGen();
  ~StdUVGen() override;
  Class_ID ClassID() override { return STDUVGEN_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("UVW Coordinates"); }
  bool IsStdUVGen() override { return true; }

  // reference target
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // material base
  void Reset() override;
  // The coordinates rollout: slot, mapping, offsets, tiling, angle, blur and channel.
  ParamDlg* CreateParamDlg(HWND editor, IMtlParams* imp) override;

  // UV generator
  void GetUV(ShadeContext& sc, Point3& uv, Point3& duv) override;
  AColor EvalUVMap(ShadeContext& sc, MapSampler* sampler, bool filter = true) override;
  float EvalUVMapMono(ShadeContext& sc, MapSampler* sampler, bool filter = true) override;
  Point3 EvalDeriv(ShadeContext& sc, MapSampler* sampler, bool filter = true) override;
  void GetBumpDP(ShadeContext& sc, Point3& dPdu, Point3& dPdv) override;
  void GetUVTransform(Matrix3& uvtrans) override;
  int GetTextureTiling() override { return s_.tiling; }
  void SetTextureTiling(int tiling) override;
  int GetUVWSource() override { return s_.uvwSource; }
  int GetMapChannel() override { return s_.mapChannel; }
  int GetSlotType() override { return s_.slotType; }
  ULONG Requirements(int subMtlNum) override;
  void MappingsRequired(int subMtlNum, MapChannelSet& mapreq, MapChannelSet& bumpreq) override;

  // Moves a coordinate of the mapped surface into the map's unit square: about the
  // square's centre, turn by the W angle (the map turns counter-clockwise), shift by the
  // offsets, then scale by the tiling. U and V angles tilt the map about those axes.
  Point3 TransformUV(const Point3& uvw) const;

  // settings
  int GetCoordMapping(int subMtlNum) { return s_.coordMapping; }
  void SetCoordMapping(int mapping);
  float GetUOffs(TimeValue t) { return s_.uOffs; }
  void SetUOffs(float v, TimeValue t);
  float GetVOffs(TimeValue t) { return s_.vOffs; }
  void SetVOffs(float v, TimeValue t);
  // Tiling: how many times the map repeats across the unit square.
  float GetUScl(TimeValue t) { return s_.uScl; }
  void SetUScl(float v, TimeValue t);
  float GetVScl(TimeValue t) { return s_.vScl; }
  void SetVScl(float v, TimeValue t);
  // Ang is the W angle under its short name.
  float GetAng(TimeValue t) { return s_.wAng; }
  void SetAng(float v, TimeValue t) { SetWAng(v, t); }
  float GetUAng(TimeValue t) { return s_.uAng; }
  void SetUAng(float v, TimeValue t);
  float GetVAng(TimeValue t) { return s_.vAng; }
  void SetVAng(float v, TimeValue t);
  float GetWAng(TimeValue t) { return s_.wAng; }
  void SetWAng(float v, TimeValue t);
  float GetBlur(TimeValue t) { return s_.blur; }
  void SetBlur(float v, TimeValue t);
  float GetBlurOffs(TimeValue t) { return s_.blurOffs; }
  void SetBlurOffs(float v, TimeValue t);
  float GetNoiseAmt(TimeValue t) { return s_.noiseAmt; }
  void SetNoiseAmt(float v, TimeValue t);
  float GetNoiseSize(TimeValue t) { return s_.noiseSize; }
  void SetNoiseSize(float v, TimeValue t);
  int GetNoiseLev(TimeValue t) { return s_.noiseLev; }
  void SetNoiseLev(int v, TimeValue t);
  float GetNoisePhs(TimeValue t) { return s_.noisePhs; }
  void SetNoisePhs(float v, TimeValue t);
  void SetMapChannel(int channel);
  int GetSymFlags() { return s_.symFlags; }
  void SetSymFlags(int flags);
  int GetHideMapBackFlag() { return s_.hideMapBack; }
  void SetHideMapBackFlag(int on);
  void SetUVWSource(int source);
  void SetSlotType(int type);
  // Plane of XYZ sources: 0 XY, 1 YZ, 2 ZX.
  int GetAxis() { return s_.axis; }
  void SetAxis(int axis);
  int GetClipFlag() { return s_.clip; }
  void SetClipFlag(int on);
  int GetFlag(int mask) { return (s_.flags & mask) != 0; }
  void SetFlag(int mask, int on);

  // Everything a StdUVGen holds.
  struct State {
    int coordMapping = COORDMAP_EXPLICIT;
    float uOffs = 0, vOffs = 0;
    float uScl = 1, vScl = 1;
    float uAng = 0, vAng = 0, wAng = 0;
    float blur = 1, blurOffs = 0;
    float noiseAmt = 1, noiseSize = 1;
    int noiseLev = 1;
    float noisePhs = 0;
    int tiling = TILING_U_WRAP | TILING_V_WRAP;
    int mapChannel = 1;
    int symFlags = 0;
    int hideMapBack = 0;
    int uvwSource = UVWSRC_CHANNEL;
    int slotType = MAPSLOT_TEXTURE;
    int axis = 0;
    int clip = 0;
    int flags = 0;
    bool operator==(const State&) const = default;
  };
  const State& GetState() const { return s_; }
  void SetState(const State& s);

 private:
  friend class StdUVGenRestore;
  // Coordinates in the unit square after transform, noise and tiling flags; false where
  // the map does not reach.
  bool MapUV(ShadeContext& sc, float& u, float& v, float& du, float& dv);
  // Sets the state and the transform made from it; the only way s_ changes.
  void Assign(const State& s);

  State s_;
  // The UV transform of s_, made when s_ changes: shading reads it on many threads at once.
  Matrix3 uvTM_;
};

// A new standard UV generator with its defaults.
HOSTAPI UVGen* GetNewDefaultUVGen();
