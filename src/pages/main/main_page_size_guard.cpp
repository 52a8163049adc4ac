#include "pages/main/main_page_size_guard.h"

#include <cmath>

namespace kw {
namespace {

double sanitized(double v) {
  if (!std::isfinite(v) || v <= 0) return 0;  // -0 as well
  return v;
}

}  // namespace

QSizeF MainPageSizeGuard::resolveRawContentSize(QSizeF constraints) {
  return QSizeF(sanitized(constraints.width()), sanitized(constraints.height()));
}

bool MainPageSizeGuard::isTransientMinimizeSize(QSizeF size) const {
  if (size.width() == 0 || size.height() == 0) return true;
  if (!stable_) return false;
  const bool small = size.width() < kSmallWidth || size.height() < kSmallHeight;
  const bool shrank = size.width() < kShrinkShare * stable_->width() || size.height() < kShrinkShare * stable_->height();
  return small && shrank;
}

QSizeF MainPageSizeGuard::resolveEffectiveContentSize(QSizeF size) {
  if (isTransientMinimizeSize(size)) return stable_.value_or(size);
  if (size.width() > 0 && size.height() > 0) stable_ = size;
  return size;
}

}  // namespace kw
