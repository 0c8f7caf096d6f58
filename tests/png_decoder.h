// The PNG decoder the tests read pictures back with: the host core keeps its own image reader
// to itself (nothing of it is exported), so each unit that reads PNGs has a private copy of the
// same decoder. Once per unit, so that units compiled together share one copy.
#pragma once

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#undef STB_IMAGE_IMPLEMENTATION
