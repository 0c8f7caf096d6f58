// The generic path by which a scene sets any object's parameters and lists: parameters by
// internal name through the object's parameter blocks, lists through its function-publishing
// interfaces. Nothing here knows a class in particular.
#pragma once

#include <string>

#include "fileuse.h"
#include "iparamb2.h"
#include "json_at.h"

// What values in a scene refer to by name. Each lookup fails at the value's place when the
// name is unknown.
class SceneNames {
 public:
  virtual ~SceneNames() = default;
  virtual INode* Node(const JsonAt& name) = 0;
  virtual Mtl* Material(const JsonAt& name) = 0;
  // A map's name, or a map made on the spot ({"class": ..., ...}).
  virtual Texmap* Map(const JsonAt& value) = 0;
  // Any named object (node, material, map, effect, element, object), or one made on the spot.
  virtual ReferenceTarget* Target(const JsonAt& value) = 0;
  // The same, where a place takes things of one superclass: of several things of the name,
  // the one of that superclass (none: as Target).
  virtual ReferenceTarget* TargetOf(const JsonAt& value, SClass_ID sclass) = 0;
  // A file name as the scene gives it, made absolute against the scene's folder; asSpelled
  // keeps an absolute name as the scene spells it (a plug-in's text shows it).
  virtual MSTR FilePath(const std::string& name, bool asSpelled = false) = 0;
  // The same file for a message, as the scene and the user spell it: an absolute name as
  // written, a relative one after the scene's folder as that was given, in its separator.
  virtual std::string SpelledPath(const std::string& name) const = 0;
  // A parameter that names a file (fileuse.h) is to take path, given at `at`: noted among
  // the run's files. True holds the value back: a file written as soon as it is named waits
  // until the run's files have been checked.
  virtual bool NoteFile(IParamBlock2* pb, ParamID id, int tabIndex, ParamFileUse use,
                        const MSTR& path, const JsonAt& at) = 0;
};

// Why target did not go into a slot of holder's (a parameter, a sub-material): one that holds
// owner already, directly or further down, would make owner hold itself. given is how the
// scene named target, slot the slot's name.
std::string RefusedReference(ReferenceMaker* holder, Animatable* owner, ReferenceTarget* target,
                             const std::string& given, const std::string& slot);

// Why a frame cannot be a time at that frame rate (which divides 4800).
std::string FrameOutOfRange(int frame, int frameRate);
// A frame number of the scene as a time at the host's frame rate; fails where it does not fit.
TimeValue FrameTime(const JsonAt& frame);

// The parameter of that internal name among the object's blocks; null when it has none.
struct FoundParam {
  IParamBlock2* block = nullptr;
  ParamDef* def = nullptr;
};
FoundParam FindParam(Animatable* object, const TCHAR* internalName);

// Sets every member of params ({"name": value, ...}) on the object. A value is typed by the
// parameter: numbers, true/false, [r, g, b] colours, [x, y, z] points, strings, names of
// nodes, materials and maps, lists for tables, and {"keys": [[frame, value], ...]} for an
// animated parameter. Times are in frames. className (the object's `class`) lets a name the
// object lacks be answered with where to look.
void SetParams(Animatable* object, const JsonAt& params, SceneNames& names,
               const std::string& className = std::string());

// Refuses an object set up with a parameter above the one it must stay at or below (a
// zone's posMin above its posMax), at the scene's value for it (spec is the object's JSON).
void CheckParamOrder(Animatable* object, const JsonAt& spec);

// Runs each call of calls ([{"interface": ..., "function": ..., "args": [...]}, ...]) on the
// object, with the arguments typed by the function's declaration.
void CallFunctions(Animatable* object, const JsonAt& calls, SceneNames& names);

// Replaces each list of lists ({"name": [values...]}) that the object offers by name
// (objects with IObjectLists), the values being named or made-on-the-spot objects.
void SetLists(Animatable* object, const JsonAt& lists, SceneNames& names);
