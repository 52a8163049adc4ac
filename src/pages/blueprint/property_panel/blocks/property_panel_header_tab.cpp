#include "pages/blueprint/property_panel/blocks/property_panel_header_tab.h"

#include "kit/widgets/text_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kw {

PropertyPanelHeaderTab::PropertyPanelHeaderTab(const QString& label, KitAction<> onTap, QWidget* parent)
    : KitWidget(parent), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(kHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 0, 4, kUnderline);
  label_ = new TextWidget({.text = label,
                           .color = KitColorRole::secondaryText,
                           .size = 13,
                           .weight = QFont::Medium,
                           .maxLines = 1,
                           .softWrap = false,
                           .overflow = TextOverflow::ellipsis,
                           .textAlign = TextAlign::center},
                          this);
  column->addWidget(label_, 0, Qt::AlignCenter);
}

PropertyPanelHeaderTab::~PropertyPanelHeaderTab() = default;

void PropertyPanelHeaderTab::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  TextWidgetOptions options = label_->options();
  options.color = active ? KitColor(KitColorRole::strongText) : KitColor(KitColorRole::secondaryText);
  label_->setOptions(std::move(options));
  update();
}

QSize PropertyPanelHeaderTab::sizeHint() const { return {label_->sizeHint().width() + 8, kHeight}; }

void PropertyPanelHeaderTab::paintEvent(QPaintEvent*) {
  if (!active_) return;
  QPainter p(this);
  p.fillRect(QRect(0, height() - kUnderline, width(), kUnderline), color(KitColorRole::accent));
}

void PropertyPanelHeaderTab::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void PropertyPanelHeaderTab::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (tap) {
    const KitAction<> onTap = onTap_;
    onTap();
  }
}

}  // namespace kw
