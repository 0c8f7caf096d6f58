// The host program's command line.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  enum Command { kInfo, kRender, kSave, kLoad, kUi, kMerge };
  Command command = kInfo;
  std::wstring input;   // the scene (JSON for render and save, binary for load)
  std::wstring output;  // the image (render, load) or the binary scene (save, merge)
  std::wstring merged;  // merge: the binary scene merged into the input
  std::wstring module;  // empty: Zevrin3.dlt beside the program
  std::wstring name;        // ui: the thing whose rollouts open
  std::wstring screenshot;  // ui: the PNG to draw the window into
  int press = 0;            // ui: the control pressed once the window is open (0: none)
  std::wstring page;        // ui: the rollout opened and scrolled to the top
  bool hasFrames = false;
  int firstFrame = 0, lastFrame = 0;
  bool hasSize = false;
  int width = 0, height = 0;
  bool verbose = false;  // plug-ins report their timings and counts
  bool quiet = false;    // render, load: the files written are not listed
  bool help = false;     // the usage is asked for: nothing else runs
  std::vector<std::wstring> classes;  // info: the classes whose reference is printed
  bool allClasses = false;            // info: the reference of every class of the module
};

// Parses the arguments after the program name; false with a message in error when they do
// not make a command. --help anywhere makes a command of its own.
bool ParseCommandLine(const std::vector<std::wstring>& args, CommandLine& out, std::string& error);

extern const char kUsage[];
