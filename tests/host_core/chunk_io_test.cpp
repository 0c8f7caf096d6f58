// The chunk layer on its own: writes and reads outside any chunk, chunk lengths at their
// bounds, strings and counts whose lengths a damaged file may get wrong, post-load callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "isave.h"

namespace {

// A chunk's six-byte header (id, then the whole chunk's length) and its bytes.
std::string RawChunk(unsigned short id, const std::string& bytes, long long length = -1) {
  std::string c(6, '\0');
  const uint32_t n = length < 0 ? uint32_t(6 + bytes.size()) : uint32_t(length);
  std::memcpy(&c[0], &id, 2);
  std::memcpy(&c[2], &n, 4);
  return c + bytes;
}

std::string RawU32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST(ChunkIO, WritesOutsideAnyChunkAreRefusedAndWriteNothing) {
  MemSave save;
  unsigned long written = 99;
  EXPECT_EQ(save.Write("abc", 3, &written), IO_ERROR);
  EXPECT_EQ(written, 0u) << "a refused write says it wrote nothing";
  EXPECT_EQ(save.WriteValue(int32_t(7)), IO_ERROR);
  EXPECT_EQ(save.WriteWString(L""), IO_ERROR);
  EXPECT_EQ(save.WriteWString(L"ab"), IO_ERROR);
  EXPECT_EQ(save.WriteCString(""), IO_ERROR);
  EXPECT_EQ(save.WriteCString("ab"), IO_ERROR);
  save.EndChunk();  // none open: nothing to end
  EXPECT_TRUE(save.Balanced());
  EXPECT_EQ(save.Bytes(), "");

  // In a chunk: each write whole, its count said, the strings as count and characters.
  save.BeginChunk(0x0101);
  written = 99;
  EXPECT_EQ(save.Write("abc", 3, &written), IO_OK);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(save.WriteWString(L"de"), IO_OK);
  EXPECT_EQ(save.WriteCString("fg"), IO_OK);
  EXPECT_EQ(save.WriteWString(L""), IO_OK);
  save.EndChunk();
  save.EndChunk();  // one too many changes nothing
  EXPECT_TRUE(save.Balanced());
  const std::string wide("d\0e\0", 4);
  EXPECT_EQ(save.Bytes(), RawChunk(0x0101, "abc" + RawU32(2) + wide + RawU32(2) + "fg" + RawU32(0)));
}

TEST(ChunkIO, ReadsOutsideAnyChunkAreRefusedAndReadNothing) {
  MemLoad load(RawChunk(0x0102, "wxyz"));
  EXPECT_EQ(load.CurChunkID(), 0);
  EXPECT_EQ(load.CurChunkLength(), 0u);
  char got[8] = {};
  unsigned long read = 99;
  EXPECT_EQ(load.Read(got, 1, &read), IO_ERROR) << "the header is no chunk's bytes";
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(load.CloseChunk(), IO_ERROR);
  EXPECT_EQ(load.Offset(), 0u);

  ASSERT_EQ(load.OpenChunk(), IO_OK);
  EXPECT_EQ(load.CurChunkID(), 0x0102);
  EXPECT_EQ(load.CurChunkLength(), 10u);
  read = 99;
  EXPECT_EQ(load.Read(got, 4, &read), IO_OK);
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(std::string(got, 4), "wxyz");
  EXPECT_EQ(load.CloseChunk(), IO_OK);
  // A reader closing one chunk too many is told so, and the file stays where it is.
  EXPECT_EQ(load.CloseChunk(), IO_ERROR);
  EXPECT_EQ(load.CurChunkID(), 0);
  EXPECT_EQ(load.Offset(), 10u);
  EXPECT_EQ(load.OpenChunk(), IO_END);
  EXPECT_FALSE(load.Damaged());
  EXPECT_EQ(load.Damage(), L"");
}

// A child chunk of four bytes inside a parent with more bytes after it: reads in the child
// stop at the child's end, whatever the parent holds.
TEST(ChunkIO, ReadsStopAtTheirChunksEnd) {
  const std::string file = RawChunk(0x0200, RawChunk(0x0201, "abcd") + "efgh");
  const struct {
    unsigned long first, second;
    bool firstOk, secondOk;
  } table[] = {
      {3, 1, true, true}, {3, 2, true, false}, {4, 0, true, true},
      {4, 1, true, false}, {5, 0, false, true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << row.first << " then " << row.second);
    MemLoad load(file);
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    char got[8] = {};
    unsigned long read = 99;
    EXPECT_EQ(load.Read(got, row.first, &read), row.firstOk ? IO_OK : IO_ERROR);
    EXPECT_EQ(read, row.firstOk ? row.first : 0u);
    read = 99;
    EXPECT_EQ(load.Read(got, row.second, &read), row.secondOk ? IO_OK : IO_ERROR);
    EXPECT_EQ(read, row.secondOk ? row.second : 0u);
  }
}

// A chunk of ten bytes declared in a parent of ten: each length at its bounds, the header's
// six (an empty chunk) and the parent's ten.
TEST(ChunkIO, ChunkLengthsAtTheirBounds) {
  const struct {
    long long length;
    bool opens;
  } table[] = {{0, false}, {5, false}, {6, true}, {7, true}, {9, true}, {10, true}, {11, false}, {0xFFFFFFFF, false}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.length);
    MemLoad load(RawChunk(0x0300, RawChunk(0x0301, "abcd", row.length)) + "tail");
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    EXPECT_EQ(load.OpenChunk(), row.opens ? IO_OK : IO_END);
    EXPECT_EQ(load.Damaged(), !row.opens) << "a length that does not fit is damage";
    if (row.opens) {
      EXPECT_EQ(load.CurChunkLength(), (unsigned long)row.length);
      char got[8] = {};
      unsigned long read = 0;
      const unsigned long held = (unsigned long)row.length - 6;
      EXPECT_EQ(load.Read(got, held, &read), IO_OK);
      EXPECT_EQ(load.Read(got, 1, &read), IO_ERROR) << "the chunk holds " << held << " bytes";
    }
  }
  // An empty chunk that ends its level, then bytes at the level's end that are no whole
  // chunk header (one to five of them).
  for (size_t left = 0; left < 6; ++left) {
    SCOPED_TRACE(left);
    MemLoad load(RawChunk(0x0300, RawChunk(0x0302, "") + std::string(left, '\x01')));
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    EXPECT_EQ(load.CurChunkID(), 0x0302);
    EXPECT_EQ(load.CloseChunk(), IO_OK);
    const IOResult next = load.OpenChunk();
    EXPECT_EQ(next, IO_END);
    EXPECT_EQ(load.Damaged(), left > 0);
  }
}

// Strings read back as written; a length past its chunk is refused before anything is made
// of it (the string keeps what it held), one cut short is refused too.
TEST(ChunkIO, StringsReadBackAndDamagedLengthsAreRefused) {
  MemSave save;
  save.BeginChunk(0x0400);
  save.WriteWString(L"wide");
  save.WriteCString("narrow");
  save.WriteWString(L"");
  save.EndChunk();
  MemLoad load(save.Bytes());
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  std::wstring w = L"before";
  std::string n = "before";
  EXPECT_EQ(load.ReadWString(w), IO_OK);
  EXPECT_EQ(w, L"wide");
  EXPECT_EQ(load.ReadCString(n), IO_OK);
  EXPECT_EQ(n, "narrow");
  EXPECT_EQ(load.ReadWString(w), IO_OK);
  EXPECT_EQ(w, L"");
  EXPECT_TRUE(load.AllRead());

  // The count itself cut short: none, one, two or three of its four bytes.
  for (size_t kept = 0; kept < 4; ++kept) {
    SCOPED_TRACE(kept);
    const std::string file = RawChunk(0x0401, RawU32(0).substr(0, kept));
    MemLoad wide(file), narrow(file);
    ASSERT_EQ(wide.OpenChunk(), IO_OK);
    ASSERT_EQ(narrow.OpenChunk(), IO_OK);
    w = L"kept";
    n = "kept";
    EXPECT_EQ(wide.ReadWString(w), IO_ERROR);
    EXPECT_EQ(narrow.ReadCString(n), IO_ERROR);
  }
  // Counts about the chunk's length (two characters follow in a chunk of 12 bytes).
  const struct {
    uint32_t count;
    bool wideOk, narrowOk, sized;  // sized: the count was in the chunk's length
  } table[] = {
      {0, true, true, true},    {1, true, true, true},    {2, false, true, true},
      {3, false, false, true},  {11, false, false, true}, {12, false, false, true},
      {13, false, false, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.count);
    const std::string file = RawChunk(0x0402, RawU32(row.count) + "ab");
    MemLoad wide(file), narrow(file);
    ASSERT_EQ(wide.OpenChunk(), IO_OK);
    ASSERT_EQ(narrow.OpenChunk(), IO_OK);
    ASSERT_EQ(wide.CurChunkLength(), 12u);
    w = L"kept";
    n = "kept";
    EXPECT_EQ(wide.ReadWString(w), row.wideOk ? IO_OK : IO_ERROR);
    EXPECT_EQ(narrow.ReadCString(n), row.narrowOk ? IO_OK : IO_ERROR);
    if (row.narrowOk) {
      EXPECT_EQ(n, std::string("ab").substr(0, row.count));
    }
    if (row.wideOk) {
      EXPECT_EQ(w.size(), row.count);
    }
    if (!row.sized) {
      EXPECT_EQ(w, L"kept") << "a length past the chunk sizes nothing";
      EXPECT_EQ(n, "kept") << "a length past the chunk sizes nothing";
    }
  }
}

// Whether n items of a size fit the open chunk (of 16 bytes here, its header counted).
TEST(ChunkIO, CountsFitTheOpenChunkAtTheirBounds) {
  MemLoad load(RawChunk(0x0500, std::string(10, '\0')));
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  ASSERT_EQ(load.CurChunkLength(), 16u);
  const struct {
    long long n;
    unsigned long each;
    bool fits;
  } table[] = {
      {-2, 1, false}, {-1, 1, false}, {0, 1, true},   {1, 1, true},  {15, 1, true},
      {16, 1, true},  {17, 1, false}, {3, 4, true},   {4, 4, true},  {5, 4, false},
      {8, 2, true},   {9, 2, false},  {16, 0, true},  {17, 0, false}, {1, 16, true},
      {1, 17, false}, {0x7FFFFFFF, 0xFFFFFFFF, false},
  };
  for (const auto& row : table)
    EXPECT_EQ(load.CountFits(row.n, row.each), row.fits) << row.n << " of " << row.each;
}

// Callbacks run once each after the whole file, lower priorities first and those of one
// priority in the order registered; none registered is none run.
TEST(ChunkIO, PostLoadCallbacksRunOnceInTheirOrder) {
  struct Noted : PostLoadCallback {
    Noted(std::vector<int>& log, int priority, int name) : log(log), priority(priority), name(name) {}
    void proc(ILoad*) override { log.push_back(name); }
    int Priority() override { return priority; }
    std::vector<int>& log;
    int priority, name;
  };
  std::vector<int> log;
  Noted a(log, 7, 1), b(log, 2, 2), c(log, 5, 3), d(log, 2, 4), e(log, 8, 5);
  MemLoad load("");
  for (Noted* cb : {&a, &b, &c})
    load.RegisterPostLoadCallback(cb);
  load.RegisterPostLoadCallback(nullptr);
  for (Noted* cb : {&d, &e})
    load.RegisterPostLoadCallback(cb);
  load.RunPostLoadCallbacks();
  EXPECT_EQ(log, (std::vector<int>{2, 4, 3, 1, 5}));
  load.RunPostLoadCallbacks();
  EXPECT_EQ(log.size(), 5u) << "each runs once";
}

}  // namespace
