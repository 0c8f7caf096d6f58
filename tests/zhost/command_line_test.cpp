/*
 * Tests ParseCommandLine and DidYouMean against tables of argument vectors and their expected
 * results. Each parsing case says whether the line should be taken. A taken line is checked by the
 * CommandLine fields it fills: command, input, output, frames, size, press and flags. A refused
 * line only needs its error text to contain a given fragment, so the tests pin the meaning of a
 * refusal without pinning all its wording. DidYouMean is checked for the exact suffix it returns,
 * which is an empty string when it offers no name.
 */
#include <gtest/gtest.h>

#include <utility>

#include "command_line.h"
#include "text.h"

namespace {

// One row of the parsing table, with the arguments as given after the program name.
struct Parse {
  std::vector<std::wstring> args;
  // Whether ParseCommandLine should return true; the remaining fields are read on one side of this
  // only.
  bool ok;
  // Compared only when the line is taken; refused rows still name the command they try, for
  // reading's sake.
  CommandLine::Command command;
  // Expected cl.input for a taken line; an empty wide string where the command takes no file.
  const wchar_t* input;
  const wchar_t* output;
  const char* error;  // part of the message when refused
};

// Covers each command's shape, bad option values, misspelt names with suggestions, empty or "-"
// output names and a repeated -o, then field-level checks and help.
TEST(CommandLines, ParseOrExplainTheRefusal) {
  // Rows where ok is true carry an empty error; rows where it is false carry empty expected paths,
  // which are never compared.
  const Parse cases[] = {
      {{}, true, CommandLine::kInfo, L"", L"", ""},
      {{L"info", L"--module", L"m.dlt"}, true, CommandLine::kInfo, L"", L"", ""},
      {{L"render", L"s.json"}, true, CommandLine::kRender, L"s.json", L"", ""},
      {{L"render", L"s.json", L"-o", L"o.png", L"--frames", L"2-4", L"--size", L"30x20"}, true,
       CommandLine::kRender, L"s.json", L"o.png", ""},
      {{L"save", L"s.json", L"s.zsc"}, true, CommandLine::kSave, L"s.json", L"s.zsc", ""},
      {{L"load", L"s.zsc", L"-o", L"x.png"}, true, CommandLine::kLoad, L"s.zsc", L"x.png", ""},
      {{L"render"}, false, CommandLine::kRender, L"", L"", "render takes one scene file"},
      {{L"save", L"s.json"}, false, CommandLine::kSave, L"", L"", "save takes"},
      {{L"render", L"s.json", L"--frames", L"4-2"}, false, CommandLine::kRender, L"", L"", "--frames"},
      {{L"render", L"s.json", L"--size", L"30"}, false, CommandLine::kRender, L"", L"", "--size"},
      {{L"render", L"s.json", L"-o"}, false, CommandLine::kRender, L"", L"", "-o needs a value"},
      {{L"save", L"a", L"b", L"--size", L"3x3"}, false, CommandLine::kSave, L"", L"", "--size"},
      {{L"render", L"s.json", L"--fast"}, false, CommandLine::kRender, L"", L"", "unknown option"},
      // Names are suggested whatever their case.
      {{L"render", L"s.json", L"--OUTPUT", L"x.png"}, false, CommandLine::kRender, L"", L"",
       "unknown option \"--OUTPUT\" (did you mean \"--output\"?)"},
      {{L"RENDER", L"s.json"}, false, CommandLine::kRender, L"", L"",
       "unknown command \"RENDER\" (did you mean \"render\"?)"},
      // An empty name (an unset variable) or "-" names no file.
      {{L"render", L"s.json", L"-o", L""}, false, CommandLine::kRender, L"", L"", "-o needs a file name"},
      {{L"merge", L"a.zsc", L"b.zsc", L"-o", L""}, false, CommandLine::kMerge, L"", L"", "-o needs a file name"},
      {{L"load", L"a.zsc", L"-o", L"-"}, false, CommandLine::kLoad, L"", L"", "-o -: zhost writes files"},
      // A second output would drop the first without a word.
      {{L"render", L"s.json", L"-o", L"a.png", L"-v", L"-o", L"b.png"}, false, CommandLine::kRender, L"", L"",
       "-o is given twice (\"a.png\", then \"b.png\"): give one"},
      {{L"merge", L"a.zsc", L"b.zsc", L"--output", L"x.zsc", L"-o", L"x.zsc"}, false, CommandLine::kMerge, L"", L"",
       "-o is given twice"},
      {{L"draw"}, false, CommandLine::kInfo, L"", L"", "unknown command \"draw\""},
      {{L"render", L"s.json", L"--press", L"1079"}, false, CommandLine::kRender, L"", L"", "--press belongs"},
      {{L"ui", L"s.json", L"X", L"--press", L"x1"}, false, CommandLine::kUi, L"", L"", "--press expects"},
      {{L"ui", L"s.json", L"X", L"--press", L"0"}, false, CommandLine::kUi, L"", L"", "--press expects"},
      {{L"ui", L"s.json", L"X", L"--screenshot", L""}, false, CommandLine::kUi, L"", L"", "--screenshot needs a file name"},
      {{L"ui", L"s.json", L"X", L"--screenshot"}, false, CommandLine::kUi, L"", L"", "--screenshot needs a value"},
      {{L"render", L"s.json", L"--page", L"Basic"}, false, CommandLine::kRender, L"", L"", "--page belong"},
      {{L"render", L"s.json", L"-q"}, true, CommandLine::kRender, L"s.json", L"", ""},
      {{L"info", L"Zevrin3_Line", L"Zevrin3_Zone"}, true, CommandLine::kInfo, L"", L"", ""},
      {{L"info", L"--all"}, true, CommandLine::kInfo, L"", L"", ""},
      {{L"info", L"Zevrin3_Line", L"--all"}, false, CommandLine::kInfo, L"", L"", "class names or --all"},
      {{L"render", L"s.json", L"--all"}, false, CommandLine::kRender, L"", L"", "--all belongs to info"},
      {{L"save", L"s.json", L"s.zsc", L"--quiet"}, false, CommandLine::kSave, L"", L"", "--quiet belong"},
  };
  for (const Parse& c : cases) {
    // A fresh CommandLine and error for each row, so no field or message from an earlier row can
    // make a later one pass.
    CommandLine cl;
    std::string error;
    const bool ok = ParseCommandLine(c.args, cl, error);
    // Streaming the error makes a line refused by mistake show the parser's own reason.
    EXPECT_EQ(ok, c.ok) << error;
    if (ok) {
      EXPECT_EQ(cl.command, c.command);
      EXPECT_EQ(cl.input, c.input);
      EXPECT_EQ(cl.output, c.output);
    } else {
      // A substring match: a fragment such as "save takes" accepts the whole usage sentence,
      // whatever follows it.
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  CommandLine cl;
  std::string error;
  // In "-3-7" the first dash is a sign and the second splits the range, giving frames -3 through
  // 7; "30x20" gives width 30 and height 20.
  ASSERT_TRUE(ParseCommandLine({L"load", L"a.zsc", L"--frames", L"-3-7", L"--size", L"30x20"}, cl,
                               error));
  EXPECT_EQ(cl.firstFrame, -3);
  EXPECT_EQ(cl.lastFrame, 7);
  EXPECT_EQ(cl.width, 30);
  EXPECT_EQ(cl.height, 20);
  // --press is taken under ui; the table shows the same "1079" refused under render because the
  // option belongs to ui.
  ASSERT_TRUE(ParseCommandLine({L"ui", L"s.json", L"Lines", L"--press", L"1079"}, cl, error));
  EXPECT_EQ(cl.press, 1079);
  // ui's second positional argument is the name of what to open, so "Lines" lands in name and the
  // --page value in page.
  ASSERT_TRUE(ParseCommandLine({L"ui", L"s.json", L"Lines", L"--page", L"Basic"}, cl, error));
  EXPECT_EQ(cl.name, L"Lines");
  EXPECT_EQ(cl.page, L"Basic");
  // -q alone is a flag with no value and sets quiet; the table also shows it refused for save.
  ASSERT_TRUE(ParseCommandLine({L"render", L"s.json", L"-q"}, cl, error));
  EXPECT_TRUE(cl.quiet);
  // Help wins over whatever else the line holds, mistakes included.
  for (const std::vector<std::wstring>& args :
       std::vector<std::vector<std::wstring>>{{L"--help"}, {L"-h"}, {L"draw", L"--fast", L"-h"}}) {
    // Each of these returns true with help set, even "draw --fast -h", where both the command and
    // the option are unknown.
    ASSERT_TRUE(ParseCommandLine(args, cl, error));
    EXPECT_TRUE(cl.help);
  }
}

// Suggestions: near names by edits that ignore case, a swap of neighbours one edit, up to
// three names equally near listed together and more than three none at all; failing edits,
// names written in short either way, word by word.
TEST(Suggestions, NearNamesAreOfferedUpToThreeAtATime) {
  // One suggestion row: a typed name, the names known, and the exact text DidYouMean should
  // return.
  const struct {
    std::string name;
    std::vector<std::string> candidates;
    std::string expected;
  } cases[] = {
      {"Rde", {"Red", "Box"}, " (did you mean \"Red\"?)"},  // a swap in a short name
      {"SIZE", {"size", "side"}, " (did you mean \"size\"?)"},
      {"cat", {"bat", "hat", "mat"}, " (did you mean \"bat\", \"hat\" or \"mat\"?)"},
      {"cat", {"bat", "hat", "mat", "rat"}, ""},
      {"cat", {"bat", "hat", "cart"}, " (did you mean \"bat\", \"hat\" or \"cart\"?)"},
      {"cat", {"dog"}, ""},
      // Two edits in four letters where the first letter is right, not where it is wrong.
      {"Tone", {"Toon", "Red"}, " (did you mean \"Toon\"?)"},
      {"Grey", {"Red"}, ""},
      // An option's first letter is after its "--": "--fast" is no "--page" with one more edit.
      {"--fast", {"--page", "--all", "--frames"}, ""},
      {"--tone", {"--toon", "--page"}, " (did you mean \"--toon\"?)"},
      {"Camera", {"Cam", "Key"}, " (did you mean \"Cam\"?)"},
      {"Standard", {"Standardmaterial", "Multimaterial"}, " (did you mean \"Standardmaterial\"?)"},
      {"edgeOutline", {"edgeOutlineVisible", "edgeOutlineInvisible", "edgeObjectVisible"},
       " (did you mean \"edgeOutlineVisible\" or \"edgeOutlineInvisible\"?)"},
      {"Zevrin3_LineRendElem", {"Zevrin3_LineRenderElement", "Zevrin3_MtlRenderElement", "Zevrin3_Line"},
       " (did you mean \"Zevrin3_LineRenderElement\"?)"},
      {"LineElement", {"Zevrin3_LineRenderElement", "Zevrin3_MtlRenderElement", "Zevrin3_LineSet"},
       " (did you mean \"Zevrin3_LineRenderElement\"?)"},
      // An edit is nearer than a short form; a short form of too few letters is none.
      {"Camera", {"Cam", "Camera2"}, " (did you mean \"Camera2\"?)"},
      {"Ca", {"Camera"}, ""},
      // Of names equally near, one typed with a letter twice, or once for twice.
      {"vv", {"v", "vt", "vn", "vp", "f"}, " (did you mean \"v\"?)"},
      {"Gren", {"Green", "Grey", "Gran"}, " (did you mean \"Green\"?)"},
      // Words in another order are no short form.
      {"OutlineEdge", {"edgeOutlineVisible"}, ""},
  };
  for (const auto& c : cases) {
    // Labels any failure with the typed name, since several rows share one.
    SCOPED_TRACE(c.name);
    // An exact match, including the leading space, the quotes and the "," / "or" joining of two or
    // three names.
    EXPECT_EQ(DidYouMean(c.name, c.candidates), c.expected);
  }
}

}  // namespace

namespace {

// Frame numbers must fit in an int when read from their own digits, with the refusal quoting them
// as typed.
TEST(CommandLines, FrameNumbersPastAnIntAreRefusedByTheirOwnDigits) {
  // Read as a long, a number past the largest int became that int and was reported as a
  // frame nobody asked for.
  const struct {
    const wchar_t* frames;
    // -2147483648 is written in the table as -2147483647 - 1, because a literal 2147483648 would
    // not fit in an int before the minus applies.
    int first, last;      // when taken
    const char* refused;  // part of the message, or null when taken
  } cases[] = {
      {L"2147483647", 2147483647, 2147483647, nullptr},
      {L"-2147483648-2147483647", -2147483647 - 1, 2147483647, nullptr},
      {L"2147483648", 0, 0, "--frames: frame 2147483648 is out of range"},
      {L"-2147483649", 0, 0, "--frames: frame -2147483649 is out of range"},
      {L"0-2147483648", 0, 0, "--frames: frame 2147483648 is out of range"},
      {L"4294967297", 0, 0, "--frames: frame 4294967297 is out of range"},
      {L"99999999999999999999", 0, 0, "--frames: frame 99999999999999999999 is out of range"},
      {L"3-x", 0, 0, "--frames expects A-B with A <= B, not \"3-x\""},
  };
  // Each value follows "render s.json --frames", so only the frames text differs between rows.
  for (const auto& c : cases) {
    CommandLine cl;
    std::string error;
    const bool ok = ParseCommandLine({L"render", L"s.json", L"--frames", c.frames}, cl, error);
    // A null refusal means the range must be taken and both bounds read back exactly.
    if (!c.refused) {
      ASSERT_TRUE(ok) << error;
      EXPECT_EQ(cl.firstFrame, c.first);
      EXPECT_EQ(cl.lastFrame, c.last);
    } else {
      EXPECT_FALSE(ok);
      // Unlike the other tables, this one matches the whole message, so the digits it quotes must
      // be the ones typed (for example 4294967297, not a smaller number it could wrap to).
      EXPECT_EQ(error, c.refused);
    }
  }
}

}  // namespace

namespace {

// Every number an option takes at its bounds, and every command's places: refused one step
// outside, taken at the bound and one step inside.
TEST(CommandLines, OptionBoundsAndEachCommandsPlaces) {
  // One row of bounds and placement checks; first and second hold the expected numbers only when
  // the line is taken.
  const struct {
    std::vector<std::wstring> args;
    const char* refused;  // part of the message, or null when taken
    int first, second;    // when taken: the size, the press (and 0) or the frames asked
  } cases[] = {
      {{L"render", L"s.json", L"--size", L"0x5"}, "--size expects WxH (1..16384 each)", 0, 0},
      {{L"render", L"s.json", L"--size", L"1x5"}, nullptr, 1, 5},
      {{L"render", L"s.json", L"--size", L"16384x5"}, nullptr, 16384, 5},
      {{L"render", L"s.json", L"--size", L"16385x5"}, "--size expects", 0, 0},
      {{L"render", L"s.json", L"--size", L"5x0"}, "--size expects", 0, 0},
      {{L"render", L"s.json", L"--size", L"5x1"}, nullptr, 5, 1},
      {{L"render", L"s.json", L"--size", L"5x16384"}, nullptr, 5, 16384},
      {{L"render", L"s.json", L"--size", L"5x16385"}, "--size expects", 0, 0},
      {{L"render", L"s.json", L"--size", L"5X6"}, nullptr, 5, 6},
      {{L"render", L"s.json", L"--size", L"5x"}, "--size expects", 0, 0},
      {{L"render", L"s.json", L"--size", L"x5"}, "--size expects", 0, 0},
      {{L"render", L"s.json", L"--size", L"5x6y"}, "--size expects", 0, 0},
      {{L"render", L"s.json", L"--size", L"5*6"}, "--size expects", 0, 0},
      {{L"ui", L"s.json", L"X", L"--press", L"1"}, nullptr, 1, 0},
      {{L"ui", L"s.json", L"X", L"--press", L"65535"}, nullptr, 65535, 0},
      {{L"ui", L"s.json", L"X", L"--press", L"65536"}, "--press expects a control id (1..65535)", 0, 0},
      {{L"ui", L"s.json", L"X", L"--press", L"7x"}, "--press expects", 0, 0},
      {{L"render", L"s.json", L"--frames", L"2-1"}, "--frames expects A-B with A <= B", 0, 0},
      {{L"render", L"s.json", L"--frames", L"2-2"}, nullptr, 2, 2},
      {{L"render", L"s.json", L"--frames", L"2-3"}, nullptr, 2, 3},
      {{L"render", L"s.json", L"--frames", L"2+3"}, "--frames expects", 0, 0},
      {{L"render", L"s.json", L"--frames"}, "--frames needs a value", 0, 0},
      {{L"render", L"s.json", L"--size"}, "--size needs a value", 0, 0},
      {{L"ui", L"s.json", L"X", L"--press"}, "--press needs a value", 0, 0},
      {{L"ui", L"s.json", L"X", L"--page"}, "--page needs a value", 0, 0},
      {{L"render", L"s.json", L"--module"}, "--module needs a value", 0, 0},
      // Each command's places: one too few, as many, one too many; options of others.
      {{L"ui", L"s.json"}, "ui takes a JSON scene and the name of what to open", 0, 0},
      {{L"ui", L"s.json", L"X", L"Y"}, "ui takes", 0, 0},
      {{L"ui", L"s.json", L"X", L"-o", L"o.png"}, "ui takes", 0, 0},
      {{L"render", L"a.json", L"b.json"}, "render takes one scene file", 0, 0},
      {{L"load"}, "load takes one scene file", 0, 0},
      {{L"load", L"a.zsc", L"b.zsc"}, "load takes one scene file", 0, 0},
      {{L"save", L"s.json", L"s.zsc", L"t.zsc"}, "save takes", 0, 0},
      {{L"save", L"s.json", L"s.zsc", L"-o", L"t.zsc"}, "save takes", 0, 0},
      {{L"merge", L"a.zsc", L"-o", L"a.zsc"}, "merge takes the binary scene to open", 0, 0},
      {{L"merge", L"a.zsc", L"b.zsc"}, "merge takes", 0, 0},
      {{L"merge", L"a.zsc", L"b.zsc", L"c.zsc", L"-o", L"a.zsc"}, "merge takes", 0, 0},
      {{L"info", L"-o", L"x.png"}, "info takes class names or --all", 0, 0},
      {{L"save", L"s.json", L"s.zsc", L"--frames", L"1"}, "belong to render and load", 0, 0},
      {{L"save", L"s.json", L"s.zsc", L"--size", L"5x5"}, "belong to render and load", 0, 0},
      {{L"merge", L"a.zsc", L"b.zsc", L"-o", L"a.zsc", L"-v"}, "belong to render and load", 0, 0},
      {{L"render", L"s.json", L"--screenshot", L"x.png"}, "--screenshot and --page belong to ui", 0, 0},
      {{L"load", L"s.zsc", L"--press", L"5"}, "--press belongs to ui", 0, 0},
      {{L"merge", L"a.zsc", L"b.zsc", L"-o", L"a.zsc", L"--all"}, "--all belongs to info", 0, 0},
  };
  // Refused rows need only their fragment; taken rows are checked by the option just before the
  // last argument.
  for (const auto& c : cases) {
    std::wstring line;
    // Joins the arguments with spaces so a failure shows the line being parsed.
    for (const std::wstring& a : c.args) line += a + L" ";
    // SCOPED_TRACE takes narrow text, so the wide line is converted with Utf8 first.
    SCOPED_TRACE(Utf8(line));
    CommandLine cl;
    std::string error;
    const bool ok = ParseCommandLine(c.args, cl, error);
    if (c.refused) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.refused), std::string::npos) << error;
      // A refused row has no fields worth checking.
      continue;
    }
    ASSERT_TRUE(ok) << error;
    // Every taken row ends in an option and its value, so the second-to-last argument names what
    // to compare; for {"render","s.json","--size","1x5"} it is "--size", expecting width 1 and
    // height 5.
    const std::wstring& option = c.args[c.args.size() - 2];
    // For --press only first matters; second is 0 in those rows and goes unread.
    if (option == L"--press") { EXPECT_EQ(cl.press, c.first); }
    if (option == L"--frames") {
      EXPECT_EQ(std::make_pair(cl.firstFrame, cl.lastFrame), std::make_pair(c.first, c.second));
    }
    if (option == L"--size") { EXPECT_EQ(std::make_pair(cl.width, cl.height), std::make_pair(c.first, c.second)); }
  }
  // What each command takes lands where it belongs.
  CommandLine cl;
  // The CommandLine below is reused across four parses; each check reads only fields the latest
  // line sets.
  std::string error;
  // merge takes two positionals: the first lands in input and the second in merged, with -o going
  // to output and --module to module.
  ASSERT_TRUE(ParseCommandLine({L"merge", L"a.zsc", L"b.zsc", L"-o", L"c.zsc", L"--module", L"m.dlt"}, cl, error));
  EXPECT_EQ(cl.command, CommandLine::kMerge);
  EXPECT_EQ(cl.input, L"a.zsc");
  EXPECT_EQ(cl.merged, L"b.zsc");
  EXPECT_EQ(cl.output, L"c.zsc");
  EXPECT_EQ(cl.module, L"m.dlt");
  // For ui the first positional is input and the second is name; --screenshot and --press fill
  // their own fields.
  ASSERT_TRUE(ParseCommandLine({L"ui", L"s.json", L"Lines", L"--screenshot", L"w.png", L"--press", L"9"}, cl, error));
  EXPECT_EQ(cl.input, L"s.json");
  EXPECT_EQ(cl.name, L"Lines");
  EXPECT_EQ(cl.screenshot, L"w.png");
  EXPECT_EQ(cl.press, 9);
  // A single number after --frames gives first and last both 4; hasSize and hasFrames record that
  // those options were given at all.
  ASSERT_TRUE(ParseCommandLine({L"render", L"s.json", L"--size", L"7x9", L"-v", L"--frames", L"4"}, cl, error));
  EXPECT_EQ(cl.width, 7);
  EXPECT_EQ(cl.height, 9);
  EXPECT_TRUE(cl.verbose);
  EXPECT_TRUE(cl.hasSize);
  EXPECT_TRUE(cl.hasFrames);
  EXPECT_EQ(cl.firstFrame, 4);
  EXPECT_EQ(cl.lastFrame, 4);
  // --all on its own sets allClasses; mixed with class names it is refused, as shown in the first
  // table.
  ASSERT_TRUE(ParseCommandLine({L"info", L"--all"}, cl, error));
  EXPECT_TRUE(cl.allClasses);
}

}  // namespace
