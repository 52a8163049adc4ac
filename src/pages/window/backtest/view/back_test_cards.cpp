#include "pages/window/backtest/view/back_test_cards.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/backtest/view/back_test_figures.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

constexpr double kLabelSize = 10;
constexpr double kValueSize = 13;
constexpr double kTradeTextSize = 12;
constexpr double kTradeGap = 6;

QColor rgb(QRgb value) { return QColor::fromRgba(value); }

}  // namespace

// ---- Toolbar figure ------------------------------------------------------------------

detail::MetricCard::MetricCard(Options options, QWidget* parent) : KitWidget(parent), options_(std::move(options)) {
  setFixedSize(kitPixels(options_.width), kHeight);
  syncTooltip();
}

void detail::MetricCard::setOptions(Options options) {
  if (!assign(options_, std::move(options))) return;
  setFixedSize(kitPixels(options_.width), kHeight);
  syncTooltip();
  update();
}

QString detail::MetricCard::tooltipText() const {
  return kw::tr(options_.label) + QStringLiteral(": ") + options_.value;
}

QSize detail::MetricCard::sizeHint() const { return {kitPixels(options_.width), kHeight}; }

void detail::MetricCard::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  syncTooltip();
}

void detail::MetricCard::syncTooltip() {
  AppTooltipOptions tip;
  tip.message = tooltipText();
  if (AppTooltip* existing = AppTooltip::of(this)) {
    existing->setOptions(tip);
  } else {
    AppTooltip::attach(this, tip);
  }
}

void detail::MetricCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double w = width();
  const QFont labelFont = kitFont(kLabelSize, 400);
  const QString label = QFontMetricsF(labelFont).elidedText(kw::tr(options_.label), Qt::ElideRight, w);
  p.setFont(labelFont);
  p.setPen(rgb(back_test_colors::kGrey));
  p.drawText(QRectF(0, 2, w, 14), Qt::AlignRight | Qt::AlignVCenter, label);

  QFont valueFont = kitFont(kValueSize, 600);
  QString value = options_.value;
  const double natural = QFontMetricsF(valueFont).horizontalAdvance(value);
  if (options_.elide) {
    value = QFontMetricsF(valueFont).elidedText(value, Qt::ElideRight, w);
  } else if (natural > w && natural > 0) {
    valueFont = kitFont(std::max(6.0, kValueSize * w / natural), 600);
  }
  p.setFont(valueFont);
  p.setPen(rgb(options_.valueColor.value_or(back_test_colors::kWhite)));
  p.drawText(QRectF(0, 16, w, 18), Qt::AlignRight | Qt::AlignVCenter, value);
}

// ---- Trade tab figure ------------------------------------------------------------------

detail::TradeMetricCard::TradeMetricCard(Options options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  setFixedHeight(kHeight);
}

void detail::TradeMetricCard::setOptions(Options options) {
  if (assign(options_, std::move(options))) update();
}

int detail::TradeMetricCard::wholeWidth() const {
  const double label = QFontMetricsF(kitFont(kTradeTextSize, 400)).horizontalAdvance(kw::tr(options_.label));
  const double value = QFontMetricsF(kitFont(kTradeTextSize, 700)).horizontalAdvance(options_.value);
  return static_cast<int>(std::ceil(label + kTradeGap + value));
}

void detail::TradeMetricCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QFont labelFont = kitFont(kTradeTextSize, 400);
  const QString label = kw::tr(options_.label);
  const double labelWidth = std::min<double>(QFontMetricsF(labelFont).horizontalAdvance(label), width());
  p.setFont(labelFont);
  p.setPen(rgb(back_test_colors::kGrey));
  p.drawText(QRectF(0, 0, labelWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(labelFont).elidedText(label, Qt::ElideRight, labelWidth));
  const QFont valueFont = kitFont(kTradeTextSize, 700);
  const double left = labelWidth + kTradeGap;
  const double room = std::max(0.0, width() - left);
  p.setFont(valueFont);
  p.setPen(rgb(options_.valueColor.value_or(back_test_colors::kWhite)));
  p.drawText(QRectF(left, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(valueFont).elidedText(options_.value, Qt::ElideRight, room));
}

// ---- Panel ------------------------------------------------------------------------

detail::PanelCard::PanelCard(QWidget* child, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child != nullptr) layout->addWidget(child);
}

void detail::PanelCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), rgb(back_test_colors::kPanel));
}

QWidget* detail::emptyPanelBody(const QString& messageKey) {
  auto* body = new QWidget();
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addStretch(1);
  layout->addWidget(new TextWidget({.text = messageKey,
                                    .color = KitColor::fixed(rgb(back_test_colors::kGrey)),
                                    .size = 12,
                                    .textAlign = TextAlign::center}),
                    0, Qt::AlignHCenter);
  layout->addStretch(1);
  return body;
}

// ---- Progress slider -------------------------------------------------------------------

BackTestProgressSlider::BackTestProgressSlider(Options options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  setFixedSize(sizeHint());
  setCursor(options_.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void BackTestProgressSlider::setOptions(Options options) {
  if (!assign(options_, std::move(options))) return;
  if (!options_.enabled) dragging_ = false;
  setCursor(options_.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

double BackTestProgressSlider::fractionAt(double x) const {
  const double span = width() - 2 * kThumbRadius;
  if (!(span > 0)) return 0;
  return std::clamp((x - kThumbRadius) / span, 0.0, 1.0);
}

void BackTestProgressSlider::report(double x) {
  const KitAction<double> changed = options_.onChanged;
  changed(fractionAt(x));
}

void BackTestProgressSlider::mousePressEvent(QMouseEvent* event) {
  if (!options_.enabled || event->button() != Qt::LeftButton) return;
  dragging_ = true;
  report(event->position().x());
}

void BackTestProgressSlider::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && options_.enabled) report(event->position().x());
}

void BackTestProgressSlider::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void BackTestProgressSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double value = std::isnan(options_.value) ? 0 : std::clamp(options_.value, 0.0, 1.0);
  const double cy = height() / 2.0;
  const double left = kThumbRadius;
  const double span = std::max(0.0, width() - 2 * kThumbRadius);
  const double x = left + span * value;
  const qreal opacity = options_.enabled ? 1.0 : 0.45;
  p.setOpacity(opacity);
  p.fillRect(QRectF(left, cy - 1, span, 2), rgb(kitDarkRgb(KitColorRole::track)));
  p.fillRect(QRectF(left, cy - 1, x - left, 2), rgb(back_test_colors::kAccent));
  p.setPen(Qt::NoPen);
  p.setBrush(rgb(back_test_colors::kAccent));
  p.drawEllipse(QPointF(x, cy), kThumbRadius, kThumbRadius);
}

}  // namespace kw
