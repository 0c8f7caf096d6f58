// Per-sample scratch of the toon material's shading, on the stack: the channel and zone
// records and the wrapper context that dims the lights for the basic sub-material. Each
// keeps its arrays inline up to the common counts (64 channels, 200 zones, 128 lights) and
// only larger scenes take them from the heap.
#pragma once

#include <memory>
#include <new>
#include <type_traits>

#include "lights.h"
#include "materials/toon/mtl_shader.h"
#include "shadectx.h"

class Zvr3MtlShadeUser;
class Zvr3MtlSC;

// n entries inline up to N, on the heap above.
template <class T, int N>
class SmallArray {
 public:
  // Entries left unset, for owners that write every entry before they read it.
  struct Unset {};
  SmallArray(int n, Unset) : p_(reinterpret_cast<T*>(inline_)) {
    if (n > N) {
      heap_.reset(new T[n]);
      p_ = heap_.get();
    }
  }
  // Only the n entries asked for are cleared: clearing the whole inline store cost more
  // than the rest of a simple sample's records. Mostly there is one (the material's own
  // channel), written plainly: a cleared run of unknown length becomes a string store
  // whose start-up alone costs more.
  explicit SmallArray(int n) : SmallArray(n, Unset{}) {
    if (n == 1)
      p_[0] = T();
    else
      for (int i = 0; i < n; ++i) p_[i] = T();
  }
  SmallArray(const SmallArray&) = delete;
  SmallArray& operator=(const SmallArray&) = delete;
  T* data() { return p_; }
  T& operator[](int i) { return p_[i]; }
  bool OnHeap() const { return heap_ != nullptr; }

 private:
  static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                "inline entries are plain data");
  alignas(T) unsigned char inline_[sizeof(T) * N];
  std::unique_ptr<T[]> heap_;
  T* p_;
};

constexpr int kInlineChannels = 64;
constexpr int kInlineZones = 200;
constexpr int kInlineLights = 128;

// The sample's work record: what the highlight step found and, per output channel, the
// colour (premultiplied by its coverage), the colour coverage and the alpha.
struct Zvr3MtlIllumParams {
  explicit Zvr3MtlIllumParams(int channels)
      : channelCount(channels), color(channels), coverage(channels), alpha(channels), channel(channels, {}) {}

  Color baseColor;
  Color baseTransp;
  float opacity = 1.0f;
  float shadeValue = 0.0f;
  float shadeWidth = 0.0f;
  Color lightDeviation;
  Color reflection;
  BOOL hasReflection = FALSE;
  int frameIndex = 0;
  // The wrapper the basic material was shaded through, with the lights' answers; null
  // when it was shaded in the caller's context.
  const Zvr3MtlSC* answers = nullptr;
  int channelCount;
  SmallArray<Color, kInlineChannels> color;
  SmallArray<float, kInlineChannels> coverage;
  SmallArray<float, kInlineChannels> alpha;
  SmallArray<Zvr3MtlShadeUser*, kInlineChannels> channel;
};

// Per zone: its eased weight and its cached ID - 1, both written by the zone pass before
// it reads them.
struct Zvr3ZoneIllumParams {
  explicit Zvr3ZoneIllumParams(int zones) : weight(zones, {}), id(zones, {}) {}
  SmallArray<float, kInlineZones> weight;
  SmallArray<int, kInlineZones> id;
};

// A scene light seen through a colour factor. It borrows the light: it never deletes it.
// It keeps the light's last answer undimmed, for the toon's own light pass.
class Zvr3LightDesc final : public LightDesc {
 public:
  Zvr3LightDesc(LightDesc* light, float factor) : light_(light), factor_(factor) {
    if (light) {
      affectDiffuse = light->affectDiffuse;
      affectSpecular = light->affectSpecular;
      ambientOnly = light->ambientOnly;
      extra = light->extra;
    }
  }
  BaseInterface* GetInterface(Interface_ID id) override { return light_ ? light_->GetInterface(id) : nullptr; }
  // The scene light belongs to the renderer: only forget it.
  void DeleteThis() override {
    light_ = nullptr;
    answered_ = false;
  }
  INT_PTR Execute(int cmd, ULONG_PTR a1, ULONG_PTR a2, ULONG_PTR a3) override {
    return light_ ? light_->Execute(cmd, a1, a2, a3) : 0;
  }
  BOOL Illuminate(ShadeContext& sc, Point3& normal, Color& color, Point3& dir, float& dot_nl,
                  float& diffuseCoef) override {
    if (!light_) return FALSE;
    LightAnswer& a = kept_.answer;
    a.asked = normal;
    a.lit = light_->Illuminate(sc, normal, color, dir, dot_nl, diffuseCoef);
    a.light = light_;
    a.shadow = sc.shadow;
    a.color = color;
    a.dir = dir;
    a.dot_nl = dot_nl;
    a.diffuseCoef = diffuseCoef;
    answered_ = true;
    color *= factor_;
    return a.lit;
  }
  Point3 LightPosition() override { return light_ ? light_->LightPosition() : Point3(0, 0, 0); }
  // The undimmed answer of the last call; null before the first.
  const LightAnswer* Answer() const { return answered_ ? &kept_.answer : nullptr; }

 private:
  LightDesc* light_;
  float factor_;
  bool answered_ = false;
  // Written whole by each call before it is read.
  UnsetAnswer kept_;
};

// The caller's context with every light dimmed by the shade factor and the ambient light
// moved towards white as the factor falls. Everything else is the caller's. The light
// wrappers live as long as the context; their destructors do nothing, so none is called.
class Zvr3MtlSC final : public ShadeContextForwarder {
 public:
  Zvr3MtlSC(ShadeContext& sc, float factor) : ShadeContextForwarder(sc), count_(sc.nLights > 0 ? sc.nLights : 0) {
    if (factor != 1.0f)
      for (int k = 0; k < 3; ++k) ambientLight[k] = (ambientLight[k] - 1.0f) * factor + 1.0f;
    if (count_ > kInlineLights) heap_.reset(static_cast<Zvr3LightDesc*>(::operator new(sizeof(Zvr3LightDesc) * count_)));
    Zvr3LightDesc* lights = Lights();
    for (int i = 0; i < count_; ++i) new (lights + i) Zvr3LightDesc(sc.Light(i), factor);
  }
  Zvr3MtlSC(const Zvr3MtlSC&) = delete;
  Zvr3MtlSC& operator=(const Zvr3MtlSC&) = delete;

  Class_ID ClassID() override { return Class_ID(0, 0); }
  LightDesc* Light(int n) override { return n >= 0 && n < count_ ? Lights() + n : nullptr; }
  void SetGBufferID(int id) override { out.gbufId = id; }
  bool LightsOnHeap() const { return heap_ != nullptr; }

  // Light n's undimmed answer when light (the caller's light n) was asked for this normal,
  // to the bit, under this shadow switch; else null.
  const LightAnswer* Find(int n, const LightDesc* light, const Point3& normal, BOOL shadowSwitch) const {
    if (n < 0 || n >= count_) return nullptr;
    const LightAnswer* a = Lights()[n].Answer();
    return a && a->light == light && a->shadow == shadowSwitch && SameBits(a->asked, normal) ? a : nullptr;
  }

 private:
  struct Free {
    void operator()(Zvr3LightDesc* p) const { ::operator delete(p); }
  };
  Zvr3LightDesc* Lights() { return heap_ ? heap_.get() : reinterpret_cast<Zvr3LightDesc*>(inline_); }
  const Zvr3LightDesc* Lights() const {
    return heap_ ? heap_.get() : reinterpret_cast<const Zvr3LightDesc*>(inline_);
  }

  int count_;
  alignas(Zvr3LightDesc) unsigned char inline_[sizeof(Zvr3LightDesc) * kInlineLights];
  std::unique_ptr<Zvr3LightDesc, Free> heap_;
};
