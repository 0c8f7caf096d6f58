/*
 * Implements the host's texture maps. The Texmap base answers mapping questions through its UV
 * generator and gathers requirements over the whole sub-map tree. Checker and ImageMap give a
 * colour at (u, v) through Sample, and StdCubic renders six cube faces per node and looks
 * reflections up in them. Each map writes its own chunks plus a base-data chunk, and reads them
 * back in a chunk loop that passes over IDs it does not know. RegisterHostMapClasses hands the
 * registry static descriptors for these maps and for the curve control, reference container and UV
 * generator classes.
 */
#include "hostmaps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "classdesc.h"
#include "host_classdesc.h"
#include "curve.h"
#include "hold.h"
#include "wide_text.h"
#include "isave.h"
#include "refcontainer.h"
#include <stb/stb_image.h>

// ---------------------------------------------------------------------------------------
// texture-map base

float Texmap::EvalMono(ShadeContext& sc) {
  // The mono value is the plain mean of red, green and blue, with alpha left out: (0.3, 0.6, 0.9)
  // gives 0.6.
  AColor c = EvalColor(sc);
  return (c.r + c.g + c.b) / 3.0f;
}

// Without a UV generator each query falls back to a fixed answer: channel 1, source 0, wrapping in
// both U and V, the texture slot, an identity transform and no requirements.
int Texmap::GetMapChannel() { return GetTheUVGen() ? GetTheUVGen()->GetMapChannel() : 1; }
int Texmap::GetUVWSource() { return GetTheUVGen() ? GetTheUVGen()->GetUVWSource() : 0; }
int Texmap::GetTextureTiling() {
  return GetTheUVGen() ? GetTheUVGen()->GetTextureTiling() : TILING_U_WRAP | TILING_V_WRAP;
}
int Texmap::GetSlotType() {
  return GetTheUVGen() ? GetTheUVGen()->GetSlotType() : MAPSLOT_TEXTURE;
}

void Texmap::GetUVTransform(Matrix3& uvtrans) {
  if (UVGen* g = GetTheUVGen())
    g->GetUVTransform(uvtrans);
  else
    uvtrans.IdentityMatrix();
}

ULONG Texmap::LocalRequirements(int subMtlNum) {
  return GetTheUVGen() ? GetTheUVGen()->Requirements(subMtlNum) : 0;
}

void Texmap::LocalMappingsRequired(int subMtlNum, MapChannelSet& mapreq,
                                   MapChannelSet& bumpreq) {
  if (UVGen* g = GetTheUVGen()) g->MappingsRequired(subMtlNum, mapreq, bumpreq);
}

namespace {

// Calls visit for the map and each switched-on sub-map below it, each map once: maps may
// share sub-maps, and a walk of every path would take exponential time. Its own stack:
// chains from files can be deep.
template <class Visit>
void ForMapTreeOnce(Texmap* root, Visit visit) {
  // The root is dereferenced without a check, so it must not be null.
  std::vector<Texmap*> stack{root};
  std::unordered_set<Texmap*> seen;
  while (!stack.empty()) {
    Texmap* map = stack.back();
    stack.pop_back();
    // A shared sub-map can be pushed once per parent, but it is skipped here after its first
    // visit.
    if (!seen.insert(map).second) continue;
    visit(map);
    // Sub-maps are pushed from the highest index down, so index 0 is popped and visited first.
    for (int i = map->NumSubTexmaps() - 1; i >= 0; --i)
      if (Texmap* sub = map->GetSubTexmap(i); sub && map->SubTexmapOn(i)) stack.push_back(sub);
  }
}

}  // namespace

ULONG Texmap::Requirements(int subMtlNum) {
  ULONG req = 0;
  // The requirement flags of the whole tree are combined by OR, starting from none.
  ForMapTreeOnce(this, [&](Texmap* map) { req |= map->LocalRequirements(subMtlNum); });
  return req;
}

void Texmap::MappingsRequired(int subMtlNum, MapChannelSet& mapreq, MapChannelSet& bumpreq) {
  // The two sets are not cleared first, so the caller gets the union of what they held and what
  // each visited map adds.
  ForMapTreeOnce(this, [&](Texmap* map) { map->LocalMappingsRequired(subMtlNum, mapreq, bumpreq); });
}

namespace {

enum MapChunk : unsigned short {
  CHUNK_CHECKER_COLORS = 0x0100,
  CHUNK_IMAGE_FILE = 0x0200,  // file name, UTF-16
  CHUNK_IMAGE_SLASHED = 0x0201,  // empty: the scene wrote the name with forward slashes
  CHUNK_CUBIC_SIZE = 0x0300,  // face size, int
  // The effects channel; only when set, so files of maps without one stay as they were.
  CHUNK_BASE_DATA = 0x0400,
};

// Bump of a map through its UV generator's slope of the mono value.
Point3 BumpThroughUVGen(UVGen* g, ShadeContext& sc, MapSampler* sampler) {
  // No generator means no bump. d.x and d.y are the slopes of the mono value along u and v, and
  // they weight the surface tangents dPdu and dPdv; d.z is not used.
  if (!g) return Point3(0, 0, 0);
  Point3 d = g->EvalDeriv(sc, sampler, true);
  Point3 dPdu, dPdv;
  g->GetBumpDP(sc, dPdu, dPdv);
  return dPdu * d.x + dPdv * d.y;
}

// Makes sure a map has a UV generator in reference 0, without undo.
void GiveUVGen(ReferenceMaker* map, UVGen* current) {
  // An existing generator is reset in place. A missing one is created with undo suspended, so
  // building a map leaves no undo record.
  if (current) {
    current->Reset();
    return;
  }
  HoldSuspend suspend;
  map->ReplaceReference(0, GetNewDefaultUVGen());
}

// Files larger than this are not taken for images.
constexpr long kMaxImageFileBytes = 256L << 20;

bool ReadWholeFile(const MSTR& path, std::vector<unsigned char>& bytes) {
  if (path.empty()) return false;
  // Fails on an empty path, a file that cannot be opened, a failed seek or tell, an empty file, a
  // file over the cap, or a short read. Once the file is opened, every path closes it.
  FILE* f = _tfopen(path.c_str(), _T("rb"));
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  // The cap also keeps the later int(bytes.size()) handed to stb_image within range.
  ok = ok && size > 0 && size <= kMaxImageFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(size_t(size));
    ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  }
  std::fclose(f);
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// maps over (u, v)

AColor UVMappedTexmap::EvalColor(ShadeContext& sc) {
  // Both colour paths need a generator and a pattern; otherwise they give transparent black.
  return uvGen_ && HasPattern() ? uvGen_->EvalUVMap(sc, &sampler_, true) : AColor(0, 0, 0, 0);
}

float UVMappedTexmap::EvalMono(ShadeContext& sc) {
  return uvGen_ && HasPattern() ? uvGen_->EvalUVMapMono(sc, &sampler_, true) : 0.0f;
}

Point3 UVMappedTexmap::EvalNormalPerturb(ShadeContext& sc) {
  // BumpThroughUVGen checks the generator itself, so only the pattern is tested here.
  return HasPattern() ? BumpThroughUVGen(uvGen_, sc, &sampler_) : Point3(0, 0, 0);
}

// ---------------------------------------------------------------------------------------
// checker

Checker::Checker() {
  SetName(_T("Checker"));
  Reset();
}
Checker::~Checker() = default;

void Checker::Reset() {
  color0_ = Color(0, 0, 0);
  color1_ = Color(1, 1, 1);
  // The colours go back to black and white, and the UV generator is reset or created.
  GiveUVGen(this, uvGen_);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void Checker::SetColor(int i, const Color& c) {
  // Indices other than 0 and 1 are ignored, and nothing is notified.
  if (i != 0 && i != 1) return;
  (i == 0 ? color0_ : color1_) = c;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

AColor Checker::Sample(float u, float v) {
  // Cells are half a unit wide: u = 0.7 and v = 0.2 give floor(1.4) + floor(0.4) = 1, which is
  // odd, so color1_. The result is always opaque.
  long long cell = (long long)std::floor(u * 2.0f) + (long long)std::floor(v * 2.0f);
  return AColor(cell & 1 ? color1_ : color0_, 1.0f);
}

ReferenceTarget* Checker::Clone(RemapDir& remap) {
  auto* m = new Checker();
  m->SetName(GetName());
  m->color0_ = color0_;
  m->color1_ = color1_;
  m->SetGBufID(GetGBufID());
  {
    HoldSuspend suspend;
    // The constructor already gave the copy a default generator. Reference 0 is replaced by the
    // remap's clone of this one's, with undo suspended, and BaseClone runs last.
    m->ReplaceReference(0, remap.CloneRef(uvGen_));
  }
  BaseClone(this, m, remap);
  return m;
}

IOResult Checker::Save(ISave* isave) {
  isave->BeginChunk(CHUNK_CHECKER_COLORS);
  // Writes six floats: r, g, b of color0_, then of color1_.
  for (const Color& c : {color0_, color1_})
    for (float v : {c.r, c.g, c.b}) isave->WriteValue(v);
  isave->EndChunk();
  SaveChannelChunk(isave, CHUNK_BASE_DATA);
  return IO_OK;
}

IOResult Checker::Load(ILoad* iload) {
  IOResult res = IO_OK;
  while (res == IO_OK && iload->OpenChunk() == IO_OK) {
    if (iload->CurChunkID() == CHUNK_CHECKER_COLORS) {
      Color c[2];
      for (Color& k : c)
        for (float* v : {&k.r, &k.g, &k.b})
          if (res == IO_OK) res = iload->ReadValue(*v);
      // The colours are taken only when all six floats were read, so a short chunk leaves both as
      // they were.
      if (res == IO_OK) {
        color0_ = c[0];
        color1_ = c[1];
      }
    } else if (iload->CurChunkID() == CHUNK_BASE_DATA) {
      res = LoadBaseData(iload);
    }
    iload->CloseChunk();
  }
  return res;
}

// ---------------------------------------------------------------------------------------
// image map

ImageMap::ImageMap() {
  SetName(_T("Image"));
  Reset();
}
ImageMap::~ImageMap() = default;

void ImageMap::Reset() {
  // The file name and loaded pixels are kept; only the generator is reset.
  GiveUVGen(this, uvGen_);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void ImageMap::SetMapName(const TCHAR* name) {
  MSTR n = name ? name : _T("");
  // Setting the same name keeps the loaded pixels. A new name drops them, so the next LoadMapFiles
  // reads the new file. A null name counts as empty.
  if (n == fileName_) return;
  fileName_ = n;
  pixels_.clear();
  width_ = height_ = 0;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

int ImageMap::LoadMapFiles(TimeValue) {
  // Returns 1 at once while pixels are held. Otherwise it asks stb_image for four channels per
  // pixel, whatever the file holds, and returns 0 on any failure. A decoded image of zero size
  // leaves the map unloaded.
  if (IsLoaded()) return 1;
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(fileName_, bytes)) return 0;
  int w = 0, h = 0, comp = 0;
  unsigned char* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &comp, 4);
  if (!data) return 0;
  if (w > 0 && h > 0) {
    // Rows are stored RGBA, top row first; the size_t products keep w * h * 4 from overflowing
    // int.
    pixels_.assign(data, data + size_t(w) * size_t(h) * 4);
    width_ = w;
    height_ = h;
  }
  stbi_image_free(data);
  return IsLoaded() ? 1 : 0;
}

// Needs a loaded image, because width_ or height_ of zero would divide by zero in the wrap.
AColor ImageMap::Pixel(float u, float v) const {
  // Pixel centres sit at half steps; the image repeats across its edges.
  float x = u * width_ - 0.5f, y = (1.0f - v) * height_ - 0.5f;
  float fx = std::floor(x), fy = std::floor(y);
  float ax = x - fx, ay = y - fy;
  auto at = [&](long long px, long long py) {
    // The double modulo wraps negative indices: px = -1 with width_ 4 gives ((-1 % 4) + 4) % 4 =
    // 3, the last column.
    int ix = int(((px % width_) + width_) % width_);
    int iy = int(((py % height_) + height_) % height_);
    const unsigned char* p = &pixels_[(size_t(iy) * width_ + ix) * 4];
    return AColor(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
  };
  long long x0 = (long long)fx, y0 = (long long)fy;
  AColor c00 = at(x0, y0), c10 = at(x0 + 1, y0), c01 = at(x0, y0 + 1), c11 = at(x0 + 1, y0 + 1);
  AColor top = c00 * (1 - ax) + c10 * ax, bottom = c01 * (1 - ax) + c11 * ax;
  return top * (1 - ay) + bottom * ay;
}

AColor ImageMap::Sample(float u, float v) {
  // Non-finite coordinates are turned away before Pixel converts them to integers. An unloaded map
  // gives transparent black.
  if (!IsLoaded() || !std::isfinite(u) || !std::isfinite(v)) return AColor(0, 0, 0, 0);
  return Pixel(u, v);
}

ReferenceTarget* ImageMap::Clone(RemapDir& remap) {
  auto* m = new ImageMap();
  m->SetName(GetName());
  m->fileName_ = fileName_;
  m->slashed_ = slashed_;
  m->shown_ = shown_;
  // The pixels are copied, so the copy needs no reload.
  m->pixels_ = pixels_;
  m->width_ = width_;
  m->height_ = height_;
  m->SetGBufID(GetGBufID());
  {
    HoldSuspend suspend;
    m->ReplaceReference(0, remap.CloneRef(uvGen_));
  }
  BaseClone(this, m, remap);
  return m;
}

IOResult ImageMap::Save(ISave* isave) {
  isave->BeginChunk(CHUNK_IMAGE_FILE);
  // The name is written in UTF-16 as StoredFileName returns it, and this write's result is what
  // Save returns.
  IOResult res = isave->WriteWString(WideOfText(isave->StoredFileName(fileName_)).c_str());
  isave->EndChunk();
  // Only when so: files of maps named with backslashes stay as they were.
  if (slashed_) {
    isave->BeginChunk(CHUNK_IMAGE_SLASHED);
    isave->EndChunk();
  }
  SaveChannelChunk(isave, CHUNK_BASE_DATA);
  return res;
}

IOResult ImageMap::Load(ILoad* iload) {
  IOResult res = IO_OK;
  std::wstring stored;
  // Cleared first, because only the presence of the marker chunk sets the flag.
  slashed_ = false;
  while (res == IO_OK && iload->OpenChunk() == IO_OK) {
    if (iload->CurChunkID() == CHUNK_IMAGE_FILE) {
      res = iload->ReadWString(stored);
      // Goes through SetMapName, so a changed name drops any pixels held.
      if (res == IO_OK) SetMapName(iload->LoadedFileName(TextOfWide(stored)).c_str());
    } else if (iload->CurChunkID() == CHUNK_IMAGE_SLASHED) {
      slashed_ = true;
    } else if (iload->CurChunkID() == CHUNK_BASE_DATA) {
      res = LoadBaseData(iload);
    }
    iload->CloseChunk();
  }
  // shown_ stays empty unless the marker chunk was read and every chunk loaded.
  shown_ = MSTR();
  if (res == IO_OK && slashed_) {
    // The stored part in the scene's separator, after the folder as the file was named.
    std::replace(stored.begin(), stored.end(), L'\\', L'/');
    shown_ = iload->LoadedFileName(TextOfWide(stored));
  }
  return res;
}

// ---------------------------------------------------------------------------------------
// reflect/refract

StdCubic::StdCubic() = default;
StdCubic::~StdCubic() = default;

// Clamped to 1..4096: 0 becomes 1 and 10000 becomes 4096. Load goes through here too, so a file
// cannot ask for larger faces.
void StdCubic::SetSize(int size) { size_ = std::clamp(size, 1, 4096); }

ReferenceTarget* StdCubic::Clone(RemapDir& remap) {
  auto* m = new StdCubic();
  m->SetName(GetName());
  // The rendered views are not copied, so the copy shows black until its own BuildMaps.
  m->size_ = size_;
  m->SetGBufID(GetGBufID());
  BaseClone(this, m, remap);
  return m;
}

IOResult StdCubic::Save(ISave* isave) {
  isave->BeginChunk(CHUNK_CUBIC_SIZE);
  isave->WriteValue(size_);
  isave->EndChunk();
  SaveChannelChunk(isave, CHUNK_BASE_DATA);
  return IO_OK;
}

IOResult StdCubic::Load(ILoad* iload) {
  IOResult res = IO_OK;
  while (res == IO_OK && iload->OpenChunk() == IO_OK) {
    if (iload->CurChunkID() == CHUNK_CUBIC_SIZE) {
      int size = 0;
      res = iload->ReadValue(size);
      if (res == IO_OK) SetSize(size);
    } else if (iload->CurChunkID() == CHUNK_BASE_DATA) {
      res = LoadBaseData(iload);
    }
    iload->CloseChunk();
  }
  return res;
}

void StdCubic::Reset() {
  views_.clear();
  size_ = 100;
}

void StdCubic::FaceView(int face, const Point3& centre, ViewParams& vp) {
  static const Point3 kLook[kFaces] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                       {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
  // A face out of range takes the nearest end face.
  face = std::clamp(face, 0, kFaces - 1);
  const Point3 look = kLook[face];
  // The four side faces use +z as up and the two z faces use +y, so up is never parallel to the
  // look direction.
  const Point3 up = face >= kPosZ ? Point3(0, 1, 0) : Point3(0, 0, 1);
  // Camera space: x right, y up, the view along -z.
  const Matrix3 camToWorld(CrossProd(look, up), up, -look, centre);
  vp.affineTM = Inverse(camToWorld);
  vp.projType = PROJ_PERSPECTIVE;
  // A field of view of a quarter turn in radians, so the six faces together cover every direction.
  vp.fov = 1.5707964f;
}

// Ties go to x, then y, then z: (1, 1, 0) gives kPosX, and so does the zero vector.
int StdCubic::FaceOf(const Point3& d) {
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  if (ax >= ay && ax >= az) return d.x < 0.0f ? kNegX : kPosX;
  if (ay >= az) return d.y < 0.0f ? kNegY : kPosY;
  return d.z < 0.0f ? kNegZ : kPosZ;
}

int StdCubic::BuildMaps(TimeValue, RenderMapsContext& rmc) {
  ViewParams frameView;
  rmc.GetCurrentViewParams(frameView);
  const Box3 box = rmc.ObjectSpaceBoundingBox();
  const Matrix3 tm = rmc.ObjectToWorldTM();
  // Centred on the world centre of the node's bounding box, or on the node's position when the box
  // is empty.
  const Point3 centre = box.IsEmpty() ? tm.GetTrans() : tm.PointTransform(box.Center());
  SubRendParams srp;
  // Each face is rendered square at size_ pixels from the frame's view, with only the transform,
  // projection and field of view replaced.
  srp.devWidth = srp.devHeight = size_;
  srp.devAspect = 1.0f;
  // Rendered aside: samples shaded meanwhile (this map's other nodes among them) read the
  // views of the last build.
  NodeViews fresh;
  fresh.node = rmc.NodeRenderID();
  int ok = 1;
  for (int face = 0; face < kFaces; ++face) {
    ViewParams vp = frameView;
    FaceView(face, centre, vp);
    fresh.worldToCam[face] = vp.affineTM;
    if (!rmc.Render(&fresh.faces[face], vp, srp)) {
      // A failed face is left empty and makes the result 0; the faces that did render are still
      // kept.
      fresh.faces[face] = Bitmap();
      ok = 0;
    }
  }
  // Views are keyed by node render ID; a new build replaces the earlier set for the same node.
  for (NodeViews& v : views_)
    if (v.node == fresh.node) {
      v = std::move(fresh);
      return ok;
    }
  views_.push_back(std::move(fresh));
  return ok;
}

const StdCubic::NodeViews* StdCubic::Find(int nodeRenderID) const {
  for (const NodeViews& v : views_)
    if (v.node == nodeRenderID) return &v;
  return nullptr;
}

const Bitmap* StdCubic::GetView(int nodeRenderID, int face) const {
  const NodeViews* v = Find(nodeRenderID);
  // Gives null for an unknown node, a face out of range or an empty bitmap.
  if (!v || face < 0 || face >= kFaces || v->faces[face].IsEmpty()) return nullptr;
  return &v->faces[face];
}

AColor StdCubic::EvalColor(ShadeContext& sc) {
  const NodeViews* views = Find(sc.NodeID());
  if (!views) return AColor(0, 0, 0, 0);
  const Point3 dir = sc.VectorTo(sc.ReflectVector(), REF_WORLD);
  const int face = FaceOf(dir);
  const Bitmap& bm = views->faces[face];
  if (bm.IsEmpty()) return AColor(0, 0, 0, 0);
  // Through the face's own screen mapping (90 degrees: the scale is half the size).
  const Point3 p = views->worldToCam[face].VectorTransform(dir);
  // Only directions in front of the face's camera (negative z) are looked up.
  if (!(p.z < 0.0f)) return AColor(0, 0, 0, 0);
  const float half = bm.Width() * 0.5f;
  // With half = 50, the direction straight along the view, p = (0,0,-1), lands at (50, 50), the
  // centre. The signs send camera right to the right and camera up toward row 0.
  const float sx = -half * p.x / p.z + half;
  const float sy = half * p.y / p.z + bm.Height() * 0.5f;
  // Points past the face edge are clamped to the border pixel.
  const int x = std::clamp(int(std::floor(sx)), 0, bm.Width() - 1);
  const int y = std::clamp(int(std::floor(sy)), 0, bm.Height() - 1);
  const AColor c = bm.GetPixelColor(x, y);
  // The bitmap's alpha is dropped; the reflection is always opaque.
  return AColor(c.r, c.g, c.b, 1.0f);
}

Texmap* NewDefaultStdCubic() { return new StdCubic(); }

// ---------------------------------------------------------------------------------------
// class descriptors

static Animatable* MakeCurveControl() { return NewCurveControl(); }

void RegisterHostMapClasses(ClassRegistry& registry) {
  // The curve control is made from either superclass; only one descriptor carries the
  // internal name, so that a lookup by name is unambiguous.
  static HostClassDesc curveMaker(REF_MAKER_CLASS_ID, CURVE_CONTROL_CLASS_ID, _T("Curve Control"),
                                 nullptr, MakeCurveControl);
  static HostClassDesc curveTarget(REF_TARGET_CLASS_ID, CURVE_CONTROL_CLASS_ID,
                                  _T("Curve Control"), _T("CurveControl"), MakeCurveControl);
  static HostClassDesc uvGen(UVGEN_CLASS_ID, STDUVGEN_CLASS_ID, _T("UVW Coordinates"),
                            _T("StdUVGen"), MakeHostObject<StdUVGen>);
  static HostClassDesc checker(TEXMAP_CLASS_ID, CHECKER_CLASS_ID, _T("Checker"), _T("Checker"),
                              MakeHostObject<Checker>);
  static HostClassDesc image(TEXMAP_CLASS_ID, IMAGEMAP_CLASS_ID, _T("Image File"), _T("ImageMap"),
                            MakeHostObject<ImageMap>);
  static HostClassDesc container(REF_TARGET_CLASS_ID, REFTARGET_CONTAINER_CLASS_ID,
                                _T("Reference Container"), _T("RefTargetContainer"),
                                MakeHostObject<RefTargetContainer>);
  static HostClassDesc cubic(TEXMAP_CLASS_ID, STDCUBIC_CLASS_ID, _T("Reflect/Refract"),
                            _T("ReflectRefract"), MakeHostObject<StdCubic>);
  // The descriptors are function statics, so every call hands the registry the same seven objects.
  for (HostClassDesc* d : {&curveMaker, &curveTarget, &uvGen, &checker, &image, &container, &cubic})
    registry.Add(d);
}
