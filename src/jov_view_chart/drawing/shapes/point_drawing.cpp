#include "jov_view_chart/drawing/shapes/point_drawing.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/drawing/drawing_painting.h"
#include "jov_view_chart/drawing/text/drawing_price_text.h"

#include <QPainter>

namespace kw {

PointDrawing::PointDrawing(MapperPtr mapper, ChartDataPoint at, int count, bool thirdAbsent)
    : DrawingObject(std::move(mapper)), anchors_(size_t(count), at) {
  if (thirdAbsent && count > 2) anchors_[2].reset();
}

void PointDrawing::startMoving(double index, double price) { drag_ = Drag{{index, price}, anchors_}; }

void PointDrawing::updateMoving(double index, double price) {
  if (!drag_) return;
  const double di = index - drag_->origin.index;
  const double dp = price - drag_->origin.price;
  for (size_t i = 0; i < anchors_.size(); ++i) {
    const std::optional<ChartDataPoint>& from = drag_->anchors[i];
    if (from) anchors_[i] = ChartDataPoint{from->index + di, from->price + dp};
  }
}

void PointDrawing::finishMoving() { drag_.reset(); }

int PointDrawing::pricePrecision() const {
  return mapper() ? mapper()->style().pricePrecision : JovChartStyle{}.pricePrecision;
}

QString PointDrawing::priceText(double price) const {
  if (!mapper()) return DrawingPriceText::format(price, pricePrecision(), 0);
  const JovPriceBounds bounds = mapper()->getVisiblePriceBounds();
  return DrawingPriceText::format(price, pricePrecision(), bounds.max - bounds.min);
}

bool PointDrawing::nearSegment(ChartDataPoint a, ChartDataPoint b, double index, double price) const {
  const std::optional<QPointF> pointer = mapped({index, price});
  const std::optional<QPointF> from = mapped(a);
  const std::optional<QPointF> to = mapped(b);
  return pointer && from && to &&
         DrawingGeometry::distanceToSegment(*pointer, *from, *to) <= DrawingGeometry::kHitDistance;
}

std::optional<std::vector<QPointF>> PointDrawing::canvasAnchors(const ToScreen& toScreen) const {
  std::vector<QPointF> points;
  for (const std::optional<ChartDataPoint>& anchor : anchors_) {
    if (!anchor) continue;
    const std::optional<QPointF> at = canvas(*anchor, toScreen);
    if (!at) return std::nullopt;
    points.push_back(*at);
  }
  return points;
}

void PointDrawing::paintSelection(QPainter& canvas, const ToScreen& toScreen) {
  if (const auto points = canvasAnchors(toScreen)) DrawingPainting::handles(canvas, *points, color);
}

std::optional<int> OnePointDrawing::hitTestHandles(double index, double price, double, double priceTolerance,
                                                   double) const {
  if (DrawingGeometry::nearAnchor(index, price, start(), priceTolerance)) return 0;
  return std::nullopt;
}

void TwoPointDrawing::updateHandle(int handle, double index, double price) {
  if (handle == 0 || handle == 1) setAnchor(size_t(handle), {index, price});
}

std::optional<int> TwoPointDrawing::hitTestHandles(double index, double price, double, double priceTolerance,
                                                   double) const {
  return DrawingGeometry::startOrEndHandle(index, price, start(), end(), priceTolerance);
}

std::optional<std::pair<QPointF, QPointF>> TwoPointDrawing::mappedSegment() const {
  const std::optional<QPointF> s = mapped(start());
  const std::optional<QPointF> e = mapped(end());
  if (!s || !e) return std::nullopt;
  return std::pair{*s, *e};
}

void ThreePointDrawing::update(double index, double price) {
  if (step_ == 1) {
    setAnchor(1, {index, price});
  } else {
    setThird(ChartDataPoint{index, price});
  }
}

void ThreePointDrawing::nextStep() {
  if (step_ < 3) ++step_;
}

std::optional<std::vector<QPointF>> ThreePointDrawing::strokeBase(QPainter& canvas) const {
  std::optional<std::vector<QPointF>> points = mappedAnchors();
  if (!points) return std::nullopt;
  canvas.setPen(DrawingPainting::pen(color, strokeWidth()));
  canvas.drawLine((*points)[0], (*points)[1]);
  return points;
}

void ThreePointDrawing::updateHandle(int handle, double index, double price) {
  if (handle >= 0 && handle <= 2) anchors_[size_t(handle)] = ChartDataPoint{index, price};
}

}  // namespace kw
