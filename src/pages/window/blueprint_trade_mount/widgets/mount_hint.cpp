/*
 * Draws a rounded, bordered box behind a text of at most three lines. The height follows from the
 * width: the text is measured at the width left between the paddings, and resizeEvent() places it
 * by the same sums.
 */
#include "pages/window/blueprint_trade_mount/widgets/mount_hint.h"

#include "kit/widgets/text_widget.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_labeled_row.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kw::detail {

MountHint::MountHint(const QString& text, QWidget* parent) : KitWidget(parent) {
  setObjectName(QStringLiteral("mountHint"));
  setHeightForWidth(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // A translation key is shown translated; a translated text as it is.
  text_ = new TextWidget({.text = text,
                          .color = KitColorRole::secondaryText,
                          .size = MountLabeledRow::kLabelSize,
                          .maxLines = 3,
                          .overflow = TextOverflow::ellipsis},
                         this);
}

void MountHint::setText(const QString& text) {
  if (text_->sourceText() == text) return;
  text_->setSourceText(text);
  // Another text may wrap to another number of lines, so the layout has to ask for the height
  // again.
  updateGeometry();
}

int MountHint::resizeGetHeight(int width) const {
  // At a width of 200 the text is measured at 176 and the box is 20 taller than it; a width under
  // 24 measures the text at 0.
  return 2 * kPaddingY + text_->resizeGetHeight(std::max(0, width - 2 * kPaddingX));
}

QSize MountHint::sizeHint() const { return {200, resizeGetHeight(200)}; }

void MountHint::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  // The half-pixel inset keeps the 1 pixel border wholly inside the widget.
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  painter.fillPath(box, color(KitColorRole::panelBackground));
  painter.strokePath(box, QPen(color(KitColorRole::frameBorder), 1));
}

void MountHint::resizeEvent(QResizeEvent*) {
  const int w = std::max(0, width() - 2 * kPaddingX);
  text_->setGeometry(kPaddingX, kPaddingY, w, text_->resizeGetHeight(w));
}

}  // namespace kw::detail
