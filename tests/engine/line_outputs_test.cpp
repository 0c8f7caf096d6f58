/*
 * Tests the line render element, the file output effect and the element pixel helpers, from their
 * stored parameter blocks up to whole renders through the host's render sequence. The first tests
 * check single objects: which skip flags in LineDrawOptions follow from switches turned off, which
 * blocks each reference slot accepts, and how an element's pixels are copied, composited and
 * filled. The OutputsRender tests add elements and effects to the host's lists, render, and check
 * element bitmaps and the EPS or Illustrator files written. Objects are made through the class
 * registry and kept alive by a ReferenceHolder, whose references TearDown drops before clearing
 * the undo stack.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/line_draw_options.h"
#include "engine/line_pass.h"
#include "engine/output/file_output.h"
#include "engine/output/line_render_element.h"
#include "frame/module.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "host.h"
#include "lines/line_effect.h"
#include "read_file.h"
#include "resource.h"

namespace {

template <class T>
T* Make(SClass_ID sclass, const Class_ID& id) {
  // Creates through the registry and casts without checking, so the caller must pass the super
  // class and class ID that match T; the fixtures check the result is not null.
  return static_cast<T*>(GetClassRegistry().Create(sclass, id));
}

// A line switch of an output's block turned off, and the skip flag that must follow.
struct SwitchOff {
  // The parameter to turn off; for a table parameter such as the line-set switches, tab picks the
  // entry, otherwise it is 0.
  ParamID id;
  int tab;
  // Pointer to the LineDrawOptions member expected to become 1 when this switch is off.
  int LineDrawOptions::*flag;  // or null: a kind or line-set entry below
  // skipKind index expected raised; skipKind[0] is then expected raised as well, as the OR of the
  // entries.
  int kind;                    // skipKind entry, 0 none
  int lineset;                 // skipLinesetID entry, -1 none
};

// Turns each switch of block off alone: what options() answers then is base with that
// switch's skip flag raised. The switch goes back on after.
template <size_t N, class Options>
void ExpectSkipFlags(IParamBlock2* block, const SwitchOff (&cases)[N], const LineDrawOptions& base,
                     Options&& options) {
  // Cases are independent because each one sets its switch back to 1 at the end of the loop.
  for (const SwitchOff& c : cases) {
    SCOPED_TRACE(testing::Message() << "param " << c.id << " entry " << c.tab);
    // SetValue arguments are parameter, time 0, value 0 and table entry.
    ASSERT_TRUE(block->SetValue(c.id, 0, 0, c.tab));
    const LineDrawOptions o = options();
    LineDrawOptions want = base;
    if (c.flag) want.*(c.flag) = 1;
    // For example, kind 4 (the smooth switch) expects skipKind[4] and skipKind[0] both set to 1.
    if (c.kind) want.skipKind[c.kind] = want.skipKind[0] = 1;
    if (c.lineset >= 0) want.skipLinesetID[c.lineset] = 1;
    // A byte comparison of the whole struct, so any field other than the expected flag that
    // differs from base also fails, including receiver and reverseOrder.
    EXPECT_EQ(std::memcmp(&o, &want, sizeof o), 0);
    block->SetValue(c.id, 0, 1, c.tab);
  }
}

PixelRGBA16 Px(WORD r, WORD g, WORD b, WORD a) { return PixelRGBA16{r, g, b, a}; }

// Every pixel of the bitmap equals p.
::testing::AssertionResult AllPixels(const Bitmap* bm, const PixelRGBA16& p) {
  // A null or empty bitmap is a failure, so this also asserts that a bitmap exists.
  if (!bm || bm->IsEmpty()) return ::testing::AssertionFailure() << "no bitmap";
  const PixelRGBA16* s = bm->Storage();
  // Storage is read as one contiguous array of Width times Height pixels; the first mismatch is
  // reported with its index and channels.
  for (int i = 0; i < bm->Width() * bm->Height(); ++i)
    if (!(s[i] == p))
      return ::testing::AssertionFailure() << "pixel " << i << " is " << s[i].r << " " << s[i].g
                                           << " " << s[i].b << " " << s[i].a;
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------
// line render element

struct LineElementTest : testing::Test {
  void SetUp() override {
    element = Make<Zvr3LineRendElem>(RENDER_ELEMENT_CLASS_ID, ZVR3_LINE_REND_ELEM_CLASS_ID);
    ASSERT_NE(element, nullptr);
    // The holder keeps a reference on the element so it stays alive for the test; block 0 is the
    // element's parameter block.
    holder.SetRef(element);
    block = element->GetParamBlock(0);
    ASSERT_NE(block, nullptr);
  }
  void TearDown() override {
    // Dropping the holder's references releases the element; clearing the undo stack lets go of
    // anything the hold kept.
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  Zvr3LineRendElem* element = nullptr;
  IParamBlock2* block = nullptr;
  ReferenceHolder holder;
};

TEST_F(LineElementTest, FreshElementDrawsEverythingOverTransparentBlack) {
  EXPECT_EQ(MSTR(element->ElementName()), MSTR(GetString(IDS_CLASS_LINE_RENDER_ELEMENT)));
  EXPECT_TRUE(element->IsEnabled());
  EXPECT_TRUE(element->IsFilterEnabled());
  EXPECT_EQ(element->GetRenderBitmap(), nullptr);
  LineDrawOptions o = DefaultLineDrawOptions();
  // GetLineDrawOptions adds to the options it is given, so starting from the defaults with every
  // switch on must leave them unchanged.
  element->GetLineDrawOptions(0, o);
  const LineDrawOptions d = DefaultLineDrawOptions();
  EXPECT_EQ(std::memcmp(&o, &d, sizeof o), 0) << "every switch on sets no skip flag";
  // With the background switch off the colour is transparent black whatever colour is stored.
  const AColor bg = element->GetBackgroundColor(0);
  EXPECT_EQ(bg.r, 0.0f);
  EXPECT_EQ(bg.g, 0.0f);
  EXPECT_EQ(bg.b, 0.0f);
  EXPECT_EQ(bg.a, 0.0f);

  // Background on: the default colour is white, still transparent.
  block->SetValue(kLreBackgroundColorEnable, 0, 1);
  // Once enabled, the stored default colour is white with alpha 0, so only red and blue are
  // checked alongside alpha.
  const AColor white = element->GetBackgroundColor(0);
  EXPECT_EQ(white.r, 1.0f);
  EXPECT_EQ(white.b, 1.0f);
  EXPECT_EQ(white.a, 0.0f);
}

TEST_F(LineElementTest, SwitchesOffBecomeSkipFlags) {
  // Kinds 1 to 6 follow the switches outline, object, intersection, smooth, material ID and
  // normal; line-set entries 0, 2 and 7 cover both ends and the middle of the 8-entry table.
  const SwitchOff cases[] = {
      {kLreVisibleLineEnable, 0, &LineDrawOptions::skipVisible, 0, -1},
      {kLreHiddenLineEnable, 0, &LineDrawOptions::skipHidden, 0, -1},
      {kLreExLineEnable, 0, &LineDrawOptions::skipExLines, 0, -1},
      {kLreOutlineEnable, 0, nullptr, 1, -1},
      {kLreObjectEnable, 0, nullptr, 2, -1},
      {kLreIsectEnable, 0, nullptr, 3, -1},
      {kLreSmoothEnable, 0, nullptr, 4, -1},
      {kLreMatidEnable, 0, nullptr, 5, -1},
      {kLreNormalEnable, 0, nullptr, 6, -1},
      {kLreLinesetID, 0, nullptr, 0, 0},
      {kLreLinesetID, 2, nullptr, 0, 2},
      {kLreLinesetID, 7, nullptr, 0, 7},
  };
  // Each call starts from fresh defaults so only what the element writes shows up.
  ExpectSkipFlags(block, cases, DefaultLineDrawOptions(), [&] {
    LineDrawOptions o = DefaultLineDrawOptions();
    element->GetLineDrawOptions(0, o);
    return o;
  });

  // Entries 7 to 10 are the caller's, and entry 0 is their OR too; other fields stay.
  LineDrawOptions o = DefaultLineDrawOptions();
  // Entry 9 set by the caller must survive the call, and sizeScale shows that fields outside the
  // skip flags are left alone.
  o.skipKind[9] = 1;
  o.sizeScale = 3.0f;
  element->GetLineDrawOptions(0, o);
  EXPECT_EQ(o.skipKind[0], 1);
  EXPECT_EQ(o.skipKind[9], 1);
  EXPECT_EQ(o.sizeScale, 3.0f);
}

TEST_F(LineElementTest, HostOperationsGoThroughTheBlock) {
  element->SetEnabled(FALSE);
  element->SetFilterEnabled(FALSE);
  element->SetElementName(_T("Lines"));
  Bitmap bm(4, 3);
  element->SetRenderBitmap(&bm);
  EXPECT_EQ(block->GetInt(kElemEnabled), 0);
  EXPECT_EQ(block->GetInt(kElemFilterOn), 0);
  EXPECT_EQ(MSTR(block->GetStr(kElemElementName)), MSTR(_T("Lines")));
  EXPECT_EQ(block->GetBitmap(kElemBitmap), &bm);
  EXPECT_FALSE(element->IsEnabled());
  EXPECT_EQ(element->GetRenderBitmap(), &bm);

  // The element has a single reference, its block, which is also its only sub-anim; GetParamBlock
  // answers the block for any index, while lookup by ID answers it only for ID 0.
  EXPECT_EQ(element->NumRefs(), 1);
  EXPECT_EQ(element->SubAnim(0), block);
  EXPECT_EQ(element->SubAnim(1), nullptr);
  EXPECT_EQ(element->SubAnimName(0), MSTR(_T("Parameter")));
  EXPECT_EQ(element->SubAnimName(1), MSTR());
  EXPECT_EQ(element->GetParamBlock(5), block);
  EXPECT_EQ(element->GetParamBlockByID(0), block);
  EXPECT_EQ(element->GetParamBlockByID(1), nullptr);

  // The clone keeps the settings but not the image, which belongs to this element.
  block->SetValue(kLreLinesetID, 0, 0, 4);
  // Line-set entry 4 is off before cloning, so the copy must carry that value while owning a
  // separate block and no bitmap.
  RemapDir remap;
  auto* copy = static_cast<Zvr3LineRendElem*>(element->Clone(remap));
  ReferenceHolder keep;
  keep.SetRef(copy);
  ASSERT_NE(copy->GetParamBlock(0), block);
  EXPECT_EQ(MSTR(copy->ElementName()), MSTR(_T("Lines")));
  EXPECT_EQ(copy->GetParamBlock(0)->GetInt(kLreLinesetID, 0, 4), 0);
  EXPECT_EQ(copy->GetRenderBitmap(), nullptr);
  // The bitmap is a local of this test, so the element must not keep pointing at it after the test
  // returns.
  element->SetRenderBitmap(nullptr);

  // Reference 0 takes only this class's block.
  IParamBlock2* foreign = CreateParameterBlock2(GetZvr3FileoutDesc()->GetParamBlockDescByID(0), nullptr);
  keep.SetRef(foreign);
  element->ReplaceReference(0, foreign);
  EXPECT_EQ(element->GetReference(0), block);
  keep.SetNumRefs(0);
}

// Each of the file output's two slots takes only a block of its own kind: offered anything else
// (the other slot's block, an element's, an element), it refuses and keeps the block it had.
TEST(FileOutputSlots, TakeOnlyTheirOwnBlocks) {
  ReferenceHolder keep;
  // Two slots hold the file output and the element so both are released by SetNumRefs(0).
  keep.SetNumRefs(2);
  auto* fileout = Make<Zvr3Fileout>(RENDER_EFFECT_CLASS_ID, ZVR3_FILEOUT_CLASS_ID);
  auto* element = Make<Zvr3LineRendElem>(RENDER_ELEMENT_CLASS_ID, ZVR3_LINE_REND_ELEM_CLASS_ID);
  keep.ReplaceReference(0, fileout);
  keep.ReplaceReference(1, element);
  ReferenceTarget* main = fileout->GetReference(kFileoutRefMain);
  ReferenceTarget* line = fileout->GetReference(kFileoutRefLine);
  // Both slots must be filled with different blocks, otherwise the swap cases below would prove
  // nothing.
  ASSERT_TRUE(main && line && main != line);
  const struct {
    const char* what;
    int ref;
    ReferenceTarget* offered;
  } cases[] = {
      {"main <- the line switches' block", kFileoutRefMain, line},
      {"line switches <- the main block", kFileoutRefLine, main},
      {"main <- an element's block", kFileoutRefMain, element->GetReference(0)},
      {"line switches <- an element", kFileoutRefLine, element},
  };
  for (const auto& c : cases) {
    // Each refused offer must return REF_FAIL and leave the slot's block as it was.
    ReferenceTarget* before = fileout->GetReference(c.ref);
    EXPECT_EQ(fileout->ReplaceReference(c.ref, c.offered), REF_FAIL) << c.what;
    EXPECT_EQ(fileout->GetReference(c.ref), before) << c.what;
  }
  keep.SetNumRefs(0);
  theHold.ClearUndoStack();
}

// What scenes store: every block's ID and name, and each parameter's ID, internal name,
// type and table size. IDs never repeat within a block.
TEST(OutputParameterBlocks, IdsNamesAndTypesAsStored) {
  struct Param {
    ParamID id;
    const TCHAR* name;
    int type;
    int tab;
  };
  const std::vector<Param> switches = {
      {0, _T("visibleLineEnable"), TYPE_BOOL, 0}, {1, _T("hiddenLineEnable"), TYPE_BOOL, 0},
      {2, _T("exLineEnable"), TYPE_BOOL, 0},      {3, _T("outlineEnable"), TYPE_BOOL, 0},
      {4, _T("objectEnable"), TYPE_BOOL, 0},      {5, _T("isectEnable"), TYPE_BOOL, 0},
      {6, _T("smoothEnable"), TYPE_BOOL, 0},      {7, _T("matidEnable"), TYPE_BOOL, 0},
      {8, _T("normalEnable"), TYPE_BOOL, 0},      {9, _T("linesetID"), TYPE_BOOL_TAB, 8},
  };
  // The element's block is its six own parameters followed by the ten line switches with IDs
  // shifted by 6, so visibleLineEnable is 6 and linesetID is 15.
  std::vector<Param> element = {
      {0, _T("enabled"), TYPE_BOOL, 0},
      {1, _T("filterOn"), TYPE_BOOL, 0},
      {2, _T("elementName"), TYPE_STRING, 0},
      {3, _T("bitmap"), TYPE_BITMAP, 0},
      {4, _T("lineBackgroundColorEnable"), TYPE_BOOL, 0},
      {5, _T("lineBackgroundColor"), TYPE_RGBA, 0},
  };
  for (Param p : switches) {
    p.id = ParamID(p.id + 6);
    element.push_back(p);
  }
  struct Block {
    ClassDesc2* desc;
    BlockID id;
    const TCHAR* name;
    std::vector<Param> params;
  };
  const Block blocks[] = {
      {GetZvr3FileoutDesc(), 0, _T("zevrin3_fileout"),
       {{0, _T("fileType"), TYPE_INT, 0}, {1, _T("fileName"), TYPE_STRING, 0}}},
      {GetZvr3FileoutDesc(), 1, _T("zevrin3_fileout_line"), switches},
      {GetZvr3LineRendElemDesc(), 0, _T("Zevrin3 Line render element parameters"), element},
  };
  for (const Block& b : blocks) {
    SCOPED_TRACE(MSTR(b.name).data());
    ParamBlockDesc2* d = b.desc->GetParamBlockDescByID(b.id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(MSTR(d->InternalName()), MSTR(b.name));
    // Equal counts mean the block holds no parameters beyond those listed.
    ASSERT_EQ(d->Count(), int(b.params.size()));
    std::vector<ParamID> ids;
    // After sorting, adjacent_find finds two equal neighbours only if an ID repeats.
    for (int i = 0; i < d->Count(); ++i) ids.push_back(d->GetParamDefByIndex(i)->id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    for (const Param& p : b.params) {
      // Each listed parameter must exist under its ID with the stored internal name, type and
      // table size.
      const ParamDef* def = d->GetParamDef(p.id);
      ASSERT_NE(def, nullptr) << p.id;
      EXPECT_EQ(def->internalName, MSTR(p.name)) << p.id;
      EXPECT_EQ(def->type, p.type) << p.id;
      EXPECT_EQ(def->tabSize, p.tab) << p.id;
    }
  }
}

// The smallest shade context PostIllum needs, answering constants at time 0 with the normal along
// Z.
struct SampleContext : ShadeContext {
  BOOL InMtlEditor() override { return FALSE; }
  TimeValue CurTime() override { return 0; }
  Point3 P() override { return Point3(0, 0, 0); }
  Point3 Normal() override { return Point3(0, 0, 1); }
  Point3 UVW(int) override { return Point3(0, 0, 0); }
};

TEST_F(LineElementTest, SamplesLeaveTheSlotAlone) {
  SampleContext sc;
  // Two element value slots; the element writes to slot 1, which holds grey beforehand so any
  // write would show.
  sc.out.Reset(2);
  sc.out.elementVals[1] = AColor(0.5f, 0.5f, 0.5f, 1);
  element->SetShadeOutputIndex(1);
  IllumParams ip;
  element->PostIllum(sc, ip);
  EXPECT_EQ(sc.out.elementVals[1].r, 0.5f);
  // The base writes transparent black.
  element->BaseRenderElement::PostIllum(sc, ip);
  EXPECT_EQ(sc.out.elementVals[1].r, 0.0f);
  EXPECT_EQ(sc.out.elementVals[1].a, 0.0f);
  // Index -1 detaches the element from the shade output again.
  element->SetShadeOutputIndex(-1);
}

// ---------------------------------------------------------------------------------------
// element pixels

TEST(ElementPixels, CopyCompositeAndFill) {
  Bitmap out(3, 1), elem(3, 1);
  out.PutPixels(0, 0, 3, std::vector<PixelRGBA16>{Px(65535, 0, 0, 65535), Px(0, 65535, 0, 65535),
                                                  Px(0, 0, 65535, 32768)}.data());
  // The copy takes each output pixel's colour and sets alpha 0, whatever the output's alpha was.
  CopyRenderOutputToElement(&out, &elem);
  PixelRGBA16 got[3];
  elem.GetPixels(0, 0, 3, got);
  EXPECT_EQ(got[0], Px(65535, 0, 0, 0));
  EXPECT_EQ(got[1], Px(0, 65535, 0, 0));
  EXPECT_EQ(got[2], Px(0, 0, 65535, 0));

  // Lines drawn over the copy: pixel 0 untouched (a 0), pixel 1 fully covered, pixel 2 a
  // quarter covered by black over the output's blue.
  std::vector<PixelRGBA16> drawn = {Px(65535, 0, 0, 0), Px(1000, 2000, 3000, 65535),
                                    Px(0, 0, 49151, 16384)};
  elem.PutPixels(0, 0, 3, drawn.data());
  const AColor bg(1.0f, 0.5f, 0.25f, 0.0f);
  // Where the drawn alpha is 0 the pixel becomes the background; where it is full the drawn pixel
  // stays; in between the output colour is swapped for the background in proportion to 1 minus
  // alpha.
  CompositeElementBackground(&out, &elem, bg);
  elem.GetPixels(0, 0, 3, got);
  // 0.5 and 0.25 of 65535 are 32767.5 and 16383.75, truncated to 32767 and 16383.
  EXPECT_EQ(got[0], Px(65535, 32767, 16383, 0)) << "background, truncated";
  EXPECT_EQ(got[1], Px(1000, 2000, 3000, 65535)) << "a full cover stays";
  // e + (bg - s) (1 - a) with a = 16384 / 65535.
  const float a = 16384 / 65535.0f;
  auto ch = [&](float e, float b, float s) {
    // Clamped to [0, 1] before scaling so an out-of-range mix cannot wrap around in the WORD; with
    // a near 0.25, red gives 0.75, about 49151, and blue 0.75 + (0.25 - 1) times 0.75, about
    // 0.1875.
    return WORD(std::min(1.0f, std::max(0.0f, e + (b - s) * (1 - a))) * 65535.0f);
  };
  EXPECT_EQ(got[2].r, ch(0, 1.0f, 0));
  EXPECT_EQ(got[2].g, ch(0, 0.5f, 0));
  EXPECT_EQ(got[2].b, ch(49151 / 65535.0f, 0.25f, 1.0f));
  // Alpha keeps the drawn coverage.
  EXPECT_EQ(got[2].a, 16384);

  // Fill sets every pixel to the colour, alpha 0 included.
  FillElementBackground(&elem, AColor(0, 1, 0, 0));
  EXPECT_TRUE(AllPixels(&elem, Px(0, 65535, 0, 0)));

  // Another size: neither the copy nor the composite touch the element.
  Bitmap other(2, 2);
  // A 2 by 2 element against a 3 by 1 output: size mismatch makes both calls leave the pixels as
  // filled.
  other.Fill(Px(7, 7, 7, 7));
  CopyRenderOutputToElement(&out, &other);
  CompositeElementBackground(&out, &other, bg);
  EXPECT_TRUE(AllPixels(&other, Px(7, 7, 7, 7)));
}

// ---------------------------------------------------------------------------------------
// the line pass and the file output in the host's render sequence

// A fresh file name stem in the temporary folder.
std::wstring TempStem(const wchar_t* stem) {
  // The process ID and a counter that grows with each call keep names apart across calls and
  // across test processes.
  static int serial = 0;
  wchar_t dir[MAX_PATH];
  // GetTempPathW returns the folder with its trailing backslash, so the stem is appended directly.
  GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir) + stem + std::to_wstring(GetCurrentProcessId()) + L"_" +
         std::to_wstring(++serial);
}

// The file with its CR LF line ends made LF; empty when missing. The file is removed.
std::string TakeFile(const std::wstring& path, bool* present = nullptr) {
  bool opened = false;
  const std::string raw = ReadFileBytes(path, &opened);
  if (present) *present = opened;
  // The file is deleted once read so a later render or run cannot find a stale copy.
  if (opened) _wremove(path.c_str());
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    // A CR is dropped only when an LF follows it; a lone CR is kept.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i];
  }
  return text;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

#ifdef UNICODE
MSTR ToText(const std::wstring& w) { return w; }
#else
// Without UNICODE the wide name is converted through the ANSI code page into a 2048-character
// buffer.
MSTR ToText(const std::wstring& w) {
  char buf[2048];
  WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, buf, sizeof buf, nullptr, nullptr);
  return buf;
}
#endif

struct OutputsRender : testing::Test {
  void SetUp() override {
    // The scene, effect list and element manager are emptied so objects from an earlier test do
    // not take part in the render.
    GetCOREInterface()->ResetScene();
    GetRenderEffectList()->Clear();
    GetRenderElementMgr()->Clear();
    SetRenderEffectsOn(true);
    settings.width = 16;
    settings.height = 12;
    settings.background = Color(0.25f, 0.5f, 1.0f);
    // One thread and a fixed 16 by 12 size with a known background colour.
    settings.threads = 1;
  }
  void TearDown() override {
    GetRenderEffectList()->Clear();
    GetRenderElementMgr()->Clear();
    SetRenderEffectsOn(true);
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  Zvr3LineRendElem* AddElement() {
    auto* e = Make<Zvr3LineRendElem>(RENDER_ELEMENT_CLASS_ID, ZVR3_LINE_REND_ELEM_CLASS_ID);
    // The element is handed to the host's element manager, which the fixture clears in TearDown.
    GetRenderElementMgr()->AddRenderElement(e);
    return e;
  }
  Zvr3Line* AddLineEffect() {
    auto* e = Make<Zvr3Line>(RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID);
    GetRenderEffectList()->Add(e);
    return e;
  }
  Zvr3Fileout* AddFileout(const std::wstring& name, int type) {
    auto* e = Make<Zvr3Fileout>(RENDER_EFFECT_CLASS_ID, ZVR3_FILEOUT_CLASS_ID);
    // Block 0 holds the file name and type; the line switches are in block 1.
    e->GetParamBlock(0)->SetValue(kFoFileName, 0, ToText(name).c_str());
    e->GetParamBlock(0)->SetValue(kFoFileType, 0, type);
    GetRenderEffectList()->Add(e);
    return e;
  }
  bool Render(std::vector<TimeValue> frames = {0}) {
    std::string error;
    // Reports the renderer's error text when it fails, and returns the result so callers can stop
    // at once.
    const bool ok = RenderFrames(settings, frames, nullptr, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  RenderSettings settings;
  ReferenceHolder holder;
};

TEST_F(OutputsRender, ElementWithoutActiveLineEffectGetsItsBackgroundOnly) {
  Zvr3LineRendElem* element = AddElement();
  // Background on and red, so the element should show red with alpha 0 where nothing was drawn.
  element->GetParamBlock(0)->SetValue(kLreBackgroundColorEnable, 0, 1);
  element->GetParamBlock(0)->SetValue(kLreBackgroundColor, 0, Color(1, 0, 0));
  Zvr3LineRendElem* off = AddElement();
  // A disabled element stays in the list so the render must skip it.
  off->SetEnabled(FALSE);
  // A line effect switched off in the effect list is not collected.
  Zvr3Line* line = AddLineEffect();
  // The line effect is in the list but inactive, so the pass finds no line effect.
  GetRenderEffectList()->SetActive(GetRenderEffectList()->Find(line), false);
  ASSERT_TRUE(Render());
  EXPECT_TRUE(AllPixels(element->GetRenderBitmap(), Px(65535, 0, 0, 0)));

  // Render effects off: the element keeps what the renderer left in it.
  SetRenderEffectsOn(false);
  // With effects off, the element keeps the transparent black the renderer left, not the red
  // background.
  ASSERT_TRUE(Render());
  EXPECT_TRUE(AllPixels(element->GetRenderBitmap(), Px(0, 0, 0, 0)));
  SetRenderEffectsOn(true);

  // Before any plug-in object exists the pass does nothing.
  const int created = PluginObjectCreated;
  // With the counter at 0 the pass does nothing; the old value is put back right after so later
  // renders behave as before.
  PluginObjectCreated = 0;
  ASSERT_TRUE(Render());
  PluginObjectCreated = created;
  EXPECT_TRUE(AllPixels(element->GetRenderBitmap(), Px(0, 0, 0, 0)));
}

TEST_F(OutputsRender, ElementWithActiveLineEffectShowsBackgroundWhereNoLineIs) {
  Zvr3LineRendElem* element = AddElement();
  AddLineEffect();
  ASSERT_TRUE(Render());
  // The output copy went under the background everywhere nothing was drawn.
  EXPECT_TRUE(AllPixels(element->GetRenderBitmap(), Px(0, 0, 0, 0)));
  element->GetParamBlock(0)->SetValue(kLreBackgroundColorEnable, 0, 1);
  ASSERT_TRUE(Render());
  // With the background enabled and still the default, the element shows white at alpha 0.
  EXPECT_TRUE(AllPixels(element->GetRenderBitmap(), Px(65535, 65535, 65535, 0)));
}

TEST_F(OutputsRender, FileOutputOptionsFollowItsSwitches) {
  Zvr3Fileout* out = AddFileout(L"", 0);
  IParamBlock2* lines = out->GetParamBlock(1);
  // o is not set to the defaults first, so the equality shows the file output fills every field
  // itself rather than adding to what it is given.
  LineDrawOptions o;
  out->GetLineDrawOptions(0, o);
  LineDrawOptions want = DefaultLineDrawOptions();
  // The file output differs from the defaults only by drawing in reverse order and naming itself
  // as the receiver.
  want.reverseOrder = 1;
  want.receiver = out;
  EXPECT_EQ(std::memcmp(&o, &want, sizeof o), 0);

  lines->SetValue(kFoHiddenLineEnable, 0, 0);
  lines->SetValue(kFoExLineEnable, 0, 0);  // never read
  lines->SetValue(kFoSmoothEnable, 0, 0);
  lines->SetValue(kFoLinesetID, 0, 0, 2);
  out->GetLineDrawOptions(0, o);
  want.skipHidden = 1;
  // Smooth is kind 4, which also raises entry 0.
  want.skipKind[4] = want.skipKind[0] = 1;
  want.skipLinesetID[2] = 1;
  EXPECT_EQ(std::memcmp(&o, &want, sizeof o), 0);
  // Reference slot 2 is empty; the line switches block is found by ID 1.
  EXPECT_EQ(out->GetReference(2), nullptr);
  EXPECT_EQ(out->GetParamBlockByID(1), lines);
}

TEST_F(OutputsRender, FileOutputSwitchesOffBecomeSkipFlags) {
  Zvr3Fileout* out = AddFileout(L"", 0);
  const SwitchOff cases[] = {
      {kFoVisibleLineEnable, 0, &LineDrawOptions::skipVisible, 0, -1},
      {kFoHiddenLineEnable, 0, &LineDrawOptions::skipHidden, 0, -1},
      {kFoExLineEnable, 0, nullptr, 0, -1},  // kept, never read
      {kFoOutlineEnable, 0, nullptr, 1, -1},
      {kFoObjectEnable, 0, nullptr, 2, -1},
      {kFoIsectEnable, 0, nullptr, 3, -1},
      {kFoSmoothEnable, 0, nullptr, 4, -1},
      {kFoMatidEnable, 0, nullptr, 5, -1},
      {kFoNormalEnable, 0, nullptr, 6, -1},
      {kFoLinesetID, 0, nullptr, 0, 0},
      {kFoLinesetID, 5, nullptr, 0, 5},
      {kFoLinesetID, 7, nullptr, 0, 7},
  };
  LineDrawOptions base = DefaultLineDrawOptions();
  base.reverseOrder = 1;
  // Base matches what the file output answers with every switch on.
  base.receiver = out;
  ExpectSkipFlags(out->GetParamBlock(1), cases, base, [&] {
    LineDrawOptions o;
    out->GetLineDrawOptions(0, o);
    return o;
  });
}

TEST_F(OutputsRender, FileOutputWritesOneFilePerFrameInItsFlavour) {
  AddLineEffect();
  const std::wstring eps = TempStem(L"zvr_fo_eps_"), ai = TempStem(L"zvr_fo_ai_");
  AddFileout(eps + L".eps", kFileTypeEPS);
  AddFileout(ai + L".eps", kFileTypeIllustrator);
  settings.width = 640;
  settings.height = 480;
  // With an empty scene no lines are drawn, so each file holds only its header, the clip rectangle
  // and the join and cap settings.
  settings.supersample = 1;
  ASSERT_TRUE(Render());
  // The plain EPS flavour: bounding box at the render size, a flip to put the origin at the top
  // left, then the clip to the whole image.
  EXPECT_EQ(TakeFile(eps + L".eps"),
            "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 640 480\n"
            "/m {moveto} def\n/l {lineto} def\n/h {closepath} def\n/W {clip} def\n/n {newpath} def\n"
            "/d {setdash} def\n/w {setlinewidth} def\n/j {setlinejoin} def\n/J {setlinecap} def\n"
            "/S {stroke} def\n/_t {translate} def\n/_s {scale} def\n/_c {setrgbcolor} def\n"
            "0 480 _t\n1 -1 _s\nn\n0 0 m\n640 0 l\n640 480 l\n0 480 l\nh\nW\n1 j\n1 J\n%%EOF\n");
  const std::string layered = TakeFile(ai + L".eps");
  // The Illustrator flavour carries its own header lines with the art size and template box for
  // 640 by 480, and its body between the prolog end and the page trailer.
  EXPECT_NE(layered.find("\n%AI3_TemplateBox: 320.5 239.5 320.5 239.5\n%AI5_ArtSize: 640 480\n"),
            std::string::npos)
      << layered;
  EXPECT_NE(layered.find("%%EndProlog\n1 j\n1 J\n%%PageTrailer\n"), std::string::npos) << layered;

  // Several frames: the frame number goes before the extension.
  const int tpf = GetCOREInterface()->GetTicksPerFrame();
  settings.width = 8;
  settings.height = 6;
  // Three frames, one negative and one past four digits, to check how the frame number is written.
  ASSERT_TRUE(Render({12 * tpf, -3 * tpf, 12345 * tpf}));
  // Frame numbers are padded to four characters with the minus sign counted among them, and a
  // longer number is written whole.
  for (const wchar_t* frame : {L"0012", L"-003", L"12345"}) {
    bool present = false;
    TakeFile(eps + frame + L".eps", &present);
    EXPECT_TRUE(present) << frame;
    TakeFile(ai + frame + L".eps", &present);
    EXPECT_TRUE(present) << frame;
  }
  // With several frames rendered, no file without a frame number appears.
  EXPECT_FALSE(Exists(eps + L".eps"));
}

TEST_F(OutputsRender, FileOutputWritesNothingWithoutAUsableNameOrType) {
  AddLineEffect();
  const std::wstring stem = TempStem(L"zvr_fo_none_");
  Zvr3Fileout* bad = AddFileout(stem + L"_type.eps", kFileTypeEPS);
  // A value outside the list (a damaged file or a script) is ignored.
  bad->GetParamBlock(0)->SetValue(kFoFileType, 0, 2);
  Zvr3Fileout* inactive = AddFileout(stem + L"_off.eps", kFileTypeEPS);
  // The inactive effect is not applied, so its file must not appear.
  GetRenderEffectList()->SetActive(GetRenderEffectList()->Find(inactive), false);
  AddFileout(L"", kFileTypeEPS);
  // A name too long to be held whole.
  AddFileout(stem + std::wstring(1100, L'x') + L".eps", kFileTypeEPS);
  ASSERT_TRUE(Render());
  // The unknown type stays stored as 2 after the render rather than being changed to a known one.
  ASSERT_EQ(bad->GetParamBlock(0)->GetInt(kFoFileType), 2);
  EXPECT_FALSE(Exists(stem + L"_type.eps"));
  EXPECT_FALSE(Exists(stem + L"_off.eps"));
  // Nor without a render context.
  Zvr3Fileout* direct = AddFileout(stem + L"_direct.eps", kFileTypeEPS);
  // Apply called with no render context must write nothing.
  direct->Apply(0, nullptr, nullptr, nullptr);
  EXPECT_FALSE(Exists(stem + L"_direct.eps"));
}

}  // namespace
