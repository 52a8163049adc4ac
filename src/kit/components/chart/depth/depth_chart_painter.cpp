#include "kit/components/chart/depth/depth_chart_painter.h"

#include "kit/components/chart/depth/depth_chart_numbers.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/kit_widget.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace kw::detail {
namespace {

constexpr double kHoverLineHeight = 1.25;
const QString kNoPrice = QStringLiteral("--");

// A level with a price and a depth that are numbers; any other is left out.
bool usable(const DepthPoint& p) { return std::isfinite(p.price) && std::isfinite(p.cumulativeQuantity); }

struct SideSummary {
  const std::vector<DepthPoint>* points = nullptr;
  double deepest = 0;  // largest cumulative quantity; 0 without levels
  std::optional<double> lowest;
  std::optional<double> highest;
  int size() const { return points ? static_cast<int>(points->size()) : 0; }
};

SideSummary summarize(const DepthPointList& list) {
  SideSummary s;
  if (!list) return s;
  s.points = list.get();
  double deepest = -std::numeric_limits<double>::infinity();
  for (const DepthPoint& p : *list) {
    if (!usable(p)) continue;
    deepest = std::max(deepest, p.cumulativeQuantity);
    s.lowest = s.lowest ? std::min(*s.lowest, p.price) : p.price;
    s.highest = s.highest ? std::max(*s.highest, p.price) : p.price;
  }
  if (s.lowest) s.deepest = deepest;
  return s;
}

// What every step of a frame shares.
struct Frame {
  QRectF canvas;
  QRectF plot;
  double cx = 0;
  double hw = 0;
  double scale = 1;  // the depth drawn at the top
  SideSummary bids;
  SideSummary asks;
  std::optional<double> mid;

  double yOf(double depth) const { return plot.bottom() - kitClamp(depth / scale, 0, 1) * plot.height(); }
  double xOf(int index, int count, double direction) const {
    if (count <= 1) return cx;
    return cx + direction * double(index) / double(count - 1) * hw;
  }
  const SideSummary& side(bool bid) const { return bid ? bids : asks; }
};

Frame frameFor(const DepthChartPainter& chart, QSizeF size) {
  Frame f;
  f.canvas = QRectF(0, 0, kitExtent(size.width()), kitExtent(size.height()));
  f.plot = DepthChartPainter::plotRect(size);
  f.cx = f.plot.center().x();
  f.hw = f.plot.width() / 2;
  f.bids = summarize(chart.bids);
  f.asks = summarize(chart.asks);
  f.scale = std::max(f.bids.deepest, f.asks.deepest);
  if (!(f.scale > 0)) f.scale = 1;
  if (f.bids.highest && f.asks.lowest) f.mid = (*f.bids.highest + *f.asks.lowest) / 2;
  return f;
}

const QFont& labelFont() {
  static const QFont font = kitFont(10, 400);
  return font;
}

QColor withAlpha(QColor c, double opacity) {
  c.setAlphaF(float(c.alphaF() * opacity));
  return c;
}

// Text whose box starts at topLeft, on one line.
void drawTextAt(QPainter& painter, const QFont& font, QPointF topLeft, const QString& text) {
  painter.setFont(font);
  painter.drawText(QPointF(topLeft.x(), topLeft.y() + QFontMetricsF(font).ascent()), text);
}

// A soft shadow under a shape, as if it stood elevation pixels above the chart.
void drawShadow(QPainter& painter, const QPainterPath& shape, QColor color, double elevation) {
  constexpr int kLayers = 3;
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(color, 1.0 / kLayers));
  for (int layer = 1; layer <= kLayers; ++layer) {
    painter.drawPath(shape.translated(0, elevation * layer / (2.0 * kLayers)));
  }
}

// Device pixels per logical pixel when the painter only scales, evenly; 0 otherwise.
double uniformScale(const QPainter& painter) {
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxScale || t.m11() != t.m22() || !(t.m11() > 0)) return 0;
  return t.m11();
}

// The dashed grid lines' heights, top to bottom, none closer than half a pixel.
std::vector<double> gridRows(const Frame& f) {
  constexpr std::array<double, 4> kLines{1, 2.0 / 3.0, 1.0 / 3.0, 0};
  std::array<double, 7> ys{};
  size_t n = 0;
  for (size_t i = 0; i < kLines.size(); ++i) {
    ys[n++] = f.plot.bottom() - kLines[i] * f.plot.height();
    if (i + 1 < kLines.size()) ys[n++] = f.plot.bottom() - (kLines[i] + kLines[i + 1]) / 2 * f.plot.height();
  }
  std::sort(ys.begin(), ys.end());
  std::vector<double> rows;
  for (double y : ys) {
    if (!rows.empty() && std::fabs(y - rows.back()) < 0.5) continue;
    rows.push_back(y);
  }
  return rows;
}

QPen gridPen(const QColor& color) {
  QPen pen(color, 1);
  pen.setDashPattern({4, 4});
  return pen;
}

// The grid drawn once per plot, colour and pixel ratio: Qt strokes dashes
// one by one, which costs more than the rest of the chart's lines. Each
// line is kept as a strip of device pixels and laid back on whole device
// pixels, so the strips carry the very pixels the pen draws.
struct GridStrips {
  QRectF plot;
  double scale = 0;
  QColor color;
  std::vector<std::pair<QPointF, QImage>> strips;  // top-left in device pixels, picture
};

const GridStrips& gridStrips(const Frame& f, double scale, const QColor& color) {
  thread_local GridStrips cached;
  if (cached.scale == scale && cached.color == color && cached.plot == f.plot) return cached;
  cached = {f.plot, scale, color, {}};
  const QPen pen = gridPen(color);
  for (double y : gridRows(f)) {
    const double left = std::floor((f.plot.left() - 1) * scale);
    const double top = std::floor((y - 1) * scale);
    const double right = std::ceil((f.plot.right() + 1) * scale);
    const double bottom = std::ceil((y + 1) * scale);
    QImage strip(QSize(int(right - left), int(bottom - top)).expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    strip.setDevicePixelRatio(scale);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-left / scale, -top / scale);
    p.setPen(pen);
    p.drawLine(QPointF(f.plot.left(), y), QPointF(f.plot.right(), y));
    cached.strips.emplace_back(QPointF(left, top), std::move(strip));
  }
  return cached;
}

bool onWholeDevicePixels(const QPainter& painter) {
  const QTransform t = painter.deviceTransform();
  return t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy()) && t.m11() == std::round(t.m11());
}

void drawGrid(QPainter& painter, const Frame& f, const QColor& color) {
  if (const double scale = uniformScale(painter); scale > 0 && scale <= 8 && onWholeDevicePixels(painter)) {
    for (const auto& [at, strip] : gridStrips(f, scale, color).strips) painter.drawImage(at / scale, strip);
    return;
  }
  painter.setPen(gridPen(color));
  for (double y : gridRows(f)) painter.drawLine(QPointF(f.plot.left(), y), QPointF(f.plot.right(), y));
}

// The corners of a stepped line. Steps narrower than a device pixel share
// their column, and runs along one axis in one direction keep only their
// ends: a thousand levels on a few hundred pixels draw as the pixels do.
class StepCorners {
 public:
  explicit StepCorners(double column, size_t levels) : column_(column) { points_.reserve(2 * levels); }

  void add(QPointF p) {
    if (!points_.empty() && std::fabs(p.x() - columnX_) < column_) {
      p.rx() = columnX_;
    } else {
      columnX_ = p.x();
    }
    if (!points_.empty() && points_.back() == p) return;
    if (points_.size() >= 2) {
      QPointF& b = points_.back();
      const QPointF& a = points_[points_.size() - 2];
      const bool vertical = a.x() == b.x() && b.x() == p.x() && (b.y() - a.y()) * (p.y() - b.y()) >= 0;
      const bool horizontal = a.y() == b.y() && b.y() == p.y() && (b.x() - a.x()) * (p.x() - b.x()) >= 0;
      if (vertical || horizontal) {
        b = p;
        return;
      }
    }
    points_.push_back(p);
  }
  const QPolygonF& points() const { return points_; }

 private:
  double column_;
  double columnX_ = 0;
  QPolygonF points_;
};

// A 1-px line along axis-parallel steps. Under an even scale it is laid
// from hairlines side by side, which Qt draws many times faster than a
// stroked outline; the offset runs across the steps' corners so they close.
void strokeSteps(QPainter& painter, const QPolygonF& steps, const QColor& color, double scale, double direction) {
  if (scale < 1) {
    painter.strokePath([&] {
      QPainterPath path;
      path.addPolygon(steps);
      return path;
    }(), QPen(color, 1));
    return;
  }
  QPen hairline(color, 1);
  hairline.setCosmetic(true);
  painter.setPen(hairline);
  painter.setBrush(Qt::NoBrush);
  const int passes = static_cast<int>(std::ceil(scale - 1e-9));
  for (int pass = 0; pass < passes; ++pass) {
    const double device = passes == 1 ? 0 : -(scale - 1) / 2 + pass * (scale - 1) / (passes - 1);
    const double offset = device / scale;
    painter.drawPolyline(steps.translated(direction * offset, offset));
  }
}

// Fills the area under the steps a band of device rows at a time. Qt hands
// a fill that meets about a hundred row runs at once to its worker threads
// and waits for them, which costs more than the fill itself; bands this low
// stay on the painting thread. Every vertical line meets the area in one
// run down to its base, so the area within a band is its outline with y held
// inside the band; the bands meet on row boundaries and draw the same pixels.
void fillInBands(QPainter& painter, const QPolygonF& area, double scale) {
  constexpr double kBandRows = 16;
  const QRectF bounds = area.boundingRect();
  if (!(scale > 0) || bounds.height() * scale <= kBandRows) {
    painter.drawPolygon(area);
    return;
  }
  // Device rows start where the painter's offset puts them, which under a
  // fractional ratio need not be a whole logical pixel.
  const double offset = painter.deviceTransform().dy();
  const double firstRow = std::floor(bounds.top() * scale + offset);
  QPolygonF part;
  part.reserve(area.size());
  for (double row = firstRow; (row - offset) / scale < bounds.bottom(); row += kBandRows) {
    const double top = (row - offset) / scale;
    const double bottom = (row + kBandRows - offset) / scale;
    part.clear();
    for (const QPointF& corner : area) {
      const QPointF p(corner.x(), std::clamp(corner.y(), top, bottom));
      if (!part.isEmpty() && part.back() == p) continue;
      // A run along the band's edge keeps only its ends.
      if (part.size() >= 2 && part.back().y() == p.y() && part[part.size() - 2].y() == p.y()) {
        part.back() = p;
        continue;
      }
      part.push_back(p);
    }
    painter.drawPolygon(part);
  }
}

void drawSide(QPainter& painter, const Frame& f, bool bid, const QColor& color) {
  const SideSummary& side = f.side(bid);
  const int n = side.size();
  if (n < 2) return;
  const double direction = bid ? -1 : 1;
  const double scale = uniformScale(painter);
  StepCorners corners(scale > 0 ? 1 / scale : 0, size_t(n));
  std::optional<QPointF> previous;
  for (int i = 0; i < n; ++i) {
    const DepthPoint& p = (*side.points)[size_t(i)];
    if (!usable(p)) continue;
    const QPointF at(f.xOf(i, n, direction), f.yOf(p.cumulativeQuantity));
    if (previous) corners.add({at.x(), previous->y()});
    corners.add(at);
    previous = at;
  }
  if (corners.points().size() < 2) return;  // fewer than two levels to join
  QPolygonF area;
  area.reserve(corners.points().size() + 2);
  area << QPointF(corners.points().front().x(), f.plot.bottom()) << corners.points()
       << QPointF(corners.points().back().x(), f.plot.bottom());
  const QRectF bounds = area.boundingRect();
  QLinearGradient fill(bid ? bounds.bottomLeft() : bounds.bottomRight(), QPointF(bounds.center().x(), bounds.top()));
  fill.setColorAt(0, withAlpha(color, 0));
  fill.setColorAt(1, withAlpha(color, 0.33));
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  fillInBands(painter, area, scale);
  strokeSteps(painter, corners.points(), color, scale, direction);
}

std::array<double, 4> qtyTicks(const Frame& f) { return {f.scale, f.scale * 2 / 3, f.scale / 3, 0.0}; }

void drawQtyAxis(QPainter& painter, const Frame& f, const DepthChartPainter& chart) {
  painter.setPen(QPen(chart.colors.grid, 1));
  painter.drawLine(QPointF(f.plot.left(), f.plot.top()), QPointF(f.plot.left(), f.plot.bottom()));
  const QFontMetricsF metrics(labelFont());
  const double height = metrics.height();
  for (double value : qtyTicks(f)) {
    const double y = f.yOf(value);
    painter.setPen(QPen(chart.colors.grid, 1));
    painter.drawLine(QPointF(f.plot.left() - 4, y), QPointF(f.plot.left(), y));
    const QString text = DepthChartNumbers::fmtQty(chart.axisQtyDecimals, value);
    const double width = metrics.horizontalAdvance(text);
    painter.setPen(chart.colors.axisLabel);
    drawTextAt(painter, labelFont(),
               QPointF(std::max(0.0, f.plot.left() - 8 - width), kitClamp(y - height / 2, 0, f.canvas.height() - height)),
               text);
  }
}

constexpr std::array<double, 7> kPriceTicks{-1, -2.0 / 3.0, -1.0 / 3.0, 0, 1.0 / 3.0, 2.0 / 3.0, 1};

QString priceAt(const Frame& f, const DepthChartPainter& chart, double fraction) {
  if (fraction == 0) return f.mid ? chart.fmtPrice(*f.mid) : kNoPrice;
  const SideSummary& side = f.side(fraction < 0);
  if (!side.lowest) return kNoPrice;
  const double spread = *side.highest - *side.lowest;
  return chart.fmtPrice(fraction > 0 ? *side.lowest + fraction * spread : *side.highest + fraction * spread);
}

// The price labels that fit, left to right: where two would touch, the ends
// and the mid price stay and the one between gives way.
std::vector<DepthChartPainter::AxisLabel> priceAxisLayout(const Frame& f, const DepthChartPainter& chart) {
  constexpr double kMinGap = 3;
  constexpr std::array<size_t, 7> kPriority{0, 6, 3, 1, 5, 2, 4};
  const QFontMetricsF metrics(labelFont());
  const double height = metrics.height();
  std::array<std::optional<DepthChartPainter::AxisLabel>, 7> placed{};
  for (size_t k : kPriority) {
    const double x = f.cx + kPriceTicks[k] * f.hw;
    const QString text = priceAt(f, chart, kPriceTicks[k]);
    const double width = metrics.horizontalAdvance(text);
    const double left = k == 0 ? x : k + 1 == kPriceTicks.size() ? x - width : x - width / 2;
    const QRectF box(kitClamp(left, 0, f.canvas.width() - width),
                     kitClamp(f.plot.bottom() + 6, 0, f.canvas.height() - height), width, height);
    const QRectF widened = box.adjusted(-kMinGap, 0, kMinGap, 0);
    const bool clashes = std::any_of(placed.begin(), placed.end(), [&widened](const auto& other) {
      return other && widened.intersects(other->box);
    });
    if (!clashes) placed[k] = DepthChartPainter::AxisLabel{text, box};
  }
  std::vector<DepthChartPainter::AxisLabel> out;
  for (const auto& label : placed) {
    if (label) out.push_back(*label);
  }
  return out;
}

void drawPriceAxis(QPainter& painter, const Frame& f, const DepthChartPainter& chart) {
  painter.setPen(QPen(chart.colors.grid, 1));
  painter.drawLine(QPointF(f.plot.left(), f.plot.bottom()), QPointF(f.plot.right(), f.plot.bottom()));
  for (double fraction : kPriceTicks) {
    const double x = f.cx + fraction * f.hw;
    painter.drawLine(QPointF(x, f.plot.bottom()), QPointF(x, f.plot.bottom() + 4));
  }
  painter.setPen(chart.colors.axisLabel);
  for (const DepthChartPainter::AxisLabel& label : priceAxisLayout(f, chart)) {
    drawTextAt(painter, labelFont(), label.box.topLeft(), label.text);
  }
}

struct MidLabel {
  QString text;
  QRectF box;
};

const QFont& midFont(int weight) {
  static const QFont medium = kitFont(12, 500);
  static const QFont semibold = kitFont(12, 600);
  static const QFont bold = kitFont(12, 700);
  return weight == 500 ? medium : weight == 600 ? semibold : bold;
}

// The label's bold text stroked 1 px, drawn once per text and pixel ratio:
// stroking glyphs costs more than the rest of the frame, and the mid price
// changes far less often than the chart repaints.
struct TextOutline {
  QString text;
  double scale = 0;
  QColor color;
  QPointF origin;  // of the picture, from the text's top-left
  QImage picture;
};

const TextOutline& textOutline(const QString& text, double scale, const QColor& color) {
  thread_local TextOutline cached;
  if (cached.scale == scale && cached.color == color && cached.text == text && !cached.picture.isNull()) {
    return cached;
  }
  QPainterPath glyphs;
  glyphs.addText(0, QFontMetricsF(midFont(700)).ascent(), midFont(700), text);
  // fixed colour: the stroker reads only the pen's width
  const QPainterPath stroke = QPainterPathStroker(QPen(Qt::black, 1)).createStroke(glyphs);
  const QRectF bounds = stroke.boundingRect().adjusted(-1, -1, 1, 1);
  cached = {text, scale, color, bounds.topLeft(), QImage((bounds.size() * scale).toSize().expandedTo({1, 1}),
                                                  QImage::Format_ARGB32_Premultiplied)};
  cached.picture.setDevicePixelRatio(scale);
  cached.picture.fill(Qt::transparent);
  QPainter p(&cached.picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(-bounds.topLeft());
  p.fillPath(stroke, color);
  return cached;
}

MidLabel midLabel(const Frame& f, const DepthChartPainter& chart) {
  MidLabel label{f.mid ? chart.fmtPrice(*f.mid) : kNoPrice, {}};
  const QFontMetricsF metrics(midFont(600));
  const double width = metrics.horizontalAdvance(label.text) + 16;
  const double height = metrics.height() + 8;
  label.box = QRectF(kitClamp(f.cx - width / 2, f.plot.left(), f.plot.right() - width),
                     kitClamp(f.plot.top() - height - 6, 0, f.plot.top()), width, height);
  return label;
}

void drawCentreLine(QPainter& painter, const Frame& f, const MidLabel& label, const QColor& color) {
  const double top = std::min(label.box.bottom() + 2, f.plot.bottom());
  painter.setPen(QPen(color, 1));
  painter.drawLine(QPointF(f.cx, f.plot.bottom()), QPointF(f.cx, top));
}

void drawMidLabel(QPainter& painter, const MidLabel& label, const DepthChartColors& colors) {
  const QColor& marker = colors.marker;
  QPainterPath box;
  box.addRoundedRect(label.box, 2, 2);
  drawShadow(painter, box, withAlpha(colors.shadow, 0.35), 6);
  painter.setPen(QPen(marker, 1));
  painter.setBrush(withAlpha(marker, 0.4));
  painter.drawPath(box);
  const double cx = label.box.center().x();
  QPainterPath pointer;
  pointer.moveTo(cx - 7, label.box.bottom());
  pointer.lineTo(cx + 7, label.box.bottom());
  pointer.lineTo(cx, label.box.bottom() + 8);
  pointer.closeSubpath();
  drawShadow(painter, pointer, withAlpha(colors.shadow, 0.3), 4);
  painter.fillPath(pointer, marker);

  const QPointF at(label.box.left() + 8, label.box.top() + 4);
  painter.setPen(withAlpha(colors.shadow, 0.1));
  drawTextAt(painter, midFont(500), at + QPointF(0, 2), label.text);
  const QColor outlineColor = withAlpha(colors.shadow, 0.65);
  if (const double scale = uniformScale(painter); scale > 0 && scale <= 8) {
    const TextOutline& outline = textOutline(label.text, scale, outlineColor);
    painter.drawImage(at + outline.origin, outline.picture);
  } else {
    QPainterPath glyphs;
    glyphs.addText(at.x(), at.y() + QFontMetricsF(midFont(700)).ascent(), midFont(700), label.text);
    painter.strokePath(glyphs, QPen(outlineColor, 1));
  }
  painter.setPen(colors.markerText);
  drawTextAt(painter, midFont(600), at, label.text);
}

const QFont& hoverFont() {
  static const QFont font = kitFont(11, 400);
  return font;
}

}  // namespace

QRectF DepthChartPainter::plotRect(QSizeF size) {
  const double width = std::max(0.0, kitExtent(size.width()) - kLeft - kRight);
  const double height = std::max(0.0, kitExtent(size.height()) - kTop - kBottom);
  return {kLeft, kTop, width, height};
}

QString DepthChartPainter::fmtPrice(double x) const { return DepthChartNumbers::fmtPrice(priceDecimals, x); }

QStringList DepthChartPainter::priceAxisLabels() const {
  const Frame f = frameFor(*this, {});
  QStringList labels;
  for (double fraction : kPriceTicks) labels << priceAt(f, *this, fraction);
  return labels;
}

std::vector<DepthChartPainter::AxisLabel> DepthChartPainter::shownPriceAxisLabels(QSizeF size) const {
  return priceAxisLayout(frameFor(*this, size), *this);
}

QStringList DepthChartPainter::qtyAxisLabels() const {
  const Frame f = frameFor(*this, {});
  QStringList labels;
  for (double value : qtyTicks(f)) labels << DepthChartNumbers::fmtQty(axisQtyDecimals, value);
  return labels;
}

std::optional<DepthChartPainter::HoverMark> DepthChartPainter::hoverMark(QSizeF size) const {
  if (!hover) return std::nullopt;
  const Frame f = frameFor(*this, size);
  if (!(f.plot.width() > 0 && f.plot.height() > 0) || !f.plot.contains(*hover)) return std::nullopt;
  HoverMark mark;
  mark.bidSide = hover->x() <= f.cx;
  const SideSummary& side = f.side(mark.bidSide);
  const int n = side.size();
  const double direction = mark.bidSide ? -1 : 1;
  std::optional<double> nearest;
  for (int i = 0; i < n; ++i) {
    if (!usable((*side.points)[size_t(i)])) continue;
    const double distance = std::fabs(f.xOf(i, n, direction) - hover->x());
    if (nearest && distance >= *nearest) continue;  // a tie keeps the lower index
    nearest = distance;
    mark.index = i;
  }
  if (!nearest) return std::nullopt;
  const DepthPoint& p = (*side.points)[size_t(mark.index)];
  mark.at = QPointF(f.xOf(mark.index, n, direction), f.yOf(p.cumulativeQuantity));

  const double reference = f.mid.value_or(p.price);
  const double delta = p.price - reference;
  const double percent = reference == 0 ? 0 : delta / reference * 100;
  mark.lines = {QStringLiteral("Δ  ") + (delta >= 0 ? QStringLiteral("+") : QString()) +
                    DepthChartNumbers::fmtPrice(priceDecimals, delta) + QStringLiteral("  (") +
                    (percent >= 0 ? QStringLiteral("+") : QString()) + DepthChartNumbers::fmtPrice(2, percent) +
                    QStringLiteral("%)"),
                QStringLiteral("P  ") + fmtPrice(p.price),
                QStringLiteral("Q  ") + DepthChartNumbers::fmtQty(tipQtyDecimals, p.quantity)};
  const QFontMetricsF metrics(hoverFont());
  double textWidth = 0;
  for (const QString& line : mark.lines) textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
  const double width = textWidth + 16;
  const double height = 3 * 11 * kHoverLineHeight + 16;
  mark.box = QRectF(kitClamp(mark.at.x() - width / 2, f.plot.left(), f.plot.right() - width),
                    kitClamp(mark.at.y() - height - 10, f.plot.top(), f.plot.bottom() - height), width, height);
  return mark;
}

void DepthChartPainter::paint(QPainter& painter, QSizeF size) const {
  const Frame f = frameFor(*this, size);
  if (!(f.plot.width() > 0 && f.plot.height() > 0)) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const MidLabel label = midLabel(f, *this);
  drawGrid(painter, f, colors.grid);
  drawCentreLine(painter, f, label, colors.marker);
  painter.save();
  painter.setClipRect(f.plot);
  drawSide(painter, f, true, colors.bid);
  drawSide(painter, f, false, colors.ask);
  painter.restore();
  drawQtyAxis(painter, f, *this);
  drawPriceAxis(painter, f, *this);
  drawMidLabel(painter, label, colors);
  if (const std::optional<HoverMark> mark = hoverMark(size)) {
    const QColor side = mark->bidSide ? colors.bid : colors.ask;
    painter.setPen(Qt::NoPen);
    painter.setBrush(side);
    painter.drawEllipse(mark->at, 4.2, 4.2);
    painter.setBrush(withAlpha(side, 0.18));
    painter.drawEllipse(mark->at, 6.8, 6.8);
    painter.setPen(QPen(withAlpha(colors.grid, 0.9), 1));
    painter.setBrush(colors.hoverBox);
    painter.drawRoundedRect(mark->box, 8, 8);
    const QFontMetricsF metrics(hoverFont());
    const double lineBox = 11 * kHoverLineHeight;
    const double leading = (lineBox - metrics.height()) / 2;
    painter.setPen(colors.hoverText);
    for (qsizetype i = 0; i < mark->lines.size(); ++i) {
      drawTextAt(painter, hoverFont(), QPointF(mark->box.left() + 8, mark->box.top() + 8 + double(i) * lineBox + leading),
                 mark->lines[i]);
    }
  }
  painter.restore();
}

bool DepthChartPainter::shouldRepaint(const DepthChartPainter& old) const {
  return bids != old.bids || asks != old.asks || priceDecimals != old.priceDecimals ||
         axisQtyDecimals != old.axisQtyDecimals || tipQtyDecimals != old.tipQtyDecimals || hover != old.hover ||
         colors != old.colors;
}

}  // namespace kw::detail
