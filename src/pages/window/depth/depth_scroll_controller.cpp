#include "pages/window/depth/depth_scroll_controller.h"

#include <algorithm>

namespace kw {

void DepthScrollController::jumpTo(int offset) {
  offset_ = std::max(0, offset);
  jumping_ = true;
  for (const Attached& a : bars_) {
    if (a.bar) a.bar->setValue(offset_);
  }
  jumping_ = false;
  // A bar that cannot go that far holds the position its range allows.
  for (const Attached& a : bars_) {
    if (a.bar) {
      offset_ = a.bar->value();
      break;
    }
  }
}

void DepthScrollController::follow(int value) {
  if (jumping_) return;
  offset_ = value;
  // The other views of the window follow the one scrolled.
  jumping_ = true;
  for (const Attached& a : bars_) {
    if (a.bar && a.bar->value() != value) a.bar->setValue(value);
  }
  jumping_ = false;
}

void DepthScrollController::attach(QScrollBar* bar) {
  if (released_ || bar == nullptr) return;
  detach(bar);
  bar->setValue(offset_);
  Attached a{bar, QObject::connect(bar, &QScrollBar::valueChanged, bar, [this](int value) { follow(value); }),
             // A list that grows (laid out, more rows) shows the kept offset
             // again; one that shrinks holds it for later.
             QObject::connect(bar, &QScrollBar::rangeChanged, bar, [this, bar](int, int maximum) {
               jumping_ = true;
               bar->setValue(std::min(offset_, maximum));
               jumping_ = false;
             })};
  bars_.push_back(std::move(a));
}

void DepthScrollController::detach(QScrollBar* bar) {
  std::erase_if(bars_, [bar](const Attached& a) {
    if (a.bar && a.bar != bar) return false;
    QObject::disconnect(a.moved);
    QObject::disconnect(a.ranged);
    return true;
  });
}

bool DepthScrollController::isAttached() const {
  return std::any_of(bars_.begin(), bars_.end(), [](const Attached& a) { return !a.bar.isNull(); });
}

void DepthScrollController::release() {
  released_ = true;
  for (const Attached& a : bars_) {
    QObject::disconnect(a.moved);
    QObject::disconnect(a.ranged);
  }
  bars_.clear();
}

}  // namespace kw
