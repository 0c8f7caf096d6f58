// Everything the stand-in host offers to plug-in modules.
#pragma once

#include "classdesc.h"
#include "classid.h"
#include "coreinterface.h"
#include "hmath.h"
#include "hold.h"
#include "hostapi.h"
#include "htime.h"
#include "inode.h"
#include "mtl.h"
#include "notify.h"
#include "ref.h"
