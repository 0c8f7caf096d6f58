/*
 * Generates a map's UVW coordinates. All settings live in one State, and every setter, Reset,
 * Clone and Load go through SetState. SetState clamps the state, records undo, rebuilds the UV
 * matrix through Assign and tells dependents. GetUV picks raw coordinates from the environment
 * direction, screen, a map channel or a position, then transforms them. MapUV adds noise, tiles
 * and works out filter widths, and the Eval functions sample a MapSampler at the result. Save and
 * Load write and read the whole state as one chunk in a fixed field order.
 */
#include "uvgen.h"

#include <algorithm>
#include <cmath>

#include "colorutil.h"
#include "hold.h"
#include "isave.h"

UVGen::~UVGen() = default;

namespace {

// The only chunk Load acts on; chunks with other IDs are opened, skipped and closed.
enum StdUVGenChunk : unsigned short {
  CHUNK_STDUV_STATE = 0x0100,
};

constexpr float kPi = 3.14159265358979f;
constexpr int kMaxNoiseLevels = 10;

// Brings a coordinate into the unit interval by the axis's tiling flags; false when the
// map does not repeat there and the coordinate is outside it.
bool Tile(float& c, int& tile, bool wrap, bool mirror) {
  // NaN and infinity are rejected before floor, so they never reach the int conversion.
  if (std::isnan(c) || std::isinf(c)) return false;
  // Tile index before folding: c = 2.3 gives tile 2.
  tile = int(std::floor(c));
  if (mirror) {
    // Mirroring has a period of 2. For c = 1.4, t = 1.4 and c becomes 0.6. For c = 2.3, t = 0.3
    // and c stays 0.3.
    float t = c - 2.0f * std::floor(c * 0.5f);  // 0..2
    c = t <= 1.0f ? t : 2.0f - t;
    return true;
  }
  if (wrap) {
    // Wrapping keeps the fraction, so -0.25 becomes 0.75.
    c -= std::floor(c);
    return true;
  }
  // Without either flag there is no tile index, and the range 0..1 is inclusive at both ends.
  tile = 0;
  return c >= 0.0f && c <= 1.0f;
}

// Rotates the components so the chosen axis's plane lands in x and y: axis 1 gives (y, z, x), axis
// 2 gives (z, x, y), and any other value keeps xyz.
Point3 AxisPlane(const Point3& p, int axis) {
  switch (axis) {
    case 1: return Point3(p.y, p.z, p.x);
    case 2: return Point3(p.z, p.x, p.y);
    default: return p;
  }
}

}  // namespace

// Undo of any change: the whole state before and after.
class StdUVGenRestore : public RestoreObj {
 public:
  // Holds a weak handle, so an undo record that outlives its generator does nothing. after_ only
  // matters once Restore has captured it.
  StdUVGenRestore(StdUVGen* gen, const StdUVGen::State& before)
      : gen_(gen->WeakSelf()), before_(before), after_(before) {}
  void Restore(int isUndo) override {
    if (StdUVGen* g = Gen()) {
      // The state at undo time is captured here, so Redo can put it back.
      after_ = g->s_;
      Apply(g, before_);
    }
  }
  void Redo() override {
    if (StdUVGen* g = Gen()) Apply(g, after_);
  }
  MSTR Description() override { return _T("UVW coordinates"); }

 private:
  StdUVGen* Gen() { return *gen_ ? static_cast<StdUVGen*>(*gen_) : nullptr; }
  // Goes through Assign rather than SetState, so undoing records no new undo and re-clamps
  // nothing.
  static void Apply(StdUVGen* g, const StdUVGen::State& s) {
    g->Assign(s);
    g->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }

  std::shared_ptr<ReferenceMaker*> gen_;
  StdUVGen::State before_, after_;
};

// Builds uvTM_ from the default state, so the matrix matches s_ before any setter runs.
StdUVGen::StdUVGen() { Assign(s_); }
StdUVGen::~StdUVGen() = default;

UVGen* GetNewDefaultUVGen() { return new StdUVGen(); }

// ---------------------------------------------------------------------------------------
// settings

void StdUVGen::SetState(const State& state) {
  // Works on a copy, so the clamps leave the caller's state alone.
  State s = state;
  // Channel numbers index channel sets; the noise sums a bounded number of octaves.
  s.mapChannel = std::clamp(s.mapChannel, 0, MAX_MESHMAPS - 1);
  s.noiseLev = std::clamp(s.noiseLev, 1, kMaxNoiseLevels);
  // An unchanged state makes no undo record and no notification.
  if (s == s_) return;
  // The record is made before Assign, while s_ still holds the old state.
  if (theHold.Holding()) theHold.Put(new StdUVGenRestore(this, s_));
  Assign(s);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

// Each setter copies s_, changes one field and passes the copy through SetState. Every change is
// therefore clamped, undoable and notified.
#define STDUV_SETTER(Name, Type, field) \
  void StdUVGen::Name(Type v) {         \
    State s = s_;                       \
    s.field = v;                        \
    SetState(s);                        \
  }
// The time argument is ignored; the value is set for all times.
#define STDUV_TIMED_SETTER(Name, Type, field) \
  void StdUVGen::Name(Type v, TimeValue) {    \
    State s = s_;                             \
    s.field = v;                              \
    SetState(s);                              \
  }

STDUV_SETTER(SetCoordMapping, int, coordMapping)
STDUV_TIMED_SETTER(SetUOffs, float, uOffs)
STDUV_TIMED_SETTER(SetVOffs, float, vOffs)
STDUV_TIMED_SETTER(SetUScl, float, uScl)
STDUV_TIMED_SETTER(SetVScl, float, vScl)
STDUV_TIMED_SETTER(SetUAng, float, uAng)
STDUV_TIMED_SETTER(SetVAng, float, vAng)
STDUV_TIMED_SETTER(SetWAng, float, wAng)
STDUV_TIMED_SETTER(SetBlur, float, blur)
STDUV_TIMED_SETTER(SetBlurOffs, float, blurOffs)
STDUV_TIMED_SETTER(SetNoiseAmt, float, noiseAmt)
STDUV_TIMED_SETTER(SetNoiseSize, float, noiseSize)
STDUV_TIMED_SETTER(SetNoiseLev, int, noiseLev)
STDUV_TIMED_SETTER(SetNoisePhs, float, noisePhs)
STDUV_SETTER(SetTextureTiling, int, tiling)
STDUV_SETTER(SetMapChannel, int, mapChannel)
STDUV_SETTER(SetSymFlags, int, symFlags)
STDUV_SETTER(SetHideMapBackFlag, int, hideMapBack)
STDUV_SETTER(SetUVWSource, int, uvwSource)
STDUV_SETTER(SetSlotType, int, slotType)
STDUV_SETTER(SetAxis, int, axis)
STDUV_SETTER(SetClipFlag, int, clip)

#undef STDUV_SETTER
#undef STDUV_TIMED_SETTER

void StdUVGen::SetFlag(int mask, int on) {
  State s = s_;
  // Example: flags 0b0101 with mask 0b0010 and on set gives 0b0111; with on clear it gives 0b0101.
  s.flags = on ? (s.flags | mask) : (s.flags & ~mask);
  SetState(s);
}

void StdUVGen::Reset() { SetState(State()); }

// ---------------------------------------------------------------------------------------
// reference target

ReferenceTarget* StdUVGen::Clone(RemapDir& remap) {
  auto* g = new StdUVGen();
  {
    // Setting up the copy is kept out of the undo stack.
    HoldSuspend suspend;
    g->SetName(GetName());
    // If s_ equals the default state, SetState returns early; the constructor has already built
    // the matching matrix.
    g->SetState(s_);
  }
  BaseClone(this, g, remap);
  return g;
}

IOResult StdUVGen::Save(ISave* isave) {
  // 11 ints, then 12 floats. Load reads them in the same order, so any field added here must be
  // added to both lists at the same place.
  isave->BeginChunk(CHUNK_STDUV_STATE);
  const State& s = s_;
  for (int v : {s.coordMapping, s.noiseLev, s.tiling, s.mapChannel, s.symFlags, s.hideMapBack,
                s.uvwSource, s.slotType, s.axis, s.clip, s.flags})
    isave->WriteValue(v);
  for (float v : {s.uOffs, s.vOffs, s.uScl, s.vScl, s.uAng, s.vAng, s.wAng, s.blur, s.blurOffs,
                  s.noiseAmt, s.noiseSize, s.noisePhs})
    isave->WriteValue(v);
  isave->EndChunk();
  return IO_OK;
}

IOResult StdUVGen::Load(ILoad* iload) {
  IOResult res = IO_OK;
  // Stops at the first read error or when no chunks remain. The error is returned to the caller.
  while (res == IO_OK && iload->OpenChunk() == IO_OK) {
    if (iload->CurChunkID() == CHUNK_STDUV_STATE) {
      State s;
      for (int* v : {&s.coordMapping, &s.noiseLev, &s.tiling, &s.mapChannel, &s.symFlags,
                     &s.hideMapBack, &s.uvwSource, &s.slotType, &s.axis, &s.clip, &s.flags})
        if (res == IO_OK) res = iload->ReadValue(*v);
      for (float* v : {&s.uOffs, &s.vOffs, &s.uScl, &s.vScl, &s.uAng, &s.vAng, &s.wAng,
                       &s.blur, &s.blurOffs, &s.noiseAmt, &s.noiseSize, &s.noisePhs})
        if (res == IO_OK) res = iload->ReadValue(*v);
      // A chunk that fails partway is dropped, leaving the current state untouched.
      if (res == IO_OK) {
        // Loading makes no undo record. SetState still clamps the loaded channel and noise levels.
        HoldSuspend suspend;
        SetState(s);
      }
    }
    iload->CloseChunk();
  }
  return res;
}

// ---------------------------------------------------------------------------------------
// mapping

void StdUVGen::Assign(const State& s) {
  s_ = s;
  // The matrix is built once per change, so TransformUV costs one point transform. The
  // translations by the centre around the chain make rotation and scale pivot on the map centre
  // (0.5, 0.5).
  const Point3 centre(0.5f, 0.5f, 0);
  // Coordinates turn against the map: a map turned counter-clockwise is read clockwise.
  uvTM_ = Matrix3::Translation(-centre) * Matrix3::RotateX(-s_.uAng) *
          Matrix3::RotateY(-s_.vAng) * Matrix3::RotateZ(-s_.wAng) *
          Matrix3::Translation(Point3(-s_.uOffs, -s_.vOffs, 0)) *
          Matrix3::Scale(Point3(s_.uScl, s_.vScl, 1)) * Matrix3::Translation(centre);
}

void StdUVGen::GetUVTransform(Matrix3& m) { m = uvTM_; }

Point3 StdUVGen::TransformUV(const Point3& uvw) const { return uvTM_.PointTransform(uvw); }

void StdUVGen::GetUV(ShadeContext& sc, Point3& uv, Point3& duv) {
  Point3 raw, draw;
  int channel = s_.mapChannel;
  // Environment coordinates apply only in environment slots. Any other slot uses the UVW source
  // below.
  bool env = s_.slotType == MAPSLOT_ENVIRON;
  if (env && s_.coordMapping == COORDMAP_SCREEN) {
    sc.ScreenUV(raw, draw);
  } else if (env && s_.coordMapping >= COORDMAP_SPHERE_ENV &&
             s_.coordMapping <= COORDMAP_SHRINK_ENV) {
    // around maps a view straight down -z to 0.5, the middle of the map, because atan2(0, 1) = 0.
    Point3 d = Normalize(sc.V());
    float around = 0.5f + std::atan2(d.x, -d.z) / (2 * kPi);
    if (s_.coordMapping == COORDMAP_SPHERE_ENV) {
      // The clamp keeps rounding from taking asin out of its domain. d.y = 1 gives asin(1) / pi =
      // 0.5, so v = 1.
      raw = Point3(around, 0.5f + std::asin(std::clamp(d.y, -1.0f, 1.0f)) / kPi, 0);
    } else if (s_.coordMapping == COORDMAP_CYLINDER_ENV) {
      // The cylinder's v is linear in height: d.y = -1 gives 0 and d.y = 1 gives 1.
      raw = Point3(around, 0.5f + 0.5f * d.y, 0);
    } else {
      // Shrink-wrap: the whole sphere of directions onto one disc, straight ahead at
      // its centre.
      float r = std::acos(std::clamp(-d.z, -1.0f, 1.0f)) / kPi;
      // r is 0 straight ahead and 1 straight behind, at the rim. a is the angle around the view
      // axis. Example: d = (1, 0, 0) gives r = 0.5 and a = 0, so raw = (0.75, 0.5).
      float a = std::atan2(d.y, d.x);
      raw = Point3(0.5f + 0.5f * r * std::cos(a), 0.5f + 0.5f * r * std::sin(a), 0);
    }
  } else {
    switch (s_.uvwSource) {
      case UVWSRC_VERTEX_COLOR:
        // Vertex colour is read as channel 0 and then handled like any channel.
        channel = 0;
        [[fallthrough]];
      case UVWSRC_CHANNEL:
        raw = sc.UVW(channel);
        draw = sc.DUVW(channel);
        break;
      case UVWSRC_OBJECT_XYZ:
        // Object-space position used as coordinates; AxisPlane picks which plane faces the map.
        raw = AxisPlane(sc.PObj(), s_.axis);
        draw = AxisPlane(sc.DPObj(), s_.axis);
        break;
      case UVWSRC_WORLD_XYZ:
        raw = AxisPlane(sc.PWorld(), s_.axis);
        draw = AxisPlane(sc.DP(), s_.axis);
        break;
      // An unknown source behaves like a map channel.
      default:
        raw = sc.UVW(channel);
        draw = sc.DUVW(channel);
        break;
    }
  }
  // The sphere, cylinder and shrink-wrap branches leave draw at zero, so their duv is zero.
  uv = TransformUV(raw);
  // The derivatives follow the tiling scale but not rotation or offset. Example: draw.x = 0.01 and
  // uScl = 2 give duv.x = 0.02.
  duv = Point3(std::fabs(draw.x * s_.uScl), std::fabs(draw.y * s_.vScl), std::fabs(draw.z));
}

bool StdUVGen::MapUV(ShadeContext& sc, float& u, float& v, float& du, float& dv) {
  Point3 uv, duv;
  GetUV(sc, uv, duv);
  if (s_.flags & UVGEN_FLAG_NOISE) {
    // The size has a floor of 1e-6 so the division below never divides by zero.
    float size = std::fabs(s_.noiseSize) > 1e-6f ? s_.noiseSize : 1e-6f;
    float phase = s_.noisePhs;
    // Animated noise moves the phase by the current time in seconds.
    if (s_.flags & UVGEN_FLAG_NOISE_ANIMATED) phase += float(TicksToSec(sc.CurTime()));
    Point3 q = uv / size;
    float nu = 0, nv = 0, scale = 1;
    // Each octave doubles the frequency and halves the weight. noiseLev = 3 sums scales 1, 2 and 4
    // with weights 1, 1/2 and 1/4.
    for (int l = 0; l < s_.noiseLev; ++l) {
      // The two different z offsets give u and v separate noise fields.
      nu += noise3(Point3(q.x, q.y, phase + 0.37f) * scale) / scale;
      nv += noise3(Point3(q.x, q.y, phase + 11.71f) * scale) / scale;
      scale *= 2;
    }
    uv.x += 0.1f * s_.noiseAmt * nu;
    uv.y += 0.1f * s_.noiseAmt * nv;
  }
  int tu = 0, tv = 0;
  // When either axis falls off an unrepeated map, MapUV returns false and the callers return zero.
  if (!Tile(uv.x, tu, s_.tiling & TILING_U_WRAP, s_.tiling & TILING_U_MIRROR)) return false;
  if (!Tile(uv.y, tv, s_.tiling & TILING_V_WRAP, s_.tiling & TILING_V_MIRROR)) return false;
  u = uv.x;
  v = uv.y;
  // Filter width is the derivative times blur plus blurOffs, never below 0. Example: duv.x = 0.02,
  // blur = 1 and blurOffs = 0.01 give du = 0.03.
  du = std::max(0.0f, duv.x * s_.blur + s_.blurOffs);
  dv = std::max(0.0f, duv.y * s_.blur + s_.blurOffs);
  (void)tu;
  (void)tv;
  return true;
}

AColor StdUVGen::EvalUVMap(ShadeContext& sc, MapSampler* sampler, bool filter) {
  float u, v, du, dv;
  // A null sampler or a point off the map gives transparent black.
  if (!sampler || !MapUV(sc, u, v, du, dv)) return AColor(0, 0, 0, 0);
  // The filtered sample is used only when the caller asks for it and the shade context allows it.
  return filter && sc.filterMaps ? sampler->SampleFilter(sc, u, v, du, dv)
                                 : sampler->Sample(sc, u, v);
}

float StdUVGen::EvalUVMapMono(ShadeContext& sc, MapSampler* sampler, bool filter) {
  float u, v, du, dv;
  if (!sampler || !MapUV(sc, u, v, du, dv)) return 0;
  return filter && sc.filterMaps ? sampler->SampleMonoFilter(sc, u, v, du, dv)
                                 : sampler->SampleMono(sc, u, v);
}

Point3 StdUVGen::EvalDeriv(ShadeContext& sc, MapSampler* sampler, bool filter) {
  float u, v, du, dv;
  if (!sampler || !MapUV(sc, u, v, du, dv)) return Point3(0, 0, 0);
  // Central differences a little wider than the filter, so a filtered map still slopes.
  float h = std::max({du, dv, 1e-3f});
  // The slope is measured with the same filtering choice the colour would use.
  bool f = filter && sc.filterMaps;
  auto mono = [&](float su, float sv) {
    return f ? sampler->SampleMonoFilter(sc, su, sv, du, dv) : sampler->SampleMono(sc, su, sv);
  };
  // Central differences over 2h. Example: h = 0.001 and samples 0.52 and 0.50 give a slope of 10.
  // z is always 0.
  return Point3((mono(u + h, v) - mono(u - h, v)) / (2 * h),
                (mono(u, v + h) - mono(u, v - h)) / (2 * h), 0);
}

void StdUVGen::GetBumpDP(ShadeContext& sc, Point3& dPdu, Point3& dPdv) {
  Point3 dP[3];
  // The channel rule matches MappingsRequired: vertex colour means channel 0. Only the u and v
  // derivatives are kept.
  sc.DPdUVW(dP, s_.uvwSource == UVWSRC_VERTEX_COLOR ? 0 : s_.mapChannel);
  dPdu = dP[0];
  dPdv = dP[1];
}

ULONG StdUVGen::Requirements(int) {
  // Environment slots need the screen or the view direction unless the mapping is explicit;
  // explicit mapping falls through to the UVW source.
  if (s_.slotType == MAPSLOT_ENVIRON) {
    if (s_.coordMapping == COORDMAP_SCREEN) return MAPREQ_SCREEN;
    if (s_.coordMapping != COORDMAP_EXPLICIT) return MAPREQ_VIEW;
  }
  switch (s_.uvwSource) {
    case UVWSRC_OBJECT_XYZ:
    case UVWSRC_WORLD_XYZ: return MAPREQ_POSITION;
    default: return MAPREQ_UV;
  }
}

void StdUVGen::MappingsRequired(int subMtlNum, MapChannelSet& mapreq, MapChannelSet&) {
  // Only UV-based mappings ask for a channel; position and view mappings need none.
  if (!(Requirements(subMtlNum) & MAPREQ_UV)) return;
  mapreq.set(s_.uvwSource == UVWSRC_VERTEX_COLOR ? 0 : s_.mapChannel);
}
