// Host-internal: the descriptor of each of the host's own classes, and their registration.
#pragma once

#include "classdesc.h"

class HostClassDesc : public ClassDesc2 {
 public:
  using Make = Animatable* (*)();
  HostClassDesc(SClass_ID sclass, Class_ID id, const TCHAR* name, const TCHAR* internal,
                Make make, bool isPublic = true)
      : sclass_(sclass), id_(id), name_(name), internal_(internal), make_(make),
        public_(isPublic) {}
  int IsPublic() override { return public_; }
  void* Create(BOOL) override { return make_(); }
  const TCHAR* ClassName() override { return name_; }
  SClass_ID SuperClassID() override { return sclass_; }
  Class_ID ClassID() override { return id_; }
  const TCHAR* Category() override { return _T(""); }
  const TCHAR* InternalName() override { return internal_; }

 private:
  SClass_ID sclass_;
  Class_ID id_;
  const TCHAR* name_;
  const TCHAR* internal_;
  Make make_;
  bool public_;
};

template <class T>
Animatable* MakeHostObject() {
  return new T();
}

// Each adds its file's classes to the registry when the registry is first made.
void RegisterHostClasses(ClassRegistry& registry);       // mtl.cpp
void RegisterHostMapClasses(ClassRegistry& registry);    // hostmaps.cpp
void RegisterAnimationClasses(ClassRegistry& registry);  // paramblock.cpp
void RegisterNodeClass(ClassRegistry& registry);         // inode.cpp
