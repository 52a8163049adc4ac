#include "jov_view_chart/renderer/chart_text_painter.h"

#include "jov_view_chart/renderer/painter_save.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kw {

QFont ChartTextPainter::chartFont(double pixelSize, int weight) {
  QFont font(QString::fromLatin1(kFontFamily));
  const double size = std::isfinite(pixelSize) ? pixelSize : 10.0;
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

ChartTextPainter::FontKey ChartTextPainter::fontKeyOf(double pixelSize, int weight) {
  return {static_cast<int>(std::lround(std::isfinite(pixelSize) ? pixelSize * 10 : 100)), weight};
}

const QFont& ChartTextPainter::fontFor(FontKey key, double pixelSize) const {
  auto found = fonts_.find(key);
  if (found == fonts_.end()) found = fonts_.emplace(key, chartFont(pixelSize, key.second)).first;
  return found->second;
}

ChartTextLayout ChartTextPainter::layout(const QString& text, double pixelSize, QColor color, int weight) const {
  const FontKey fontKey = fontKeyOf(pixelSize, weight);
  ChartTextLayout laid;
  laid.text = text;
  laid.font = fontFor(fontKey, pixelSize);
  laid.color = color;
  MeasureKey key{fontKey, text};
  auto found = measured_.find(key);
  if (found == measured_.end()) {
    const QFontMetricsF metrics(laid.font);
    Measured measured;
    measured.ascent = metrics.ascent();
    measured.lineHeight = metrics.height();
    const QStringList lines = text.split(u'\n');
    double width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    measured.size = QSizeF(width, measured.lineHeight * static_cast<double>(lines.size()));
    if (measured_.size() >= kMaxMeasured) measured_.clear();
    found = measured_.emplace(std::move(key), measured).first;
  }
  laid.ascent = found->second.ascent;
  laid.lineHeight = found->second.lineHeight;
  laid.size = found->second.size;
  return laid;
}

void ChartTextPainter::paint(QPainter& painter, const ChartTextLayout& text, QPointF topLeft) {
  if (text.text.isEmpty() || !std::isfinite(topLeft.x()) || !std::isfinite(topLeft.y())) return;
  PainterSave saved(painter);
  painter.setFont(text.font);
  painter.setPen(text.color);
  double baseline = topLeft.y() + text.ascent;
  for (const QString& line : text.text.split(u'\n')) {
    painter.drawText(QPointF(topLeft.x(), baseline), line);
    baseline += text.lineHeight;
  }
}

}  // namespace kw
