// The stroke-map tests' fixture.
#pragma once

#include <gtest/gtest.h>

#include "frame/reference_holder.h"
#include "hold.h"
#include "materials/maps/stroke_map.h"

// A fresh stroke map held for each test; the undo stack is emptied after it.
struct StrokeMapTest : testing::Test {
  void SetUp() override {
    map = new Zvr3Stroke();
    holder.SetRef(map);
  }
  void TearDown() override {
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  ReferenceHolder holder;
  Zvr3Stroke* map = nullptr;
};
