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
  for (const QLineF& line : lines) {
    if (line.p1().x() != line.p2().x() && line.p1().y() != line.p2().y()) return false;
  }
  const std::optional<JovVisualPixels> pixels = JovVisualPixels::of(canvas);
  if (!pixels || pixels->toDevice.type() > QTransform::TxTranslate) return false;
  const QRect clip = pixels->clip;
  const std::uint32_t premultiplied = color.rgba64().premultiplied().toArgb32();
  if (clip.isEmpty() || premultiplied == 0) return true;
  const double dx = pixels->toDevice.dx();
  const double dy = pixels->toDevice.dy();
  // Qt first moves the ends onto the image grown by a pixel or two: along
  // the axis a stroke is shortened, beside it one is dropped.
  const QRect device = pixels->image->rect();
  const double reach[2][2] = {{device.left() - 1.0, device.right() + 2.0}, {device.top() - 1.0, device.bottom() + 2.0}};
  uchar* const bits = pixels->image->bits();
  const qsizetype stride = pixels->image->bytesPerLine() / qsizetype(sizeof(std::uint32_t));
  for (const QLineF& line : lines) {
    const QPointF a = line.p1() + QPointF(dx, dy);
    const QPointF b = line.p2() + QPointF(dx, dy);
    const bool across = a.y() == b.y();  // runs along a row
    const double* along = reach[across ? 0 : 1];
    const double* beside = reach[across ? 1 : 0];
    const double at = across ? a.y() : a.x();
    if (at < beside[0] || at > beside[1]) continue;
    // In 64ths, cut towards zero as Qt takes them.
    int from = int(std::clamp(across ? a.x() : a.y(), along[0], along[1]) * 64.);
    int to = int(std::clamp(across ? b.x() : b.y(), along[0], along[1]) * 64.);
    if (from == to) continue;
    if (from > to) std::swap(from, to);
    from -= 32;
    to += 32;
    // The stroke's centre half a pixel up (or left), in 65536ths: the row
    // it lies in takes the rest of 255, the next the fraction.
    const int centre = (int(at * 64.) - 32) * 1024;
    const int near = centre >> 16;
    const int share = (centre >> 8) & 0xff;
    const int first = from >> 6;
    const int last = to >> 6;
    const int startPart = first == last ? to - from : 64 - (from & 63);
    const int endPart = first == last ? 0 : to & 63;
    // The clip along the stroke and beside it.
    const int low = across ? clip.left() : clip.top();
    const int high = across ? clip.right() : clip.bottom();
    const int sideLow = across ? clip.top() : clip.left();
    const int sideHigh = across ? clip.bottom() : clip.right();
    for (int k = 0; k < 2; ++k) {
      const int row = near + k;
      const int full = k == 0 ? 255 - share : share;
      if (full == 0 || row < sideLow || row > sideHigh) continue;
      std::uint32_t* const base = reinterpret_cast<std::uint32_t*>(bits) + (across ? stride * row : row);
      const qsizetype step = across ? 1 : stride;
      const auto put = [&](int i, int coverage) {
        if (coverage != 0 && i >= low && i <= high)
          JovVisualPixels::blend(base[step * i], premultiplied, std::uint32_t(coverage));
      };
      put(first, full * startPart >> 6);
      // The pixels between the ends, each at the row's full share.
      const std::uint32_t source =
          full == 255 ? premultiplied : JovVisualPixels::byteMul(premultiplied, std::uint32_t(full));
      for (int i = std::max(first + 1, low), end = std::min(last - 1, high); i <= end; ++i) {
        JovVisualPixels::over(base[step * i], source);
      }
      if (endPart) put(last, full * endPart >> 6);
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
