/*
 * Checks how a frame number is put into an output file name and how the host splits a path.
 * ComposeFrameFileName puts the number, padded to four characters, before the last dot of the file
 * part. FrameFileNameToWide copies a name into a wide buffer. Both answer false and leave an empty
 * string when the result will not fit, rather than cut it short.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/output/frame_file_name.h"
#include "filename.h"

namespace {

TEST(FrameFileName, FrameNumberGoesBeforeTheExtension) {
  const struct {
    const TCHAR* name;
    bool sequence;
    long long frame;
    const TCHAR* composed;
  } cases[] = {
      {_T("C:\\out\\lines.eps"), true, 12, _T("C:\\out\\lines0012.eps")},
      {_T("C:\\out\\lines.eps"), true, 12345, _T("C:\\out\\lines12345.eps")},
      {_T("C:\\out\\lines.eps"), true, -3, _T("C:\\out\\lines-003.eps")},
      {_T("C:\\out\\lines.eps"), true, 9999, _T("C:\\out\\lines9999.eps")},
      {_T("C:\\out\\lines.eps"), true, 10000000000LL, _T("C:\\out\\lines10000000000.eps")},
      {_T("C:\\out\\lines.eps"), false, 12, _T("C:\\out\\lines.eps")},
      {_T("C:\\my.dir\\lines"), true, 1, _T("C:\\my.dir\\lines0001")},
      {_T("lines.v2.eps"), true, 7, _T("lines.v20007.eps")},
      {_T("D:/a/b.eps"), true, 0, _T("D:/a/b0000.eps")},
  };
  // The padding counts the sign: -3 becomes "-003". Longer numbers keep all their digits. A dot in
  // a folder name is not an extension, and without sequence the name stays as it is.
  for (const auto& c : cases) {
    TCHAR out[kFrameFileNameSize];
    ASSERT_TRUE(ComposeFrameFileName(c.name, c.sequence, c.frame, out, kFrameFileNameSize));
    EXPECT_EQ(MSTR(out), MSTR(c.composed));
  }
}

TEST(FrameFileName, NamesThatDoNotFitWriteNoFile) {
  TCHAR out[16];
  EXPECT_FALSE(ComposeFrameFileName(_T(""), true, 1, out, 16));
  EXPECT_FALSE(ComposeFrameFileName(nullptr, false, 1, out, 16));
  // Fits alone but not with the frame number: no cut-short name.
  EXPECT_TRUE(ComposeFrameFileName(_T("abcdefghij.eps"), false, 1, out, 16));
  EXPECT_FALSE(ComposeFrameFileName(_T("abcdefghij.eps"), true, 1, out, 16));
  EXPECT_EQ(out[0], 0);
  // Exactly filling the buffer with its zero fits; one more does not.
  EXPECT_TRUE(ComposeFrameFileName(_T("abcdefg.eps"), true, 1, out, 16));
  // "abcdefg0001.eps" is 15 characters, so with its zero it fills all 16.
  EXPECT_EQ(MSTR(out), MSTR(_T("abcdefg0001.eps")));
  EXPECT_FALSE(ComposeFrameFileName(_T("abcdefgh.eps"), true, 1, out, 16));
  const MSTR huge(kFrameFileNameSize + 5, _T('a'));
  TCHAR big[kFrameFileNameSize * 2];
  // A name longer than kFrameFileNameSize is refused even when the buffer is twice that size.
  EXPECT_FALSE(ComposeFrameFileName(huge.c_str(), false, 1, big, kFrameFileNameSize * 2));

  wchar_t wide[8];
  EXPECT_TRUE(FrameFileNameToWide(_T("a.eps"), wide, 8));
  EXPECT_STREQ(wide, L"a.eps");
  // The result would need 13 wide characters, and only 8 are given.
  EXPECT_FALSE(FrameFileNameToWide(_T("abcdefgh.eps"), wide, 8));
  EXPECT_EQ(wide[0], 0);
}

TEST(FrameFileName, HostSplitsFolderBaseAndExtension) {
  MSTR folder, base, ext;
  // The folder keeps its closing separator and the extension keeps its dot.
  BMMSplitFilename(_T("C:\\out\\lines.eps"), folder, base, ext);
  EXPECT_EQ(folder, MSTR(_T("C:\\out\\")));
  EXPECT_EQ(base, MSTR(_T("lines")));
  EXPECT_EQ(ext, MSTR(_T(".eps")));
  BMMSplitFilename(_T("noext"), folder, base, ext);
  EXPECT_EQ(folder, MSTR());
  EXPECT_EQ(base, MSTR(_T("noext")));
  EXPECT_EQ(ext, MSTR());
  BMMSplitFilename(nullptr, folder, base, ext);
  EXPECT_TRUE(folder.empty() && base.empty() && ext.empty());
}

}  // namespace
