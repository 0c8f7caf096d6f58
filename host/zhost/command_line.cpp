/*
 * Turns zhost's argument list into a CommandLine, with messages that name the wrong argument. Help
 * anywhere wins; otherwise one pass reads options and their values, takes the first command word
 * and collects the remaining words as positional arguments. After the pass, options are checked
 * against the command, and the positionals are moved into that command's fields. Each failure
 * returns false with one sentence in error; parsing starts from a default CommandLine, so out
 * holds only what this line set.
 */
#include "command_line.h"

#include <cerrno>
#include <climits>
#include <cwchar>

#include "text.h"

const char kUsage[] =
    "usage: zhost [info] [--module PATH]\n"
    "       zhost info CLASS... | --all\n"
    "       zhost render SCENE.json [-o OUT.png] [--frames A-B] [--size WxH] [-v] [-q]\n"
    "       zhost save SCENE.json OUT.zsc\n"
    "       zhost load FILE.zsc [-o OUT.png] [--frames A-B] [--size WxH] [-v] [-q]\n"
    "       zhost ui SCENE.json NAME [--screenshot OUT.png] [--page TITLE] [--press ID]\n"
    "       zhost merge A.zsc B.zsc -o OUT.zsc\n"
    "       zhost --help\n"
    "commands:\n"
    "  info    load the module and list its description, version and classes; with class\n"
    "          names (or --all) print their parameters, lists and functions as Markdown\n"
    "  render  render a JSON scene into PNG files (one per frame, one per render element)\n"
    "  save    load a JSON scene and write it as a binary scene file\n"
    "  load    read a binary scene file and render it\n"
    "  ui      open the rollouts of the scene's effect, element, material, map or object NAME\n"
    "  merge   open the binary scene A, merge the binary scene B into it and save the result\n"
    "options:\n"
    "  -o, --output PATH  render, load: the frame's PNG (default: the scene's name as .png),\n"
    "                     each render element beside it as OUT_Element.png, a frame number\n"
    "                     before the extension (OUT0012.png) only when several frames are\n"
    "                     rendered; merge: the binary scene written\n"
    "  --frames A-B       render frames A to B (or frame A) instead of the scene's frames\n"
    "  --size WxH         render W by H pixels instead of the scene's size\n"
    "  -v, --verbose      print what plug-ins report per frame (stage times, counts)\n"
    "  -q, --quiet        do not list the files a render wrote\n"
    "  --screenshot PATH  ui: draw the window into the PNG and end\n"
    "  --page TITLE       ui: open the rollout of that title and scroll to it\n"
    "  --press ID         ui: click the control of that id and show what it opens\n"
    "  --module PATH      load that module instead of Zevrin3.dlt beside zhost\n"
    "  --all              info: the reference of every class of the module\n"
    "  -h, --help         print this and end\n"
    "Paths are relative to the current folder, plain (/home/me/a.json) or as Wine sees them\n"
    "(Z:/home/me/a.json). Output goes into folders that exist (zhost makes none), never over\n"
    "a file the run reads and never twice to one file; merge A B -o A updates A. A file\n"
    "is written in its format whatever its name says, so its name must end in that\n"
    "format's extension: .png for frames, .zsc for save and merge.\n";

namespace {

// No escaping: a quote inside s appears as is.
std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// "A-B" or "A"; frames may be negative. A number past what a frame can be is refused by
// its own digits (as a long it would read as the largest frame instead).
bool ParseFrames(const std::wstring& s, int& a, int& b, std::wstring& tooLarge) {
  // wcstoll skips leading blanks and takes a sign; no digits fails with tooLarge empty, while a
  // value beyond int fills tooLarge with the digits read, so the message can quote them.
  auto number = [&tooLarge](const wchar_t* from, wchar_t** end, int& v) {
    errno = 0;
    const long long n = std::wcstoll(from, end, 10);
    if (*end == from) return false;
    if (errno == ERANGE || n < INT_MIN || n > INT_MAX) {
      tooLarge.assign(from, size_t(*end - from));
      return false;
    }
    v = int(n);
    return true;
  };
  wchar_t* end = nullptr;
  if (!number(s.c_str(), &end, a)) return false;
  // "12" gives frames 12 to 12.
  if (*end == 0) {
    b = a;
    return true;
  }
  // A dash begins the second frame, which may itself be negative: "-5--2" gives -5 to -2, "3-1"
  // fails because b < a, and "3-4x" fails on the trailing text.
  if (*end != L'-') return false;
  const wchar_t* rest = end + 1;
  if (!number(rest, &end, b)) return false;
  return *end == 0 && b >= a;
}

// "1920x1080" or "1920X1080"; each side must be 1 to 16384 and nothing may follow the height.
// "0x10" reads a width of 0 and fails.
bool ParseSize(const std::wstring& s, int& w, int& h) {
  wchar_t* end = nullptr;
  w = int(std::wcstol(s.c_str(), &end, 10));
  if (end == s.c_str() || (*end != L'x' && *end != L'X')) return false;
  const wchar_t* rest = end + 1;
  h = int(std::wcstol(rest, &end, 10));
  return end != rest && *end == 0 && w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::wstring>& args, CommandLine& out, std::string& error) {
  out = CommandLine();
  // Asking for help is never a mistake, whatever else the line holds.
  for (const std::wstring& a : args)
    if (a == L"-h" || a == L"--help") {
      // Returns with only help set; nothing else on the line is read or checked.
      out.help = true;
      return true;
    }
  std::vector<std::wstring> positional;
  bool haveCommand = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    // Takes the next argument whatever it looks like, so "-o --frames" names the output
    // "--frames"; at the end of the line it fails with a message.
    auto value = [&](const char* option) -> const std::wstring* {
      if (i + 1 < args.size()) return &args[++i];
      error = std::string(option) + " needs a value";
      return nullptr;
    };
    if (a == L"--module") {
      const std::wstring* v = value("--module");
      if (!v) return false;
      out.module = *v;
    } else if (a == L"-o" || a == L"--output") {
      // The messages say "-o" for both spellings.
      const std::wstring* v = value("-o");
      if (!v) return false;
      // An empty name (an unset variable in a script) would fall back to the default name.
      const char* refusal = v->empty()   ? "-o needs a file name, not an empty one"
                            : *v == L"-" ? "-o -: zhost writes files, not to standard output; name a file"
                                         : nullptr;
      if (refusal) {
        error = refusal;
        return false;
      }
      // A second name would drop the first without a word: which one was meant is the user's.
      if (!out.output.empty()) {
        error = "-o is given twice (" + Quote(Utf8(out.output)) + ", then " + Quote(Utf8(*v)) + "): give one";
        return false;
      }
      out.output = *v;
    } else if (a == L"--frames") {
      const std::wstring* v = value("--frames");
      if (!v) return false;
      std::wstring tooLarge;
      if (!ParseFrames(*v, out.firstFrame, out.lastFrame, tooLarge)) {
        error = tooLarge.empty() ? "--frames expects A-B with A <= B, not " + Quote(Utf8(*v))
                                 : "--frames: frame " + Utf8(tooLarge) + " is out of range";
        return false;
      }
      out.hasFrames = true;
    } else if (a == L"--size") {
      const std::wstring* v = value("--size");
      if (!v) return false;
      if (!ParseSize(*v, out.width, out.height)) {
        error = "--size expects WxH (1..16384 each), not " + Quote(Utf8(*v));
        return false;
      }
      out.hasSize = true;
    } else if (a == L"-v" || a == L"--verbose") {
      out.verbose = true;
    } else if (a == L"--all") {
      out.allClasses = true;
    } else if (a == L"-q" || a == L"--quiet") {
      out.quiet = true;
    } else if (a == L"--screenshot") {
      const std::wstring* v = value("--screenshot");
      if (!v) return false;
      // An empty name (an unset variable in a script) would leave the window waiting for
      // a user instead of drawing it.
      if (v->empty()) {
        error = "--screenshot needs a file name";
        return false;
      }
      out.screenshot = *v;
    } else if (a == L"--press") {
      const std::wstring* v = value("--press");
      if (!v) return false;
      wchar_t* end = nullptr;
      const long id = std::wcstol(v->c_str(), &end, 10);
      // The whole text must be the number; 0 is refused, so a press of 0 means none in the checks
      // below.
      if (end == v->c_str() || *end != 0 || id <= 0 || id > 0xFFFF) {
        error = "--press expects a control id (1..65535), not " + Quote(Utf8(*v));
        return false;
      }
      out.press = int(id);
    } else if (a == L"--page") {
      const std::wstring* v = value("--page");
      if (!v) return false;
      out.page = *v;
    } else if (!haveCommand && (a == L"info" || a == L"render" || a == L"save" || a == L"load" ||
                                a == L"ui" || a == L"merge")) {
      // Only the first command word counts; a later one, such as a file named render, becomes
      // positional.
      haveCommand = true;
      out.command = a == L"info"     ? CommandLine::kInfo
                    : a == L"render" ? CommandLine::kRender
                    : a == L"save"   ? CommandLine::kSave
                    : a == L"ui"     ? CommandLine::kUi
                    : a == L"merge"  ? CommandLine::kMerge
                                     : CommandLine::kLoad;
    } else if (!a.empty() && a[0] == L'-') {
      // Any other word with a leading dash is refused, before or after the command; DidYouMean is
      // offered only the long spellings.
      error = "unknown option " + Quote(Utf8(a)) +
              DidYouMean(Utf8(a), {"--output", "--frames", "--size", "--verbose", "--quiet", "--screenshot",
                                   "--page", "--press", "--module", "--all", "--help"});
      return false;
    } else if (!haveCommand) {
      // A plain word before any command is refused, so the command must come before its files.
      error = "unknown command " + Quote(Utf8(a)) +
              DidYouMean(Utf8(a), {"info", "render", "save", "load", "ui", "merge"});
      return false;
    } else {
      positional.push_back(a);
    }
  }

  // These checks run after the whole line is read, so an option may stand before its command:
  // "--size 64x64 render a.json" is accepted.
  const bool renders = out.command == CommandLine::kRender || out.command == CommandLine::kLoad;
  if ((out.hasFrames || out.hasSize || out.verbose || out.quiet) && !renders) {
    error = "--frames, --size, --verbose and --quiet belong to render and load";
    return false;
  }
  if ((!out.screenshot.empty() || !out.page.empty()) && out.command != CommandLine::kUi) {
    error = "--screenshot and --page belong to ui";
    return false;
  }
  if (out.allClasses && out.command != CommandLine::kInfo) {
    error = "--all belongs to info";
    return false;
  }
  if (out.press && out.command != CommandLine::kUi) {
    error = "--press belongs to ui";
    return false;
  }
  switch (out.command) {
    case CommandLine::kUi:
      // ui and save refuse -o; save takes its output as the second positional instead.
      if (positional.size() != 2 || !out.output.empty()) {
        error = "ui takes a JSON scene and the name of what to open";
        return false;
      }
      out.input = positional[0];
      out.name = positional[1];
      return true;
    case CommandLine::kInfo:
      // info takes any number of class names, none included, or --all with none.
      if (!out.output.empty() || (out.allClasses && !positional.empty())) {
        error = "info takes class names or --all";
        return false;
      }
      out.classes = positional;
      return true;
    case CommandLine::kRender:
    case CommandLine::kLoad:
      if (positional.size() != 1) {
        error = std::string(out.command == CommandLine::kRender ? "render" : "load") +
                " takes one scene file";
        return false;
      }
      out.input = positional[0];
      return true;
    case CommandLine::kMerge:
      // merge is the only command that requires -o, naming the scene written.
      if (positional.size() != 2 || out.output.empty()) {
        error = "merge takes the binary scene to open, the one to merge into it and -o OUT.zsc";
        return false;
      }
      out.input = positional[0];
      out.merged = positional[1];
      return true;
    case CommandLine::kSave:
      if (positional.size() != 2 || !out.output.empty()) {
        error = "save takes a JSON scene and the binary file to write";
        return false;
      }
      out.input = positional[0];
      // The second positional fills the field that -o fills for the other commands.
      out.output = positional[1];
      return true;
  }
  // Reached only by a command value outside the six cases; error is not set here.
  return false;
}
