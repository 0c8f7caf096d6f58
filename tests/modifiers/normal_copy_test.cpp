/*
 * Tests the normal-copy modifier, which copies the normals of a source node's mesh onto its target
 * and, separately, into a map channel, each step with its own switch and blend percentage. The
 * NormalCopy fixture builds a source and a target mesh node, puts a new modifier on the target and
 * names the source in the node parameter. Each test then changes parameters and evaluates the
 * target again through Status, Result or CornerNormal. The NormalIds tests call the free functions
 * MatchNormalIds, BlendNormals and the map-channel preparers directly on hand-built normal sets,
 * without a scene.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixtures.h"
#include "frame/reference_holder.h"
#include "modifiers/normal_copy.h"

namespace {

// Block, Result and Status dereference mod and target. Make, or a test that builds its own nodes,
// must run before any of them.
struct NormalCopy : ModifierScene {
  INode* source = nullptr;
  INode* target = nullptr;
  Zvr3NormcpyMod* mod = nullptr;
  void Make(const Mesh& src, const Mesh& tgt) {
    source = MeshNode(src, _T("source"));
    target = MeshNode(tgt, _T("target"));
    mod = static_cast<Zvr3NormcpyMod*>(GetNormcpyModDesc()->Create(FALSE));
    ip7->AddModifier(target, mod);
    // The source is named only through the parameter block, so every later evaluation of the
    // target reads it from there and tests can swap it with SetValue.
    Block()->SetValue(kNcNode, 0, source);
  }
  IParamBlock2* Block() { return mod->GetParamBlock(0); }
  // Evaluates at time 0 and casts to TriObject, so it suits only mesh targets; the poly tests cast
  // the evaluated object to PolyObject themselves.
  Mesh& Result() { return static_cast<TriObject*>(target->EvalWorldState(0).obj)->GetMesh(); }
  int Status() {
    // Evaluating first makes the local data describe the current parameters. Without a fresh
    // evaluation the status read below would belong to the previous settings.
    target->EvalWorldState(0);
    auto* ld = static_cast<LocalDisplayData*>(ip7->GetDerivedObject(target)->GetModContext(0)->localData);
    // -1 is this helper's own value for "no local data stored", distinct from every status the
    // modifier reports.
    return ld ? ld->status : -1;
  }
  // The normal at corner k of face f of the evaluated target.
  Point3 CornerNormal(int f, int k) {
    // Requires the evaluated mesh to carry a specified-normal set. The face's normal id at corner
    // k indexes the set's normal array.
    MeshNormalSpec* s = Result().GetSpecifiedNormals();
    return s->Normal(s->Face(f).GetNormalID(k));
  }
};

TEST_F(NormalCopy, DescriptorAndBlock) {
  ClassDesc2* d = GetNormcpyModDesc();
  EXPECT_EQ(d->ClassID(), Class_ID(0x064f0b1e, 0x4b5729ab));
  EXPECT_EQ(d->SuperClassID(), OSM_CLASS_ID);
  auto* m = static_cast<Zvr3NormcpyMod*>(d->Create(FALSE));
  // The holder keeps a reference to the unattached modifier for the whole test.
  ReferenceHolder h;
  h.SetRef(m);
  IParamBlock2* b = m->GetParamBlock(0);
  ASSERT_TRUE(b);
  // Defaults: geometry copy on at 100 percent, map channel 99, display length 10.
  EXPECT_EQ(b->GetInt(kNcGeomEnable), 1);
  EXPECT_EQ(b->GetFloat(kNcGeomBlend), 100.0f);
  EXPECT_EQ(b->GetInt(kNcMapchChannel), 99);
  EXPECT_EQ(b->GetFloat(kNcDispLength), 10.0f);
  EXPECT_EQ(m->SubAnimName(0), MSTR(_T("基本設定")));
  EXPECT_EQ(MSTR(m->GetObjectName()), MSTR(_T("Zevrin 3 法線コピー")));
  // The modifier asks for objects that can carry maps; the poly tests below show both mesh and
  // poly targets are taken.
  EXPECT_EQ(m->InputType(), mapObjectClassID);
}

// Copying a mesh onto an identical one at full blend leaves every value as the plain
// smoothing-group normal. Every corner still becomes specified, every normal explicit, and the
// modifier-support flag is set.
TEST_F(NormalCopy, SameMeshAtFullBlendKeepsValuesButSpecifiesEverything) {
  Make(FoldedQuad(), FoldedQuad());
  EXPECT_EQ(Status(), kNcCopied);
  Mesh& r = Result();
  MeshNormalSpec* s = r.GetSpecifiedNormals();
  ASSERT_TRUE(s);
  Mesh plain = FoldedQuad();
  // buildNormals gives the normals the target has without any specified set: the reference the
  // copy must reproduce.
  plain.buildNormals();
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(s->Face(f).GetSpecified(k));
      EXPECT_TRUE(Near(CornerNormal(f, k), plain.getCornerNormal(f, k)));
    }
  for (int i = 0; i < s->GetNumNormals(); ++i) EXPECT_TRUE(s->GetNormalExplicit(i));
  EXPECT_TRUE(s->GetFlag(MESH_NORMAL_MODIFIER_SUPPORT));
}

TEST_F(NormalCopy, HalfBlendIsTheComponentMidpoint) {
  // The source is flat (normals +z), the target folded.
  Make(FoldedQuad(0.0f), FoldedQuad(2.0f));
  Mesh folded = FoldedQuad(2.0f);
  folded.buildNormals();
  Block()->SetValue(kNcGeomBlend, 0, 50.0f);
  EXPECT_EQ(Status(), kNcCopied);
  const Point3 n = folded.getCornerNormal(1, 1);  // the lifted corner
  // The blend is a straight per-component interpolation. If n and +z are 60 degrees apart, the
  // midpoint has length cos 30°, about 0.866, which is why the next check expects less than 1.
  const Point3 expect = (n + Point3(0, 0, 1)) * 0.5f;
  EXPECT_TRUE(Near(CornerNormal(1, 1), expect));
  EXPECT_LT(CornerNormal(1, 1).Length(), 0.999f) << "blended normals are not re-normalised";
}

// With the geometry step off and the map step on, channel 99 receives one map vertex per normal,
// and its faces use the normal ids. The geometry keeps its own normal values, yet its corners are
// still specified and its normals explicit.
TEST_F(NormalCopy, MapChannelOnlyWritesVectorsAndCreatesChannel99) {
  Make(FoldedQuad(0.0f), FoldedQuad(2.0f));
  Block()->SetValue(kNcGeomEnable, 0, 0);
  Block()->SetValue(kNcMapchEnable, 0, 1);
  EXPECT_EQ(Status(), kNcCopied);
  Mesh& r = Result();
  // The channel count grows just far enough to hold channel 99: 99 + 1 = 100 channels.
  EXPECT_EQ(r.getNumMaps(), 100);
  ASSERT_TRUE(r.mapSupport(99));
  MeshNormalSpec* s = r.GetSpecifiedNormals();
  EXPECT_EQ(r.getNumMapVerts(99), s->GetNumNormals());
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k) {
      // Map face corner k stores the same index as the normal id of that corner, so vertex i of
      // the channel carries normal i.
      EXPECT_EQ(int(r.mapFaces(99)[f].v[k]), s->Face(f).GetNormalID(k));
      EXPECT_TRUE(Near(r.mapVerts(99)[r.mapFaces(99)[f].v[k]], {0, 0, 1}));
      EXPECT_TRUE(s->Face(f).GetSpecified(k)) << "the corners become specified all the same";
    }
  Mesh folded = FoldedQuad(2.0f);
  folded.buildNormals();
  EXPECT_TRUE(Near(CornerNormal(1, 1), folded.getCornerNormal(1, 1))) << "own normals unchanged";
  EXPECT_TRUE(s->GetNormalExplicit(0));
}

// The map step blends from the target's normals as they were before the geometry step overwrote
// them. At map blend 0 the channel holds the folded normal while the geometry, at its default 100
// percent, already holds (0, 0, 1).
TEST_F(NormalCopy, MapChannelBlendsAgainstTheNormalsBeforeTheGeometryStep) {
  Make(FoldedQuad(0.0f), FoldedQuad(2.0f));
  Block()->SetValue(kNcMapchEnable, 0, 1);
  Block()->SetValue(kNcMapchBlend, 0, 0.0f);  // the map keeps the target's own normals
  Mesh folded = FoldedQuad(2.0f);
  folded.buildNormals();
  EXPECT_EQ(Status(), kNcCopied);
  Mesh& r = Result();
  EXPECT_TRUE(Near(r.mapVerts(99)[r.mapFaces(99)[1].v[1]], folded.getCornerNormal(1, 1)));
  EXPECT_TRUE(Near(CornerNormal(1, 1), {0, 0, 1}));
}

// The flat source's normals (0, 0, 1) copied onto the folded target, each setting changed
// alone: the geometry's normal at the lifted corner and the vector the map channel holds
// there blend by their own amounts, the map into its own channel only.
TEST_F(NormalCopy, EachCopyFollowsItsOwnSwitchBlendAndChannel) {
  Make(FoldedQuad(0.0f), FoldedQuad(2.0f));
  Mesh folded = FoldedQuad(2.0f);
  folded.buildNormals();
  // own is the blend-0 end and copied the blend-100 end, so a share s expects own + (copied −
  // own)·s. For example, geometry at 25 expects a quarter of the way.
  const Point3 own = folded.getCornerNormal(1, 1), copied(0, 0, 1);
  struct Case {
    const char* what;
    int geom;
    float geomBlend;
    int mapch;
    float mapchBlend;
    int channel;
    float geomShare, mapShare;  // how far from the own normal towards the copied one
  } cases[] = {
      {"geometry at a quarter", 1, 25, 1, 100, 99, 0.25f, 1},
      {"map at a half", 1, 100, 1, 50, 99, 1, 0.5f},
      {"map into channel 3", 1, 100, 1, 100, 3, 1, 1},
      {"map alone into channel 7 at three quarters", 0, 100, 1, 75, 7, 0, 0.75f},
  };
  // Every row sets all five parameters, so no row depends on the one before it.
  for (const Case& c : cases) {
    Block()->SetValue(kNcGeomEnable, 0, c.geom);
    Block()->SetValue(kNcGeomBlend, 0, c.geomBlend);
    Block()->SetValue(kNcMapchEnable, 0, c.mapch);
    Block()->SetValue(kNcMapchBlend, 0, c.mapchBlend);
    Block()->SetValue(kNcMapchChannel, 0, c.channel);
    EXPECT_EQ(Status(), kNcCopied) << c.what;
    EXPECT_TRUE(Near(CornerNormal(1, 1), own + (copied - own) * c.geomShare)) << c.what;
    Mesh& r = Result();
    // Channel 3 gives 4 channels. The 99 of an earlier row does not remain, since each evaluation
    // starts from the unmodified target again.
    EXPECT_EQ(r.getNumMaps(), c.channel + 1) << c.what << ": no channel past the chosen one";
    ASSERT_TRUE(r.mapSupport(c.channel)) << c.what;
    const Point3 v = r.mapVerts(c.channel)[r.mapFaces(c.channel)[1].v[1]];
    EXPECT_TRUE(Near(v, own + (copied - own) * c.mapShare)) << c.what;
  }
}

TEST_F(NormalCopy, StatusValues) {
  Make(FoldedQuad(), FoldedQuad());
  EXPECT_EQ(Status(), kNcCopied);
  // Nothing to do still counts as copied, but no corner becomes specified.
  Block()->SetValue(kNcGeomEnable, 0, 0);
  EXPECT_EQ(Status(), kNcCopied);
  EXPECT_FALSE(Result().GetSpecifiedNormals()->Face(0).GetSpecified(0));
  Block()->SetValue(kNcGeomEnable, 0, 1);

  INode* camera = MakeCamera();
  Block()->SetValue(kNcNode, 0, camera);
  EXPECT_EQ(Status(), kNcCopyFailed) << "a camera is no mesh";
  // The cast picks the reference overload of SetValue for the null node.
  Block()->SetValue(kNcNode, 0, static_cast<ReferenceTarget*>(nullptr));
  EXPECT_EQ(Status(), kNcNoSource);
  // Even without a source the evaluated target has a specified-normal set.
  EXPECT_TRUE(Result().GetSpecifiedNormals()) << "the target carries a completed set anyway";

  // A source with one normal more (a hard edge between its faces) does not match.
  Mesh hard = FoldedQuad();
  hard.face(1).smGroup = 2;
  INode* other = MeshNode(hard, _T("hard"));
  Block()->SetValue(kNcNode, 0, other);
  EXPECT_EQ(Status(), kNcCopyFailed);
}

// A copy that fails is doubted with its cause, once per node it fails on.
TEST_F(NormalCopy, ACopyThatFailsIsDoubtedWithItsCause) {
  Mesh hard = FoldedQuad();
  hard.face(1).smGroup = 2;  // one normal more: a hard edge between the faces
  const struct {
    const char* what;
    // A std::function is used because one row's lambda captures hard by reference while the others
    // capture nothing.
    std::function<ReferenceTarget*(NormalCopy&)> source;
    const TCHAR* doubt;  // empty: none
  } cases[] = {
      {"a mesh of the same structure", [](NormalCopy& t) { return t.source; }, _T("")},
      {"no source", [](NormalCopy&) { return static_cast<ReferenceTarget*>(nullptr); },
       _T("on \"target\": the modifier has no node to copy normals from, so it copies nothing: name one in node")},
      {"a camera", [](NormalCopy&) { return MakeCamera(); },
       _T("on \"target\": \"camera\" has no mesh to copy normals from, so nothing is copied: name a mesh object in ")
       _T("node")},
      {"a mesh of another structure", [&](NormalCopy& t) { return t.MeshNode(hard, _T("hard")); },
       _T("on \"target\": the normals of \"hard\" do not fit this object's structure (their count, or the order of ")
       _T("the face corners, differs), so nothing is copied")},
  };
  Make(FoldedQuad(), FoldedQuad());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row creates its source on this fixture's scene, so the camera and hard nodes exist only
    // from their own row on.
    Block()->SetValue(kNcNode, 0, c.source(*this));
    std::vector<MSTR> doubts;
    // doubts is new for each row, so the size check counts only this row's output.
    mod->SettingDoubts(doubts);
    if (!*c.doubt) {
      EXPECT_TRUE(doubts.empty());
      continue;
    }
    ASSERT_EQ(doubts.size(), 1u);
    // Position 0 means the doubt must begin with the expected text; anything after it is not
    // checked.
    EXPECT_EQ(doubts[0].find(c.doubt), 0u) << doubts[0];
  }
}

TEST_F(NormalCopy, SourceCacheFollowsItsValidityAndTheNodeParameter) {
  Make(FoldedQuad(0.0f), FoldedQuad(2.0f));
  EXPECT_EQ(Status(), kNcCopied);
  // The pointer is kept across the parameter change below, so the last check reads the same cache
  // object after the node changed.
  NormalCopyData* cache = mod->GetCache();
  EXPECT_EQ(cache->kind, NormalCopyData::kMesh);
  EXPECT_TRUE(cache->validity.InInterval(0));
  // Rotating the source changes nothing: normals are copied in object space.
  source->SetNodeTM(0, Matrix3::RotateX(1.0f));
  target->EvalWorldState(0);
  EXPECT_TRUE(Near(CornerNormal(1, 1), {0, 0, 1}));
  Block()->SetValue(kNcNode, 0, static_cast<ReferenceTarget*>(nullptr));
  // Clearing the node alone, without an evaluation, is enough to empty the cache's validity.
  EXPECT_FALSE(cache->validity.InInterval(0)) << "a new node empties the cache";
}

TEST_F(NormalCopy, PolyTargetsTakeTheCopyThroughTheirOwnSet) {
  MNMesh tri;
  tri.SetFromTri(FoldedQuad(2.0f));
  source = MeshNode(FoldedQuad(0.0f), _T("source"));
  // The target is a PolyObject made from the triangulated mesh, so the copy lands in the MNMesh's
  // MNNormalSpec. The map goes into M(99) with one vertex per normal, as on mesh targets.
  target = ip->CreateObjectNode(new PolyObject(tri), _T("poly"));
  mod = static_cast<Zvr3NormcpyMod*>(GetNormcpyModDesc()->Create(FALSE));
  ip7->AddModifier(target, mod);
  Block()->SetValue(kNcNode, 0, source);
  Block()->SetValue(kNcMapchEnable, 0, 1);
  EXPECT_EQ(Status(), kNcCopied);
  auto* po = dynamic_cast<PolyObject*>(target->EvalWorldState(0).obj);
  ASSERT_TRUE(po);
  MNNormalSpec* s = po->GetMesh().GetSpecifiedNormals();
  ASSERT_TRUE(s);
  EXPECT_TRUE(Near(s->Normal(s->Face(1).GetNormalID(1)), {0, 0, 1}));
  ASSERT_TRUE(po->GetMesh().M(99));
  EXPECT_EQ(po->GetMesh().M(99)->numv(), s->GetNumNormals());
}

// Animated blends are read at the time the target is evaluated: the geometry blend keyed
// from 0 to 100 and the map blend from 100 to 0 between frames 0 and 10.
TEST_F(NormalCopy, AnimatedBlendsAreReadAtTheTimeOfTheEvaluation) {
  Make(FoldedQuad(0.0f), FoldedQuad(2.0f));
  Mesh folded = FoldedQuad(2.0f);
  folded.buildNormals();
  const Point3 own = folded.getCornerNormal(1, 1), copied(0, 0, 1);
  const TimeValue later = 1600;
  Block()->SetValue(kNcMapchEnable, 0, 1);
  Block()->SetValue(kNcGeomBlend, 0, 0.0f);
  // The blend is set to 0 at time 0 before the controller is assigned, so the controller starts
  // from 0; the SetValue at later then gives the end value.
  ASSERT_TRUE(Block()->AssignController(kNcGeomBlend));
  Block()->SetValue(kNcGeomBlend, later, 100.0f);
  ASSERT_TRUE(Block()->AssignController(kNcMapchBlend));
  Block()->SetValue(kNcMapchBlend, later, 0.0f);
  struct Case {
    TimeValue t;
    Point3 normal, vector;
  } cases[] = {{0, own, copied}, {later, copied, own}, {0, own, copied}};
  for (const Case& c : cases) {
    Mesh& r = static_cast<TriObject*>(target->EvalWorldState(c.t).obj)->GetMesh();
    MeshNormalSpec* s = r.GetSpecifiedNormals();
    ASSERT_TRUE(s);
    EXPECT_TRUE(Near(s->Normal(s->Face(1).GetNormalID(1)), c.normal)) << "time " << c.t;
    ASSERT_TRUE(r.mapSupport(99));
    EXPECT_TRUE(Near(r.mapVerts(99)[r.mapFaces(99)[1].v[1]], c.vector)) << "time " << c.t;
  }
}

// Mesh and poly sources copy alike onto mesh and poly targets: at half blend the lifted
// corner's normal lies half way between its own (blend 0) and the flat source's (0, 0, 1).
TEST_F(NormalCopy, EverySourceAndTargetKindBlendsTheSameWay) {
  // Converts a mesh into a new PolyObject, which CreateObjectNode then takes as the node's object.
  auto polyOf = [](const Mesh& m) {
    MNMesh mm;
    mm.SetFromTri(m);
    return new PolyObject(mm);
  };
  for (bool polySource : {false, true})
    for (bool polyTarget : {false, true}) {
      const std::string what = std::string(polySource ? "poly" : "mesh") + " onto " + (polyTarget ? "poly" : "mesh");
      source = polySource ? ip->CreateObjectNode(polyOf(FoldedQuad(0.0f)), _T("source"))
                          : MeshNode(FoldedQuad(0.0f), _T("source"));
      target = polyTarget ? ip->CreateObjectNode(polyOf(FoldedQuad(2.0f)), _T("target"))
                          : MeshNode(FoldedQuad(2.0f), _T("target"));
      mod = static_cast<Zvr3NormcpyMod*>(GetNormcpyModDesc()->Create(FALSE));
      ip7->AddModifier(target, mod);
      Block()->SetValue(kNcNode, 0, source);
      auto lifted = [&] {
        EXPECT_EQ(Status(), kNcCopied) << what;
        Object* obj = target->EvalWorldState(0).obj;
        if (auto* po = dynamic_cast<PolyObject*>(obj)) {
          MNNormalSpec* s = po->GetMesh().GetSpecifiedNormals();
          // (9, 9, 9) is no unit normal, so a missing set fails the Near checks below instead of
          // crashing.
          return s ? s->Normal(s->Face(1).GetNormalID(1)) : Point3(9, 9, 9);
        }
        MeshNormalSpec* s = static_cast<TriObject*>(obj)->GetMesh().GetSpecifiedNormals();
        return s ? s->Normal(s->Face(1).GetNormalID(1)) : Point3(9, 9, 9);
      };
      Block()->SetValue(kNcGeomBlend, 0, 0.0f);
      const Point3 own = lifted();
      // If own already equalled (0, 0, 1), every blend would pass trivially. This guard makes the
      // half-blend check meaningful.
      ASSERT_GT((own - Point3(0, 0, 1)).Length(), 0.1f) << what;
      Block()->SetValue(kNcGeomBlend, 0, 50.0f);
      EXPECT_TRUE(Near(lifted(), (own + Point3(0, 0, 1)) * 0.5f)) << what;
      Block()->SetValue(kNcGeomBlend, 0, 100.0f);
      EXPECT_TRUE(Near(lifted(), {0, 0, 1})) << what;
    }
}

// MatchNormalIds cases on hand-made sets: faces as corner id lists.
MeshNormalSpec MeshSet(std::initializer_list<std::array<int, 3>> faces, int normals) {
  MeshNormalSpec s;
  s.SetNumFaces(int(faces.size()));
  s.SetNumNormals(normals);
  int f = 0;
  for (const auto& ids : faces) {
    for (int k = 0; k < 3; ++k) s.Face(f).SetNormalID(k, ids[k]);
    ++f;
  }
  return s;
}

MNNormalSpec PolySet(std::initializer_list<std::vector<int>> faces, int normals) {
  MNNormalSpec s;
  s.SetNumFaces(int(faces.size()));
  s.SetNumNormals(normals);
  int f = 0;
  for (const auto& ids : faces) {
    // The degree is set before the ids; an empty id list makes a face of degree 0.
    s.Face(f).SetDegree(int(ids.size()));
    for (int k = 0; k < int(ids.size()); ++k) s.Face(f).SetNormalID(k, ids[k]);
    ++f;
  }
  return s;
}

TEST(NormalIds, MatchTable) {
  struct Case {
    const char* what;
    MeshNormalSpec source, target;
    bool ok;
  };
  // From these rows: every target normal must come from exactly one source normal, though several
  // targets may share one source. In "renumbered", target 3, 2, 1, 0 map to source 0, 1, 2, 3
  // consistently. The target may have fewer faces, but not the source. Out-of-range ids fail on
  // either side. A target corner of -1 fails, while a source corner of -1 is accepted.
  const Case cases[] = {
      {"same", MeshSet({{0, 1, 2}, {1, 3, 2}}, 4), MeshSet({{0, 1, 2}, {1, 3, 2}}, 4), true},
      {"renumbered", MeshSet({{0, 1, 2}, {1, 3, 2}}, 4), MeshSet({{3, 2, 1}, {2, 0, 1}}, 4), true},
      {"one normal more", MeshSet({{0, 1, 2}, {1, 3, 2}}, 5), MeshSet({{0, 1, 2}, {1, 3, 2}}, 4), false},
      {"shared target normal meets two sources", MeshSet({{0, 1, 2}, {3, 1, 2}}, 4),
       MeshSet({{0, 1, 2}, {0, 1, 2}}, 4), false},
      {"two targets on one source", MeshSet({{0, 1, 2}, {0, 1, 2}}, 4), MeshSet({{0, 1, 2}, {3, 1, 2}}, 4), true},
      {"target has fewer faces", MeshSet({{0, 1, 2}, {1, 3, 2}}, 4), MeshSet({{0, 1, 2}}, 4), true},
      {"source has fewer faces", MeshSet({{0, 1, 2}}, 4), MeshSet({{0, 1, 2}, {1, 3, 2}}, 4), false},
      {"target id out of range", MeshSet({{0, 1, 2}, {1, 3, 2}}, 4), MeshSet({{0, 1, 2}, {1, 7, 2}}, 4), false},
      {"source id out of range", MeshSet({{0, 1, 2}, {1, 9, 2}}, 4), MeshSet({{0, 1, 2}, {1, 3, 2}}, 4), false},
      {"target corner without id", MeshSet({{0, 1, 2}, {1, 3, 2}}, 4), MeshSet({{0, 1, 2}, {1, -1, 2}}, 4), false},
      {"source corner without id", MeshSet({{0, 1, 2}, {1, -1, 2}}, 4), MeshSet({{0, 1, 2}, {1, 3, 2}}, 4), true},
  };
  for (const Case& c : cases) {
    std::vector<int> map;
    EXPECT_EQ(MatchNormalIds(c.source, c.target, map), c.ok) << c.what;
  }
  // A poly source matches triangles only when its corner sequence is theirs.
  std::vector<int> map;
  EXPECT_TRUE(MatchNormalIds(PolySet({{0, 1, 2}, {1, 3, 2}}, 4), MeshSet({{0, 1, 2}, {1, 3, 2}}, 4), map));
  // One quad gives 4 corners against the triangles' 6, so the sequences differ and matching fails.
  EXPECT_FALSE(MatchNormalIds(PolySet({{0, 1, 3, 2}}, 4), MeshSet({{0, 1, 2}, {1, 3, 2}}, 4), map));
  // Corners are compared as one running sequence. The degree-0 face adds nothing, so the third
  // source face lines up with the second target face.
  EXPECT_TRUE(MatchNormalIds(PolySet({{0, 1, 2}, {}, {1, 3, 2}}, 4), PolySet({{0, 1, 2}, {1, 3, 2}}, 4), map))
      << "a face of degree 0 has no corners";
}

TEST(NormalIds, BlendWritesEachTargetNormalOnce) {
  // Normal 0 is used by corner 0 of both faces, so a per-corner blend would reach it twice.
  MeshNormalSpec src = MeshSet({{0, 1, 2}, {0, 2, 3}}, 4), tgt = MeshSet({{0, 1, 2}, {0, 2, 3}}, 4);
  for (int i = 0; i < 4; ++i) {
    src.Normal(i) = Point3(1, 0, 0);
    tgt.Normal(i) = Point3(0, 0, 1);
  }
  std::vector<int> map;
  ASSERT_TRUE(MatchNormalIds(src, tgt, map));
  ASSERT_TRUE(BlendNormals(src, tgt, map, 0.5f));
  // Normal 0 is shared by two corners: blended once, not twice.
  EXPECT_TRUE(Near(tgt.Normal(0), {0.5f, 0, 0.5f}));
  EXPECT_EQ(map[0], -1);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(tgt.GetNormalExplicit(i));
}

// A source corner without a normal leaves its target normal as it was; so does an index map
// entry that names no source normal (a map made for another source).
TEST(NormalIds, BlendLeavesTargetsWithoutASourceNormal) {
  // The source's -1 at face 1, corner 1 leaves target normal 3 with no source, so its map entry is
  // -1 and it keeps (0, 0, 1).
  MeshNormalSpec src = MeshSet({{0, 1, 2}, {1, -1, 2}}, 4), tgt = MeshSet({{0, 1, 2}, {1, 3, 2}}, 4);
  for (int i = 0; i < 4; ++i) {
    src.Normal(i) = Point3(1, 0, 0);
    tgt.Normal(i) = Point3(0, 0, 1);
  }
  std::vector<int> map;
  ASSERT_TRUE(MatchNormalIds(src, tgt, map));
  EXPECT_EQ(map, (std::vector<int>{0, 1, 2, -1}));
  ASSERT_TRUE(BlendNormals(src, tgt, map, 1.0f));
  const Point3 matched[] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tgt.Normal(i), matched[i]) << i;

  // Map entries past either end of the source's normals: those targets are not written.
  struct Case {
    int entry;
    Point3 after;
  };
  // Entry 3 names a source normal inside the 4, so it is written. Entries 4 and 5 lie past the end
  // and -2 before the start, so those target normals keep (0, 0, 1). Entry 0 is written in every
  // case.
  const Case cases[] = {{3, {1, 0, 0}}, {4, {0, 0, 1}}, {5, {0, 0, 1}}, {-2, {0, 0, 1}}};
  for (const Case& c : cases) {
    MeshNormalSpec t = MeshSet({{0, 1, 2}, {1, 3, 2}}, 4);
    for (int i = 0; i < 4; ++i) t.Normal(i) = Point3(0, 0, 1);
    std::vector<int> stale{0, 1, 2, c.entry};
    ASSERT_TRUE(BlendNormals(src, t, stale, 1.0f));
    EXPECT_EQ(t.Normal(3), c.after) << "entry " << c.entry;
    EXPECT_EQ(t.Normal(0), Point3(1, 0, 0)) << "entry " << c.entry;
  }
}

// The map channel's faces name the normals their corners take; an id outside the set (a
// damaged set: before its start or one past its end) names the first normal instead, on
// triangle and poly targets alike.
TEST(NormalIds, MapChannelFacesNameOnlyNormalsThatExist) {
  // From the ids {0, -1, 3} and {4, 2, 3} with 4 normals, -1 and 4 are outside 0..3 and become 0,
  // giving {0, 0, 3} and {0, 2, 3}.
  const int want[2][3] = {{0, 0, 3}, {0, 2, 3}};
  Mesh mesh = FoldedQuad();
  MeshNormalSpec meshSet = MeshSet({{0, -1, 3}, {4, 2, 3}}, 4);
  // A non-null result means the channel was made; it holds 4 vertices, one per normal in the set.
  ASSERT_TRUE(PrepareMeshMapChannel(mesh, 5, meshSet));
  ASSERT_EQ(mesh.getNumMapVerts(5), 4);
  MNMesh poly;
  poly.SetFromTri(FoldedQuad());
  MNNormalSpec polySet = PolySet({{0, -1, 3}, {4, 2, 3}}, 4);
  ASSERT_TRUE(PreparePolyMapChannel(poly, 5, polySet));
  ASSERT_EQ(poly.M(5)->numv(), 4);
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(int(mesh.mapFaces(5)[f].v[k]), want[f][k]) << f << " " << k;
      EXPECT_EQ(int(poly.M(5)->F(f)->tv[k]), want[f][k]) << f << " " << k;
    }
}

// Every channel in 0 .. MAX_MESHMAPS - 1 takes the copy, whether the target has it already,
// it is the first one missing or one beyond; channels outside that range are refused.
TEST(NormalIds, EveryChannelInRangeIsPreparedAndNoOther) {
  MNMesh firstPoly;
  firstPoly.SetFromTri(FoldedQuad());
  const int polyMaps = firstPoly.MNum(), meshMaps = FoldedQuad().getNumMaps();
  ASSERT_GT(polyMaps, 0);
  ASSERT_GT(meshMaps, 0);
  // The channels sit on each side of the poly's and the mesh's existing channel counts, and at
  // both ends of the allowed range, so growing by one, by more, and not at all are all covered.
  for (int channel : {-1, 0, polyMaps - 1, polyMaps, polyMaps + 1, meshMaps - 1, meshMaps, meshMaps + 1,
                      MAX_MESHMAPS - 1, MAX_MESHMAPS}) {
    const bool taken = channel >= 0 && channel < MAX_MESHMAPS;
    Mesh mesh = FoldedQuad();
    MeshNormalSpec meshSet = MeshSet({{0, 1, 2}, {1, 3, 2}}, 4);
    EXPECT_EQ(PrepareMeshMapChannel(mesh, channel, meshSet) != nullptr, taken) << "mesh, channel " << channel;
    MNMesh poly;
    poly.SetFromTri(FoldedQuad());
    MNNormalSpec polySet = PolySet({{0, 1, 2}, {1, 3, 2}}, 4);
    EXPECT_EQ(PreparePolyMapChannel(poly, channel, polySet) != nullptr, taken) << "poly, channel " << channel;
    // A refused channel is not checked further: the null result above is all it must give.
    if (!taken) continue;
    EXPECT_EQ(mesh.getNumMapVerts(channel), 4) << "mesh, channel " << channel;
    ASSERT_TRUE(poly.M(channel)) << "poly, channel " << channel;
    EXPECT_EQ(poly.M(channel)->numv(), 4) << "poly, channel " << channel;
  }
}

TEST_F(NormalCopy, DisplayDrawsOnlyWhileEditedAndSelected) {
  Make(FoldedQuad(0.0f), FoldedQuad(2.0f));
  Block()->SetValue(kNcDispGeomEnable, 0, 1);
  Block()->SetValue(kNcMapchEnable, 0, 1);
  Block()->SetValue(kNcDispMapchEnable, 0, 1);
  // Moving the target up 10 shows the lines are drawn in world space: the first runs from z 10 to
  // z 20, a normal (0, 0, 1) times length 10.
  target->SetNodeTM(0, Matrix3::Translation({0, 0, 10}));
  target->EvalWorldState(0);
  ModContext* mc = ip7->GetDerivedObject(target)->GetModContext(0);
  ViewExp vpt;
  mod->Display(0, target, &vpt, 0, mc);
  EXPECT_TRUE(vpt.getGW()->Recorded().empty()) << "not being edited";

  // BeginEditParams sets the being-edited flag that the Display call below requires before it
  // draws anything.
  mod->BeginEditParams(ip, 0, nullptr);
  EXPECT_TRUE(mod->TestAFlag(A_MOD_BEING_EDITED));
  mod->Display(0, target, &vpt, 0, mc);
  EXPECT_TRUE(vpt.getGW()->Recorded().empty()) << "not selected";
  ip7->SelectNode(target);
  mod->Display(0, target, &vpt, 0, mc);
  const auto& rec = vpt.getGW()->Recorded();
  // Six corner normals and six map vectors, in world space, ten units long.
  ASSERT_EQ(rec.size(), 12u);
  EXPECT_TRUE(Near(rec[0].points[0], {0, 0, 10}));
  EXPECT_TRUE(Near(rec[0].points[1], {0, 0, 20}));
  // The last primitive has the map colour, so the map vectors are drawn after the normals.
  EXPECT_TRUE(Near(rec[11].color, GetUIColor(36)));
  EXPECT_EQ(vpt.getGW()->getRndLimits(), DWORD(GW_Z_BUFFER)) << "limits restored";
  Box3 box;
  mod->GetWorldBoundBox(0, target, &vpt, box, mc);
  EXPECT_TRUE(Near(box.pmax, {1, 1, 22}));
  mod->EndEditParams(ip, 0, nullptr);
  EXPECT_FALSE(mod->TestAFlag(A_MOD_BEING_EDITED));
}

// What the viewport shows of a copy: the corner normals only while the geometry copy and
// its display are both on, the map vectors (in their own colour) only while the map copy and
// its display are, read from the chosen channel; each as long as the display length.
TEST_F(NormalCopy, DisplayShowsEachCopyItsSwitchesAllow) {
  Make(FoldedQuad(0.0f), FoldedQuad(2.0f));
  target->SetNodeTM(0, Matrix3::Translation({0, 0, 10}));
  mod->BeginEditParams(ip, 0, nullptr);
  ip7->SelectNode(target);
  struct Case {
    const char* what;
    int geom, dispGeom, mapch, dispMapch, channel;
    float length;
    size_t normals, vectors;
  } cases[] = {
      {"everything", 1, 1, 1, 1, 99, 10, 6, 6},
      {"map vectors hidden", 1, 1, 1, 0, 99, 10, 6, 0},
      {"normals hidden", 1, 0, 1, 1, 99, 10, 0, 6},
      {"no geometry copy", 0, 1, 1, 1, 99, 10, 0, 6},
      {"no map copy", 1, 1, 0, 1, 99, 10, 6, 0},
      {"map vectors of channel 5, shorter", 1, 0, 1, 1, 5, 4, 0, 6},
      {"normals, shorter", 1, 1, 0, 0, 99, 2.5f, 6, 0},
  };
  // Lines are told apart only by colour: the map colour counts as a vector, any other as a normal.
  const Point3 mapColour = GetUIColor(36);
  for (const Case& c : cases) {
    Block()->SetValue(kNcGeomEnable, 0, c.geom);
    Block()->SetValue(kNcDispGeomEnable, 0, c.dispGeom);
    Block()->SetValue(kNcMapchEnable, 0, c.mapch);
    Block()->SetValue(kNcDispMapchEnable, 0, c.dispMapch);
    Block()->SetValue(kNcMapchChannel, 0, c.channel);
    Block()->SetValue(kNcDispLength, 0, c.length);
    target->EvalWorldState(0);
    ModContext* mc = ip7->GetDerivedObject(target)->GetModContext(0);
    ViewExp vpt;
    mod->Display(0, target, &vpt, 0, mc);
    size_t normals = 0, vectors = 0;
    for (const auto& prim : vpt.getGW()->Recorded()) {
      ASSERT_EQ(prim.points.size(), 2u) << c.what;
      // Every copied normal and vector is (0, 0, 1): straight up by the length.
      EXPECT_TRUE(Near(prim.points[1] - prim.points[0], {0, 0, c.length})) << c.what;
      ++(prim.color == mapColour ? vectors : normals);
    }
    EXPECT_EQ(normals, c.normals) << c.what;
    EXPECT_EQ(vectors, c.vectors) << c.what;
  }
  mod->EndEditParams(ip, 0, nullptr);
}

// Only the base chunk is saved, so the cache and evaluated data never reach the file. A clone
// starts with an empty cache and its own parameter block, which still names the same source node.
TEST_F(NormalCopy, SavesOnlyTheBaseChunkAndClonesWithAnEmptyCache) {
  Make(FoldedQuad(), FoldedQuad());
  EXPECT_EQ(Status(), kNcCopied);
  MemSave save;
  ASSERT_EQ(mod->Save(&save), IO_OK);
  MemLoad load(save.Bytes());
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  EXPECT_EQ(load.CurChunkID(), kNcBaseChunk);
  load.CloseChunk();
  // A second OpenChunk that fails shows nothing follows the base chunk.
  EXPECT_NE(load.OpenChunk(), IO_OK);

  RemapDir remap;
  auto* copy = static_cast<Zvr3NormcpyMod*>(mod->Clone(remap));
  ReferenceHolder h;
  h.SetRef(copy);
  EXPECT_EQ(copy->GetCache()->kind, NormalCopyData::kNone);
  EXPECT_NE(copy->GetParamBlock(0), mod->GetParamBlock(0));
  EXPECT_EQ(copy->GetParamBlock(0)->GetINode(kNcNode), source);
  MemLoad again(save.Bytes());
  // The bytes saved from the original load into the clone, so the chunk layout does not depend on
  // the instance.
  EXPECT_EQ(copy->Load(&again), IO_OK);
}

}  // namespace
