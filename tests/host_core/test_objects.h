// Small reference targets and makers that record what the host does to them, and a maker's
// save and load through a chunk of its own.
#pragma once

#include <string>
#include <vector>

#include "host.h"
#include "isave.h"

// A target with n reference slots that counts its deletions and messages.
class TestTarget : public ReferenceTarget {
 public:
  explicit TestTarget(int slots = 0, int* deletions = nullptr)
      : refs_(slots, nullptr), deletions_(deletions) {}
  ~TestTarget() override {
    if (deletions_) ++*deletions_;
  }
  Class_ID ClassID() override { return Class_ID(0x7E57, 1); }

  int NumRefs() override { return int(refs_.size()); }
  RefTargetHandle GetReference(int i) override {
    return i >= 0 && i < int(refs_.size()) ? refs_[i] : nullptr;
  }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle target, PartID& part,
                             RefMessage message, bool) override {
    messages.push_back({target, message});
    return stopMessages ? REF_STOP : REF_SUCCEED;
  }
  void RefDeleted() override { ++refDeleted; }
  void RefDeletedUndoRedo() override { ++refDeletedUndoRedo; }

  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new TestTarget(NumRefs(), deletions_);
    copy->value = value;
    for (int i = 0; i < NumRefs(); ++i) copy->ReplaceReference(i, remap.CloneRef(refs_[i]));
    BaseClone(this, copy, remap);
    return copy;
  }

  struct Message {
    ReferenceTarget* from;
    RefMessage message;
  };
  std::vector<Message> messages;
  int refDeleted = 0;
  int refDeletedUndoRedo = 0;
  bool stopMessages = false;
  int value = 0;

 protected:
  void SetReference(int i, RefTargetHandle target) override {
    if (i >= 0 && i < int(refs_.size())) refs_[i] = target;
  }

 private:
  std::vector<ReferenceTarget*> refs_;
  int* deletions_;
};

// What maker saves, in a chunk of its own as a scene file holds it.
inline std::string SavedBytes(ReferenceMaker* maker) {
  MemSave save;
  save.BeginChunk(1);
  const IOResult saved = maker->Save(&save);
  save.EndChunk();
  return saved == IO_OK ? save.Bytes() : std::string();
}

// Loads such bytes into maker.
inline IOResult LoadInto(ReferenceMaker* maker, const std::string& bytes) {
  MemLoad load(bytes);
  return load.OpenChunk() == IO_OK ? maker->Load(&load) : IO_ERROR;
}
