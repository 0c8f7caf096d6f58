#include "render_output.h"

#include <io.h>

#include <cstdio>

#include "render.h"
#include "text.h"

namespace {

// Under Wine a terminal shows as a character device, not always as a console.
bool IsTerminal() {
  return _isatty(_fileno(stderr)) || GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_CHAR;
}

// A bar on stderr, drawn only on a terminal and only once the render has taken a moment, so
// that quick renders and logs stay clean.
class ProgressBar : public CheckAbortCallback {
 public:
  explicit ProgressBar(int frames)
      : frames_(frames), start_(GetTickCount64()), terminal_(IsTerminal()) {}
  ~ProgressBar() override { Finish(); }

  void StartFrame(int index) { frame_ = index; }

  // check abort callback
  BOOL Check() override { return FALSE; }
  BOOL Progress(int done, int total) override {
    if (!terminal_ || total <= 0) return TRUE;
    // (milliseconds by the tick count: <chrono> does not compile under the multibyte code page)
    const ULONGLONG now = GetTickCount64();
    if (now - start_ < 700) return TRUE;
    if (shown_ && now - last_ < 100 && done < total) return TRUE;
    last_ = now;
    shown_ = true;
    const double part = (frame_ + double(done) / total) / frames_;
    const int width = 40, filled = int(part * width + 0.5);
    std::string bar(filled, '#');
    bar.resize(width, '.');
    std::fprintf(stderr, "\rrendering [%s] %3d%%  frame %d/%d", bar.c_str(), int(part * 100 + 0.5),
                 frame_ + 1, frames_);
    std::fflush(stderr);
    return TRUE;
  }
  void SetTitle(const TCHAR*) override {}

  void Finish() {
    if (shown_) std::fprintf(stderr, "\n");
    shown_ = false;
  }

 private:
  int frames_;
  int frame_ = 0;
  ULONGLONG start_, last_ = 0;
  bool terminal_;
  bool shown_ = false;
};

// Characters a file name cannot hold become underscores.
std::wstring FileSafe(std::wstring name) {
  for (wchar_t& c : name)
    if (c < 32 || wcschr(L"\\/:*?\"<>|", c)) c = L'_';
  return name;
}

class FrameWriter : public RenderCallbacks {
 public:
  FrameWriter(const std::wstring& output, const std::vector<int>& frames, bool alpha,
              ProgressBar& progress)
      : output_(output), frames_(frames), alpha_(alpha), progress_(progress) {}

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
      std::wstring name = WideFromUtf8(Utf8FromText(e->ElementName()));
      if (name.empty()) {
        MSTR cls;
        e->GetClassName(cls);
        name = WideFromUtf8(Utf8FromText(cls));
      }
      Write(*bm, FrameFileName(output_, frame, numbered, FileSafe(name)));
    }
    if (frameIndex + 1 < int(frames_.size())) progress_.StartFrame(frameIndex + 1);
  }

  bool ok = true;

 private:
  void Write(const Bitmap& bm, const std::wstring& path) {
    std::string why;
    if (!bm.WritePNG(path.c_str(), 8, &why)) {
      progress_.Finish();
      std::fprintf(stderr, "zhost: %s: %s\n", Utf8(path).c_str(), why.c_str());
      ok = false;
    }
  }

  std::wstring output_;
  const std::vector<int>& frames_;
  bool alpha_;
  ProgressBar& progress_;
};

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

int RenderToFiles(const SceneRenderSettings& s, INode* camera, const std::wstring& output) {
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

  FrameWriter writer(output, frames, s.alpha, progress);
  std::string error;
  const bool rendered = RenderFrames(rs, times, &writer, &error);
  progress.Finish();
  if (!rendered) {
    std::fprintf(stderr, "zhost: render failed: %s\n", error.c_str());
    return 1;
  }
  return writer.ok ? 0 : 1;
}
