#include "jov_view_chart/widget/chart_top_bar.h"

#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_icon_widget.h"
#include "jov_view_chart/kit/chart_kit_colors.h"
#include "jov_view_chart/renderer/chart_text_painter.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "jov_view_chart/widget/quick_trade/quick_trade_panel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

constexpr double kButtonGap = 6;
constexpr double kPartGap = 6;
constexpr double kGroupGap = 8;

ChartButtonWidget* iconButton(const char* icon, const QString& tip, std::function<void()> onTap, QWidget* parent) {
  auto* glyph = new ChartIconWidget({.type = IconWidgetType::svg,
                                     .path = QString::fromLatin1(icon),
                                     .size = ChartTopBar::kIconSize,
                                     .color = QColor::fromRgba(chart_kit::kSecondaryText)});
  auto* button = new ChartButtonWidget({.type = ButtonWidgetType::icon,
                                        .onTap = std::move(onTap),
                                        .icon = glyph,
                                        .iconColor = QColor::fromRgba(chart_kit::kSecondaryText),
                                        .iconHoverColor = QColor::fromRgba(chart_kit::kWhite),
                                        .tooltip = tip,
                                        .width = ChartTopBar::kIconSize,
                                        .height = ChartTopBar::kIconSize},
                                       parent);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// A host may rebuild the chart from inside a callback of the very widget
// that goes away: it is deleted once that event is over.
void discard(QWidget* widget) {
  widget->hide();
  widget->deleteLater();
}

}  // namespace

ChartTopBar::ChartTopBar(QWidget* parent) : QWidget(parent) {}

ChartTopBar::~ChartTopBar() { crosshair_.release(); }

double ChartTopBar::resolvedHeight(bool visible, bool panelShown, bool hasTopRightOverlay, double measured) {
  if (!visible) return 0;
  if (panelShown) return JovChartWidget::kEstimatedTopBarWithPanelHeight;
  const double estimate =
      hasTopRightOverlay ? JovChartWidget::kEstimatedTopBarWithOverlayHeight : JovChartWidget::kEstimatedTopBarHeight;
  return measured > 0 ? std::max(estimate, measured) : estimate;
}

int ChartTopBar::measuredHeight() const { return sizeHint().height(); }

int ChartTopBar::rowHeight() const {
  int row = kRowHeight;
  if (overlay_) row = std::max(row, overlay_->sizeHint().isValid() ? overlay_->sizeHint().height() : overlay_->height());
  return kPadding + row + kPadding;
}

QRect ChartTopBar::panelRect() const {
  if (!panel_) return {};
  return QRect(0, rowHeight() - kPadding + kPanelGap, QuickTradePanel::kWidth, QuickTradePanel::kHeight);
}

QSize ChartTopBar::sizeHint() const {
  const int panel = panel_ ? kPanelGap + QuickTradePanel::kHeight : 0;
  return {0, rowHeight() + panel};
}

const JovChartStyle& ChartTopBar::style() const {
  static const JovChartStyle fallback;
  return style_ ? *style_ : fallback;
}

void ChartTopBar::sync(JovChartWidget& chart) {
  chart_ = &chart;
  const JovChartWidgetOptions& o = chart.options();
  style_ = chart.viewStyle() ? chart.viewStyle() : o.style;
  if (controller_ != o.controller) {
    crosshair_.release();
    controller_ = o.controller;
    if (controller_) controller_->crosshairChanged().subscribe([this] { rebuildReadout(); }, crosshair_);
  }
  if (overlay_ != o.topRightOverlay) {
    if (overlay_ && overlay_->parentWidget() == this) overlay_->hide();
    overlay_ = o.topRightOverlay;
    if (overlay_) {
      overlay_->setParent(this);
      overlay_->show();
    }
  }
  rebuildButtons();
  syncPanel();
  rebuildReadout();
  layOutRow();
  updateGeometry();
  update();
}

void ChartTopBar::rebuildReadout() {
  const JovChartWidgetOptions* o = chart_ ? &chart_->options() : nullptr;
  const bool alive = controller_ && !controller_->disposed();
  ChartTopBarReadout next = ChartTopBarReadout::of(o ? o->candles.get() : nullptr,
                                                   alive ? controller_->crosshairIndex() : std::nullopt, style());
  ++readoutBuilds_;
  if (next == readout_) return;
  readout_ = std::move(next);
  update(QRect(int(textLeft_), 0, int(std::ceil(textRight_ - textLeft_)) + 1, kPadding * 2 + kRowHeight));
}

// The tooltips are fixed when a button is made: a new language makes new buttons.
void ChartTopBar::rebuildButtons() {
  const JovChartWidgetOptions& o = chart_->options();
  const JovChartLocalizations& texts = style().texts();
  if (depth_ && depthTip_ != texts.depthTooltip) discard(std::exchange(depth_, nullptr));
  if (trade_ && tradeTip_ != texts.quickTradeTooltip) discard(std::exchange(trade_, nullptr));
  if (!depth_) {
    depthTip_ = texts.depthTooltip;
    depth_ = iconButton("assets/svg/depth.svg", depthTip_, [this] {
      if (chart_ && chart_->options().onDepthTap) chart_->options().onDepthTap();
    }, this);
  }
  if (!trade_) {
    tradeTip_ = texts.quickTradeTooltip;
    trade_ = iconButton("assets/svg/order.svg", tradeTip_, [this] {
      if (chart_) chart_->toggleQuickTradePanel();
    }, this);
  }
  depth_->setVisible(o.showDepthButton);
  trade_->setVisible(o.showTradeButton);
}

void ChartTopBar::syncPanel() {
  const JovChartWidgetOptions& o = chart_->options();
  if (!chart_->quickTradePanelOpen()) {
    // Closing loses any text not yet reported; reopening starts from the host's amount.
    if (panel_) discard(std::exchange(panel_, nullptr));
    return;
  }
  QuickTradePanel::Params params{.style = style_,
                                 .buyPrice = o.quickBuyPrice,
                                 .sellPrice = o.quickSellPrice,
                                 .symbolSuffix = o.symbolSuffix,
                                 .amount = o.quickTradeAmount,
                                 .onAmountChanged = o.onQuickAmountChanged,
                                 .onBuyTap = o.onQuickBuyTap,
                                 .onSellTap = o.onQuickSellTap};
  if (panel_) {
    panel_->setParams(std::move(params));
  } else {
    panel_ = new QuickTradePanel(std::move(params), this);
    panel_->show();
  }
}

std::vector<ChartTopBar::Segment> ChartTopBar::segments() const {
  std::vector<Segment> parts;
  if (!chart_) return parts;
  const JovChartWidgetOptions& o = chart_->options();
  const JovChartStyle& s = style();
  const QColor title = QColor::fromRgba(chart_kit::kWhite);
  const QColor label = QColor::fromRgba(chart_kit::kSecondaryText);
  const bool hasButtons = o.showDepthButton || o.showTradeButton;
  double gap = 0;
  if (o.showSymbolTitle && !o.symbolName.isEmpty()) {
    parts.push_back({o.symbolName, title, hasButtons ? kPartGap : 0});
    if (o.isFutures) parts.push_back({s.texts().perpetual, label, kPartGap});
    const QString interval = o.intervalLabel.trimmed();
    if (!interval.isEmpty()) parts.push_back({interval, label, kPartGap});
    gap = kGroupGap;
  } else if (hasButtons) {
    gap = kPartGap;
  }
  if (o.showOhlc) {
    const QColor value = readout_.rising ? s.upColor : s.downColor;
    const QString space = QStringLiteral(" ");
    parts.push_back({space + s.translatedLabel(QStringLiteral("open")) + space, label, gap});
    parts.push_back({readout_.open, value, 0});
    parts.push_back({s.translatedLabel(QStringLiteral("high")) + space, label, kPartGap});
    parts.push_back({readout_.high, value, 0});
    parts.push_back({s.translatedLabel(QStringLiteral("low")) + space, label, kPartGap});
    parts.push_back({readout_.low, value, 0});
    parts.push_back({s.translatedLabel(QStringLiteral("close")) + space, label, kPartGap});
    parts.push_back({readout_.closeWithChange(), value, 0});
  }
  return parts;
}

QString ChartTopBar::rowText() const {
  QStringList texts;
  for (const Segment& segment : segments()) texts.append(segment.text);
  return texts.join(QLatin1Char('|'));
}

void ChartTopBar::layOutRow() {
  int x = 0;
  for (ChartButtonWidget* button : {depth_, trade_}) {
    if (!button || button->isHidden()) continue;
    if (x > 0) x += int(kButtonGap);
    button->setGeometry(x, kPadding, kIconSize, kIconSize);
    x += kIconSize;
  }
  textLeft_ = x;
  textRight_ = width();
  if (overlay_) {
    const QSize hint = overlay_->sizeHint().isValid() ? overlay_->sizeHint() : overlay_->size();
    const int w = std::min({hint.width(), kOverlayMaxWidth, width() / 2});
    overlay_->setGeometry(width() - w, kPadding, w, hint.height());
    textRight_ = width() - w - kOverlayGap;
  }
  if (panel_) panel_->move(panelRect().topLeft());
}

void ChartTopBar::resizeEvent(QResizeEvent*) { layOutRow(); }

QColor ChartTopBar::groundColor() const {
  // The chart's own background laid over the host's ground: a see-through
  // chart background (the default) would let the candles read through the texts.
  const QColor ground = palette().color(QPalette::Window);
  const QColor own = style().backgroundColor;
  const double a = own.alphaF();
  return QColor::fromRgbF(float(own.redF() * a + ground.redF() * (1 - a)),
                          float(own.greenF() * a + ground.greenF() * (1 - a)),
                          float(own.blueF() * a + ground.blueF() * (1 - a)), 1.0f);
}

void ChartTopBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, 0, width(), rowHeight()), groundColor());
  painter.setClipRect(QRectF(0, 0, textRight_, kPadding * 2 + kRowHeight + 8));
  ChartTextPainter text;
  double x = textLeft_;
  for (const Segment& segment : segments()) {
    x += segment.gapBefore;
    if (x >= textRight_) break;
    const ChartTextLayout laid = text.layout(segment.text, kTextSize, segment.color);
    ChartTextPainter::paint(painter, laid, QPointF(x, kPadding + (kRowHeight - laid.height()) / 2));
    x += laid.width();
  }
}

}  // namespace kw
