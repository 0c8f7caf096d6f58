// A file a killed write left part new, with its old bytes beside it (~zw<number>.old): every run
// that reads or writes it names the copy and says how to put the bytes back, and no run writes
// over the file (nor the copy) while the copy is there.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "../unix_command.h"
#include "scenefile.h"
#include "test_scene.h"
#include "zhost_process.h"

namespace {

std::wstring Q(const std::wstring& path) { return L"\"" + path + L"\""; }

TEST(OldBytesLeft, EveryRunNamesTheCopyAndHowToPutItBackAndNoneWritesOverIt) {
  const std::wstring folder = L"Z:\\tmp\\zevrin_old_bytes_" + RunTag() + L"\\";
  const std::string unix = unix_command::UnixName(folder);
  ASSERT_TRUE(unix_command::Run("rm -rf '" + unix + "' && mkdir '" + unix + "'"));
  // Gone however the test ends.
  struct Remove {
    std::string unix;
    ~Remove() { unix_command::Run("rm -rf '" + unix + "'"); }
  } remove{unix};
  const std::wstring scene = folder + L"scene.zsc", part = folder + L"part.zsc";
  const std::wstring json = WriteScratchFile(L"old_bytes.json", R"({"objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 2, "length": 2, "height": 2}}]})");
  const RunResult saved = RunZhost(L"save " + Q(json) + L" " + Q(scene));
  ASSERT_EQ(saved.exitCode, 0u) << saved.output;
  ASSERT_EQ(RunZhost(L"save " + Q(json) + L" " + Q(part)).exitCode, 0u);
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
      {"load reads it", L"load " + Q(scene) + L" -o " + Q(folder + L"out.png"), "the scene file ends early"},
      {"merge reads it", L"merge " + Q(scene) + L" " + Q(part) + L" -o " + Q(folder + L"merged.zsc"),
       "the scene file ends early"},
      {"merge reads and writes it", L"merge " + Q(scene) + L" " + Q(part) + L" -o " + Q(scene), "the scene file ends early"},
      {"merge reads it as the merged scene", L"merge " + Q(part) + L" " + Q(scene) + L" -o " + Q(folder + L"merged.zsc"),
       "the scene file ends early"},
      {"save writes it", L"save " + Q(json) + L" " + Q(scene), "left its old bytes beside it"},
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
  const RunResult run = RunZhost(L"merge " + Q(scene) + L" " + Q(part) + L" -o " + Q(scene));
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.output.find("old bytes"), std::string::npos) << run.output;
}

}  // namespace
