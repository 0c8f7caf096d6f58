// The stroke map's preset list, one section per preset, loaded when the module loads.
#pragma once

#include "frame/mem_ini_handler.h"

MemIniHandler& StrokeMapPresetFile();
