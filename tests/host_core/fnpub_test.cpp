/*
 * Tests function publishing through a test object that exposes its stroke list as a mixin
 * interface, whose descriptor lists three functions by ID, name, return type and parameter types.
 * Calls reach the object either through Invoke, the dispatcher that reads its own arguments from
 * FPParams, or through Call and CallFPFunction, which the tests expect to refuse bad arguments
 * before the function runs. The fixture binds the interface descriptor to a registered class
 * descriptor, creates the zone by internal name and hands it three strokes that count their
 * deletions into one shared counter. Further tests cover descriptor ordering and duplicates,
 * binding to a class descriptor, and FPValue formatting and conversion.
 */
#include <gtest/gtest.h>

#include "ifnpub.h"
#include "test_objects.h"

namespace {

// An object with a stroke list published through a mixin, the way a plug-in declares one.
constexpr Interface_ID TEST_ZONE_INTERFACE(0x7E570001, 0x7E570002);
constexpr Class_ID TEST_ZONE_CLASS_ID(0x7E57, 0xF9);

// These IDs are shared by the descriptor below and the switch in Invoke, so the two must stay in
// step.
enum { kSetStroke = 0, kGetStrokeNum = 1, kGetStroke = 2 };

// FP_MIXIN makes IsMixin() true. setStroke's by-reference table type hands the callee the caller's
// own vector, which the dispatch test checks through seenTable.
FPInterfaceDesc testZoneInterfaceDesc(
    TEST_ZONE_INTERFACE, _T("TestZone"), 0, FP_MIXIN,
    {
        {kSetStroke, _T("setStroke"), TYPE_VOID, {{_T("strokes"), TYPE_REFTARG_TAB_BR}}},
        {kGetStrokeNum, _T("getStrokeNum"), TYPE_INT, {}},
        {kGetStroke, _T("getStroke"), TYPE_REFTARG, {{_T("index"), TYPE_INT}}},
    });

// Invoke maps each function ID onto one of the pure virtual methods and reads that function's
// arguments by position.
class TestZoneInterface : public FPMixinInterface {
 public:
  virtual void setStroke(std::vector<ReferenceTarget*>& strokes) = 0;
  virtual int getStrokeNum() = 0;
  virtual ReferenceTarget* getStroke(int index) = 0;

  FPInterfaceDesc* GetDesc() override { return &testZoneInterfaceDesc; }

  FPStatus Invoke(FunctionID fid, FPValue& result, FPParams* p) override {
    switch (fid) {
      case kSetStroke: {
        // A missing or unreadable table gives null, and the call then fails before setStroke runs,
        // so the list is left as it was.
        std::vector<ReferenceTarget*>* strokes = p->RefTargTab(0);
        if (!strokes) return FPS_FAIL;
        setStroke(*strokes);
        return FPS_OK;
      }
      case kGetStrokeNum:
        result = FPValue::OfInt(getStrokeNum());
        return FPS_OK;
      case kGetStroke: {
        int index = p->Int(0);
        // Failed() is checked after the read, so an index that could not be read as an integer,
        // such as a float, is never used.
        if (p->Failed()) return FPS_FAIL;
        // A null result from an index outside the list becomes a reference-target value that
        // formats as "undefined".
        result = FPValue::OfRefTarg(getStroke(index));
        return FPS_OK;
      }
      default:
        // The result is left untouched, so it stays void.
        return FPS_NO_SUCH_FUNCTION;
    }
  }
};

class TestZone : public ReferenceTarget, public TestZoneInterface {
 public:
  Class_ID ClassID() override { return TEST_ZONE_CLASS_ID; }
  // Both the interface's own ID and the generic mixin ID answer with the same mixin pointer. Any
  // other ID falls through to the base class, which gives null for an unknown one.
  BaseInterface* GetInterface(Interface_ID id) override {
    if (id == TEST_ZONE_INTERFACE || id == FP_MIXIN_INTERFACE_ID)
      return static_cast<TestZoneInterface*>(this);
    return ReferenceTarget::GetInterface(id);
  }

  // reference maker
  int NumRefs() override { return int(strokes_.size()); }
  // The bounds check is what makes getStroke give null for -1, 3 or 1000.
  RefTargetHandle GetReference(int i) override {
    return i >= 0 && i < NumRefs() ? strokes_[i] : nullptr;
  }

  // published functions
  void setStroke(std::vector<ReferenceTarget*>& strokes) override {
    // Only the address is kept, so the dispatch test can prove that the callee saw the caller's
    // own vector.
    seenTable = &strokes;
    // The old strokes stay held until the new list is in place: entries may only move.
    const std::vector<ReferenceTarget*> wanted = strokes;
    // Worked example: with old {s0, s1, s2} and new {s2, s0}, keeper holds all three while the
    // zone drops its references and takes s2 and s0 again. Deleting keeper then frees only s1, the
    // one stroke left with no holder, so deleted becomes 1.
    auto* keeper = new TestTarget(NumRefs());
    for (int i = 0; i < NumRefs(); ++i) keeper->ReplaceReference(i, strokes_[i]);
    for (int i = NumRefs() - 1; i >= 0; --i) DeleteReference(i);
    // Resizing first makes NumRefs() report the new count, because SetReference ignores any index
    // past the current size.
    strokes_.assign(wanted.size(), nullptr);
    for (int i = 0; i < NumRefs(); ++i) ReplaceReference(i, wanted[i]);
    // Releases the kept references. Strokes that are in the new list survive because the zone now
    // holds them.
    delete keeper;
  }
  int getStrokeNum() override { return NumRefs(); }
  ReferenceTarget* getStroke(int index) override { return GetReference(index); }

  // Not owned. It points at the table passed to the last setStroke call.
  const std::vector<ReferenceTarget*>* seenTable = nullptr;

 protected:
  // Writes outside the list are dropped. During the deletes above, each slot is set to null while
  // the vector keeps its size.
  void SetReference(int i, RefTargetHandle target) override {
    if (i >= 0 && i < NumRefs()) strokes_[i] = target;
  }

 private:
  std::vector<ReferenceTarget*> strokes_;
};

// Create builds a fresh TestZone. InternalName is the name the fixture asks the registry for.
class TestZoneClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return new TestZone(); }
  const TCHAR* ClassName() override { return _T("TestZone"); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return TEST_ZONE_CLASS_ID; }
  const TCHAR* Category() override { return _T(""); }
  const TCHAR* InternalName() override { return _T("Test_Zone"); }
};
// One global descriptor serves every fixture run, and the interface descriptor binds to it.
TestZoneClassDesc testZoneClassDesc;

// A zone holding three strokes, its class registered and its interface bound.
struct FunctionPublishing : testing::Test {
  void SetUp() override {
    // Binding takes effect only once (see the binding test), so repeating it in every SetUp leaves
    // one binding.
    testZoneInterfaceDesc.SetClassDesc(&testZoneClassDesc);
    GetClassRegistry().Add(&testZoneClassDesc);
    zone = static_cast<TestZone*>(GetClassRegistry().Create(_T("Test_Zone")));
    // A failed assertion in SetUp skips the test body.
    ASSERT_NE(zone, nullptr);
    // All three strokes count into the same counter, so deleted tells how many strokes were
    // released.
    strokes = {new TestTarget(0, &deleted), new TestTarget(0, &deleted),
               new TestTarget(0, &deleted)};
    // After this call the zone is the strokes' only holder. The fixture's vector keeps raw
    // pointers without holding references.
    zone->setStroke(strokes);
  }
  void TearDown() override {
    delete zone;
    GetClassRegistry().Remove(&testZoneClassDesc);
    // theHold is global, so records left by a test must not reach the next one.
    theHold.ClearUndoStack();
  }
  // The cast picks the mixin base out of the zone's two bases.
  FPInterface* Fn() { return static_cast<TestZoneInterface*>(zone); }

  TestZone* zone = nullptr;
  std::vector<ReferenceTarget*> strokes;
  int deleted = 0;
};

TEST_F(FunctionPublishing, ObjectAnswersItsMixinById) {
  BaseInterface* bi = zone->GetInterface(TEST_ZONE_INTERFACE);
  EXPECT_EQ(bi, static_cast<BaseInterface*>(static_cast<TestZoneInterface*>(zone)));
  EXPECT_EQ(zone->GetInterface(FP_MIXIN_INTERFACE_ID), bi);
  EXPECT_EQ(zone->GetInterface(Interface_ID(1, 2)), nullptr);
  ASSERT_NE(bi, nullptr);
  EXPECT_EQ(bi->GetID(), TEST_ZONE_INTERFACE);
  EXPECT_TRUE(bi->GetDesc()->IsMixin());
}

TEST_F(FunctionPublishing, DispatchesById) {
  FPParams none;
  FPValue result;
  // getStrokeNum takes no parameters, so an empty FPParams is enough.
  ASSERT_EQ(Fn()->Invoke(kGetStrokeNum, result, &none), FPS_OK);
  EXPECT_EQ(result.Type(), TYPE_INT);
  EXPECT_EQ(result.Int(), 3);

  std::vector<ReferenceTarget*> two = {strokes[2], strokes[0]};
  // The value stores the address of two, which must outlive the call.
  FPParams set{FPValue::OfRefTargTab(&two)};
  ASSERT_EQ(Fn()->Invoke(kSetStroke, result, &set), FPS_OK);
  EXPECT_EQ(zone->seenTable, &two) << "a table argument is the caller's own list";
  EXPECT_EQ(zone->getStrokeNum(), 2);
  EXPECT_EQ(deleted, 1) << "only the stroke left out is released";
}

TEST_F(FunctionPublishing, GetStrokeAnswersUndefinedOutsideTheList) {
  struct Case {
    int index;
    int stroke;  // -1: none
  } cases[] = {{-1, -1}, {0, 0}, {2, 2}, {3, -1}, {1000, -1}};
  for (const Case& c : cases) {
    FPParams args{FPValue::OfInt(c.index)};
    FPValue result;
    // Call takes the arguments by reference and checks them against the descriptor before
    // dispatching.
    ASSERT_EQ(Fn()->Call(kGetStroke, result, args), FPS_OK) << c.index;
    EXPECT_EQ(result.Type(), TYPE_REFTARG) << c.index;
    if (c.stroke < 0) {
      EXPECT_EQ(result.RefTarg(), nullptr) << c.index;
      EXPECT_EQ(result.Format(), MSTR(_T("undefined"))) << c.index;
    } else {
      EXPECT_EQ(result.RefTarg(), strokes[c.stroke]) << c.index;
    }
  }
}

TEST_F(FunctionPublishing, UnknownFunctionIdAnswersNoSuchFunction) {
  FPParams args;
  FPValue result;
  EXPECT_EQ(Fn()->Invoke(7, result, &args), FPS_NO_SUCH_FUNCTION);
  EXPECT_EQ(Fn()->Call(7, result, args), FPS_NO_SUCH_FUNCTION);
  // Neither route writes a result, and the checked call leaves the arguments marked as failed.
  EXPECT_TRUE(result.IsVoid());
  EXPECT_TRUE(args.Failed());
}

TEST_F(FunctionPublishing, MissingArgumentIsRefusedWithTheArrayError) {
  // This is the error raised when an argument is read by position past the end of an empty
  // FPParams.
  const MSTR expected = _T("Argument index out of bounds, passed into a MaxSDK::Array::operator[]");
  for (FunctionID fid : {kSetStroke, kGetStroke}) {
    // The dispatcher itself, reading past the end.
    FPParams direct;
    FPValue result;
    // Invoke reads argument 0 of an empty list, and the read fails with the array error.
    EXPECT_EQ(Fn()->Invoke(fid, result, &direct), FPS_FAIL) << fid;
    EXPECT_EQ(MSTR(direct.ErrorText()), expected) << fid;

    // The checked call refuses before the function runs.
    FPParams checked;
    EXPECT_EQ(Fn()->Call(fid, result, checked), FPS_FAIL) << fid;
    EXPECT_EQ(MSTR(checked.ErrorText()), expected) << fid;
    EXPECT_TRUE(result.IsVoid()) << fid;
  }
  // Both counts prove that no refused call reached setStroke.
  EXPECT_EQ(zone->getStrokeNum(), 3) << "no refused call touched the list";
  EXPECT_EQ(deleted, 0);
}

TEST_F(FunctionPublishing, FindsInterfaceAndFunctionByName) {
  EXPECT_EQ(testZoneClassDesc.GetInterface(_T("TestZone")), &testZoneInterfaceDesc);
  EXPECT_EQ(testZoneClassDesc.GetInterface(TEST_ZONE_INTERFACE), &testZoneInterfaceDesc);
  EXPECT_EQ(testZoneClassDesc.GetInterface(_T("Other")), nullptr);
  EXPECT_EQ(testZoneClassDesc.GetInterface(nullptr), nullptr);
  // Looking up by name gives the same mixin pointer as Fn().
  EXPECT_EQ(FindFPInterface(zone, _T("TestZone")), Fn());
  EXPECT_EQ(FindFPInterface(zone, _T("Other")), nullptr);

  std::vector<ReferenceTarget*> one = {strokes[1]};
  FPParams set{FPValue::OfRefTargTab(&one)};
  FPValue result;
  ASSERT_EQ(CallFPFunction(zone, _T("TestZone"), _T("setStroke"), result, set), FPS_OK)
      << set.ErrorText();
  EXPECT_TRUE(result.IsVoid());

  FPParams none;
  ASSERT_EQ(CallFPFunction(zone, _T("TestZone"), _T("getStrokeNum"), result, none), FPS_OK);
  EXPECT_EQ(result.Format(), MSTR(_T("1")));

  EXPECT_EQ(CallFPFunction(zone, _T("TestZone"), _T("getStrokes"), result, none),
            FPS_NO_SUCH_FUNCTION);
  // The error text names the missing function.
  EXPECT_NE(MSTR(none.ErrorText()).find(_T("getStrokes")), MSTR::npos) << none.ErrorText();
  // An unknown interface name and a null object both give FPS_FAIL rather than NO_SUCH_FUNCTION.
  EXPECT_EQ(CallFPFunction(zone, _T("Zone"), _T("getStrokeNum"), result, none), FPS_FAIL);
  EXPECT_EQ(CallFPFunction(nullptr, _T("TestZone"), _T("getStrokeNum"), result, none),
            FPS_FAIL);
  EXPECT_TRUE(none.Failed());
  // The same arguments in a call that works: the last failure's words go with it.
  ASSERT_EQ(CallFPFunction(zone, _T("TestZone"), _T("getStrokeNum"), result, none), FPS_OK);
  EXPECT_FALSE(none.Failed());
  EXPECT_EQ(MSTR(none.ErrorText()), MSTR()) << none.ErrorText();
}

TEST_F(FunctionPublishing, WrongArgumentsAreRefusedWithoutEffect) {
  // The FPValues keep pointers to nodes, empty and node, so these must outlive the cases.
  std::vector<INode*> nodes;
  std::vector<ReferenceTarget*> empty;
  auto* node = new INode();
  struct Case {
    const TCHAR* function;
    FPParams args;
    const TCHAR* complaint;  // part of the error text
  } cases[] = {
      {_T("getStroke"), {FPValue::OfFloat(1.0f)}, _T("integer expected, got float")},
      {_T("getStroke"), {FPValue::OfRefTargTab(&empty)}, _T("got table of reference targets")},
      {_T("getStroke"), {FPValue()}, _T("integer expected, got nothing")},
      {_T("setStroke"), {FPValue::OfInt(0)}, _T("table of reference targets expected")},
      {_T("setStroke"), {FPValue::OfNodeTab(&nodes)}, _T("got table of nodes")},
      {_T("setStroke"), {FPValue::OfNode(node)}, _T("got node")},
      {_T("setStroke"), {FPValue::OfRefTargTab(nullptr)}, _T("got undefined")},
      {_T("setStroke"), {FPValue::OfRefTargTab(&empty), FPValue::OfInt(1)}, _T("2 given")},
  };
  // The loop goes by non-const reference because each call writes its error text into c.args.
  for (Case& c : cases) {
    FPValue result;
    EXPECT_EQ(CallFPFunction(zone, _T("TestZone"), c.function, result, c.args), FPS_FAIL)
        << c.complaint;
    EXPECT_NE(MSTR(c.args.ErrorText()).find(c.complaint), MSTR::npos) << c.args.ErrorText();
    EXPECT_TRUE(result.IsVoid());
  }
  EXPECT_EQ(zone->getStrokeNum(), 3);
  EXPECT_EQ(deleted, 0);
  delete node;
}

TEST_F(FunctionPublishing, DispatcherReadingTheWrongTypeFails) {
  // Called directly, the dispatcher's own reading is the last line of defence.
  FPParams args{FPValue::OfFloat(1.0f)};
  FPValue result;
  EXPECT_EQ(Fn()->Invoke(kGetStroke, result, &args), FPS_FAIL);
  EXPECT_NE(MSTR(args.ErrorText()).find(_T("integer expected")), MSTR::npos)
      << args.ErrorText();
}

TEST_F(FunctionPublishing, IntegerArgumentsWidenWhereNothingIsLost) {
  FPParams args{FPValue::OfBool(true)};
  FPValue result;
  // OfBool(true) widens to the integer 1, so getStroke returns strokes[1].
  ASSERT_EQ(CallFPFunction(zone, _T("TestZone"), _T("getStroke"), result, args), FPS_OK);
  EXPECT_EQ(result.RefTarg(), strokes[1]);
}

// The second function with ID 9 ("again") is dropped, leaving three. GetFunction indexes by
// position, not ID. AppendFunction refuses a name already present and adds a new one at the end.
TEST(FPInterfaceDescTest, KeepsDeclarationOrderAndRefusesDuplicates) {
  FPInterfaceDesc desc(Interface_ID(0x7E57, 0x0D), _T("Ordered"), 0, 0,
                       {{1, _T("first"), TYPE_VOID, {}},
                        {9, _T("ninth"), TYPE_REFTARG, {}},
                        {5, _T("fifth"), TYPE_INTPTR,
                         {{_T("hwnd"), TYPE_HWND}, {_T("callback"), TYPE_INTPTR}}},
                        {9, _T("again"), TYPE_VOID, {}}});
  ASSERT_EQ(desc.NumFunctions(), 3);
  EXPECT_EQ(desc.GetFunction(1)->id, 9);
  EXPECT_EQ(desc.GetFunction(2)->id, 5);
  EXPECT_EQ(desc.GetFunction(3), nullptr);
  EXPECT_EQ(desc.FindFunction(_T("fifth"))->params[1].type, TYPE_INTPTR);
  EXPECT_EQ(desc.FindFunction(_T("again")), nullptr);
  EXPECT_FALSE(desc.AppendFunction({2, _T("first"), TYPE_VOID, {}}));
  EXPECT_TRUE(desc.AppendFunction({2, _T("second"), TYPE_INT, {}}));
  EXPECT_EQ(desc.GetFunction(3)->internalName, MSTR(_T("second")));
  EXPECT_FALSE(desc.IsMixin());
}

// The first binding wins, and a repeat or a null leaves it in place. The class descriptor lists
// the interface once.
TEST(FPInterfaceDescTest, BindingToAClassDescriptorHappensOnce) {
  TestZoneClassDesc cd;
  FPInterfaceDesc desc(Interface_ID(0x7E57, 0x0E), _T("Bound"), 0, FP_MIXIN);
  desc.SetClassDesc(&cd);
  desc.SetClassDesc(&cd);
  desc.SetClassDesc(nullptr);
  EXPECT_EQ(desc.GetClassDesc(), &cd);
  ASSERT_EQ(cd.NumInterfaces(), 1);
  EXPECT_EQ(cd.GetInterfaceAt(0), &desc);
}

// Null pointers format as "undefined". A node or material formats by its name, but the same
// material passed as a plain reference target gives "Standard". Tables are bracketed and
// comma-separated.
TEST(FPValueTest, Formats) {
  auto* node = new INode();
  node->SetName(_T("Box01"));
  auto* mtl = new StdMtl();
  mtl->SetName(_T("Toon"));
  std::vector<INode*> nodes = {node, nullptr};
  struct Case {
    FPValue value;
    const TCHAR* text;
  } cases[] = {
      {FPValue(), _T("")},
      {FPValue::OfInt(-4), _T("-4")},
      {FPValue::OfFloat(0.5f), _T("0.5")},
      {FPValue::OfBool(true), _T("true")},
      {FPValue::OfBool(false), _T("false")},
      {FPValue::OfTime(4800), _T("4800")},
      {FPValue::OfIntPtr(-1), _T("-1")},
      {FPValue::OfRefTarg(nullptr), _T("undefined")},
      {FPValue::OfNode(nullptr), _T("undefined")},
      {FPValue::OfMtl(nullptr), _T("undefined")},
      {FPValue::OfRefTargTab(nullptr), _T("undefined")},
      {FPValue::OfNode(node), _T("Box01")},
      {FPValue::OfMtl(mtl), _T("Toon")},
      {FPValue::OfRefTarg(mtl), _T("Standard")},
      {FPValue::OfNodeTab(&nodes), _T("[Box01, undefined]")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.Format(), MSTR(c.text)) << c.text;
  delete mtl;
  delete node;
}

TEST(FPValueTest, ConvertsOnlyWhereNothingIsLost) {
  auto* node = new INode();
  auto* plain = new TestTarget();
  std::vector<ReferenceTarget*> targets;
  struct Case {
    FPValue value;
    int type;
    bool converts;
  } cases[] = {
      {FPValue::OfInt(3), TYPE_FLOAT, true},
      {FPValue::OfInt(3), TYPE_TIMEVALUE, true},
      {FPValue::OfInt(3), TYPE_INTPTR, true},
      {FPValue::OfBool(true), TYPE_INT, true},
      {FPValue::OfFloat(3), TYPE_INT, false},
      {FPValue::OfFloat(3), TYPE_BOOL, false},
      {FPValue::OfRefTarg(node), TYPE_INODE, true},
      {FPValue::OfRefTarg(plain), TYPE_INODE, false},
      {FPValue::OfRefTarg(plain), TYPE_MTL, false},
      {FPValue::OfNode(node), TYPE_REFTARG, true},
      {FPValue::OfNode(node), TYPE_MTL, false},
      {FPValue(), TYPE_MTL, true},
      {FPValue::OfRefTargTab(&targets), TYPE_INODE_TAB, false},
      {FPValue::OfRefTargTab(&targets), TYPE_REFTARG_TAB_BR, true},
  };
  for (Case& c : cases) {
    // The type is captured first because a successful ConvertTo changes it.
    const int before = c.value.Type();
    EXPECT_EQ(c.value.ConvertTo(c.type), c.converts) << before << " to " << c.type;
    // A refused conversion leaves the type as it was. A successful one is compared against the
    // target's base type with only its table bit added back.
    EXPECT_EQ(c.value.Type(), c.converts ? BaseType(c.type) | (c.type & TYPE_TAB) : before);
  }
  // The typed getters convert on reading: an int reads as a float, and a reference target reads as
  // a node only when it is one.
  EXPECT_EQ(FPValue::OfInt(3).Float(), 3.0f);
  EXPECT_EQ(FPValue::OfRefTarg(node).Node(), node);
  EXPECT_EQ(FPValue::OfRefTarg(plain).Node(), nullptr);
  delete plain;
  delete node;
}

}  // namespace
