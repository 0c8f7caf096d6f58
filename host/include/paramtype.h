// Value types shared by parameter blocks and function publishing. The codes of float, int,
// colour, bool, node and the int and bool tables are stored in files and fixed.
#pragma once

enum ParamType2 : int {
  TYPE_FLOAT = 0,
  TYPE_INT = 1,
  TYPE_RGBA = 2,  // colour (r, g, b)
  TYPE_POINT3 = 3,
  TYPE_BOOL = 4,
  TYPE_PCNT_FRAC = 6,  // percent, stored 0..100
  TYPE_WORLD = 7,      // world distance
  TYPE_STRING = 8,
  TYPE_FILENAME = 9,
  TYPE_INODE = 17,
  TYPE_FRGBA = 20,  // colour with alpha
  TYPE_TEXMAP = 21,
  TYPE_MTL = 22,
  TYPE_REFTARG = 23,
  TYPE_BITMAP = 24,
  TYPE_TIMEVALUE = 25,
  // function publishing only
  TYPE_VOID = 40,
  TYPE_INTPTR = 41,  // pointer-sized integer
  TYPE_HWND = 42,
};

// A table of the base type.
constexpr int TYPE_TAB = 0x800;
// Function arguments passed by reference (the callee sees the caller's value).
constexpr int TYPE_BY_REF = 0x1000;

constexpr int TYPE_FLOAT_TAB = TYPE_FLOAT | TYPE_TAB;
constexpr int TYPE_INT_TAB = TYPE_INT | TYPE_TAB;  // 0x801
constexpr int TYPE_POINT3_TAB = TYPE_POINT3 | TYPE_TAB;
constexpr int TYPE_BOOL_TAB = TYPE_BOOL | TYPE_TAB;  // 0x804
constexpr int TYPE_INODE_TAB = TYPE_INODE | TYPE_TAB;
constexpr int TYPE_TEXMAP_TAB = TYPE_TEXMAP | TYPE_TAB;
constexpr int TYPE_MTL_TAB = TYPE_MTL | TYPE_TAB;
constexpr int TYPE_REFTARG_TAB = TYPE_REFTARG | TYPE_TAB;

constexpr bool IsTabType(int type) { return (type & TYPE_TAB) != 0; }
constexpr int BaseType(int type) { return type & ~(TYPE_TAB | TYPE_BY_REF); }
