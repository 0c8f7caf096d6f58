// Scene objects as the geometry pipeline sees them: channels with their own validity,
// conversion between object kinds, and the state an evaluation hands from one modifier to
// the next.
#pragma once

#include "hmath.h"
#include "ref.h"

class INode;

// Channels of an object, by number; a channel mask has bit (1 << number) per channel.
enum ObjectChannel {
  OBJ_CHAN_TOPOLOGY = 0,
  OBJ_CHAN_GEOMETRY = 1,
  OBJ_CHAN_TEXMAP = 2,
  OBJ_CHAN_MATERIAL = 3,
  OBJ_CHAN_SELECTION = 4,
  OBJ_CHAN_SUBSEL_TYPE = 5,
  OBJ_CHAN_DISPLAY = 6,
  OBJ_NUM_CHANNELS = 7,
};
using ChannelMask = unsigned long;
constexpr ChannelMask CHANNEL_MASK_TOPOLOGY = 1, CHANNEL_MASK_GEOMETRY = 2,
                      CHANNEL_MASK_TEXMAP = 4, CHANNEL_MASK_DISPLAY = 64;

// Object kinds the pipeline converts between, and the two any-object input types.
constexpr Class_ID triObjectClassID(0x5A480201, 0);  // the host's mesh object
constexpr Class_ID polyObjectClassID(0x5A480205, 0);
constexpr Class_ID defObjectClassID(0x5A480206, 0);  // any object with points
constexpr Class_ID mapObjectClassID(0x5A480207, 0);  // any object with map channels
constexpr Class_ID derivObjClassID(0x5A480208, 0);
constexpr Class_ID patchObjectClassID(0x5A480209, 0);  // no object converts to it yet
constexpr SClass_ID GEN_DERIVOB_CLASS_ID = 0x2;

// Set on an object the pipeline must not change in place.
constexpr DWORD OBJECT_LOCKED = 0x08000000;

class INode;
class ViewExp;

// Mouse creation of an object: the host calls proc for each mouse message while the user
// places a new object, with the new node's transform to set.
constexpr int MOUSE_POINT = 1;  // a button press; point counts the presses so far
constexpr int MOUSE_MOVE = 2;
constexpr int CREATE_STOP = 0;
constexpr int CREATE_CONTINUE = 1;
class CreateMouseCallBack {
 public:
  virtual ~CreateMouseCallBack() = default;
  virtual int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) = 0;
};

// Kinds of viewport hit tests.
constexpr int HITTYPE_POINT = 1;

class HOSTAPI Object : public ReferenceTarget {
 public:
  Object();
  ~Object() override;

  // channel validity: every channel starts valid forever
  Interval ChannelValidity(TimeValue t, int channel) const;
  void SetChannelValidity(int channel, const Interval& v);
  // Narrows the channel's validity; unknown channels are ignored.
  void UpdateValidity(int channel, const Interval& v);
  // All channels together.
  Interval ObjectValidity(TimeValue t) const;

  // conversion: ConvertToType answers this object for its own class, a new object for
  // another class it can become, or null
  virtual int CanConvertToType(const Class_ID& id) { return id == ClassID(); }
  virtual Object* ConvertToType(TimeValue t, const Class_ID& id) {
    return id == ClassID() ? this : nullptr;
  }
  // Whether the renderer draws the object (geometry does; helpers, lights and cameras not).
  virtual int IsRenderable() { return 0; }
  // The object at the bottom of the modifier stacks above it (itself when it has none).
  Object* FindBaseObject();

  // The copy an evaluation works on; null when the object cannot be copied (the pipeline
  // then hands the object itself on, unmodified).
  virtual Object* CopyForPipeline();
  // Takes the object's points through tm (into world space for world-space modifiers).
  virtual void TransformPoints(const Matrix3& tm) {}

  // Viewport picking: nonzero when the object, drawn for node at t, passes near point p of
  // the viewport.
  virtual int HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p,
                      ViewExp* vpt) {
    return 0;
  }
  // How the user places a new object with the mouse; null when it cannot be.
  virtual CreateMouseCallBack* GetCreateMouseCallBack() { return nullptr; }

  void LockObj() { flags_ |= OBJECT_LOCKED; }
  void UnlockObj() { flags_ &= ~OBJECT_LOCKED; }
  bool IsObjLocked() const { return (flags_ & OBJECT_LOCKED) != 0; }
  DWORD GetObjectFlags() const { return flags_; }

 private:
  Interval valid_[OBJ_NUM_CHANNELS];
  DWORD flags_ = 0;
};

// What an evaluation hands on: the object, and whether its points are already in world
// space (world-space modifiers ran; the node's object transform no longer applies).
struct ObjectState {
  Object* obj = nullptr;
  bool worldSpace = false;
  ObjectState() = default;
  explicit ObjectState(Object* o) : obj(o) {}
};

// A camera's lens at one time.
struct CameraState {
  float fov = 0.7853982f;  // horizontal field of view, radians
  bool isOrtho = false;
  float tdist = 100.0f;    // distance to the target
  float hither = 0.1f, yon = 1e6f;
};
