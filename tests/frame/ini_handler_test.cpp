/*
 * Tests of IniHandler on a real file: batched writes, typed writers and readers, values that read
 * as missing, the size limit of a profile file, writes the disk cuts short, path rules and node
 * names. Each IniFile test gets its own folder and a handler pointed at test.ini inside it. Raw
 * reads a value back through the profile functions directly, so each check sees what reached the
 * file rather than what the handler parses. FileWrites counts how often the handler wrote the
 * file, which the batch and curve tests compare before and after.
 */
#include <gtest/gtest.h>

#include <string>

#include "curve.h"
#include "frame/file_write.h"
#include "frame/ini_handler.h"
#include "host.h"

namespace {

// An ini file in a folder of its own under the prefix's temp folder, removed afterwards.
class IniFile : public testing::Test {
 protected:
  // The folder is named by process id, so runs in separate processes get separate folders;
  // CreateDirectoryW's result is not checked, so a folder left from an earlier run with the same
  // id is used as it is.
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    folder_ = std::wstring(temp) + L"zevrin3_ini_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
    ini_.SetPath((folder_ + L"\\test.ini").c_str());
  }
  // All-null arguments flush the profile functions' cache of the file before it is deleted;
  // RemoveDirectoryW succeeds only once the folder is empty.
  void TearDown() override {
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini_.GetPath());
    DeleteFileW(ini_.GetPath());
    RemoveDirectoryW(folder_.c_str());
  }
  // The value as the profile functions hold it, without the handler's reading.
  std::wstring Raw(const wchar_t* section, const wchar_t* key) {
    wchar_t buffer[256];
    GetPrivateProfileStringW(section, key, L"<none>", buffer, 256, ini_.GetPath());
    return buffer;
  }

  std::wstring folder_;
  IniHandler ini_;
};

TEST_F(IniFile, WritesOfABatchReachTheFileOnceAsSingleWritesWould) {
  // "Change" is written in another case from the batch's "change": profile keys match without
  // regard to case, so the batch's write replaces it and A's change reads "20" afterwards.
  const wchar_t* kBefore[][3] = {{L"A", L"keep", L"1"}, {L"A", L"Change", L"2"}, {L"A", L"drop", L"3"},
                                 {L"B", L"gone", L"4"}, {L"C", L"other", L"5"}};
  for (auto& w : kBefore) ini_.WriteString(w[0], w[1], w[2]);
  // Each write: section, key (null removes the section), value (null removes the key).
  struct Write {
    const wchar_t *section, *key, *value;
  } writes[] = {{L"A", L"change", L"20"}, {L"A", L"drop", nullptr}, {L"A", L"new", L"6"},
                {L"B", nullptr, nullptr}, {L"D", L"x", L"7"},        {L"D", L"x", L"8"},
                {L"B", L"back", L"9"},    {L"E", L"y", L"a=b"}};
  ini_.BeginWrites();
  // Only the outermost EndWrites writes the file; the inner one returns 1 with nothing written
  // yet, which the check after it relies on.
  ini_.BeginWrites();  // nested: the outer end writes
  const int before = ini_.FileWrites();
  // Inside the batch each write is accepted (1) though none has reached the file.
  for (const Write& w : writes) EXPECT_EQ(ini_.WriteString(w.section, w.key, w.value), 1);
  EXPECT_EQ(ini_.EndWrites(), 1);
  EXPECT_EQ(Raw(L"A", L"new"), L"<none>") << "not written before the batch ends";
  EXPECT_EQ(ini_.EndWrites(), 1);
  // The sections touched are A, B, D and E: B removed and written again, D written twice, each
  // counting once, so four writes in all.
  EXPECT_EQ(ini_.FileWrites() - before, 4) << "one write per section";
  const wchar_t* kAfter[][3] = {{L"A", L"keep", L"1"},   {L"A", L"change", L"20"}, {L"A", L"drop", L"<none>"},
                                {L"A", L"new", L"6"},    {L"B", L"gone", L"<none>"}, {L"B", L"back", L"9"},
                                {L"C", L"other", L"5"},  {L"D", L"x", L"8"},         {L"E", L"y", L"a=b"}};
  for (auto& k : kAfter) EXPECT_EQ(Raw(k[0], k[1]), k[2]) << k[0] << L" " << k[1];
}

TEST_F(IniFile, ALongCurveIsOneWriteOfTheFile) {
  ICurveCtl* ctl = NewCurveControl();
  ICurve* curve = ctl->GetControlCurve(0);
  // 1000 points make the curve's key far longer than one buffer of the file.
  curve->SetNumPts(1000);
  for (int i = 0; i < 1000; ++i) {
    CurvePoint pt;
    // x runs evenly from 0 to 1, y repeats the seven steps 0, 1/7 … 6/7.
    pt.p = {i / 999.0f, float(i % 7) / 7.0f};
    curve->SetPoint(0, i, pt, FALSE, FALSE);
  }
  ini_.WriteString(L"Curve", L"other", L"kept");
  const int before = ini_.FileWrites();
  ini_.WriteCurve(L"Curve", curve, L"P");
  // The whole curve goes down in a single file write, and the key written before it is kept.
  EXPECT_EQ(ini_.FileWrites() - before, 1);
  std::vector<CurvePoint> back;
  ASSERT_EQ(ini_.ReadCurvePoints(L"Curve", L"P", back), 1);
  ASSERT_EQ(back.size(), 1000u);
  EXPECT_EQ(back[998], curve->GetPoint(0, 998));
  EXPECT_EQ(Raw(L"Curve", L"other"), L"kept");

  // A later batch into the long section keeps all of it, past the first buffer read of it.
  {
    // The batch ends at the closing brace, so the reads that follow see the write on the file.
    IniWriteBatch batch(ini_);
    ini_.WriteString(L"Curve", L"later", L"1");
  }
  EXPECT_EQ(Raw(L"Curve", L"later"), L"1");
  back.clear();
  ASSERT_EQ(ini_.ReadCurvePoints(L"Curve", L"P", back), 1);
  ASSERT_EQ(back.size(), 1000u);
  // Point 999 is the last one; reading it back shows the batch rewrote the long section without
  // cutting its end.
  EXPECT_EQ(back[999], curve->GetPoint(0, 999));
  ctl->DeleteThis();
}

TEST(FormatWide, KeepsTheRuntimesWideTexts) {
  EXPECT_EQ(FormatWide(L"[%s]", L"ソフト"), L"[ソフト]");
  EXPECT_EQ(FormatWide(L"%s = %s", L"a", L"1"), L"a = 1");
  EXPECT_EQ(FormatWide(L"%s_tab%d", L"ids", 2), L"ids_tab2");
  EXPECT_EQ(FormatWide(L"%f", 0.5), L"0.500000");
  EXPECT_EQ(FormatWide(L"%s", L""), L"");
  // A 3000-character argument comes back whole, so the result is not held to a fixed buffer.
  EXPECT_EQ(FormatWide(L"%s", std::wstring(3000, L'x').c_str()).size(), 3000u);
}

TEST_F(IniFile, ValuesAreWrittenInTheirTextForms) {
  ASSERT_NE(ini_.WriteFloat(L"S", L"float", 0.5f), 0);
  ASSERT_NE(ini_.WriteColor(L"S", L"color", Color(1, 0.5f, 0)), 0);
  // A Class_ID is written under the key "Class_ID" as its two parts in decimal: 0x20101757 is
  // 537925463 and 0x081454de is 135550174.
  ASSERT_NE(ini_.WriteClassID(L"S", Class_ID(0x20101757, 0x081454de)), 0);
  ASSERT_NE(ini_.WriteSClassID(L"S", MATERIAL_CLASS_ID), 0);
  ASSERT_NE(ini_.WriteInt(L"S", L"int", -42), 0);
  // A bool goes through WriteInt, so true is written as 1.
  ASSERT_NE(ini_.WriteInt(L"S", L"bool", true), 0);

  EXPECT_EQ(Raw(L"S", L"float"), L"0.500000");
  EXPECT_EQ(Raw(L"S", L"color"), L"1.000000 0.500000 0.000000");
  EXPECT_EQ(Raw(L"S", L"Class_ID"), L"537925463 135550174");
  EXPECT_EQ(Raw(L"S", L"SClass_ID"), L"3072");
  EXPECT_EQ(Raw(L"S", L"int"), L"-42");
  EXPECT_EQ(Raw(L"S", L"bool"), L"1");
}

TEST_F(IniFile, TypedReadersReadTheirForms) {
  ini_.WriteFloat(L"S", L"float", 0.25f);
  ini_.WriteInt(L"S", L"int", -7);
  ini_.WriteColor(L"S", L"color", Color(0.25f, 0.5f, 1));
  // A part of 0xFFFFFFFF must read back whole, so the parser does not stop at the signed range.
  ini_.WriteClassID(L"S", Class_ID(0xFFFFFFFF, 7));
  ini_.WriteSClassID(L"S", TEXMAP_CLASS_ID);

  float f = 0;
  int i = 0;
  SClass_ID sc = 0;
  EXPECT_EQ(ini_.ReadFloat(L"S", L"float", f), 1);
  EXPECT_EQ(f, 0.25f);
  EXPECT_EQ(ini_.ReadInt(L"S", L"int", i), 1);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(ini_.ReadSClassID(L"S", sc), 1);
  EXPECT_EQ(sc, TEXMAP_CLASS_ID);

  // Colors and class ids are read as text and parsed by the static helpers.
  wchar_t text[IniHandler::kValueSize];
  Color c;
  ASSERT_NE(ini_.ReadString(L"S", L"color", text, IniHandler::kValueSize), 0);
  EXPECT_EQ(IniHandler::ParseColor(text, c), 1);
  EXPECT_EQ(c, Color(0.25f, 0.5f, 1));
  Class_ID id;
  ASSERT_NE(ini_.ReadString(L"S", L"Class_ID", text, IniHandler::kValueSize), 0);
  EXPECT_EQ(IniHandler::ParseClassID(text, id), 1);
  EXPECT_EQ(id, Class_ID(0xFFFFFFFF, 7));
}

// A value present but not parsing in every field is missing: 0 and the value kept.
TEST_F(IniFile, UnparsableValuesReadAsMissing) {
  // The expected return of each reader, and the value after it; 9 is set before each read to show
  // whether the reader touched it.
  struct Case {
    const wchar_t* text;
    int floatResult;
    float floatValue;
    int intResult;
    int intValue;
  };
  const Case cases[] = {
      {L"abc", 0, 9.0f, 0, 9},
      {L"2.5xyz", 1, 2.5f, 1, 2},  // trailing text is ignored
      {L"-", 0, 9.0f, 0, 9},
      {L"  3", 1, 3.0f, 1, 3},
  };
  for (const Case& c : cases) {
    ini_.WriteString(L"S", L"k", c.text);
    float f = 9.0f;
    int i = 9;
    EXPECT_EQ(ini_.ReadFloat(L"S", L"k", f), c.floatResult) << c.text;
    EXPECT_EQ(f, c.floatValue) << c.text;
    EXPECT_EQ(ini_.ReadInt(L"S", L"k", i), c.intResult) << c.text;
    EXPECT_EQ(i, c.intValue) << c.text;
  }

  const Color kept(0.1f, 0.2f, 0.3f);
  // A color needs all three fields to parse: "1.0 0.5 q" fails on its third, and the color keeps
  // its old value.
  for (const wchar_t* text : {L"1 2", L"x y z", L"", L"1.0 0.5 q"}) {
    Color c = kept;
    EXPECT_EQ(IniHandler::ParseColor(text, c), 0) << text;
    EXPECT_EQ(c, kept) << text;
  }
  Color c = kept;
  EXPECT_EQ(IniHandler::ParseColor(nullptr, c), 0);
  // A Class_ID needs two numbers; "12" has one and leaves the id as 1, 2.
  for (const wchar_t* text : {L"12", L"a b", L""}) {
    Class_ID id(1, 2);
    EXPECT_EQ(IniHandler::ParseClassID(text, id), 0) << text;
    EXPECT_EQ(id, Class_ID(1, 2)) << text;
  }

  ini_.WriteString(L"S", L"SClass_ID", L"none");
  SClass_ID sc = 5;
  EXPECT_EQ(ini_.ReadSClassID(L"S", sc), 0);
  EXPECT_EQ(sc, 5u);
}

TEST_F(IniFile, EmptyAndMissingValuesReadAsAbsent) {
  // An empty value is written (nonzero), yet reads as absent below, and the buffer's "junk" is
  // cleared to an empty string.
  ASSERT_NE(ini_.WriteString(L"S", L"empty", L""), 0);
  wchar_t text[16] = L"junk";
  EXPECT_EQ(ini_.ReadString(L"S", L"empty", text, 16), 0);
  EXPECT_EQ(text[0], 0);
  float f = 4.0f;
  EXPECT_EQ(ini_.ReadFloat(L"S", L"empty", f), 0);
  EXPECT_EQ(ini_.ReadFloat(L"S", L"missing", f), 0);
  EXPECT_EQ(ini_.ReadFloat(L"Nowhere", L"empty", f), 0);
  EXPECT_EQ(f, 4.0f);
  // A null buffer or a size of 0 returns 0.
  EXPECT_EQ(ini_.ReadString(L"S", L"empty", nullptr, 16), 0);
  EXPECT_EQ(ini_.ReadString(L"S", L"empty", text, 0), 0);
}

// The profile functions read a file whole: one of up to 64 MB is read and written, one byte
// more is neither (the write leaves the file as it was).
TEST_F(IniFile, ProfileFilesUpTo64MBAreReadAndWrittenAndNoLarger) {
  // The limit itself and one byte over it, each traced through read and write.
  for (const long long bytes : {IniHandler::kMaxFileBytes, IniHandler::kMaxFileBytes + 1}) {
    SCOPED_TRACE(bytes);
    // A key at the start; the rest zeros, sparse.
    HANDLE f = CreateFileW(ini_.GetPath(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    const char head[] = "[S]\r\nk=v\r\n";
    DWORD wrote = 0;
    ASSERT_TRUE(WriteFile(f, head, DWORD(sizeof head - 1), &wrote, nullptr));
    LARGE_INTEGER size;
    size.QuadPart = bytes;
    ASSERT_TRUE(SetFilePointerEx(f, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(f));
    CloseHandle(f);
    // Flushed so the profile functions read the file as just made, not a cached copy.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini_.GetPath());
    const bool taken = bytes <= IniHandler::kMaxFileBytes;
    wchar_t text[16] = L"junk";
    EXPECT_EQ(ini_.ReadString(L"S", L"k", text, 16), taken ? 1 : 0);
    EXPECT_EQ(std::wstring(text), taken ? L"v" : L"");
    // Over the limit the write is refused (0); the check after it shows the file keeps its length.
    EXPECT_EQ(ini_.WriteString(L"S", L"k", L"w"), taken ? 1 : 0);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(ini_.GetPath(), GetFileExInfoStandard, &data));
    // The size comes from its two 32-bit halves.
    const long long after = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (taken)
      EXPECT_EQ(Raw(L"S", L"k"), L"w");
    else
      EXPECT_EQ(after, bytes) << "the file is left as it was";
  }
}

// A settings write the disk cuts short is refused however long the section: the check reads
// the whole section back, not only the first buffer of it.
TEST_F(IniFile, ACutWriteOfALongSectionIsRefused) {
  // Each line is "kNNN=" plus 56 characters and CRLF, 63 bytes; 100 of them come to about 6300
  // bytes, past the 6144 asserted below.
  for (int i = 0; i < 100; ++i)
    ASSERT_NE(ini_.WriteString(L"Long", FormatWide(L"k%03d", i).c_str(), std::wstring(56, L'v').c_str()), 0);
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini_.GetPath());
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(ini_.GetPath(), GetFileExInfoStandard, &data));
  ASSERT_GT(data.nFileSizeLow, 4096u * 1.5) << "the section is longer than the first buffer";
  // The disk takes the bytes the file has now: the added line is past them.
  LimitFileWritesForTests(data.nFileSizeLow);
  EXPECT_EQ(ini_.WriteString(L"Long", L"added", L"1"), 0);
  LimitFileWritesForTests(-1);
  EXPECT_EQ(Raw(L"Long", L"added"), L"<none>");
  // The last key of the section is still there: the refused write left the file as it was.
  EXPECT_EQ(Raw(L"Long", L"k099"), std::wstring(56, L'v'));
}

// ... and whichever section it goes to: the check reads every section back, each under its name.
TEST_F(IniFile, ACutWriteOfALaterSectionIsRefused) {
  ASSERT_NE(ini_.WriteString(L"First", L"a", L"1"), 0);
  ASSERT_NE(ini_.WriteString(L"Second", L"b", L"2"), 0);
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini_.GetPath());
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(ini_.GetPath(), GetFileExInfoStandard, &data));
  // The same cut, now with the added line going to the second of two sections.
  LimitFileWritesForTests(data.nFileSizeLow);
  EXPECT_EQ(ini_.WriteString(L"Second", L"added", L"3"), 0);
  LimitFileWritesForTests(-1);
  EXPECT_EQ(Raw(L"Second", L"added"), L"<none>");
  EXPECT_EQ(Raw(L"Second", L"b"), L"2");
}

TEST_F(IniFile, LongValuesAreCutToTheBuffer) {
  ini_.WriteString(L"S", L"Name", std::wstring(300, L'n').c_str());
  // Four more characters than the name buffer, all marked '#', to show what the read touches.
  wchar_t name[IniHandler::kNameSize + 4];
  std::fill(std::begin(name), std::end(name), L'#');
  EXPECT_NE(ini_.ReadName(L"S", name), 0);
  // 300 characters come back as kNameSize - 1 of them followed by the terminator.
  EXPECT_EQ(std::wstring(name), std::wstring(IniHandler::kNameSize - 1, L'n'));
  EXPECT_EQ(name[IniHandler::kNameSize], L'#') << "nothing written past the name buffer";
}

TEST(IniHandlerPath, FolderAndFileOrNothing) {
  // Folder and file are joined as given: the double backslash is kept.
  EXPECT_STREQ(IniHandler(L"C:\\s\\", L"\\a.ini").GetPath(), L"C:\\s\\\\a.ini");
  EXPECT_STREQ(IniHandler(nullptr, L"\\a.ini").GetPath(), L"");
  EXPECT_STREQ(IniHandler(L"", L"\\a.ini").GetPath(), L"") << "no file at the drive's root";
  EXPECT_STREQ(IniHandler(L"C:\\s\\", nullptr).GetPath(), L"");
  EXPECT_STREQ(IniHandler().GetPath(), L"");

  IniHandler ini;
  // "C:\" and kMaxPath - 4 characters make kMaxPath - 1, the longest that leaves room for the
  // terminator.
  const std::wstring longest = L"C:\\" + std::wstring(IniHandler::kMaxPath - 4, L'p');
  ini.SetPath(longest.c_str());
  EXPECT_EQ(std::wstring(ini.GetPath()), longest);
  // One more character would have been cut into the name of another file.
  ini.SetPath((longest + L"q").c_str());
  EXPECT_STREQ(ini.GetPath(), L"");
  ini.SetPath(L"C:\\x.ini");
  // A null path empties one set before.
  ini.SetPath(nullptr);
  EXPECT_STREQ(ini.GetPath(), L"");
}

TEST(IniHandlerPath, EmptyPathFailsSoftly) {
  IniHandler ini;
  // With no path, writes return 0.
  EXPECT_EQ(ini.WriteString(L"S", L"k", L"v"), 0);
  EXPECT_EQ(ini.WriteFloat(L"S", L"k", 1.0f), 0);
  wchar_t text[8] = L"junk";
  EXPECT_EQ(ini.ReadString(L"S", L"k", text, 8), 0);
  // The read still clears the buffer, and ReadInt leaves the int as it was.
  EXPECT_EQ(text[0], 0);
  int i = 3;
  EXPECT_EQ(ini.ReadInt(L"S", L"k", i), 0);
  EXPECT_EQ(i, 3);
}

// A host text in the build's text type; multibyte texts are in the system code page.
MSTR HostText(const wchar_t* s) {
#ifdef UNICODE
  return s;
#else
  char a[256];
  // Converted to the system code page into a 256-byte buffer.
  WideCharToMultiByte(CP_ACP, 0, s, -1, a, 256, nullptr, nullptr);
  return a;
#endif
}

class IniNodes : public IniFile {
 protected:
  void TearDown() override {
    // The scene is reset before the file is removed, so nodes made by a test are gone by the next.
    GetCOREInterface()->ResetScene();
    IniFile::TearDown();
  }
};

TEST_F(IniNodes, NodesAreStoredByName) {
  Interface* ip = GetCOREInterface();
  INode* box = ip->CreateObjectNode(nullptr, _T("Box01"));
  // A name outside ASCII goes through the build's text type and must come back as the same wide
  // text.
  INode* japanese = ip->CreateObjectNode(nullptr, HostText(L"箱").c_str());
  EXPECT_EQ(ini_.WriteNodeName(L"S", L"node", box), 1);
  EXPECT_EQ(ini_.WriteNodeName(L"S", L"jp", japanese), 1);
  EXPECT_EQ(Raw(L"S", L"node"), L"Box01");
  EXPECT_EQ(Raw(L"S", L"jp"), L"箱");

  // A null node leaves the key as it was.
  EXPECT_EQ(ini_.WriteNodeName(L"S", L"node", nullptr), 1);
  EXPECT_EQ(ini_.WriteNodeName(L"S", L"absent", nullptr), 1);
  EXPECT_EQ(Raw(L"S", L"node"), L"Box01");
  EXPECT_EQ(Raw(L"S", L"absent"), L"<none>");

  INode* found = nullptr;
  EXPECT_EQ(IniHandler::GetNodeByName(L"Box01", found), 1);
  EXPECT_EQ(found, box);
  EXPECT_EQ(IniHandler::GetNodeByName(L"箱", found), 1);
  EXPECT_EQ(found, japanese);
  // A name with no node is not an error: 1 is returned and found is set to null.
  EXPECT_EQ(IniHandler::GetNodeByName(L"Sphere01", found), 1);
  EXPECT_EQ(found, nullptr);
  found = box;
  // A null name also sets found to null, clearing the box left in it.
  EXPECT_EQ(IniHandler::GetNodeByName(nullptr, found), 1);
  EXPECT_EQ(found, nullptr);
}

}  // namespace
