#pragma once

#include "pages/window/blueprint_trade_mount/widgets/mount_labeled_row.h"

namespace kw::detail {

// The author row: the label "author" and the text, white, at most three
// lines, at the label's top set a pixel lower.
class MountPlainTextRow : public MountLabeledRow {
  Q_OBJECT
 public:
  static constexpr int kTextOffset = 1;

  explicit MountPlainTextRow(const QString& text, QWidget* parent = nullptr);

  void setText(const QString& text);
  TextWidget* text() const { return text_; }

 private:
  TextWidget* text_ = nullptr;
};

}  // namespace kw::detail
