#ifndef ZOR_TEX_FONT_TRACKER_H
#define ZOR_TEX_FONT_TRACKER_H

// Keeps the metrics object's font in step with the innermost group, lazily: a change is only
// noted, and the font is handed over just before the next character needs it, so a group that
// emits nothing never reaches the metrics object.

#include "tex/group_state.h"
#include "tex/pass_storage.h"
#include "tex/text_ops.h"
#include "zortex/collaborators.h"

namespace zortex {

template <class CharT, class String>
class TexFontTracker {
 public:
  TexFontTracker(AbstractFontMetricsTemplate<CharT, String>* metrics,
                 TexPassStorage<CharT, String>& storage)
      : metrics_(metrics), storage_(storage) {}

  void changed() { dirty_ = true; }

  void apply(const TexGroupState<CharT>& group) {
    if (!dirty_) return;
    dirty_ = false;
    String& name = storage_.fontNameText;
    name.assign(group.fontName, TexTextOps<CharT>::length(group.fontName));
    FontInfoTemplate<CharT, String>& font = storage_.currentFont;
    font.setName(name);
    font.setSize(static_cast<double>(group.pointSize));
    font.setWeight(group.weight);
    font.setAngle(group.angle);
    metrics_->setFont(&font);
  }

 private:
  AbstractFontMetricsTemplate<CharT, String>* metrics_;
  TexPassStorage<CharT, String>& storage_;
  bool dirty_ = true;
};

}  // namespace zortex

#endif
