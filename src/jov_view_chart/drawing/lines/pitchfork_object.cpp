/*
 * Draws and hit-tests a fork of five parallel rays built from a pivot and two outer points.
 * frame() turns the mapped anchors into a middle point, a direction and a half width, and both
 * hitTest and paint derive each ray's origin from these with kFactors. Until the third point
 * exists there is no frame, so paint shows a plain line and hitTest finds nothing.
 */
#include "jov_view_chart/drawing/lines/pitchfork_object.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/drawing/drawing_painting.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace kw {

namespace {

using G = DrawingGeometry;

constexpr std::array<double, 5> kFactors{-1.0, -0.5, 0.0, 0.5, 1.0};

// Indexed in step with kFactors: entry 2 is the median, which keeps its full colour, and the
// entries on either side mirror each other.
QColor tineColor(size_t i) {
  static constexpr std::array<QRgb, 5> kColors{0xFF2196F3, 0xFF4CAF50, 0xFFF44336, 0xFF4CAF50, 0xFF2196F3};
  const QColor c = QColor::fromRgba(kColors[i]);
  return i == 2 ? c : DrawingPainting::faded(c, 0.9);
}

}  // namespace

void PitchforkObject::nextStep() {
  if (step_ < 3) ++step_;
}

std::optional<std::pair<QPointF, QPointF>> PitchforkObject::segmentInBounds(const QRectF& rect, QPointF origin,
                                                                            QPointF direction) {
  if (G::length(direction) < 1e-6) return std::nullopt;
  std::vector<double> ahead;
  // Each entry is the multiple of the direction at which an edge line is reached: with the right
  // edge at 800, origin 200 and a direction of 100 it is 6. Near-zero components are left out, as
  // they would divide by almost nothing.
  if (std::fabs(direction.x()) > 1e-6) ahead.push_back((rect.right() - origin.x()) / direction.x());
  if (std::fabs(direction.y()) > 1e-6) {
    ahead.push_back((rect.top() - origin.y()) / direction.y());
    ahead.push_back((rect.bottom() - origin.y()) / direction.y());
  }
  // Negative multiples lie behind the origin and must go before the minimum is taken, or the ray
  // would be drawn backwards.
  std::erase_if(ahead, [](double t) { return t < 0; });
  const double t = ahead.empty() ? kFallbackLength : *std::min_element(ahead.begin(), ahead.end());
  return std::pair{origin, origin + direction * t};
}

std::optional<PitchforkObject::Frame> PitchforkObject::frame() const {
  if (!third()) return std::nullopt;
  const std::optional<QPointF> p0 = mapped(start());
  const std::optional<QPointF> p1 = mapped(end());
  const std::optional<QPointF> p2 = mapped(*third());
  if (!p0 || !p1 || !p2) return std::nullopt;
  const QPointF m = (*p1 + *p2) / 2;
  // The last member runs from the middle to p1, so factor 1 starts a tine at p1, factor -1 at p2,
  // and 0.5 halfway out.
  return Frame{*p0, *p1, *p2, m, m - *p0, *p1 - m};
}

std::optional<int> PitchforkObject::hitTestHandles(double index, double price, double, double priceTolerance,
                                                   double) const {
  // Tested first, so the third point wins where it overlaps another anchor.
  if (third() && G::nearAnchor(index, price, *third(), priceTolerance)) return 2;
  if (G::nearAnchor(index, price, start(), priceTolerance)) return 0;
  if (G::nearAnchor(index, price, end(), priceTolerance)) return 1;
  return std::nullopt;
}

bool PitchforkObject::hitTest(double index, double price) const {
  const std::optional<Frame> f = frame();
  const std::optional<QPointF> q = mapped({index, price});
  if (!f || !q) return false;
  for (double k : kFactors) {
    const QPointF origin = k == 0 ? f->p0 : f->m + f->w * k;
    // With the pivot on the middle point the fork has no direction, and the projection below would
    // divide by zero; the origins are tested as points instead.
    if (G::length(f->d) < 1e-6) {
      if (G::length(*q - origin) <= G::kHitDistance) return true;
      continue;
    }
    // Position of the pointer's foot along the ray, in units of the direction's length. It has no
    // upper limit, so the ray can be hit past the end that paint draws.
    const double s = G::dot(*q - origin, f->d) / G::dot(f->d, f->d);
    if (s >= -0.01 && G::length(*q - (origin + f->d * s)) <= G::kHitDistance) return true;
  }
  return false;
}

void PitchforkObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  if (!mapper()) return;
  const std::optional<QPointF> p0 = mapped(start());
  const std::optional<QPointF> p1 = mapped(end());
  if (!p0 || !p1) return;
  if (!third()) {
    canvas.setPen(DrawingPainting::pen(color, strokeWidth()));
    canvas.drawLine(*p0, *p1);
  } else if (step_ > 1) {
    const std::optional<Frame> f = frame();
    if (!f) return;
    std::array<std::optional<std::pair<QPointF, QPointF>>, 5> tines;
    for (size_t i = 0; i < kFactors.size(); ++i) {
      const QPointF origin = kFactors[i] == 0 ? f->p0 : f->m + f->w * kFactors[i];
      tines[i] = segmentInBounds(mapper()->chartRect(), origin, f->d);
      if (!tines[i]) continue;
      canvas.setPen(DrawingPainting::pen(tineColor(i), strokeWidth()));
      canvas.drawLine(tines[i]->first, tines[i]->second);
    }
    // The outer bands only: the pairs beside the median are left open.
    for (size_t i : {size_t(0), size_t(3)}) {
      const auto& a = tines[i];
      const auto& b = tines[i + 1];
      if (a && b) {
        DrawingPainting::fill(canvas, {a->first, a->second, b->second, b->first},
                              DrawingPainting::faded(QColor::fromRgba(i == 0 ? 0xFF2196F3 : 0xFF4CAF50), 0.1));
      }
    }
    canvas.setPen(DrawingPainting::pen(DrawingPainting::faded(color, 0.5), 1));
    canvas.drawLine(f->p1, f->p2);
  }
  finishPaint(canvas, toScreen);
}

std::vector<DrawingToolbarActionId> PitchforkObject::toolbarActions() const {
  using enum DrawingToolbarActionId;
  return {width, lock, remove};
}

}  // namespace kw
