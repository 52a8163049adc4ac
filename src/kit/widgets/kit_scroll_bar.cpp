#include "kit/widgets/kit_scroll_bar.h"

#include "kit/style/kit_color.h"

#include <QScrollArea>
#include <QScrollBar>

namespace kw {

void styleKitScrollBar(QScrollBar* bar, const QColor& thumb, const KitScrollBarLook& look) {
  if (!bar) return;
  bar->setStyleSheet(
      QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: %2; }"
                     "QScrollBar::handle:vertical { background: %3; border-radius: %4px; min-height: 24px; }"
                     "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                     "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
          .arg(look.width)
          .arg(look.margin, thumb.name(QColor::HexArgb))
          .arg(look.radius));
}

namespace {

QScrollArea* newFramelessVerticalScrollArea(QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return scroll;
}

}  // namespace

QScrollArea* newKitVerticalScrollArea(QWidget* parent) {
  QScrollArea* scroll = newFramelessVerticalScrollArea(parent);
  scroll->setStyleSheet(QStringLiteral("background: transparent;"));
  styleKitScrollBar(scroll->verticalScrollBar(), KitColor(KitColorRole::raised).resolve(), {});
  return scroll;
}

QScrollArea* newKitVerticalListArea(QWidget* parent, QWidget* content) {
  QScrollArea* scroll = newFramelessVerticalScrollArea(parent);
  setKitTransparentContent(scroll, content);
  styleKitScrollBar(scroll->verticalScrollBar(), KitColor(KitColorRole::raised).resolve(), {});
  return scroll;
}

void setKitTransparentContent(QScrollArea* scroll, QWidget* content) {
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  content->setAutoFillBackground(false);  // setWidget turned it on: the ground shows through
}

}  // namespace kw
