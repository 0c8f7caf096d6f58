// Parameter blocks, curves and texture-coordinate settings as ini values.
#include <algorithm>
#include <vector>

#include "coreinterface.h"
#include "curve.h"
#include "frame/ini_handler.h"
#include "frame/text.h"
#include "inode.h"
#include "iparamb2.h"
#include "uvgen.h"

namespace {

// Larger counts are damage, not data.
constexpr int kMaxTableCount = 1000000;
// A negative point count, or one above this, makes ReadCurvePoints give up before allocating
// anything; kMaxTableCount does the same for ReadIntTab.
constexpr int kMaxCurvePoints = 10000;

// Values are read and written at the host's current time, taken once per call so every value of
// one call shares it.
TimeValue Now() { return GetCOREInterface()->GetTime(); }

// Shared by every IniHandler: WriteUVGen and ReadUVGen always go to this handler, whichever
// handler they are called on, and change nothing while it is null.
IniHandler* uvGenFile = nullptr;

// Builds a key from an optional prefix and an internal name: prefix L"Line_" and name "width" give
// L"Line_width"; a null prefix adds nothing.
std::wstring Key(const wchar_t* prefix, const MSTR& name) {
  return std::wstring(prefix ? prefix : L"") + ToWide(name.c_str());
}

}  // namespace

// Stores a table as a count plus one key per element: key L"ids" with three values gives
// ids_tabnum = 3 and ids_tab0 to ids_tab2. Answers 0 if any of those writes failed, but still
// attempts all of them.
int IniHandler::WriteIntTab(const wchar_t* section, const wchar_t* key, IParamBlock2* block,
                            short id) {
  if (!block || !key) return 0;
  const TimeValue t = Now();
  const int n = block->Count(id);
  int ok = WriteInt(section, FormatWide(L"%s_tabnum", key).c_str(), n);
  for (int i = 0; i < n; ++i) {
    int v = 0;
    Interval valid;
    block->GetValue(id, t, v, valid, i);
    if (!WriteInt(section, FormatWide(L"%s_tab%d", key, i).c_str(), v)) ok = 0;
  }
  return ok ? 1 : 0;
}

int IniHandler::ReadIntTab(const wchar_t* section, const wchar_t* key, IParamBlock2* block,
                           short id) {
  if (!block || !key) return 0;
  int n = 0;
  if (!ReadInt(section, FormatWide(L"%s_tabnum", key).c_str(), n)) return 0;
  // Checked before the block is resized, so a negative or huge count leaves the table untouched.
  if (n < 0 || n > kMaxTableCount) return 0;  // a damaged count is a missing one
  const TimeValue t = Now();
  block->SetCount(id, n);
  // A table that did not take the new size makes the result 0; the loop still runs over all n
  // keys.
  int result = block->Count(id) == n ? 1 : 0;
  for (int i = 0; i < n; ++i) {
    int v = 0;
    // A missing element fails the read as a whole but not its neighbours: the loop goes on, so
    // every element present is still applied.
    if (!ReadInt(section, FormatWide(L"%s_tab%d", key, i).c_str(), v)) {
      result = 0;
      continue;
    }
    if (!block->SetValue(id, t, v, i)) result = 0;
  }
  return result;
}

// Writes each parameter the filter admits under Key(prefix, internal name), choosing the writer by
// type; a null filter admits all. Tables go through WriteIntTab, so they add _tabnum and _tabN
// keys under the same base key.
void IniHandler::WriteParamBlock(const wchar_t* section, IParamBlock2* block, ParamIdFilter filter,
                                 const wchar_t* prefix) {
  ParamBlockDesc2* desc = block ? block->GetDesc() : nullptr;
  if (!desc) return;
  // Held across the loop, so all of the block's writes fall within one batch's lifetime.
  IniWriteBatch batch(*this);
  const TimeValue t = Now();
  for (int i = 0; i < desc->Count(); ++i) {
    const ParamDef& d = *desc->GetParamDefByIndex(i);
    if (filter && !filter(d.id)) continue;
    const std::wstring key = Key(prefix, d.internalName);
    switch (d.type) {
      case TYPE_FLOAT: WriteFloat(section, key.c_str(), block->GetFloat(d.id, t)); break;
      case TYPE_INT:
      case TYPE_BOOL: WriteInt(section, key.c_str(), block->GetInt(d.id, t)); break;
      case TYPE_RGBA: WriteColor(section, key.c_str(), block->GetColor(d.id, t)); break;
      case TYPE_INODE: WriteNodeName(section, key.c_str(), block->GetINode(d.id, t)); break;
      case TYPE_INT_TAB:
      case TYPE_BOOL_TAB: WriteIntTab(section, key.c_str(), block, d.id); break;
      default: break;  // presets never carry other types
    }
  }
}

// Mirrors WriteParamBlock key for key. Each parameter found is applied at once, so a 0 result can
// come with part of the block changed: it means some admitted parameter of a handled type was
// missing or unreadable.
int IniHandler::ReadParamBlock(const wchar_t* section, IParamBlock2* block, ParamIdFilter filter,
                               const wchar_t* prefix) {
  ParamBlockDesc2* desc = block ? block->GetDesc() : nullptr;
  if (!desc) return 0;
  const TimeValue t = Now();
  int result = 1;
  for (int i = 0; i < desc->Count(); ++i) {
    const ParamDef& d = *desc->GetParamDefByIndex(i);
    if (filter && !filter(d.id)) continue;
    const std::wstring key = Key(prefix, d.internalName);
    // Numbers are clamped into the declared range, so no file puts an index out of range.
    switch (d.type) {
      case TYPE_FLOAT: {
        float v = 0;
        if (ReadFloat(section, key.c_str(), v))
          block->SetValue(d.id, t, d.Clamp(v));
        else
          result = 0;
        break;
      }
      case TYPE_INT:
      case TYPE_BOOL: {
        int v = 0;
        if (ReadInt(section, key.c_str(), v))
          block->SetValue(d.id, t, d.hasRange ? int(d.Clamp(float(v))) : v);
        else
          result = 0;
        break;
      }
      case TYPE_RGBA: {
        wchar_t text[kValueSize];
        Color c;
        if (ReadString(section, key.c_str(), text, kValueSize) && ParseColor(text, c))
          block->SetValue(d.id, t, c);
        else
          result = 0;
        break;
      }
      case TYPE_INODE: {
        wchar_t text[kValueSize];
        // The node starts null, so unless GetNodeByName sets it the parameter is set to no node.
        if (ReadString(section, key.c_str(), text, kValueSize)) {
          INode* node = nullptr;
          GetNodeByName(text, node);
          block->SetValue(d.id, t, static_cast<ReferenceTarget*>(node));
        } else {
          result = 0;
        }
        break;
      }
      case TYPE_INT_TAB:
      case TYPE_BOOL_TAB:
        if (!ReadIntTab(section, key.c_str(), block, d.id)) result = 0;
        break;
      default: break;
    }
  }
  return result;
}

// Changes the descriptor's own default fields, not any block's values. Keys are bare internal
// names, with no prefix and no filter; tables and nodes keep their defaults.
void IniHandler::ReadParamDefaults(const wchar_t* section, ParamBlockDesc2* desc) {
  if (!desc) return;
  for (int i = 0; i < desc->Count(); ++i) {
    ParamDef& d = *desc->GetParamDefByIndex(i);
    const std::wstring key = ToWide(d.internalName.c_str());
    switch (d.type) {
      case TYPE_FLOAT: {
        float v = 0;
        if (ReadFloat(section, key.c_str(), v)) d.def = PB2Value(d.Clamp(v));
        break;
      }
      case TYPE_INT:
      case TYPE_BOOL: {
        int v = 0;
        if (ReadInt(section, key.c_str(), v))
          d.def = PB2Value(d.hasRange ? int(d.Clamp(float(v))) : v);
        break;
      }
      case TYPE_RGBA: {
        wchar_t text[kValueSize];
        Color c;
        if (ReadString(section, key.c_str(), text, kValueSize) && ParseColor(text, c))
          d.def.p = Point3(c.r, c.g, c.b);
        break;
      }
      default: break;
    }
    // All three defaults agree afterwards, whether or not a value was found.
    d.scriptDef = d.def;
    d.createDef = d.def;
  }
}

// Reads the defaults of the given block's descriptor; a null block does nothing.
void IniHandler::ReadTargetDefaults(const wchar_t* section, IParamBlock2* block) {
  if (block) ReadParamDefaults(section, block->GetDesc());
}

// Writes the count, then seven keys per point. With prefix L"C_", point 2 becomes C_2px, C_2py,
// C_2ix, C_2iy, C_2ox, C_2oy and C_2f, and the count goes to C_num. ReadCurvePoints expects
// exactly these names.
void IniHandler::WriteCurve(const wchar_t* section, ICurve* curve, const wchar_t* prefix) {
  if (!curve) return;
  const wchar_t* p = prefix ? prefix : L"";
  IniWriteBatch batch(*this);
  const TimeValue t = Now();
  const int n = curve->GetNumPts();
  WriteInt(section, FormatWide(L"%snum", p).c_str(), n);
  for (int i = 0; i < n; ++i) {
    const CurvePoint pt = curve->GetPoint(t, i);
    WriteFloat(section, FormatWide(L"%s%dpx", p, i).c_str(), pt.p.x);
    WriteFloat(section, FormatWide(L"%s%dpy", p, i).c_str(), pt.p.y);
    WriteFloat(section, FormatWide(L"%s%dix", p, i).c_str(), pt.in.x);
    WriteFloat(section, FormatWide(L"%s%diy", p, i).c_str(), pt.in.y);
    WriteFloat(section, FormatWide(L"%s%dox", p, i).c_str(), pt.out.x);
    WriteFloat(section, FormatWide(L"%s%doy", p, i).c_str(), pt.out.y);
    WriteInt(section, FormatWide(L"%s%df", p, i).c_str(), pt.flags);
  }
}

// Fills out only when the count and all seven values of every point have been read; on any failure
// out keeps what it held and the answer is 0.
int IniHandler::ReadCurvePoints(const wchar_t* section, const wchar_t* prefix,
                                std::vector<CurvePoint>& out) {
  const wchar_t* p = prefix ? prefix : L"";
  int n = 0;
  if (!ReadInt(section, FormatWide(L"%snum", p).c_str(), n)) return 0;
  if (n < 0 || n > kMaxCurvePoints) return 0;  // damage: leave the curve as it is
  // The whole curve first: a curve cut short or holding a damaged number is not applied
  // at all, rather than half applied with invented points.
  std::vector<CurvePoint> points(n);
  // Same order as fields below and as the suffixes WriteCurve writes; the three must stay in step.
  const wchar_t* names[] = {L"px", L"py", L"ix", L"iy", L"ox", L"oy"};
  for (int i = 0; i < n; ++i) {
    CurvePoint& pt = points[i];
    float* fields[] = {&pt.p.x, &pt.p.y, &pt.in.x, &pt.in.y, &pt.out.x, &pt.out.y};
    for (int k = 0; k < 6; ++k)
      if (!ReadFloat(section, FormatWide(L"%s%d%s", p, i, names[k]).c_str(), *fields[k]))
        return 0;
    if (!ReadInt(section, FormatWide(L"%s%df", p, i).c_str(), pt.flags)) return 0;
  }
  out = std::move(points);
  return 1;
}

// Applies nothing unless the whole curve was read, so a failed read leaves the curve as it was.
int IniHandler::ReadCurve(const wchar_t* section, ICurve* curve, const wchar_t* prefix) {
  if (!curve) return 0;
  std::vector<CurvePoint> points;
  if (!ReadCurvePoints(section, prefix, points)) return 0;
  // One change: one undo record inside a hold, rather than a copy of the curve per point.
  curve->SetPoints(Now(), points, FALSE);
  return 1;
}

// Sets the handler used by every WriteUVGen and ReadUVGen call until it is set again.
void IniHandler::SetUVGenFile(IniHandler* file) { uvGenFile = file; }

// Writes the generator's settings to the shared handler, not this one, under keys of the form
// StdUV_<name>: UOffs becomes StdUV_UOffs.
int IniHandler::WriteUVGen(const wchar_t* section, StdUVGen* uv) {
  if (!uv || !uvGenFile) return 0;
  IniHandler& file = *uvGenFile;
  const TimeValue t = Now();
  const wchar_t* p = L"StdUV_";
  auto f = [&](const wchar_t* fmt, float v) { return file.WriteFloat(section, FormatWide(fmt, p).c_str(), v); };
  auto d = [&](const wchar_t* fmt, int v) { return file.WriteInt(section, FormatWide(fmt, p).c_str(), v); };
  d(L"%sCoordMapping", uv->GetCoordMapping(0));
  f(L"%sUOffs", uv->GetUOffs(t));
  f(L"%sVOffs", uv->GetVOffs(t));
  f(L"%sUScl", uv->GetUScl(t));
  f(L"%sVScl", uv->GetVScl(t));
  f(L"%sAng", uv->GetAng(t));
  f(L"%sUAng", uv->GetUAng(t));
  f(L"%sVAng", uv->GetVAng(t));
  f(L"%sWAng", uv->GetWAng(t));
  f(L"%sBlur", uv->GetBlur(t));
  f(L"%sBlurOffs", uv->GetBlurOffs(t));
  f(L"%sNoiseAmt", uv->GetNoiseAmt(t));
  f(L"%sNoiseSize", uv->GetNoiseSize(t));
  d(L"%sNoiseLev", uv->GetNoiseLev(t));
  f(L"%sNoisePhs", uv->GetNoisePhs(t));
  d(L"%sTextureTiling", uv->GetTextureTiling());
  d(L"%sMapChannel", uv->GetMapChannel());
  d(L"%sSymFlags", uv->GetSymFlags());
  d(L"%sHideMapBackFlag", uv->GetHideMapBackFlag());
  d(L"%sUVWSource", uv->GetUVWSource());
  d(L"%sSlotType", uv->GetSlotType());
  d(L"%sAxis", uv->GetAxis());
  d(L"%sClipFlag", uv->GetClipFlag());
  d(L"%sNoize", uv->GetFlag(16));
  // The answer is this final write's result alone.
  return d(L"%sNoizeAni", uv->GetFlag(32));
}

// Applies each setting found and skips missing ones. Always answers 1, even when no shared handler
// is set.
int IniHandler::ReadUVGen(const wchar_t* section, StdUVGen* uv) {
  if (!uv || !uvGenFile) return 1;
  IniHandler& file = *uvGenFile;
  const TimeValue t = Now();
  const wchar_t* p = L"StdUV_";
  auto readF = [&](const wchar_t* fmt, float& v) { return file.ReadFloat(section, FormatWide(fmt, p).c_str(), v); };
  auto readD = [&](const wchar_t* fmt, int& v) { return file.ReadInt(section, FormatWide(fmt, p).c_str(), v); };
  int i = 0;
  float f = 0;
  // Slot type is applied first. Coordinate mapping is read only when the stored slot type is 1;
  // otherwise the generator keeps its mapping.
  if (readD(L"%sSlotType", i)) {
    uv->SetSlotType(i);
    if (i == 1 && readD(L"%sCoordMapping", i)) uv->SetCoordMapping(i);
  }
  if (readF(L"%sUOffs", f)) uv->SetUOffs(f, t);
  if (readF(L"%sVOffs", f)) uv->SetVOffs(f, t);
  if (readF(L"%sUScl", f)) uv->SetUScl(f, t);
  if (readF(L"%sVScl", f)) uv->SetVScl(f, t);
  if (readF(L"%sAng", f)) uv->SetAng(f, t);
  if (readF(L"%sUAng", f)) uv->SetUAng(f, t);
  if (readF(L"%sVAng", f)) uv->SetVAng(f, t);
  if (readF(L"%sWAng", f)) uv->SetWAng(f, t);
  if (readF(L"%sBlur", f)) uv->SetBlur(f, t);
  if (readF(L"%sBlurOffs", f)) uv->SetBlurOffs(f, t);
  if (readF(L"%sNoiseAmt", f)) uv->SetNoiseAmt(f, t);
  if (readF(L"%sNoiseSize", f)) uv->SetNoiseSize(f, t);
  if (readD(L"%sNoiseLev", i)) uv->SetNoiseLev(i, t);
  if (readF(L"%sNoisePhs", f)) uv->SetNoisePhs(f, t);
  if (readD(L"%sTextureTiling", i)) uv->SetTextureTiling(i);
  if (readD(L"%sMapChannel", i)) uv->SetMapChannel(i);
  if (readD(L"%sSymFlags", i)) uv->SetSymFlags(i);
  if (readD(L"%sHideMapBackFlag", i)) uv->SetHideMapBackFlag(i);
  if (readD(L"%sUVWSource", i)) uv->SetUVWSource(i);
  if (readD(L"%sAxis", i)) uv->SetAxis(i);
  if (readD(L"%sClipFlag", i)) uv->SetClipFlag(i);
  if (readD(L"%sNoize", i)) uv->SetFlag(16, i);
  if (readD(L"%sNoizeAni", i)) uv->SetFlag(32, i);
  return 1;
}
