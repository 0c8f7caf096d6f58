// The module's classes in the fixed order of their class-descriptor indices.
#pragma once

#include "host.h"

// One class the module must register. name is the test's own label, which ClassNamed looks classes
// up by. id and superclass are the values the descriptor must report, and isPublic its public
// flag. internalName and category are its two strings.
struct ExpectedClass {
  const char* name;
  Class_ID id;
  SClass_ID superclass;
  bool isPublic;
  const TCHAR* internalName;
  const TCHAR* category;
};

// Entry i stands for class-descriptor index i, so reordering rows breaks every test that walks the
// module's descriptors and this table together. Ids can share one half: Zvr3MtlEx and Zvr3MtlLine
// share their second half, so only the pair tells them apart. Only the last entry has a non-empty
// category.
inline const ExpectedClass kExpectedClasses[] = {
    {"Zvr3Mtl", {0x20101757, 0x081454de}, 0xC00, true, _T("Zevrin3_Material"), _T("")},
    {"Zvr3MtlEx", {0x20101757, 0x08140140}, 0xC00, false, _T("Zevrin3_MaterialEx"), _T("")},
    {"Zvr3MtlLine", {0x20102057, 0x08140140}, 0xC00, false, _T("Zevrin3_MaterialLine"), _T("")},
    {"Zvr3Zone", {0x20101757, 0x08140210}, 0x200, false, _T("Zevrin3_Zone"), _T("")},
    {"Zvr3Stroke", {0x20101757, 0x081401a0}, 0xC10, true, _T("Zevrin3_Stroke"), _T("")},
    {"Zvr3RefMap", {0x20101757, 0x081401a5}, 0xC10, true, _T("Zevrin3_RefMap"), _T("")},
    {"Zvr3Line", {0x20101757, 0x0814032e}, 0x1090, true, _T("Zevrin3_Line"), _T("")},
    {"Zvr3Lineset", {0x20101757, 0x081403f9}, 0x200, false, _T("Zevrin3_LineSet"), _T("")},
    {"Zvr3Brush", {0x20101757, 0x081401fd}, 0xC10, false, _T("Zevrin3_Brush"), _T("")},
    {"Zvr3BrushDetail", {0x20101757, 0x081401ff}, 0xC10, false, _T("Zevrin3_BrushDetail"), _T("")},
    {"Zvr3Fileout", {0x16853937, 0x75441e21}, 0x1090, true, _T("Zevrin3_Fileout"), _T("")},
    {"KvPolygonCtrl", {0x54022257, 0x081402be}, 0x200, false, _T("KvPolygonCtrl"), _T("")},
    {"Zvr3NormcpyMod", {0x064f0b1e, 0x4b5729ab}, 0x810, true, _T("Zevrin3_NormalCopyModifier"), _T("")},
    {"Zvr3PerspectiveCamMod", {0x16af093b, 0x114e2cdc}, 0x810, true,
     _T("Zevrin3_PerspectiveCameraModifier"), _T("")},
    {"Zvr3PerspectiveSWPoint", {0x27943e50, 0x16775d1f}, 0x200, false,
     _T("Zevrin3_PerspectiveSWPoint"), _T("")},
    {"Zvr3PerspectiveObjMod", {0x7d1805b3, 0x648d51ea}, 0x820, true,
     _T("Zevrin3_PerspectiveObjectModifier"), _T("")},
    {"Zvr3MtlRendElem", {0x0bff63fd, 0x76f52825}, 0x1150, true, _T("Zevrin3_MtlRenderElement"), _T("")},
    {"Zvr3LineRendElem", {0x1866364b, 0x024d04e2}, 0x1150, true, _T("Zevrin3_LineRenderElement"), _T("")},
    {"Zvr3HelperLineMerge", {0x452e0449, 0x68e236ca}, 0x50, true, _T("Zevrin3_HelperLineMerge"),
     _T("Zevrin 3")},
};
// Counts the rows at compile time, 19 here, so adding a row updates every loop bounded by it.
inline constexpr int kExpectedClassCount = int(std::size(kExpectedClasses));
