#include "pages/main/home/data_list/widgets/futures_open_order_type_tabs.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_color.h"
#include "kit/style/screen_colors.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kw {

namespace {

const QColor kSelectedFill = KitColor(KitColorRole::raised).resolve();
const QColor kSelectedBorder = KitColor(KitColorRole::track).resolve();
const QColor kIdleBorder(kOrderTypeTabLine);
const QColor kIdleText = KitColor(KitColorRole::secondaryText).resolve();
const QColor kDivider(kOrderTypeTabLine);

QFont chipFont() {
  QFont font;
  font.setPixelSize(static_cast<int>(FuturesOpenOrderTypeTabs::kTextSize));
  return font;
}

}  // namespace

class FuturesOpenOrderTypeTabs::Chip : public QWidget {
 public:
  Chip(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }
  void setState(const QString& label, bool selected) {
    if (label == label_ && selected == selected_) return;
    label_ = label;
    selected_ = selected;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(selected_ ? kSelectedBorder : kIdleBorder, 1));
    p.setBrush(selected_ ? QBrush(kSelectedFill) : Qt::NoBrush);
    p.drawRoundedRect(box, 4, 4);
    p.setFont(chipFont());
    p.setPen(selected_ ? KitColor(KitColorRole::strongText).resolve() : kIdleText);
    const QRectF textBox = QRectF(rect()).adjusted(6, 0, -6, 0);
    const QString shown = QFontMetricsF(p.font()).elidedText(kw::tr(label_), Qt::ElideRight, textBox.width());
    p.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, shown);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
  QString label_;
  bool selected_ = false;
};

FuturesOpenOrderTypeTabs::FuturesOpenOrderTypeTabs(int selected, std::function<void(int)> onSelect,
                                                   const QStringList& labels, QWidget* parent)
    : QWidget(parent), onSelect_(std::move(onSelect)) {
  setFixedWidth(kWidth);
  setState(selected, labels);
}

QWidget* FuturesOpenOrderTypeTabs::chipAt(int index) const {
  return index >= 0 && index < chipCount() ? chips_[static_cast<size_t>(index)] : nullptr;
}

void FuturesOpenOrderTypeTabs::setState(int selected, const QStringList& labels) {
  selected_ = selected;
  labels_ = labels;
  const int count = static_cast<int>(labels_.size());
  while (chipCount() > count) {
    delete chips_.back();
    chips_.pop_back();
  }
  while (chipCount() < count) {
    const int index = chipCount();
    auto* chip = new Chip(
        [this, index] {
          if (onSelect_) onSelect_(index);
        },
        this);
    chip->show();
    chips_.push_back(chip);
  }
  for (int i = 0; i < count; ++i) chips_[static_cast<size_t>(i)]->setState(labels_[i], i == selected_);
  layOutChips();
}

void FuturesOpenOrderTypeTabs::layOutChips() {
  // The divider takes the last pixel column.
  const int chipWidth = std::max(0, width() - 2 * kInset - 1);
  int y = kInset;
  for (Chip* chip : chips_) {
    chip->setGeometry(kInset, y, chipWidth, kChipHeight);
    y += kChipHeight + kChipSpacing;
  }
}

void FuturesOpenOrderTypeTabs::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOutChips();
}

void FuturesOpenOrderTypeTabs::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(width() - 1, 0, 1, height()), kDivider);
}

}  // namespace kw
