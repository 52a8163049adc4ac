#pragma once

#include "jov_view_chart/core/chart_coordinate_mapper.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace kw {

enum class LineStyle { solid, dashed, dotted };
// The actions the floating drawing toolbar offers for the selected drawing.
// `remove` is the delete action ("delete" is a keyword); its text form says "delete".
enum class DrawingToolbarActionId { color, width, fontSize, dashed, lock, remove };

// "LineStyle.dashed", "DrawingToolbarActionId.delete".
QString enumName(LineStyle value);
QString enumName(DrawingToolbarActionId value);

// One analysis drawing placed on a chart, anchored in data space (candle
// index and price) and converted to pixels afresh on every paint and hit
// test, so it follows pans and zooms. The base answers "nothing" to every
// operation a kind does not have; the kinds live with the chart's painting.
class DrawingObject {
 public:
  // The painter's conversion of a data point (candle index, price) to a
  // canvas point for the current frame.
  using ToScreen = std::function<QPointF(double index, double price)>;
  using MapperPtr = std::shared_ptr<const ChartCoordinateMapper>;
  using Ptr = std::shared_ptr<DrawingObject>;

  static constexpr QRgb kDefaultColor = 0xFF2196F3;

  virtual ~DrawingObject() = default;

  // Draws the drawing; a selected or hovered one ends with its handles.
  virtual void paint(QPainter& canvas, const ToScreen& toScreen) = 0;
  // Draws the handles of the anchors.
  virtual void paintSelection(QPainter& canvas, const ToScreen& toScreen) = 0;

  // Whether the data point (the pointer in data space) touches the body.
  virtual bool hitTest(double /*index*/, double /*price*/) const { return false; }
  // The handle at the data point: 0 the start, 1 the end, 2 the third
  // anchor, further numbers per kind. The caller passes 3 candles, 5 % of
  // the visible price span and 0.05.
  virtual std::optional<int> hitTestHandles(double /*index*/, double /*price*/, double /*indexTolerance*/,
                                            double /*priceTolerance*/, double /*ratio*/) const {
    return std::nullopt;
  }

  // A body drag: the grab point, then absolute moves from the state at the grab.
  virtual void startMoving(double /*index*/, double /*price*/) {}
  virtual void updateMoving(double /*index*/, double /*price*/) {}
  virtual void finishMoving() {}
  // Unknown handle numbers are ignored.
  virtual void updateHandle(int /*handle*/, double /*index*/, double /*price*/) {}

  // Creation: the free point follows the pointer; a click fixes it.
  virtual void update(double /*index*/, double /*price*/) {}
  virtual void nextStep() {}
  // Points fixed so far by a multi-click drawing; 1 for the others.
  virtual int step() const { return 1; }
  // A new drawing of the same kind with these anchors, the same mapper and
  // the default style. Null for a kind that cannot be copied.
  virtual Ptr copyWith(ChartDataPoint /*end*/, ChartDataPoint /*start*/) const { return nullptr; }

  virtual std::vector<DrawingToolbarActionId> toolbarActions() const;
  // The list of kinds whose strokes ignore the line style.
  static std::vector<DrawingToolbarActionId> actionsWithoutDashed();
  // Whether the handle-and-body search under the pointer considers it.
  virtual bool isHitSearchable() const { return true; }
  virtual bool showsDrawingToolbar() const { return true; }

  // The first anchor (the single anchor of one-point kinds).
  virtual double startIndex() const { return 0; }
  virtual double startPrice() const { return 0; }

  // The frame's mapper; replaced on every layout. Kinds that convert
  // through it keep it; null falls back to the painter's conversion.
  virtual void setMapper(MapperPtr mapper) { mapper_ = std::move(mapper); }
  const MapperPtr& mapper() const { return mapper_; }

  virtual double strokeWidth() const { return strokeWidth_; }
  virtual void setStrokeWidth(double width) { strokeWidth_ = width; }
  // True: dashed; false: solid (dotted only through lineStyle).
  void setDashed(bool dashed) { lineStyle = dashed ? LineStyle::dashed : LineStyle::solid; }

  // Set by the drawing controller on the one selected drawing.
  bool isSelected = false;
  // Set by the interaction handler while the pointer rests on it.
  bool isHovered = false;
  QColor color = QColor::fromRgba(kDefaultColor);
  LineStyle lineStyle = LineStyle::solid;
  // Selectable, but neither moved nor reshaped.
  bool locked = false;

 protected:
  DrawingObject() = default;
  explicit DrawingObject(MapperPtr mapper) : mapper_(std::move(mapper)) {}

  // A data point on the canvas: through the mapper when there is one, else
  // the painter's conversion; none when it is not finite or lands far off
  // the canvas, so an anchor at NaN or 1e9 candles is neither drawn nor hit.
  std::optional<QPointF> canvas(ChartDataPoint point, const ToScreen& toScreen) const;
  // Through the mapper only: hit tests need its frame.
  std::optional<QPointF> mapped(ChartDataPoint point) const;

 private:
  MapperPtr mapper_;
  double strokeWidth_ = 1.0;
};

}  // namespace kw
