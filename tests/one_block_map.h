// A texture map whose one parameter block is its reference 0: the smallest owner of a block
// with a rollout, for the rollout tests.
#pragma once

#include "iparamb2.h"
#include "mtl.h"

class OneBlockMap : public Texmap {
 public:
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block : nullptr; }
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) block = static_cast<IParamBlock2*>(t);
  }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override { return id == 0 ? block : nullptr; }

  IParamBlock2* block = nullptr;
};
