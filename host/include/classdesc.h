// Class descriptors: how the host learns of a plug-in class and creates its objects.
#pragma once

#include "ref.h"
#include <vector>

class ParamBlockDesc2;
class FPInterfaceDesc;

class HOSTAPI ClassDesc {
 public:
  virtual ~ClassDesc();
  virtual int IsPublic() = 0;
  // A new object of the class; loading is true while a scene file is read.
  virtual void* Create(BOOL loading = FALSE) = 0;
  virtual const TCHAR* ClassName() = 0;
  virtual SClass_ID SuperClassID() = 0;
  virtual Class_ID ClassID() = 0;
  virtual const TCHAR* Category() = 0;
};

// The descriptor every plug-in class of this host derives from. It also carries the
// class's parameter-block descriptors and function-publishing interfaces.
class HOSTAPI ClassDesc2 : public ClassDesc {
 public:
  // Name used by scripts and scene files; never translated.
  virtual const TCHAR* InternalName() { return nullptr; }
  // The module that holds the class's resources.
  virtual HINSTANCE HInstance() { return nullptr; }

  // parameter-block descriptors, in the order they were bound
  void AddParamBlockDesc(ParamBlockDesc2* pbd);
  int NumParamBlockDescs() const { return int(blockDescs_.size()); }
  ParamBlockDesc2* GetParamBlockDesc(int i) const;
  ParamBlockDesc2* GetParamBlockDescByID(short id) const;
  // Makes the auto-constructed blocks of a new object and puts each in the owner's
  // reference the block descriptor names.
  void MakeAutoParamBlocks(ReferenceMaker* owner);
  // Puts the owner's auto-constructed blocks back to their defaults.
  void Reset(ReferenceMaker* owner, bool onlyResetFlagged = false);

  // function-publishing interfaces, in the order they were bound
  void AddInterface(FPInterfaceDesc* fpd);
  int NumInterfaces() const { return int(interfaces_.size()); }
  FPInterfaceDesc* GetInterfaceAt(int i) const;
  FPInterfaceDesc* GetInterface(Interface_ID id) const;
  FPInterfaceDesc* GetInterface(const TCHAR* name) const;

 private:
  std::vector<ParamBlockDesc2*> blockDescs_;
  std::vector<FPInterfaceDesc*> interfaces_;
};

// The host's directory of classes: the host's own and every loaded module's.
class HOSTAPI ClassRegistry {
 public:
  // Adds a descriptor; a second descriptor for the same (superclass, class ID) is refused.
  bool Add(ClassDesc* desc);
  void Remove(ClassDesc* desc);
  int Count() const { return int(descs_.size()); }
  ClassDesc* Get(int i) const;
  ClassDesc* Find(SClass_ID sclass, const Class_ID& id) const;
  // Only descriptors of ClassDesc2 carry internal names.
  ClassDesc2* FindByInternalName(const TCHAR* name) const;

  // A new object, or null when the class is unknown or its descriptor creates nothing.
  Animatable* Create(SClass_ID sclass, const Class_ID& id, bool loading = false) const;
  Animatable* Create(const TCHAR* internalName, bool loading = false) const;

 private:
  friend HOSTAPI ClassRegistry& GetClassRegistry();
  ClassRegistry() = default;
  std::vector<ClassDesc*> descs_;
};

// The host's registry, made on first use; it starts out with the host's own classes.
HOSTAPI ClassRegistry& GetClassRegistry();
