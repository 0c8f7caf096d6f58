// The toon material's shading road: the route (delegation, shadow mode, the basic
// sub-material under dimmed lights), the channel list, the per-sample pass with bump,
// highlight normal, reflection, highlight shaping and shadow blend, and the see-through step.
#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

#include "coreinterface.h"
#include "frame/blend_modes.h"
#include "frame/render_move_detector.h"
#include "materials/toon/mtl_shader.h"
#include "materials/toon/shade_records.h"
#include "materials/toon/shade_user.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"
#include "render.h"
#include "renderelements.h"

namespace {

Zvr3MtlShadeUserForVantor outsideChannel;

float Mean(const Color& c) { return (c.r + c.g + c.b) * 0.33333334f; }

// BlendColor with the common normal mode answered here: it is the blend colour itself.
inline void Blend(Color& base, const Color& over, int code) {
  if (code == BLENDCODE_NORMAL)
    base = over;
  else
    BlendColor(base, over, code);
}

IRenderElementMgr* ElementManager(ShadeContext& sc) {
  return sc.globContext ? sc.globContext->GetRenderElementMgr() : nullptr;
}

// Element i of the manager when the renderer gave it a slot of this sample's output; a
// disabled element has none and shifts the slots of those after it.
IRenderElement* RenderingElement(IRenderElementMgr* mgr, ShadeContext& sc, int i) {
  IRenderElement* e = mgr->GetRenderElement(i);
  if (!e) return nullptr;
  const int slot = e->ShadeOutputIndex();
  return slot >= 0 && slot < sc.out.nElements ? e : nullptr;
}

// The object channel the channels filter on; no node, no channel.
int SampleObjectChannel(ShadeContext& sc) {
  INode* node = sc.Node();
  return node ? node->GetGBufID() : -1;
}

// A channel's answers for the zone pass, asked once per sample.
struct ChannelUse {
  Zvr3MtlShadeUser* user;
  bool own, zoneColor, zoneMapColor, zoneAlpha, zoneMapAlpha, reflection, strokeColor, strokeAlpha;
  static ChannelUse Of(Zvr3MtlShadeUser* u, const Zvr3MtlShadeUser* material) {
    return {u,
            u == material,
            u->UseZoneColor() != FALSE,
            u->UseZoneMapColor() != FALSE,
            u->UseZoneAlpha() != FALSE,
            u->UseZoneMapAlpha() != FALSE,
            u->UseReflectionColor() != FALSE,
            u->UseStrokeColor() != FALSE,
            u->UseStrokeAlpha() != FALSE};
  }
};

}  // namespace

Zvr3MtlShadeUser* GetOutsideElementShadeUser() { return &outsideChannel; }

int Zvr3Mtl::CountChannels(ShadeContext& sc) {
  int count = 1;
  IRenderElementMgr* mgr = ElementManager(sc);
  if (!mgr) return count;
  const int objCh = SampleObjectChannel(sc);
  for (int i = 0, ne = mgr->NumRenderElements(); i < ne; ++i) {
    IRenderElement* e = RenderingElement(mgr, sc, i);
    if (!e) continue;
    const Class_ID id = e->ClassID();
    if (id == ZVR3_MTL_REND_ELEM_CLASS_ID) {
      auto* user = dynamic_cast<Zvr3MtlShadeUser*>(e);
      if (user && user->AcceptSample(sc.out.gbufId, objCh)) ++count;
    } else if (id == OUTSIDE_MTL_ELEM_CLASS_ID && e->GetActive(sc.CurTime())) {
      ++count;
    }
  }
  return count;
}

void Zvr3Mtl::Shade(ShadeContext& sc) {
  Mtl* basic = subMtls_[0];
  if (!basic) return;
  if (basic->IsMultiMtl()) {
    int index = sc.mtlNum;
    const int n = basic->NumSubMtls();
    if (sc.InMtlEditor() && n > 0) index = ((index % n) + n) % n;
    Mtl* sub = basic->GetSubMtl(index);
    if (IsZvr3Mtl(sub)) {
      sub->Shade(sc);
      return;
    }
  }
  if (sc.mode == SHADE_MODE_SHADOW) {
    basic->Shade(sc);
    return;
  }
  sc.SetGBufferID(int(GetGBufID()));
  const BOOL shadows = sc.shadow;
  if (extCopy_.sblendEnable && shadows) sc.shadow = FALSE;
  if (c_.shade == 1.0f) {
    basic->Shade(sc);
    sc.shadow = shadows;
    Zvr3MtlIllumParams ip(CountChannels(sc));
    ShadeSample(sc, ip);
    return;
  }
  // The wrapper lives through the sample: its lights keep what they answered.
  Zvr3MtlSC dimmed(sc, c_.shade);
  basic->Shade(dimmed);
  dimmed.CopyBack();
  sc.shadow = shadows;
  Zvr3MtlIllumParams ip(CountChannels(sc));
  ip.answers = &dimmed;
  ShadeSample(sc, ip);
}

int Zvr3Mtl::FrameIndex(ShadeContext& sc) {
  if (!c_.rndAuto || c_.rndInterval <= 0 || sc.InMtlEditor()) return 0;
  int still = 0;
  if (c_.rndMoveDetect && sc.NodeID() >= 0) still = TheRenderMoveDetector().GetStillCount(sc.NodeID());
  const float frames = float(GetCOREInterface()->GetFrameRate()) * float(sc.CurTime()) * 0.00020833334f;
  return int((frames + 0.5f - float(still)) / float(c_.rndInterval));
}

void Zvr3Mtl::ShadeSample(ShadeContext& sc, Zvr3MtlIllumParams& ip) {
  const int channels = ip.channelCount;

  // Channel list: the material's own first, then the elements in element order.
  BOOL hasOutside = FALSE;
  int n = 0;
  ip.channel[n++] = static_cast<Zvr3MtlShadeUser*>(this);
  IRenderElementMgr* mgr = ElementManager(sc);
  const int objCh = SampleObjectChannel(sc);
  if (mgr) {
    for (int i = 0, ne = mgr->NumRenderElements(); i < ne && n < channels; ++i) {
      IRenderElement* e = RenderingElement(mgr, sc, i);
      if (!e) continue;
      const Class_ID id = e->ClassID();
      if (id == ZVR3_MTL_REND_ELEM_CLASS_ID) {
        auto* user = dynamic_cast<Zvr3MtlShadeUser*>(e);
        if (user && user->AcceptSample(sc.out.gbufId, objCh)) ip.channel[n++] = user;
      } else if (id == OUTSIDE_MTL_ELEM_CLASS_ID && e->GetActive(sc.CurTime())) {
        ip.channel[n++] = &outsideChannel;
        hasOutside = TRUE;
      }
    }
  }
  ip.channelCount = n;

  ip.frameIndex = FrameIndex(sc);

  // The basic sub-material's colour with its transparency divided out.
  ip.baseColor = sc.out.c;
  ip.baseTransp = sc.out.t;
  ip.opacity = std::clamp(1.0f - (sc.out.t.r + sc.out.t.g + sc.out.t.b) * 0.33333334f, 0.0f, 1.0f);
  // An opaque component would be divided by 1, which leaves it as it is.
  for (int k = 0; k < 3; ++k)
    if (ip.baseTransp[k] != 1.0f && ip.baseTransp[k] != 0.0f) ip.baseColor[k] /= 1.0f - ip.baseTransp[k];

  const Point3 unperturbed = sc.Normal();
  Texmap* bump = maps_[kMtlRefBumpMap - kMtlRefHiMap];
  const bool bumped = c_.bumpAmount != 0.0f && c_.bumpEnable && bump;
  auto perturbation = [&]() {
    Point3 p = bump->EvalNormalPerturb(sc) * c_.bumpAmount;
    return sc.backFace ? -p : p;
  };
  if (bumped) sc.SetNormal(Normalize(unperturbed + perturbation()));

  Point3 hiNormal;
  if (c_.hiMapchEnable && !sc.InMtlEditor()) {
    Point3 v = Normalize(sc.VectorFrom(sc.UVW(c_.hiMapchChannel), REF_OBJECT));
    if (!c_.bumpHiDisable && bumped) v = Normalize(v + perturbation());
    hiNormal = v;
  } else {
    // Unbumped, the context still holds the normal it gave.
    hiNormal = c_.bumpHiDisable || !bumped ? unperturbed : sc.Normal();
  }

  ip.reflection = Color(0, 0, 0);
  ip.hasReflection = FALSE;
  Texmap* reflec = maps_[kMtlRefReflecMap - kMtlRefHiMap];
  if (reflec && c_.reflecEnable && c_.reflecAmount > 0.0f) {
    // The host's maps do not perturb the view themselves: all go as environments.
    const AColor r = sc.EvalEnvironMap(reflec, sc.ReflectVector());
    ip.reflection = Color(r.r, r.g, r.b) * (r.a * c_.reflecAmount);
    ip.hasReflection = TRUE;
  }

  float m = 0.0f, shadowAmount = 0.0f;
  EvalHighlight(sc, hiNormal, ip.shadeValue, ip.shadeWidth, m, shadowAmount, ip.lightDeviation, ip.answers);
  const float g = extCopy_.sblendEnable ? shadowAmount * extCopy_.sblendAlpha : 0.0f;

  if (extCopy_.gradOffsetEnable) {
    if (Texmap* offset = subMtls_[1] ? subMtls_[1]->GetSubTexmap(0) : nullptr)
      ip.shadeValue += (offset->EvalMono(sc) + extCopy_.gradOffsetMapOfs) * extCopy_.gradOffsetAmount;
  }

  {
    Zvr3ZoneIllumParams zp(GetZoneCount());
    ShadeZones(sc, ip, zp, hasOutside);
  }

  // Highlight shaping: below the ceiling the level is eased towards a step at half of it.
  m = std::min(m, 1.0f);
  const float L = c_.hiLevel;
  const float o = L > 1.0f ? 1.0f : 1.0f - (1.0f - L) * (1.0f - L);
  if (m < o) {
    const float S = c_.hiSharp;
    const float t = 1.0f - S;
    const float u = o * 0.5f;
    float v = t * u;
    if (extCopy_.zoneAnti == 0.0f && S == 0.99f) v = 0.0f;
    if (m - u > v) {
      m = o;
    } else if (m - u > -v && v != 0.0f) {
      const float w = (m - u) / v;
      const float e = w > 0.0f ? 1.0f - (1.0f - w) * (1.0f - w) : (w + 1.0f) * (w + 1.0f) - 1.0f;
      const float k = 1.0f - t * t * t;
      m = (e * k + (1.0f - k) * w + 1.0f) * u;
    } else {
      m = 0.0f;
    }
  }
  m *= c_.hiAlpha;

  Color hiColor = c_.hiColor;
  Texmap* hiMap = maps_[0];
  if (m > 0.0f && c_.hiMapEnable && hiMap) {
    const AColor mc = hiMap->EvalColor(sc);
    const float k = c_.hiMapOpacity * 0.01f;
    hiColor = c_.hiColor * (1.0f - mc.a * k) + Color(mc.r, mc.g, mc.b) * k;
  }
  Color shadowColor = extCopy_.sblendColor;
  // The map is looked up only where it is used: most samples have no shadow to blend.
  Texmap* sblendMap = g > 0.0f && extCopy_.sblendMapEnable && subMtls_[1] ? subMtls_[1]->GetSubTexmap(1) : nullptr;
  if (sblendMap) {
    const AColor mc = sblendMap->EvalColor(sc);
    const float k = extCopy_.sblendMapOpacity;
    shadowColor = extCopy_.sblendColor * (1.0f - mc.a * k) + Color(mc.r, mc.g, mc.b) * k;
  }
  const int hiCode = hiBlendCode_;
  const int sbCode = sblendBlendCode_;

  for (int ch = 0; ch < ip.channelCount; ++ch) {
    Zvr3MtlShadeUser* user = ip.channel[ch];
    Color& C = ip.color[ch];
    float& c = ip.coverage[ch];
    float& a = ip.alpha[ch];
    // Channel 0 is the material's own: its answers are this class's, asked directly.
    const bool own = ch == 0;
    if (own ? Zvr3Mtl::UseHighlightColor() : user->UseHighlightColor()) {
      if (m != 0.0f) {
        Color blended = C;
        Blend(blended, hiColor, hiCode);
        C += (blended - C) * m;
      }
      c += m * (1.0f - c);
    }
    if (g > 0.0f) {
      if (c == 1.0f) {
        Color blended = C;
        BlendColor(blended, shadowColor, sbCode);
        C += (blended - C) * g;
      } else if (c > 0.0f) {
        if (extCopy_.sblendBlend == BLENDMODE_NORMAL) {
          C += (shadowColor * c - C) * g;
        } else {
          Color plain = C * (1.0f / c);
          Color blended = plain;
          BlendColor(blended, shadowColor, sbCode);
          plain += (blended - plain) * g;
          C = plain * c;
        }
      }
    }
    if (c < 1.0f && (own ? Zvr3Mtl::UseBackground() : user->UseBackground()))
      C += (own ? Zvr3Mtl::GetBackgroundColor() : user->GetBackgroundColor()) * (1.0f - c);

    if (own) {
      sc.out.t = ip.baseTransp;
      if (Zvr3Mtl::UseHighlightAlpha()) sc.out.t = sc.out.t * (1.0f - m);
      if (a >= 1.0f) {
        sc.out.c = C;
      } else {
        for (int k = 0; k < 3; ++k) sc.out.t[k] = 1.0f - (1.0f - sc.out.t[k]) * a;
        sc.out.c = C * a;
      }
      if (c_.strokeOnly && c_.strokeHiddenFace) SeeThrough(sc);
      continue;
    }
    if (user->UseHighlightAlpha()) a = 1.0f - (1.0f - m) * (1.0f - a);
    if (!mgr) continue;
    for (int i = 0, ne = mgr->NumRenderElements(); i < ne; ++i) {
      IRenderElement* e = RenderingElement(mgr, sc, i);
      if (!e) continue;
      const int slot = e->ShadeOutputIndex();
      const Class_ID id = e->ClassID();
      if (id == ZVR3_MTL_REND_ELEM_CLASS_ID && dynamic_cast<Zvr3MtlShadeUser*>(e) == user)
        sc.out.elementVals[slot] = AColor(C.r, C.g, C.b, a);
      else if (user == &outsideChannel && id == OUTSIDE_MTL_ELEM_CLASS_ID)
        sc.out.elementVals[slot] = AColor(C.r * a, C.g * a, C.b * a, a);
    }
  }
  sc.SetNormal(unperturbed);
}

void Zvr3Mtl::SeeThrough(ShadeContext& sc) {
  RenderGlobalContext* gc = sc.globContext;
  Atmospheric* atmos = gc ? gc->atmos : nullptr;
  Texmap* env = gc ? gc->envMap : nullptr;
  Color B(0, 0, 0), T(0, 0, 0);
  const bool atmospheric = atmos != nullptr;
  if (atmospheric) {
    B = sc.out.c;
    if (!env) sc.GetBGColor(B, T, FALSE);
    T = sc.out.t;
    // The ray leaves the sample along the view direction.
    atmos->Shade(sc, sc.P(), sc.P() + sc.V() * 100000000.0f, B, T, TRUE);
    if (env)
      for (int k = 0; k < 3; ++k) sc.out.c[k] = (1.0f - T[k]) * sc.out.c[k] + B[k] * sc.out.t[k];
  } else if (!env) {
    sc.GetBGColor(B, T, FALSE);
  }
  if (!env)
    for (int k = 0; k < 3; ++k) sc.out.c[k] += B[k] * sc.out.t[k];
  if (atmospheric) sc.out.t = T;
}

// ---------------------------------------------------------------------------------------
// the zone pass

void Zvr3Mtl::ShadeZones(ShadeContext& sc, Zvr3MtlIllumParams& ip, Zvr3ZoneIllumParams& zp,
                         BOOL hasOutsideChannel) {
  const int N = GetZoneCount();
  const bool antiAlias = extCopy_.zoneAnti != 0.0f;
  const float width = std::max(extCopy_.zoneAnti * ip.shadeWidth, 0.0001f);
  // The list is read through its data: checked indexing cost more than the pass's sums.
  Zvr3Zone* const* zones = zones_.data();
  float sum = 0.0f;
  int weighing = 0, alone = -1;
  bool strokes = false;
  for (int i = 0; i < N; ++i) {
    Zvr3Zone* z = zones[i];
    zp.id[i] = z ? z->CachedIndex() : 0;
    zp.weight[i] = z ? z->GetCoverage(ip.shadeValue, antiAlias, width, i > 0 ? zones[i - 1] : nullptr,
                                      i + 1 < N ? zones[i + 1] : nullptr)
                     : 0.0f;
    sum += zp.weight[i];
    if (zp.weight[i] != 0.0f) ++weighing, alone = i;
    strokes = strokes || (z && z->GetStrokeCount() > 0);
  }
  if (weighing == 1 && zp.weight[alone] > 0.0f && zp.weight[alone] < HUGE_VALF) {
    // Mostly one zone weighs the sample alone: normalised its weight is w / w, and eased
    // over the eased sum g / g, exactly 1 both. Set at once, the long chain of divisions
    // and eases is skipped.
    zp.weight[alone] = 1.0f;
  } else if (sum > 0.0f) {
    float eased = 0.0f;
    for (int i = 0; i < N; ++i) {
      if (zp.weight[i] > 0.0f) zp.weight[i] /= sum;
      if (zp.weight[i] != 0.0f) zp.weight[i] = ZoneEase(ZoneEase(zp.weight[i]));
      eased += zp.weight[i];
    }
    if (eased > 0.0f)
      for (int i = 0; i < N; ++i)
        if (zp.weight[i] > 0.0f) zp.weight[i] /= eased;
  }

  const int mtlCh = sc.out.gbufId;
  const Zvr3MtlShadeUser* own = static_cast<Zvr3MtlShadeUser*>(this);
  // Only other channels weigh zones by the object channel: the node is asked for them.
  bool others = false;
  for (int k = 0; k < ip.channelCount; ++k) others = others || ip.channel[k] != own;
  const int objCh = others ? SampleObjectChannel(sc) : -1;
  // What each channel uses does not change within a sample: asked once, not per zone.
  // The material's own answers are this class's: asked without virtual calls.
  const ChannelUse ownUse{static_cast<Zvr3MtlShadeUser*>(this),
                          true,
                          Zvr3Mtl::UseZoneColor() != FALSE,
                          Zvr3Mtl::UseZoneMapColor() != FALSE,
                          Zvr3Mtl::UseZoneAlpha() != FALSE,
                          Zvr3Mtl::UseZoneMapAlpha() != FALSE,
                          Zvr3Mtl::UseReflectionColor() != FALSE,
                          Zvr3Mtl::UseStrokeColor() != FALSE,
                          Zvr3Mtl::UseStrokeAlpha() != FALSE};
  SmallArray<ChannelUse, kInlineChannels> uses(ip.channelCount, {});
  for (int k = 0; k < ip.channelCount; ++k)
    uses[k] = ip.channel[k] == own ? ownUse : ChannelUse::Of(ip.channel[k], own);
  // The material's own channel alone takes the zone weights as they are: a zone it skips
  // below is skipped before any of the zone's set-up.
  const bool ownAlone = ip.channelCount == 1 && uses[0].own;
  for (int i = 0; i < N; ++i) {
    Zvr3Zone* z = zones[i];
    if (!z) continue;
    if (ownAlone && zp.weight[i] <= 0.0f && zp.weight[i] > -HUGE_VALF) continue;
    bool read = false;
    float v = 0.0f, t = 0.0f;
    int blend = 0;
    Color Z, M;
    auto readZone = [&]() {
      if (read) return;
      read = true;
      if (!z->CachedEnable()) return;
      AColor map;
      z->EvalZoneColor(sc, v, blend, Z, map);
      M = Color(map.r, map.g, map.b);
      t = map.a;
      if (!(z->CachedMapEnable() && z->GetColorMap())) {
        M = Z;
        t = 0.0f;
      }
    };
    const bool lightcol = extCopy_.lightcolEnable && extCopy_.lightcolZoneID[zp.id[i] & 7];
    for (int k = 0; k < ip.channelCount; ++k) {
      const ChannelUse& use = uses[k];
      Zvr3MtlShadeUser* user = use.user;
      // The material's own channel takes the zone weights as they are.
      const float w = use.own ? zp.weight[i] : user->GetZoneColorWeight(mtlCh, objCh, i, N, zp.weight.data(), zp.id.data());
      const float e = use.own ? zp.weight[i] : user->GetZoneAlphaWeight(mtlCh, objCh, i, N, zp.weight.data(), zp.id.data());
      // A zone a channel does not weigh adds exact zeros to it: skip the work. (NaN and
      // infinite weights go the long way, as they poison the sums there.)
      if (w <= 0.0f && e <= 0.0f && w > -HUGE_VALF && e > -HUGE_VALF) continue;
      Color P(0, 0, 0);
      float D = 0.0f, b = 0.0f;
      if (w > 0.0f) {
        readZone();
        if (use.zoneColor) {
          P = ip.baseColor;
          D = 1.0f;
          if (v > 0.0f) {
            const Color own = use.zoneMapColor && t > 0.0f ? Z * (1.0f - t) + M : Z;
            Color blended = P;
            Blend(blended, own, z->CachedBlendCode());
            P += (blended - P) * v;
          }
          if (lightcol) {
            Color Q = P + ip.lightDeviation;
            for (int c = 0; c < 3; ++c) Q[c] = std::clamp(Q[c], 0.0f, 1.0f);
            if (extCopy_.lightcolAlpha != 0.0f) {
              Color blended = P;
              BlendColor(blended, Q, BlendModeCode(extCopy_.lightcolBlend));
              P += (blended - P) * extCopy_.lightcolAlpha;
            }
          }
        } else if (use.zoneMapColor && t > 0.0f) {
          P = M;
          D = t;
        }
        for (int c = 0; c < 3; ++c) P[c] *= 1.0f - ip.baseTransp[c];
        D *= ip.opacity;
        if (use.reflection && ip.hasReflection && c_.reflecAmount != 0.0f) {
          Color blended = P;
          BlendColor(blended, ip.reflection, BLENDCODE_ADD);
          P += (blended - P) * c_.reflecAmount;
        }
      }
      if (e > 0.0f) {
        if (use.zoneAlpha) {
          b = 1.0f;
        } else if (use.zoneMapAlpha) {
          readZone();
          b = t;
        }
      }
      const bool strokesInColor = w > 0.0f && use.strokeColor;
      const bool strokesInAlpha = e > 0.0f && use.strokeAlpha && b < 1.0f;
      if ((strokesInColor || strokesInAlpha) && !(use.own && hasOutsideChannel)) {
        // A zone without strokes composites nothing: transparent black, as the call gives.
        AColor S(0, 0, 0, 0);
        if (z->GetStrokeCount() > 0) z->ShadeStrokes(S, P, ip.opacity, ip.frameIndex, c_.strokeScale, sc);
        if (use.own && c_.strokeOnly) {
          b = S.a;
          if (S.a > 0.0f)
            P = Color(S.r, S.g, S.b) * (1.0f / S.a);
          else
            P = Color(0, 0, 0), b = 0.0f;
        } else {
          if (strokesInColor) {
            P = P * (1.0f - S.a) + Color(S.r, S.g, S.b);
            D += (1.0f - D) * S.a;
          }
          if (strokesInAlpha) b += (1.0f - b) * S.a;
        }
      }
      ip.color[k] += P * w;
      ip.coverage[k] += D * w;
      ip.alpha[k] += b * e;
    }
  }
  if (strokes)
    for (int i = 0; i < N; ++i)
      if (zones[i] && zones[i]->GetStrokeCount() > 0) zones[i]->TossStrokeCache(sc);
}

// ---------------------------------------------------------------------------------------
// the highlight step

void Zvr3Mtl::EvalHighlight(ShadeContext& sc, const Point3& hiNormal, float& shadeValue, float& shadeWidth,
                            float& highlight, float& shadowAmount, Color& lightDeviation,
                            const Zvr3MtlSC* answers) {
  // The record is written field by field: constructing it would clear all of it with a
  // string store whose start-up alone cost more than these stores together.
  static_assert(std::is_aggregate_v<IllumParams>, "the record lives in plain storage");
  alignas(IllumParams) unsigned char store[sizeof(IllumParams)];
  IllumParams& ip = *std::launder(reinterpret_cast<IllumParams*>(store));
  for (Color& channel : ip.channels) channel = Color(0, 0, 0);
  ip.refractAmt = 0.0f;
  shader_->GetIllumParams(sc, ip);
  ip.ClearOutputs();
  ip.finalAttenuation = 0.0f;
  ip.pMtl = nullptr;
  ip.channels[kChOpacity] = Color(1, 1, 1);
  ip.stdIDToChannel = Zvr3MtlShader::StdIDToChannelTable();
  sc.SetIOR(1.5f);
  if (sc.doMaps) {
    if (Texmap* level = maps_[kMtlRefHiLevelMap - kMtlRefHiMap]) ip.channels[kChSpecularLevel].r = level->EvalMono(sc);
    if (Texmap* gloss = maps_[kMtlRefHiGrossMap - kMtlRefHiMap]) ip.channels[kChGlossiness].r = gloss->EvalMono(sc);
  }
  ip.finalOpac = ip.channels[kChOpacity].r;
  ip.ambIllumOut = sc.ambientLight;
  const BOOL shadows = sc.shadow;
  if (shadows && extCopy_.sblendEnable) sc.shadow = FALSE;
  ShaderLoopResult result;
  result.normal = hiNormal;
  result.answers = answers;
  shader_->IllumShade(sc, ip, result);
  shadeValue = result.shadeValue;
  shadeWidth = result.lightSum;
  highlight = Mean(ip.specIllumOut);
  shadowAmount = 0.0f;
  if (shadows && extCopy_.sblendEnable) {
    sc.shadow = TRUE;
    shadowAmount = std::max(1.0f - EvalLitRatio(sc), 0.0f);
    sc.shadow = FALSE;
  }
  lightDeviation = Color(0, 0, 0);
  if (extCopy_.lightcolEnable && extCopy_.lightcolAlpha > 0.0f) {
    Color K = (ip.ambIllumOut + ip.diffIllumOut) * ip.finalAttenuation;
    if (extCopy_.lightcolRelpaceEnable) {
      const float grey = Mean(K);
      K += (extCopy_.lightcolRelpaceColor * grey - K) * extCopy_.lightcolReplaceAmount;
    }
    const float grey = Mean(K);
    lightDeviation = K - Color(grey, grey, grey);
  }
  sc.shadow = shadows;
}
