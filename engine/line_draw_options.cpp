/*
 * Resets an options block: all zero, no excluded instance, scale and alpha one.
 */
#include "engine/line_draw_options.h"

#include <cstring>

void LineDrawOptions::Init() {
  std::memset(this, 0, sizeof(*this));
  excludeInstance = -1;
  sizeScale = 1.0f;
  alpha = 1.0f;
}
