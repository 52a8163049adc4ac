#pragma once

#include "kit/components/chart/depth/depth_point.h"
#include "kit/style/kit_color.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <optional>
#include <vector>

class QPainter;

namespace kw::detail {

// The colours of the depth chart, palette roles resolved when it is built.
struct DepthChartColors {
  QColor bid = KitColor(KitColorRole::depthBid).resolve();
  QColor ask = KitColor(KitColorRole::depthAsk).resolve();
  QColor axisLabel = KitColor(KitColorRole::bodyText).resolve();
  QColor grid = KitColor(KitColorRole::track).resolve();
  QColor marker = KitColor(KitColorRole::accent).resolve();
  QColor hoverBox = KitColor(KitColorRole::depthHoverBox).resolve();
  QColor hoverText = KitColor(KitColorRole::depthHoverText).resolve();
  QColor shadow = KitColor(KitColorRole::shadow).resolve();         // under the mid-price label, and its outline
  QColor markerText = KitColor(KitColorRole::strongText).resolve();  // the mid price
  bool operator==(const DepthChartColors&) const = default;
};

// One frame of the depth chart: both sides as stepped areas spread by index
// from the centre, the quantity and price axes, the mid-price marker and
// the hover read-out. Built anew for every change; shouldRepaint says
// whether the frame differs from the one shown.
struct DepthChartPainter {
  static constexpr double kLeft = 48;
  static constexpr double kTop = 18;
  static constexpr double kRight = 12;
  static constexpr double kBottom = 28;

  DepthPointList bids;
  DepthPointList asks;
  int priceDecimals = 2;
  int axisQtyDecimals = 2;
  int tipQtyDecimals = 2;
  std::optional<QPointF> hover{};
  DepthChartColors colors{};

  // What the read-out shows: the level of the side under the pointer whose
  // x is nearest, where its dot sits, the box and its three lines.
  struct HoverMark {
    bool bidSide = true;
    int index = 0;
    QPointF at;
    QRectF box;
    QStringList lines;
  };

  // The canvas less the margins; no width or height when there is no room.
  static QRectF plotRect(QSizeF size);
  std::optional<HoverMark> hoverMark(QSizeF size) const;
  // The labels under the price axis, left to right, and of the quantity
  // axis, top to bottom.
  QStringList priceAxisLabels() const;
  // The price labels drawn on a canvas of that size, left to right: a label
  // that would touch one nearer the ends or the mid price is left out.
  struct AxisLabel {
    QString text;
    QRectF box;
  };
  std::vector<AxisLabel> shownPriceAxisLabels(QSizeF size) const;
  QStringList qtyAxisLabels() const;
  QString fmtPrice(double x) const;

  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const DepthChartPainter& old) const;
};

}  // namespace kw::detail
