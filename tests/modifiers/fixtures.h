// Scenes the modifier tests share: meshes with known normal topology and a camera.
#pragma once

#include "host.h"
#include "isave.h"
#include "scenefile.h"

// The unit square split into two triangles, its far corner lifted so the faces' normals
// differ; one smoothing group: one normal per vertex.
inline Mesh FoldedQuad(float lift = 0.5f) {
  Mesh m;
  m.setNumVerts(4);
  m.setVert(0, {0, 0, 0});
  m.setVert(1, {1, 0, 0});
  m.setVert(2, {1, 1, lift});
  m.setVert(3, {0, 1, 0});
  m.setNumFaces(2);
  m.face(0).setVerts(0, 1, 3);
  m.face(1).setVerts(1, 2, 3);
  m.face(0).smGroup = m.face(1).smGroup = 1;
  return m;
}

inline bool Near(const Point3& a, const Point3& b, float tol = 1e-4f) { return (a - b).Length() < tol; }

// A perspective camera of the given horizontal field of view (degrees) at the origin,
// looking down -z.
inline INode* MakeCamera(float fovDeg = 45.0f, bool ortho = false, float targetDistance = 100.0f) {
  auto* cam = new CameraObject();
  cam->fov = fovDeg * 3.14159265f / 180.0f;
  cam->orthographic = ortho;
  cam->targetDistance = targetDistance;
  return GetCOREInterface()->CreateObjectNode(cam, _T("camera"));
}

// The scene is emptied and the editing state and undo stack cleared after each test.
struct ModifierScene : testing::Test {
  Interface* ip = GetCOREInterface();
  Interface7* ip7 = GetCOREInterface7();
  void TearDown() override {
    ip7->ClearNodeSelection();
    ip->ResetScene();
    theHold.ClearUndoStack();
  }
  INode* MeshNode(const Mesh& m, const TCHAR* name) {
    return ip->CreateObjectNode(new MeshObject(m), name);
  }
  // A closed group's head, a folded quad like its members.
  INode* GroupHead(const TCHAR* name) {
    INode* head = MeshNode(FoldedQuad(), name);
    head->SetGroupHead(true);
    return head;
  }
  INode* GroupMember(INode* head, const TCHAR* name) {
    INode* member = ip->CreateObjectNode(new MeshObject(FoldedQuad()), name, head);
    member->SetGroupMember(true);
    return member;
  }
};
