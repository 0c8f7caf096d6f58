#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "frame/blend_modes.h"

namespace {

TEST(BlendModes, IndexToCodeTable) {
  const int codes[] = {50, 51, 52, 53, 54, 55, 57, 56, 58, 59, 60, 61, 62, 63, 64, 65};
  for (int i = 0; i < BLENDMODE_COUNT; ++i) EXPECT_EQ(BlendModeCode(i), codes[i]) << i;
  EXPECT_EQ(BlendModeCode(BLENDMODE_HARDLIGHT), BLENDCODE_HARDLIGHT);
  EXPECT_EQ(BlendModeCode(-1), 0);
  EXPECT_EQ(BlendModeCode(16), 0);
  Color base(0.2f, 0.4f, 0.6f);
  BlendColor(base, Color(1, 1, 1), BlendModeCode(99));
  EXPECT_EQ(base, Color(0.2f, 0.4f, 0.6f)) << "a damaged index blends nothing";
}

struct BlendCase {
  const char* name;
  int code;
  Color base, blend, expected;
};

// Components chosen so that most results are exact in single precision.
const BlendCase kCases[] = {
    {"normal", 50, {0.2f, 0.4f, 0.6f}, {0.5f, 0.25f, 1}, {0.5f, 0.25f, 1}},
    {"add, unclamped", 51, {0.8f, 0.8f, 0.8f}, {0.5f, 0.5f, 0.5f}, {1.3f, 1.3f, 1.3f}},
    {"subtract", 52, {0.5f, 0.25f, 0}, {0.25f, 0.5f, 0.5f}, {0.25f, -0.25f, -0.5f}},
    {"multiply", 53, {0.5f, 1, 0}, {0.5f, 0.25f, 1}, {0.25f, 0.25f, 0}},
    {"screen", 54, {0.5f, 1, 0}, {0.5f, 0.25f, 0.75f}, {0.75f, 1, 0.75f}},
    // Overlay and hard light take their upper branch at exactly 0.5.
    {"overlay", 55, {0.5f, 0.25f, 0.75f}, {0, 0.5f, 0.5f}, {0, 0.25f, 0.75f}},
    // Overlay is chosen by the base: a dark base multiplies, a light one screens.
    {"overlay, base and blend apart", 55, {0.25f, 0.75f, 0.5f}, {0.75f, 0.25f, 0.5f}, {0.375f, 0.625f, 0.5f}},
    {"hard light", 57, {0, 0.25f, 0.75f}, {0.5f, 0.25f, 0.75f}, {0, 0.125f, 0.875f}},
    // Hard light is overlay with the roles swapped: the blend picks the branch.
    {"hard light, blend and base apart", 57, {0.25f, 0.75f, 0.5f}, {0.75f, 0.25f, 0.5f}, {0.625f, 0.375f, 0.5f}},
    // Soft light: blend below one half; base above 32/255; base at or below it.
    {"soft light", 56, {0.5f, 0.25f, 0.1f}, {0.25f, 1, 1}, {0.375f, 0.5f, 0.298f}},
    {"darken", 58, {0.5f, 0.25f, 1}, {0.25f, 0.5f, 1}, {0.25f, 0.25f, 1}},
    {"lighten", 59, {0.5f, 0.25f, 1}, {0.25f, 0.5f, 1}, {0.5f, 0.5f, 1}},
    {"difference", 60, {0.25f, 0.75f, 0}, {0.75f, 0.25f, 1}, {0.5f, 0.5f, 1}},
    {"exclusion", 61, {0.25f, 0, 1}, {0.5f, 1, 1}, {0.5f, 1, 0}},
    // Hue of the base, saturation and value of the blend.
    {"hue", 62, {1, 0, 0}, {0, 0, 0.5f}, {0.5f, 0, 0}},
    {"hue, grey blend", 62, {1, 0, 0}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
    // Saturation of the base, hue and value of the blend.
    {"saturation", 63, {1, 0.5f, 0.5f}, {0, 0, 1}, {0.5f, 0.5f, 1}},
    // Hue and saturation of the base, value of the blend.
    {"colour", 64, {1, 0.5f, 0.5f}, {0, 0, 0.5f}, {0.5f, 0.25f, 0.25f}},
    // Hue and saturation of the blend, value of the base.
    {"luminosity", 65, {0.5f, 0.5f, 0.5f}, {0, 1, 0}, {0, 0.5f, 0}},
    {"unknown code 66", 66, {0.2f, 0.4f, 0.6f}, {1, 1, 1}, {0.2f, 0.4f, 0.6f}},
    {"unknown code 49", 49, {0.2f, 0.4f, 0.6f}, {1, 1, 1}, {0.2f, 0.4f, 0.6f}},
};

TEST(BlendModes, ExactResults) {
  for (const BlendCase& c : kCases) {
    Color base = c.base;
    BlendColor(base, c.blend, c.code);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(base[i], c.expected[i]) << c.name << " " << i;
  }
}

TEST(BlendModes, SoftLightBelowTheThreshold) {
  // 0.1 is below 32/255: 0.1 + 0.09 * (3 - 0.8).
  Color base(0.1f, 0.1254902f, 0.1254903f);
  BlendColor(base, Color(1, 1, 1), BLENDCODE_SOFTLIGHT);
  EXPECT_FLOAT_EQ(base.r, 0.298f);
  const float a = 0.1254902f, b = 0.1254903f;
  EXPECT_FLOAT_EQ(base.g, a + (a - a * a) * (3 - 8 * a)) << "the threshold itself is below";
  EXPECT_FLOAT_EQ(base.b, std::sqrt(b)) << "just above it takes the root";
}

TEST(BlendModes, AmountMixesTowardsTheBlend) {
  Color base(0, 0.4f, 1);
  BlendColorAmount(base, Color(1, 0.8f, 0), 0.25f, BLENDCODE_NORMAL);
  EXPECT_FLOAT_EQ(base.r, 0.25f);
  EXPECT_FLOAT_EQ(base.g, 0.5f);
  EXPECT_FLOAT_EQ(base.b, 0.75f);

  Color added(0.5f, 0.5f, 0.5f);
  BlendColorAmount(added, Color(1, 1, 1), 0.5f, BLENDCODE_ADD);
  EXPECT_EQ(added, Color(1, 1, 1));
  Color kept(0.5f, 0.5f, 0.5f);
  BlendColorAmount(kept, Color(1, 1, 1), 0, BLENDCODE_MULTIPLY);
  EXPECT_EQ(kept, Color(0.5f, 0.5f, 0.5f));
}

std::wstring ItemText(HWND combo, int i) {
  TCHAR text[64] = {};
  SendMessage(combo, CB_GETLBTEXT, i, LPARAM(text));
#ifdef UNICODE
  return text;
#else
  wchar_t w[64];
  MultiByteToWideChar(CP_ACP, 0, text, -1, w, 64);
  return w;
#endif
}

TEST(BlendModes, ComboListsNamesInIndexOrder) {
  FillBlendModeCombo(nullptr);
  HWND combo = CreateWindowEx(0, _T("COMBOBOX"), _T(""), CBS_DROPDOWNLIST | WS_VSCROLL, 0, 0,
                              120, 200, nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
  ASSERT_NE(combo, nullptr);
  FillBlendModeCombo(combo);
  ASSERT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 16);
  EXPECT_EQ(ItemText(combo, 0), L"通常");
  EXPECT_EQ(ItemText(combo, 6), L"ハードライト");
  EXPECT_EQ(ItemText(combo, 7), L"ソフトライト");
  EXPECT_EQ(ItemText(combo, 8), L"比較（暗）");
  EXPECT_EQ(ItemText(combo, 15), L"輝度");
  DestroyWindow(combo);
}

}  // namespace
