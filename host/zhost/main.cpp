// zhost: the stand-in host program. It loads the module as the host application does, then
// reports what the module offers, renders a JSON scene, or saves and loads binary scenes.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "filewrite.h"
#include "hostlog.h"
#include "module.h"
#include "output_check.h"
#include "read_problem.h"
#include "render_output.h"
#include "run_watch.h"
#include "scene_archive.h"
#include "scene_loader.h"
#include "renderelements.h"
#include "scenefile.h"
#include "text.h"
#include "ui_command.h"
#include "update_hold.h"

namespace {

// The scene's name with another extension: where output goes when none is given.
std::wstring BesideInput(const std::wstring& input, const wchar_t* extension) {
  const size_t slash = input.find_last_of(L"\\/");
  size_t dot = input.find_last_of(L'.');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) dot = input.size();
  return input.substr(0, dot) + extension;
}

// The command line's size and frames win over the scene's. False, with the reason, when
// the frames asked for do not fit the scene's frame rate.
bool ApplyOverrides(const CommandLine& cl, SceneRenderSettings& s, std::string& error) {
  if (cl.hasSize) {
    s.width = cl.width;
    s.height = cl.height;
  }
  if (cl.hasFrames) {
    s.firstFrame = cl.firstFrame;
    s.lastFrame = cl.lastFrame;
  }
  const std::string problem = SettingsProblem(s);
  if (problem.empty()) return true;
  error = (cl.hasFrames ? "--frames: " : Utf8(cl.input) + ": ") + problem;
  return false;
}

// A binary scene written once, checked before anything is written, with the files the
// scene's loading is still to write; its extension once every name check has passed
// (extension false: a later call checks it).
bool CheckSceneOutput(const std::vector<RunFile>& inputs, const std::wstring& output,
                      std::string& error, const std::vector<RunOutput>& more = {}, bool extension = true) {
  RunOutput out;
  out.path = output;
  out.what = "the binary scene";
  // Written as a binary scene whatever the name says, as the frame is written as a PNG.
  if (extension) {
    out.extension = L".zsc";
    out.written = "the scene is written as a binary scene file";
  }
  std::vector<RunOutput> outputs{out};
  outputs.insert(outputs.end(), more.begin(), more.end());
  return CheckRunFiles(inputs, outputs, 0, 0, error);
}

// Writes the files the scene's parameters name for writing, held back until the run's files
// were checked; each is listed as written when list is set.
bool WriteHeldFiles(const std::wstring& scenePath, SceneLoader& scene, bool list, std::string& error,
                    const std::function<bool()>& stop = nullptr) {
  std::vector<std::wstring> written;
  const bool ok = scene.WriteHeldFiles(error, written, stop);
  if (list)
    for (const std::wstring& path : written) std::printf("wrote %s\n", WrittenName(ShownPath(path)).c_str());
  std::fflush(stdout);
  if (!ok && !error.empty()) error = Utf8(scenePath) + ": " + error;
  return ok;
}

int Run(const CommandLine& cl) {
  // Whatever the command, read or written: a file its command line names is told of first (the
  // check of a run's outputs refuses any file with such a copy beside it, before any work).
  NoteOldBytes(cl.input);
  NoteOldBytes(cl.merged);
  if (!cl.output.empty()) NoteOldBytes(cl.output);
  else if (cl.command == CommandLine::kRender || cl.command == CommandLine::kLoad)
    NoteOldBytes(BesideInput(cl.input, L".png"));
  HMODULE module = LoadModule(cl.module.empty() ? ExeFolder() + L"Zevrin3.dlt" : cl.module);
  if (!module) return 1;
  RegisterArchiveClasses();
  std::string error;
  switch (cl.command) {
    case CommandLine::kInfo:
      if (cl.allClasses || !cl.classes.empty()) return PrintClassReference(module, cl.classes);
      return PrintModuleInfo(module);
    case CommandLine::kRender: {
      std::unique_ptr<SceneLoader> scene = LoadSceneJson(cl.input, error);
      if (!scene) break;
      SceneRenderSettings s = scene->Settings();
      if (!ApplyOverrides(cl, s, error)) break;
      return RenderToFiles(s, scene->Camera(),
                           cl.output.empty() ? BesideInput(cl.input, L".png") : cl.output,
                           SceneFiles(cl.input, *scene), !cl.quiet, scene->OutputFiles(), [&] {
                             // A Ctrl-C stops them between two files: each is whole or old.
                             std::string why;
                             if (WriteHeldFiles(cl.input, *scene, !cl.quiet, why, InterruptKept)) return true;
                             if (!why.empty()) std::fprintf(stderr, "zhost: %s\n", why.c_str());
                             return false;
                           });
    }
    case CommandLine::kSave: {
      std::unique_ptr<SceneLoader> scene = LoadSceneJson(cl.input, error);
      if (!scene ||
          !CheckSceneOutput(SceneFiles(cl.input, *scene), cl.output, error, scene->OutputFiles()) ||
          !WriteHeldFiles(cl.input, *scene, true, error) ||
          !SaveSceneArchive(cl.output, scene->Settings(), scene->Camera(), error) ||
          !WrittenAsNamed(cl.output, error))
        break;
      HoldEndForCtrlCIfAsked();
      std::printf("wrote %s\n", WrittenName(cl.output).c_str());
      return 0;
    }
    case CommandLine::kUi:
      return RunUiCommand(cl.input, cl.name, cl.screenshot, cl.page, cl.press);
    case CommandLine::kMerge: {
      // Writing over the open scene is how a file takes a merge in; over the merged one it
      // would lose that file.
      if (!CheckSceneOutput({{cl.merged, "the merged scene file"}}, cl.output, error, {}, false)) break;
      // From the read to the write: merges into one scene at once each take the one before.
      UpdateHold hold(cl.output);
      if (!hold.Problem().empty()) {
        error = hold.Problem();
        break;
      }
      SceneRenderSettings s;
      INode* camera = nullptr;
      if (!LoadSceneArchive(cl.input, s, camera, error)) break;
      std::wstring why;
      if (!MergeSceneFile(cl.merged.c_str(), &why)) {
        error = Utf8(cl.merged) + ": " + Utf8(why);
        std::string bytes;
        if (ReadFileBytes(cl.merged.c_str(), bytes) && SceneFileKindOf(bytes) == SceneFileKind::kJson)
          error += " (it is a JSON scene: zhost save makes a binary scene of it to merge)";
        break;
      }
      // The open scene's images were read as it loaded: a map without one is the merged file's.
      if (const std::string image = ReadSceneImages(); !image.empty()) {
        error = Utf8(cl.merged) + ": " + image;
        break;
      }
      // The merged scene's maps read their images at render time: the file written must not be one.
      if (!CheckSceneOutput(SceneImageFiles(), cl.output, error) ||
          !SaveSceneArchive(cl.output, s, camera, error) || !WrittenAsNamed(cl.output, error))
        break;
      INodeList nodes;
      CollectSubtree(GetCOREInterface()->GetRootNode(), nodes);
      HoldEndForCtrlCIfAsked();
      std::printf("wrote %s: %d nodes, %d render effects\n", WrittenName(cl.output).c_str(), int(nodes.size()) - 1,
                  GetRenderEffectList()->Count());
      return 0;
    }
    case CommandLine::kLoad: {
      SceneRenderSettings s;
      INode* camera = nullptr;
      if (!LoadSceneArchive(cl.input, s, camera, error)) break;
      if (!ApplyOverrides(cl, s, error)) break;
      std::vector<RunFile> inputs{{cl.input, "the scene file"}};
      for (RunFile& image : SceneImageFiles()) inputs.push_back(std::move(image));
      return RenderToFiles(s, camera,
                           cl.output.empty() ? BesideInput(cl.input, L".png") : cl.output,
                           inputs, !cl.quiet);
    }
  }
  std::fprintf(stderr, "zhost: %s\n", error.c_str());
  return 1;
}

int Main(int argc, wchar_t** argv) {
  // Ctrl-C is zhost's from main's first moment: until then Wine's own ending ends the program
  // 0, as if it had done its work (the host's start below takes a while). Not before main: a
  // handler of zhost's run while Wine still loaded the program crashed it.
  CatchInterrupts();
  WatchRun();
  // UTF-8 bytes pass through unchanged.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  CommandLine cl;
  std::string error;
  if (!ParseCommandLine(std::vector<std::wstring>(argv + 1, argv + argc), cl, error)) {
    // The one line that matters, not buried under the whole usage.
    std::fprintf(stderr, "zhost: %s\nsee zhost --help\n", error.c_str());
    return 1;
  }
  if (cl.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cl.command == CommandLine::kRender || cl.command == CommandLine::kLoad) KeepInterruptsForRender();
  GetCOREInterface()->SetQuietMode(true);
  SetHostVerbose(cl.verbose);
  int rc = 1;
  try {
    rc = Run(cl);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "zhost: out of memory\n");
  } catch (const std::exception& e) {
    // Faults are reported where they are found; whatever escapes still ends with a message.
    std::fprintf(stderr, "zhost: %s\n", e.what());
  }
  std::fflush(stdout);
  std::fflush(stderr);
  return rc;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int rc = Main(argc, argv);
  // A Ctrl-C that took the end first ends the program itself, with its own code and word.
  if (!ClaimEnd()) Sleep(INFINITE);
  // A zhost ended by stopping its Wine server (shared by the scripts' runs) exits with 0 too:
  // the scripts tell it from one that ended by itself by the code left in this file.
  SetRunStatus(std::to_string(rc).c_str());
  return rc;
}
