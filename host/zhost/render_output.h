// Rendering a loaded scene into PNG files, with a progress bar on the terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "output_check.h"
#include "scene_loader.h"

// The image file of one frame: the frame number goes before the extension when several
// frames are rendered ("out.png" -> "out0012.png"); an element's name follows the stem
// ("out_Lines.png", "out_Lines0012.png").
std::wstring FrameFileName(const std::wstring& output, int frame, bool numbered,
                           const std::wstring& element = std::wstring());

// The share of a whole render that a progress report stands for. The renderer and each line
// stage after it count from 0 again, and a stage may report past its own estimate, so the
// share never goes back within a frame and never passes the frame's end.
class RenderProgress {
 public:
  explicit RenderProgress(int frames) : frames_(frames > 0 ? frames : 1) {}
  void StartFrame(int index);
  // The share of the whole render (0..1) after a report of done out of total.
  double Report(int done, int total);
  int Frame() const { return frame_; }
  int Frames() const { return frames_; }

 private:
  int frames_;
  int frame_ = 0;
  double frameDone_ = 0;  // of the current frame, 0..1
};

// The terminal's progress bar as a line of text, redrawn by time: nothing before delayMs
// from the start (quick renders and logs stay clean), then at most once in kRedrawMs, each
// redraw one write, and only when the line differs from the one on the screen. Under Wine a
// console write costs a trip through the console's process for every call, and a character
// written by itself comes wrapped in cursor codes, so the writes are few and whole.
class ProgressLine {
 public:
  using Clock = uint64_t (*)();  // milliseconds
  using Sink = std::function<void(const std::string&)>;
  static constexpr uint64_t kDelayMs = 700;
  static constexpr uint64_t kRedrawMs = 200;
  static constexpr int kWidth = 40;

  ProgressLine(int frames, Clock clock, Sink sink);
  void StartFrame(int index) { share_.StartFrame(index); }
  void Report(int done, int total);
  // Ends a shown line: its latest state and the line's end, in one write.
  void Finish();
  // The line a share of the render and a frame show ("\r" and no line end).
  static std::string Text(double share, int frame, int frames);

 private:
  // Writes the held state when it changes the line, with end after it.
  void Draw(const std::string& end, uint64_t now);

  RenderProgress share_;
  Clock clock_;
  Sink sink_;
  uint64_t start_, last_ = 0;
  std::string shown_;  // the line on the screen; empty: none
  // The latest report not drawn yet.
  bool held_ = false;
  double heldShare_ = 0;
  int heldFrame_ = 0;
};

class IRenderElement;
// What an element's image file is called after the stem: its name, or its class name when
// it has none, with characters no file name may hold replaced.
std::wstring ElementFileTag(IRenderElement* element);

// Whether another effect of the host's effect list has effect i's name.
bool EffectNameShared(int i);
// Effect i of the host's effect list for a message: "\"NAME\"" by the name the render-effects
// dialog lists, with its place in the scene (" (/effects/1)") when another effect shares
// that name.
std::string EffectLabel(int i);

// Renders the settings' frames through the camera node (null: the default view) and writes
// each frame and each enabled render element. With listFiles each file written goes to
// stdout as "wrote PATH": the frames, the elements, and the files render effects wrote
// where their file-name parameters point. Before the first frame the files it would write
// are checked against each other and against inputs, the files the run read (the scene
// first) and against sceneOutputs, files the scene's loading is still to write; once they
// pass, beforeFirstFrame runs (false ends the run: it has said why). Answers the exit code;
// errors go to stderr.
// Ctrl-C during a render (see CatchInterrupts) stops it: "zhost: interrupted", kInterruptedExit.
int RenderToFiles(const SceneRenderSettings& settings, INode* camera, const std::wstring& output,
                  const std::vector<RunFile>& inputs, bool listFiles = true,
                  const std::vector<RunOutput>& sceneOutputs = {},
                  const std::function<bool()>& beforeFirstFrame = nullptr);

// The exit code of a render stopped by Ctrl-C, as a shell gives a program ended by it.
constexpr int kInterruptedExit = 130;
// From now on Ctrl-C during a render stops it once its threads are done (the frames written
// stay whole); at any other time it ends the program at once with "zhost: interrupted" and
// kInterruptedExit (left where ZHOST_STATUS_FILE says). Once the handler is in place, that file
// says "running": whoever started zhost may hand it Ctrl-C from then on (before, Wine's own
// ending takes it, and may hang while Wine still loads the program).
void CatchInterrupts();
// The program's end by its main thread: false when a Ctrl-C has already taken the
// end (the handler ends the program with kInterruptedExit; the caller waits for it). Once this
// has answered true, a Ctrl-C lets the main thread's end stand and says nothing.
bool ClaimEnd();
// For the signal tests, with ZHOST_HOLD_FOR_CTRL_C=end: waits for a Ctrl-C before the last
// word, saying so.
void HoldEndForCtrlCIfAsked();
// The run's state for whoever started zhost, as one line in the file ZHOST_STATUS_FILE names
// (none when unset): "running" once Ctrl-C is taken, then the exit code.
void SetRunStatus(const char* word);
// From now on Ctrl-C before a render starts is kept for it: RenderToFiles then ends with
// "zhost: interrupted" and kInterruptedExit before writing anything.
void KeepInterruptsForRender();
// Whether such a Ctrl-C has come: what the run does before its render stops on it.
bool InterruptKept();
