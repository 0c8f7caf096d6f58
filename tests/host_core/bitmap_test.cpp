/*
 * Tests a bitmap of 16-bit RGBA pixels: refused sizes, row reads and writes clipped to one row,
 * deep copies and fills, float conversion with clamping and rounding, and PNG encoding at 8 and 16
 * bits decoded back with stb_image. The Patterned fixture fills a 4 x 3 image whose pixels all
 * differ and gives the expected value of each through At, so any pixel that is moved, lost or
 * copied twice shows up. PngFiles adds paths in the temporary folder and deletes every file it has
 * named when the test ends.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "png_decoder.h"

#include "host.h"

namespace {

PixelRGBA16 Px(WORD r, WORD g, WORD b, WORD a) { return {r, g, b, a}; }

// A 4 x 3 bitmap whose pixels all differ, with values that use both bytes of a channel.
struct Patterned : testing::Test {
  Bitmap bm{4, 3};
  // Each channel stays within a WORD for x < 4 and y < 3; for example At(1, 2) is r 4125, g 51276,
  // b 2469, a 60005.
  static PixelRGBA16 At(int x, int y) {
    return Px(WORD(x * 4099 + y * 13), WORD(65535 - x * 257 - y * 7001), WORD(x * y * 1234 + 1),
              WORD(y * 30000 + x * 5));
  }
  void SetUp() override {
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        PixelRGBA16 p = At(x, y);
        ASSERT_EQ(bm.PutPixels(x, y, 1, &p), 1);
      }
  }
};

TEST(Bitmap, CreateRefusesNonsenseSizes) {
  const struct {
    int w, h;
    bool ok;
  } cases[] = {{1, 1, true}, {640, 480, true}, {0, 5, false}, {5, 0, false}, {-3, 4, false},
               {65536, 1, false}, {INT_MAX, INT_MAX, false}};
  for (const auto& c : cases) {
    Bitmap bm;
    EXPECT_EQ(bm.Create(c.w, c.h), c.ok) << c.w << "x" << c.h;
    EXPECT_EQ(bm.Width(), c.ok ? c.w : 0);
    EXPECT_EQ(bm.Height(), c.ok ? c.h : 0);
    EXPECT_EQ(bm.IsEmpty(), !c.ok);
    if (c.ok) {
      EXPECT_EQ(bm.GetPixelColor(0, 0), AColor(0, 0, 0, 0)) << "starts transparent";
    }
  }
  Bitmap bm(2, 2);
  EXPECT_FALSE(bm.Create(0, 0));
  EXPECT_TRUE(bm.IsEmpty()) << "a failed Create leaves nothing of the old image";
  EXPECT_EQ(bm.Storage(), nullptr);
}

TEST_F(Patterned, RowsReadBackAsWritten) {
  std::vector<PixelRGBA16> row(4);
  for (int y = 0; y < 3; ++y) {
    ASSERT_EQ(bm.GetPixels(0, y, 4, row.data()), 4);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(row[x], At(x, y)) << x << "," << y;
  }
  // Storage is the same pixels, row-major with row 0 first.
  EXPECT_EQ(bm.Storage()[2 * 4 + 3], At(3, 2));
}

TEST_F(Patterned, RowAccessIsClippedToTheRow) {
  const PixelRGBA16 mark = Px(1, 2, 3, 4);
  // For {-2, 1, 5}, x runs from -2 to 2 but the row holds only 0 to 3, so 3 pixels are copied into
  // buffer slots 2 to 4; for {INT_MIN, 0, INT_MAX}, the range ends at -1, before the row.
  const struct {
    int x, y, count, copied, firstInBuffer;  // first buffer slot that is touched
  } cases[] = {
      {0, 0, 4, 4, 0},   {1, 1, 2, 2, 0},  {-2, 1, 5, 3, 2}, {2, 2, 10, 2, 0},
      {4, 0, 1, 0, -1},  {-5, 0, 5, 0, -1}, {0, 3, 4, 0, -1}, {0, -1, 4, 0, -1},
      {0, 0, 0, 0, -1},  {0, 0, -7, 0, -1}, {2, 0, INT_MAX, 2, 0}, {INT_MIN, 0, INT_MAX, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("x " + std::to_string(c.x) + " y " + std::to_string(c.y) + " count " +
                 std::to_string(c.count));
    // Eight slots filled with a mark, so any slot the call writes by mistake is caught.
    std::vector<PixelRGBA16> buffer(8, mark);
    int n = bm.GetPixels(c.x, c.y, c.count, buffer.data());
    EXPECT_EQ(n, c.copied);
    for (int i = 0; i < 8; ++i) {
      // Slot i holds the pixel at x = c.x + i; with x -2, slots 2, 3 and 4 hold x 0, 1 and 2.
      bool touched = c.firstInBuffer >= 0 && i >= c.firstInBuffer && i < c.firstInBuffer + n;
      if (touched)
        EXPECT_EQ(buffer[i], At(c.x + i, c.y)) << "slot " << i;
      else
        EXPECT_EQ(buffer[i], mark) << "slot " << i << " must be left alone";
    }

    // Each case writes into its own copy, so the clipping of PutPixels is checked against the same
    // table as GetPixels.
    Bitmap copy = bm;
    std::vector<PixelRGBA16> in(8, mark);
    EXPECT_EQ(copy.PutPixels(c.x, c.y, c.count, in.data()), c.copied);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        PixelRGBA16 p;
        copy.GetPixels(x, y, 1, &p);
        // Written pixels begin at max(c.x, 0) because columns left of the row are skipped.
        bool written = y == c.y && c.copied > 0 && x >= std::max(c.x, 0) &&
                       x < std::max(c.x, 0) + c.copied;
        EXPECT_EQ(p, written ? mark : At(x, y)) << x << "," << y;
      }
  }
  EXPECT_EQ(bm.GetPixels(0, 0, 4, nullptr), 0);
  EXPECT_EQ(bm.PutPixels(0, 0, 4, nullptr), 0);
}

TEST_F(Patterned, CopiesAreDeepAndFillCoversAll) {
  Bitmap copy;
  // The original is filled after the copy, so the copy keeping its old pixels shows it owns its
  // storage.
  copy.CopyFrom(bm);
  bm.Fill(Px(7, 8, 9, 10));
  EXPECT_EQ(copy.Width(), 4);
  EXPECT_EQ(copy.Storage()[5], At(1, 1));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(bm.Storage()[i], Px(7, 8, 9, 10));
  bm.Fill(AColor(1, 0.5f, 0, 0.25f));
  // Each float is scaled by 65535 and rounded: 0.5 gives 32767.5, which rounds to 32768, and 0.25
  // gives 16383.75, which rounds to 16384.
  EXPECT_EQ(bm.Storage()[11], Px(65535, 32768, 0, 16384));
}

TEST(Bitmap, FloatAccessClampsAndRounds) {
  const struct {
    float v;
    WORD w;
  } cases[] = {{0, 0},           {1, 65535},         {0.5f, 32768},       {-0.1f, 0},
               {1.7f, 65535},    {std::nanf(""), 0}, {INFINITY, 65535},   {-INFINITY, 0},
               {1.0f / 65535, 1}, {0.4f / 65535, 0},  {0.6f / 65535, 1}};
  for (const auto& c : cases) EXPECT_EQ(Bitmap::ToChannel(c.v), c.w) << c.v;

  Bitmap bm(2, 2);
  bm.SetPixelColor(1, 1, AColor(0.25f, 0.5f, 0.75f, 1));
  bm.SetPixelColor(2, 0, AColor(1, 1, 1, 1));   // outside: ignored
  bm.SetPixelColor(0, -1, AColor(1, 1, 1, 1));
  AColor c = bm.GetPixelColor(1, 1);
  // 0.25 is stored as 16384 / 65535, so only a near match is possible; alpha 65535 / 65535 is
  // exact.
  EXPECT_NEAR(c.r, 0.25f, 1e-5f);
  EXPECT_NEAR(c.g, 0.5f, 1e-5f);
  EXPECT_NEAR(c.b, 0.75f, 1e-5f);
  EXPECT_EQ(c.a, 1.0f);
  EXPECT_EQ(bm.GetPixelColor(5, 5), AColor(0, 0, 0, 0));
  // Unclipped, pixel (2, 0) of a 2-wide image would land at index 2, which is (0, 1); these slots
  // prove the writes outside the image went nowhere.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bm.Storage()[i], PixelRGBA16());
}

// ---------------------------------------------------------------------------------------
// PNG

std::vector<unsigned char> ReadFile(const std::wstring& path) {
  std::vector<unsigned char> bytes;
  FILE* f = _wfopen(path.c_str(), L"rb");
  // An empty result stands for a file that could not be opened, which the tests assert against.
  if (!f) return bytes;
  unsigned char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  return bytes;
}

std::string ToUtf8(const std::wstring& w) {
  // With -1 the length counts the terminator, which the resize below removes again.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  s.resize(size_t(n) - 1);
  return s;
}

class PngFiles : public Patterned {
 protected:
  void SetUp() override {
    Patterned::SetUp();
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    dir_ = tmp;
  }
  void TearDown() override {
    // Every path handed out is deleted, including those whose write failed and made no file.
    for (const std::wstring& f : files_) DeleteFileW(f.c_str());
  }
  std::wstring Path(const std::wstring& name) {
    files_.push_back(dir_ + name);
    return files_.back();
  }
  std::wstring dir_;
  std::vector<std::wstring> files_;
};

TEST_F(PngFiles, SixteenBitsRoundTripExactly) {
  // Wide name with Japanese characters, written through the wide overload.
  const std::wstring path = Path(L"zhost_\x7DDA\x753B_16.png");
  std::string error;
  ASSERT_TRUE(bm.WritePNG(path.c_str(), 16, &error)) << error;
  std::vector<unsigned char> bytes = ReadFile(path);
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(stbi_is_16_bit_from_memory(bytes.data(), int(bytes.size())));
  int w = 0, h = 0, channels = 0;
  // Four channels are requested; channels reports the count stored in the file, which shows alpha
  // was written.
  stbi_us* px = stbi_load_16_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
  ASSERT_NE(px, nullptr) << stbi_failure_reason();
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(channels, 4);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const stbi_us* p = px + (y * 4 + x) * 4;
      EXPECT_EQ(Px(p[0], p[1], p[2], p[3]), At(x, y)) << x << "," << y;
    }
  stbi_image_free(px);
}

TEST_F(PngFiles, EightBitsRoundToTheNearestStep) {
  // 257 steps of 16 bits make one of 8; 128 lies below the midpoint of 0 and 1, 129 above.
  const PixelRGBA16 row[4] = {Px(0, 65535, 257 * 100, 128), Px(129, 257 * 200 + 128, 257 * 200 + 129, 65535),
                              Px(65534, 1, 2, 3), Px(32768, 32767, 257, 256)};
  // 257 * 200 + 128 = 51528 is 200.498 steps and rounds to 200, while +129 rounds to 201; 32768 is
  // 127.502 steps and gives 128, and 32767 gives 127.
  const unsigned char expect[4][4] = {
      {0, 255, 100, 0}, {1, 200, 201, 255}, {255, 0, 0, 0}, {128, 127, 1, 1}};
  Bitmap one(4, 1);
  ASSERT_EQ(one.PutPixels(0, 0, 4, row), 4);
  const std::wstring path = Path(L"zhost_\x7DDA\x753B_8.png");
  std::string error;
  // The same path sent as UTF-8 must reach the same file name as the wide overload.
  ASSERT_TRUE(one.WritePNG(ToUtf8(path).c_str(), 8, &error)) << error;  // UTF-8 overload
  std::vector<unsigned char> bytes = ReadFile(path);
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(stbi_is_16_bit_from_memory(bytes.data(), int(bytes.size())));
  int w = 0, h = 0, channels = 0;
  stbi_uc* px = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
  ASSERT_NE(px, nullptr) << stbi_failure_reason();
  ASSERT_EQ(w, 4);
  ASSERT_EQ(h, 1);
  for (int x = 0; x < 4; ++x)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(px[x * 4 + k], expect[x][k]) << x << " channel " << k;
  stbi_image_free(px);
}

TEST_F(PngFiles, LargerImageSurvivesTheRowFilters) {
  // Gradients, noise and flat runs, so every row filter gets picked somewhere.
  Bitmap big(97, 61);
  // A fixed seed with unsigned wrap-around makes the noise the same on every run.
  unsigned seed = 12345;
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 97; ++x) {
      seed = seed * 1103515245u + 12345u;
      // x * 600 for x below 97 and y * 3000 for y below 20 stay within a WORD.
      PixelRGBA16 p = y < 20   ? Px(WORD(x * 600), WORD(y * 3000), 0, 65535)
                      : y < 40 ? Px(WORD(seed >> 16), WORD(seed >> 8), WORD(seed), WORD(seed >> 3))
                               : Px(4000, 4000, 4000, 4000);
      big.PutPixels(x, y, 1, &p);
    }
  std::vector<unsigned char> bytes;
  std::string error;
  // Encoding into memory checks the row filters without a file.
  ASSERT_TRUE(big.EncodePNG(bytes, 16, &error)) << error;
  int w = 0, h = 0, channels = 0;
  stbi_us* px = stbi_load_16_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
  ASSERT_NE(px, nullptr) << stbi_failure_reason();
  ASSERT_EQ(w * h, 97 * 61);
  int wrong = 0;
  for (int i = 0; i < w * h; ++i) {
    const PixelRGBA16& p = big.Storage()[i];
    // Mismatches are counted so that one failure does not flood the output with 5917 pixel
    // messages; the decoded data is in the same row-major order as Storage.
    wrong += px[i * 4] != p.r || px[i * 4 + 1] != p.g || px[i * 4 + 2] != p.b || px[i * 4 + 3] != p.a;
  }
  EXPECT_EQ(wrong, 0);
  stbi_image_free(px);
}

TEST_F(PngFiles, WritingFailsSoftly) {
  std::string error;
  // Only 8 and 16 are accepted depths.
  EXPECT_FALSE(bm.WritePNG(Path(L"zhost_bad_depth.png").c_str(), 12, &error));
  EXPECT_NE(error.find("8 or 16"), std::string::npos) << error;
  EXPECT_EQ(GetFileAttributesW(files_.back().c_str()), INVALID_FILE_ATTRIBUTES)
      << "no file is made for a refused depth";
  Bitmap empty;
  EXPECT_FALSE(empty.WritePNG(Path(L"zhost_empty.png").c_str(), 8, &error));
  EXPECT_NE(error.find("empty"), std::string::npos) << error;
  EXPECT_FALSE(bm.WritePNG((dir_ + L"no_such_folder\\x.png").c_str(), 8, &error));
  EXPECT_NE(error.find("cannot be created"), std::string::npos) << error;
  EXPECT_NE(error.find("x.png: its folder does not exist"), std::string::npos) << error;
  EXPECT_FALSE(bm.WritePNG(static_cast<const char*>(nullptr), 8, &error));
  EXPECT_FALSE(bm.WritePNG("", 8, &error));
  // 0xC3 starts a two-byte UTF-8 sequence, but '(' cannot continue one, so the name is refused as
  // invalid UTF-8.
  EXPECT_FALSE(bm.WritePNG("\xC3(.png", 8, &error));
  EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;
}

}  // namespace
