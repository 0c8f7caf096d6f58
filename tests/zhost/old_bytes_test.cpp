// A file a killed write left part new, with its old bytes beside it (~zw<number>.old, the
// module's ~zv<number>.old): every run that reads or writes it names the copy and says how to
// put the bytes back, and no run writes over the file (nor the copy) while the copy is there: a
// run that would write it is refused before any work.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "../unix_command.h"
#include "filewrite.h"
#include "scenefile.h"
#include "test_scene.h"
#include "zhost_process.h"

namespace {

// A new folder of the test's under Z:\tmp (the machine's commands reach it), gone however the
// test ends.
struct TmpScratchFolder {
  explicit TmpScratchFolder(const wchar_t* name)
      : folder(L"Z:\\tmp\\" + std::wstring(name) + L"_" + RunTag() + L"\\"), unix(unix_command::UnixName(folder)) {}
  ~TmpScratchFolder() { EXPECT_TRUE(unix_command::Run("rm -rf '" + unix + "'")); }
  bool Made() const { return unix_command::Run("rm -rf '" + unix + "' && mkdir '" + unix + "'"); }
  const std::wstring folder;
  const std::string unix;
};

// A write in place holds its copy open to itself alone for as long as the copy lasts: a run
// that looks meanwhile (another merge into the same scene, before it waits for its turn) takes
// it for that write's, not for old bytes a kill left; once no write holds it, it is left over.
TEST(OldBytesLeft, ACopyAWriteStillHoldsIsNotTakenForOneLeftBehind) {
  const TmpScratchFolder scratch(L"zevrin_held_copy");
  ASSERT_TRUE(scratch.Made());
  ASSERT_TRUE(unix_command::Run("cd '" + scratch.unix + "' && printf 'the scene' > scene.zsc"));
  const std::string leaf = unix_command::Output("cd '" + scratch.unix +
                                                "' && printf '~zw%016x.old' $(stat -c %i scene.zsc)");
  ASSERT_EQ(leaf.size(), 23u) << leaf;
  const std::wstring scene = scratch.folder + L"scene.zsc", copy = scratch.folder + std::wstring(leaf.begin(), leaf.end());
  HANDLE held = CreateFileW(copy.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(unix_command::Run("cd '" + scratch.unix + "' && chmod 200 '" + leaf + "'"));
  EXPECT_EQ(OldBytesCopyOf(scene.c_str()), L"") << "a copy its write still holds";
  CloseHandle(held);
  const std::wstring left = OldBytesCopyOf(scene.c_str());
  EXPECT_TRUE(left.size() >= copy.size() && left.compare(left.size() - copy.size(), copy.size(), copy) == 0)
      << "a copy no write holds: " << std::string(left.begin(), left.end());
}

TEST(OldBytesLeft, EveryRunNamesTheCopyAndHowToPutItBackAndNoneWritesOverIt) {
  const TmpScratchFolder scratch(L"zevrin_old_bytes");
  ASSERT_TRUE(scratch.Made());
  const std::wstring& folder = scratch.folder;
  const std::string& unix = scratch.unix;
  const std::wstring scene = folder + L"scene.zsc", part = folder + L"part.zsc";
  const std::wstring json = WriteScratchFile(L"old_bytes.json", R"({"objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 2, "length": 2, "height": 2}}]})");
  const RunResult saved = RunZhost(L"save " + Quote(json) + L" " + Quote(scene));
  ASSERT_EQ(saved.exitCode, 0u) << saved.output;
  ASSERT_EQ(RunZhost(L"save " + Quote(json) + L" " + Quote(part)).exitCode, 0u);
  // As a kill while the new bytes went in leaves a private scene: its whole old bytes in the
  // copy (mode 200), the file itself part new.
  ASSERT_TRUE(unix_command::Run("cd '" + unix + "' && chmod 600 scene.zsc && "
                                "copy=\"$(printf '~zw%016x.old' $(stat -c %i scene.zsc))\" && cp scene.zsc \"$copy\" && "
                                "chmod 200 \"$copy\" && head -c 40 \"$copy\" > scene.zsc && printf 'part new' >> scene.zsc"));
  const std::string copy = unix_command::Output("cd '" + unix + "' && ls ~zw*.old");
  const std::string look = "cd '" + unix + "' && stat -c '%n %a %i %s' scene.zsc ~zw*.old && md5sum scene.zsc && "
                           "chmod 600 ~zw*.old && md5sum ~zw*.old && chmod 200 ~zw*.old && ls | tr '\\n' ' '";
  const std::string before = unix_command::Output(look);
  const std::string note = "left its old bytes in '" + unix + copy + "', and the file may be part new; to put them back: ";
  struct Case {
    const char* what;
    std::wstring args;
    const char* refusal;  // besides the note; the run ends 1 (the scene is part new)
  } cases[] = {
      {"load reads it", L"load " + Quote(scene) + L" -o " + Quote(folder + L"out.png"), "the scene file ends early"},
      {"merge reads it", L"merge " + Quote(scene) + L" " + Quote(part) + L" -o " + Quote(folder + L"merged.zsc"),
       "the scene file ends early"},
      // Refused as the output before it is read.
      {"merge reads and writes it", L"merge " + Quote(scene) + L" " + Quote(part) + L" -o " + Quote(scene),
       "scene.zsc: a write killed while it wrote the file left its old bytes beside it"},
      {"merge reads it as the merged scene", L"merge " + Quote(part) + L" " + Quote(scene) + L" -o " + Quote(folder + L"merged.zsc"),
       "the scene file ends early"},
      {"save writes it", L"save " + Quote(json) + L" " + Quote(scene), "left its old bytes beside it"},
  };
  std::string putBack;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run = RunZhost(c.args);
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    // Once, for a file the run both reads and writes too.
    const size_t at = run.output.find(note);
    EXPECT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(note, at + 1), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.refusal), std::string::npos) << run.output;
    EXPECT_EQ(unix_command::Output(look), before);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.output, m, std::regex("to put them back: (.*); to keep the file as it is: rm '[^']*'")))
        << run.output;
    putBack = m[1];
  }
  // The command given puts the whole old scene back into the file itself (its number and mode
  // kept), and the copy goes; the scene loads again, and no note is given.
  EXPECT_EQ(putBack, "chmod 600 '" + unix + copy + "' && cat '" + unix + copy + "' > '" + unix + "scene.zsc' && rm '" +
                         unix + copy + "'");
  const std::string number = unix_command::Output("stat -c %i '" + unix + "scene.zsc'");
  ASSERT_TRUE(unix_command::Run(putBack));
  EXPECT_EQ(unix_command::Output("cd '" + unix + "' && stat -c '%a %i' scene.zsc && ls | tr '\\n' ' '"),
            "600 " + number + "\npart.zsc scene.zsc ");
  const RunResult run = RunZhost(L"merge " + Quote(scene) + L" " + Quote(part) + L" -o " + Quote(scene));
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.output.find("old bytes"), std::string::npos) << run.output;
}

// A load that writes its picture beside the scene names that picture's copy too, even when
// the scene fails to load before the picture is checked, and a name holding a quote is quoted
// so that the command given, run by the machine's shell, puts the bytes back into that file.
TEST(OldBytesLeft, TheCopyOfALoadsOwnPictureIsNamedAndAQuotedNameTakesItsBytesBack) {
  const TmpScratchFolder scratch(L"zevrin_old_quoted");
  ASSERT_TRUE(scratch.Made());
  const std::wstring scene = scratch.folder + L"it's a scene.zsc";
  const std::string& unix = scratch.unix;
  const std::wstring json = WriteScratchFile(L"old_quoted.json", R"({
  "render": {"size": [8, 6], "camera": "Cam"},
  "camera": {"name": "Cam", "position": [0, -10, 0], "target": [0, 0, 0], "fov": 40},
  "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 2, "length": 2, "height": 2}}]
})");
  ASSERT_EQ(RunZhost(L"save " + Quote(json) + L" " + Quote(scene)).exitCode, 0u);
  const RunResult first = RunZhost(L"load " + Quote(scene));
  ASSERT_EQ(first.exitCode, 0u) << first.output;
  // The picture's whole bytes in the copy, the picture itself part new; the scene cut short.
  ASSERT_TRUE(unix_command::Run("cd '" + unix + "' && f=\"it's a scene.png\" && cp \"$f\" kept && "
                                "copy=\"$(printf '~zw%016x.old' $(stat -c %i \"$f\"))\" && cp \"$f\" \"$copy\" && "
                                "chmod 200 \"$copy\" && printf 'part new' > \"$f\" && truncate -s 40 \"it's a scene.zsc\""));
  const std::string copy = unix_command::Output("cd '" + unix + "' && ls ~zw*.old");
  const RunResult run = RunZhost(L"load " + Quote(scene));
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_NE(run.output.find("the scene file ends early"), std::string::npos) << run.output;
  const std::string note = "it's a scene.png: a run killed while it wrote this file left its old bytes in '" + unix + copy + "'";
  EXPECT_NE(run.output.find(note), std::string::npos) << run.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.output, m, std::regex("to put them back: (.*); to keep the file as it is: rm '[^']*'")))
      << run.output;
  EXPECT_NE(m[1].str().find("'" + unix + "it'\\''s a scene.png'"), std::string::npos) << m[1];
  ASSERT_TRUE(unix_command::Run(m[1]));
  EXPECT_EQ(unix_command::Output("cd '" + unix + "' && cmp kept \"it's a scene.png\" && ls | tr '\\n' ' '"),
            "it's a scene.png it's a scene.zsc kept ");
}

// Every file a run would write, whoever writes it (zhost its frames, elements and screenshots,
// the module its EPS files and a line set's saved file), with a copy of its old bytes beside
// it: the run names that copy and the commands that put the bytes back, and is refused before
// it writes anything.
TEST(OldBytesLeft, ACopyBesideAnyFileARunWouldWriteRefusesTheRunBeforeAnyWork) {
  const TmpScratchFolder scratch(L"zevrin_old_outputs");
  ASSERT_TRUE(scratch.Made());
  const std::wstring& folder = scratch.folder;
  const std::string& unix = scratch.unix;
  const std::wstring scene = folder + L"scene.json";
  const std::string json = R"({
  "render": {"size": [16, 12], "frames": [1, 2]},
  "camera": {"name": "Cam", "position": [60, -80, 50], "target": [0, 0, 0], "fov": 40},
  "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 20, "length": 20, "height": 20}}],
  "effects": [
    {"class": "Zevrin3_Line", "calls": [{"interface": "Zvr3Line", "function": "setLineset", "args": [[
      {"class": "Zevrin3_LineSet", "params": {"objects": ["Box"], "save": "set.zl3"},
       "lists": {"visibleBrushes": [{"class": "Zevrin3_Brush"}]}}]]}]},
    {"class": "Zevrin3_Fileout", "params": {"fileType": 1, "fileName": "lines.eps"}}],
  "elements": [{"class": "Zevrin3_LineRenderElement", "name": "Lines"}]
})";
  ASSERT_TRUE(unix_command::Run("printf '%s' '" + json + "' > '" + unix + "scene.json' && printf 'old shot' > '" +
                                unix + "shot.png'"));
  const std::wstring render = L"render " + Quote(scene) + L" -o " + Quote(folder + L"out.png");
  for (const wchar_t* frames : {L" --frames 1", L""}) {
    const RunResult made = RunZhost(render + frames);
    ASSERT_EQ(made.exitCode, 0u) << made.output;
  }
  const std::string look = "cd '" + unix + "' && stat -c '%n %i %s %y' * | sort";
  const std::string before = unix_command::Output(look);
  for (const char* name : {"out.png", "out_Lines.png", "lines.eps", "out_Lines0002.png", "lines0002.eps", "set.zl3"})
    ASSERT_NE(before.find(std::string(name) + " "), std::string::npos) << before;
  struct Case {
    std::wstring args;
    const char* file;    // the copy stands beside it
    const char* prefix;  // of the program that writes the file
  } cases[] = {
      {render + L" --frames 1", "out.png", "~zw"},
      {render + L" --frames 1", "out_Lines.png", "~zw"},
      {render + L" --frames 1", "lines.eps", "~zv"},
      {render + L" --frames 1", "set.zl3", "~zv"},
      {render, "out_Lines0002.png", "~zw"},
      {render, "lines0002.eps", "~zv"},
      {L"ui " + Quote(scene) + L" Lines --screenshot " + Quote(folder + L"shot.png"), "shot.png", "~zw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(unix_command::Run("cd '" + unix + "' && copy=\"$(printf '" + c.prefix + "%016x.old' $(stat -c %i " +
                                  c.file + "))\" && cp " + c.file + " \"$copy\" && chmod 200 \"$copy\""));
    const std::string copy = unix_command::Output("cd '" + unix + "' && ls " + c.prefix + "*.old");
    ASSERT_EQ(copy.size(), 23u) << copy;
    const std::string held = unix_command::Output(look);
    const RunResult run = RunZhost(c.args);
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    const std::string note = "left its old bytes in '" + unix + copy + "', and the file may be part new; to put them back: chmod 600 '" +
                             unix + copy + "' && cat '" + unix + copy + "' > '" + unix + c.file + "' && rm '" + unix + copy +
                             "'; to keep the file as it is: rm '" + unix + copy + "'";
    const size_t at = run.output.find(note);
    EXPECT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(note, at + 1), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(std::string(c.file) + ": a write killed while it wrote the file left its old bytes beside it, in \"" +
                              copy + "\""),
              std::string::npos)
        << run.output;
    // (The note itself says "wrote": a file written is listed at a line's start.)
    EXPECT_FALSE(std::regex_search(run.output, std::regex("(^|\n)wrote "))) << run.output;
    EXPECT_EQ(unix_command::Output(look), held);
    ASSERT_TRUE(unix_command::Run("cd '" + unix + "' && rm -f " + copy));
  }
  EXPECT_EQ(unix_command::Output(look), before);
}

}  // namespace

namespace {

// Under a file's copy name, something no write made (another user's file, planted in a sticky
// folder where the user cannot remove it, or their link to a private file of the user's): the
// run says it is not zhost's, offers no way back through it, and writes the file.
TEST(OldBytesLeft, WhatAnotherUserPutUnderTheCopysNameIsNamedAsNotZhostsAndKeepsNoWriteOut) {
  const TmpScratchFolder scratch(L"zevrin_planted");
  const std::wstring& folder = scratch.folder;
  const std::string& unix = scratch.unix;
  const std::wstring json = WriteScratchFile(L"planted.json", R"({"objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 2, "length": 2, "height": 2}}]})");
  for (const char* plant : {"printf planted > \"$copy\" && chmod 200 \"$copy\"", "ln -s ../private/secret \"$copy\""}) {
    SCOPED_TRACE(plant);
    ASSERT_EQ(unix_command::Output("rm -rf '" + unix + "' && mkdir -p '" + unix + "shared' '" + unix + "private' && cd '" +
                                   unix + "' && chmod 700 private && printf secret > private/secret && chmod 600 "
                                   "private/secret && chmod 1777 shared && printf old > shared/scene.zsc && chmod 600 "
                                   "shared/scene.zsc && cd shared && export copy=$(printf '~zw%016x.old' $(stat -c %i "
                                   "scene.zsc)) && setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '" +
                                   std::string(plant) + "' && echo ok"),
              "ok");
    const RunResult run = RunZhost(L"save " + Quote(json) + L" " + Quote(folder + L"shared\\scene.zsc"));
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("is not a copy of its old bytes that zhost made"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("to put them back"), std::string::npos) << run.output;
    // Written (the scene is no longer "old"), the private file untouched, the planted name left.
    EXPECT_EQ(unix_command::Output("cd '" + unix + "' && [ \"$(cat shared/scene.zsc)\" != old ] && echo written; "
                                   "cat private/secret; stat -c %a private/secret; ls -A shared | wc -l"),
              "written\nsecret600\n2");
  }
}

}  // namespace
