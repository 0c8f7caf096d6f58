// The one definition of the image reader in the host core.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
