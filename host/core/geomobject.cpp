/*
 * Defines two host scene objects, a mesh holder and a camera, with cloning and chunked save and
 * load, and registers both with the class registry when the module loads. Saving a mesh writes a
 * vertex chunk, a face chunk and one chunk per supported map channel. Loading reads those chunks
 * into a fresh Mesh and replaces the held mesh only if every chunk reads and the result validates.
 * A camera loads straight into its own fields.
 */
#include "geomobject.h"

#include "classdesc.h"
#include "host_classdesc.h"
#include "isave.h"

// ---------------------------------------------------------------------------------------
// mesh object

MeshObject::MeshObject() = default;
MeshObject::MeshObject(const Mesh& mesh) : mesh_(mesh) {}
MeshObject::~MeshObject() = default;

// Dependents are told the whole object changed for all time, since any part of the mesh may
// differ.
void MeshObject::SetMesh(const Mesh& mesh) {
  mesh_ = mesh;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

ReferenceTarget* MeshObject::Clone(RemapDir& remap) {
  auto* m = new MeshObject(mesh_);
  BaseClone(this, m, remap);
  return m;
}

namespace {

// Chunk ids written by Save and recognised by Load; saved data tagged with a changed id is no
// longer recognised.
enum : unsigned short {
  kMeshVertsChunk = 0x0500,
  kMeshFacesChunk = 0x0510,
  kMeshMapChunk = 0x0520,
  kCameraChunk = 0x0530,
  kCameraFovKeysChunk = 0x0531,
};

}  // namespace

IOResult MeshObject::Save(ISave* isave) {
  isave->BeginChunk(kMeshVertsChunk);
  isave->WriteValue(mesh_.numVerts());
  unsigned long n = 0;
  if (mesh_.numVerts() > 0)
    isave->Write(mesh_.verts(), sizeof(Point3) * mesh_.numVerts(), &n);
  isave->EndChunk();
  isave->BeginChunk(kMeshFacesChunk);
  isave->WriteValue(mesh_.numFaces());
  // Faces are written field by field, in the same order Load reads them back.
  for (int i = 0; i < mesh_.numFaces(); ++i) {
    const Face& f = mesh_.face(i);
    isave->WriteValue(f.v);
    isave->WriteValue(f.smGroup);
    isave->WriteValue(f.matID);
    isave->WriteValue(f.edgeVis);
  }
  isave->EndChunk();
  // Only channels with map support get a chunk, and each chunk is tagged with its channel number.
  for (int ch = 0; ch < mesh_.getNumMaps(); ++ch) {
    if (!mesh_.mapSupport(ch)) continue;
    isave->BeginChunk(kMeshMapChunk);
    const int nv = mesh_.getNumMapVerts(ch), nf = mesh_.getNumMapFaces(ch);
    isave->WriteValue(ch);
    isave->WriteValue(nv);
    isave->WriteValue(nf);
    if (nv > 0) isave->Write(mesh_.mapVerts(ch), sizeof(Point3) * nv, &n);
    if (nf > 0) isave->Write(mesh_.mapFaces(ch), sizeof(MapFace) * nf, &n);
    isave->EndChunk();
  }
  return IO_OK;
}

IOResult MeshObject::Load(ILoad* iload) {
  Mesh m;
  // Starts with no map channels, so only channels that have a chunk end up supported.
  m.setNumMaps(0, false);
  unsigned long got = 0;
  const IOResult read = iload->ReadChunks([&](unsigned short chunk) {
    IOResult r = IO_OK;
    switch (chunk) {
      case kMeshVertsChunk: {
        int nv = 0;
        r = iload->ReadValue(nv);
        // The count is checked with CountFits before setNumVerts sizes the array.
        if (r == IO_OK && !iload->CountFits(nv, sizeof(Point3))) r = IO_ERROR;
        if (r == IO_OK) {
          m.setNumVerts(nv, false);
          const size_t at = iload->Offset();
          if (nv > 0) r = iload->Read(m.verts(), sizeof(Point3) * nv, &got);
          // The floats just read are checked with FloatsFit, using the offset recorded before they
          // were read.
          if (r == IO_OK && nv > 0 && !iload->FloatsFit(m.verts(), size_t(nv) * 3, at)) r = IO_ERROR;
        }
        break;
      }
      case kMeshFacesChunk: {
        int nf = 0;
        r = iload->ReadValue(nf);
        // The face count is checked at 16 bytes a face before the face array is sized.
        if (r == IO_OK && !iload->CountFits(nf, 16)) r = IO_ERROR;
        if (r == IO_OK) m.setNumFaces(nf, false);
        for (int i = 0; r == IO_OK && i < nf; ++i) {
          Face& f = m.face(i);
          r = iload->ReadValue(f.v);
          if (r == IO_OK) r = iload->ReadValue(f.smGroup);
          if (r == IO_OK) r = iload->ReadValue(f.matID);
          if (r == IO_OK) r = iload->ReadValue(f.edgeVis);
        }
        break;
      }
      case kMeshMapChunk: {
        int ch = 0, nv = 0, nf = 0;
        r = iload->ReadValue(ch);
        if (r == IO_OK) r = iload->ReadValue(nv);
        if (r == IO_OK) r = iload->ReadValue(nf);
        // A channel outside 0..MAX_MESHMAPS-1, or a count that fails CountFits, fails the load
        // before setMapSupport uses it.
        if (r == IO_OK && (ch < 0 || ch >= MAX_MESHMAPS || !iload->CountFits(nv, sizeof(Point3)) ||
                           !iload->CountFits(nf, sizeof(MapFace))))
          r = IO_ERROR;
        if (r == IO_OK) {
          m.setMapSupport(ch, true);
          m.setNumMapVerts(ch, nv);
          m.setNumMapFaces(ch, nf);
          const size_t at = iload->Offset();
          if (nv > 0) r = iload->Read(m.mapVerts(ch), sizeof(Point3) * nv, &got);
          if (r == IO_OK && nv > 0 && !iload->FloatsFit(m.mapVerts(ch), size_t(nv) * 3, at)) r = IO_ERROR;
          if (r == IO_OK && nf > 0) r = iload->Read(m.mapFaces(ch), sizeof(MapFace) * nf, &got);
        }
        break;
      }
    }
    return r;
  });
  // Any chunk error fails the whole load and leaves the held mesh untouched, because m is moved in
  // only at the end.
  if (read != IO_OK) return IO_ERROR;
  // A mesh whose indices do not hold would crash whoever walks it.
  if (!m.Validate()) return IO_ERROR;
  mesh_ = std::move(m);
  return IO_OK;
}

// ---------------------------------------------------------------------------------------
// camera

CameraObject::CameraObject() = default;
CameraObject::~CameraObject() = default;

// Copies every camera field, the field-of-view keys included, before BaseClone.
ReferenceTarget* CameraObject::Clone(RemapDir& remap) {
  auto* c = new CameraObject();
  c->fov = fov;
  c->hither = hither;
  c->yon = yon;
  c->orthographic = orthographic;
  c->orthoWidth = orthoWidth;
  c->targetDistance = targetDistance;
  c->fovKeys = fovKeys;
  BaseClone(this, c, remap);
  return c;
}

IOResult CameraObject::Save(ISave* isave) {
  isave->BeginChunk(kCameraChunk);
  isave->WriteValue(fov);
  isave->WriteValue(hither);
  isave->WriteValue(yon);
  isave->WriteValue(uint8_t(orthographic));
  isave->WriteValue(orthoWidth);
  isave->WriteValue(targetDistance);
  isave->EndChunk();
  // The key chunk is written only when keys exist; when the chunk is absent, Load leaves fovKeys
  // as it was.
  if (!fovKeys.Empty()) {
    isave->BeginChunk(kCameraFovKeysChunk);
    fovKeys.Save(isave);
    isave->EndChunk();
  }
  return IO_OK;
}

IOResult CameraObject::Load(ILoad* iload) {
  // The callback returns IO_OK for unknown chunk ids, and fields with no data keep the values they
  // already had.
  return iload->ReadChunks([&](unsigned short id) {
    IOResult r = IO_OK;
    if (id == kCameraChunk) {
      uint8_t ortho = 0;
      r = iload->ReadValue(fov);
      if (r == IO_OK) r = iload->ReadValue(hither);
      if (r == IO_OK) r = iload->ReadValue(yon);
      if (r == IO_OK) r = iload->ReadValue(ortho);
      if (r == IO_OK) r = iload->ReadValue(orthoWidth);
      if (r == IO_OK) r = iload->ReadValue(targetDistance);
      // This runs even after a failed read, in which case ortho is still 0 unless it was read.
      orthographic = ortho != 0;
    } else if (id == kCameraFovKeysChunk) {
      r = fovKeys.Load(iload);
      // If AllRead reports false once the keys have loaded, the chunk counts as an error.
      if (r == IO_OK && !iload->AllRead()) r = IO_ERROR;
    }
    return r;
  });
}

// ---------------------------------------------------------------------------------------
// registration: the registry is made on first use, so adding at load time is safe

namespace {
// Runs during static initialisation. The descriptors are function-local statics, so they outlive
// the registry entries that point at them.
const bool kRegistered = [] {
  static HostClassDesc mesh(GEOMOBJECT_CLASS_ID, MESH_OBJECT_CLASS_ID, _T("Mesh"),
                            _T("MeshObject"), MakeHostObject<MeshObject>);
  static HostClassDesc camera(CAMERA_CLASS_ID, CAMERA_OBJECT_CLASS_ID, _T("Camera"),
                              _T("Camera"), MakeHostObject<CameraObject>);
  GetClassRegistry().Add(&mesh);
  GetClassRegistry().Add(&camera);
  return true;
}();
}  // namespace
