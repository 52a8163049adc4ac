/*
 * Hit-tests, drags and draws a straight segment between two anchors. startMoving decides from the
 * grab position whether one anchor or the whole line follows the pointer, updateMoving acts on
 * that stored choice, and finishMoving clears it. Painting projects both anchors through the
 * ToScreen callback and gives up when either has no position.
 */
#include "jov_view_chart/drawing/lines/line_object.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/core/enum_names.h"
#include "jov_view_chart/drawing/drawing_painting.h"

#include <QPainter>

#include <array>
#include <cmath>

namespace kw {

// The names are indexed by the enum's value, so their order must follow the declaration of
// MoveMode.
QString enumName(MoveMode value) {
  static constexpr std::array<const char16_t*, 4> kNames{u"none", u"moveStart", u"moveEnd", u"moveAll"};
  return QStringLiteral("MoveMode.") + detail::enumNameAt(kNames, value);
}

bool LineObject::hitTest(double index, double price) const { return nearSegment(start(), end(), index, price); }

bool LineObject::nearPoint(ChartDataPoint anchor, double index, double price) const {
  if (mapper()) return nearSegment(anchor, anchor, index, price);
  // Without a frame: the grab rule in data units.
  const double tolerance = 0.03 * std::fabs(end().price - start().price) + 0.01;
  // Ends at 100 and 110 give a price tolerance of 0.03 * 10 + 0.01 = 0.31; the added 0.01 keeps a
  // flat line's ends grabbable.
  return std::fabs(index - anchor.index) <= 0.8 && std::fabs(price - anchor.price) <= tolerance;
}

void LineObject::startMoving(double index, double price) {
  const bool nearStart = nearPoint(start(), index, price);
  const bool nearEnd = nearPoint(end(), index, price);
  if (nearStart != nearEnd) {
    moveMode_ = nearStart ? MoveMode::moveStart : MoveMode::moveEnd;
    return;
  }
  moveMode_ = MoveMode::moveAll;
  // Only a whole-line drag goes through the base class; an end drag writes the pointer position
  // straight into its anchor in updateMoving.
  TwoPointDrawing::startMoving(index, price);
}

void LineObject::updateMoving(double index, double price) {
  switch (moveMode_) {
    case MoveMode::moveStart:
      return setAnchor(0, {index, price});
    case MoveMode::moveEnd:
      return setAnchor(1, {index, price});
    case MoveMode::moveAll:
      return TwoPointDrawing::updateMoving(index, price);
    case MoveMode::none:
      return;
  }
}

void LineObject::finishMoving() {
  moveMode_ = MoveMode::none;
  TwoPointDrawing::finishMoving();
}

void LineObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  const std::optional<QPointF> s = this->canvas(start(), toScreen);
  const std::optional<QPointF> e = this->canvas(end(), toScreen);
  // Coincident ends draw nothing, not even the handles.
  if (!s || !e || DrawingGeometry::length(*e - *s) <= 0.001) return;
  DrawingPainting::styledLine(canvas, *s, *e, DrawingPainting::pen(color, strokeWidth()), lineStyle);
  finishPaint(canvas, toScreen);
}

void LineObject::paintSelection(QPainter& canvas, const ToScreen& toScreen) {
  const std::optional<QPointF> s = this->canvas(start(), toScreen);
  const std::optional<QPointF> e = this->canvas(end(), toScreen);
  if (!s || !e) return;
  // Rounded to whole pixels once, so that the handles and the white dots drawn inside them share
  // the same centres.
  const QPointF a = s->toPoint();
  const QPointF b = e->toPoint();
  DrawingPainting::handles(canvas, {a, b}, color);
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(Qt::white);
  for (const QPointF& at : {a, b}) canvas.drawEllipse(at, 2.0, 2.0);
  canvas.setBrush(Qt::NoBrush);
}

}  // namespace kw
