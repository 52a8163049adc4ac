/*
 * Lays out a fixed label column and one control beside it. place() does the positioning, on a
 * resize and after a new control or label placement; those two changes also call updateGeometry(),
 * since the wanted height may differ.
 */
#include "pages/window/blueprint_trade_mount/widgets/mount_labeled_row.h"

#include "kit/widgets/text_widget.h"

#include <algorithm>

namespace kw::detail {

MountLabeledRow::MountLabeledRow(const QString& labelKey, LabelPlacement placement, QWidget* parent)
    : KitWidget(parent), placement_(placement) {
  setHeightForWidth(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  label_ = new TextWidget({.text = labelKey, .color = KitColorRole::secondaryText, .size = kLabelSize}, this);
  label_->setObjectName(QStringLiteral("mountRowLabel"));
}

void MountLabeledRow::setControl(QWidget* control) {
  if (control_ == control) return;
  // Deferred, so that a control replaced from inside its own signal lives until that call has
  // returned.
  if (control_) control_->deleteLater();
  control_ = control;
  if (control_) {
    control_->setParent(this);
    // Changing a widget's parent hides it, so it must be shown again.
    control_->show();
  }
  updateGeometry();
  place();
}

void MountLabeledRow::setLabelKey(const QString& labelKey) {
  if (label_->sourceText() != labelKey) label_->setSourceText(labelKey);
}

void MountLabeledRow::setLabelPlacement(LabelPlacement placement) {
  if (assign(placement_, placement)) {
    updateGeometry();
    place();
  }
}

int MountLabeledRow::controlHeight(int width) const {
  if (!control_) return 0;
  return control_->hasHeightForWidth() ? control_->heightForWidth(width) : control_->sizeHint().height();
}

int MountLabeledRow::resizeGetHeight(int width) const {
  const int control = controlHeight(std::max(0, width - kLabelWidth));
  // A centred label adds nothing to the height; place() cuts it to the row instead.
  if (!placement_.top) return control;
  return std::max(control, placement_.offset + label_->resizeGetHeight(kLabelWidth));
}

QSize MountLabeledRow::sizeHint() const {
  const int w = kLabelWidth + (control_ ? control_->sizeHint().width() : 0);
  return {w, resizeGetHeight(w)};
}

void MountLabeledRow::resizeEvent(QResizeEvent*) { place(); }

void MountLabeledRow::place() {
  const int rowHeight = height();
  const int wanted = label_->resizeGetHeight(kLabelWidth);
  if (placement_.top) {
    label_->setGeometry(0, placement_.offset, kLabelWidth, std::clamp(wanted, 0, rowHeight - placement_.offset));
  } else {
    const int h = std::min(wanted, rowHeight);
    // A label 14 high in a row of 34 starts at 10.
    label_->setGeometry(0, (rowHeight - h) / 2, kLabelWidth, h);
  }
  if (control_) {
    const int w = std::max(0, width() - kLabelWidth);
    // In a row taller than the control needs, the control keeps its own height and stays at the
    // top.
    control_->setGeometry(kLabelWidth, 0, w, std::min(controlHeight(w), rowHeight));
  }
}

}  // namespace kw::detail
