#include "pages/blueprint/index/page/blueprint_page_layout.h"

#include <algorithm>

namespace kw {

namespace {

using namespace blueprint_page_layout;

// Both vertical lines.
constexpr double kLines = 2 * kLineThickness;

// std::clamp with the bounds' order not asserted: a lower bound wins.
double clampTo(double value, double lo, double hi) { return std::max(lo, std::min(value, hi)); }

double maxLeftFor(double availableWidth, double right) {
  return std::max(kMinLeftWidth, availableWidth - right - kLines - kCenterReserve);
}

double maxRightFor(double availableWidth, double left) {
  return std::max(kMinRightWidth, availableWidth - left - kLines - kCenterReserve);
}

}  // namespace

BlueprintColumnLayout resolveBlueprintColumns(double availableWidth, const BlueprintPageSizes& sizes) {
  const double w = availableWidth;
  const double r0 = std::max(sizes.rightWidth, kMinRightWidth);
  const double left = clampTo(sizes.leftWidth, kMinLeftWidth, maxLeftFor(w, r0));
  const double right = clampTo(sizes.rightWidth, kMinRightWidth, maxRightFor(w, left));
  const double center = clampTo(w - left - right - kLines, 0, std::max(w, 0.0));
  const double handleMax = std::max(w - kHandleThickness, 0.0);
  return {.left = left,
          .center = center,
          .right = right,
          .leftHandleX = clampTo(left - 2, 0, handleMax),
          .rightHandleX = clampTo(left + center - 1, 0, handleMax)};
}

BlueprintLeftColumnLayout resolveBlueprintLeftColumn(double columnHeight, double blueprintListHeight) {
  const double h = columnHeight;
  const double a = h - kLineThickness;
  const double lo = std::min(a, kMinBlueprintListHeight);
  const double hi = std::max(lo, a - kMinNodePanelHeight);
  const double list = clampTo(blueprintListHeight, lo, hi);
  const double nodePanel = std::max(a - list, 0.0);
  return {.nodePanelHeight = nodePanel,
          .listHeight = list,
          .handleY = clampTo(nodePanel - 2, 0, std::max(h - kHandleThickness, 0.0)),
          .minListHeight = lo,
          .maxListHeight = hi};
}

std::optional<double> resizeBlueprintLeft(const BlueprintPageSizes& sizes, double dx, double availableWidth,
                                          double shownRight) {
  const double maxLeft = maxLeftFor(availableWidth, shownRight);
  const double old = clampTo(sizes.leftWidth, kMinLeftWidth, maxLeft);
  const double next = clampTo(sizes.leftWidth + dx, kMinLeftWidth, maxLeft);
  if (next == old) return std::nullopt;
  return next;
}

std::optional<double> resizeBlueprintRight(const BlueprintPageSizes& sizes, double dx, double availableWidth,
                                           double shownLeft) {
  const double maxRight = maxRightFor(availableWidth, shownLeft);
  const double old = clampTo(sizes.rightWidth, kMinRightWidth, maxRight);
  const double next = clampTo(sizes.rightWidth - dx, kMinRightWidth, maxRight);
  if (next == old) return std::nullopt;
  return next;
}

std::optional<double> resizeBlueprintList(const BlueprintPageSizes& sizes, double dy, double columnHeight) {
  const BlueprintLeftColumnLayout bounds = resolveBlueprintLeftColumn(columnHeight, sizes.blueprintListHeight);
  const double next = clampTo(sizes.blueprintListHeight - dy, bounds.minListHeight, bounds.maxListHeight);
  if (next == sizes.blueprintListHeight) return std::nullopt;
  return next;
}

}  // namespace kw
