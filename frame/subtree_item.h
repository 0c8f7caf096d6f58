// A tree node that owns its data and its children: first child, siblings both ways, parent.
#pragma once

#include <vector>

template <class T>
class SubtreeItem {
 public:
  explicit SubtreeItem(T* data = nullptr) : data(data) {}
  SubtreeItem(const SubtreeItem&) = delete;
  SubtreeItem& operator=(const SubtreeItem&) = delete;

  // Unlinks itself and frees its children and its data.
  virtual ~SubtreeItem() {
    DeleteChildren();
    Unlink();
    delete data;
  }

  // Puts node (unlinked) right after this one, under the same parent.
  virtual void InsertAfter(SubtreeItem* node) {
    node->parent = parent;
    node->prev = this;
    node->next = next;
    if (next) next->prev = node;
    next = node;
  }

  virtual void Unlink() {
    if (parent && parent->firstChild == this) parent->firstChild = next;
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    parent = next = prev = nullptr;
  }

  // child (unlinked) becomes the first child.
  virtual void AddChild(SubtreeItem* child) {
    child->parent = this;
    child->prev = nullptr;
    child->next = firstChild;
    if (firstChild) firstChild->prev = child;
    firstChild = child;
  }

  virtual void DeleteChildren() {
    while (firstChild) delete firstChild;
  }

  // Pre-order: first child, else next sibling, else the next sibling of the nearest ancestor
  // that has one.
  virtual SubtreeItem* NextPreOrder() const {
    if (firstChild) return firstChild;
    for (const SubtreeItem* n = this; n; n = n->parent)
      if (n->next) return n->next;
    return nullptr;
  }

  // Sorts every level below this node; comesAfter(a, b) says a belongs after b. A plain
  // exchange sort, so equal entries may change places as they always have.
  template <class ComesAfter>
  void SortChildren(ComesAfter comesAfter) {
    std::vector<SubtreeItem*> children;
    for (SubtreeItem* c = firstChild; c; c = c->next) children.push_back(c);
    const size_t n = children.size();
    for (size_t j = 0; j + 1 < n; ++j)
      for (size_t k = j + 1; k < n; ++k)
        if (comesAfter(children[j], children[k])) std::swap(children[j], children[k]);
    SubtreeItem* before = nullptr;
    for (SubtreeItem* c : children) {
      c->prev = before;
      c->next = nullptr;
      if (before)
        before->next = c;
      else
        firstChild = c;
      before = c;
    }
    for (SubtreeItem* c : children) c->SortChildren(comesAfter);
  }

  virtual int NumChildren() const {
    int n = 0;
    for (const SubtreeItem* c = firstChild; c; c = c->next) ++n;
    return n;
  }

  // The number of ancestors.
  virtual int Depth() const {
    int d = 0;
    for (const SubtreeItem* p = parent; p; p = p->parent) ++d;
    return d;
  }

  T* data;
  SubtreeItem* parent = nullptr;
  SubtreeItem* firstChild = nullptr;
  SubtreeItem* next = nullptr;
  SubtreeItem* prev = nullptr;
};
