#include "jov_view_chart/renderer/chart_text_painter.h"

#include "jov_view_chart/renderer/painter_save.h"
#include "jov_view_chart/visuals/jov_visual_fonts.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kw {
namespace {

// A single-line text's glyphs as QPainter::drawText shapes them, from its
// baseline's left end; none when the line's ascent is not the font's, so
// drawn from the text's top they would not sit on drawText's baseline.
struct ShapedText {
  QList<QGlyphRun> runs;
  bool drawable = false;
};

// The font as the painter resolved it for its device: what the
// application's font fills in and the device's resolution included.
struct ShapeKey {
  QString text;
  QFont font;
  int dpiX = 0;
  int dpiY = 0;
  bool operator==(const ShapeKey&) const = default;
};

struct ShapeKeyHash {
  size_t operator()(const ShapeKey& key) const { return qHashMulti(0, key.text, key.font, key.dpiX, key.dpiY); }
};

// Texts are shaped again on every frame otherwise: a frame's axes draw
// the same few dozen.
constexpr size_t kMaxShaped = 512;
// A text is shaped the second time it is drawn, among the last this many
// texts: one that changes on every frame (a read-out under the pointer)
// is drawn by drawText with no shape kept.
constexpr size_t kSeenOnce = 64;

ShapedText shape(const QString& text, const QFont& font, const QPaintDevice* device, double ascent) {
  ShapedText shaped;
  QTextLayout layout(text, font, device);
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid() || line.ascent() != ascent) return shaped;
  shaped.runs = line.glyphRuns();
  shaped.drawable = true;
  return shaped;
}

}  // namespace

// What the thread's texts keep between frames while the application's
// fonts and default font stay: measures and shapes.
struct ChartTextPainter::ThreadTexts {
  std::unordered_map<MeasureKey, Measured, MeasureKeyHash> measured;
  std::unordered_map<ShapeKey, ShapedText, ShapeKeyHash> shaped;
  // Hashes of the texts last drawn without a shape.
  std::array<size_t, kSeenOnce> seenOnce{};
  size_t nextSeen = 0;
  QFont applicationFont;
  quint64 generation = 0;

  static ThreadTexts& current() {
    thread_local ThreadTexts texts;
    const quint64 generation = JovVisualFonts::generation();
    const QFont applicationFont = QGuiApplication::font();
    if (texts.generation != generation || !(texts.applicationFont == applicationFont)) {
      texts.measured.clear();
      texts.shaped.clear();
      texts.seenOnce.fill(0);
      texts.generation = generation;
      texts.applicationFont = applicationFont;
    }
    return texts;
  }
};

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
  ThreadTexts* shared = nullptr;
  if (found == measured_.end()) {
    shared = &ThreadTexts::current();
    if (const auto known = shared->measured.find(key); known != shared->measured.end()) {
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
    if (shared->measured.size() >= kMaxMeasured) shared->measured.clear();
    shared->measured.emplace(key, measured);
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
  // A single line set left to right on an unscaled painter: its glyphs as
  // last shaped (a scaled painter shapes at the device's size). A painter
  // left to choose sets a text left to right unless it opens right to left.
  const Qt::LayoutDirection direction = painter.layoutDirection();
  const bool leftToRight =
      direction == Qt::LeftToRight || (direction == Qt::LayoutDirectionAuto && !text.text.isRightToLeft());
  if (leftToRight && painter.deviceTransform().type() <= QTransform::TxTranslate && !text.text.contains(u'\n')) {
    ThreadTexts& shared = ThreadTexts::current();
    const QPaintDevice* device = painter.device();
    ShapeKey key{text.text, painter.font(), device ? device->logicalDpiX() : 0, device ? device->logicalDpiY() : 0};
    const size_t hash = ShapeKeyHash()(key);
    auto found = shared.shaped.find(key);
    if (found == shared.shaped.end()) {
      const auto seen = std::find(shared.seenOnce.begin(), shared.seenOnce.end(), hash);
      if (seen == shared.seenOnce.end()) {
        shared.seenOnce[shared.nextSeen++ % kSeenOnce] = hash;
      } else {
        *seen = 0;
        if (shared.shaped.size() >= kMaxShaped) shared.shaped.clear();
        ShapedText shaped = shape(text.text, key.font, device, text.ascent);
        found = shared.shaped.emplace(std::move(key), std::move(shaped)).first;
      }
    }
    if (found != shared.shaped.end() && found->second.drawable) {
      for (const QGlyphRun& run : std::as_const(found->second.runs)) painter.drawGlyphRun(topLeft, run);
      return;
    }
  }
  double baseline = topLeft.y() + text.ascent;
  for (const QString& line : text.text.split(u'\n')) {
    painter.drawText(QPointF(topLeft.x(), baseline), line);
    baseline += text.lineHeight;
  }
}

}  // namespace kw
