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
