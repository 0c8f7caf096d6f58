// The toon material's private highlight shader: an anisotropic lobe reshaped by squash,
// view angle and the highlight-design polygon, and the light loop that also yields the
// sample's gradient value. Never registered; only its material calls it.
#pragma once

#include <cstring>

#include "iparamb2.h"
#include "reshading.h"
#include "shader.h"

class KvPolygonCtrl;
class LightDesc;
class Zvr3MtlSC;

constexpr Class_ID ZVR3_MTL_SHADER_CLASS_ID(0x54022257, 0x0814eb92);

enum MtlShaderParam {
  kShAmbient = 0,
  kShDiffuse = 1,
  kShSpecular = 2,
  kShSelfIllumColor = 3,
  kShDiffuseLevel = 4,
  kShSpecularLevel = 5,
  kShSelfIllumAmount = 6,
  kShGlossiness = 7,
  kShAnisotropy = 8,
  kShOrientation = 9,
  kShUnused = 10,
  kShAdTextureLock = 11,
  kShAdLock = 12,
  kShDsLock = 13,
  kShUseSelfIllumColor = 14,
};

// Texture channels of the shader, as the illumination record indexes them.
enum MtlShaderChannel {
  kChAmbient = 0,
  kChDiffuse = 1,
  kChSpecular = 2,
  kChDiffuseLevel = 3,
  kChSpecularLevel = 4,
  kChGlossiness = 5,
  kChAnisotropy = 6,
  kChOrientation = 7,
  kChSelfIllum = 8,
  kChOpacity = 9,
  kChFilter = 10,
  kShaderChannels = 11,
};

// What the lobe takes of one normal, the same for every light: the normal and view, the
// roughness, and the tangent frame turned by the orientation and scaled by the view angle.
struct LobeFrame {
  Point3 N, V;
  Point3 NplusV;
  float nv = 0.0f;  // DotProd(N, V)
  float ax = 0.0f, ay = 0.0f;
  Point3 T, B;
};

// What a light answered the basic material, undimmed, with the normal it was asked with
// and the shadow switch it saw.
struct LightAnswer {
  LightDesc* light = nullptr;
  Point3 asked, dir;
  Color color;
  float dot_nl = 0.0f, diffuseCoef = 0.0f;
  BOOL lit = FALSE, shadow = FALSE;
};

// An answer left unset until written: clearing it for every light of every sample cost
// more than keeping it.
union UnsetAnswer {
  UnsetAnswer() {}
  LightAnswer answer;
};

inline bool SameBits(const Point3& a, const Point3& b) { return std::memcmp(&a, &b, sizeof(Point3)) == 0; }

// What the light loop hands back.
struct ShaderLoopResult {
  float shadeValue = 0.0f;
  float lightSum = 0.0f;
  Point3 normal;  // the highlight normal, on input
  // The lights' answers to the basic material, when it was shaded through the wrapper.
  const Zvr3MtlSC* answers = nullptr;
};

class Zvr3MtlShader final : public Shader, public IReshading {
 public:
  Zvr3MtlShader();
  ~Zvr3MtlShader() override;

  // shader
  ULONG SupportStdParams() { return 0x01E2CFFE; }
  ULONG GetRequirements(int subMtlNum) { return 0x40400; }
  // Inline: the material asks it for every sample.
  void GetIllumParams(ShadeContext& sc, IllumParams& ip) {
    ip.channels[kChAmbient] = lockAD_ ? diffuse_ : ambient_;
    ip.channels[kChDiffuse] = diffuse_;
    ip.channels[kChSpecular] = lockDS_ ? diffuse_ : specular_;
    ip.channels[kChGlossiness].r = glossiness_;
    ip.channels[kChAnisotropy].r = anisotropy_;
    ip.channels[kChOrientation].r = orientation_ * 0.5555556f;
    ip.channels[kChDiffuseLevel].r = diffuseLevel_;
    ip.channels[kChSpecularLevel].r = specularLevel_;
    ip.channels[kChSelfIllum] = selfIllumClrOn_ ? selfIllumClr_ : Color(selfIllum_, selfIllum_, selfIllum_);
  }
  int NChannels() { return kShaderChannels; }
  MSTR GetChannelName(int i);
  int ChannelType(int i);
  int StdIDToChannel(int stdID);
  static const int* StdIDToChannelTable();
  void Reset();
  void Update(TimeValue t, Interval& valid);
  float EvalHighlightCurve(float x, float y);

  // reshading: the lobe's tangent is kept as one point entry of the fragment
  int GetReshadeRequirements() override { return kReshadeNeedsPreShade; }
  void PreShade(ShadeContext& sc, ReshadeFragment& fragment) override;
  void PostShade(ShadeContext& sc, ReshadeFragment& fragment, int& channel) override;

  // setters and getters of the cached values (colours and levels also go to the block)
  void SetAmbientClr(const Color& c, TimeValue t);
  void SetDiffuseClr(const Color& c, TimeValue t);
  void SetSpecularClr(const Color& c, TimeValue t);
  void SetSelfIllumClr(const Color& c, TimeValue t);
  void SetSelfIllum(float v, TimeValue t);
  void SetGlossiness(float v, TimeValue t);
  void SetSpecularLevel(float v, TimeValue t);
  void SetLockDS(BOOL on);
  void SetLockAD(BOOL on);
  void SetLockADTex(BOOL on);
  void SetSelfIllumClrOn(BOOL on);
  float GetSoftenLevel() { return 0.1f; }
  Color GetSpecularClr() const { return specular_; }
  float GetGlossiness() const { return glossiness_; }
  float GetSpecularLevel() const { return specularLevel_; }
  float GetAnisotropy() const { return anisotropy_; }
  float GetOrientation() const { return orientation_; }

  // the light loop and its lobe
  void IllumShade(ShadeContext& sc, IllumParams& ip, ShaderLoopResult& result);
  float EvalAnisoHighlight(float glossiness, float anisotropy, float orientation, const Point3& N, const Point3& V,
                           Point3& L, const Point3& T, const float* NL) const;
  LobeFrame MakeLobeFrame(float glossiness, float anisotropy, float orientation, const Point3& N, const Point3& V,
                          const Point3& T) const;
  // The lobe for one light direction L (squash may bend it); NL, when given, is the light's
  // own cosine.
  float EvalLobe(const LobeFrame& frame, Point3& L, const float* NL) const;
  static void LobeRoughness(float glossiness, float anisotropy, float& ax, float& ay);

  // written by the material's update
  float viewAngleAmount = 0.0f;
  float viewAngleOffset = 0.0f;
  float designAmount = 0.0f;
  float designAngle = 0.0f;
  float squashAmount = 0.0f;
  KvPolygonCtrl* designPolygon = nullptr;

  // animatable
  void GetClassName(MSTR& s) override { s = _T("Zvr3MtlShader"); }
  Class_ID ClassID() override { return ZVR3_MTL_SHADER_CLASS_ID; }
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override { return i == 0 ? block_ : nullptr; }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_ : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override { return block_ && block_->ID() == id ? block_ : nullptr; }

  // reference maker
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block_ : nullptr; }
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;
  ReferenceTarget* Clone(RemapDir& remap) override { return nullptr; }

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  // The cached copy and the block's value change together; a switch goes to the block as
  // 0 or 1.
  template <class T>
  void Keep(T& cache, ParamID id, TimeValue t, const T& value) {
    cache = value;
    if (block_) block_->SetValue(id, t, value);
  }
  void KeepSwitch(BOOL& cache, ParamID id, BOOL on) {
    cache = on;
    if (block_) block_->SetValue(id, 0, on ? 1 : 0);
  }

  IParamBlock2* block_ = nullptr;
  BOOL lockDS_ = FALSE, lockAD_ = TRUE, lockADTex_ = TRUE, selfIllumClrOn_ = FALSE;
  Color ambient_, diffuse_, specular_, selfIllumClr_;
  float glossiness_ = 0, orientation_ = 0, anisotropy_ = 0, specularLevel_ = 0, diffuseLevel_ = 0,
        selfIllum_ = 0;
  Interval valid_;
};

// The surface tangent the lobe is oriented by: object-space (0.01, 0, 1) in camera space,
// made perpendicular to the current normal.
Point3 GetSurfaceTangent(ShadeContext& sc);
Point3 RotateAboutAxis(const Point3& v, const Point3& axis, float angle);
float EvalHighlightCurve(float x, float y, float level, float glossiness, float anisotropy);
// Shadowed over unshadowed light at the sample (or its inverse when larger): 0 fully
// shadowed, 1 unshadowed or without light.
float EvalLitRatio(ShadeContext& sc);
