#ifndef ZOR_TEX_PACKAGE_LIST_H
#define ZOR_TEX_PACKAGE_LIST_H

// The drawing package under construction: positioned text runs, each with its own font and
// colour, already aligned and rotated about the caller's anchor. The list is released with the
// builder unless it is handed out.

#include <cstddef>
#include <memory>

#include "tex/group_state.h"
#include "tex/rotation.h"
#include "tex/text_ops.h"
#include "zortex/package.h"

namespace zortex {

// Releases a whole list, item by item in list order, so long lists need no deep call stack.
template <class CharT, class String>
void destroyTexPackage(TexPackageTemplate<CharT, String>* item) {
  while (item != nullptr) {
    TexPackageTemplate<CharT, String>* next = item->next;
    if (item->ownsText && item->text != nullptr) delete[] item->text;
    delete item->fontInfo;
    delete item;
    item = next;
  }
}

template <class CharT, class String>
class TexPackageList {
 public:
  using Package = TexPackageTemplate<CharT, String>;
  using FontInfo = FontInfoTemplate<CharT, String>;

  // `fontNameText` is working storage for the font names of the items.
  TexPackageList(TexRotation rotation, TexPoint origin, String& fontNameText)
      : rotation_(rotation), origin_(origin), fontNameText_(fontNameText) {}
  TexPackageList(const TexPackageList&) = delete;
  TexPackageList& operator=(const TexPackageList&) = delete;
  ~TexPackageList() { clear(); }

  // The one place where text becomes a package item: runs and literal lines alike. With
  // `copyText` false the item refers to `text` itself.
  void append(const TexGroupState<CharT>& group, const CharT* text, std::size_t length,
              bool copyText) {
    std::unique_ptr<Package> item(new Package());
    std::unique_ptr<FontInfo> fontInfo(new FontInfo());
    fontNameText_.assign(group.fontName, TexTextOps<CharT>::length(group.fontName));
    fontInfo->setName(fontNameText_);
    fontInfo->setSize(static_cast<double>(group.pointSize));
    fontInfo->setWeight(group.weight);
    fontInfo->setAngle(group.angle);
    if (copyText) {
      CharT* copy = new CharT[length + 1];
      for (std::size_t i = 0; i < length; ++i) copy[i] = text[i];
      copy[length] = CharT(0);
      item->text = copy;
      item->ownsText = true;
    } else {
      item->text = const_cast<CharT*>(text);
      item->ownsText = false;
    }
    item->fontInfo = fontInfo.release();
    item->reserved = 0;
    item->red = group.red;
    item->green = group.green;
    item->blue = group.blue;
    item->hasColor = group.hasColor;
    const TexPoint at = rotatedPosition(rotation_, origin_, group.penX, group.baseline);
    item->x = at.x;
    item->y = at.y;
    item->next = nullptr;

    Package* appended = item.release();
    if (last_ != nullptr) {
      last_->next = appended;
    } else {
      first_ = appended;
    }
    last_ = appended;
  }

  // Hands the list out; the builder is empty afterwards.
  Package* release() {
    Package* first = first_;
    first_ = last_ = nullptr;
    return first;
  }

  void clear() { destroyTexPackage(release()); }

 private:
  TexRotation rotation_;
  TexPoint origin_;
  String& fontNameText_;
  Package* first_ = nullptr;
  Package* last_ = nullptr;
};

}  // namespace zortex

#endif
