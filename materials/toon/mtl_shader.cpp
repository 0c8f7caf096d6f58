/*
 * Implements the toon material's hidden shader: a parameter block of colours, levels and locks,
 * cached by Update, and a light loop that sums ambient, diffuse and an anisotropic highlight lobe.
 * IllumShade asks each light once, or takes an answer the basic material already stored, and
 * shapes the highlight with a lobe frame built from glossiness, anisotropy, orientation and the
 * surface tangent. EvalLobe may squash the lobe toward the view and reshape it through the design
 * polygon. Update refreshes the cached values from the block whenever their validity has lapsed,
 * and a thread-local list stops a nested update of the same shader.
 */
#include "materials/toon/mtl_shader.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fastmath.h"
#include "frame/module.h"
#include "hold.h"
#include "lights.h"
#include "materials/toon/polygon_ctrl.h"
#include "materials/toon/shade_records.h"

namespace {

class Zvr3MtlShaderClassDesc : public ClassDesc2 {
 public:
  // Zero keeps the class out of the host's creation lists.
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return new Zvr3MtlShader(); }
  const TCHAR* ClassName() override { return _T("Zvr3MtlShader"); }
  SClass_ID SuperClassID() override { return SHADER_CLASS_ID; }
  Class_ID ClassID() override { return ZVR3_MTL_SHADER_CLASS_ID; }
  const TCHAR* Category() override { return _T(""); }
  const TCHAR* InternalName() override { return _T("Zvr3MtlShader"); }
  HINSTANCE HInstance() override { return GetModuleInstance(); }
};
Zvr3MtlShaderClassDesc shaderDesc;

ParamDef Colour(ParamID id, const TCHAR* name, const Color& def) {
  return ParamDef(id, name, TYPE_RGBA, P_ANIMATABLE, 1).Default(def);
}
// Percentages are kept as fractions (100 % is 1).
ParamDef Fraction(ParamID id, const TCHAR* name, float def, float lo, float hi) {
  return ParamDef(id, name, TYPE_FLOAT, P_ANIMATABLE, 1).Default(def).Range(lo, hi);
}

// Named to its descriptor here: the shader's class is never registered.
ParamBlockDesc2 shaderBlock(0, _T("shaderParameters"), 0, &shaderDesc, P_AUTO_CONSTRUCT, 0,
                            {
                                Colour(kShAmbient, _T("ambient"), Color(0, 0, 0)),
                                Colour(kShDiffuse, _T("diffuse"), Color(1, 1, 1)),
                                Colour(kShSpecular, _T("specular"), Color(1, 1, 1)),
                                Colour(kShSelfIllumColor, _T("selfIllumColor"), Color(0, 0, 0)),
                                Fraction(kShDiffuseLevel, _T("diffuseLevel"), 1.0f, 0, 4),
                                Fraction(kShSpecularLevel, _T("specularLevel"), 0.0f, 0, 9.99f),
                                Fraction(kShSelfIllumAmount, _T("selfIllumAmount"), 0.0f, 0, 1),
                                Fraction(kShGlossiness, _T("glossiness"), 0.0f, 0, 1),
                                Fraction(kShAnisotropy, _T("anisotropy"), 0.0f, 0, 1),
                                Fraction(kShOrientation, _T("orientation"), 0.0f, -999.99f, 999.99f),
                                ParamDef(kShUnused, _T("unused"), TYPE_INT, 0, 1).Default(0).Range(0, 16),
                                ParamDef(kShAdTextureLock, _T("adTextureLock"), TYPE_BOOL, 0, 1).Default(1),
                                ParamDef(kShAdLock, _T("adLock"), TYPE_BOOL, 0, 1).Default(1),
                                ParamDef(kShDsLock, _T("dsLock"), TYPE_BOOL, 0, 1).Default(0),
                                ParamDef(kShUseSelfIllumColor, _T("useSelfIllumColor"), TYPE_BOOL, 0, 1).Default(1),
                            });

// Indexed by shader channel; kChannelKinds below follows the same order.
const TCHAR* const kChannelNames[kShaderChannels] = {
    _T("ambientMap"),      _T("diffuseMap"),    _T("specularMap"),    _T("diffuseLevelMap"),
    _T("specularLevelMap"), _T("glossinessMap"), _T("anisotropyMap"), _T("orientationMap"),
    _T("selfIllumMap"),    _T("opacityMap"),    _T("filterMap")};
const int kChannelKinds[kShaderChannels] = {2, 2, 2, 4, 4, 4, 4, 4, 2, 4, 2};
// Maps standard map IDs to channels; IDs 8 to 11 have none, and StdIDToChannel also gives -1
// outside 0 to 11.
const int kStdIDToChannel[12] = {0, 1, 2, 5, 4, 8, 9, 10, -1, -1, -1, -1};

Color Clamp01(Color c) {
  // Only the three colour components are clamped; each lands in 0 to 1.
  for (int k = 0; k < 3; ++k) c[k] = std::clamp(c[k], 0.0f, 1.0f);
  return c;
}
float Mean(const Color& c) { return (c.r + c.g + c.b) * 0.33333334f; }

// A cubic easing: Ease(0) = 0, Ease(0.5) = 0.5 and Ease(1) = 1, since the product term is 0.375, 0
// and -0.375 there.
float Ease(float x) { return (0.375f - (x - 0.5f) * (x + 0.5f) * (x - 1.5f)) * 1.3333334f; }

// Normalize with its three divisions in one vector instruction: each lane rounds as the
// scalar division does, so the result is the same to the bit, sooner.
// The lanes are gathered in registers: stored one by one and loaded as a whole, the load
// waited for the stores.
Point3 Unit(const Point3& p, float length) {
  // A zero or NaN length fails the test and the point comes back unchanged, so no division by zero
  // happens.
  if (!(length > 0.0f)) return p;
  // The fourth lane only fills the register; it is never read.
  const __m128 q = _mm_div_ps(_mm_setr_ps(p.x, p.y, p.z, 1.0f), _mm_set1_ps(length));
  return Point3(_mm_cvtss_f32(q), _mm_cvtss_f32(_mm_shuffle_ps(q, q, 1)), _mm_cvtss_f32(_mm_movehl_ps(q, q)));
}
Point3 Unit(const Point3& p) { return Unit(p, p.Length()); }

// Shaders whose update runs on this thread: a nested update of the same shader returns.
thread_local std::vector<const Zvr3MtlShader*> updating;

}  // namespace

// ---------------------------------------------------------------------------------------
// construction

Zvr3MtlShader::Zvr3MtlShader() {
  // Building the block is kept off the undo stack; valid_ starts empty so the first Update reads
  // everything.
  HoldSuspend suspend;
  shaderDesc.MakeAutoParamBlocks(this);
  valid_.SetEmpty();
}

Zvr3MtlShader::~Zvr3MtlShader() = default;

void Zvr3MtlShader::Reset() {
  HoldSuspend suspend;
  // The descriptor restores the block's defaults first; the calls below then set other values,
  // e.g. diffuse grey 0.5 where the block declares white.
  shaderDesc.Reset(this);
  valid_.SetEmpty();
  SetAmbientClr(Color(0.1f, 0.1f, 0.1f), 0);
  SetDiffuseClr(Color(0.5f, 0.5f, 0.5f), 0);
  SetSpecularClr(Color(0.9f, 0.9f, 0.9f), 0);
  SetSelfIllumClr(Color(0, 0, 0), 0);
  SetSelfIllum(0.0f, 0);
  SetGlossiness(0.25f, 0);
  anisotropy_ = 0.5f;
  orientation_ = 0.0f;
  // Anisotropy, orientation and diffuse level have no setter here, so both the block and the
  // cached fields are written directly.
  if (block_) {
    block_->SetValue(kShAnisotropy, 0, 0.5f);
    block_->SetValue(kShOrientation, 0, 0.0f);
    block_->SetValue(kShDiffuseLevel, 0, 1.0f);
  }
  diffuseLevel_ = 1.0f;
  SetSpecularLevel(0.05f, 0);
  SetLockADTex(TRUE);
  SetLockAD(TRUE);
  SetLockDS(FALSE);
  SetSelfIllumClrOn(FALSE);
}

void Zvr3MtlShader::SetReference(int i, RefTargetHandle target) {
  // Only reference 0, the parameter block, is kept; a target that is not an IParamBlock2 leaves
  // block_ null.
  if (i == 0) block_ = dynamic_cast<IParamBlock2*>(target);
}

RefResult Zvr3MtlShader::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage message, bool) {
  // Any change of the block, the lock write-backs in Update included, empties the validity so the
  // next Update re-reads it.
  if (message == REFMSG_CHANGE) valid_.SetEmpty();
  return REF_SUCCEED;
}

// ---------------------------------------------------------------------------------------
// cached values

void Zvr3MtlShader::SetAmbientClr(const Color& c, TimeValue t) { Keep(ambient_, kShAmbient, t, c); }
void Zvr3MtlShader::SetDiffuseClr(const Color& c, TimeValue t) { Keep(diffuse_, kShDiffuse, t, c); }
void Zvr3MtlShader::SetSpecularClr(const Color& c, TimeValue t) { Keep(specular_, kShSpecular, t, c); }
void Zvr3MtlShader::SetSelfIllumClr(const Color& c, TimeValue t) { Keep(selfIllumClr_, kShSelfIllumColor, t, c); }
void Zvr3MtlShader::SetSelfIllum(float v, TimeValue t) { Keep(selfIllum_, kShSelfIllumAmount, t, v); }
void Zvr3MtlShader::SetGlossiness(float v, TimeValue t) { Keep(glossiness_, kShGlossiness, t, v); }
void Zvr3MtlShader::SetSpecularLevel(float v, TimeValue t) { Keep(specularLevel_, kShSpecularLevel, t, v); }
void Zvr3MtlShader::SetLockDS(BOOL on) { KeepSwitch(lockDS_, kShDsLock, on); }
void Zvr3MtlShader::SetLockAD(BOOL on) { KeepSwitch(lockAD_, kShAdLock, on); }
void Zvr3MtlShader::SetLockADTex(BOOL on) { KeepSwitch(lockADTex_, kShAdTextureLock, on); }
void Zvr3MtlShader::SetSelfIllumClrOn(BOOL on) { KeepSwitch(selfIllumClrOn_, kShUseSelfIllumColor, on); }

MSTR Zvr3MtlShader::GetChannelName(int i) { return i >= 0 && i < kShaderChannels ? kChannelNames[i] : _T(""); }
int Zvr3MtlShader::ChannelType(int i) { return i >= 0 && i < kShaderChannels ? kChannelKinds[i] : 0; }
int Zvr3MtlShader::StdIDToChannel(int stdID) { return stdID >= 0 && stdID < 12 ? kStdIDToChannel[stdID] : -1; }
const int* Zvr3MtlShader::StdIDToChannelTable() { return kStdIDToChannel; }

void Zvr3MtlShader::Update(TimeValue t, Interval& valid) {
  // A nested Update of this shader on the same thread returns at once, leaving valid untouched.
  if (std::find(updating.begin(), updating.end(), this) != updating.end()) return;
  updating.push_back(this);
  if (!valid_.InInterval(t) && block_) {
    // The locks write the block, whose change message empties valid_: keep the new
    // validity apart until the end.
    Interval iv = FOREVER;
    Color c;
    block_->GetValue(kShDiffuse, t, c, iv);
    diffuse_ = Clamp01(c);
    block_->GetValue(kShAmbient, t, c, iv);
    // Diffuse is cached first because both locks compare against it: with the ambient lock on, an
    // ambient that differs is overwritten in the block at time t to match the diffuse.
    if (lockAD_ && !(c == diffuse_)) {
      block_->SetValue(kShAmbient, t, diffuse_);
      ambient_ = diffuse_;
    } else {
      ambient_ = Clamp01(c);
    }
    block_->GetValue(kShSpecular, t, c, iv);
    if (lockDS_ && !(c == diffuse_)) {
      block_->SetValue(kShSpecular, t, diffuse_);
      specular_ = diffuse_;
    } else {
      specular_ = Clamp01(c);
    }
    float f = 0.0f;
    block_->GetValue(kShGlossiness, t, f, iv);
    glossiness_ = std::clamp(f, 0.0001f, 1.0f);
    block_->GetValue(kShAnisotropy, t, f, iv);
    anisotropy_ = std::clamp(f, 0.0f, 1.0f);
    block_->GetValue(kShOrientation, t, f, iv);
    orientation_ = std::clamp(f, -999.99f, 999.99f);
    block_->GetValue(kShSpecularLevel, t, f, iv);
    specularLevel_ = std::clamp(f, 0.0f, 9.99f);
    block_->GetValue(kShDiffuseLevel, t, f, iv);
    diffuseLevel_ = std::clamp(f, 0.0f, 4.0f);
    block_->GetValue(kShSelfIllumAmount, t, f, iv);
    selfIllum_ = std::clamp(f, 0.0f, 1.0f);
    block_->GetValue(kShSelfIllumColor, t, c, iv);
    selfIllumClr_ = Clamp01(c);
    int on = 0;
    // The lock switches are read after the colours, so the ones used above are those cached by the
    // setters or by the previous Update.
    block_->GetValue(kShDsLock, t, on, iv);
    lockDS_ = on;
    block_->GetValue(kShAdLock, t, on, iv);
    lockAD_ = on;
    block_->GetValue(kShAdTextureLock, t, on, iv);
    lockADTex_ = on;
    block_->GetValue(kShUseSelfIllumColor, t, on, iv);
    selfIllumClrOn_ = on;
    valid_ = iv;
  }
  // The caller's interval is narrowed also when the cache was still valid and nothing was re-read.
  valid &= valid_;
  // The entry is removed by value, so the list is empty again once the outermost update returns.
  updating.erase(std::find(updating.begin(), updating.end(), this));
}

float Zvr3MtlShader::EvalHighlightCurve(float x, float y) {
  // Uses the cached level, glossiness and anisotropy, so it reflects the last Update.
  return ::EvalHighlightCurve(x, y, specularLevel_, glossiness_, anisotropy_);
}

// ---------------------------------------------------------------------------------------
// the light loop

void Zvr3MtlShader::PreShade(ShadeContext& sc, ReshadeFragment& fragment) {
  // Stores the tangent as one point channel; PostShade steps over it.
  fragment.AddPointChannel(GetSurfaceTangent(sc));
}

void Zvr3MtlShader::PostShade(ShadeContext& sc, ReshadeFragment& fragment, int& channel) { ++channel; }

void Zvr3MtlShader::IllumShade(ShadeContext& sc, IllumParams& ip, ShaderLoopResult& result) {
  // Each channel value is read from its red component; a specular level of 0 or less turns the
  // highlight off for every light.
  const float s = ip.channels[kChSpecularLevel].r;
  const float G = ip.channels[kChGlossiness].r, A = ip.channels[kChAnisotropy].r, O = ip.channels[kChOrientation].r;
  const bool hiPass = s > 0.0f;
  const Point3 saved = sc.Normal();
  // Equal normals let the highlight share the first light pass; otherwise a second pass with
  // result.normal computes it.
  const bool sameNormal = result.normal == saved;
  // The sums live in locals until the end: in the record, which the lights' calls might
  // reach, every step went through memory.
  Color amb = ip.ambIllumOut, diff = ip.diffIllumOut, spec = ip.specIllumOut;
  float lightSum = 0.0f;
  // The lobe's frame depends on the sample and the normal only: made once per normal, when
  // a light first needs it.
  LobeFrame frame;
  bool haveFrame = false;
  // One light's answer into the sums (L is the lobe's to bend).
  auto add = [&](const LightDesc* light, BOOL lit, const Color& c, Point3 L, float nl, float d) {
    // An ambient-only light adds its colour whatever the angle; the others count only when nl is
    // positive.
    if (!lit) return;
    if (light->ambientOnly) {
      amb += c;
    } else if (nl > 0.0f) {
      if (sameNormal && hiPass && light->affectSpecular) {
        // Built lazily: when no light reaches the highlight, no frame is made.
        if (!haveFrame) frame = MakeLobeFrame(G, A, O, saved, sc.V(), GetSurfaceTangent(sc)), haveFrame = true;
        const float h = EvalLobe(frame, L, &nl) * d * s;
        spec += c * h;
      }
      if (light->affectDiffuse) {
        diff += c * d;
        // lightSum adds the absolute mean of each diffuse light's colour, e.g. colour (0.3, 0.6,
        // 0.9) adds 0.6.
        lightSum += std::fabs(Mean(c));
      }
    }
  };
  for (int i = 0; i < sc.nLights; ++i) {
    LightDesc* light = sc.Light(i);
    if (!light) continue;
    // The basic material asked the same light already when its normal was this one: a
    // light's answer depends only on the sample, the normal and the shadow switch, and
    // fills every output (so do the host's lights: none keeps state between calls), so
    // its answer is taken, not asked again.
    if (const LightAnswer* a = result.answers ? result.answers->Find(i, light, saved, sc.shadow) : nullptr) {
      add(light, a->lit, a->color, a->dir, a->dot_nl, a->diffuseCoef);
      continue;
    }
    Color c;
    Point3 L;
    float nl = 0.0f, d = 0.0f;
    // A copy of the normal is passed, so saved stays intact whatever Illuminate does with its
    // argument.
    Point3 n = saved;
    const BOOL lit = light->Illuminate(sc, n, c, L, nl, d);
    add(light, lit, c, L, nl, d);
  }
  // A highlight normal of its own lights the highlight a second time; the lights' answers
  // are pure, so this pass may follow the first instead of interleaving with it.
  if (!sameNormal && hiPass) {
    sc.SetNormal(result.normal);
    const Point3 N = sc.Normal();
    for (int i = 0; i < sc.nLights; ++i) {
      LightDesc* light = sc.Light(i);
      // Only lights that affect specular take part; diffuse and ambient were summed in the first
      // pass.
      if (!light || light->ambientOnly || !light->affectSpecular) continue;
      Color c;
      Point3 L;
      float nl = 0.0f, d = 0.0f;
      Point3 hn = result.normal;
      if (light->Illuminate(sc, hn, c, L, nl, d) && nl > 0.0f) {
        // This frame uses the highlight normal N; the first pass made none, because it builds
        // frames only when sameNormal is true.
        if (!haveFrame) frame = MakeLobeFrame(G, A, O, N, sc.V(), GetSurfaceTangent(sc)), haveFrame = true;
        const float h = EvalLobe(frame, L, &nl) * d * s;
        spec += c * h;
      }
    }
    // The shading normal is restored before the outputs below and the transmission and reflection
    // calls use sc.
    sc.SetNormal(saved);
  }
  ip.ambIllumOut = amb * ip.channels[kChAmbient];
  // The diffuse intensity is taken before the diffuse channel colour is applied.
  ip.diffIllumIntens = Mean(diff);
  ip.diffIllumOut = diff * ip.channels[kChDiffuse];
  ip.specIllumOut = spec * ip.channels[kChSpecular];
  // This shader supports neither refraction nor reflection maps: black goes in.
  Color none(0, 0, 0);
  ShadeTransmission(sc, ip, none, ip.refractAmt);
  ShadeReflection(sc, ip, none);
  result.shadeValue = Mean((ip.ambIllumOut + ip.diffIllumOut) * ip.finalAttenuation);
  // Scaled by the absolute curvature when positive; a zero sum stays zero.
  result.lightSum = lightSum > 0.0f ? lightSum * std::fabs(sc.Curve()) : lightSum;
}

void Zvr3MtlShader::LobeRoughness(float G, float A, float& ax, float& ay) {
  // Roughness grows as glossiness falls: G = 0.5 and A = 0 give ax = ay = 0.2575, G = 0 gives ax =
  // 0.5, and anisotropy narrows only ay, down to 0.015 at A = 1.
  ax = (1.0f - G) * 0.485f + 0.015f;
  ay = (1.0f - G) * 0.485f * (1.0f - A) + 0.015f;
}

float Zvr3MtlShader::EvalAnisoHighlight(float G, float A, float O, const Point3& N, const Point3& V, Point3& L,
                                        const Point3& Tin, const float* NL) const {
  // Builds a fresh frame for this one call; IllumShade builds one per normal and calls EvalLobe
  // directly.
  return EvalLobe(MakeLobeFrame(G, A, O, N, V, Tin), L, NL);
}

LobeFrame Zvr3MtlShader::MakeLobeFrame(float G, float A, float O, const Point3& N, const Point3& V,
                                       const Point3& Tin) const {
  LobeFrame f;
  f.N = N;
  f.V = V;
  f.NplusV = N + V;
  f.nv = DotProd(N, V);
  LobeRoughness(G, A, f.ax, f.ay);
  Point3 T = Tin;
  // The angle is O times 180 degrees turned into radians, so O = 0.5 turns the tangent a quarter
  // turn about N; O = 0 skips the rotation.
  if (O * 180.0f != 0.0f) T = RotateAboutAxis(T, N, O * 180.0f * 0.0055555557f * 3.1415925f);
  const float I = std::max(std::fabs(f.nv) - viewAngleOffset, 0.00001f);
  // With viewAngleAmount 0, K is 1; with amount 1 and I = 0.5, K = Ease(Ease(0.5)) = 0.5, which
  // halves T and B and so halves ht and hb in EvalLobe.
  const float K = Ease(Ease(I)) * viewAngleAmount + (1.0f - viewAngleAmount);
  f.T = T * K;
  f.B = CrossProd(f.T, N);
  return f;
}

float Zvr3MtlShader::EvalLobe(const LobeFrame& f, Point3& L, const float* NL) const {
  const Point3& N = f.N;
  // L may be rewritten: the bent light direction is returned through it.
  Point3 H = Unit(L - f.V);
  float w = DotProd(N, H);
  const float nl = DotProd(N, L);
  float q = 0.0f;
  // Without squash the lobe's squash weight is zero whatever it is: skip the power.
  if (nl > 0.0f && squashAmount != 0.0f) {
    const float a = 1.0f - nl;
    const float b = w > 0.0f ? 1.0f - (1.0f - w) * (1.0f - w) : 0.0f;
    const float hz = H.z;
    // For nl = 1 and w = 1, a = 0 and b = 1, so q = (1 - hz^10) * squashAmount.
    q = (1.0f - a * a * a * a) * b * (1.0f - std::pow(hz, 10.0f));
    q *= squashAmount;
  }
  if (q > 0.0f) {
    // The light leans toward N + V by q, and H and w are recomputed from the bent direction.
    L = Unit(L * (1.0f - q) + f.NplusV * q);
    H = Unit(L - f.V);
    w = DotProd(N, H);
  }
  if (w <= 0.0f) return 0.0f;
  // A passed NL replaces the dot product of the bent L, keeping the light's own angle.
  const float nlUsed = NL ? *NL : DotProd(N, L);
  // A light grazing from behind must not take the root of a negative number.
  const float root = nlUsed * std::max(-f.nv, 0.001f);
  // root = 0.25 gives D = 2; any root of 1/9 or less, or one that is not positive, is capped at 3,
  // and D then shrinks by up to 0.75 as q grows to 1.
  const float D = (root > 0.0f ? std::min(1.0f / std::sqrt(root), 3.0f) : 3.0f) * (1.0f - 0.75f * q);
  float E = 1.0f;
  if (designAmount != 0.0f && designPolygon) {
    const Point3 X = CrossProd(H, N);
    const float angle = std::atan2(X.x, X.y) + designAngle;
    const float R = std::max(designPolygon->GetRadiusAtAngle(angle), 0.0001f);
    // R = 1 leaves E = 1; R = 2 with designAmount 1 gives E = 0.5, halving the exponent and
    // widening the lobe in that direction.
    E = 1.0f - (1.0f - 1.0f / R) * designAmount;
  }
  const float ht = DotProd(H, f.T) / f.ax, hb = DotProd(H, f.B) / f.ay;
  // At H = N both ht and hb are 0, since T and B lie across N, and the exponential is 1.
  const float exponent = -2.0f * (ht * ht + hb * hb) * E / (w + 1.0f);
  return fastmath::Exp(exponent) * D * 2.6525824f * 0.5f;
}

// ---------------------------------------------------------------------------------------
// free functions

Point3 GetSurfaceTangent(ShadeContext& sc) {
  // An object-space direction is brought into the shading space, then its part along the normal is
  // removed; a zero length at either step gives (0, 0, 1).
  Point3 t = sc.VectorFrom(Point3(0.01f, 0.0f, 1.0f), REF_OBJECT);
  const float l = t.Length();
  t = l == 0.0f ? Point3(0, 0, 1) : Unit(t, l);
  const Point3 n = sc.Normal();
  t = t - n * DotProd(t, n);
  const float m = t.Length();
  return m == 0.0f ? Point3(0, 0, 1) : Unit(t, m);
}

Point3 RotateAboutAxis(const Point3& v, const Point3& a, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float d = DotProd(a, v);
  // Rodrigues' rotation about axis a, which must be unit length: v cos + a (a·v)(1 - cos) + (a ×
  // v) sin.
  return Point3(v.x * c + (1.0f - c) * d * a.x + s * (a.y * v.z - a.z * v.y),
                v.y * c + (1.0f - c) * d * a.y + s * (a.z * v.x - a.x * v.z),
                v.z * c + (1.0f - c) * d * a.z + s * (a.x * v.y - a.y * v.x));
}

float EvalHighlightCurve(float x, float y, float level, float glossiness, float anisotropy) {
  const float f = std::sqrt(x * x + y * y);
  const float l = (1.0f - glossiness) * 0.485f;
  const float ry = (1.0f - anisotropy) * l + 0.015f;
  const float rx = l + 0.015f;
  float e = 0.0f;
  if (f != 0.0f) {
    // f = 1 gives the tangent of a quarter turn, an enormous g, so the result falls to about 0; f
    // = 0 skips this and returns the peak, the constant times level times 0.5.
    const float g = std::tan(f * 3.1415927f * 0.5f);
    // Along y the radius is ry and along x it is rx: as in LobeRoughness, anisotropy narrows only
    // the y radius.
    const float h = (y / f) * (y / f) / (ry * ry) + (x / f) * (x / f) / (rx * rx);
    e = -g * g * h;
  }
  return float(std::exp(e) * 2.6525824442305765 * level * 0.5);
}

float EvalLitRatio(ShadeContext& sc) {
  Color unshadowed(0, 0, 0), shadowed(0, 0, 0);
  for (int i = 0; i < sc.nLights; ++i) {
    LightDesc* light = sc.Light(i);
    if (!light) continue;
    Color c;
    Point3 L, n = sc.Normal();
    float nl = 0.0f, d = 0.0f;
    // With shadows on, the light is first seen without them for the unshadowed sum.
    if (sc.shadow) {
      sc.shadow = FALSE;
      const BOOL lit = light->Illuminate(sc, n, c, L, nl, d);
      sc.shadow = TRUE;
      // A light that gives nothing unshadowed is skipped entirely, its shadowed call included.
      if (!lit || d <= 0.0f) continue;
      unshadowed += c * d;
    }
    n = sc.Normal();
    if (light->Illuminate(sc, n, c, L, nl, d) && d > 0.0f) {
      shadowed += c * d;
      // Without shadows the single call feeds both sums, so they match and the ratio is 1.
      if (!sc.shadow) unshadowed += c * d;
    }
  }
  const float u = std::max(Mean(unshadowed), 0.0f), t = std::max(Mean(shadowed), 0.0f);
  // Almost no light, a mean of 0.005 or less, counts as fully lit.
  if (u <= 0.005f) return 1.0f;
  const float f = t / u;
  // The ratio is folded into 0 to 1: u = 2 with t = 1 gives 0.5, and t = 4 also gives 0.5.
  return f > 1.0f ? 1.0f / f : f;
}
