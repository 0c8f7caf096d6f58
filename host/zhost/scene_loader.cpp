/*
 * Builds a scene in the host from a JSON description. LoadSceneJson reads and parses the file, and
 * SceneLoader::Load makes the render settings, named maps and materials, cameras, lights, objects,
 * effects and render elements in that order. Each object is queued in pending_ and only configured
 * after IndexNamedInPlace has recorded objects named inside values and namesReady_ is set, so any
 * value may name anything in the scene. LinkAndPlace then sets world transforms, parent links,
 * group membership and motion keys. Every made object is kept alive by one container owned by the
 * loader, and problems are raised through JsonAt::Fail at the value that caused them.
 */
#include "scene_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "file_kind.h"
#include "geomobject.h"
#include "lights.h"
#include "modifier.h"
#include "refcontainer.h"
#include "scenefile.h"
#include "setting_doubts.h"
#include "host_reference.h"
#include "module.h"
#include "output_check.h"
#include "read_problem.h"
#include "render_output.h"
#include "scene_curves.h"
#include "renderelements.h"
#include "text.h"
#include "whole_file.h"

namespace {

// Multiplies degrees into radians: 90 degrees becomes about 1.5708.
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// Sizes, intensities and biases the host's own keys take at most: far past any scene, short
// of where single-precision steps lose whole units.
constexpr float kLargestSize = 1e9f;
// The narrowest parallel view: as far below a unit as the largest size is above it.
constexpr float kSmallestWidth = 1e-9f;

// A scale: one number for all three axes, or [x, y, z].
Point3 ScaleValue(const JsonAt& s) {
  // A bare number scales uniformly, so 2 gives (2, 2, 2); anything else must read as a
  // three-component vector.
  if (s.Value().is_number()) {
    const float f = s.Float();
    return Point3(f, f, f);
  }
  return s.Vector();
}

Point3 RotationValue(const JsonAt& r) { return r.Vector() * kDegToRad; }
Point3 PointValue(const JsonAt& p) { return p.Vector(); }

// Scale, then rotation about x, y and z (degrees), then translation.
Matrix3 LocalTransform(const JsonAt& at) {
  // Missing keys fall back to the identity: scale 1, no rotation, and the origin for the position.
  const Point3 scale = at.Has("scale") ? ScaleValue(at["scale"]) : Point3(1, 1, 1);
  const Point3 rot = at.Has("rotation") ? RotationValue(at["rotation"]) : Point3(0, 0, 0);
  return Matrix3::Scale(scale) * Matrix3::RotateX(rot.x) * Matrix3::RotateY(rot.y) *
         Matrix3::RotateZ(rot.z) * Matrix3::Translation(at.Vector("position", Point3(0, 0, 0)));
}

// A frame at eye whose -Z looks at target, +Y as close to world +Z as the view allows.
Matrix3 LookAt(const Point3& eye, const Point3& target, const JsonAt& where) {
  // Eye and target closer than 1e-6 give no direction to look along, so the frame would be
  // degenerate; the failure is reported at the target value.
  if ((eye - target).Length() < 1e-6f) where.Fail("the target is where the eye is");
  return LookAtTM(eye, target);
}

// A node's placement: position with a target, or position and rotation.
Matrix3 Placement(const JsonAt& at) {
  // A target and a rotation both set the orientation, and taking either one would silently drop
  // the other, so both together are refused.
  if (at.Has("target")) {
    if (at.Has("rotation")) at["rotation"].Fail("give a target or a rotation, not both");
    return LookAt(at.Vector("position", Point3(0, 0, 0)), at["target"].Vector(), at["target"]);
  }
  return LocalTransform(at);
}

// Only an object holding "keys" counts as keyed; a plain array such as [1, 2, 3] stays a still
// vector.
bool IsKeyed(const JsonAt& v) { return v.Value().is_object() && v.Has("keys"); }

// The keys of a value given still (one key at frame 0) or keyed ({"keys": [[frame, value],
// ...]}), each value read by read.
PointKeys KeysOf(const JsonAt& v, Point3 (*read)(const JsonAt&)) {
  PointKeys keys;
  // A still value becomes a one-key track at frame 0, so callers treat still and keyed values
  // alike.
  if (!IsKeyed(v)) {
    keys.Set(0, read(v));
    return keys;
  }
  // A keyed object may hold nothing but "keys", so a misspelt sibling key fails instead of being
  // ignored.
  v.OnlyKeys({"keys"});
  const JsonAt list = v["keys"];
  if (list.Array().empty()) list.Fail("expected at least one key");
  for (size_t i = 0; i < list.Size(); ++i) {
    const JsonAt key = list.Item(i);
    if (!key.Value().is_array() || key.Size() != 2) key.Fail("expected [frame, value]");
    // Setting a key at a time already present leaves Count unchanged, which is how a repeat is
    // caught: [[0, a], [10, b], [10, c]] fails at the third key's frame.
    const int before = keys.Count();
    keys.Set(FrameTime(key.Item(0)), read(key.Item(1)));
    if (keys.Count() == before) key.Item(0).Fail("a second key at this frame");
  }
  return keys;
}

// The motion of a node any of whose placement values is keyed; none when all are still.
std::optional<NodeMotion> Motion(const JsonAt& at) {
  // One keyed placement value is enough to make the whole node moving; its still values then
  // become one-key tracks.
  bool keyed = false;
  for (const char* name : {"position", "target", "rotation", "scale"})
    keyed = keyed || (at.Has(name) && IsKeyed(at[name]));
  if (!keyed) return std::nullopt;
  NodeMotion m;
  if (at.Has("position")) m.position = KeysOf(at["position"], PointValue);
  if (at.Has("target")) {
    // The same refusal as in Placement, needed here because a moving node never reaches Placement.
    if (at.Has("rotation")) at["rotation"].Fail("give a target or a rotation, not both");
    m.target = KeysOf(at["target"], PointValue);
    // Between keys eye and target pass through each other only where a key says so.
    for (const PointKeys* k : {&m.position, &m.target})
      for (int i = 0; i < k->Count(); ++i) {
        // Every key time of either track is checked against both tracks as they stand at that
        // time; the frame in the message is ticks divided by ticks per frame, so with 160 ticks a
        // frame, tick 1600 is reported as frame 10.
        const TimeValue t = k->KeyTime(i);
        if ((m.position.At(t) - m.target.At(t)).Length() < 1e-6f)
          at["target"].Fail("the target is where the eye is at frame " +
                            std::to_string(t / GetCOREInterface()->GetTicksPerFrame()));
      }
  } else {
    // A rotation is only read when there is no target, since the target sets the orientation.
    if (at.Has("rotation")) m.rotation = KeysOf(at["rotation"], RotationValue);
  }
  if (at.Has("scale")) m.scale = KeysOf(at["scale"], ScaleValue);
  return m;
}

// The widest field of view a key takes: the render's own bound, rounded down.
constexpr float kWidestFov = 177.6f;
// Keeps every value FovValue accepts, once in radians, below the camera's own bound, so a keyed
// lens that loads never fails at render time.
static_assert(kWidestFov * kDegToRad < CameraObject::kMaxFov, "a lens the key takes fails the render");

Point3 FovValue(const JsonAt& v) {
  const float fov = v.Float();
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(fov > 0.0f && fov <= kWidestFov)) v.Fail("the field of view must be above 0 and at most 177.6 degrees");
  // The angle travels in x of a Point3 so it can share PointKeys with positions; 60 degrees gives
  // about 1.047.
  return Point3(fov * kDegToRad, 0, 0);
}

bool IsAbsolute(const std::wstring& p) {
  // A drive letter ("C:...") or a leading slash or backslash makes a path absolute; anything else,
  // such as "tex/wood.png", is taken relative to the scene's folder.
  return (p.size() >= 2 && p[1] == L':') || (!p.empty() && (p[0] == L'\\' || p[0] == L'/'));
}

// A primitive's size: 0 builds it flat or as a point, which draws nothing.
float Size(const JsonAt& v) { return v.FloatIn(0, kLargestSize); }

// A built-in primitive from its sizes.
void BuildPrimitive(const JsonAt& mesh, Mesh& out) {
  // Each kind restricts its keys with OnlyKeys so that a misspelt size fails rather than falling
  // back to a default; counts such as segments take a default and a range, so a sphere with no
  // "segments" gets 24 and one with 3 fails.
  const std::string kind = mesh["primitive"].String();
  bool ok = false;
  if (kind == "box") {
    mesh.OnlyKeys({"primitive", "width", "length", "height"});
    ok = BuildBoxMesh(out, Size(mesh["width"]), Size(mesh["length"]), Size(mesh["height"]));
  } else if (kind == "sphere") {
    mesh.OnlyKeys({"primitive", "radius", "segments"});
    ok = BuildSphereMesh(out, Size(mesh["radius"]), mesh.IntIn("segments", 24, 4, 200));
  } else if (kind == "cylinder") {
    mesh.OnlyKeys({"primitive", "radius", "height", "sides"});
    ok = BuildCylinderMesh(out, Size(mesh["radius"]), Size(mesh["height"]),
                           mesh.IntIn("sides", 24, 3, 200));
  } else if (kind == "torus") {
    mesh.OnlyKeys({"primitive", "radius1", "radius2", "segments", "sides"});
    ok = BuildTorusMesh(out, Size(mesh["radius1"]), Size(mesh["radius2"]),
                        mesh.IntIn("segments", 24, 3, 200), mesh.IntIn("sides", 12, 3, 200));
  } else if (kind == "plane") {
    mesh.OnlyKeys({"primitive", "width", "length", "divisions"});
    ok = BuildPlaneMesh(out, Size(mesh["width"]), Size(mesh["length"]),
                        mesh.IntIn("divisions", 1, 1, 500));
  } else if (kind == "teapot") {
    mesh.OnlyKeys({"primitive", "radius", "segments"});
    ok = BuildTeapotMesh(out, Size(mesh["radius"]), mesh.IntIn("segments", 24, 6, 200));
  } else {
    mesh.Fail("unknown primitive " + Quoted(kind) +
                           " (box, sphere, cylinder, torus, plane, teapot)");
  }
  // The builders report false when the sizes give no mesh; the message names the kind, since the
  // sizes alone may not say which one was refused.
  if (!ok) mesh.Fail("the " + kind + " cannot be built from these sizes");
}

// Effects, elements and modifiers answer to their names in one list that values look up. A
// second of one name and kind would take the first's place there without a word (kinds
// apart, a line effect and its element may share a name: the later one answers).
void AddOtherName(std::map<std::string, ReferenceTarget*>& others, std::set<std::string>& kind,
                  const char* what, const JsonAt& nameAt, ReferenceTarget* target) {
  // The per-kind set refuses a second name within one kind, while others_ is shared across kinds,
  // so the assignment below lets a later kind replace an earlier one of the same name.
  const std::string name = nameAt.String();
  if (!kind.insert(name).second) nameAt.Fail(std::string("a second ") + what + " named " + Quoted(name));
  others[name] = target;
}

SwitchKind SwitchKindOf(ReferenceTarget* object) {
  // The tests run in order and the first match wins; an effect must both be an Effect and belong
  // to the render-effect superclass.
  if (dynamic_cast<Effect*>(object) && object->SuperClassID() == RENDER_EFFECT_CLASS_ID) return SwitchKind::kEffect;
  if (dynamic_cast<IRenderElement*>(object)) return SwitchKind::kElement;
  if (dynamic_cast<Modifier*>(object)) return SwitchKind::kModifier;
  return SwitchKind::kNone;
}

// The library's message without its own tag ("[json.exception.parse_error.101] ").
std::string JsonLibraryMessage(const nlohmann::json::exception& e) {
  const std::string what = e.what();
  const size_t tag = what.find("] ");
  return what.compare(0, 1, "[") == 0 && tag != std::string::npos ? what.substr(tag + 2) : what;
}

// What a refused mesh file likely went wrong by: lines skipped for a first word that is no
// statement, whose vertices or faces the rest of the file counts on ("vv" for "v").
std::string SkippedLinesCause(const std::vector<ObjUnknownStatement>& unknown) {
  std::string out;
  for (const ObjUnknownStatement& u : unknown)
    out += std::string(out.empty() ? "" : ", ") + "line " + std::to_string(u.line) + " starts with " +
           Quoted(u.word) + DidYouMean(u.word, ObjStatements());
  // Nothing skipped gives an empty string, so the caller's message gains nothing; unknown[0] below
  // is only reached when the list is not empty.
  if (out.empty()) return out;
  return "; likely because " + out + ", no statement of the format, so " +
         (unknown.size() > 1 || unknown[0].count > 1 ? "those lines are" : "the line is") + " skipped";
}

}  // namespace

// Returns an empty string when the frames are usable, otherwise the first problem found: the rate,
// then each frame's conversion to time, then their order; with 4800 ticks a second, as the message
// says, 30 frames a second gives 160 ticks a frame, while 7 is refused.
std::string FramesProblem(const SceneRenderSettings& s) {
  if (s.frameRate < 1 || TIME_TICKSPERSEC % s.frameRate != 0) return "the frame rate must divide 4800";
  TimeValue t;
  for (int frame : {s.firstFrame, s.lastFrame})
    if (!FrameToTime(frame, TIME_TICKSPERSEC / s.frameRate, t)) return FrameOutOfRange(frame, s.frameRate);
  if (s.lastFrame < s.firstFrame) return "the last frame is before the first";
  return std::string();
}

// The size and supersampling bounds match those LoadSettings enforces; they are checked before the
// frames, and the first problem wins.
std::string SettingsProblem(const SceneRenderSettings& s) {
  if (s.width < 1 || s.height < 1 || s.width > 16384 || s.height > 16384)
    return "width and height must be 1..16384";
  if (s.supersample < 1 || s.supersample > 8) return "supersampling must be 1..8";
  return FramesProblem(s);
}

SceneLoader::SceneLoader(std::wstring folder) : folder_(std::move(folder)) {
  // A trailing separator lets folder_ + name join a relative path directly; an empty folder stays
  // empty, so relative names pass through unchanged.
  if (!folder_.empty() && folder_.back() != L'\\' && folder_.back() != L'/') folder_ += L'\\';
  // The keeper holds a reference to every object the loader makes, so none is deleted while the
  // scene is being built.
  keeper_ = new RefTargetContainer();
}

SceneLoader::~SceneLoader() {
  // What nothing but the keeper references goes with it.
  keeper_->DeleteMe();
}

void SceneLoader::Keep(ReferenceTarget* target) {
  // A null target is skipped, so callers may pass the result of a failed creation.
  if (target) keeper_->AppendItem(target);
}

// Node names are unique, as AddNode refuses a second one; an unknown name gives null rather than
// failing.
INode* SceneLoader::FindNode(const std::string& name) const {
  auto it = nodes_.find(name);
  return it == nodes_.end() ? nullptr : it->second;
}

Mtl* SceneLoader::FindMaterial(const std::string& name) const {
  auto it = materials_.find(name);
  // The cast relies on materials_ only being filled by CreateNamed with the material superclass,
  // which Make checks.
  return it == materials_.end() ? nullptr : static_cast<Mtl*>(it->second);
}

Texmap* SceneLoader::FindMap(const std::string& name) const {
  auto it = maps_.find(name);
  // The cast relies on maps_ only being filled by CreateNamed with the texture-map superclass.
  return it == maps_.end() ? nullptr : static_cast<Texmap*>(it->second);
}

ReferenceTarget* SceneLoader::FindNamed(const std::string& name) const {
  auto it = others_.find(name);
  return it == others_.end() ? nullptr : it->second;
}

// Gathers every name any look-up could match, for spelling suggestions; a name used by two kinds
// appears twice.
std::vector<std::string> SceneLoader::Names() const {
  std::vector<std::string> names;
  for (const auto& [n, node] : nodes_) names.push_back(n);
  for (const auto* named : {&materials_, &maps_, &others_})
    for (const auto& [n, target] : *named) names.push_back(n);
  for (const auto& [n, specs] : inPlace_) names.push_back(n);
  return names;
}

// Empty for empty or absolute names; with the folder "D:\scenes\" and the name "tex/a.png" it says
// it looked for "D:\scenes\tex/a.png".
std::string SceneLoader::LookedFor(const std::string& name) const {
  const std::wstring p = WideFromUtf8(name);
  if (p.empty() || IsAbsolute(p)) return std::string();
  return " (looked for " + Quoted(Utf8(folder_) + name) + ": a relative path starts in the scene's folder)";
}

std::string SceneLoader::WhyUnread(const std::string& name) const {
  // Said of the path as the user wrote it (the system takes either slash).
  std::wstring p = WideFromUtf8(name);
  // A relative name is joined to the scene's folder before asking why it cannot be read, as every
  // read in this file does.
  if (!p.empty() && !IsAbsolute(p)) p = folder_ + p;
  return ReadProblem(p);
}

std::string SceneLoader::SpelledPath(const std::string& name) const {
  const std::wstring p = WideFromUtf8(name);
  if (p.empty() || IsAbsolute(p) || folder_.empty()) return name;
  // A relative name goes on as the folder was given: in the separator that ends it.
  std::string rest = name;
  // Every separator of the name takes the one that ends the folder: "D:/scenes/" with "tex\a.png"
  // gives "D:/scenes/tex/a.png".
  const char separator = folder_.back() == L'/' ? '/' : '\\';
  std::replace_if(rest.begin(), rest.end(), [](char c) { return c == '/' || c == '\\'; }, separator);
  return Utf8(folder_) + rest;
}

// With asSpelled the user's spelling is kept; otherwise the name is joined to the folder and every
// forward slash becomes a backslash, so "D:/scenes/" with "tex/a.png" gives "D:\scenes\tex\a.png".
MSTR SceneLoader::FilePath(const std::string& name, bool asSpelled) {
  if (asSpelled) return TextFromUtf8(SpelledPath(name));
  std::wstring p = WideFromUtf8(name);
  if (!p.empty() && !IsAbsolute(p)) p = folder_ + p;
  for (wchar_t& c : p)
    if (c == L'/') c = L'\\';
#ifdef UNICODE
  return p;
#else
  // In a build without wide text the wide path goes back through UTF-8 into the host's text type.
  return TextFromUtf8(Utf8(p));
#endif
}

// Returns true only for a file written when the value is set; that value is stored in held_ with
// its block, ID and table index so WriteHeldFiles can set it later.
bool SceneLoader::NoteFile(IParamBlock2* pb, ParamID id, int tabIndex, ParamFileUse use,
                           const MSTR& path, const JsonAt& at) {
  // Listed and told of as the scene wrote it.
  const std::wstring file =
      WideFromUtf8(at.Value().is_string() ? SpelledPath(at.Value().get<std::string>()) : Utf8FromText(path));
  switch (use) {
    case FILE_READ_ON_SET:
      // Read files join the inputs that SceneFiles reports alongside the scene file.
      inputs_.push_back({file, "the file read by " + at.Where()});
      return false;
    case FILE_WRITTEN_ON_SET: {
      RunOutput out;
      out.path = ShownPath(file);
      out.what = "the file written by " + at.Where();
      outputs_.push_back(out);
      held_.push_back({pb, id, tabIndex, path, at.Where(), file});
      return true;
    }
    default:  // written while rendering: the render checks it with its other outputs
      return false;
  }
}

// Stops at the first failure with error set, or quietly when stop asks it to; held_ is cleared
// only after every value is set, so a stopped or failed run keeps its values, and written lists
// each file finished so far.
bool SceneLoader::WriteHeldFiles(std::string& error, std::vector<std::wstring>& written,
                                 const std::function<bool()>& stop) {
  for (const HeldValue& h : held_) {
    if (stop && stop()) return false;
    // The value is set at time 0; a refusal reads the block's last refusal text, falling back to a
    // plain message when that is empty.
    if (!h.block->SetValue(h.id, 0, PB2Value(h.path.c_str()), h.tabIndex)) {
      const MSTR& refusal = h.block->LastRefusal();
      std::string reason = refusal.empty() ? "the value was refused" : Utf8FromText(refusal);
      // The file as the scene wrote it, not as the value holds it.
      const std::string stored = Utf8FromText(h.path), shown = Utf8(h.shown);
      // Each search resumes after the inserted text, so a shown path that itself holds the stored
      // one cannot be replaced again without end.
      for (size_t at = reason.find(stored); !stored.empty() && at != std::string::npos;
           at = reason.find(stored, at + shown.size()))
        reason.replace(at, stored.size(), shown);
      error = h.where + ": " + reason;
      return false;
    }
    const std::wstring path = WideFromUtf8(Utf8FromText(h.path));
    // A set that succeeded is then checked for a file written under the name it was given, since
    // the set alone does not prove that.
    if (const std::string problem = NotWrittenAsNamed(path); !problem.empty()) {
      error = h.where + ": " + Utf8(h.shown) + ": " + problem;
      return false;
    }
    written.push_back(h.shown);
  }
  held_.clear();
  return true;
}

// ---------------------------------------------------------------------------------------
// names

std::string SceneLoader::NotFound(const std::string& name, const std::vector<std::string>& here) const {
  // A name the scene gives to another kind of thing is not a misspelling.
  const char* kind = nodes_.count(name)       ? "an object, light or camera"
                     : materials_.count(name) ? "a material"
                     : maps_.count(name)      ? "a map"
                     : others_.count(name)    ? "an effect, element or modifier"
                                              : nullptr;
  // A name held by another kind of thing gets that kind named, such as "Floor" is a material,
  // instead of spelling suggestions that would mislead.
  if (kind) return " (" + Quoted(name) + " is " + kind + ")";
  return DidYouMean(name, here);
}

namespace {

// Differs from the placement KeysOf by taking one argument, which keeps the two overloads apart.
template <class Map>
std::vector<std::string> KeysOf(const Map& names) {
  std::vector<std::string> keys;
  for (const auto& [n, target] : names) keys.push_back(n);
  return keys;
}

}  // namespace

// Only nodes are searched; the failure suggests the nearest node names.
INode* SceneLoader::Node(const JsonAt& name) {
  const std::string n = name.String();
  INode* node = FindNode(n);
  if (!node) name.Fail("no object, light or camera named " + Quoted(n) + NotFound(n, KeysOf(nodes_)));
  return node;
}

// Records every JSON object with a string "class" and "name" that is not itself a queued top-level
// spec, keyed by name and keeping each place, so NamedInPlace can refuse a name made in two
// places.
void SceneLoader::IndexNamedInPlace(const JsonAt& root) {
  // The scene's lists name their own objects: what waits to be set up is theirs.
  std::set<const nlohmann::json*> listed;
  // Queued specs are told apart by the address of their JSON value; named objects nested inside
  // them are still indexed.
  for (const auto& [object, spec] : pending_) listed.insert(&spec.Value());
  // Walked in the file's order with a list of its own: a deep scene must not run out of stack.
  std::vector<JsonAt> open{root};
  while (!open.empty()) {
    const JsonAt at = open.back();
    open.pop_back();
    const nlohmann::json& v = at.Value();
    const size_t next = open.size();
    if (v.is_object()) {
      const auto cls = v.find("class"), name = v.find("name");
      if (cls != v.end() && cls->is_string() && name != v.end() && name->is_string() && !listed.count(&v))
        inPlace_[name->get<std::string>()].push_back(at);
      // Each member's place is recorded through Member so that a later failure can name where the
      // object sits.
      for (auto it = v.begin(); it != v.end(); ++it) open.push_back(at.Member(it.key(), it.value()));
    } else if (v.is_array()) {
      for (size_t i = 0; i < v.size(); ++i) open.push_back(at.Item(i));
    }
    // Children pushed in order are reversed so the first comes off the stack first: [a, b] is
    // pushed as a, b, becomes b, a, and a is visited before b.
    std::reverse(open.begin() + std::ptrdiff_t(next), open.end());
  }
}

// Null when no value was named so in place; two places with one name fail at the use, citing the
// first two places found.
ReferenceTarget* SceneLoader::NamedInPlace(const JsonAt& use, const std::string& name) {
  auto it = inPlace_.find(name);
  if (it == inPlace_.end()) return nullptr;
  if (it->second.size() > 1)
    use.Fail("two objects are named " + Quoted(name) + " where they are made (" + it->second[0].Where() + " and " +
             it->second[1].Where() + "): give one of them another name");
  // Make returns the object already made for this spec when one exists, so using a name twice
  // makes one object, not two.
  return Make(it->second[0], 0);
}

Mtl* SceneLoader::Material(const JsonAt& name) {
  // An object value is made on the spot, and Make refuses any class that is not a material.
  if (name.Value().is_object()) return static_cast<Mtl*>(Make(name, MATERIAL_CLASS_ID));
  const std::string n = name.String();
  Mtl* m = FindMaterial(n);
  if (!m) {
    // A material's name is looked up in the named list first, then among objects named inside
    // values, whose superclass is checked because the index does not look at it.
    if (ReferenceTarget* t = NamedInPlace(name, n)) {
      if (t->SuperClassID() == MATERIAL_CLASS_ID) return static_cast<Mtl*>(t);
      name.Fail(Quoted(n) + " (made at " + inPlace_[n][0].Where() + ") is no material");
    }
    name.Fail("no material named " + Quoted(n) + NotFound(n, KeysOf(materials_)));
  }
  return m;
}

Texmap* SceneLoader::Map(const JsonAt& value) {
  // The same order as Material: an object value is made on the spot, otherwise the named maps,
  // then objects named in place.
  if (value.Value().is_object()) return static_cast<Texmap*>(Make(value, TEXMAP_CLASS_ID));
  const std::string n = value.String();
  Texmap* m = FindMap(n);
  if (!m) {
    if (ReferenceTarget* t = NamedInPlace(value, n)) {
      if (t->SuperClassID() == TEXMAP_CLASS_ID) return static_cast<Texmap*>(t);
      value.Fail(Quoted(n) + " (made at " + inPlace_[n][0].Where() + ") is no map");
    }
    value.Fail("no map named " + Quoted(n) + NotFound(n, KeysOf(maps_)));
  }
  return m;
}

// Names are tried in a fixed order, nodes, materials, maps, then effects, elements and modifiers,
// and finally objects named in place; the first match wins, so a node hides a material of the same
// name.
ReferenceTarget* SceneLoader::Target(const JsonAt& value) {
  if (value.Value().is_object()) return Make(value, 0);
  if (!value.Value().is_string())
    value.Fail("expected a name or an object (its \"class\" and settings), found " + value.Kind());
  const std::string n = value.String();
  if (INode* node = FindNode(n)) return node;
  for (auto* names : {&materials_, &maps_, &others_}) {
    auto it = names->find(n);
    if (it != names->end()) return it->second;
  }
  if (ReferenceTarget* t = NamedInPlace(value, n)) return t;
  value.Fail("nothing named " + Quoted(n) + DidYouMean(n, Names()));
}

// With a superclass given, each list is searched for a name of that superclass before falling back
// to Target's plain order.
ReferenceTarget* SceneLoader::TargetOf(const JsonAt& value, SClass_ID sclass) {
  // An object and a brush may share a name: a list of brushes means the brush.
  if (sclass && value.Value().is_string()) {
    const std::string n = value.String();
    if (INode* node = FindNode(n); node && node->SuperClassID() == sclass) return node;
    for (auto* names : {&materials_, &maps_, &others_}) {
      auto it = names->find(n);
      if (it != names->end() && it->second->SuperClassID() == sclass) return it->second;
    }
    // An object named in place is judged by its class in the registry without making it, and only
    // when the name has a single place.
    if (auto it = inPlace_.find(n); it != inPlace_.end() && it->second.size() == 1) {
      ClassDesc2* desc =
          GetClassRegistry().FindByInternalName(TextFromUtf8(it->second[0]["class"].String()).c_str());
      if (desc && desc->SuperClassID() == sclass) return NamedInPlace(value, n);
    }
  }
  return Target(value);
}

// ---------------------------------------------------------------------------------------
// objects by class

ReferenceTarget* SceneLoader::Make(const JsonAt& spec, SClass_ID sclass) {
  // The class is found by its internal name; an unknown one fails with the nearest known names.
  const JsonAt cls = spec["class"];
  const std::string name = cls.String();
  ClassDesc2* desc = GetClassRegistry().FindByInternalName(TextFromUtf8(name).c_str());
  if (!desc) cls.Fail("unknown class " + Quoted(name) + DidYouMean(name, ClassInternalNames()));
  // A superclass of 0 accepts any class; otherwise a class of another superclass fails at the
  // "class" key.
  if (sclass && desc->SuperClassID() != sclass) cls.Fail("class " + Quoted(name) + " does not belong here");
  // Named in place and used by its name before its place was reached: made then.
  if (auto it = madeInPlace_.find(&spec.Value()); it != madeInPlace_.end()) return it->second;
  // Created with FALSE; anything that cannot be referenced is deleted at once, since nothing else
  // would ever free it.
  Animatable* made = static_cast<Animatable*>(desc->Create(FALSE));
  auto* target = dynamic_cast<ReferenceTarget*>(made);
  if (!target) {
    if (made) made->DeleteThis();
    cls.Fail("class " + Quoted(name) + " makes no object");
  }
  // Kept before any configuration runs, so a failure later in the load does not leave the object
  // unowned.
  Keep(target);
  // Only a spec whose name the in-place index holds is remembered; the index is filled late in
  // Load, so objects made before that are never remembered here.
  if (spec.Has("name") && inPlace_.count(spec["name"].Value().is_string() ? spec["name"].String() : std::string()))
    madeInPlace_[&spec.Value()] = target;
  // Made on the spot inside a value: every name exists already, so set it up now.
  if (namesReady_) Configure(target, spec);
  return target;
}

void SceneLoader::Configure(ReferenceTarget* object, const JsonAt& spec) {
  // The place is recorded so SettingDoubts can be attributed to it once everything is set.
  configured_.push_back({object, spec.Where()});
  if (spec.Has("name"))
    if (auto* m = dynamic_cast<MtlBase*>(object)) {
      // Named materials and maps are also recorded in named_, so WarnSharedNames can find a name
      // given twice.
      m->SetName(TextFromUtf8(spec["name"].String()));
      named_.push_back({m, spec["name"].Where()});
    }
  ConfigureHostValues(object, spec);
  // Parameters go on after the host's own member values, and are followed by lists, curves, calls,
  // switches and the order check, in that sequence.
  if (spec.Has("params"))
    SetParams(object, spec["params"], *this, spec.Has("class") ? spec["class"].String() : std::string());
  if (spec.Has("lists")) SetLists(object, spec["lists"], *this);
  if (spec.Has("curves")) SetCurves(object, spec["curves"]);
  if (spec.Has("calls")) CallFunctions(object, spec["calls"], *this);
  SetSwitches(object, spec);
  CheckParamOrder(object, spec);
}

// A node's modifiers by class, from the bottom of its stack to the top; each is set up with
// the other made objects, once every name exists.
void SceneLoader::AddModifiers(INode* node, const JsonAt& list) {
  // Each modifier is added in list order, so the first entry ends up at the bottom of the stack;
  // its configuration waits in pending_ like every other queued object.
  for (size_t i = 0; i < list.Array().size(); ++i) {
    const JsonAt spec = list.Item(i);
    ReferenceTarget* made = Make(spec, 0);
    auto* mod = dynamic_cast<Modifier*>(made);
    if (!mod) spec["class"].Fail("class " + Quoted(spec["class"].String()) + " is no modifier");
    // A node that refuses a modifier fails at the modifier's spec.
    if (!GetCOREInterface7()->AddModifier(node, mod)) spec.Fail("the node takes no modifiers");
    // A named modifier joins the shared name list, checked for duplicates only among modifiers.
    if (spec.Has("name")) AddOtherName(others_, modifierNames_, "modifier", spec["name"], mod);
    pending_.push_back({mod, spec});
  }
}

// The host's own classes have no parameter blocks: their values go by their members.
void SceneLoader::ConfigureHostValues(ReferenceTarget* object, const JsonAt& spec) {
  // Each branch lists the keys it accepts, so any other key fails instead of being dropped.
  if (auto* m = dynamic_cast<StdMtl*>(object)) {
    spec.OnlyKeys({"class", "name", "params", "calls", "ambient", "lockAmbientDiffuse",
                   "lockAmbientDiffuseMap", "diffuse", "specular", "glossiness", "specularLevel",
                   "selfIllumination", "opacity", "twoSided", "diffuseMap", "diffuseMapOn",
                   "reflectionMap", "reflectionMapOn", "reflectionAmount", "superSample"});
    // An ambient colour of the scene's own opens both locks, unless a lock key says otherwise.
    const bool ownAmbient = spec.Has("ambient");
    // With no "ambient" both locks default on; with one they default off, and an explicit lock of
    // true together with an ambient colour fails below, as {"ambient": [...],
    // "lockAmbientDiffuse": true} would.
    m->lockAmbientDiffuse = spec.Bool("lockAmbientDiffuse", !ownAmbient);
    m->lockAmbientDiffuseMap = spec.Bool("lockAmbientDiffuseMap", !ownAmbient);
    if (ownAmbient && m->lockAmbientDiffuse)
      spec["ambient"].Fail("the ambient colour is locked to the diffuse colour (\"lockAmbientDiffuse\": true): "
                           "drop one of the two keys");
    // A missing key keeps the material's current value.
    m->ambient = spec.Colour("ambient", m->ambient);
    m->diffuse = spec.Colour("diffuse", m->diffuse);
    m->specular = spec.Colour("specular", m->specular);
    m->glossiness = spec.FloatIn("glossiness", m->glossiness, 0, 1);
    m->specularLevel = spec.FloatIn("specularLevel", m->specularLevel, 0, 1);
    m->selfIllumination = spec.FloatIn("selfIllumination", m->selfIllumination, 0, 1);
    m->opacity = spec.FloatIn("opacity", m->opacity, 0, 1);
    m->twoSided = spec.Bool("twoSided", m->twoSided);
    // Slot 0 takes the diffuse map and slot 1 the reflection map; each map switch defaults to on
    // even when no map is given.
    if (spec.Has("diffuseMap")) m->SetSubTexmap(0, Map(spec["diffuseMap"]));
    m->SetDiffuseMapOn(spec.Bool("diffuseMapOn", true));
    if (spec.Has("reflectionMap")) m->SetSubTexmap(1, Map(spec["reflectionMap"]));
    m->SetReflectionMapOn(spec.Bool("reflectionMapOn", true));
    m->reflectionAmount = spec.FloatIn("reflectionAmount", m->reflectionAmount, 0, 1);
    if (spec.Has("superSample")) {
      const int n = spec["superSample"].Int();
      // Any value outside 0 .. 8 fails before anything is stored.
      if (n < 0 || n > 8) spec["superSample"].Fail("points per side of a pixel lie in 0 .. 8");
      m->superSample = n;
    }
  } else if (auto* m = dynamic_cast<MultiMtl*>(object)) {
    spec.OnlyKeys({"class", "name", "params", "calls", "materials"});
    if (spec.Has("materials")) {
      const JsonAt subs = spec["materials"];
      // The slot count follows the list length, and a null item leaves its slot empty.
      m->SetNumSubMtls(int(subs.Array().size()));
      for (size_t i = 0; i < subs.Size(); ++i) {
        const JsonAt item = subs.Item(i);
        Mtl* sub = item.IsNull() ? nullptr : Material(item);
        m->SetSubMtl(int(i), sub);
        // One that holds this material already would loop: the slot stays as it was.
        if (sub && m->GetSubMtl(int(i)) != sub)
          item.Fail(RefusedReference(m, m, sub,
                                     item.Value().is_string() ? Quoted(item.String()) : std::string("the material made here"),
                                     "sub-material " + std::to_string(i)));
      }
    }
  } else if (dynamic_cast<Checker*>(object) || dynamic_cast<ImageMap*>(object)) {
    // Checker and image maps share tiling, offset and angle through the UV generator below; only
    // their own keys differ.
    auto* map = static_cast<Texmap*>(object);
    auto* checker = dynamic_cast<Checker*>(object);
    if (checker) {
      spec.OnlyKeys({"class", "name", "params", "calls", "colors", "tiling", "offset", "angle"});
      if (spec.Has("colors")) {
        const JsonAt colors = spec["colors"];
        // A checker takes exactly two colours, for its two cells.
        if (colors.Array().size() != 2) colors.Fail("expected two colours");
        checker->SetColor(0, colors.Item(0).Colour());
        checker->SetColor(1, colors.Item(1).Colour());
      }
    } else {
      spec.OnlyKeys({"class", "name", "params", "calls", "file", "tiling", "offset", "angle"});
      auto* image = static_cast<ImageMap*>(object);
      const JsonAt file = spec["file"];
      // The map gets the folder-joined path with backslashes, while the check below uses the name
      // as written.
      const MSTR path = FilePath(file.String());
      image->SetMapName(path.c_str());
      const std::string written = file.String();
      // True only when written with forward slashes alone: "tex/a.png" gives true, "tex\a.png" and
      // "tex/a\b.png" give false, and so does "a.png".
      image->SetSlashed(written.find('/') != std::string::npos && written.find('\\') == std::string::npos);
      const std::wstring wide = WideFromUtf8(Utf8FromText(path));
      // The file is listed before it is loaded, so it is reported even when loading fails.
      inputs_.push_back({wide, "the image file"});
      // A plain file that reads fine but does not load is not in a supported image format;
      // otherwise the message says why it cannot be read.
      if (!image->LoadMapFiles(0)) {
        std::string bytes;
        const bool there = file_kind::Of(wide.c_str()) == file_kind::kPlain && ReadFileBytes(wide.c_str(), bytes);
        file.Fail("cannot read the image " + Quoted(file.String()) + LookedFor(file.String()) + ": " +
                  (there ? "it is not an image zhost reads (PNG, JPEG, BMP or TGA)" : WhyUnread(file.String())));
      }
    }
    // UV settings apply only when the map's generator is the standard one, each at time 0; the
    // angle is converted from degrees.
    if (auto* uv = dynamic_cast<StdUVGen*>(map->GetTheUVGen())) {
      if (spec.Has("tiling")) {
        const JsonAt t = spec["tiling"];
        if (t.Array().size() != 2) t.Fail("expected [u, v]");
        uv->SetUScl(t.Item(0).Float(), 0);
        uv->SetVScl(t.Item(1).Float(), 0);
      }
      if (spec.Has("offset")) {
        const JsonAt o = spec["offset"];
        if (o.Array().size() != 2) o.Fail("expected [u, v]");
        uv->SetUOffs(o.Item(0).Float(), 0);
        uv->SetVOffs(o.Item(1).Float(), 0);
      }
      if (spec.Has("angle")) uv->SetWAng(spec["angle"].Float() * kDegToRad, 0);
    }
  } else if (auto* cubic = dynamic_cast<StdCubic*>(object)) {
    spec.OnlyKeys({"class", "name", "params", "calls", "size"});
    // The cube map's size must lie in 1 .. 4096.
    if (spec.Has("size")) cubic->SetSize(spec["size"].IntIn(1, 4096));
  } else {
    // Any other class accepts the common keys plus the switches of its own kind; an object of no
    // kind takes no switches.
    const SwitchKind kind = SwitchKindOf(object);
    std::vector<std::string> keys{"class", "name", "params", "calls", "lists", "curves"};
    std::vector<std::string> switches;
    for (const SwitchKey& k : SwitchKeys(kind)) switches.push_back(k.name);
    keys.insert(keys.end(), switches.begin(), switches.end());
    // Another kind's switch would do nothing here: say what switches this object, if anything.
    for (SwitchKind other : {SwitchKind::kEffect, SwitchKind::kElement, SwitchKind::kModifier})
      for (const SwitchKey& k : SwitchKeys(other)) {
        // A key that is absent or already accepted here is skipped, so a switch name two kinds
        // share is not refused.
        if (!spec.Has(k.name) || std::find(keys.begin(), keys.end(), k.name) != keys.end()) continue;
        const std::string what = kind == SwitchKind::kNone ? "class " + Quoted(spec["class"].String())
                                                            : std::string(SwitchKindName(kind));
        spec[k.name].Fail(what + " has no switch " + Quoted(k.name) +
                          (switches.empty() ? std::string() : " (its switches: " + NameList(switches) + ")") +
                          "; the keys here are " + NameList(keys));
      }
    // Runs after the switch check, so another kind's switch gets the fuller message above rather
    // than the generic unknown-key one.
    spec.OnlyKeys(keys);
  }
}

// The on/off switches an effect, element or modifier takes, set after its parameters.
void SceneLoader::SetSwitches(ReferenceTarget* object, const JsonAt& spec) {
  // Only switches the spec names change; anything of no kind is left untouched.
  switch (SwitchKindOf(object)) {
    case SwitchKind::kEffect:
      if (spec.Has("active")) static_cast<Effect*>(object)->SetActive(spec["active"].Bool());
      break;
    case SwitchKind::kElement: {
      auto* element = static_cast<IRenderElement*>(object);
      if (spec.Has("enabled")) element->SetEnabled(spec["enabled"].Bool());
      if (spec.Has("filter")) element->SetFilterEnabled(spec["filter"].Bool());
      break;
    }
    case SwitchKind::kModifier:
      if (spec.Has("enabled")) {
        auto* mod = static_cast<Modifier*>(object);
        // True enables the modifier and false disables it.
        spec["enabled"].Bool() ? mod->EnableMod() : mod->DisableMod();
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------
// the scene

void SceneLoader::LoadSettings(const JsonAt& at) {
  // Every key is optional; a missing one keeps the value settings_ already holds.
  at.OnlyKeys({"size", "frames", "frameRate", "supersample", "background", "ambient", "camera",
               "effects", "elements", "alpha"});
  if (at.Has("size")) {
    const JsonAt size = at["size"];
    // The size must be a two-element array, checked before its items are read.
    if (!size.Value().is_array() || size.Size() != 2) size.Fail("expected [width, height]");
    settings_.width = size.Item(0).Int();
    settings_.height = size.Item(1).Int();
    if (settings_.width < 1 || settings_.height < 1 || settings_.width > 16384 ||
        settings_.height > 16384)
      size.Fail("width and height must be 1..16384");
  }
  if (at.Has("frames")) {
    const JsonAt frames = at["frames"];
    // A single number means one frame: "frames": 5 sets both the first and the last frame to 5.
    if (frames.Value().is_number()) {
      settings_.firstFrame = settings_.lastFrame = frames.Int();
    } else {
      if (!frames.Value().is_array() || frames.Size() != 2) frames.Fail("expected [first, last]");
      settings_.firstFrame = frames.Item(0).Int();
      settings_.lastFrame = frames.Item(1).Int();
      if (settings_.lastFrame < settings_.firstFrame) frames.Fail("the last frame is before the first");
    }
  }
  if (at.Has("frameRate")) {
    settings_.frameRate = at["frameRate"].Int();
    // The rate must divide the ticks in a second so each frame lands on a whole tick.
    if (settings_.frameRate < 1 || TIME_TICKSPERSEC % settings_.frameRate != 0)
      at["frameRate"].Fail("the frame rate must divide 4800");
  }
  settings_.supersample = at.Int("supersample", settings_.supersample);
  // The bound applies whether or not the key was given.
  if (settings_.supersample < 1 || settings_.supersample > 8)
    at["supersample"].Fail("supersampling must be 1..8");
  settings_.background = at.Colour("background", settings_.background);
  settings_.ambient = at.Colour("ambient", settings_.ambient);
  settings_.effects = at.Bool("effects", settings_.effects);
  settings_.elements = at.Bool("elements", settings_.elements);
  settings_.alpha = at.Bool("alpha", settings_.alpha);
  // Only the name is stored here; Load resolves it once every camera exists.
  if (at.Has("camera")) settings_.camera = at["camera"].String();
  // FramesProblem runs again to check that the frames convert at the rate now set; the failure is
  // reported at "frames" when given, otherwise at "frameRate".
  const std::string problem = FramesProblem(settings_);
  if (!problem.empty()) at[at.Has("frames") ? "frames" : "frameRate"].Fail(problem);
}

// Names must be non-empty and unique among nodes; the object may be null, which a group head uses.
INode* SceneLoader::AddNode(const JsonAt& at, ReferenceTarget* object) {
  const JsonAt nameAt = at["name"];
  const std::string name = nameAt.String();
  if (name.empty()) nameAt.Fail("a name cannot be empty");
  if (nodes_.count(name)) nameAt.Fail("a second node named " + Quoted(name));
  INode* node = GetCOREInterface()->CreateObjectNode(object, TextFromUtf8(name).c_str());
  nodes_[name] = node;
  return node;
}

void SceneLoader::CreateCamera(const JsonAt& at) {
  at.OnlyKeys({"name", "position", "target", "rotation", "fov", "near", "far", "orthographic",
               "width", "modifiers"});
  auto* cam = new CameraObject();
  INode* node = AddNode(at, cam);
  // Modifiers are added right after the node exists and are configured later, with everything else
  // queued.
  if (at.Has("modifiers")) AddModifiers(node, at["modifiers"]);
  // A keyed field of view stores its keys and starts from the value at frame 0; a still one is
  // read once, and with none the lens gets 45 degrees.
  if (at.Has("fov") && IsKeyed(at["fov"])) {
    cam->fovKeys = KeysOf(at["fov"], FovValue);
    cam->fov = cam->fovKeys.At(0).x;
  } else if (at.Has("fov")) {
    cam->fov = FovValue(at["fov"]).x;
  } else {
    cam->fov = 45.0f * kDegToRad;
  }
  cam->hither = at.Float("near", cam->hither);
  cam->yon = at.Float("far", cam->yon);
  // Defaults come from the camera's own values; near 0.1 with far 0.05 fails, and so does NaN,
  // through the negated test.
  if (!(cam->hither > 0.0f && cam->yon > cam->hither)) at.Fail("expected 0 < near < far");
  cam->orthographic = at.Bool("orthographic", false);
  // The parallel view's width in world units: none would divide by zero, and one that
  // single precision takes for none (1e-300) would too.
  cam->orthoWidth = at.FloatIn("width", cam->orthoWidth, kSmallestWidth, kLargestSize);
  // Place records any motion and returns the local transform for frame 0.
  local_[node] = Place(node, at);
  if (at.Has("target")) {
    // The focal distance of the first frame; tools that need one read it from the lens.
    const NodeMotion* m = motions_.count(node) ? &motions_[node] : nullptr;
    // With a target, the distance comes from frame 0 of the motion when the node moves, else from
    // the still position, which defaults to the origin, and the target.
    cam->targetDistance = m ? (m->position.At(0) - m->target.At(0)).Length()
                            : (at.Vector("position", Point3()) - at["target"].Vector()).Length();
  }
  // Cameras keep the scene's order; Load takes the first as the render camera when none is named.
  cameras_.push_back(node);
  cameraPaths_[node] = at.Where();
}

void SceneLoader::CreateLight(const JsonAt& at) {
  at.OnlyKeys({"name", "type", "position", "target", "rotation", "direction", "color",
               "intensity", "shadows", "bias", "hotspot", "falloff", "on", "ambientOnly",
               "diffuse", "specular"});
  const JsonAt typeAt = at["type"];
  const std::string type = typeAt.String();
  GenLight* light = nullptr;
  // An unknown type fails before AddNode, so no node is made for it.
  if (type == "omni") light = new OmniLight();
  else if (type == "spot") light = new SpotLight();
  else if (type == "directional") light = new DirectLight();
  else typeAt.Fail("unknown light type " + Quoted(type) + " (omni, spot, directional)");
  INode* node = AddNode(at, light);
  light->on = at.Bool("on", true);
  light->color = at.Colour("color", light->color);
  light->intensity = at.FloatIn("intensity", light->intensity, 0, kLargestSize);
  light->castShadows = at.Bool("shadows", false);
  light->shadowBias = at.FloatIn("bias", light->shadowBias, 0, kLargestSize);
  light->ambientOnly = at.Bool("ambientOnly", false);
  light->affectDiffuse = at.Bool("diffuse", true);
  light->affectSpecular = at.Bool("specular", true);
  light->hotspot = at.Float("hotspot", light->hotspot);
  // The falloff defaults to at least the hotspot, so a hotspot of 60 with no falloff gives a
  // falloff of at least 60 instead of failing the check below.
  light->falloff = at.Float("falloff", std::max(light->falloff, light->hotspot));
  // Only a spot light checks its cone; other types keep the values but do not test them.
  if (type == "spot" && !(light->hotspot > 0 && light->hotspot <= light->falloff && light->falloff < 180))
    at.Fail("expected 0 < hotspot <= falloff < 180");
  // A direction sets a still frame aimed from the position along that vector; a zero direction
  // fails in LookAt, and this branch records no motion.
  if (at.Has("direction")) {
    if (at.Has("target")) at["direction"].Fail("give a target or a direction, not both");
    const Point3 pos = at.Vector("position", Point3(0, 0, 0));
    local_[node] = LookAt(pos, pos + at["direction"].Vector(), at["direction"]);
  } else {
    local_[node] = Place(node, at);
  }
}

void SceneLoader::CreateObject(const JsonAt& at) {
  at.OnlyKeys({"name", "mesh", "object", "group", "open", "position", "rotation", "scale",
               "material", "parent", "modifiers", "objectId"});
  // Exactly one of the three kinds is accepted; with two, the failure is reported at the second
  // one found.
  std::vector<const char*> kinds;
  for (const char* kind : {"mesh", "object", "group"})
    if (at.Has(kind)) kinds.push_back(kind);
  if (kinds.empty()) at.Fail("an object needs one of \"mesh\", \"object\" or \"group\"");
  if (kinds.size() > 1)
    at[kinds[1]].Fail(Quoted(kinds[0]) + " and " + Quoted(kinds[1]) +
                      " make two kinds of object: an object takes one of \"mesh\", \"object\" or \"group\"");
  INode* node = nullptr;
  if (at.Has("mesh")) {
    const JsonAt mesh = at["mesh"];
    Mesh m;
    if (mesh.Has("file")) {
      mesh.OnlyKeys({"file"});
      const JsonAt file = mesh["file"];
      // The file is listed as an input before it is read, so it is reported even when the read
      // fails.
      const MSTR path = FilePath(file.String());
      const std::wstring wide = WideFromUtf8(Utf8FromText(path));
      std::string text, why;
      inputs_.push_back({wide, "the mesh file"});
      if (!ReadFileBytes(wide.c_str(), text))
        file.Fail("cannot read the mesh file " + Quoted(file.String()) + LookedFor(file.String()) + ": " +
                  WhyUnread(file.String()));
      std::vector<ObjUnknownStatement> unknown;
      // A failed import gives its own reason, followed by the likely cause drawn from the lines it
      // skipped.
      if (!ImportObjText(text, m, &why, nullptr, &unknown))
        file.Fail("cannot read the mesh file " + Quoted(file.String()) + ": " + why + SkippedLinesCause(unknown));
      // Each unknown word warns once with a count of its other lines: a count of 3 adds "(and 2
      // more lines starting so)".
      for (const ObjUnknownStatement& u : unknown) {
        std::string more;
        if (u.count > 1)
          more = " (and " + std::to_string(u.count - 1) + " more line" + (u.count > 2 ? "s" : "") + " starting so)";
        warnings_.push_back(file.Where() + ": the mesh file " + Quoted(SpelledPath(file.String())) + ", line " +
                            std::to_string(u.line) + ": unknown statement " + Quoted(u.word) +
                            DidYouMean(u.word, ObjStatements()) + ": the line is skipped" + more);
      }
      SplitEdge split;
      // Vertex indices are shown one-based, as the file's v lines count them, so index 0 is
      // reported as 1.
      if (const int n = CountSplitEdges(m, &split)) {
        const auto number = [](DWORD v) { return std::to_string(v + 1); };
        warnings_.push_back(file.Where() + ": the mesh file " + Quoted(SpelledPath(file.String())) + ": " +
                            std::to_string(n) + (n > 1 ? " edges join" : " edge joins") +
                            " faces through vertices written twice at one place (" + (n > 1 ? "the first: " : "") +
                            "vertices " + number(split.a[0]) + ", " + number(split.a[1]) + " and " +
                            number(split.b[0]) + ", " + number(split.b[1]) +
                            "), as exporters write UV seams: lines take such an edge as open, and draw object lines "
                            "along it, and intersection lines where its faces meet at an angle; weld the mesh (one v line per place, shared by the "
                            "faces; texture seams stay through the vt indices)");
      }
      ObjDoubts(file, text);
    } else if (mesh.Has("primitive")) {
      BuildPrimitive(mesh, m);
    } else {
      mesh.Fail("expected a \"primitive\" or a \"file\"");
    }
    // The built mesh is handed to a new mesh object that becomes the node's object.
    node = AddNode(at, new MeshObject(m));
  } else if (at.Has("object")) {
    const JsonAt spec = at["object"];
    // An object given by class must be geometry or a helper; its configuration waits in pending_
    // until every name exists.
    ReferenceTarget* object = Make(spec, 0);
    const SClass_ID sclass = object->SuperClassID();
    if (sclass != GEOMOBJECT_CLASS_ID && sclass != HELPER_CLASS_ID)
      spec["class"].Fail("class " + Quoted(spec["class"].String()) +
                         " is not geometry (an object is a geometry or helper object)");
    pending_.push_back({object, spec});
    node = AddNode(at, object);
  } else {
    // A group entry must say true; its node holds no object, becomes a group head and stays closed
    // unless "open" says otherwise.
    if (!at["group"].Bool()) at["group"].Fail("a group entry says \"group\": true");
    node = AddNode(at, nullptr);
    node->SetGroupHead(true);
    node->SetGroupHeadOpen(at.Bool("open", false));
  }
  if (at.Has("objectId")) {
    const int id = at["objectId"].Int();
    // IDs outside 0 .. 65535 fail before the node is touched.
    if (id < 0 || id > 65535) at["objectId"].Fail("an object ID lies in 0 .. 65535");
    node->SetGBufID(id);
  }
  if (at.Has("modifiers")) AddModifiers(node, at["modifiers"]);
  // Placement comes last, after the modifiers are on the node.
  local_[node] = Place(node, at);
}

// Each doubt the text raises becomes a warning with its line in the file.
void SceneLoader::ObjDoubts(const JsonAt& file, const std::string& text) {
  for (const ObjDoubt& d : ObjTextDoubts(text))
    warnings_.push_back(file.Where() + ": the mesh file " + Quoted(SpelledPath(file.String())) + ", line " +
                        std::to_string(d.line) + ": " + d.text);
}

// A moving node's motion is stored for LinkAndPlace, and its frame-0 local transform stands in
// until then; a still node gets its placement directly.
Matrix3 SceneLoader::Place(INode* node, const JsonAt& at) {
  if (std::optional<NodeMotion> m = Motion(at)) {
    motions_[node] = *m;
    return m->LocalTM(0);
  }
  return Placement(at);
}

// With A the child of B and B of C, linking C under A finds A's topmost ancestor is C itself and
// fails; afterwards A's shortcut points at C directly.
void SceneLoader::LinkAndPlace(const JsonAt& objects) {
  // The parents as the list names them, whatever its order. A link would loop when the
  // parent's topmost ancestor so far is the node itself (found through shortcuts that keep
  // each look-up short however deep the hierarchy).
  std::unordered_map<INode*, INode*> parentOf, above;
  auto topOf = [&](INode* n) {
    INode* top = n;
    for (auto it = above.find(top); it != above.end(); it = above.find(top)) top = it->second;
    // The second pass points every node on the walked chain straight at the top, so later look-ups
    // from them take one step.
    for (auto it = above.find(n); it != above.end() && it->second != top; it = above.find(n)) {
      n = it->second;
      it->second = top;
    }
    return top;
  };
  std::vector<INode*> linked;  // nodes with a parent, in list order
  for (size_t i = 0; i < objects.Size(); ++i) {
    const JsonAt at = objects.Item(i);
    // Each entry made its node in CreateObject, so the look-up finds it; materials are assigned
    // here, where every material exists.
    INode* node = FindNode(at["name"].String());
    if (at.Has("material")) node->SetMtl(Material(at["material"]));
    if (!at.Has("parent")) continue;
    INode* parent = Node(at["parent"]);
    // Checked before the link is recorded, so a looping entry never enters the maps.
    if (topOf(parent) == node) at["parent"].Fail("the hierarchy would loop");
    parentOf[node] = parent;
    above[node] = parent;
    linked.push_back(node);
  }

  // Depths, then world transforms and group membership parents first.
  std::unordered_map<INode*, int> depth;
  for (INode* node : linked) {
    std::vector<INode*> path;
    // The walk climbs only until it meets a node whose depth is known, then fills depths back
    // down; for the chain A to B to C, C gets 0, B 1 and A 2, and each node is visited once
    // overall.
    for (INode* n = node; n && !depth.count(n);) {
      path.push_back(n);
      auto it = parentOf.find(n);
      n = it == parentOf.end() ? nullptr : it->second;
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      auto p = parentOf.find(*it);
      depth[*it] = p == parentOf.end() ? 0 : depth[p->second] + 1;
    }
  }
  // The stable sort keeps the list's order within each depth, and puts parents before children.
  std::stable_sort(linked.begin(), linked.end(),
                   [&](INode* a, INode* b) { return depth[a] < depth[b]; });
  // World transforms start as the local ones; parents come first in linked, so each parent's world
  // transform is final before a child uses it.
  std::unordered_map<INode*, Matrix3> world(local_.begin(), local_.end());
  std::unordered_set<INode*> members;
  // A node joins a group when its parent heads one or is a member already, so members reach every
  // depth.
  for (INode* node : linked) {
    INode* parent = parentOf[node];
    world[node] = local_[node] * world[parent];
    // Descendants of a group head are the group's members.
    if (parent->IsGroupHead() || members.count(parent)) members.insert(node);
  }

  // Each node takes its place while still a child of the root, and the links follow,
  // deepest first, so that no step walks a long chain of ancestors.
  for (const auto& [node, tm] : world) node->SetNodeTM(0, tm);
  // Depth groups are taken deepest first; within a group the loop runs forward from end.base() to
  // it.base(), so siblings are attached in the order of the list.
  for (auto it = linked.rbegin(); it != linked.rend();) {
    // Siblings keep the order of the list.
    auto end = it;
    while (end != linked.rend() && depth[*end] == depth[*it]) ++end;
    for (auto sibling = end.base(); sibling != it.base(); ++sibling)
      parentOf[*sibling]->AttachChild(*sibling);
    it = end;
  }
  // Membership is set once every link exists.
  for (INode* node : members) node->SetGroupMember(true);
  // Moving nodes take their keys last: they are relative to the parent, linked by now.
  for (const auto& [node, motion] : motions_) node->SetMotion(motion);
}

// Each member's key is its name: an empty key fails, and a key holding a NUL character fails at
// the list.
void SceneLoader::CreateNamed(const JsonAt& list, const char* what,
                              std::map<std::string, ReferenceTarget*>& into, SClass_ID sclass) {
  for (auto it = list.Object().begin(); it != list.Value().end(); ++it) {
    const JsonAt spec = list.Member(it.key(), it.value());
    if (it.key().empty()) spec.Fail(std::string("a ") + what + " needs a name");
    if (it.key().find('\0') != std::string::npos) list.Fail("a name cannot hold \\u0000");
    ReferenceTarget* t = Make(spec, sclass);
    // Materials and maps take the key as their name and are recorded for the shared-name check.
    if (auto* m = dynamic_cast<MtlBase*>(t)) {
      m->SetName(TextFromUtf8(it.key()));
      named_.push_back({m, spec.Where()});
    }
    into[it.key()] = t;
    // Configuration waits until every name exists.
    pending_.push_back({t, spec});
  }
}

void SceneLoader::Load(const nlohmann::json& doc) {
  const JsonAt root(doc, "");
  root.OnlyKeys({"render", "camera", "cameras", "lights", "maps", "materials", "objects",
                 "effects", "elements"});
  if (root.Has("render")) LoadSettings(root["render"]);
  // The rate is set from settings_ even without a "render" block, before any object is made.
  GetCOREInterface()->SetFrameRate(settings_.frameRate);

  // Everything named is made first, so that values may name anything in the scene.
  if (root.Has("maps")) CreateNamed(root["maps"], "map", maps_, TEXMAP_CLASS_ID);
  if (root.Has("materials")) CreateNamed(root["materials"], "material", materials_, MATERIAL_CLASS_ID);
  if (root.Has("camera")) CreateCamera(root["camera"]);
  if (root.Has("cameras"))
    for (size_t i = 0; i < root["cameras"].Array().size(); ++i) CreateCamera(root["cameras"].Item(i));
  if (root.Has("lights"))
    for (size_t i = 0; i < root["lights"].Array().size(); ++i) CreateLight(root["lights"].Item(i));
  if (root.Has("objects"))
    for (size_t i = 0; i < root["objects"].Array().size(); ++i) CreateObject(root["objects"].Item(i));

  std::vector<std::pair<Effect*, JsonAt>> effects;
  if (root.Has("effects")) {
    const JsonAt list = root["effects"];
    for (size_t i = 0; i < list.Array().size(); ++i) {
      const JsonAt spec = list.Item(i);
      // Make refuses any class outside the render-effect superclass, so the cast only sees
      // effects.
      auto* effect = static_cast<Effect*>(Make(spec, RENDER_EFFECT_CLASS_ID));
      if (spec.Has("name")) AddOtherName(others_, effectNames_, "effect", spec["name"], effect);
      effects.push_back({effect, spec});
      pending_.push_back({effect, spec});
    }
  }
  std::vector<std::pair<IRenderElement*, JsonAt>> elements;
  if (root.Has("elements")) {
    const JsonAt list = root["elements"];
    for (size_t i = 0; i < list.Array().size(); ++i) {
      const JsonAt spec = list.Item(i);
      // Elements are made with the render-element superclass, and their interface is checked as
      // well.
      auto* element = dynamic_cast<IRenderElement*>(Make(spec, RENDER_ELEMENT_CLASS_ID));
      if (!element) spec["class"].Fail("the class makes no render element");
      if (spec.Has("name")) {
        const std::string name = spec["name"].String();
        // An element's name becomes its element name and its entry in the shared name list.
        element->SetElementName(TextFromUtf8(name).c_str());
        others_[name] = element;
      }
      elements.push_back({element, spec});
      pending_.push_back({element, spec});
    }
  }

  // The index is built after every top-level list is queued, so queued specs are left out, and
  // from here on Make configures what it makes at once.
  IndexNamedInPlace(root);
  namesReady_ = true;
  // Without objects an empty list still runs, so cameras and lights get their world transforms and
  // motions.
  if (root.Has("objects")) LinkAndPlace(root["objects"]);
  else LinkAndPlace(JsonAt(nlohmann::json::array(), "/objects"));

  // Every name exists now: values, parameters and calls may refer to any of them.
  const auto pending = std::move(pending_);
  pending_.clear();
  for (const auto& [object, spec] : pending) Configure(object, spec);

  // Logs name an effect by the scene's name for it, or by its place where its own name is
  // another effect's too.
  for (size_t i = 0; i < effects.size(); ++i) {
    Effect* effect = effects[i].first;
    const JsonAt& spec = effects[i].second;
    // A named effect is labelled by its name; an unnamed one is labelled by its own name and its
    // place only when another effect has the same own name, and otherwise keeps no label.
    if (spec.Has("name")) {
      effect->SetHostLabel(TextFromUtf8(Quoted(spec["name"].String())));
      continue;
    }
    const MSTR own = effect->GetName();
    const bool shared = std::any_of(effects.begin(), effects.end(), [&](const auto& other) {
      return other.first != effect && other.first->GetName() == own;
    });
    if (shared) effect->SetHostLabel(TextFromUtf8(Quoted(Utf8FromText(own)) + " (" + spec.Where() + ")"));
  }
  RenderEffectList* effectList = GetRenderEffectList();
  for (const auto& [effect, spec] : effects) {
    // A negative index means the list refused the effect.
    const int i = effectList->Add(effect);
    if (i < 0) spec.Fail("the effect list refused the effect");
  }
  RenderElementMgr* elementMgr = GetRenderElementMgr();
  // Each element writes a file named after it: a second one of the same name (as the file
  // system compares names) would overwrite the first's.
  std::unordered_set<std::wstring> fileTags;
  for (const auto& [element, spec] : elements) {
    // Names are compared folded to lower case, so "Depth" and "depth" collide.
    const std::wstring tag = ElementFileTag(element);
    std::wstring folded = tag;
    CharLowerBuffW(folded.data(), DWORD(folded.size()));
    if (!fileTags.insert(folded).second)
      (spec.Has("name") ? spec["name"] : spec).Fail("a second render element named " + Quoted(Utf8(tag)));
  }
  // Elements are added only after every name has passed, so a clash leaves none added.
  for (const auto& [element, spec] : elements) {
    if (elementMgr->AddRenderElement(element) < 0) spec.Fail("the element list refused the element");
  }

  // Asked once everything is set: calls and lists may have changed what the params said.
  for (const auto& [object, where] : configured_)
    if (auto* doubting = dynamic_cast<ISettingDoubts*>(object)) {
      // Each configured object that can voice doubts adds them as warnings at the place where it
      // was set up.
      std::vector<MSTR> doubts;
      doubting->SettingDoubts(doubts);
      for (const MSTR& d : doubts) warnings_.push_back(where + ": " + Utf8FromText(d));
    }
  WarnSharedNames();

  // A named camera must be a node found among the cameras; with no name, the first camera is used,
  // and with no cameras camera_ stays as it was.
  if (!settings_.camera.empty()) {
    camera_ = FindNode(settings_.camera);
    if (!camera_ || std::find(cameras_.begin(), cameras_.end(), camera_) == cameras_.end()) {
      std::vector<std::string> cameras;
      for (INode* c : cameras_) cameras.push_back(Utf8FromText(c->GetName()));
      // The camera name only comes from the "render" block, so that path exists whenever this
      // fails.
      root["render"]["camera"].Fail("no camera named " + Quoted(settings_.camera) +
                                    (camera_ ? " (" + Quoted(settings_.camera) + " is an object or light)"
                                             : NotFound(settings_.camera, cameras)));
    }
  } else if (!cameras_.empty()) {
    camera_ = cameras_.front();
  }
  SceneDoubts();
}

void SceneLoader::WarnSharedNames() {
  // Maps and materials are looked up apart, so each kind keeps its names to itself.
  auto kind = [](MtlBase* m) { return m->SuperClassID() == TEXMAP_CLASS_ID ? "map" : "material"; };
  // Each name is compared only with earlier ones and warns once, citing the first match: three
  // materials named "Wood" give two warnings, both pointing at the first; an object recorded twice
  // is not compared with itself.
  for (size_t i = 1; i < named_.size(); ++i) {
    const auto& [m, where] = named_[i];
    const MSTR name = m->GetName();
    for (size_t j = 0; j < i; ++j) {
      const auto& [first, firstWhere] = named_[j];
      if (first == m || std::string(kind(first)) != kind(m) || first->GetName() != name) continue;
      const std::string quoted = Quoted(Utf8FromText(name));
      warnings_.push_back(where + ": " + quoted + " names another " + kind(m) + " already (at " + firstWhere +
                          "): a reference to " + quoted + " reaches only one of the two, and messages cannot " +
                          "tell them apart: give each " + kind(m) + " a name of its own");
      break;
    }
  }
}

// Returns null with error set on any failure; on success the loader owns the scene's objects.
std::unique_ptr<SceneLoader> LoadSceneJson(const std::wstring& path, std::string& error) {
  const std::string shown = Utf8(path);
  std::string text;
  if (!ReadFileBytes(path.c_str(), text)) {
    error = shown + ": cannot read the scene file: " + ReadProblem(path);
    return nullptr;
  }

  // A binary scene is recognised before parsing, giving a clearer message than a parse error
  // would.
  if (SceneFileKindOf(text) == SceneFileKind::kBinary) {
    error = shown + ": a binary scene file, not a JSON scene: zhost load reads it";
    return nullptr;
  }
  nlohmann::json doc;
  try {
    doc = ParseSceneJson(text);
  } catch (const SceneError& e) {
    error = shown + ": " + e.Describe();
    return nullptr;
  } catch (const nlohmann::json::exception& e) {
    // Syntax errors, numbers beyond a double and bad UTF-8 alike end here.
    error = shown + ": " + JsonLibraryMessage(e);
    return nullptr;
  }

  // Relative paths in the scene resolve against the scene file's own folder.
  auto loader = std::make_unique<SceneLoader>(whole_file::FolderOf(path));
  try {
    loader->Load(doc);
  } catch (const SceneError& e) {
    error = shown + ": " + e.Describe();
    return nullptr;
  } catch (const nlohmann::json::exception& e) {
    error = shown + ": " + JsonLibraryMessage(e);
    return nullptr;
  }
  // Warnings are only printed once the load succeeds, each prefixed with the scene's path.
  for (const std::string& w : loader->Warnings()) std::fprintf(stderr, "zhost: %s: %s\n", shown.c_str(), w.c_str());
  return loader;
}

std::vector<RunFile> SceneFiles(const std::wstring& path, const SceneLoader& scene) {
  // The scene file comes first, followed by every file the scene read, in the order they were
  // listed.
  std::vector<RunFile> files{{path, "the scene file"}};
  files.insert(files.end(), scene.InputFiles().begin(), scene.InputFiles().end());
  return files;
}
