/*
 * Turns trade records and their summary into coloured label and value items, then paints them as a
 * summary strip and as record cards. The figure functions do the formatting and the grid
 * arithmetic, and the widgets do the drawing. The strip swaps its items in setSummary, while a
 * card builds them from its record in the constructor. Labels are kept as translation keys and
 * resolved by kw::tr at each paint. A card's height and its painting both rest on infoGridColumns,
 * so they must go on using the same inner width and spacing constants.
 */
#include "pages/window/blueprints_order/view/blue_prints_order_views.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "foundation/number_format.h"
#include "kit/style/kit_font.h"
#include "pages/window/backtest/view/back_test_figures.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kw::detail {

namespace {

constexpr double kLabelSize = 11;
constexpr double kValueSize = 12;
constexpr double kTileLabelSize = 10;
constexpr double kTileValueSize = 11;
constexpr double kCellInset = 8;
constexpr double kLabelGap = 6;
constexpr double kTileLabelGap = 3;
constexpr double kTileSideInset = 10;
constexpr double kTileVerticalInset = 8;
constexpr double kBadgeInset = 10;
constexpr double kProfitGap = 8;
constexpr double kRateGap = 10;

// fromRgba keeps the alpha held in rgb, which the plain QColor constructor would ignore.
QColor fixed(QRgb rgb) { return QColor::fromRgba(rgb); }

// The half pixel inset keeps the one pixel border, which is centred on its path, inside box.
// Saving and restoring stops the pen, brush and antialiasing from leaking into later drawing.
void fillBox(QPainter& painter, const QRectF& box, const QColor& fill, const QColor& border, double radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(border, 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  painter.restore();
}

// One line of text at the top-left of box, cut with an ellipsis.
void drawLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment align = Qt::AlignLeft) {
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(color);
  const QString shown = metrics.elidedText(text, Qt::ElideRight, box.width());
  // The rectangle takes the font's line height instead of that of box, so a box lower than the
  // line does not clip the text. Only the width limits what is shown.
  painter.drawText(QRectF(box.left(), box.top(), box.width(), metrics.height()), align | Qt::AlignTop, shown);
}

double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

}  // namespace

// ---- Figures -----------------------------------------------------------------------

QString BluePrintsOrderFigures::formatSummary(double value, const QString& suffix) {
  return BackTestFigures::formatNumber(value, suffix);
}

QString BluePrintsOrderFigures::formatPrice(double value) { return BackTestFigures::formatPrice(value); }

QString BluePrintsOrderFigures::formatMoney(double value) { return BackTestFigures::formatNumber(value); }

QString BluePrintsOrderFigures::formatTime(qint64 timeMs) {
  // An open trade has a closeTimeMs of 0, so its close time shows as a dash.
  if (timeMs < 1) return QStringLiteral("-");
  return GeneralUtils::formatTimestamp(Value(static_cast<long long>(timeMs)), QStringLiteral("MM-dd HH:mm:ss"));
}

// The order here is the order of the cells on the strip. The list is never empty, which
// OrderSummaryStrip::paintEvent needs because it divides its width by the number of items.
std::vector<OrderInfoItem> BluePrintsOrderFigures::summaryItems(const BluePrintsOrderSummary& summary) {
  return {{QStringLiteral("profit"), formatSummary(summary.totalProfit), BackTestFigures::signColor(summary.totalProfit)},
          {QStringLiteral("win_rate"), formatSummary(summary.winRate, QStringLiteral("%")), kWhite},
          {QStringLiteral("blueprint_order_total_trades"), QString::number(summary.recordCount), kWhite},
          {QStringLiteral("blueprint_order_closed_trades"), QString::number(summary.closedCount), kWhite},
          {QStringLiteral("blueprint_order_winning_trades"), QString::number(summary.winCount), kWhite}};
}

// An open trade holds a profit of 0, so it gets grey instead of the sign colour of a real zero
// result.
QRgb BluePrintsOrderFigures::cardColor(const BluePrintsOrderTradeRecord& record) {
  return record.isClosed() ? BackTestFigures::signColor(record.profit) : kGrey;
}

QString BluePrintsOrderFigures::profitText(const BluePrintsOrderTradeRecord& record) {
  return record.isClosed() ? formatMoney(record.profit) : QStringLiteral("-");
}

QString BluePrintsOrderFigures::profitRateText(const BluePrintsOrderTradeRecord& record) {
  // profitRate is already a percentage, so it is not multiplied again: 10 shows as 10.00%.
  return record.isClosed() ? num::toStringAsFixed(record.profitRate, 2) + u'%' : QStringLiteral("-");
}

std::vector<OrderInfoItem> BluePrintsOrderFigures::cardItems(const BluePrintsOrderTradeRecord& record) {
  // Prices at or below 0 become a dash, which covers the closePrice of an open trade. This goes by
  // the value alone, while the return rate goes by isClosed.
  const auto price = [](double value) { return value > 0 ? formatPrice(value) : QStringLiteral("-"); };
  return {{QStringLiteral("open_time"), formatTime(record.openTimeMs), kWhite},
          {QStringLiteral("close_time"), formatTime(record.closeTimeMs), kWhite},
          {QStringLiteral("blueprint_order_open_amount"), formatMoney(record.openAmount), kWhite},
          {QStringLiteral("open_price"), price(record.openPrice), kWhite},
          {QStringLiteral("close_price"), price(record.closePrice), kWhite},
          {QStringLiteral("return_rate"), profitRateText(record), cardColor(record)}};
}

int BluePrintsOrderFigures::infoGridColumns(double width) {
  // Zero columns means there is no room for a grid, and callers must check for it before dividing.
  // The test also catches NaN and infinite widths.
  if (!std::isfinite(width) || !(width > 0)) return 0;
  if (width >= 520) return 3;
  if (width >= 260) return 2;
  return 1;
}

double BluePrintsOrderFigures::infoTileWidth(double width, int columns) {
  if (columns < 1) return 0;
  // Gaps lie only between tiles, so three columns across 520 give (520 - 2 * kGap) / 3 for each
  // tile.
  return (width - (columns - 1) * OrderRecordCard::kGap) / columns;
}

// ---- Summary strip -----------------------------------------------------------------

OrderSummaryStrip::OrderSummaryStrip(QWidget* parent) : KitWidget(parent) {
  setObjectName(QStringLiteral("blueprintsOrderSummaryStrip"));
  setFixedHeight(kHeight);
  // An empty summary fills the cells, so the strip can be painted before setSummary is first
  // called.
  items_ = BluePrintsOrderFigures::summaryItems({});
}

void OrderSummaryStrip::setSummary(const BluePrintsOrderSummary& summary) {
  std::vector<OrderInfoItem> next = BluePrintsOrderFigures::summaryItems(summary);
  // Formatted items are compared, not the raw summary, so a change too small to show up in them
  // causes no repaint.
  if (next == items_) return;
  items_ = std::move(next);
  update();
}

void OrderSummaryStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor ground = color(KitColorRole::panelBackground);
  fillBox(painter, rect(), ground, ground, 6);
  const QFont labelFont = kitFont(kLabelSize, 400);
  const QFont valueFont = kitFont(kValueSize, 700);
  const double pair = lineHeight(labelFont) + kLabelGap + lineHeight(valueFont);
  const double top = (height() - pair) / 2;
  // Five items on a width of 500 give cells of 100, of which 84 remain for text after the inset on
  // both sides.
  const double cell = width() / double(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    const OrderInfoItem& item = items_[i];
    const QRectF box(i * cell + kCellInset, top, cell - 2 * kCellInset, pair);
    drawLine(painter, box, kw::tr(item.label), labelFont, color(KitColorRole::secondaryText));
    drawLine(painter, box.adjusted(0, lineHeight(labelFont) + kLabelGap, 0, 0), item.value, valueFont,
             fixed(item.color));
  }
}

// ---- Record card -------------------------------------------------------------------

OrderRecordCard::OrderRecordCard(BluePrintsOrderTradeRecord record, QWidget* parent)
    : KitWidget(parent), record_(std::move(record)), items_(BluePrintsOrderFigures::cardItems(record_)) {
  // items_ is built from record_ because the record parameter has already been moved from. This
  // relies on record_ being declared before items_ in the class.
  setObjectName(QStringLiteral("blueprintsOrderRecordCard"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setHeightForWidth(true);
}

int OrderRecordCard::resizeGetHeight(int width) const {
  // This must match the width paintEvent passes, which is the card's width less the padding on
  // both sides; otherwise the tiles would not fit the height.
  const int columns = BluePrintsOrderFigures::infoGridColumns(width - 2 * kPadding);
  // The division rounds up so that a partly filled last row counts. Six items take 2 rows in three
  // columns, 3 rows in two columns and 6 rows in one.
  const int rows = columns == 0 ? 0 : int(items_.size() + columns - 1) / columns;
  const int grid = rows == 0 ? 0 : kGap + rows * kTileHeight + (rows - 1) * kGap;
  return 2 * kPadding + kBadgeHeight + grid;
}

void OrderRecordCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  fillBox(painter, rect(), color(KitColorRole::panelBackground), color(KitColorRole::raised), 6);
  const QRectF inner = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
  const QColor cardColor = fixed(BluePrintsOrderFigures::cardColor(record_));
  // The top row: the badge at the left, the profit and its rate at the right.
  const QFont badgeFont = kitFont(kLabelSize, 700);
  // Measured with the same font size and weight that paintBadge draws with, so the two must change
  // together.
  const double badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(record_.direction) + 2 * kBadgeInset;
  paintBadge(painter, QRectF(inner.left(), inner.top(), badgeWidth, kBadgeHeight));
  const QFont labelFont = kitFont(kLabelSize, 400);
  const QFont valueFont = kitFont(kValueSize, 700);
  const QString label = kw::tr(QStringLiteral("profit"));
  const QString profit = BluePrintsOrderFigures::profitText(record_);
  const QString rate = BluePrintsOrderFigures::profitRateText(record_);
  const QFontMetricsF valueMetrics(valueFont);
  const QFontMetricsF labelMetrics(labelFont);
  double right = inner.right();
  // Each call puts its text to the left of the previous one by moving right down by the text width
  // and then by gapBefore. The calls therefore run from the rightmost text to the leftmost. The
  // extra pixel of width leaves room for rounding, so the last glyph is not clipped.
  const auto placeRight = [&](const QString& text, const QFont& font, const QColor& colour, double gapBefore) {
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(text);
    right -= w;
    const double y = inner.top() + (kBadgeHeight - metrics.height()) / 2;
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(right, y, w + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
    right -= gapBefore;
  };
  placeRight(rate, valueFont, cardColor, kRateGap);
  placeRight(profit, valueFont, cardColor, kProfitGap);
  placeRight(label, labelFont, color(KitColorRole::secondaryText), 0);
  // The tiles, row by row.
  const int columns = BluePrintsOrderFigures::infoGridColumns(inner.width());
  // Leaving here also keeps the row and column arithmetic below from dividing by zero.
  if (columns == 0) return;
  const double tileWidth = BluePrintsOrderFigures::infoTileWidth(inner.width(), columns);
  const double gridTop = inner.top() + kBadgeHeight + kGap;
  for (size_t i = 0; i < items_.size(); ++i) {
    // With three columns, item 4 lands in row 1, column 1, counting from 0.
    const int row = int(i) / columns;
    const int column = int(i) % columns;
    const QRectF tile(inner.left() + column * (tileWidth + kGap), gridTop + row * (kTileHeight + kGap), tileWidth,
                      kTileHeight);
    paintTile(painter, tile, items_[i]);
  }
}

// Fill, border and text share the colour of the trade's side, and only the opacity sets them
// apart.
void OrderRecordCard::paintBadge(QPainter& painter, const QRectF& box) const {
  const QColor side = fixed(BackTestFigures::sideColor(record_.direction));
  QColor fill = side;
  fill.setAlphaF(0.12);
  QColor border = side;
  border.setAlphaF(0.55);
  fillBox(painter, box, fill, border, 4);
  painter.setFont(kitFont(kLabelSize, 700));
  painter.setPen(side);
  painter.drawText(box, Qt::AlignCenter, record_.direction);
}

void OrderRecordCard::paintTile(QPainter& painter, const QRectF& box, const OrderInfoItem& item) const {
  QColor fill = color(KitColorRole::raised);
  fill.setAlphaF(0.45);
  QColor border = color(KitColorRole::raised);
  border.setAlphaF(0.7);
  fillBox(painter, box, fill, border, 4);
  const QRectF inner = box.adjusted(kTileSideInset, kTileVerticalInset, -kTileSideInset, -kTileVerticalInset);
  const QFont labelFont = kitFont(kTileLabelSize, 400);
  drawLine(painter, inner, kw::tr(item.label), labelFont, color(KitColorRole::secondaryText));
  // The value line starts one label height plus kTileLabelGap further down, so a larger label font
  // needs a taller kTileHeight.
  drawLine(painter, inner.adjusted(0, lineHeight(labelFont) + kTileLabelGap, 0, 0), item.value,
           kitFont(kTileValueSize, 600), fixed(item.color));
}

}  // namespace kw::detail
