// Every plug-in class against the table of the parameters it stores.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "host.h"
#include "iparamb2.h"
#include "registration_table.h"
#include "stored_params_table.h"

namespace {

// Copies each wide character of the host string into a plain char; used only to make failure
// messages readable, so characters outside the char range need not come through intact.
std::string Narrow(const MSTR& s) { return std::string(s.begin(), s.end()); }

// Turns a parameter type code into a word so that a type mismatch reports both the found and the
// expected type readably; any code not in the switch reads as "other".
const char* TypeName(int type) {
  switch (type) {
    case TYPE_FLOAT: return "float";
    case TYPE_INT: return "int";
    case TYPE_RGBA: return "colour";
    case TYPE_POINT3: return "point";
    case TYPE_BOOL: return "bool";
    case TYPE_PCNT_FRAC: return "percent";
    case TYPE_WORLD: return "world";
    case TYPE_STRING: return "string";
    case TYPE_FILENAME: return "file name";
    case TYPE_INODE: return "node";
    case TYPE_FRGBA: return "colour with alpha";
    case TYPE_TEXMAP: return "map";
    case TYPE_MTL: return "material";
    case TYPE_REFTARG: return "reference target";
    case TYPE_BITMAP: return "bitmap";
    case TYPE_FLOAT_TAB: return "float table";
    case TYPE_INT_TAB: return "int table";
    case TYPE_POINT3_TAB: return "point table";
    case TYPE_BOOL_TAB: return "bool table";
    case TYPE_INODE_TAB: return "node table";
    case TYPE_MTL_TAB: return "material table";
    case TYPE_REFTARG_TAB: return "reference target table";
    default: return "other";
  }
}

// Checks the table against the code in both directions. Every listed block and parameter must
// exist with the listed name and type, and the counts compared at the block and class level make
// anything declared in code but missing from the table fail too.
TEST(StoredParameters, EveryClassDeclaresItsTable) {
  for (const ExpectedClass& c : kExpectedClasses) {
    auto* cd = dynamic_cast<ClassDesc2*>(GetClassRegistry().Find(c.superclass, c.id));
    ASSERT_NE(cd, nullptr) << c.name;
    // Number of table blocks for this class, compared at the end with the descriptor's block count
    // so an undeclared extra block is caught.
    int blocks = 0;
    for (const StoredBlock& b : kStoredBlocks) {
      if (std::strcmp(b.cls, c.name) != 0) continue;
      ++blocks;
      ParamBlockDesc2* desc = cd->GetParamBlockDescByID(b.id);
      ASSERT_NE(desc, nullptr) << c.name << " block " << b.id;
      EXPECT_EQ(MSTR(desc->InternalName()), MSTR(b.name)) << c.name << " block " << b.id;
      // Counted the same way: a parameter present in the descriptor but absent from the table
      // leaves this below Count() and fails the comparison below.
      int params = 0;
      for (const StoredParam& p : kStoredParams) {
        if (std::strcmp(p.cls, c.name) != 0 || p.block != b.id) continue;
        ++params;
        const std::string where = std::string(c.name) + " block " + std::to_string(b.id) + " " +
                                  Narrow(p.name) + " (id " + std::to_string(p.id) + ")";
        ParamDef* d = desc->GetParamDef(p.id);
        ASSERT_NE(d, nullptr) << where;
        EXPECT_EQ(d->internalName, MSTR(p.name)) << where << " is " << Narrow(d->internalName);
        EXPECT_EQ(d->type, p.type) << where << " is a " << TypeName(d->type) << ", not a " << TypeName(p.type);
      }
      EXPECT_EQ(desc->Count(), params) << c.name << " block " << b.id;
      // No two parameters of a block share an id.
      std::set<ParamID> ids;
      // A repeated id collapses in the set, so a set smaller than Count() means two indices map to
      // one id.
      for (int i = 0; i < desc->Count(); ++i) ids.insert(desc->IndexToId(i));
      EXPECT_EQ(int(ids.size()), desc->Count()) << c.name << " block " << b.id << " repeats an id";
    }
    EXPECT_EQ(cd->NumParamBlockDescs(), blocks) << c.name;
  }
}

}  // namespace
