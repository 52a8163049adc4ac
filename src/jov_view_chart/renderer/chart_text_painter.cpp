#include "jov_view_chart/renderer/chart_text_painter.h"

#include "jov_view_chart/renderer/painter_save.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kw {
namespace {

// Bumped when the application's fonts change (one added or removed) or
// another application object takes over: measures taken before are stale.
quint64 fontGeneration() {
  static std::mutex guard;
  static const QGuiApplication* watched = nullptr;
  static quint64 generation = 0;
  const std::scoped_lock lock(guard);
  if (qGuiApp && qGuiApp != watched) {
    watched = qGuiApp;
    ++generation;
    QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] {
      const std::scoped_lock relock(guard);
      ++generation;
    });
  }
  return generation;
}

}  // namespace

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
  // Frames repeat most of their texts: the thread's measures outlive a
  // frame while the fonts and the application's default font stay.
  struct Shared {
    std::unordered_map<MeasureKey, Measured, MeasureKeyHash> entries;
    QFont applicationFont;
    quint64 generation = 0;
  };
  thread_local Shared shared;
  if (found == measured_.end()) {
    const quint64 generation = fontGeneration();
    const QFont applicationFont = QGuiApplication::font();
    if (shared.generation != generation || !(shared.applicationFont == applicationFont)) {
      shared.entries.clear();
      shared.generation = generation;
      shared.applicationFont = applicationFont;
    }
    if (const auto known = shared.entries.find(key); known != shared.entries.end()) {
      if (measured_.size() >= kMaxMeasured) measured_.clear();
      found = measured_.emplace(std::move(key), known->second).first;
    }
  }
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
    if (shared.entries.size() >= kMaxMeasured) shared.entries.clear();
    shared.entries.emplace(key, measured);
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
