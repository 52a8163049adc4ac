#include "jov_view_chart/visuals/jov_visual_stroke.h"

#include "jov_view_chart/visuals/jov_visual_clip.h"
#include "jov_view_chart/visuals/jov_visual_pixels.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// Pieces of a one-pixel stroke along an axis, drawn into the image's pixels
// as Qt draws them: a pen of one pixel that the transform only moves is
// drawn by Qt's antialiased hairline stroker, which puts each pixel along
// the stroke straight over the image, split between the two rows (or
// columns) beside it by where the stroke runs between them, the square
// caps adding half a pixel at both ends, all in 64ths of a pixel. Each
// dash was a separate line for Qt, well over a thousand instructions
// apiece; here it is a few pixels' blends. False, with nothing drawn, when
// the painter's state or a piece is outside what this reproduces (a pen
// Qt draws otherwise, a piece off the axis).
bool drawUprightHairlines(QPainter& canvas, const std::vector<QLineF>& lines, const QColor& color) {
  // The pieces of one stroke share its axis and the place beside it.
  const bool across = lines.front().p1().y() == lines.front().p2().y();  // runs along a row
  const double besideAt = across ? lines.front().p1().y() : lines.front().p1().x();
  for (const QLineF& line : lines) {
    const bool upright = across ? line.p1().y() == besideAt && line.p2().y() == besideAt
                                : line.p1().x() == besideAt && line.p2().x() == besideAt;
    if (!upright) return false;
  }
  const std::optional<JovVisualPixels> pixels = JovVisualPixels::of(canvas);
  if (!pixels || pixels->toDevice.type() > QTransform::TxTranslate) return false;
  const QRect clip = pixels->clip;
  const std::uint32_t premultiplied = color.rgba64().premultiplied().toArgb32();
  if (clip.isEmpty() || premultiplied == 0) return true;
  const double alongShift = across ? pixels->toDevice.dx() : pixels->toDevice.dy();
  const double at = besideAt + (across ? pixels->toDevice.dy() : pixels->toDevice.dx());
  // Qt first moves the ends onto the image grown by a pixel or two: along
  // the axis a stroke is shortened, beside it one is dropped.
  const QRect device = pixels->image->rect();
  const double alongLow = (across ? device.left() : device.top()) - 1.0;
  const double alongHigh = (across ? device.right() : device.bottom()) + 2.0;
  if (at < (across ? device.top() : device.left()) - 1.0 || at > (across ? device.bottom() : device.right()) + 2.0) {
    return true;
  }
  // The stroke's centre half a pixel up (or left), in 65536ths: the row
  // it lies in takes the rest of 255, the next the fraction.
  const int centre = (int(at * 64.) - 32) * 1024;
  const int share = (centre >> 8) & 0xff;
  // The clip along the stroke and beside it.
  const int low = across ? clip.left() : clip.top();
  const int high = across ? clip.right() : clip.bottom();
  const int sideLow = across ? clip.top() : clip.left();
  const int sideHigh = across ? clip.bottom() : clip.right();
  const qsizetype stride = pixels->image->bytesPerLine() / qsizetype(sizeof(std::uint32_t));
  const qsizetype step = across ? 1 : stride;
  struct Row {
    std::uint32_t* base;   // the pixel at 0 along the stroke
    int full;              // the coverage of a whole pixel
    std::uint32_t source;  // the colour at that coverage
  };
  Row rows[2];
  int rowCount = 0;
  for (int k = 0; k < 2; ++k) {
    const int row = (centre >> 16) + k;
    const int full = k == 0 ? 255 - share : share;
    if (full == 0 || row < sideLow || row > sideHigh) continue;
    std::uint32_t* const base = reinterpret_cast<std::uint32_t*>(pixels->image->bits()) + (across ? stride * row : row);
    rows[rowCount++] = {base, full,
                        full == 255 ? premultiplied : JovVisualPixels::byteMul(premultiplied, std::uint32_t(full))};
  }
  for (const QLineF& line : lines) {
    // In 64ths, cut towards zero as Qt takes them.
    int from = int(std::clamp((across ? line.p1().x() : line.p1().y()) + alongShift, alongLow, alongHigh) * 64.);
    int to = int(std::clamp((across ? line.p2().x() : line.p2().y()) + alongShift, alongLow, alongHigh) * 64.);
    if (from == to) continue;
    if (from > to) std::swap(from, to);
    from -= 32;
    to += 32;
    const int first = from >> 6;
    const int last = to >> 6;
    const int startPart = first == last ? to - from : 64 - (from & 63);
    const int endPart = first == last ? 0 : to & 63;
    const int middleFrom = std::max(first + 1, low);
    const int middleTo = std::min(last - 1, high);
    for (int k = 0; k < rowCount; ++k) {
      const Row& row = rows[k];
      const auto put = [&](int i, int part) {
        const int coverage = row.full * part >> 6;
        if (coverage != 0 && i >= low && i <= high) {
          JovVisualPixels::blend(row.base[step * i], premultiplied, std::uint32_t(coverage));
        }
      };
      put(first, startPart);
      // The pixels between the ends, each at the row's full share.
      if (across && middleTo >= middleFrom) {
        JovVisualPixels::overRun(row.base + middleFrom, middleTo - middleFrom + 1, row.source);
      } else {
        for (int i = middleFrom; i <= middleTo; ++i) JovVisualPixels::over(row.base[step * i], row.source);
      }
      if (endPart) put(last, endPart);
    }
  }
  return true;
}

}  // namespace

QRectF JovVisualStroke::cutArea(const QRectF& visible, double width) {
  const double grow = std::max(width, 1.0) + 2.0;
  return visible.adjusted(-grow, -grow, grow, grow);
}

std::vector<QLineF> JovVisualStroke::pieces(QPointF from, QPointF to, JovVisualStrokeStyle style, const QRectF& area) {
  std::vector<QLineF> out;
  const std::optional<JovVisualClip::Segment> cut = JovVisualClip::segment(from, to, area);
  if (!cut) return out;
  if (style == JovVisualStrokeStyle::solid) {
    out.emplace_back(cut->from, cut->to);
    return out;
  }
  const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
  if (!(length > kMinPatternLength)) return out;
  const bool dashed = style == JovVisualStrokeStyle::dashed;
  const double dash = dashed ? kDashLength : kDotLength;
  const double period = dash + (dashed ? kDashGap : kDotGap);
  // Along the shown part, with the pattern's phase where it starts.
  const QPointF shown = cut->to - cut->from;
  const double shownLength = std::hypot(shown.x(), shown.y());
  if (!(shownLength > 0.0)) return out;
  const QPointF unit = shown / shownLength;
  for (double p = -std::fmod(cut->startDistance, period); p < shownLength; p += period) {
    const double a = std::max(p, 0.0);
    const double b = std::min(p + dash, shownLength);
    if (a < b) out.emplace_back(cut->from + unit * a, cut->from + unit * b);
  }
  return out;
}

void JovVisualStroke::strokePolyline(QPainter& canvas, const std::vector<QPointF>& points, const QRectF& area,
                                     const QPen& pen) {
  if (pen.color().alpha() < 255 || pen.capStyle() != Qt::RoundCap || points.size() <= kPiecePoints) {
    canvas.strokePath(JovVisualClip::polyline(points, area), pen);
    return;
  }
  std::vector<QPointF> piece;
  piece.reserve(kPiecePoints);
  for (std::size_t from = 0; from + 1 < points.size(); from += kPiecePoints - 1) {
    const std::size_t to = std::min(from + kPiecePoints, points.size());
    piece.assign(points.begin() + qsizetype(from), points.begin() + qsizetype(to));
    const QPainterPath cut = JovVisualClip::polyline(piece, area);
    if (!cut.isEmpty()) canvas.strokePath(cut, pen);
  }
}

std::optional<QRectF> JovVisualStroke::cutRect(const QRectF& rect, double width, const QRectF& visible) {
  const QRectF area = cutArea(visible, width);
  if (!finite(rect.topLeft()) || !finite(rect.bottomRight())) return std::nullopt;
  if (rect.right() < area.left() || rect.left() > area.right() || rect.bottom() < area.top() ||
      rect.top() > area.bottom()) {
    return std::nullopt;
  }
  // Edges pulled in to just outside the visible area are never seen.
  return QRectF(QPointF(std::max(rect.left(), area.left()), std::max(rect.top(), area.top())),
                QPointF(std::min(rect.right(), area.right()), std::min(rect.bottom(), area.bottom())));
}

void JovVisualStroke::strokeLine(QPainter& canvas, QPointF from, QPointF to, const QColor& color,
                                 JovVisualStrokeStyle style, double width, const QRectF& visible) {
  const std::vector<QLineF> lines = pieces(from, to, style, cutArea(visible, width));
  if (lines.empty()) return;
  QPen pen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  canvas.setPen(pen);
  canvas.setBrush(Qt::NoBrush);
  if (style != JovVisualStrokeStyle::solid && width == 1.0 && drawUprightHairlines(canvas, lines, color)) return;
  canvas.drawLines(lines.data(), int(lines.size()));
}

void JovVisualStroke::strokeRect(QPainter& canvas, const QRectF& rect, const QColor& color, JovVisualStrokeStyle style,
                                 double width, const QRectF& visible) {
  if (style == JovVisualStrokeStyle::solid) {
    const std::optional<QRectF> shown = cutRect(rect, width, visible);
    if (!shown) return;
    canvas.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(*shown);
    return;
  }
  const QPointF tl = rect.topLeft();
  const QPointF tr = rect.topRight();
  const QPointF br = rect.bottomRight();
  const QPointF bl = rect.bottomLeft();
  strokeLine(canvas, tl, tr, color, style, width, visible);
  strokeLine(canvas, tr, br, color, style, width, visible);
  strokeLine(canvas, br, bl, color, style, width, visible);
  strokeLine(canvas, bl, tl, color, style, width, visible);
}

}  // namespace kw
