/*
 * Tests MemIniHandler, which keeps sections and their key/value entries in memory, in order and
 * case-sensitively, and saves or loads them as a file. The PresetFile fixture gives each test a
 * file path in a folder of its own, plus helpers to write and read the file's raw bytes, to list a
 * handler's content as "[section]" and "key|value" lines, and to read one value. Some tests write
 * through the handler, save, and compare either the bytes on disk or a second handler's loaded
 * content. Others write bytes by hand and check how a load splits them, where it stops, and what
 * it leaves behind on failure.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame/mem_ini_handler.h"

namespace {

// A preset file in a folder of its own under the prefix's temp folder, removed afterwards.
class PresetFile : public testing::Test {
 protected:
  // The folder name carries the process id, so two runs of the tests at once keep apart;
  // CreateDirectoryW's result is not checked, so a folder that already exists is simply reused.
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    folder_ = std::wstring(temp) + L"zevrin3_memini_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
    path_ = folder_ + L"\\presets.txt";
  }
  void TearDown() override {
    // Passing null for section, key and value makes the profile functions flush their cached copy
    // of the file, which SeesWhatTheProfileFunctionsWrote wrote through them, before the file is
    // deleted.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, path_.c_str());
    DeleteFileW(path_.c_str());
    // RemoveDirectoryW only removes an empty folder, so any other file a test leaves there keeps
    // the folder.
    RemoveDirectoryW(folder_.c_str());
  }
  // Binary mode puts the bytes on disk exactly as given, with no line-end translation; ASSERT_NE
  // in a void helper ends only this helper, not the calling test.
  void WriteBytes(const std::string& bytes) {
    FILE* f = _wfopen(path_.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  std::string ReadBytes() {
    std::string bytes;
    FILE* f = _wfopen(path_.c_str(), L"rb");
    // A missing file reads as no bytes, the same as an empty one.
    if (!f) return bytes;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    fclose(f);
    return bytes;
  }
  // Section names, and the keys and values of each, in order.
  static std::vector<std::wstring> Dump(MemIniHandler& ini) {
    std::vector<std::wstring> lines;
    for (int i = 0; i < ini.NumSections(); ++i) {
      MemIniSection* s = ini.GetSection(i);
      lines.push_back(L"[" + s->name + L"]");
      // Entries keep the order they were written or loaded in, so two dumps compare equal only
      // when that order matches too.
      for (auto& e : s->entries) lines.push_back(e->key + L"|" + e->value);
    }
    return lines;
  }
  // Gives the empty string for a missing key, since ReadString leaves the buffer empty then; a
  // value longer than 255 characters comes back cut.
  std::wstring Read(MemIniHandler& ini, const wchar_t* section, const wchar_t* key) {
    wchar_t buffer[256];
    ini.ReadString(section, key, buffer, 256);
    return buffer;
  }

  std::wstring folder_;
  std::wstring path_;
};

TEST_F(PresetFile, SavesExactBytesInTheSystemCodePage) {
  // The users' machines, and the test prefix, run with the Japanese code page.
  ASSERT_EQ(GetACP(), 932u);
  // WriteFloat formats with six decimals, each line is written as "key = value" with a CRLF
  // ending, and an empty value keeps its "key = " form.
  MemIniHandler ini;
  ini.WriteString(L"Soft", L"a", L"1");
  ini.WriteFloat(L"Soft", L"b", 2.5f);
  ini.WriteString(L"ソフト", L"名前", L"");
  ASSERT_TRUE(ini.Save(path_.c_str()));
  // ソ is 83 5C: a trail byte that looks like a backslash.
  EXPECT_EQ(ReadBytes(),
            "[Soft]\r\na = 1\r\nb = 2.500000\r\n"
            "[\x83\x5C\x83\x74\x83\x67]\r\n\x96\xBC\x91\x4F = \r\n");
}

TEST_F(PresetFile, UnconvertibleCharactersAreReplacedNotDropped) {
  ASSERT_EQ(GetACP(), 932u);
  MemIniHandler ini;
  // A character the code page has no form for becomes a question mark, in section names and values
  // alike.
  ini.WriteString(L"Thai \u0E01", L"k", L"v\u0E01");
  ASSERT_TRUE(ini.Save(path_.c_str()));
  EXPECT_EQ(ReadBytes(), "[Thai ?]\r\nk = v?\r\n");
}

TEST_F(PresetFile, NamesDifferingInCaseStayApart) {
  MemIniHandler ini;
  ini.WriteString(L"Soft", L"size", L"1");
  // Sections and keys compare case-sensitively: "soft" is a second section beside "Soft", and
  // "Size" a second key beside "size", so the loaded dump keeps all three values and a lookup
  // under "SOFT" finds nothing.
  ini.WriteString(L"soft", L"size", L"2");
  ini.WriteString(L"soft", L"Size", L"3");
  ASSERT_TRUE(ini.Save(path_.c_str()));

  MemIniHandler loaded;
  ASSERT_TRUE(loaded.Load(path_.c_str()));
  EXPECT_EQ(Dump(loaded),
            (std::vector<std::wstring>{L"[Soft]", L"size|1", L"[soft]", L"size|2", L"Size|3"}));
  EXPECT_EQ(Read(loaded, L"soft", L"size"), L"2");
  EXPECT_EQ(Read(loaded, L"SOFT", L"size"), L"");
}

TEST_F(PresetFile, SaveThenLoadKeepsEverythingInOrder) {
  MemIniHandler ini;
  // Sections come back in the order they were first written (柔らかい, B, A), not sorted; a value
  // holding equals signs survives because a line splits at its first one only.
  ini.WriteString(L"柔らかい", L"名前", L"筆");
  ini.WriteString(L"B", L"eq", L"a=b=c");
  ini.WriteString(L"B", L"empty", L"");
  ini.WriteColor(L"A", L"color", Color(1, 0.5f, 0));
  ASSERT_TRUE(ini.Save(path_.c_str()));
  MemIniHandler loaded;
  ASSERT_TRUE(loaded.Load(path_.c_str()));
  EXPECT_EQ(Dump(loaded), Dump(ini));
  EXPECT_EQ(Read(loaded, L"B", L"eq"), L"a=b=c");
  Color c;
  wchar_t text[128];
  // A color is stored as text, so it reads back through ReadString and becomes a Color through
  // ParseColor, which answers 1 on success.
  ASSERT_EQ(loaded.ReadString(L"A", L"color", text, 128), 1);
  EXPECT_EQ(IniHandler::ParseColor(text, c), 1);
  EXPECT_EQ(c, Color(1, 0.5f, 0));
}

// Far more section names and lines than the first read buffers hold.
TEST_F(PresetFile, ManySectionsLoadWhole) {
  MemIniHandler ini;
  // 300 sections of 12 keys each make 3,600 entries; each value is s * 100 + k, so Preset 299's
  // key11, the last entry written, holds 29911.
  for (int s = 0; s < 300; ++s)
    for (int k = 0; k < 12; ++k)
      ini.WriteInt(FormatWide(L"Preset %03d", s).c_str(), FormatWide(L"key%d", k).c_str(),
                   s * 100 + k);
  ASSERT_TRUE(ini.Save(path_.c_str()));
  MemIniHandler loaded;
  ASSERT_TRUE(loaded.Load(path_.c_str()));
  ASSERT_EQ(loaded.NumSections(), 300);
  EXPECT_EQ(Dump(loaded), Dump(ini));
  int v = 0;
  EXPECT_EQ(loaded.ReadInt(L"Preset 299", L"key11", v), 1);
  EXPECT_EQ(v, 29911);
}

TEST_F(PresetFile, LoadsLinesAsTheProfileFunctionsSplitThem) {
  // Lines before the first section are dropped, spaces around keys and values are trimmed, and
  // lines without '=' or starting with ';' are skipped. A value splits at the first '=' only, and
  // a bare LF also ends a line. A repeated section name makes a second section, spaces inside the
  // brackets stay, and the last line needs no line end.
  WriteBytes(
      "stray = 1\r\n"
      "[S]\r\n"
      "  key  =  some value  \r\n"
      "only=\r\n"
      "no equals sign\r\n"
      "; comment = 1\r\n"
      "\r\n"
      "eq = x = y\n"
      "[S]\r\n"
      "second = 2\r\n"
      "[ Spaced ]\r\n"
      "k=v");
  MemIniHandler ini;
  ASSERT_TRUE(ini.Load(path_.c_str()));
  EXPECT_EQ(Dump(ini), (std::vector<std::wstring>{L"[S]", L"key|some value", L"only|",
                                                  L"eq|x = y", L"[S]", L"second|2",
                                                  L"[ Spaced ]", L"k|v"}));
  // The buffer starts with junk in it, so the test shows that ReadString clears it even when it
  // answers 0.
  wchar_t text[16] = L"junk";
  EXPECT_EQ(ini.ReadString(L"S", L"only", text, 16), 0) << "an empty value is absent";
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(ini.ReadString(L"S", L"second", text, 16), 0) << "only the first S is found";
}

TEST_F(PresetFile, LoadsFilesWithAByteOrderMark) {
  // After the mark, the section and value load as the Read below expects, so the mark is skipped
  // rather than taken into the section name.
  WriteBytes("\xEF\xBB\xBF[\xE7\xAD\x86]\r\nk = \xE5\xA2\xA8\r\n");
  MemIniHandler ini;
  ASSERT_TRUE(ini.Load(path_.c_str()));
  EXPECT_EQ(Read(ini, L"筆", L"k"), L"墨");

  // The mark alone, and the mark with one byte after it.
  struct Case {
    std::string bytes;
    std::vector<std::wstring> dump;
  } cases[] = {{"\xEF\xBB\xBF", {}}, {"\xEF\xBB\xBF\n", {}}, {"\xEF\xBB\xBF[\xE7\xAD\x86]", {L"[筆]"}}};
  for (const Case& c : cases) {
    WriteBytes(c.bytes);
    // Writing a section before each load shows that a successful load replaces all content, even
    // when the file holds nothing the reader keeps.
    ini.WriteString(L"before", L"k", L"v");
    ASSERT_TRUE(ini.Load(path_.c_str())) << c.bytes.size() << " bytes";
    EXPECT_EQ(Dump(ini), c.dump) << c.bytes.size() << " bytes";
  }
}

TEST_F(PresetFile, SeesWhatTheProfileFunctionsWrote) {
  IniHandler profile;
  profile.SetPath(path_.c_str());
  // IniHandler writes through the profile functions to the path set on it; MemIniHandler must then
  // read the file those functions produced.
  ASSERT_NE(profile.WriteFloat(L"Soft", L"size", 2.0f), 0);
  MemIniHandler ini;
  ASSERT_TRUE(ini.Load(path_.c_str()));
  EXPECT_EQ(Read(ini, L"Soft", L"size"), L"2.000000");
}

// A failed load or save leaves the content as it was; only a load that succeeds, even one of a
// missing file, replaces it.
TEST_F(PresetFile, LoadAndSaveFailSoftly) {
  MemIniHandler ini;
  ini.WriteString(L"S", L"k", L"v");
  EXPECT_FALSE(ini.Load(L""));
  EXPECT_FALSE(ini.Load(nullptr));
  EXPECT_EQ(ini.NumSections(), 1) << "an empty path leaves the content";
  EXPECT_FALSE(ini.Save(L""));
  EXPECT_EQ(ini.LastError(), L"no file was named");
  // Saving into a folder that does not exist answers false, and the content stays readable
  // afterwards.
  EXPECT_FALSE(ini.Save((folder_ + L"\\missing\\presets.txt").c_str()));
  EXPECT_EQ(Read(ini, L"S", L"k"), L"v");

  EXPECT_TRUE(ini.Load(path_.c_str())) << "a missing file loads as empty";
  EXPECT_EQ(ini.NumSections(), 0);

  // Eight bytes, including zeros and bytes that form no valid text, still load without failing;
  // what they load to is not checked.
  WriteBytes(std::string("\x00\xFF\x81[\x00=\n\x81", 8));
  EXPECT_TRUE(ini.Load(path_.c_str()));
}

TEST(MemIniHandler, WritingReplacesOrAppends) {
  MemIniHandler ini;
  EXPECT_EQ(ini.WriteString(L"S", L"a", L"1"), 1);
  EXPECT_EQ(ini.WriteString(L"S", L"b", L"2"), 1);
  EXPECT_EQ(ini.WriteString(L"S", L"a", L"3"), 1);
  // A rewritten key keeps its place rather than moving to the end, and a null value is stored as
  // an empty string; a null section or key is refused with 0.
  EXPECT_EQ(ini.WriteString(L"S", L"c", nullptr), 1);
  MemIniSection* s = ini.FindSection(L"S", false);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->entries.size(), 3u);
  EXPECT_EQ(s->entries[0]->key, L"a");
  EXPECT_EQ(s->entries[0]->value, L"3");
  EXPECT_EQ(s->entries[1]->key, L"b");
  EXPECT_EQ(s->entries[2]->value, L"");
  EXPECT_EQ(ini.WriteString(nullptr, L"a", L"1"), 0);
  EXPECT_EQ(ini.WriteString(L"S", nullptr, L"1"), 0);
}

TEST(MemIniHandler, LookupsCreateOnlyWhenAsked) {
  MemIniHandler ini;
  EXPECT_EQ(ini.FindSection(L"A", false), nullptr);
  EXPECT_EQ(ini.FindKey(L"A", L"k", false), nullptr);
  EXPECT_EQ(ini.NumSections(), 0);
  // Creating a key also creates its missing section, and the key starts with an empty value;
  // FindSection with create set then appends B after A, at index 1.
  MemIniEntry* e = ini.FindKey(L"A", L"k", true);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value, L"");
  MemIniSection* b = ini.FindSection(L"B", true);
  EXPECT_EQ(b, ini.GetSection(1));
  EXPECT_EQ(ini.FindKey(L"A", L"k", false), e);
  EXPECT_EQ(ini.GetSection(2), nullptr);
  // GetSection answers null for any index outside 0 to NumSections() - 1, negative ones included.
  EXPECT_EQ(ini.GetSection(-1), nullptr);
}

TEST(MemIniHandler, ReadStringCutsToTheBuffer) {
  MemIniHandler ini;
  ini.WriteString(L"S", L"k", L"abcdef");
  wchar_t text[8];
  std::fill(std::begin(text), std::end(text), L'#');
  // With a buffer size of 4, ReadString copies three characters and the terminator and writes
  // nothing past that size, as the '#' left at index 4 shows. A size of 1 still answers 1 with an
  // empty string, while a size of 0 or a null buffer answers 0.
  EXPECT_EQ(ini.ReadString(L"S", L"k", text, 4), 1);
  EXPECT_EQ(std::wstring(text), L"abc");
  EXPECT_EQ(text[4], L'#');
  EXPECT_EQ(ini.ReadString(L"S", L"k", text, 1), 1);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(ini.ReadString(L"S", L"k", text, 0), 0);
  EXPECT_EQ(ini.ReadString(L"S", L"k", nullptr, 8), 0);
  EXPECT_EQ(ini.ReadString(L"S", L"missing", text, 8), 0);
  EXPECT_EQ(ini.ReadString(L"Missing", L"k", text, 8), 0);
}

TEST(MemIniHandler, DeletingKeepsTheOrderOfTheRest) {
  MemIniHandler ini;
  for (const wchar_t* name : {L"A", L"B", L"C"}) ini.WriteString(name, L"k", name);
  // DeleteSection answers 1 only when it removed a section. The name matches case-sensitively, so
  // "b" finds nothing once "B" is gone, and the sections after a deleted one close up in order.
  EXPECT_EQ(ini.DeleteSection(L"B"), 1);
  EXPECT_EQ(ini.DeleteSection(L"B"), 0);
  EXPECT_EQ(ini.DeleteSection(L"b"), 0);
  EXPECT_EQ(ini.DeleteSection(nullptr), 0);
  ASSERT_EQ(ini.NumSections(), 2);
  EXPECT_EQ(ini.GetSection(0)->name, L"A");
  EXPECT_EQ(ini.GetSection(1)->name, L"C");
  ini.Clear();
  EXPECT_EQ(ini.NumSections(), 0);
}

TEST(MemIniHandler, DuplicateWideString) {
  // A null source still gives a newly allocated empty string, so the result of each call here is
  // freed with delete[].
  wchar_t* empty = DuplicateWideString(nullptr);
  EXPECT_STREQ(empty, L"");
  wchar_t* copy = DuplicateWideString(L"筆");
  EXPECT_STREQ(copy, L"筆");
  delete[] empty;
  delete[] copy;
}

}  // namespace

namespace {

TEST_F(PresetFile, SameNamesFoundInFileOrderAfterDeletes) {
  // Two sections and two keys of one name: the first is found; once it is deleted, the
  // second.
  WriteBytes("[S]\r\nk = 1\r\nk = 2\r\n[T]\r\nk = t\r\n[S]\r\nk = 3\r\n");
  MemIniHandler ini;
  ASSERT_TRUE(ini.Load(path_.c_str()));
  // DeleteSection removes only the first section of that name, the one at index 0; the second S
  // then sits at index 1, after T, and becomes the one every lookup finds.
  EXPECT_EQ(Read(ini, L"S", L"k"), L"1");
  EXPECT_EQ(ini.DeleteSection(L"S"), 1);
  EXPECT_EQ(Read(ini, L"S", L"k"), L"3");
  EXPECT_EQ(ini.FindSection(L"S", false), ini.GetSection(1));
  ini.WriteString(L"S", L"new", L"4");
  EXPECT_EQ(ini.GetSection(1)->entries.back()->key, L"new");
  EXPECT_EQ(ini.DeleteSection(L"S"), 1);
  EXPECT_EQ(ini.FindSection(L"S", false), nullptr);
  // With both S sections gone only T is left, so the recreated S lands at index 1, the end.
  ini.WriteString(L"S", L"k", L"5");
  EXPECT_EQ(ini.GetSection(1)->name, L"S") << "a new section goes to the end";
}

TEST_F(PresetFile, FilesTooLargeOrNotFilesAreRefusedAndChangeNothing) {
  MemIniHandler ini;
  ini.WriteString(L"Kept", L"k", L"1");

  // A file one byte over the limit (sparse: nothing is written).
  HANDLE f = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size;
  size.QuadPart = IniHandler::kMaxFileBytes + 1;
  ASSERT_TRUE(SetFilePointerEx(f, size, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(f));
  CloseHandle(f);
  // Load refuses the file with a message naming the 64 MB limit and keeps the Kept section it
  // held.
  EXPECT_FALSE(ini.Load(path_.c_str()));
  EXPECT_NE(ini.LastError().find(L"64 MB"), std::wstring::npos) << ini.LastError();
  EXPECT_EQ(Read(ini, L"Kept", L"k"), L"1");

  // A file well within the byte limit whose tiny lines would still take gigabytes.
  std::string tiny;
  // 500,001 copies of one section line and one key line make 1,000,002 sections and keys, two past
  // the million-item limit, in a file of about 5 MB.
  for (int i = 0; i < 500001; ++i) tiny += "[s]\r\nk=1\r\n";
  WriteBytes(tiny);
  EXPECT_FALSE(ini.Load(path_.c_str()));
  EXPECT_NE(ini.LastError().find(L"1,000,000"), std::wstring::npos) << ini.LastError();
  EXPECT_EQ(Read(ini, L"Kept", L"k"), L"1");
  EXPECT_EQ(ini.NumSections(), 1);

  // A folder cannot be read, nor written.
  EXPECT_FALSE(ini.Load(folder_.c_str()));
  EXPECT_NE(ini.LastError().find(L"folder"), std::wstring::npos) << ini.LastError();
  EXPECT_EQ(Read(ini, L"Kept", L"k"), L"1");
  EXPECT_FALSE(ini.Save(folder_.c_str()));
  EXPECT_FALSE(ini.LastError().empty());

  // A missing file is an empty one, and a success clears the reason.
  DeleteFileW(path_.c_str());
  EXPECT_TRUE(ini.Load(path_.c_str()));
  EXPECT_TRUE(ini.LastError().empty());
  EXPECT_EQ(ini.NumSections(), 0);
}

// The limits themselves: a file of up to 64 MB loads, and one of up to a million sections
// and keys; one byte or one line more is refused and changes nothing.
TEST_F(PresetFile, FilesAtTheLimitsLoadAndOneMoreIsRefused) {
  for (const long long bytes : {IniHandler::kMaxFileBytes - 1, IniHandler::kMaxFileBytes, IniHandler::kMaxFileBytes + 1}) {
    SCOPED_TRACE(bytes);
    MemIniHandler ini;
    ini.WriteString(L"Kept", L"k", L"1");
    // Sparse: nothing is written; the bytes read as zeros, which make no line the reader keeps.
    HANDLE f = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = bytes;
    ASSERT_TRUE(SetFilePointerEx(f, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(f));
    CloseHandle(f);
    // kMaxFileBytes itself still loads, and only one byte more is refused. A successful load
    // replaces the Kept section with the file's empty content, so NumSections is 0; a refused load
    // leaves that one section.
    const bool taken = bytes <= IniHandler::kMaxFileBytes;
    EXPECT_EQ(ini.Load(path_.c_str()), taken) << ini.LastError();
    EXPECT_EQ(ini.NumSections(), taken ? 0 : 1);
    if (!taken) { EXPECT_NE(ini.LastError().find(L"64 MB"), std::wstring::npos) << ini.LastError(); }
  }
  std::string pairs;
  // 499,999 pairs of a section line and a key line make 999,998 items across 499,999 sections
  // named s; each case adds a t section, so the accepted cases hold 500,000 sections.
  for (int i = 0; i < 499999; ++i) pairs += "[s]\r\nk=1\r\n";
  // Adding [t] gives 999,999 items; [t] with its key gives exactly 1,000,000; a further [u] gives
  // 1,000,001, the first count refused.
  struct Case {
    std::string more;
    int items;
  } cases[] = {{"[t]\r\n", 999999}, {"[t]\r\nk=1\r\n", 1000000}, {"[t]\r\nk=1\r\n[u]\r\n", 1000001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    WriteBytes(pairs + c.more);
    MemIniHandler ini;
    ini.WriteString(L"Kept", L"k", L"1");
    const bool taken = c.items <= 1000000;
    EXPECT_EQ(ini.Load(path_.c_str()), taken) << ini.LastError();
    if (taken) {
      EXPECT_EQ(ini.NumSections(), 500000);
      // The t section has a key only in the exact-million case; otherwise Read finds no k and
      // gives the empty string.
      EXPECT_EQ(Read(ini, L"t", L"k"), c.items == 1000000 ? L"1" : L"");
    } else {
      EXPECT_NE(ini.LastError().find(L"1,000,000"), std::wstring::npos) << ini.LastError();
      EXPECT_EQ(ini.NumSections(), 1);
      EXPECT_EQ(Read(ini, L"Kept", L"k"), L"1");
    }
  }
}

}  // namespace
