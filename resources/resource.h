// Identifiers of the module's resources: strings, dialogs and their controls.
#pragma once

#include "ids_brush.h"
#include "ids_lineset.h"
#include "ids_effect.h"
#include "ids_maps.h"
#include "ids_toon.h"
#include "ids_engine.h"
#include "ids_modifiers.h"
#include "ids_merge.h"
#include "ids_mtlsel.h"
#include "ids_outputs.h"
#include "ids_mtlelem.h"
#include "ids_bases.h"
#include "ids_toonui.h"
#include "ids_gradadv.h"
#include "ids_toonroll.h"
#include "ids_lineui.h"
#include "ids_brushui.h"
#include "ids_brushbtn.h"
#include "ids_detailui.h"

// strings
#define IDS_LIB_DESCRIPTION 1
// Class-name strings sit at round hundreds; ids_outputs.h fills the 800 block after
// IDS_CLASS_LINE_RENDER_ELEMENT with the element's own strings from 801.
#define IDS_CLASS_MTL 100
#define IDS_CLASS_ZONE 300
#define IDS_CLASS_STROKE 400
#define IDS_CLASS_REFMAP 500
#define IDS_CLASS_MTLLINE 600
#define IDS_CLASS_LINE_RENDER_ELEMENT 800
#define IDS_CLASS_MTL_RENDER_ELEMENT 900
#define IDS_CLASS_NORMAL_COPY 2200
#define IDS_CLASS_PERSPECTIVE_CAM 2300
#define IDS_CLASS_PERSPECTIVE_SWPOINT 2400
#define IDS_CLASS_PERSPECTIVE_OBJ 2500
// Undo-entry names are kept in their own 11000 block, apart from the class-name blocks.
#define IDS_UNDO_ZONES 11000
#define IDS_UNDO_PARAMETER 11001
#define IDS_UNDO_SWITCH_POINTS 11003
// blend mode names; each id is the mode's code
#define IDS_BLEND_NORMAL 50
// The sixteen ids run consecutively from 50 through 65, so blend mode code m has its name at
// string m, and a code outside that range has no name.
#define IDS_BLEND_ADD 51
#define IDS_BLEND_SUBTRACT 52
#define IDS_BLEND_MULTIPLY 53
#define IDS_BLEND_SCREEN 54
#define IDS_BLEND_OVERLAY 55
#define IDS_BLEND_SOFTLIGHT 56
#define IDS_BLEND_HARDLIGHT 57
#define IDS_BLEND_DARKEN 58
#define IDS_BLEND_LIGHTEN 59
#define IDS_BLEND_DIFFERENCE 60
#define IDS_BLEND_EXCLUSION 61
#define IDS_BLEND_HUE 62
#define IDS_BLEND_SATURATION 63
#define IDS_BLEND_COLOR 64
#define IDS_BLEND_LUMINOSITY 65

// dialogs
#define IDD_INSTANCE_OR_COPY 133

// controls
#define IDC_INSTANCE 1045
#define IDC_COPY 1046
