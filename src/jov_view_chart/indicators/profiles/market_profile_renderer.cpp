/*
 * Turns the visible candles into rows of time-at-price cells and paints them from one side of the
 * price pane. Both draw and layoutFor go through planFor, which calls buildProfile for the rows
 * and fixes the price-to-y map, anchor and width, and then through buildBinLayouts, which turns
 * rows into cell positions. draw hands these to the letter or the block painter. No profile is
 * kept between calls, so a changed setting shows at the next paint.
 */
#include "jov_view_chart/indicators/profiles/market_profile_renderer.h"

#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/chart_text_painter.h"
#include "jov_view_chart/renderer/painter_save.h"

#include <QPainter>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <map>

namespace kw {

MarketProfileRenderer::MarketProfileRenderer(QColor up, QColor down)
    : IndicatorRenderer(QString(kKind), true, 0, QStringLiteral("Market Profile"),
                        QStringLiteral("Time Price Opportunity Profile")),
      upColor(up),
      downColor(down) {}

const std::vector<QColor>& MarketProfileRenderer::palette() {
  // Built on the first call and shared afterwards. drawLetterCells indexes it modulo 26, so it
  // must keep at least 26 entries.
  static const std::vector<QColor> colors = [] {
    const quint32 argb[] = {0xFFF87171, 0xFFFB923C, 0xFFFBBF24, 0xFFA3E635, 0xFF34D399, 0xFF2DD4BF, 0xFF38BDF8,
                            0xFF60A5FA, 0xFF818CF8, 0xFFA78BFA, 0xFFE879F9, 0xFFF472B6, 0xFFDC2626, 0xFFEA580C,
                            0xFFD97706, 0xFF65A30D, 0xFF16A34A, 0xFF0D9488, 0xFF0891B2, 0xFF2563EB, 0xFF4F46E5,
                            0xFF7C3AED, 0xFFC026D3, 0xFFDB2777, 0xFF475569, 0xFF94A3B8};
    std::vector<QColor> out;
    for (const quint32 c : argb) out.push_back(QColor::fromRgba(c));
    return out;
  }();
  return colors;
}

std::optional<MarketProfileSnapshot> MarketProfileRenderer::buildProfile(std::span<const KLineEntity> candles) const {
  const std::optional<PriceProfileFrame> frame = PriceProfileFrame::of(candles, std::clamp(rows, 8, 80));
  if (!frame) return std::nullopt;
  const size_t period = size_t(std::clamp(periodSize, 1, 96));
  std::vector<std::vector<MarketProfileCell>> cells(size_t(frame->rows));
  // The last part may be short: 100 candles in periods of 30 give parts of 30, 30, 30 and 10, with
  // k running from 0 to 3.
  for (size_t begin = 0, k = 0; begin < candles.size(); begin += period, ++k) {
    const std::span<const KLineEntity> part = candles.subspan(begin, std::min(period, candles.size() - begin));
    double lo = part.front().low;
    double hi = part.front().high;
    bool finite = true;
    for (const KLineEntity& c : part) {
      finite = finite && std::isfinite(c.low) && std::isfinite(c.high);
      lo = std::min(lo, c.low);
      hi = std::max(hi, c.high);
    }
    // A skipped period keeps its letter: k still advances.
    if (!finite) continue;
    // Letters wrap after Z while periodIndex does not: k = 27 gives B again but keeps index 27.
    const MarketProfileCell cell{int(k), QString(QChar(u'A' + char16_t(k % 26))),
                                 part.back().close >= part.front().open};
    // A period adds one cell to each row from its low to its high, whatever its volume. Periods
    // come in order, so the newest cell of a row is at its back, which buildBinLayouts relies on
    // when it shortens a row.
    for (int r = frame->rowOf(lo), last = frame->rowOf(hi); r <= last; ++r) cells[size_t(r)].push_back(cell);
  }
  std::vector<double> counts;
  counts.reserve(cells.size());
  double total = 0;
  for (const auto& row : cells) {
    counts.push_back(double(row.size()));
    total += double(row.size());
  }
  // Row 0 also comes back when every row is empty, hence the test of its count below. The index is
  // valid because the frame has at least 8 rows.
  const int poc = PriceProfileFrame::pointOfControl(counts);
  if (counts[size_t(poc)] == 0 || total == 0) return std::nullopt;
  // std::clamp would pass NaN through, and a NaN target would stop the value area at its first
  // row, so NaN is read as the whole profile. With 50 cells, 0.7 asks for 35.
  const double share = std::isnan(valueAreaPercent) ? 1.0 : std::clamp(valueAreaPercent, 0.1, 1.0);
  // The pair comes back high first.
  const auto [high, low] = PriceProfileFrame::valueAreaRange(counts, poc, total * share);
  MarketProfileSnapshot snapshot;
  for (int i = 0; i < frame->rows; ++i) {
    // Moves the cells out of their row, so the counts had to be taken before this loop.
    snapshot.bins.push_back({frame->rowLow(i), frame->rowHigh(i), std::move(cells[size_t(i)])});
  }
  snapshot.valueAreaLowIndex = low;
  snapshot.valueAreaHighIndex = high;
  return snapshot;
}

// With the ratio at 0.32, a pane 1000 wide gives 320. A pane 80 wide gives 44: its upper limit of
// 0.55 x 80 is below 48 and pulls the lower limit down with it.
double MarketProfileRenderer::maxRowWidth(double paneWidth) const {
  return PriceProfileFrame::maxRowLength(paneWidth, maxWidthRatio, 0.55, 360, 48);
}

std::vector<MarketProfileRenderer::BinLayout> MarketProfileRenderer::layoutFor(const QRectF& pane,
                                                                               std::span<const KLineEntity> candles,
                                                                               const JovPriceBounds& bounds) const {
  const std::optional<Paint> paint = planFor(pane, candles, bounds);
  if (!paint) return {};
  return buildBinLayouts(paint->snapshot, paint->yForPrice, paint->anchorX, paint->maxWidth);
}

std::optional<MarketProfileRenderer::Paint> MarketProfileRenderer::planFor(const QRectF& pane,
                                                                           std::span<const KLineEntity> candles,
                                                                           const JovPriceBounds& bounds) const {
  return Paint::plan(pane, candles, bounds, heightMode == MarketProfileHeightMode::fullChart, alignRight,
                     maxRowWidth(pane.width()), [this](std::span<const KLineEntity> c) { return buildProfile(c); });
}

std::vector<MarketProfileRenderer::BinLayout> MarketProfileRenderer::buildBinLayouts(
    const MarketProfileSnapshot& snapshot, const PriceProfileYMap& yForPrice, double anchorX, double maxWidth) const {
  const double largest = std::isnan(cellSize) ? 24.0 : std::clamp(cellSize, 6.0, 24.0);
  std::vector<BinLayout> layouts;
  for (const MarketProfileBin& bin : snapshot.bins) {
    // Empty rows get no layout, so a layout's position in the result is not its row index. It also
    // keeps the count below at 1 or more, so keep - 1 cannot wrap around.
    if (bin.cells.empty()) continue;
    const auto span = yForPrice.rowSpan(bin.low, bin.high);
    if (!span) continue;
    const auto [y1, y2] = *span;
    // The cell fills the row's height less the gap, up to the size set: a row 10 high with size 12
    // gives 9.5. Very thin rows still get cells of 1, which may then overlap their neighbours.
    const double s = std::min(largest, std::max(1.0, std::max(1.0, y2 - y1) - kGap));
    // With a width of 320 and cells of 9.5 this is 320 / 10 = 32 cells; a width too small for one
    // still shows one.
    const size_t capacity = size_t(std::max(1.0, std::floor(maxWidth / (s + kGap))));
    const size_t keep = std::min(capacity, bin.cells.size());
    BinLayout layout;
    layout.cells.assign(bin.cells.end() - std::ptrdiff_t(keep), bin.cells.end());
    const double length = double(keep) * s + double(keep - 1) * kGap;
    layout.centerY = (y1 + y2) / 2;
    // Right-aligned rows end at the anchor instead of starting there; in both cases the cells run
    // from older to newer, left to right.
    layout.startX = alignRight ? anchorX - length : anchorX;
    layout.cellSize = s;
    layouts.push_back(std::move(layout));
  }
  return layouts;
}

void MarketProfileRenderer::draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
                                 const JovPriceBounds& bounds, qint64, double, double) {
  const std::optional<Paint> paint = planFor(rect, visibleCandles, bounds);
  if (!paint) return;
  painter.save();
  painter.setClipRect(rect);
  // The band goes first so that the cells cover it.
  paint->drawBand(painter, showValueArea, alignRight, valueAreaColor);
  const std::vector<BinLayout> layouts =
      buildBinLayouts(paint->snapshot, paint->yForPrice, paint->anchorX, paint->maxWidth);
  if (tpoStyle == MarketProfileTpoStyle::blocks) {
    drawBlockCells(painter, layouts);
  } else {
    drawLetterCells(painter, layouts);
  }
  painter.restore();
}

void MarketProfileRenderer::drawLetterCells(QPainter& painter, const std::vector<BinLayout>& layouts) const {
  const ChartTextPainter text;
  const QColor black = QColor::fromRgba(0xFF000000);
  // A paint shows hundreds of cells but at most 52 letters in a size or two:
  // each letter is measured and shaped once per paint, not once per cell.
  struct Letter {
    ChartTextLayout laid;
    QStaticText shaped;
  };
  std::map<std::pair<QString, double>, Letter> letters;
  PainterSave saved(painter);
  painter.setPen(black);
  for (const BinLayout& layout : layouts) {
    const double s = layout.cellSize;
    const double fontSize = std::max(1.0, 0.78 * s);
    for (size_t j = 0; j < layout.cells.size(); ++j) {
      const MarketProfileCell& cell = layout.cells[j];
      const double left = layout.startX + double(j) * (s + layout.gap);
      painter.fillRect(QRectF(left, layout.centerY - s / 2, s, s),
                       chartColorAtOpacity(palette()[size_t(cell.periodIndex) % 26], opacity));
      if (cell.letter.isEmpty()) continue;
      // The size is compared exactly, which works because equal cell sizes yield the same font
      // size.
      auto found = letters.find({cell.letter, fontSize});
      if (found == letters.end()) {
        ChartTextLayout laid = text.layout(cell.letter, fontSize, black);
        QStaticText shaped(cell.letter);
        shaped.setTextFormat(Qt::PlainText);
        // Prepared with the same font that is set before drawing; another font there would make Qt
        // lay the text out again.
        shaped.prepare(QTransform(), laid.font);
        found = letters.emplace(std::pair{cell.letter, fontSize}, Letter{std::move(laid), std::move(shaped)}).first;
      }
      const Letter& letter = found->second;
      const QPointF topLeft(left + (s - letter.laid.width()) / 2, layout.centerY - letter.laid.height() / 2);
      if (!std::isfinite(topLeft.x()) || !std::isfinite(topLeft.y())) continue;
      painter.setFont(letter.laid.font);
      painter.drawStaticText(topLeft, letter.shaped);
    }
  }
}

void MarketProfileRenderer::drawBlockCells(QPainter& painter, const std::vector<BinLayout>& layouts) const {
  // Without the split both directions take cellColor. The period palette plays no part in this
  // style.
  const QColor up = chartColorAtOpacity(splitBullBear ? upColor : cellColor, opacity);
  const QColor down = chartColorAtOpacity(splitBullBear ? downColor : cellColor, opacity);
  for (const BinLayout& layout : layouts) {
    const double s = layout.cellSize;
    for (size_t j = 0; j < layout.cells.size(); ++j) {
      painter.fillRect(QRectF(layout.startX + double(j) * (s + layout.gap), layout.centerY - s / 2, s, s),
                       layout.cells[j].isUp ? up : down);
    }
  }
}

}  // namespace kw
