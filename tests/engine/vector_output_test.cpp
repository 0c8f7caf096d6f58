/*
 * Tests the vector image command lists and the two EPS writers end to end. Commands are issued
 * either directly on an EPSImage or AIEPSImage or through a VectorImageReceiver opened on one.
 * Optimize then drops style commands that repeat the current state and merges joinable segments,
 * and in the layered flavour it also adds path groups. Write produces a file that Written reads
 * back, which requires CR LF line ends and turns them into LF, so the expected texts are plain
 * strings built from kEpsHeaderDefs or kAiProlog. The base VectorImage records nothing at all.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/output/ai_eps_writer.h"
#include "engine/output/eps_writer.h"
#include "engine/output/file_output.h"
#include "engine/output/image_receiver.h"
#include "read_file.h"

namespace {

// A fresh file name in the temporary folder.
std::wstring TempName(const wchar_t* stem) {
  // The counter keeps names distinct within one run, and the process id keeps separate test
  // processes apart, so no two writes share a file.
  static int serial = 0;
  wchar_t dir[MAX_PATH];
  // GetTempPathW returns the folder with a trailing backslash, so the stem can be appended
  // directly.
  GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir) + stem + std::to_wstring(GetCurrentProcessId()) + L"_" +
         std::to_wstring(++serial) + L".eps";
}

// Writes the image and reads the file back with its CR LF line ends made LF; every line
// must end CR LF.
std::string Written(VectorImage& image) {
  const std::wstring path = TempName(L"zvr_vec_");
  // Write returns 0 on success; UnopenablePathWritesNothing checks the nonzero failure result.
  EXPECT_EQ(image.Write(path.c_str()), 0);
  const std::string raw = ReadFileBytes(path);
  // The file is removed straight after reading, so writing the same image twice leaves no files
  // behind.
  _wremove(path.c_str());
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    // The ++i below consumes the LF of every CR LF pair, so any LF seen here had no CR before it.
    if (raw[i] == '\n') ADD_FAILURE() << "bare LF at byte " << i;
    // A lone CR is copied unchanged and then shows up as a mismatch in the caller's comparison.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
      text += '\n';
      ++i;
    } else {
      text += raw[i];
    }
  }
  return text;
}

// The operator abbreviations that every plain EPS file writes right after its bounding-box line.
const char kEpsHeaderDefs[] =
    "/m {moveto} def\n/l {lineto} def\n/h {closepath} def\n/W {clip} def\n/n {newpath} def\n"
    "/d {setdash} def\n/w {setlinewidth} def\n/j {setlinejoin} def\n/J {setlinecap} def\n"
    "/S {stroke} def\n/_t {translate} def\n/_s {scale} def\n/_c {setrgbcolor} def\n";

const char kAiProlog[] =
    "/m {moveto} def\n/l {lineto} def\n/B {} def\n/Lb {} def\n/LB {} def\n/Ln {} def\n"
    "/q {} def\n/h {closepath} def\n/W {clip} def\n/n {newpath} def\n"
    "/XA {setrgbcolor 4 {pop} repeat} def\n/d {setdash} def\n/w {setlinewidth} def\n"
    "/j {setlinejoin} def\n/J {setlinecap} def\n/*u {} def\n/S {stroke} def\n/*U {} def\n"
    "/Q {} def\n%%EndProlog\n";

TEST(VectorImage, NewImagesAreEmptyAndResetStartsAgain) {
  VectorImage base;
  base.MoveTo(1, 2);
  base.Stroke();
  // The base image ignores drawing calls and does not report itself as the Illustrator flavour.
  EXPECT_EQ(base.CommandCount(), 0);
  EXPECT_FALSE(base.IsIllustrator());

  EPSImage eps;
  EXPECT_EQ(eps.CommandCount(), 0);
  // These are the defaults that Reset restores later in this test: tolerance 0, level 300, and an
  // all-zero box.
  EXPECT_EQ(eps.tolerance, 0.0f);
  EXPECT_EQ(eps.level, 300);
  for (float v : eps.bbox) EXPECT_EQ(v, 0.0f);
  EXPECT_FALSE(eps.IsIllustrator());
  EXPECT_TRUE(AIEPSImage().IsIllustrator());

  // A dash of two values keeps the offset after them; issue order is file order.
  const float pattern[2] = {4, 2};
  eps.NewPath();
  eps.Dash(pattern, 2, 0);
  eps.Comment("abc");
  ASSERT_EQ(eps.CommandCount(), 3);
  VectorCommand* dash = eps.First()->next;
  EXPECT_EQ(eps.First()->type, VCMD_NEWPATH);
  ASSERT_EQ(dash->type, VCMD_DASH);
  // Two pattern values plus the offset make a count of 3.
  ASSERT_EQ(dash->count, 3);
  EXPECT_EQ(dash->Floats()[0], 4.0f);
  EXPECT_EQ(dash->Floats()[1], 2.0f);
  EXPECT_EQ(dash->Floats()[2], 0.0f);
  EXPECT_STREQ(eps.Last()->Text(), "abc");
  EXPECT_EQ(eps.Last()->count, 1);

  // Inserting in front of a place.
  eps.MoveToAt(dash, 5, 6);
  EXPECT_EQ(eps.First()->next->type, VCMD_MOVETO);
  EXPECT_EQ(eps.First()->next->next, dash);

  eps.tolerance = 0.5f;
  eps.level = 2;
  eps.SetBoundingBox(1, 2, 3, 4);
  // Reset empties the list and restores tolerance, level and box together; commands issued
  // afterwards start a new list.
  eps.Reset();
  EXPECT_EQ(eps.CommandCount(), 0);
  EXPECT_EQ(eps.First(), nullptr);
  EXPECT_EQ(eps.Current(), nullptr);
  EXPECT_EQ(eps.tolerance, 0.0f);
  EXPECT_EQ(eps.level, 300);
  for (float v : eps.bbox) EXPECT_EQ(v, 0.0f);
  eps.Stroke();
  eps.NewPath();
  ASSERT_EQ(eps.CommandCount(), 2);
  EXPECT_EQ(eps.First()->type, VCMD_STROKE);
  EXPECT_EQ(eps.Last()->type, VCMD_NEWPATH);
}

TEST(VectorImage, NumbersAreGeneralFormWithPointAndTwoDigitExponent) {
  const struct {
    float v;
    const char* text;
  } cases[] = {{0, "0"},         {640, "640"},          {0.5f, "0.5"},
               {-1, "-1"},        {40.02f, "40.02"},     {1e-5f, "1E-05"},
               {123456789.0f, "1.23457E+08"}, {320.5f, "320.5"}};
  // The cases follow the general format with six significant digits: 123456789 becomes
  // 1.23457E+08, and a small value such as 1e-5 keeps a two-digit exponent, giving 1E-05.
  char buf[32];
  for (const auto& c : cases) EXPECT_STREQ(FormatVectorNumber(buf, c.v), c.text) << c.text;

  // A comma locale must not leak into files.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The current numeric locale is saved by name so it can be restored after the comma locale.
  const std::string saved = old ? old : "C";
  // Several names are tried because locale names vary between runtimes; if none is known, the test
  // is skipped with the locale unchanged.
  if (!std::setlocale(LC_NUMERIC, "German_Germany.1252") &&
      !std::setlocale(LC_NUMERIC, "de-DE") && !std::setlocale(LC_NUMERIC, "German"))
    GTEST_SKIP() << "no comma locale here";
  EXPECT_STREQ(FormatVectorNumber(buf, 0.5f), "0.5");
  EXPECT_STREQ(FormatVectorNumber(buf, 2.5e-6f), "2.5E-06");
  EPSImage eps;
  eps.SetBoundingBox(0, 0, 10.5f, 2);
  eps.LineWidth(0.25f);
  const std::string text = Written(eps);
  // The locale is restored as soon as the file is written, so only the formatting and the writing
  // run under the comma locale.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_NE(text.find("%%BoundingBox: 0 0 10.5 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n0.25 w\n"), std::string::npos) << text;
}

TEST(EpsWriter, EmptyImageIsHeaderDefinitionsAndEnd) {
  EPSImage eps;
  // An image with no commands still gets the version line, a zero box, the definitions and the end
  // line.
  eps.Optimize();
  EXPECT_EQ(Written(eps),
            std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 0 0\n") + kEpsHeaderDefs +
                "%%EOF\n");
}

TEST(EpsWriter, FrameStrokesAreMergedAndRepeatedStylesDropped) {
  EPSImage eps;
  // BeginFrameImage writes the y flip ("0 480 _t", "1 -1 _s") and the frame clip seen at the start
  // of the expected body.
  BeginFrameImage(eps, 640, 480);  // as the file output starts each frame
  VectorImageReceiver rx;
  rx.Open(&eps, 640, 480);
  // Black, width 1, solid: the PostScript defaults, all dropped. The second segment starts
  // 0.005 from the first one's end and joins; the third starts 0.02 away and does not.
  rx.BeginStyledPath(1, 0, 0, 0, 0, 5, 5);
  // The end point is (30, 20). The next start, 30.005, lies close enough to join, so its moveto
  // vanishes; the start 40.02 is too far, so "30 40.02 m" opens a subpath.
  rx.AddSegment(10, 20, 30, 20);
  rx.AddSegment(30.005f, 20, 30, 40);
  rx.AddSegment(30, 40.02f, 50, 40);
  rx.StrokePath();
  // The fifth argument turns the dash on; with it at 0, the 5, 5 above wrote no dash line.
  rx.BeginStyledPath(2.5f, 1, 0.5f, 0, 1, 4, 2);
  rx.AddSegment(0, 0, 1, 1);
  rx.StrokePath();
  // The same style again: nothing but the path; a new path never joins the last one.
  rx.BeginStyledPath(2.5f, 1, 0.5f, 0, 1, 4, 2);
  rx.AddSegment(1, 1, 2, 2);
  rx.StrokePath();
  // A stroke without segments leaves nothing.
  rx.BeginStyledPath(2.5f, 1, 0.5f, 0, 1, 4, 2);
  // Beginning a styled path and then dropping it leaves only repeated style, which Optimize
  // removes.
  rx.DropOpenPath();
  eps.Comment("abc");
  // Layers belong to the layered flavour only.
  rx.BeginLayer(_T("set"), 0);
  eps.Layer("set");
  eps.Optimize();
  EXPECT_EQ(Written(eps), std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 640 480\n") +
                              kEpsHeaderDefs +
                              "0 480 _t\n1 -1 _s\n"
                              "n\n0 0 m\n640 0 l\n640 480 l\n0 480 l\nh\nW\n"
                              "1 j\n1 J\n"
                              "n\n10 20 m\n30 20 l\n30 40 l\n30 40.02 m\n50 40 l\nS\n"
                              "2.5 w\n1 0.5 0 _c\n[4 2 ] 0 d\nn\n0 0 m\n1 1 l\nS\n"
                              "n\n1 1 m\n2 2 l\nS\n"
                              "%abc\n"
                              "%%EOF\n");
}

TEST(EpsWriter, StyleChangesBackToTheDefaultsAreKept) {
  EPSImage eps;
  // Only a repeat of the current value is dropped. Here red then black are both kept, because each
  // differs from the value before it.
  eps.Color3(1, 0, 0);
  eps.Color3(0, 0, 0);
  eps.LineWidth(2);
  eps.LineWidth(1);
  // This first solid line is dropped because the line is already solid, but the one after the
  // dashes is written as "[] 0 d".
  eps.SolidLine();
  const float dots[2] = {1, 1};
  eps.Dash(dots, 2, 0);
  // The same pattern with a new offset (0.5) is a change, so it is kept.
  eps.Dash(dots, 2, 0.5f);
  eps.SolidLine();
  // Join 0 and cap 0 match the defaults and are dropped; only "2 j" reaches the file.
  eps.LineJoin(0);
  eps.LineJoin(2);
  eps.LineCap(0);
  eps.Optimize();
  EXPECT_EQ(Written(eps), std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 0 0\n") +
                              kEpsHeaderDefs +
                              "1 0 0 _c\n0 0 0 _c\n2 w\n1 w\n[1 1 ] 0 d\n[1 1 ] 0.5 d\n[] 0 d\n"
                              "2 j\n%%EOF\n");
}

// A colour repeats the last one only when all three of its channels do.
TEST(EpsWriter, AColourDifferingInOneChannelIsKept) {
  const char* const kept[] = {"0.25 0.5 0.5 _c\n", "0.5 0.25 0.5 _c\n", "0.5 0.5 0.25 _c\n"};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    float c[3] = {0.5f, 0.5f, 0.5f};
    EPSImage eps;
    eps.Color3(c[0], c[1], c[2]);
    // Exactly one channel moves from 0.5 to 0.25, so the second colour differs from the first in
    // that channel alone.
    c[k] = 0.25f;
    eps.Color3(c[0], c[1], c[2]);
    eps.Color3(c[0], c[1], c[2]);  // a true repeat goes
    eps.Optimize();
    EXPECT_EQ(Written(eps), std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 0 0\n") +
                                kEpsHeaderDefs + "0.5 0.5 0.5 _c\n" + kept[k] + "%%EOF\n");
  }
}

// A segment continues the path when its start lies within the tolerance of the path's end
// along x and along y, each on its own and the limit itself included.
TEST(EpsWriter, ASegmentJoinsWhenBothStartCoordinatesLieWithinTheTolerance) {
  struct Case {
    float tolerance, dx, dy;
    bool joins;
  } const cases[] = {
      {0.25f, 0.25f, 0, true},      {0.25f, -0.25f, 0, true},  {0.25f, 0, 0.25f, true},
      {0.25f, 0, -0.25f, true},     {0.25f, 0.25f, -0.25f, true},
      {0.25f, 0.5f, 0, false},      {0.25f, -0.5f, 0, false},  {0.25f, 0, 0.5f, false},
      {0.25f, 0, -0.5f, false},     {0.25f, 0.25f, 0.5f, false}, {0.25f, 0.5f, 0.25f, false},
      {0, 0, 0, true},              {0, 0.25f, 0, false},      {0, 0, 0.25f, false},
  };
  // For example, with tolerance 0.25 an offset of -0.25 joins because the limit counts, while 0.5
  // does not. With tolerance 0, only an exact meeting point joins.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tolerance << " " << c.dx << " " << c.dy);
    EPSImage eps;
    eps.tolerance = c.tolerance;
    eps.NewPath();
    eps.Segment(0, 0, 10, 20);
    eps.Segment(10 + c.dx, 20 + c.dy, 30, 40);
    eps.Stroke();
    eps.Optimize();
    char start[64];
    // With dx = 0.5 this gives "10.5 20 m", the moveto expected when the segment does not join.
    std::snprintf(start, sizeof start, "%g %g m\n", 10 + c.dx, 20 + c.dy);
    EXPECT_EQ(Written(eps), std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 0 0\n") +
                                kEpsHeaderDefs + "n\n0 0 m\n10 20 l\n" + (c.joins ? "" : start) +
                                "30 40 l\nS\n%%EOF\n");
  }
}

// Every command of the image, written as issued (no tidying): one line or group each.
void IssueEveryCommand(EPSImage& image) {
  // Shared by the plain and the layered test, so both writers render the same command sequence.
  const float dashes[3] = {1, 2, 3};
  image.SaveState();
  image.Translate(1, 2);
  image.Scale(2, -2);
  image.Color3(0.25f, 0.5f, 1);
  image.LineWidth(3);
  image.Dash(dashes, 3, 0.5f);
  image.LineJoin(2);
  image.LineCap(1);
  image.NewPath();
  image.MoveTo(1, 1);
  image.LineTo(2, 3);
  // The segment starts at (4, 5), away from the path end (2, 3), so plain EPS writes "4 5 m"
  // before its line.
  image.Segment(4, 5, 6, 7);
  image.ClosePath();
  image.Stroke();
  image.Comment("note");
  image.RestoreState();
}

TEST(EpsWriter, EveryCommandWritesItsLine) {
  EPSImage eps;
  eps.SetBoundingBox(1, 2, 30.5f, 40);
  // The clip rectangle is written as a closed path followed by W, after the definitions and before
  // the saved state.
  eps.ClipRect(0, 0, 10, 20);
  // Optimize is not called, so every style command appears even where it repeats a default.
  IssueEveryCommand(eps);
  const std::string body =
      std::string("%%BoundingBox: 1 2 30.5 40\n") + kEpsHeaderDefs +
      "n\n0 0 m\n10 0 l\n10 20 l\n0 20 l\nh\nW\n"
      "gsave\n1 2 _t\n2 -2 _s\n0.25 0.5 1 _c\n3 w\n[1 2 3 ] 0.5 d\n2 j\n1 J\n"
      "n\n1 1 m\n2 3 l\n4 5 m\n6 7 l\nh\nS\n%note\ngrestore\n%%EOF\n";
  EXPECT_EQ(Written(eps), "%!PS-Adobe-3.0 EPSF-3.0\n" + body);
  // Another level leaves the version line out.
  eps.level = 2;
  // The same image is written a second time, so Write leaves the command list intact.
  EXPECT_EQ(Written(eps), body);
}

TEST(AiEpsWriter, EveryCommandWritesItsLineWithPointsInPageSpace) {
  AIEPSImage ai;
  ai.SetBoundingBox(0, 0, 100, 50);
  ai.Layer("L1");
  ai.ClipRect(0, 0, 10, 20);
  // For example, MoveTo(1, 1) becomes (2·1+1, -2·1+2) = (3, 0), and Segment(4, 5, 6, 7) becomes 9
  // -8 to 13 -12.
  IssueEveryCommand(ai);
  // Translation and scale reach the points only: (x, y) becomes (2 x + 1, -2 y + 2). State
  // saves and new paths write nothing; a segment after an open path strokes it first.
  EXPECT_EQ(Written(ai),
            std::string("%!PS-Adobe-3.0 EPSF-3.0\n"
                        "%%Creator: Adobe Illustrator(R) 8.0\n"
                        "%%AI8_CreatorVersion: 13.0.2\n"
                        "%%BoundingBox: 0 0 100 50\n"
                        "%%HiResBoundingBox: 0 0 100 50\n"
                        "%AI3_TemplateBox: 50.5 24.5 50.5 24.5\n"
                        "%AI5_ArtSize: 100 50\n") +
                kAiProlog +
                "%AI5_BeginLayer\n1 1 1 1 0 0 1 1 79 128 255 0 50 Lb\n(L1) Ln\n"
                "q\n0 0 m\n10 0 l\n10 20 l\n0 20 l\n0 0 l\nh\nW\nn\n"
                "0 0 0 0 0.25 0.5 1 XA\n3 w\n[1 2 3 ] 0.5 d\n2 j\n1 J\n"
                "3 0 m\n5 -4 l\nS\n9 -8 m\n13 -12 l\nh\nS\n%note\n"
                "Q\nLB\n%AI5_EndLayer--\n"
                "%%PageTrailer\nshowpage\n%%Trailer\n%%EOF\n");
}

TEST(AiEpsWriter, LayersGroupsAndTransformedPoints) {
  AIEPSImage ai;
  // Here the frame clip is written inside each layer as a "q ... W n" block, whose rectangle
  // returns to its start with an explicit lineto.
  BeginFrameImage(ai, 640, 480);
  VectorImageReceiver rx;
  rx.Open(&ai, 640, 480);
  rx.BeginLayer(_T("Set (1)"), 0);
  rx.BeginStyledPath(1, 0, 0, 0, 0, 0, 0);
  rx.AddSegment(10, 20, 30, 20);
  rx.AddSegment(30, 20, 30, 40);
  rx.AddSegment(30, 60, 40, 60);  // a gap: a second subpath of the same group
  rx.StrokePath();
  // The second argument 1 makes Lb's eighth value 0 and appends "hidden" to the written name.
  rx.BeginLayer(_T("Set (1)"), 1);
  rx.BeginStyledPath(2, 1, 1, 1, 0, 0, 0);
  rx.AddSegment(5, 5, 6, 6);
  rx.StrokePath();
  ai.Optimize();
  // The template-box and art-size formats start with one escaped percent sign, so those
  // two lines begin with a single "%".
  const char* clip = "q\n0 0 m\n640 0 l\n640 480 l\n0 480 l\n0 0 l\nh\nW\nn\n";
  EXPECT_EQ(Written(ai),
            std::string("%!PS-Adobe-3.0 EPSF-3.0\n"
                        "%%Creator: Adobe Illustrator(R) 8.0\n"
                        "%%AI8_CreatorVersion: 13.0.2\n"
                        "%%BoundingBox: 0 0 640 480\n"
                        "%%HiResBoundingBox: 0 0 640 480\n"
                        "%AI3_TemplateBox: 320.5 239.5 320.5 239.5\n"
                        "%AI5_ArtSize: 640 480\n") +
                kAiProlog +
                "1 j\n1 J\n"
                "%AI5_BeginLayer\n1 1 1 1 0 0 1 1 79 128 255 0 50 Lb\n(Set (1)) Ln\n" + clip +
                "*u\n10 460 m\n30 460 l\n30 440 l\nS\n30 420 m\n40 420 l\nS\n*U\n"
                "Q\nLB\n%AI5_EndLayer--\n"
                "%AI5_BeginLayer\n1 1 1 1 0 0 1 0 79 128 255 0 50 Lb\n(Set (1)hidden) Ln\n" +
                clip +
                "2 w\n0 0 0 0 1 1 1 XA\n*u\n5 475 m\n6 474 l\nS\n*U\n"
                "Q\nLB\n%AI5_EndLayer--\n"
                "%%PageTrailer\nshowpage\n%%Trailer\n%%EOF\n");
}

TEST(AiEpsWriter, ImageWithoutLayersEndsWithoutLayerLines) {
  AIEPSImage ai;
  ai.SetBoundingBox(0, 0, 100, 50);
  ai.MoveTo(1, 2);
  ai.LineTo(3, 4);
  ai.Stroke();
  // With no layer ever begun, there are no begin or end layer lines, but Optimize still groups the
  // path.
  ai.Optimize();
  EXPECT_EQ(Written(ai), std::string("%!PS-Adobe-3.0 EPSF-3.0\n"
                                     "%%Creator: Adobe Illustrator(R) 8.0\n"
                                     "%%AI8_CreatorVersion: 13.0.2\n"
                                     "%%BoundingBox: 0 0 100 50\n"
                                     "%%HiResBoundingBox: 0 0 100 50\n"
                                     "%AI3_TemplateBox: 50.5 24.5 50.5 24.5\n"
                                     "%AI5_ArtSize: 100 50\n") +
                             kAiProlog + "*u\n1 2 m\n3 4 l\nS\n*U\n" +
                             "%%PageTrailer\nshowpage\n%%Trailer\n%%EOF\n");
}

// A clip group is closed in the layers that opened one only, the last layer too; the art
// board is the box's size wherever the box lies on the page.
TEST(AiEpsWriter, ClipGroupsCloseWhereOpenedAndTheArtBoardIsTheBoxsSize) {
  AIEPSImage ai;
  // A box of 20 10 660 370 gives ArtSize 640 360 and TemplateBox 320.5 179.5, independent of the
  // origin.
  ai.SetBoundingBox(20, 10, 660, 370);
  ai.Layer("plain");
  ai.MoveTo(1, 2);
  ai.LineTo(3, 4);
  ai.Stroke();
  ai.Layer("clipped");
  ai.ClipRect(20, 10, 660, 370);
  ai.MoveTo(5, 6);
  ai.LineTo(7, 8);
  ai.Stroke();
  ai.Layer("after");
  ai.MoveTo(9, 10);
  ai.LineTo(11, 12);
  ai.Stroke();
  // The doubled percent sign passes through snprintf as one, so each line begins with a single
  // "%".
  const char* layer = "%%AI5_BeginLayer\n1 1 1 1 0 0 1 %d 79 128 255 0 50 Lb\n(%s) Ln\n";
  auto layerStart = [&](int first, const char* name) {
    char line[160];
    std::snprintf(line, sizeof line, layer, first, name);
    return std::string(line);
  };
  const std::string layerEnd = "LB\n%AI5_EndLayer--\n";
  EXPECT_EQ(Written(ai),
            std::string("%!PS-Adobe-3.0 EPSF-3.0\n"
                        "%%Creator: Adobe Illustrator(R) 8.0\n"
                        "%%AI8_CreatorVersion: 13.0.2\n"
                        "%%BoundingBox: 20 10 660 370\n"
                        "%%HiResBoundingBox: 20 10 660 370\n"
                        "%AI3_TemplateBox: 320.5 179.5 320.5 179.5\n"
                        "%AI5_ArtSize: 640 360\n") +
                kAiProlog + layerStart(1, "plain") + "1 2 m\n3 4 l\nS\n" + layerEnd + layerStart(0, "clipped") +
                "q\n20 10 m\n660 10 l\n660 370 l\n20 370 l\n20 10 l\nh\nW\nn\n5 6 m\n7 8 l\nS\nQ\n" + layerEnd +
                layerStart(0, "after") + "9 10 m\n11 12 l\nS\n" + layerEnd +
                "%%PageTrailer\nshowpage\n%%Trailer\n%%EOF\n");
}

// Commands the optimiser drops from the end of the list leave its end on the command before
// them: what is issued afterwards follows that one, walked either way.
TEST(VectorImage, CommandsDroppedAtTheEndLeaveTheListWhole) {
  for (const bool layered : {false, true}) {
    SCOPED_TRACE(layered ? "layered" : "plain");
    AIEPSImage ai;
    EPSImage eps;
    // AIEPSImage converts to EPSImage&, so both flavours run through identical calls.
    EPSImage& image = layered ? ai : eps;
    image.Color3(1, 0, 0);
    image.MoveTo(0, 0);
    image.LineTo(1, 1);
    image.Stroke();
    // This colour and the default width both end the list and are removed by Optimize; the prev
    // and next links at the new end must still hold.
    image.Color3(1, 0, 0);  // the colour already set
    image.LineWidth(1);     // the default width
    image.Optimize();
    ASSERT_NE(image.Last(), nullptr);
    EXPECT_EQ(image.Last()->type, layered ? VCMD_END_GROUP : VCMD_STROKE);
    EXPECT_EQ(image.Last()->next, nullptr);
    image.Comment("after");
    // The issued comment becomes VCMD_INERT, matching the last expected entry.
    image.MakeInertBeforeCurrent();  // the comment, the list's new end
    std::vector<int> forward, backward;
    for (const VectorCommand* c = image.First(); c; c = c->next) forward.push_back(c->type);
    // The backward walk collects types in front-to-back order, so a broken prev link shows up as a
    // mismatch with the forward walk.
    for (const VectorCommand* c = image.Last(); c; c = c->prev) backward.insert(backward.begin(), c->type);
    std::vector<int> expected = {VCMD_COLOR, VCMD_MOVETO, VCMD_LINETO, VCMD_STROKE, VCMD_INERT};
    if (layered) {
      // The layered flavour gains a group around the path after the colour, closed before the
      // final command.
      expected.insert(expected.begin() + 1, VCMD_BEGIN_GROUP);
      expected.insert(expected.end() - 1, VCMD_END_GROUP);
    }
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, expected);
    EXPECT_EQ(image.CommandCount(), int(expected.size()));
  }
}

TEST(AiEpsWriter, LayerNamesAreEscapedAsPostScriptStrings) {
  const struct {
    const char* name;
    const char* written;
  } cases[] = {
      {"Set (1)", "Set (1)"},        {"a(b(c)d)e", "a(b(c)d)e"}, {"a)b(", "a\\)b\\("},
      {"((x)", "\\((x)"},            {"back\\slash", "back\\\\slash"},
      {"tab\there\n", "tab\\011here\\012"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapePostScriptName(c.name), c.written) << c.name;

  AIEPSImage ai;
  // A wide name goes through the same escaping, so its unmatched ")" is written as "\)".
  ai.LayerWide(L"Ebene)");
  ai.Optimize();
  EXPECT_NE(Written(ai).find("\n(Ebene\\)) Ln\n"), std::string::npos);
}

TEST(VectorReceiver, DropOnEmptyListAndCallsWithoutImageDoNothing) {
  VectorImageReceiver rx;
  // Without Open, the receiver ignores every call, including a null layer name.
  rx.BeginStyledPath(1, 0, 0, 0, 0, 0, 0);  // no image: nothing happens
  rx.AddSegment(0, 0, 1, 1);
  rx.StrokePath();
  rx.DropOpenPath();
  rx.BeginLinesetLayer(nullptr, 0);
  EPSImage eps;
  rx.Open(&eps, 10, 10);
  // Dropping with no path open adds nothing.
  rx.DropOpenPath();
  EXPECT_EQ(eps.CommandCount(), 0);
  rx.BeginStyledPath(1, 0, 0, 0, 1, 3, 1);
  rx.DropOpenPath();
  // Without Optimize, the style commands stay; the dropped path ends as an inert command after a
  // three-value dash.
  ASSERT_EQ(eps.CommandCount(), 4);
  EXPECT_EQ(eps.Last()->type, VCMD_INERT);
  EXPECT_EQ(eps.Last()->prev->type, VCMD_DASH);
  EXPECT_EQ(eps.Last()->prev->count, 3);
}

TEST(VectorImage, UnopenablePathWritesNothing) {
  EPSImage eps;
  AIEPSImage ai;
  // The folder in this path does not exist, so the file cannot be created.
  const std::wstring path = TempName(L"zvr_missing_dir_") + L"\\frame.eps";
  EXPECT_NE(eps.Write(path.c_str()), 0);
  EXPECT_NE(ai.Write(path.c_str()), 0);
  // An empty path fails too.
  EXPECT_NE(eps.Write(L""), 0);
  // A failed write leaves no file behind.
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
