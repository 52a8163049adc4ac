#include "jov_view_chart/core/jov_trade_line_label_layout.h"

#include <algorithm>

namespace kw {
namespace {

constexpr double kIcon = 12.0;
constexpr double kIconSlot = 18.0;  // the icon and a gap of 6
constexpr double kInnerMargin = 10.0;
constexpr double kEdgeGap = 4.0;
constexpr double kPreferredLeft = 50.0;

}  // namespace

JovTradeLineLabelLayout buildJovTradeLineLabelLayout(const QRectF& paneRect, const QRectF& bounds, bool hasClose,
                                                     bool hasGrip, const QSizeF& textSize, double lineY) {
  const double grip = hasGrip ? kIconSlot : 0.0;
  const double close = hasClose ? kIconSlot : 0.0;
  const double height = std::max(textSize.height(), kIcon) + 6.0;
  const double width = 2 * kInnerMargin + grip + textSize.width() + close;

  const double lowestLeft = bounds.left() + kEdgeGap;
  const double highestLeft = std::max(lowestLeft, bounds.right() - width - kEdgeGap);
  const double left = std::clamp(bounds.left() + kPreferredLeft, lowestLeft, highestLeft);
  const double topLimit = paneRect.top();
  const double bottomLimit = std::max(paneRect.top(), paneRect.bottom() - height);
  const double top = std::clamp(lineY - height / 2, topLimit, bottomLimit);

  const double contentLeft = left + kInnerMargin;
  const double iconTop = top + (height - kIcon) / 2;
  const double textLeft = contentLeft + grip;
  const double textRight = textLeft + textSize.width();

  JovTradeLineLabelLayout layout;
  layout.boxRect = QRectF(QPointF(left, top), QPointF(left + width, top + height));
  if (hasGrip) layout.gripRect = QRectF(contentLeft, iconTop, kIcon, kIcon);
  layout.textRect = QRectF(textLeft, top + (height - textSize.height()) / 2, textSize.width(), textSize.height());
  if (hasClose) layout.closeRect = QRectF(textRight + 6.0, iconTop, kIcon, kIcon);
  layout.hasGrip = hasGrip;
  layout.hasClose = hasClose;
  return layout;
}

}  // namespace kw
