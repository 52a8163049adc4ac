#include "pages/main/extension/market_flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace kw {

MarketFlowLayout::MarketFlowLayout(QWidget* parent, int horizontalGap, int verticalGap)
    : QLayout(parent), horizontalGap_(horizontalGap), verticalGap_(verticalGap) {
  setContentsMargins(0, 0, 0, 0);
}

MarketFlowLayout::~MarketFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void MarketFlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* MarketFlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

QSize MarketFlowLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    width += (width > 0 ? horizontalGap_ : 0) + hint.width();
    height = std::max(height, hint.height());
  }
  return {width, height};
}

QSize MarketFlowLayout::minimumSize() const {
  QSize least;
  for (QLayoutItem* item : items_) least = least.expandedTo(item->minimumSize());
  return least;
}

void MarketFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int MarketFlowLayout::arrange(const QRect& rect, bool place) const {
  int x = rect.x();
  int y = rect.y();
  int rowHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    QSize hint = item->sizeHint();
    hint.setWidth(std::min(hint.width(), std::max(rect.width(), 0)));
    if (x > rect.x() && x + hint.width() > rect.x() + rect.width()) {
      x = rect.x();
      y += rowHeight + verticalGap_;
      rowHeight = 0;
    }
    if (place) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + horizontalGap_;
    rowHeight = std::max(rowHeight, hint.height());
  }
  return y + rowHeight - rect.y();
}

}  // namespace kw
