#pragma once

#include "jov_view_chart/core/drawing/drawing_object.h"

#include <QPointF>

#include <memory>
#include <optional>
#include <vector>

namespace kw {

// A drawing placed by a few data-space anchors: the start, then the end,
// then a third that may be absent until creation sets it. It owns the
// common body drag (every present anchor shifted from its state at the
// grab, so rounding never accumulates) and the canvas conversions, which
// refuse anchors that are not finite or land far off the canvas.
class PointDrawing : public DrawingObject {
 public:
  double startIndex() const override { return start().index; }
  double startPrice() const override { return start().price; }
  ChartDataPoint start() const { return *anchors_[0]; }
  // The single anchor for one-point kinds.
  ChartDataPoint end() const { return *anchors_[anchors_.size() > 1 ? 1 : 0]; }
  std::optional<ChartDataPoint> third() const { return anchors_.size() > 2 ? anchors_[2] : std::nullopt; }

  void startMoving(double index, double price) override;
  void updateMoving(double index, double price) override;
  void finishMoving() override;
  bool isMoving() const { return drag_.has_value(); }

  // The common handles at every present anchor.
  void paintSelection(QPainter& canvas, const ToScreen& toScreen) override;

 protected:
  // `count` anchors at `at`; with `thirdAbsent` the third starts unset.
  PointDrawing(MapperPtr mapper, ChartDataPoint at, int count, bool thirdAbsent = false);

  void setAnchor(size_t which, ChartDataPoint point) { anchors_[which] = point; }
  void setThird(std::optional<ChartDataPoint> point) { anchors_[2] = point; }

  // The canvas points of the present anchors, in order; none when one of
  // them cannot be drawn.
  std::optional<std::vector<QPointF>> canvasAnchors(const ToScreen& toScreen) const;
  // The price decimals of the mapper's chart style (2 without a mapper).
  int pricePrecision() const;
  // A price as the drawing writes it, by DrawingPriceText over the frame's span.
  QString priceText(double price) const;
  // Whether the pointer lies within 8 px of the mapped segment a-b; never
  // without a mapper or with a point that cannot be drawn.
  bool nearSegment(ChartDataPoint a, ChartDataPoint b, double index, double price) const;
  // The same through the mapper only; none without one.
  std::optional<std::vector<QPointF>> mappedAnchors() const { return mapper() ? canvasAnchors(nullptr) : std::nullopt; }
  // Selection or hover asks for the handles at the end of paint.
  void finishPaint(QPainter& canvas, const ToScreen& toScreen) {
    if (isSelected || isHovered) paintSelection(canvas, toScreen);
  }

  // A two-point copy: a new T at the start, its end then set by update.
  template <class T>
  Ptr copyAs(ChartDataPoint end, ChartDataPoint start) const {
    auto copy = std::make_shared<T>(mapper(), start);
    copy->update(end.index, end.price);
    return copy;
  }

  std::vector<std::optional<ChartDataPoint>> anchors_;

 private:
  struct Drag {
    ChartDataPoint origin;
    std::vector<std::optional<ChartDataPoint>> anchors;
  };
  std::optional<Drag> drag_;
};

// One anchor: it follows the pointer during creation and is handle 0.
class OnePointDrawing : public PointDrawing {
 public:
  void update(double index, double price) override { setAnchor(0, {index, price}); }
  void updateHandle(int handle, double index, double price) override {
    if (handle == 0) update(index, price);
  }
  std::optional<int> hitTestHandles(double index, double price, double indexTolerance, double priceTolerance,
                                    double ratio) const override;

 protected:
  OnePointDrawing(MapperPtr mapper, ChartDataPoint at) : PointDrawing(std::move(mapper), at, 1) {}
};

// Two anchors: the end follows the pointer during creation; handle 0 is
// the start, 1 the end, the nearer of both when both are near.
class TwoPointDrawing : public PointDrawing {
 public:
  void update(double index, double price) override { setAnchor(1, {index, price}); }
  void updateHandle(int handle, double index, double price) override;
  std::optional<int> hitTestHandles(double index, double price, double indexTolerance, double priceTolerance,
                                    double ratio) const override;

 protected:
  TwoPointDrawing(MapperPtr mapper, ChartDataPoint at) : PointDrawing(std::move(mapper), at, 2) {}
  // The mapped segment, or none when an end cannot be drawn.
  std::optional<std::pair<QPointF, QPointF>> mappedSegment() const;
};

// Three anchors placed by three clicks: at step 1 the end follows the
// pointer, later the third anchor; a click fixes the point and advances.
class ThreePointDrawing : public PointDrawing {
 public:
  void update(double index, double price) override;
  void nextStep() override;
  int step() const override { return step_; }
  void updateHandle(int handle, double index, double price) override;

 protected:
  ThreePointDrawing(MapperPtr mapper, ChartDataPoint at) : PointDrawing(std::move(mapper), at, 3, true) {}

  // Strokes the base line start-end in the drawing's colour and width and
  // hands back the mapped anchors; none (and nothing drawn) without them.
  std::optional<std::vector<QPointF>> strokeBase(QPainter& canvas) const;

  // The copy keeps the third anchor and the step.
  template <class T>
  Ptr copyAs(ChartDataPoint end, ChartDataPoint start) const {
    auto copy = std::make_shared<T>(mapper(), start);
    copy->setAnchor(1, end);
    copy->setThird(third());
    copy->step_ = step_;
    return copy;
  }

  int step_ = 1;
};

}  // namespace kw
