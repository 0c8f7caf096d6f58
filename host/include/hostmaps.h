// The host's own texture maps, for scenes and tests: a checker and an image file, both
// evaluated through their UV generator (reference 0), and a reflect/refract map.
#pragma once

#include "mtl.h"
#include "render.h"
#include "uvgen.h"
#include <utility>
#include <vector>

constexpr Class_ID CHECKER_CLASS_ID(0x5A480101, 0);
constexpr Class_ID IMAGEMAP_CLASS_ID(0x5A480102, 0);

// A map whose look is a pattern over (u, v), placed through its UV generator (reference 0).
class HOSTAPI UVMappedTexmap : public Texmap {
 public:
  // reference maker
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? uvGen_ : nullptr; }
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  MSTR SubAnimName(int i) override { return i == 0 ? _T("Coordinates") : MSTR(); }

  // texture map: transparent black while there is no pattern to sample
  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;
  UVGen* GetTheUVGen() override { return uvGen_; }

 protected:
  void SetReference(int i, RefTargetHandle target) override {
    auto* uv = dynamic_cast<UVGen*>(target);
    if (i == 0 && (!target || uv)) uvGen_ = uv;
  }
  // The pattern at (u, v); called from the renderer's threads.
  virtual AColor Sample(float u, float v) = 0;
  virtual bool HasPattern() { return true; }

  UVGen* uvGen_ = nullptr;

 private:
  class Sampler : public MapSampler {
   public:
    explicit Sampler(UVMappedTexmap* map) : map_(map) {}
    AColor Sample(ShadeContext&, float u, float v) override { return map_->Sample(u, v); }
    AColor SampleFilter(ShadeContext&, float u, float v, float, float) override {
      return map_->Sample(u, v);
    }

   private:
    UVMappedTexmap* map_;
  };
  Sampler sampler_{this};
};

// Two colours in a 2 x 2 pattern over each tile: colour 0 where floor(2u) + floor(2v) is
// even (so at the tile's lower left quarter), colour 1 elsewhere.
class HOSTAPI Checker : public UVMappedTexmap {
 public:
  Checker();
  ~Checker() override;
  Class_ID ClassID() override { return CHECKER_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Checker"); }

  Color GetColor(int i) { return i == 1 ? color1_ : color0_; }
  // Tells the dependents; ignored for i other than 0 and 1.
  void SetColor(int i, const Color& c);

  // reference maker
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // reference target
  ReferenceTarget* Clone(RemapDir& remap) override;

  // material base
  void Reset() override;

 protected:
  AColor Sample(float u, float v) override;

 private:
  Color color0_{0, 0, 0};
  Color color1_{1, 1, 1};
};

// An image read from a PNG, JPEG, BMP or TGA file (of at most 256 MiB) by LoadMapFiles.
// Until a file has been loaded, and after a failed load, the map is transparent black.
class HOSTAPI ImageMap : public UVMappedTexmap {
 public:
  ImageMap();
  ~ImageMap() override;
  Class_ID ClassID() override { return IMAGEMAP_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Image File"); }

  const MSTR& GetMapName() const { return fileName_; }
  // A new name drops the loaded image; the next LoadMapFiles reads the file.
  void SetMapName(const TCHAR* name);
  // The scene wrote the name with forward slashes: scene files keep that, and a loaded one
  // shows its name so (the system takes either).
  void SetSlashed(bool slashed) { slashed_ = slashed; }
  // The name for messages, as the user wrote it.
  const MSTR& ShownName() const { return shown_.empty() ? fileName_ : shown_; }
  bool IsLoaded() const { return width_ > 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // reference maker
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // reference target
  ReferenceTarget* Clone(RemapDir& remap) override;

  // material base
  void Reset() override;

  // texture map
  // 0 when the file is missing or is no image the map can read.
  int LoadMapFiles(TimeValue t) override;

 protected:
  AColor Sample(float u, float v) override;
  bool HasPattern() override { return IsLoaded(); }

 private:
  // Bilinear lookup; v = 1 is the image's top row.
  AColor Pixel(float u, float v) const;

  MSTR fileName_;
  bool slashed_ = false;
  MSTR shown_;  // a loaded name in the separator the scene wrote; empty: fileName_
  // RGBA, 8 bits a channel, rows from the top.
  std::vector<unsigned char> pixels_;
  int width_ = 0, height_ = 0;
};

constexpr Class_ID STDCUBIC_CLASS_ID(0x5A480103, 0);

// The host's reflect/refract map, a cube map. Before each frame it renders, for every node
// that carries it, six square views of 90 degrees from the centre of the node's bounding box
// along the world axes (the node itself left out); a sample looks its reflected view
// direction up in them, so the surface shows the scene around it as a mirror would.
class HOSTAPI StdCubic : public Texmap {
 public:
  // Cube faces, by the world direction their view looks along.
  enum { kPosX, kNegX, kPosY, kNegY, kPosZ, kNegZ, kFaces };

  StdCubic();
  ~StdCubic() override;
  Class_ID ClassID() override { return STDCUBIC_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Reflect/Refract"); }

  // Width and height of each face view in pixels (1 .. 4096; 100 by default).
  int GetSize() const { return size_; }
  void SetSize(int size);

  // reference maker
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // reference target
  ReferenceTarget* Clone(RemapDir& remap) override;

  // material base
  void Reset() override;
  int BuildMaps(TimeValue t, RenderMapsContext& rmc) override;

  // texture map: opaque; transparent black for a node without views
  AColor EvalColor(ShadeContext& sc) override;
  ULONG LocalRequirements(int subMtlNum) override { return 0; }

  // The view of cube face `face` seen from centre: perspective, 90 degrees, looking along
  // the face's world axis (up is world +Z for the side faces, +Y for the top and bottom).
  // Only affineTM, projType and fov are set.
  static void FaceView(int face, const Point3& centre, ViewParams& vp);
  // The face whose view holds world direction dir (its largest component; of equal ones,
  // x before y before z).
  static int FaceOf(const Point3& dir);
  // A face's image rendered for a node in the last frame; null when none was.
  const Bitmap* GetView(int nodeRenderID, int face = kPosX) const;

 private:
  struct NodeViews {
    int node = -1;
    Bitmap faces[kFaces];
    Matrix3 worldToCam[kFaces];
  };
  const NodeViews* Find(int nodeRenderID) const;
  std::vector<NodeViews> views_;
  int size_ = 100;
};

// A new reflect/refract map with its defaults.
HOSTAPI Texmap* NewDefaultStdCubic();
