#ifndef ZOR_TEX_GROUP_STACK_H
#define ZOR_TEX_GROUP_STACK_H

// The stack of open groups of one pass. The first five records live inside the stack; deeper
// ones are allocated as they open and freed as they close, so ordinary markup never allocates
// here and nesting depth is limited only by memory. Records are linked through `parent`.

namespace zortex {

template <class Group>
class TexGroupStack {
 public:
  static constexpr int kInlineGroups = 5;

  TexGroupStack() = default;
  TexGroupStack(const TexGroupStack&) = delete;
  TexGroupStack& operator=(const TexGroupStack&) = delete;
  ~TexGroupStack() { clear(); }

  Group* top() const { return top_; }
  int depth() const { return depth_; }

  // A new innermost record whose parent is the previous one; every other field is the caller's.
  Group& push() {
    Group* group = depth_ < kInlineGroups ? &inline_[depth_] : new Group();
    ++depth_;
    group->parent = top_;
    top_ = group;
    return *group;
  }

  void pop() {
    Group* closing = top_;
    top_ = closing->parent;
    if (depth_ > kInlineGroups) delete closing;
    --depth_;
  }

  void clear() {
    while (top_ != nullptr) pop();
    depth_ = 0;
  }

 private:
  Group inline_[kInlineGroups];
  Group* top_ = nullptr;
  int depth_ = 0;
};

}  // namespace zortex

#endif
