// The machine's commands a test runs for its set-up and its checks: a command that fails, or
// does not parse, fails the call (and says why), and each call runs its own command alone,
// however quickly calls follow each other.
#include <gtest/gtest.h>

#include <string>

#include "read_file.h"
#include "test_scene.h"
#include "unix_command.h"
#include "zhost_process.h"

namespace {

TEST(ShellCommands, AFailingOrUnparsableCommandFailsTheCall) {
  EXPECT_TRUE(RunShell("true"));
  EXPECT_FALSE(RunShell("false"));
  EXPECT_FALSE(RunShell("true; false"));
  const unix_command::Result broken = unix_command::Ran("printf '%s' 'unterminated");
  EXPECT_TRUE(broken.ran) << "a command that does not parse ends too";
  EXPECT_EQ(broken.status, 2);
  EXPECT_NE(broken.output.find("Unterminated quoted string"), std::string::npos) << broken.output;
  const unix_command::Result printed = unix_command::Ran("echo out; echo err >&2; exit 3");
  EXPECT_EQ(printed.status, 3);
  EXPECT_EQ(printed.output, "out\nerr");
}

// Each call's script is longer than the one before: a shell still reading the last one would
// read the next from the middle, or run its end twice.
TEST(ShellCommands, EachCallRunsItsOwnCommandOnce) {
  const std::wstring log = ScratchFolder() + L"shell-calls.txt";
  DeleteFileW(log.c_str());
  const std::string unix = UnixPath(log);
  ASSERT_FALSE(unix.empty()) << "needs Wine";
  std::string expected;
  for (int i = 1; i <= 30; ++i) {
    ASSERT_TRUE(RunShell("printf '%s\\n' '" + std::to_string(i) + "' >> '" + unix + "'" + std::string(size_t(i) * 7, ' ')));
    expected += std::to_string(i) + "\n";
  }
  EXPECT_EQ(ReadFileBytes(log), expected);
  DeleteFileW(log.c_str());
}

}  // namespace
