#include "render_output.h"

#include <io.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>

#include "fileuse.h"
#include "filename.h"
#include "filewrite.h"
#include "hostlog.h"
#include "iparamb2.h"
#include "render.h"
#include "renderelements.h"
#include "run_watch.h"
#include "text.h"

namespace {

// Ctrl-C during a render stops it as the abort flag does, so that the program ends by itself
// with its render threads joined: ended from the Ctrl-C's own thread while they ran, it could
// hang for good in the library shutdown (a lock held by a thread it had cut off).
std::atomic<bool> rendering{false};
std::atomic<bool> interrupted{false};

// Who ends the program: its main thread (kByMain) or a Ctrl-C (kByInterrupt), whichever claims
// it first. A Ctrl-C that came while the main thread finished its work (the handler waits for a
// write's unguarded step) ended it 0 after "zhost: interrupted", or 130 after "wrote".
enum Ending { kNotYet, kByMain, kByInterrupt };
std::atomic<int> ending{kNotYet};

bool Claim(Ending by) {
  int none = kNotYet;
  return ending.compare_exchange_strong(none, by);
}

bool HoldAsked(const wchar_t* moment);

// Ctrl-C outside a render ends the program at once. The system's own ending (from the Ctrl-C's
// thread) ended it 0 under Wine, a failure told as success; it unloads the libraries while the
// main thread may hold the C library's locks (it crashed in the heap or hung), or the windows'
// thread the display's (ui waited seconds or for good). The work files of writes under way go
// with their handles (the whole-file writes' own handler has let their unmarked steps pass).
[[noreturn]] void EndInterrupted() {
  // The main thread's words stop here: one under way is let finish, and none follows this
  // word ("wrote" came after it, the main thread done with its file as the Ctrl-C came).
  // The streams' own locks, never given back: the main thread does not wait for this one.
  _lock_file(stdout);
  _lock_file(stderr);
  static const char text[] = "zhost: interrupted\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(sizeof text - 1), &written, nullptr);
  // The end's hold (see HoldAsked) widens the moment a late word would show in.
  if (HoldAsked(L"end")) Sleep(2000);
  SetRunStatus("130");
  TerminateProcess(GetCurrentProcess(), kInterruptedExit);
  ExitProcess(kInterruptedExit);
}

// Set for the commands that render: a Ctrl-C before the render starts is kept for it (the
// system's ending, run from the Ctrl-C's thread while the main thread loads the module or
// the scene, crashed in the C library's heap or hung).
std::atomic<bool> keepForRender{false};

// A frame's PNGs under way as a Ctrl-C comes are let finish, for a while: a large frame's take
// longer to make than the run gives an interrupted zhost to end (10000x10000: over 10 s, and
// killed), so once that while is over the one being made is dropped and the program ends. One
// whose bytes go to the disk is never cut (kStoring).
enum FramePng { kNoPng, kMaking, kStoring, kDropped };
std::atomic<int> framePng{kNoPng};
constexpr DWORD kFramePngWaitMs = 1000;

// Whether the signal tests' hold (see HoldAsked) holds the main thread, until a Ctrl-C lets it go.
std::atomic<bool> held{false};

BOOL WINAPI OnInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (!rendering.load()) {
    if (!keepForRender.load()) {
      if (Claim(kByInterrupt)) EndInterrupted();
      return TRUE;  // the main thread is ending the program: its end stands
    }
    interrupted.store(true);
    return TRUE;
  }
  interrupted.store(true);
  SetRenderAbort(true);
  // A PNG the signal tests hold gets its second from the moment the hold lets it go: on a
  // loaded machine the main thread may take that long to wake.
  for (DWORD waited = 0; held.load() && waited < 10000; waited += 10) Sleep(10);
  for (DWORD waited = 0; framePng.load() != kNoPng; waited += 10) {
    int making = kMaking;
    if (waited >= kFramePngWaitMs && framePng.compare_exchange_strong(making, kDropped)) {
      if (Claim(kByInterrupt)) EndInterrupted();
      return TRUE;
    }
    Sleep(10);
  }
  return TRUE;
}

// Under Wine a terminal shows as a character device, not always as a console.
bool IsTerminal() {
  return _isatty(_fileno(stderr)) || GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_CHAR;
}

uint64_t TickMs() { return GetTickCount64(); }

// The whole line in one write to the handle itself: through the C library's unbuffered
// stream each character went out by itself.
void WriteToStderr(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

// For the signal tests: ZHOST_HOLD_FOR_CTRL_C names a moment at which zhost waits for a Ctrl-C
// (a minute at most), saying so on stderr: "png", a frame's PNG once under way; "end", a
// save's or merge's file written, before its last word. A poll of the
// program's threads and memory missed such moments on a loaded machine; this line cannot be
// missed. Only system calls: the Ctrl-C's thread asks too.
bool HoldAsked(const wchar_t* moment) {
  wchar_t value[16];
  const DWORD n = GetEnvironmentVariableW(L"ZHOST_HOLD_FOR_CTRL_C", value, 16);
  return n > 0 && n < 16 && lstrcmpW(value, moment) == 0;
}

// Says "then" once a Ctrl-C has let it go (nothing when it has taken the end already).
void HoldForCtrlCIfAsked(const wchar_t* moment, const char* what, const char* then = nullptr) {
  if (!HoldAsked(moment)) return;
  held.store(true);
  WriteToStderr(std::string("zhost: ") + what + " waits for a Ctrl-C\n");
  for (DWORD waited = 0; waited < 60000; waited += 10) {
    if (interrupted.load() || ending.load() == kByInterrupt) {
      if (then) WriteToStderr(std::string("zhost: ") + then + "\n");
      break;
    }
    Sleep(10);
  }
  held.store(false);
}

// The bar on stderr, drawn only on a terminal.
class ProgressBar : public CheckAbortCallback {
 public:
  explicit ProgressBar(int frames) : line_(frames, TickMs, WriteToStderr), terminal_(IsTerminal()) {}
  ~ProgressBar() override { Finish(); }

  void StartFrame(int index) { line_.StartFrame(index); }

  // check abort callback: a plug-in that asks (an effect drawing its lines) stops on Ctrl-C.
  // The render clears the host's flag as it starts, so a Ctrl-C that came just before (while
  // the outputs were checked) is kept apart.
  BOOL Check() override { return interrupted.load() || GetRenderAbort() ? TRUE : FALSE; }
  BOOL Progress(int done, int total) override {
    if (terminal_) line_.Report(done, total);
    return TRUE;
  }
  void SetTitle(const TCHAR*) override {}

  void Finish() { line_.Finish(); }

 private:
  ProgressLine line_;
  bool terminal_;
};

// Characters a file name cannot hold become underscores.
std::wstring FileSafe(std::wstring name) {
  for (wchar_t& c : name)
    if (c < 32 || wcschr(L"\\/:*?\"<>|", c)) c = L'_';
  return name;
}

}  // namespace

void RenderProgress::StartFrame(int index) {
  frame_ = std::clamp(index, 0, frames_ - 1);
  frameDone_ = 0;
}

double RenderProgress::Report(int done, int total) {
  if (total > 0) frameDone_ = std::max(frameDone_, std::clamp(double(done) / total, 0.0, 1.0));
  return (frame_ + frameDone_) / frames_;
}

ProgressLine::ProgressLine(int frames, Clock clock, Sink sink)
    : share_(frames), clock_(clock), sink_(std::move(sink)), start_(clock_()) {}

std::string ProgressLine::Text(double share, int frame, int frames) {
  share = std::clamp(share, 0.0, 1.0);
  const int filled = int(share * kWidth + 0.5);
  std::string bar(filled, '#');
  bar.resize(kWidth, '.');
  char text[128];
  std::snprintf(text, sizeof text, "\rrendering [%s] %3d%%  frame %d/%d", bar.c_str(), int(share * 100 + 0.5),
                frame + 1, frames);
  return text;
}

void ProgressLine::Report(int done, int total) {
  if (total <= 0) return;
  const double share = share_.Report(done, total);
  const uint64_t now = clock_();
  if (now - start_ < kDelayMs) return;
  held_ = true;
  heldShare_ = share;
  heldFrame_ = share_.Frame();
  if (!shown_.empty() && now - last_ < kRedrawMs) return;
  Draw(std::string(), now);
}

void ProgressLine::Draw(const std::string& end, uint64_t now) {
  std::string text = held_ ? Text(heldShare_, heldFrame_, share_.Frames()) : shown_;
  held_ = false;
  if (text == shown_ && end.empty()) return;
  last_ = now;
  sink_(text == shown_ ? end : text + end);
  shown_ = std::move(text);
}

void ProgressLine::Finish() {
  if (shown_.empty()) return;
  Draw("\n", clock_());
  shown_.clear();
  held_ = false;
}

bool EffectNameShared(int i) {
  RenderEffectList* list = GetRenderEffectList();
  Effect* e = list ? list->Get(i) : nullptr;
  if (!e) return false;
  for (int k = 0; k < list->Count(); ++k)
    if (k != i && list->Get(k) && list->Get(k)->GetName() == e->GetName()) return true;
  return false;
}

std::string EffectLabel(int i) {
  Effect* e = GetRenderEffectList()->Get(i);
  if (!e) return "/effects/" + std::to_string(i);
  const std::string label = "\"" + Utf8FromText(e->GetName()) + "\"";
  return EffectNameShared(i) ? label + " (/effects/" + std::to_string(i) + ")" : label;
}

std::wstring ElementFileTag(IRenderElement* element) {
  std::wstring name = WideFromUtf8(Utf8FromText(element->ElementName()));
  if (name.empty()) {
    MSTR cls;
    element->GetClassName(cls);
    name = WideFromUtf8(Utf8FromText(cls));
  }
  return FileSafe(name);
}

namespace {

// The names an effect's text parameters give when they name a file it writes (declared so,
// or a name with an extension): where zhost, which knows no effect class, expects the
// effect's own files.
std::vector<std::wstring> EffectFileNames(Effect* effect, std::vector<std::string>* params = nullptr) {
  std::vector<std::wstring> names;
  std::vector<IParamBlock2*> blocks;
  for (int i = 0; i < effect->NumParamBlocks(); ++i) blocks.push_back(effect->GetParamBlock(i));
  for (int i = 0; i < effect->NumRefs(); ++i)
    blocks.push_back(dynamic_cast<IParamBlock2*>(effect->GetReference(i)));
  for (IParamBlock2* pb : blocks) {
    if (!pb || !pb->GetDesc()) continue;
    for (int k = 0; k < pb->NumParams(); ++k) {
      const ParamDef* d = pb->GetDesc()->GetParamDefByIndex(k);
      if (!d || d->IsTab() || (d->type != TYPE_FILENAME && d->type != TYPE_STRING)) continue;
      // Files read or written as the value is set belong to the scene's load, not the render.
      const ParamFileUse use = GetParamFileUse(pb->GetDesc(), d->id);
      if (use == FILE_READ_ON_SET || use == FILE_WRITTEN_ON_SET) continue;
      const TCHAR* name = pb->GetStr(d->id);
      if (!name || !*name) continue;
      // Undeclared texts count as file names when they look like one.
      MSTR folder, stem, ext;
      BMMSplitFilename(name, folder, stem, ext);
      if (use != FILE_WRITTEN_BY_RENDER && (ext.size() < 2 || stem.empty())) continue;
      const std::wstring wide = WideFromUtf8(Utf8FromText(name));
      if (std::find(names.begin(), names.end(), wide) != names.end()) continue;
      names.push_back(wide);
      if (params) params->push_back(Utf8FromText(d->internalName));
    }
  }
  return names;
}

// The parameters of an effect that name the file it writes while rendering but are empty:
// such an effect writes nothing, and the user is told.
std::vector<std::string> EmptyFileNames(Effect* effect) {
  std::vector<std::string> empty;
  for (int i = 0; i < effect->NumParamBlocks(); ++i) {
    IParamBlock2* pb = effect->GetParamBlock(i);
    if (!pb || !pb->GetDesc()) continue;
    for (int k = 0; k < pb->NumParams(); ++k) {
      const ParamDef* d = pb->GetDesc()->GetParamDefByIndex(k);
      if (!d || d->IsTab() || GetParamFileUse(pb->GetDesc(), d->id) != FILE_WRITTEN_BY_RENDER) continue;
      const TCHAR* name = pb->GetStr(d->id);
      if (!name || !*name) empty.push_back(Utf8FromText(d->internalName));
    }
  }
  return empty;
}

// An effect's file whose name does not end in the extension its parameter declares (an EPS
// named lines.jpg): a message, or "" when every name fits.
std::string MisnamedEffectFile(Effect* effect) {
  for (int i = 0; i < effect->NumParamBlocks(); ++i) {
    IParamBlock2* pb = effect->GetParamBlock(i);
    if (!pb || !pb->GetDesc()) continue;
    for (int k = 0; k < pb->NumParams(); ++k) {
      const ParamDef* d = pb->GetDesc()->GetParamDefByIndex(k);
      if (!d || d->IsTab()) continue;
      const ParamFileType type = GetParamFileType(pb->GetDesc(), d->id);
      const TCHAR* name = type.extension.empty() ? nullptr : pb->GetStr(d->id);
      if (!name || !*name) continue;
      const std::wstring wide = WideFromUtf8(Utf8FromText(name));
      if (_wcsicmp(wide.c_str() + ExtensionStart(wide), type.extension.c_str()) != 0)
        return Utf8(ShownPath(wide)) + ": its " + Utf8FromText(d->internalName) + " is written as " + type.kind +
               ": give it the extension " + Utf8(type.extension);
    }
  }
  return std::string();
}

// The files render effects write themselves (a file output's EPS). zhost knows no effect
// class: it watches where the effects' text parameters point when they name a file (a name
// with an extension), for files of that name with or without a frame number before the
// extension, written since the render began.
class EffectFiles {
 public:
  EffectFiles() {
    GetSystemTimeAsFileTime(&start_);
    RenderEffectList* effects = GetRenderEffectList();
    for (int i = 0; i < effects->Count(); ++i)
      if (Effect* e = effects->Get(i)) Watch(e);
  }

  // The files written or rewritten since the last call, in name order.
  std::vector<std::wstring> Written() {
    std::vector<std::wstring> found;
    for (const Pattern& p : patterns_) {
      WIN32_FIND_DATAW fd;
      HANDLE h = FindFirstFileW((p.folder + p.stem + L"*" + p.ext).c_str(), &fd);
      if (h == INVALID_HANDLE_VALUE) continue;
      do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY || !p.Names(fd.cFileName)) continue;
        const ULONGLONG written = Ticks(fd.ftLastWriteTime);
        if (written < Ticks(start_)) continue;
        const std::wstring path = p.folder + fd.cFileName;
        ULONGLONG& seen = seen_[path];
        if (seen == written) continue;
        seen = written;
        found.push_back(path);
      } while (FindNextFileW(h, &fd));
      FindClose(h);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  }

 private:
  struct Pattern {
    std::wstring folder, stem, ext;
    // stem, an optional frame number, ext (compared without regard to case, as Windows does)
    bool Names(const std::wstring& name) const {
      if (name.size() < stem.size() + ext.size()) return false;
      if (_wcsnicmp(name.c_str(), stem.c_str(), stem.size()) != 0 ||
          _wcsicmp(name.c_str() + name.size() - ext.size(), ext.c_str()) != 0)
        return false;
      const std::wstring number = name.substr(stem.size(), name.size() - stem.size() - ext.size());
      return number.find_first_not_of(L"-0123456789") == std::wstring::npos;
    }
  };

  static ULONGLONG Ticks(const FILETIME& t) {
    return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  }

  void Watch(Effect* effect) {
    // Listed as the user would type them.
    for (const std::wstring& given : EffectFileNames(effect)) {
      const std::wstring name = ShownPath(given);
      const size_t slash = name.find_last_of(L"\\/:");
      const size_t start = slash == std::wstring::npos ? 0 : slash + 1, dot = ExtensionStart(name);
      patterns_.push_back({name.substr(0, start), name.substr(start, dot - start), name.substr(dot)});
    }
  }

  FILETIME start_;
  std::vector<Pattern> patterns_;
  std::map<std::wstring, ULONGLONG> seen_;
};

class FrameWriter : public RenderCallbacks {
 public:
  FrameWriter(const std::wstring& output, const std::vector<int>& frames, bool alpha,
              ProgressBar& progress, EffectFiles* effectFiles)
      : output_(output), frames_(frames), alpha_(alpha), progress_(progress),
        effectFiles_(effectFiles), start_(GetTickCount64()), frameStart_(start_) {}

  void FrameDone(int frameIndex, TimeValue t, Bitmap& output, RenderGlobalContext& gc) override {
    const bool numbered = frames_.size() > 1;
    const int frame = frames_[frameIndex];
    if (alpha_) {
      Write(output, FrameFileName(output_, frame, numbered));
    } else {
      // The background's colour is in every pixel already; only coverage is dropped.
      Bitmap opaque(output);
      PixelRGBA16* p = opaque.Storage();
      for (size_t i = 0, n = size_t(opaque.Width()) * opaque.Height(); p && i < n; ++i) p[i].a = 65535;
      Write(opaque, FrameFileName(output_, frame, numbered));
    }
    for (IRenderElement* e : GetRenderElementMgr()->EnabledElements()) {
      Bitmap* bm = e->GetRenderBitmap();
      if (!bm || bm->IsEmpty()) continue;
      Write(*bm, FrameFileName(output_, frame, numbered, ElementFileTag(e)));
    }
    if (effectFiles_)
      for (const std::wstring& path : effectFiles_->Written()) Announce(path);
    // Several frames: each frame's time as it ends, and the whole render's at the end.
    const ULONGLONG now = GetTickCount64();
    if (effectFiles_ && numbered) {
      std::printf("frame %d: %.2f s\n", frame, double(now - frameStart_) / 1000.0);
      if (frameIndex + 1 == int(frames_.size()))
        std::printf("%d frames in %.2f s\n", int(frames_.size()), double(now - start_) / 1000.0);
      std::fflush(stdout);
    }
    frameStart_ = now;
    if (frameIndex + 1 < int(frames_.size())) progress_.StartFrame(frameIndex + 1);
  }

  bool ok = true;

 private:
  void Write(const Bitmap& bm, const std::wstring& path) {
    std::string why;
    const Stored stored = Store(bm, path, why);
    if (stored == Stored::kDropped) return;
    if (stored == Stored::kFailed || !(why = NotWrittenAsNamed(path)).empty()) {
      progress_.Finish();
      std::fprintf(stderr, "zhost: %s: %s\n", Utf8(path).c_str(), why.c_str());
      ok = false;
      return;
    }
    if (effectFiles_) Announce(path);
  }

  // As Bitmap::WritePNG, but the PNG is made apart from its write, so that a Ctrl-C may drop
  // it while it is made (see framePng); one that came before it began drops it at once.
  enum class Stored { kWritten, kFailed, kDropped };
  static Stored Store(const Bitmap& bm, const std::wstring& path, std::string& why) {
    framePng.store(kMaking);
    if (interrupted.load()) {
      framePng.store(kNoPng);
      return Stored::kDropped;
    }
    HoldForCtrlCIfAsked(L"png", "the frame's PNG", "the frame's PNG goes on after the Ctrl-C");
    std::vector<unsigned char> bytes;
    const bool made = bm.EncodePNG(bytes, 8, &why);
    int making = kMaking;
    if (!framePng.compare_exchange_strong(making, kStoring)) Sleep(INFINITE);  // the Ctrl-C ends the program
    int error = 0;
    if (made && (error = WriteWholeFile(path.c_str(), bytes.data(), bytes.size())) != 0)
      why = std::string("the PNG file cannot be ") + (error == ENOSPC || error == EIO ? "written: " : "created: ") +
            Utf8(path) + ": " + WholeFileWriteReason(error);
    framePng.store(kNoPng);
    return made && error == 0 ? Stored::kWritten : Stored::kFailed;
  }

  void Announce(const std::wstring& path) {
    progress_.Finish();
    std::printf("wrote %s\n", WrittenName(path).c_str());
    std::fflush(stdout);
  }

  std::wstring output_;
  const std::vector<int>& frames_;
  bool alpha_;
  ProgressBar& progress_;
  EffectFiles* effectFiles_;  // null: nothing is listed
  ULONGLONG start_, frameStart_;  // milliseconds by the tick count
};

// The files the render will write, checked before its first frame; false once a message
// says what is wrong.
bool CheckOutputs(const SceneRenderSettings& s, const std::wstring& output,
                  const std::vector<RunFile>& inputs, const std::vector<RunOutput>& sceneOutputs,
                  TimeValue first) {
  const std::string scene = inputs.empty() ? std::string("zhost") : Utf8(inputs.front().path);
  const bool numbered = s.lastFrame > s.firstFrame;
  std::vector<RunOutput> outputs;
  // For each output a scene's own setting names: what names it, for a fault of its own.
  std::vector<std::string> namedBy;
  std::vector<std::string> warnings;
  auto add = [&](const std::wstring& path, const std::string& what, FrameNumbering numbering) {
    RunOutput out;
    out.path = path;
    out.what = what;
    out.numbering = numbered ? numbering : FrameNumbering::kNone;
    outputs.push_back(out);
    namedBy.emplace_back();
  };
  add(output, "the frame's PNG", FrameNumbering::kHost);
  // The frame is a PNG whatever its name says.
  outputs.back().extension = L".png";
  outputs.back().written = "the frame is written as a PNG file";
  if (s.elements) {
    const std::vector<IRenderElement*> elements = GetRenderElementMgr()->EnabledElements();
    // Shading carries one value per element in a fixed number of slots.
    if (int(elements.size()) > ShadeOutput::kMaxElements) {
      std::fprintf(stderr,
                   "zhost: %s: render element \"%s\" and those after it do not fit: a render "
                   "takes at most %d enabled elements\n",
                   scene.c_str(), Utf8(ElementFileTag(elements[ShadeOutput::kMaxElements])).c_str(),
                   ShadeOutput::kMaxElements);
      return false;
    }
    for (IRenderElement* e : elements) {
      const std::wstring tag = ElementFileTag(e);
      add(FrameFileName(output, 0, false, tag), "the PNG of render element \"" + Utf8(tag) + "\"",
          FrameNumbering::kHost);
    }
  }
  if (s.effects) {
    RenderEffectList* effects = GetRenderEffectList();
    for (int i = 0; i < effects->Count(); ++i) {
      Effect* e = effects->Get(i);
      if (!e || !e->GetActive(first)) continue;
      std::vector<std::string> params;
      const std::vector<std::wstring> names = EffectFileNames(e, &params);
      for (size_t k = 0; k < names.size(); ++k) {
        add(ShownPath(names[k]), "the file of render effect " + EffectLabel(i), FrameNumbering::kEffect);
        namedBy.back() = outputs.back().what + ": its " + params[k];
      }
      for (const std::string& param : EmptyFileNames(e))
        warnings.push_back("render effect " + EffectLabel(i) + " writes no file: its " + param + " is empty");
    }
  }
  for (const RunOutput& out : sceneOutputs) {
    outputs.push_back(out);
    namedBy.push_back(out.what);
  }
  std::string error;
  if (!CheckRunFiles(inputs, outputs, s.firstFrame, s.lastFrame, error)) {
    // A fault of one output alone (its folder, its name) is told with what names that file,
    // unless the message says so already.
    for (size_t i = 0; i < outputs.size(); ++i) {
      std::string alone;
      if (namedBy[i].empty() || error.find(outputs[i].what) != std::string::npos ||
          CheckRunFiles(inputs, {outputs[i]}, s.firstFrame, s.lastFrame, alone) || alone != error)
        continue;
      error += " (" + namedBy[i] + ")";
      break;
    }
    std::fprintf(stderr, "zhost: %s\n", error.c_str());
    return false;
  }
  // The effects' files are written in the format their parameters declare.
  if (s.effects) {
    RenderEffectList* effects = GetRenderEffectList();
    for (int i = 0; i < effects->Count(); ++i) {
      Effect* e = effects->Get(i);
      const std::string misnamed = e && e->GetActive(first) ? MisnamedEffectFile(e) : std::string();
      if (misnamed.empty()) continue;
      std::fprintf(stderr, "zhost: %s: render effect %s: %s\n", scene.c_str(), EffectLabel(i).c_str(),
                   misnamed.c_str());
      return false;
    }
  }
  for (const std::string& w : warnings) std::fprintf(stderr, "zhost: %s: %s\n", scene.c_str(), w.c_str());
  return true;
}

}  // namespace

std::wstring FrameFileName(const std::wstring& output, int frame, bool numbered,
                           const std::wstring& element) {
  const size_t slash = output.find_last_of(L"\\/");
  size_t dot = output.find_last_of(L'.');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) dot = output.size();
  std::wstring stem = output.substr(0, dot);
  if (!element.empty()) stem += L"_" + element;
  if (numbered) {
    wchar_t number[16];
    _snwprintf(number, 16, frame < 0 ? L"-%04d" : L"%04d", frame < 0 ? -frame : frame);
    number[15] = 0;
    stem += number;
  }
  return stem + output.substr(dot);
}

int RenderToFiles(const SceneRenderSettings& s, INode* camera, const std::wstring& output,
                  const std::vector<RunFile>& inputs, bool listFiles,
                  const std::vector<RunOutput>& sceneOutputs,
                  const std::function<bool()>& beforeFirstFrame) {
  Interface* ip = GetCOREInterface();
  ip->SetFrameRate(s.frameRate);
  std::vector<int> frames;
  std::vector<TimeValue> times;
  for (long long f = s.firstFrame; f <= s.lastFrame; ++f) {
    TimeValue t;
    if (!FrameToTime(f, ip->GetTicksPerFrame(), t)) {
      std::fprintf(stderr, "zhost: %s\n", FramesProblem(s).c_str());
      return 1;
    }
    frames.push_back(int(f));
    times.push_back(t);
  }

  auto stopped = [] {
    if (!interrupted.load()) return false;
    std::fprintf(stderr, "zhost: interrupted\n");
    return true;
  };
  if (stopped()) return kInterruptedExit;
  if (!CheckOutputs(s, output, inputs, sceneOutputs, times.front())) return 1;
  if (stopped()) return kInterruptedExit;
  if (beforeFirstFrame && !beforeFirstFrame()) return stopped() ? kInterruptedExit : 1;

  ProgressBar progress(int(frames.size()));
  RenderSettings rs;
  rs.width = s.width;
  rs.height = s.height;
  rs.camera = camera;
  rs.supersample = s.supersample;
  rs.background = s.background;
  rs.ambient = s.ambient;
  rs.applyEffects = s.effects;
  rs.renderElements = s.elements;
  rs.abort = &progress;

  std::unique_ptr<EffectFiles> effectFiles;
  if (listFiles) effectFiles = std::make_unique<EffectFiles>();
  FrameWriter writer(output, frames, s.alpha, progress, effectFiles.get());
  // A plug-in that lost an output (a file it could not write, lines it could not draw) has
  // said so in the host's log; the render then fails as a lost PNG does.
  const int errorsBefore = GetHostErrorCount();
  std::string error;
  rendering.store(true);
  const bool rendered = RenderFrames(rs, times, &writer, &error);
  rendering.store(false);
  progress.Finish();
  if (interrupted.load()) {
    std::fprintf(stderr, "zhost: interrupted\n");
    return kInterruptedExit;
  }
  if (!rendered) {
    std::fprintf(stderr, "zhost: render failed: %s\n", error.c_str());
    return 1;
  }
  return writer.ok && GetHostErrorCount() == errorsBefore ? 0 : 1;
}

void CatchInterrupts() {
  SetConsoleCtrlHandler(OnInterrupt, TRUE);
  // After ours, so that it runs first; not at a frame's first write, which OnInterrupt may be
  // waiting for while the system holds its list of handlers.
  GuardWritesOnCtrlC();
  SetRunStatus("running");
}

void SetRunStatus(const char* word) {
  // Only system calls: a Ctrl-C's thread calls this while the main thread may hold the C
  // library's locks.
  wchar_t path[1024];
  const DWORD n = GetEnvironmentVariableW(L"ZHOST_STATUS_FILE", path, 1024);
  if (n == 0 || n >= 1024) return;
  RunStatusTurn turn;
  if (turn.RunGone()) return;
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, word, DWORD(lstrlenA(word)), &written, nullptr);
  WriteFile(h, "\n", 1, &written, nullptr);
  CloseHandle(h);
}

bool ClaimEnd() { return Claim(kByMain) || ending.load() == kByMain; }

void HoldEndForCtrlCIfAsked() { HoldForCtrlCIfAsked(L"end", "the last word"); }


void KeepInterruptsForRender() { keepForRender.store(true); }

bool InterruptKept() { return interrupted.load(); }
