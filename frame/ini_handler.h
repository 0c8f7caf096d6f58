// Access to one ini file of the settings folder, with the text form of every kind of value.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

#include "classid.h"
#include "hmath.h"

class INode;
class IParamBlock2;
class ParamBlockDesc2;
class ICurve;
struct CurvePoint;
class StdUVGen;

// Decides per parameter id whether a parameter is written and read; 0 leaves it out.
using ParamIdFilter = int (*)(short id);

// Formats with the runtime's conventions, where "%s" takes a wide text in a wide format.
std::wstring FormatWide(const wchar_t* format, ...);

class IniHandler {
 public:
  // Longest path including the terminator.
  static constexpr int kMaxPath = 1024;
  // Buffer size of the typed readers.
  static constexpr int kValueSize = 128;
  // Buffer size of ReadName.
  static constexpr int kNameSize = 256;
  // Settings, preset and line-set files larger than this are refused: no real one comes
  // near it, and a damaged one must not take the process's memory or time.
  static constexpr long long kMaxFileBytes = 64ll << 20;

  IniHandler() = default;
  // folder + file (file begins with a backslash); empty when either is null or empty.
  IniHandler(const wchar_t* folder, const wchar_t* file);
  virtual ~IniHandler() = default;

  // Non-zero on success.
  virtual int WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value);
  // Non-zero when a non-empty value was found; the buffer always ends terminated.
  virtual int ReadString(const wchar_t* section, const wchar_t* key, wchar_t* buffer, int size);

  // Writes between BeginWrites and the matching EndWrites are kept and reach the file at
  // the outermost EndWrites, one read and one write per section: the profile functions
  // rewrite the whole file for every key, so a curve of a thousand points written key by
  // key took half a minute. Reads in between still see the file as it was. EndWrites
  // answers 0 when a section could not be written.
  void BeginWrites() { ++batchDepth_; }
  virtual int EndWrites();
  bool Batching() const { return batchDepth_ > 0; }
  // The times the file was rewritten through this handler.
  int FileWrites() const { return fileWrites_; }

  // Null or a path of kMaxPath characters or more gives the empty path, on which reads
  // find nothing and writes fail.
  void SetPath(const wchar_t* path);
  const wchar_t* GetPath() const { return path_; }

  // Typed readers: 1 and the value set when the value is present and every field of its
  // form parses; else 0 and the value kept. Numbers that are not finite (nan, inf, or too
  // large for a float) are damage and read as missing.
  int ReadFloat(const wchar_t* section, const wchar_t* key, float& value);
  int ReadInt(const wchar_t* section, const wchar_t* key, int& value);
  int ReadSClassID(const wchar_t* section, SClass_ID& id);
  // Key "Name" into a buffer of kNameSize characters.
  int ReadName(const wchar_t* section, wchar_t* buffer);
  static int ParseColor(const wchar_t* text, Color& color);
  static int ParseClassID(const wchar_t* text, Class_ID& id);
  // The scene node of that name, null when there is none; always 1.
  static int GetNodeByName(const wchar_t* name, INode*& node);

  // "%f", or more digits where six decimals would not read back as the same float;
  // values that are not finite are written as "nan", "inf" or "-inf", which read as missing.
  static std::wstring FormatFloat(float value);
  int WriteFloat(const wchar_t* section, const wchar_t* key, float value);
  int WriteInt(const wchar_t* section, const wchar_t* key, int value);
  int WriteColor(const wchar_t* section, const wchar_t* key, const Color& color);
  int WriteSClassID(const wchar_t* section, SClass_ID id);
  int WriteClassID(const wchar_t* section, const Class_ID& id);
  // A null node writes nothing and answers 1, so an older value of the key stays.
  int WriteNodeName(const wchar_t* section, const wchar_t* key, INode* node);

  // Integer and boolean tables as "K_tabnum" and "K_tab0", "K_tab1" ... at the current time.
  int WriteIntTab(const wchar_t* section, const wchar_t* key, IParamBlock2* block, short id);
  int ReadIntTab(const wchar_t* section, const wchar_t* key, IParamBlock2* block, short id);

  // Whole blocks: floats, integers, booleans, colours, nodes and integer and boolean tables,
  // each under prefix + internal name. Reading answers 1 only when every value was there.
  void WriteParamBlock(const wchar_t* section, IParamBlock2* block, ParamIdFilter filter,
                       const wchar_t* prefix);
  int ReadParamBlock(const wchar_t* section, IParamBlock2* block, ParamIdFilter filter,
                     const wchar_t* prefix);
  // Values found under the bare internal names become the descriptor's defaults (all three).
  void ReadParamDefaults(const wchar_t* section, ParamBlockDesc2* desc);
  void ReadTargetDefaults(const wchar_t* section, IParamBlock2* block);

  // A curve's points as "Pnum", "P0px" ... "P0f". Reading takes the whole curve or nothing:
  // 0, with the curve as it was, when a key is missing or a value damaged. A curve read
  // is one change of the curve (one undo record inside a hold).
  void WriteCurve(const wchar_t* section, ICurve* curve, const wchar_t* prefix);
  int ReadCurve(const wchar_t* section, ICurve* curve, const wchar_t* prefix);
  // The points ReadCurve would apply; 0, with points untouched, where it would fail.
  int ReadCurvePoints(const wchar_t* section, const wchar_t* prefix,
                      std::vector<CurvePoint>& points);

  // Texture-coordinate settings, always in the UV preset file whatever handler is called,
  // under "StdUV_". With no file set, writing answers 0 and reading finds nothing.
  int WriteUVGen(const wchar_t* section, StdUVGen* uvgen);
  int ReadUVGen(const wchar_t* section, StdUVGen* uvgen);
  // The stroke map's preset list, which sets itself here when the module loads: it is the
  // only keeper of these settings, and it lives above this layer.
  static void SetUVGenFile(IniHandler* file);

 private:
  // A WriteString kept for EndWrites; no key removes the section, no value the key.
  struct PendingWrite {
    std::wstring section;
    bool hasKey;
    std::wstring key;
    bool hasValue;
    std::wstring value;
  };
  int WriteSection(const wchar_t* file, const std::wstring& section,
                   const std::vector<PendingWrite>& writes);

  wchar_t path_[kMaxPath] = {};
  int batchDepth_ = 0;
  int fileWrites_ = 0;
  std::vector<PendingWrite> pending_;
};

// BeginWrites and EndWrites of a handler for a scope.
class IniWriteBatch {
 public:
  explicit IniWriteBatch(IniHandler& ini) : ini_(ini) { ini_.BeginWrites(); }
  ~IniWriteBatch() { ini_.EndWrites(); }
  IniWriteBatch(const IniWriteBatch&) = delete;
  IniWriteBatch& operator=(const IniWriteBatch&) = delete;

 private:
  IniHandler& ini_;
};

// The plug-in wide settings file, "<settings folder>\zevrin3.ini"; read only.
class ZevrinIni : public IniHandler {
 public:
  ZevrinIni();
};
