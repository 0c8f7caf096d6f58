// A PNG read back as RGBA, 8 bits a channel. Included after png_decoder.h, whose functions each
// test file compiles as its own static copy (hence the unnamed namespace).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct RgbaImage {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  const unsigned char* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

bool ReadRgbaPng(const std::wstring& path, RgbaImage& image) {
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return false;
  int channels = 0;
  unsigned char* data = stbi_load_from_file(f, &image.width, &image.height, &channels, 4);
  fclose(f);
  if (!data) return false;
  image.rgba.assign(data, data + size_t(image.width) * image.height * 4);
  stbi_image_free(data);
  return true;
}

}  // namespace
