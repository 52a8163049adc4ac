/*
 * Places, edits and draws a channel from three stored anchors; the fourth corner is derived each
 * time and never stored. While placing, step_ selects what update changes, and nextStep moves it
 * from the base line's end to the third anchor and then to the finished state. Handle drags are
 * translated back into changes of the three anchors, which is what keeps the two lines parallel.
 */
#include "jov_view_chart/drawing/lines/parallel_channel_object.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/drawing/drawing_painting.h"

#include <QPainter>

namespace kw {

namespace {

ChartDataPoint middle(ChartDataPoint a, ChartDataPoint b) { return {(a.index + b.index) / 2, (a.price + b.price) / 2}; }

}  // namespace

void ParallelChannelObject::update(double index, double price) {
  if (step_ == 1) {
    setAnchor(1, {index, price});
  } else if (step_ == 2) {
    // Subtracting the base's rise puts the far corner at the pointer's price: with a base from 100
    // to 110 and the pointer at 125, the third anchor gets 115 and fourth() gives 125.
    setThird(ChartDataPoint{start().index, price - (end().price - start().price)});
  }
}

void ParallelChannelObject::nextStep() {
  if (step_ < 2) {
    step_ = 2;
    setThird(start());
  } else if (step_ == 2) {
    // From step 3 on, update matches neither branch and pointer moves leave the channel as it is.
    step_ = 3;
  }
}

std::optional<ChartDataPoint> ParallelChannelObject::fourth() const {
  if (!third()) return std::nullopt;
  return ChartDataPoint{third()->index + end().index - start().index, third()->price + end().price - start().price};
}

void ParallelChannelObject::updateHandle(int handle, double index, double price) {
  const ChartDataPoint s = start();
  const ChartDataPoint e = end();
  const std::optional<ChartDataPoint> t = third();
  switch (handle) {
    case 0:
      setAnchor(0, {index, price});
      // The third anchor follows the start in index but keeps its price. The shift needs the start
      // as it was before setAnchor, hence the copies taken at the top.
      if (t) setThird(ChartDataPoint{t->index + index - s.index, t->price});
      return;
    case 1:
      return setAnchor(1, {index, price});
    default:
      break;
  }
  if (!t) return;
  switch (handle) {
    case 2:
      setAnchor(0, {s.index + index - t->index, s.price});
      return setThird(ChartDataPoint{index, price});
    case 3:
      // Solves fourth() for the end, so that the derived corner lands on the pointer. With start
      // 100, third 115 and pointer 130 the end's price becomes 115, and 115 + 115 - 100 is 130
      // again.
      return setAnchor(1, {s.index + (index - t->index), s.price + (price - t->price)});
    case 4: {
      // Both ends get the same price shift, so their difference, and with it the parallel line,
      // stays unchanged.
      const double shift = price - (s.price + e.price) / 2;
      setAnchor(0, {s.index, s.price + shift});
      return setAnchor(1, {e.index, e.price + shift});
    }
    case 5: {
      const double fourthPrice = e.price - s.price + t->price;
      // Moves the parallel by the pointer's distance from its middle: third 115 and fourth 125
      // have the middle 120, so a pointer at 123 lifts the third to 118.
      return setThird(ChartDataPoint{t->index, t->price + price - (t->price + fourthPrice) / 2});
    }
    default:
      return;
  }
}

std::optional<int> ParallelChannelObject::hitTestHandles(double index, double price, double, double priceTolerance,
                                                         double) const {
  const auto near = [&](ChartDataPoint at) { return DrawingGeometry::nearAnchor(index, price, at, priceTolerance); };
  if (!third()) {
    if (near(start())) return 0;
    if (near(end())) return 1;
    return std::nullopt;
  }
  // The first match wins. Right after nextStep the third anchor lies on the start, and this order
  // then picks the parallel's corners over the base's.
  const std::pair<ChartDataPoint, int> order[] = {{*fourth(), 3},
                                                  {*third(), 2},
                                                  {start(), 0},
                                                  {end(), 1},
                                                  {middle(start(), end()), 4},
                                                  {middle(*third(), *fourth()), 5}};
  for (const auto& [at, handle] : order) {
    if (near(at)) return handle;
  }
  return std::nullopt;
}

bool ParallelChannelObject::hitTest(double index, double price) const {
  // Lines without length are skipped, since nearSegment would treat them as a point that can be
  // hit.
  const auto on = [&](ChartDataPoint a, ChartDataPoint b) { return a != b && nearSegment(a, b, index, price); };
  if (on(start(), end())) return true;
  if (!third()) return false;
  return on(*third(), *fourth()) || on(middle(start(), *third()), middle(end(), *fourth()));
}

void ParallelChannelObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  const auto points = strokeBase(canvas);
  if (!points) return;
  const QPointF s = (*points)[0];
  const QPointF e = (*points)[1];
  if (points->size() > 2) {
    const QPointF t = (*points)[2];
    const QPointF f = t + (e - s);
    canvas.drawLine(t, f);
    // The corners run around the outline; swapping f and t would make the polygon cross itself.
    DrawingPainting::fill(canvas, {s, e, f, t}, DrawingPainting::faded(color, 0.1));
    DrawingPainting::dashedLine(canvas, (s + t) / 2, (e + f) / 2, DrawingPainting::pen(color, 1), 4, 4);
  }
  finishPaint(canvas, toScreen);
}

void ParallelChannelObject::paintSelection(QPainter& canvas, const ToScreen& toScreen) {
  const auto points = canvasAnchors(toScreen);
  if (!points) return;
  std::vector<QPointF> rings = *points;
  // Copies, not references: the push_back below may reallocate the vector.
  const QPointF s = rings[0];
  const QPointF e = rings[1];
  std::vector<QPointF> squares{(s + e) / 2};
  if (rings.size() > 2) {
    const QPointF f = rings[2] + (e - s);
    rings.push_back(f);
    squares.push_back((rings[2] + f) / 2);
  }
  DrawingPainting::handles(canvas, rings, color);
  canvas.setPen(QPen(color, 1));
  canvas.setBrush(DrawingPainting::faded(Qt::white, 0.8));
  for (const QPointF& at : squares) canvas.drawRoundedRect(QRectF(at - QPointF(5, 5), QSizeF(10, 10)), 2, 2);
  canvas.setBrush(Qt::NoBrush);
}

}  // namespace kw
