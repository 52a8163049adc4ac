#include "kit/components/chart/depth/depth_chart_widget.h"

#include "common/utils/number_format_utils.h"
#include "kit/components/chart/depth/depth_chart_canvas.h"
#include "kit/components/chart/depth/depth_chart_numbers.h"
#include "kit/components/chart/depth/depth_chart_total_badge.h"
#include "kit/widgets/text_widget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace kw {
namespace {

constexpr int kHeaderInset = 15;
constexpr int kCanvasInsetX = 2;
constexpr KitColorRole kBid = KitColorRole::depthBid;
constexpr KitColorRole kAsk = KitColorRole::depthAsk;
constexpr KitColorRole kBidBadgeText = KitColorRole::depthBidText;
constexpr KitColorRole kAskBadgeText = KitColorRole::depthAskText;

const std::vector<DepthPoint>& levels(const DepthPointList& list) {
  static const std::vector<DepthPoint> none;
  return list ? *list : none;
}

double total(const DepthPointList& list) { return levels(list).empty() ? 0 : levels(list).back().cumulativeQuantity; }

// The larger of what was stored and what is inferred now, stored.
int keepLarger(std::optional<int>& stored, int inferred) {
  stored = stored ? std::max(*stored, inferred) : inferred;
  return *stored;
}

QWidget* headerHalf(const QString& title, KitColor side, detail::DepthChartTotalBadge* badge) {
  auto* half = new QWidget;
  auto* row = new QHBoxLayout(half);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new TextWidget({.text = title, .color = side, .size = 13, .weight = 500, .softWrap = false}),
                 0, Qt::AlignVCenter);
  row->addWidget(badge, 0, Qt::AlignVCenter);
  row->addStretch(1);
  return half;
}

}  // namespace

DepthChartWidget::DepthChartWidget(DepthChartWidgetOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  bidTotal_ = new detail::DepthChartTotalBadge(kBid, kBidBadgeText);
  askTotal_ = new detail::DepthChartTotalBadge(kAsk, kAskBadgeText);
  auto* header = new QWidget;
  auto* halves = new QHBoxLayout(header);
  halves->setContentsMargins(kHeaderInset, kHeaderInset, kHeaderInset, kHeaderInset);
  halves->setSpacing(0);
  // Not translated: the depth window shows these two words in every language.
  halves->addWidget(headerHalf(QStringLiteral("Bids"), kBid, bidTotal_), 1);
  halves->addWidget(headerHalf(QStringLiteral("Asks"), kAsk, askTotal_), 1);

  canvas_ = new detail::DepthChartCanvas([this](std::optional<QPointF> at) { hovered(at); });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header);
  auto* canvasRow = new QHBoxLayout;
  canvasRow->setContentsMargins(kCanvasInsetX, 0, kCanvasInsetX, 0);
  canvasRow->addWidget(canvas_);
  column->addLayout(canvasRow);
  rebuild();
}

void DepthChartWidget::setOptions(DepthChartWidgetOptions options) {
  options_ = std::move(options);
  // Every hand-over rebuilds; the canvas repaints only for new lists.
  rebuild();
}

QString DepthChartWidget::bidTotalText() const { return bidTotal_->text(); }
QString DepthChartWidget::askTotalText() const { return askTotal_->text(); }

QSize DepthChartWidget::sizeHint() const { return {360, layout()->sizeHint().height()}; }

void DepthChartWidget::kitChanged(KitChange change) {
  if (change == KitChange::palette) rebuild();
}

void DepthChartWidget::hovered(std::optional<QPointF> at) {
  state_.hover = at;
  rebuild();
}

detail::DepthChartColors DepthChartWidget::colors() const {
  // Every field is a palette role, resolved now.
  return {};
}

void DepthChartWidget::rebuild() {
  using detail::DepthChartNumbers;
  const std::vector<DepthPoint>& bids = levels(options_.bids);
  const std::vector<DepthPoint>& asks = levels(options_.asks);
  const double bidTotal = total(options_.bids);
  const double askTotal = total(options_.asks);
  const int price = keepLarger(state_.priceDecimals, DepthChartNumbers::inferPriceDecimals(bids, asks));
  const int axis = keepLarger(state_.axisQtyDecimals, DepthChartNumbers::inferAxisQtyDecimals(bidTotal, askTotal));
  const int tip = keepLarger(state_.tipQtyDecimals, DepthChartNumbers::inferTipQtyDecimals(bids, asks, axis));

  bidTotal_->setText(NumberFormatUtils::formatCompact(bidTotal));
  askTotal_->setText(NumberFormatUtils::formatCompact(askTotal));
  const int canvasHeight = kitPixels(options_.height);
  if (canvas_->height() != canvasHeight || canvas_->minimumHeight() != canvasHeight) {
    canvas_->setFixedHeight(canvasHeight);
  }
  canvas_->setPainter({.bids = options_.bids,
                       .asks = options_.asks,
                       .priceDecimals = price,
                       .axisQtyDecimals = axis,
                       .tipQtyDecimals = tip,
                       .hover = state_.hover,
                       .colors = colors()});
}

}  // namespace kw
