/*
 * Drives the shared render-move detector through the notifications a render sends: pre-render,
 * then pre- and post-render-frame with the render context for each frame, then post-render.
 * Frame() samples the detector between each frame's start and end, recording both instances' still
 * counts and whether instance 1 moved, so every recorded vector holds one entry per frame. Both
 * instances point at one box mesh. Their radsq is a squared radius, and the tests take the
 * tolerance to be a millionth of the radius. Between frames, tests change transforms or vertices
 * and check which frames count as movement, which keep counting as still, and when counts start
 * over.
 */
#include <gtest/gtest.h>

#include "frame/render_move_detector.h"
#include "host.h"
#include "primitives.h"
#include "render.h"

namespace {

// Two boxes; the second one is moved by the test between frames.
struct MoveDetection : testing::Test {
  void SetUp() override {
    // Both instances share this one mesh, so a vertex edit is movement for each of them.
    BuildBoxMesh(mesh, 2, 2, 2);
    for (int i = 0; i < 2; ++i) {
      instances[i].mesh = &mesh;
      instances[i].index = i;
      // radsq 3 gives a radius of about 1.73 and so a tolerance of about 1.7e-6; the 1e-7 shift in
      // the first test stays under it.
      instances[i].radsq = 3.0f;
    }
    gc.SetRenderInstances(instances, 2);
  }
  void Frame() {
    BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &gc);
    // Queried inside the frame, after pre-render-frame has given the detector that frame's
    // instances; outside a frame it answers zero.
    still0.push_back(detector().GetStillCount(0));
    still1.push_back(detector().GetStillCount(1));
    moved1.push_back(detector().IsMoved(1));
    BroadcastNotification(NOTIFY_POST_RENDERFRAME, &gc);
  }
  // One process-wide detector, so only a post-render notification clears what a previous render
  // left in it.
  static RenderMoveDetector& detector() { return TheRenderMoveDetector(); }

  Mesh mesh;
  RenderInstance instances[2];
  RenderGlobalContext gc;
  std::vector<int> still0, still1;
  std::vector<bool> moved1;
};

TEST_F(MoveDetection, CountsStillFramesOverARender) {
  BroadcastNotification(NOTIFY_PRE_RENDER);
  for (int f = 0; f < 5; ++f) {
    // Instance 1 moves at frame 3, so still1 reads 0, 1, 2 and then holds at 2 rather than
    // dropping to zero; moved1 is true only for that frame.
    if (f == 3) instances[1].objToWorld = Matrix3::Translation({0, 0, 0.5f});
    // A 1e-7 shift is under instance 0's tolerance, so still0 keeps climbing to 4.
    if (f == 4) instances[0].objToWorld = Matrix3::Translation({1e-7f, 0, 0});  // within tolerance
    Frame();
  }
  BroadcastNotification(NOTIFY_POST_RENDER);
  EXPECT_EQ(still0, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(still1, (std::vector<int>{0, 1, 2, 2, 3})) << "a move keeps the count";
  EXPECT_EQ(moved1, (std::vector<bool>{false, false, false, true, false}));
  // After post-render the counts read zero again.
  EXPECT_EQ(detector().GetStillCount(0), 0) << "forgotten after the render";
}

TEST_F(MoveDetection, ToleranceIsAMillionthOfTheRadius) {
  // Radius 100: moves up to 1e-4 are still, anything past it is movement.
  instances[1].radsq = 10000.0f;
  BroadcastNotification(NOTIFY_PRE_RENDER);
  // Shift per frame: 5e-5 stays under the 1e-4 tolerance, the next step of 1e-3 is movement, and
  // repeating the same position is no shift at all.
  const float steps[] = {0, 5e-5f, 5e-5f + 1e-3f, 5e-5f + 1e-3f};
  for (float x : steps) {
    instances[1].objToWorld = Matrix3::Translation({x, 0, 0});
    Frame();
  }
  BroadcastNotification(NOTIFY_POST_RENDER);
  EXPECT_EQ(moved1, (std::vector<bool>{false, false, true, false}));
}

TEST_F(MoveDetection, AMoveAlongAnyOneAxisIsMovement) {
  const Point3 moves[] = {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}, {0, -0.5f, 0}};
  for (const Point3& m : moves) {
    moved1.clear();
    BroadcastNotification(NOTIFY_PRE_RENDER);
    // Each pass resets to identity and starts a new render; the first frame reading false shows a
    // render does not compare against the previous render's last transform.
    instances[1].objToWorld = Matrix3();
    Frame();
    instances[1].objToWorld = Matrix3::Translation(m);
    Frame();
    Frame();
    BroadcastNotification(NOTIFY_POST_RENDER);
    EXPECT_EQ(moved1, (std::vector<bool>{false, true, false})) << m.x << " " << m.y << " " << m.z;
  }
}

// Movement is any vertex leaving its place, not only the object's: the last of eight
// corners moved alone, the first one moved by the tolerance and a hair more, or a vertex
// added, are movement of both boxes (they share the mesh); moved back by less than the
// tolerance is not.
TEST_F(MoveDetection, AnyOneVertexMovedOrAddedIsMovement) {
  // Radius 100, so tolerance 1e-4 for both instances.
  instances[0].radsq = instances[1].radsq = 10000.0f;  // tolerance 1e-4
  const Point3 last = mesh.getVert(7), first = mesh.getVert(0);
  BroadcastNotification(NOTIFY_PRE_RENDER);
  Frame();
  Frame();
  // Moving corner 7 alone is movement (third entry true), and still0 holds at 1 instead of
  // counting on.
  mesh.setVert(7, last + Point3(0, 0, 0.5f));
  Frame();
  Frame();
  // 3e-4 is past the tolerance, so this is movement.
  mesh.setVert(0, first + Point3(0, 3e-4f, 0));
  Frame();
  // Back by 5e-5, under the tolerance, so not movement even though the vertex still sits off its
  // start.
  mesh.setVert(0, first + Point3(0, 2.5e-4f, 0));
  Frame();
  // A new vertex is movement even though no existing vertex moved.
  mesh.addVert(Point3(5, 5, 5));
  Frame();
  Frame();
  BroadcastNotification(NOTIFY_POST_RENDER);
  EXPECT_EQ(moved1, (std::vector<bool>{false, false, true, false, true, false, true, false}));
  EXPECT_EQ(still0, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 4}));
}

TEST_F(MoveDetection, OutOfRangeAndOutsideFramesAnswerNothing) {
  BroadcastNotification(NOTIFY_PRE_RENDER);
  // Before the first frame there is nothing to count.
  EXPECT_EQ(detector().GetStillCount(0), 0) << "no frame yet";
  BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &gc);
  // Indices outside the two instances answer zero or false rather than failing.
  EXPECT_EQ(detector().GetStillCount(2), 0);
  EXPECT_EQ(detector().GetStillCount(-1), 0);
  EXPECT_FALSE(detector().IsMoved(7));
  BroadcastNotification(NOTIFY_POST_RENDERFRAME, &gc);
  BroadcastNotification(NOTIFY_POST_RENDER);
}

TEST_F(MoveDetection, AMissedFrameEndDoesNotStopDetection) {
  BroadcastNotification(NOTIFY_PRE_RENDER);
  BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &gc);  // its post-render-frame never comes
  BroadcastNotification(NOTIFY_POST_RENDER);
  // The new render starts counting from zero despite the frame left unfinished before it.
  BroadcastNotification(NOTIFY_PRE_RENDER);
  for (int f = 0; f < 3; ++f) Frame();
  BroadcastNotification(NOTIFY_POST_RENDER);
  EXPECT_EQ(still0, (std::vector<int>{0, 1, 2}));
}

TEST_F(MoveDetection, AChangedInstanceCountStartsAfresh) {
  BroadcastNotification(NOTIFY_PRE_RENDER);
  Frame();
  Frame();
  // Dropping to one instance restarts the counts (still0 reads 0), and going back to two restarts
  // them again.
  gc.SetRenderInstances(instances, 1);
  Frame();
  gc.SetRenderInstances(instances, 2);
  Frame();
  BroadcastNotification(NOTIFY_POST_RENDER);
  EXPECT_EQ(still0, (std::vector<int>{0, 1, 0, 0}));
}

}  // namespace
