// The JSON scene: render settings, cameras, lights, maps, materials, objects, render effects
// and render elements, built into the host's scene. Plug-in objects are made by internal
// class name and set up through scene_params.h; the loader knows only the host's own classes.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "json_at.h"
#include "output_check.h"
#include "scene_params.h"

// The render settings a scene asks for.
struct SceneRenderSettings {
  int width = 640, height = 480;
  int firstFrame = 0, lastFrame = 0;
  int frameRate = 30;
  int supersample = 1;  // samples per pixel side
  Color background{0, 0, 0};
  Color ambient{0, 0, 0};
  bool effects = true;   // render effects applied
  bool elements = true;  // render elements made
  bool alpha = false;    // the frame's PNG keeps the alpha channel; otherwise it is opaque
  std::string camera;    // name of the camera node; empty: the first camera
};

// What is wrong with the frames of the settings at their frame rate (a frame whose time
// does not fit in a TimeValue), or empty when nothing is.
std::string FramesProblem(const SceneRenderSettings& s);
// The same for every value of the settings, for settings read from a binary scene or
// changed by the command line.
std::string SettingsProblem(const SceneRenderSettings& s);

class SceneLoader : public SceneNames {
 public:
  // Relative file names in the scene start at folder (with or without a trailing slash).
  explicit SceneLoader(std::wstring folder);
  ~SceneLoader() override;
  SceneLoader(const SceneLoader&) = delete;
  SceneLoader& operator=(const SceneLoader&) = delete;

  // Builds the scene into the host's current scene, its effect list and its element manager.
  // Throws SceneError naming the place of the first fault; what was built stays.
  void Load(const nlohmann::json& doc);

  const SceneRenderSettings& Settings() const { return settings_; }
  // The camera node chosen by the settings; null when the scene has none.
  INode* Camera() const { return camera_; }
  // The files the scene read besides itself (meshes, images, files its parameters load).
  const std::vector<RunFile>& InputFiles() const { return inputs_; }
  // "PATH: doubt" for each setting of a made object that likely renders other than meant.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  // The files the scene's parameters write as soon as they are set; those parameters are
  // held back until WriteHeldFiles, once the run's files have been checked.
  const std::vector<RunOutput>& OutputFiles() const { return outputs_; }
  // Sets the held parameters in the scene's order, so that their files are written; each
  // file written is added to written. False, with "/json/path: message", at the first
  // refused (those before it are written), or with no message once stop says so before a file.
  bool WriteHeldFiles(std::string& error, std::vector<std::wstring>& written,
                      const std::function<bool()>& stop = nullptr);

  // named things of the loaded scene
  INode* FindNode(const std::string& name) const;
  Mtl* FindMaterial(const std::string& name) const;
  Texmap* FindMap(const std::string& name) const;
  // A modifier (or other object made by class) by its scene name.
  ReferenceTarget* FindNamed(const std::string& name) const;
  // Every name the scene gives: objects, lights, cameras, materials, maps, effects, ...
  std::vector<std::string> Names() const;

  // scene names
  INode* Node(const JsonAt& name) override;
  Mtl* Material(const JsonAt& name) override;
  Texmap* Map(const JsonAt& value) override;
  ReferenceTarget* Target(const JsonAt& value) override;
  ReferenceTarget* TargetOf(const JsonAt& value, SClass_ID sclass) override;
  MSTR FilePath(const std::string& name, bool asSpelled = false) override;
  std::string SpelledPath(const std::string& name) const override;
  // For a message about a file the scene names: where a relative name was looked for.
  std::string LookedFor(const std::string& name) const;
  // Why the file the scene names cannot be read.
  std::string WhyUnread(const std::string& name) const;
  bool NoteFile(IParamBlock2* pb, ParamID id, int tabIndex, ParamFileUse use, const MSTR& path,
                const JsonAt& at) override;

 private:
  // Why a name the scene does not give where it was looked up is missing: the kind of thing
  // it names instead, or the nearest names here (" (did you mean ...)"), or "".
  std::string NotFound(const std::string& name, const std::vector<std::string>& here) const;
  // Notes each object made in place inside a value and named there ({"class": ..., "name":
  // ...}), so that its name is known everywhere, as the names of the scene's lists are.
  void IndexNamedInPlace(const JsonAt& root);
  // The object named so in place, made at its first use (its own place or its name); null
  // when no object is.
  ReferenceTarget* NamedInPlace(const JsonAt& use, const std::string& name);
  void LoadSettings(const JsonAt& at);
  void CreateNamed(const JsonAt& list, const char* what, std::map<std::string, ReferenceTarget*>& into,
                   SClass_ID sclass);
  void CreateObject(const JsonAt& at);
  void CreateCamera(const JsonAt& at);
  void CreateLight(const JsonAt& at);
  void AddModifiers(INode* node, const JsonAt& list);
  void LinkAndPlace(const JsonAt& objects);
  // Makes an object of the class its JSON names, checking its superclass (0: any).
  ReferenceTarget* Make(const JsonAt& spec, SClass_ID sclass);
  // The values, parameters and calls its JSON gives a made object.
  void Configure(ReferenceTarget* object, const JsonAt& spec);
  void ConfigureHostValues(ReferenceTarget* object, const JsonAt& spec);
  void SetSwitches(ReferenceTarget* object, const JsonAt& spec);
  INode* AddNode(const JsonAt& at, ReferenceTarget* object);
  // The node's placement at frame 0 relative to its parent; keyed placements also become
  // the node's motion, given to it once the hierarchy is linked.
  Matrix3 Place(INode* node, const JsonAt& at);
  // Keeps a made object alive until the scene or a list references it.
  void Keep(ReferenceTarget* target);
  // Warns of a name the scene gives to two maps, or to two materials.
  void WarnSharedNames();
  // Warns of the scene as a whole (every object scaled away, a camera that sees none of
  // them) and of the host's own classes that render nothing of what they were meant for.
  void SceneDoubts();
  // Lines of an OBJ mesh file that make less than they say, warned of at the file's place.
  void ObjDoubts(const JsonAt& file, const std::string& text);

  std::wstring folder_;
  SceneRenderSettings settings_;
  std::vector<RunFile> inputs_;
  std::vector<RunOutput> outputs_;
  struct HeldValue {
    IParamBlock2* block;
    ParamID id;
    int tabIndex;
    MSTR path;
    std::string where;  // the value's JSON path
    std::wstring shown;  // the file as the scene wrote it
  };
  std::vector<HeldValue> held_;
  INode* camera_ = nullptr;
  std::vector<INode*> cameras_;
  std::map<INode*, std::string> cameraPaths_;  // each camera's JSON path
  std::map<std::string, INode*> nodes_;
  std::map<std::string, ReferenceTarget*> materials_, maps_, others_;
  // Made objects and the JSON that configures each once every name exists.
  std::vector<std::pair<ReferenceTarget*, JsonAt>> pending_;
  // Every object set up from the scene, with its JSON path, and the doubts they raised.
  std::vector<std::pair<ReferenceTarget*, std::string>> configured_;
  std::vector<std::string> warnings_;
  // Maps and materials the scene names, with the JSON path of each name, in the scene's order.
  std::vector<std::pair<MtlBase*, std::string>> named_;
  bool namesReady_ = false;
  // Objects named in place: their specs by name, and those made so far by their spec.
  std::map<std::string, std::vector<JsonAt>> inPlace_;
  std::map<const nlohmann::json*, ReferenceTarget*> madeInPlace_;
  // Names given so far to effects and to modifiers, each kind apart.
  std::set<std::string> effectNames_, modifierNames_;
  // Local transform of each node from the scene, applied once the hierarchy is linked.
  std::map<INode*, Matrix3> local_;
  std::map<INode*, NodeMotion> motions_;
  class RefTargetContainer* keeper_;
};

// Reads a JSON scene file and loads it. Null, with "FILE: PATH: message" in error, for a
// file that cannot be read, is not JSON, or describes a scene the loader refuses.
std::unique_ptr<SceneLoader> LoadSceneJson(const std::wstring& path, std::string& error);

// The files a scene loaded from path read: the scene file first, then its meshes and images.
std::vector<RunFile> SceneFiles(const std::wstring& path, const SceneLoader& scene);
