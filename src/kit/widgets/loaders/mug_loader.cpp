/*
 * Draws a mug with a candle icon and steam from a loop progress, a few colours and an area.
 * frame() sizes the mug, iconBox() and candle() place the icon inside its body, steam() places the
 * wisps above it, and paint() layers them. The widget turns its animation into such painters: a
 * tick runs rebuild(), which stores a new one and asks for a repaint if it differs, and
 * paintEvent() builds once more before drawing. A painter holds resolved colours, so a palette
 * change also goes through rebuild().
 */
#include "kit/widgets/loaders/mug_loader.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kw {
namespace {

// Rise (in mug heights) and opacity of each wisp at the loop's start,
// middle and end; linear in between.
struct SteamCurve {
  double offset;  // in mug widths, from 0.2292 W
  std::array<double, 3> rise;
  std::array<double, 3> opacity;
};
constexpr std::array<SteamCurve, 3> kSteam{{
    {1.0 / 24, {0, -0.125, -0.2}, {0, 0.5, 0}},
    {1.0 / 4, {0, -0.075, -0.125}, {0.3, 0.5, 0}},
    {5.0 / 12, {0, -0.05, -0.125}, {0, 0.6, 0}},
}};

// Fractions of the icon's height from its top: wick top, wick bottom and
// the two body edges.
constexpr std::array<std::array<double, 4>, 5> kCandles{{
    {0.2, 0.75, 0.65, 0.45},
    {0.1, 0.65, 0.55, 0.35},
    {0.25, 0.8, 0.7, 0.5},
    {0.08, 0.6, 0.4, 0.52},
    {0.18, 0.7, 0.62, 0.4},
}};

// Straight lines through the values at 0, 0.5 and 1: {0, 0.5, 0} gives 0.25 both at p = 0.25 and
// at p = 0.75.
double halves(const std::array<double, 3>& at, double p) {
  if (p <= 0.5) return at[0] + (at[1] - at[0]) * (p / 0.5);
  return at[1] + (at[2] - at[1]) * ((p - 0.5) / 0.5);
}

// A progress that is not a number or out of the loop reads as its start or end.
double loopPoint(double p) { return std::isnan(p) ? 0 : std::clamp(p, 0.0, 1.0); }

QColor at(QColor c, double opacity) {
  // Scales the colour's own alpha instead of replacing it: alpha 0.5 at opacity 0.1 becomes 0.05.
  c.setAlphaF(static_cast<float>(c.alphaF() * std::clamp(opacity, 0.0, 1.0)));
  return c;
}

// A rectangle with its own radius for the top and for the bottom corners.
QPainterPath roundedBody(const QRectF& r, double top, double bottom) {
  QPainterPath path;
  path.moveTo(r.left() + top, r.top());
  path.lineTo(r.right() - top, r.top());
  path.quadTo(r.right(), r.top(), r.right(), r.top() + top);
  path.lineTo(r.right(), r.bottom() - bottom);
  path.quadTo(r.right(), r.bottom(), r.right() - bottom, r.bottom());
  path.lineTo(r.left() + bottom, r.bottom());
  path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bottom);
  path.lineTo(r.left(), r.top() + top);
  path.quadTo(r.left(), r.top(), r.left() + top, r.top());
  path.closeSubpath();
  return path;
}

// The handle: its two right-hand (outer) corners rounded.
QPainterPath handle(const QRectF& r, double radius) {
  QPainterPath path;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - radius, r.top());
  path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
  path.lineTo(r.right(), r.bottom() - radius);
  path.quadTo(r.right(), r.bottom(), r.right() - radius, r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  return path;
}

}  // namespace

MugLoaderPainter::Frame MugLoaderPainter::frame(QSizeF area) {
  // The width follows the shorter side, the top the height alone: 36 x 34 gives a width of 27.2, a
  // top of 11.9 and a height of about 22.7.
  const double s = std::min(area.width(), area.height());
  const double w = 0.8 * s;
  return {w, 0.35 * area.height(), 5.0 / 6.0 * w};
}

MugLoaderPainter::Steam MugLoaderPainter::steam(int bar, double progress, QSizeF area) {
  const SteamCurve& curve = kSteam[static_cast<size_t>(std::clamp(bar, 0, 2))];
  const double p = loopPoint(progress);
  const Frame f = frame(area);
  // At least one pixel, or a small mug's steam would grow too thin to see: a mug width of 27.2
  // gives 0.57, raised to 1.
  const double width = std::max(f.width / 48, 1.0);
  const double x = 0.2292 * f.width + curve.offset * f.width;
  // The rise values are zero or negative and y grows downwards, so the wisp's top climbs from
  // 0.375 mug heights above the rim.
  const double y = f.top - 0.375 * f.height + halves(curve.rise, p) * f.height;
  return {QRectF(x, y, width, f.height / 4), std::clamp(halves(curve.opacity, p), 0.0, 1.0)};
}

QRectF MugLoaderPainter::iconBox(const QRectF& body) {
  const double dx = 0.18 * body.width();
  const double dy = 0.22 * body.height();
  return body.adjusted(dx, dy, -dx, -dy);
}

MugLoaderPainter::Candle MugLoaderPainter::candle(int index, double progress, const QRectF& body) {
  const int k = std::clamp(index, 0, 4);
  const auto& f = kCandles[static_cast<size_t>(k)];
  const QRectF box = iconBox(body);
  const double iw = box.width();
  const double ih = box.height();
  // Four gaps of 6% leave 76% of the icon's width, so each of the five candles gets 15.2%.
  const double gap = 0.06 * iw;
  const double c = (iw - 4 * gap) / 5;
  const double left = box.left() + k * (c + gap);
  // Odd-numbered candles (1, 3, 5) sway down while the sine is positive, the others up.
  const double sway = std::sin(2 * std::numbers::pi * loopPoint(progress)) * 0.02 * ih * (k % 2 == 0 ? 1 : -1);
  // The table gives the two edges in either order (0.65 and 0.45, but 0.4 and 0.52), so they are
  // sorted here. The sway is left out: it moves the wick, not the body.
  double edgeTop = box.top() + std::min(f[2], f[3]) * ih;
  double edgeBottom = box.top() + std::max(f[2], f[3]) * ih;
  const double minimum = 0.06 * ih;
  if (edgeBottom - edgeTop < minimum) {
    const double middle = (edgeTop + edgeBottom) / 2;
    edgeTop = middle - minimum / 2;
    edgeBottom = middle + minimum / 2;
  }
  return {left + c / 2, box.top() + f[0] * ih + sway, box.top() + f[1] * ih + sway,
          QRectF(left, edgeTop, c, edgeBottom - edgeTop)};
}

void MugLoaderPainter::paint(QPainter& painter, QSizeF area) const {
  // Negated so that a NaN side, which fails the comparison, draws nothing either.
  if (!(area.width() > 0 && area.height() > 0)) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const Frame f = frame(area);
  const QRectF body = f.body();

  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPath(roundedBody(body, 0.15 * f.width, 0.35 * f.width));

  // The candlestick icon.
  const QRectF box = iconBox(body);
  const double iw = box.width();
  painter.setBrush(at(accentColor, 0.1));
  painter.drawRoundedRect(box, 0.08 * iw, 0.08 * iw);
  QPen wick(at(accentColor, 0.95), std::max(0.02 * iw, 1.0));
  wick.setCapStyle(Qt::RoundCap);
  for (int k = 0; k < 5; ++k) {
    const Candle candleK = candle(k, progress, body);
    painter.setPen(wick);
    painter.drawLine(QPointF(candleK.x, candleK.wickTop), QPointF(candleK.x, candleK.wickBottom));
    // The wick's pen is taken off again, or it would outline the body drawn over the wick.
    painter.setPen(Qt::NoPen);
    painter.setBrush(at(accentColor, 0.95));
    const double radius = 0.18 * candleK.body.width();
    painter.drawRoundedRect(candleK.body, radius, radius);
  }
  painter.setPen(QPen(at(accentColor, 0.7), std::max(0.015 * iw, 1.0)));
  painter.drawLine(QPointF(box.left(), box.bottom()), QPointF(box.right(), box.bottom()));

  // The handle.
  const double stroke = f.width / 12;
  painter.setPen(QPen(color, stroke));
  // Stroke only, leaving the hole open. The left side lies at 0.9375 of the mug's width, inside
  // the body, so the handle joins it without a gap.
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(handle(QRectF(0.9375 * f.width, f.top + 0.2 * f.height, f.width / 3, 0.5 * f.height), stroke));

  // Steam, drawn in the mug's colour at alpha round(opacity x 255).
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i) {
    const Steam wisp = steam(i, progress, area);
    QColor c = color;
    // Replaces the colour's own alpha, unlike at(): opacity 0.5 gives 128 even for a translucent
    // colour.
    c.setAlpha(static_cast<int>(std::lround(wisp.opacity * 255)));
    painter.setBrush(c);
    const double radius = wisp.box.width() / 2;
    painter.drawRoundedRect(wisp.box, radius, radius);
  }
  painter.restore();
}

bool MugLoaderPainter::shouldRepaint(const MugLoaderPainter& previous) const {
  // enabled is left out because paint() does not read it.
  return progress != previous.progress || color != previous.color || secondaryColor != previous.secondaryColor ||
         accentColor != previous.accentColor;
}

MugLoader::MugLoader(MugLoaderOptions options, QWidget* parent) : KitWidget(parent), options_(options) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(kWidth, kHeight);
  loop_.startEndless(kLoopMs);
  painter_ = build();
}

void MugLoader::setOptions(MugLoaderOptions options) {
  if (assign(options_, options)) rebuild();
}

MugLoaderPainter MugLoader::build() const {
  return {loop_.value(), color(options_.color), color(options_.secondaryColor), options_.enabled,
          color(options_.accentColor)};
}

// Each frame makes a new painter; the widget repaints only when it draws
// something different.
void MugLoader::rebuild() {
  MugLoaderPainter next = build();
  const bool changed = next.shouldRepaint(painter_);
  // Stored even when nothing is repainted, so painter() also carries a changed field that the
  // comparison skips.
  painter_ = next;
  if (changed) update();
}

void MugLoader::kitChanged(KitChange change) {
  if (change == KitChange::palette) rebuild();
}

void MugLoader::paintEvent(QPaintEvent*) {
  ++repaints_;
  // A paint can also come without a tick, such as when the widget is uncovered; building here
  // draws the loop's present point.
  painter_ = build();
  QPainter p(this);
  painter_.paint(p, QSizeF(size()));
}

}  // namespace kw
