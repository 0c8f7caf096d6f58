// The materials and maps whose own state lives in their references store only their base
// data (name, effects channel), in a chunk of its own, and pass over any other chunk.
#include <gtest/gtest.h>

#include <string>

#include "frame/reference_holder.h"
#include "host.h"
#include "isave.h"
#include "materials/maps/stroke_map.h"
#include "materials/toon/mtl_ex.h"

namespace {

struct BaseDataOwner {
  const char* what;
  SClass_ID superClass;
  Class_ID id;
};
const BaseDataOwner kOwners[] = {
    {"advanced settings material", MATERIAL_CLASS_ID, ZVR3_MTLEX_CLASS_ID},
    {"stroke map", TEXMAP_CLASS_ID, ZVR3_STROKE_CLASS_ID},
};

// The base chunk holding only an effects channel, after and maybe before chunks of no meaning.
std::string BaseAmongOthers(unsigned channel, bool chunkAfter) {
  MemSave out;
  out.BeginChunk(0x2000);
  out.WriteValue(int(3));
  out.EndChunk();
  out.BeginChunk(0x1000);
  out.WriteValue(channel);
  out.EndChunk();
  if (chunkAfter) {
    out.BeginChunk(0x3000);
    out.EndChunk();
  }
  return out.Bytes();
}

TEST(BaseDataChunk, SavedAloneAndFoundAmongOtherChunks) {
  for (const BaseDataOwner& o : kOwners) {
    SCOPED_TRACE(o.what);
    auto* owner = dynamic_cast<MtlBase*>(GetClassRegistry().Create(o.superClass, o.id));
    ASSERT_NE(owner, nullptr);
    ReferenceHolder keep;
    keep.SetRef(owner);

    MemSave save;
    ASSERT_EQ(owner->Save(&save), IO_OK);
    ASSERT_TRUE(save.Balanced());
    {
      MemLoad load(save.Bytes());
      ASSERT_EQ(load.OpenChunk(), IO_OK);
      EXPECT_EQ(load.CurChunkID(), 0x1000);
      load.CloseChunk();
      EXPECT_EQ(load.OpenChunk(), IO_END);
    }

    for (bool chunkAfter : {false, true}) {
      const unsigned channel = chunkAfter ? 5 : 2;
      MemLoad load(BaseAmongOthers(channel, chunkAfter));
      EXPECT_EQ(owner->Load(&load), IO_OK);
      EXPECT_EQ(owner->GetGBufID(), channel) << "chunk after: " << chunkAfter;
    }

    // A damaged base chunk ends the load with its status.
    MemSave damaged;
    damaged.BeginChunk(0x1000);
    damaged.EndChunk();
    MemLoad bad(damaged.Bytes());
    EXPECT_NE(owner->Load(&bad), IO_OK);
    EXPECT_EQ(owner->GetGBufID(), 5u) << "a damaged chunk loses nothing";
  }
  theHold.ClearUndoStack();
}

}  // namespace
