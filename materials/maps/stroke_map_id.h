// The stroke map's class ID, apart from its class so that zones can recognise stroke maps
// without depending on the map's implementation.
#pragma once

#include "classid.h"

constexpr Class_ID ZVR3_STROKE_CLASS_ID(0x20101757, 0x081401a0);
