#include "jov_view_chart/renderer/chart_label_pill.h"

#include "jov_view_chart/renderer/painter_save.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

constexpr double kTextInset = 10;
constexpr double kTimeBandHeight = 20;

double boxLeft(const QRectF& pane, PriceAxisAlignment side, double width) {
  return side == PriceAxisAlignment::left ? pane.left() - width : pane.right();
}

double clampedTop(double y, double height, const QRectF& pane) {
  return std::clamp(y - height / 2, pane.top(), std::max(pane.top(), pane.bottom() - height));
}

}  // namespace

ChartLabelPill ChartLabelPill::besidePane(const QRectF& pane, PriceAxisAlignment side, double columnWidth, QSizeF text,
                                          double y, double verticalPad, bool clampVertically) {
  const double width = std::max(columnWidth, text.width() + 2 * kTextInset);
  const double height = text.height() + verticalPad;
  const double left = boxLeft(pane, side, width);
  const double top = clampVertically ? clampedTop(y, height, pane) : y - height / 2;
  ChartLabelPill pill;
  pill.box = QRectF(left, top, width, height);
  pill.textTopLeft = QPointF(left + kTextInset, top + (height - text.height()) / 2);
  return pill;
}

ChartLabelPill ChartLabelPill::besideSubPane(const QRectF& pane, PriceAxisAlignment side, double columnWidth,
                                             QSizeF text, double y, double textInset, double viewWidth) {
  const double width = std::max(columnWidth, text.width() + 12);
  const double height = text.height() + 8;
  const double left = std::clamp(boxLeft(pane, side, width), 0.0, std::max(0.0, viewWidth));
  const double top = clampedTop(y, height, pane);
  ChartLabelPill pill;
  pill.box = QRectF(left, top, width, height);
  pill.textTopLeft = QPointF(left + textInset, top + (height - text.height()) / 2);
  return pill;
}

ChartLabelPill ChartLabelPill::timeBand(double x, double plotLeft, double plotRight, double bandTop, QSizeF text) {
  const double width = text.width() + 7;
  const double height = text.height() + 7;
  const double left = std::clamp(x - width / 2, plotLeft, std::max(plotLeft, plotRight - width));
  const double top = bandTop + (kTimeBandHeight - height) / 2;
  ChartLabelPill pill;
  pill.box = QRectF(left, top, width, height);
  pill.textTopLeft = QPointF(left + 3.5, top + 3.5);
  return pill;
}

void ChartLabelPill::paint(QPainter& painter, QColor fill, const ChartTextLayout& text) const {
  if (!std::isfinite(box.left()) || !std::isfinite(box.top()) || !std::isfinite(box.width()) ||
      !std::isfinite(box.height())) {
    return;
  }
  {
    PainterSave saved(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRect(box);
  }
  ChartTextPainter::paint(painter, text, textTopLeft);
}

}  // namespace kw
