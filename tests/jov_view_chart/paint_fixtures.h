#pragma once

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/jov_trade_line.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/renderer/chart_axis_format.h"
#include "jov_view_chart/renderer/chart_text_painter.h"
#include "support/golden_image.h"

#include <QImage>
#include <QPalette>
#include <QWidget>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kw::test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr qint64 kHourMs = 3'600'000;
// 2024-03-01 00:00 UTC.
inline constexpr qint64 kMarch2024Ms = 1'709'251'200'000;
inline constexpr QRgb kBackground = 0xFF16181C;

// The chart's canvas: ARGB32 premultiplied at ratio 1 on the chart's dark ground.
inline QImage chartImage(int width, int height, QRgb ground = kBackground) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1);
  image.fill(ground);
  return image;
}

// The host's ground under a chart: its top bar lays that colour under its row.
inline void setHostGround(QWidget& chart, QRgb ground = kBackground) {
  QPalette palette = chart.palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(ground));
  chart.setPalette(palette);
}

// A painter as the frame painter sets one up.
inline void prepare(QPainter& painter) { painter.setRenderHint(QPainter::Antialiasing, true); }

// An hourly, gently waving market from March 2024: each candle opens at the
// previous close.
inline std::vector<KLineEntity> wavingCandles(int count, double level = 100) {
  std::vector<KLineEntity> candles;
  double open = level;
  for (int i = 0; i < count; ++i) {
    const double close = level + 6 * std::sin(i / 4.0) + 2 * std::cos(i / 1.7);
    KLineEntity candle;
    candle.open = open;
    candle.close = close;
    candle.high = std::max(open, close) + 0.6 + 0.4 * std::fabs(std::sin(i * 1.3));
    candle.low = std::min(open, close) - 0.5 - 0.3 * std::fabs(std::cos(i * 0.9));
    candle.volume = 50 + 40 * std::fabs(std::sin(i * 0.7));
    candle.timestamp = kMarch2024Ms + i * kHourMs;
    candles.push_back(candle);
    open = close;
  }
  return candles;
}

// A price as an exchange sends it: two decimals.
inline void roundToCents(KLineEntity& c) {
  for (double* price : {&c.open, &c.high, &c.low, &c.close}) *price = std::round(*price * 100) / 100;
}
// wavingCandles with two-decimal prices.
inline std::vector<KLineEntity> wavingCentCandles(int count) {
  std::vector<KLineEntity> candles = wavingCandles(count);
  for (KLineEntity& c : candles) roundToCents(c);
  return candles;
}

// Stable decimals without a controller: clamped as the controller does.
inline StableAxisDecimals plainDecimals() {
  return [](int d) { return std::clamp(d, 2, 12); };
}

// Pixels that differ from the ground, inside `area` (the whole image when empty).
inline int paintedPixels(const QImage& image, QRect area = {}, QRgb ground = kBackground) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  if (area.isEmpty()) area = argb.rect();
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += argb.pixel(x, y) != ground ? 1 : 0;
  }
  return count;
}

// A trade line at a price; the other fields as given or their defaults.
inline JovTradeLine lineAt(double price, JovTradeLineStrokeStyle stroke = JovTradeLineStrokeStyle::solid,
                           quint32 color = 0xFF38BDF8, double opacity = 1) {
  JovTradeLine line;
  line.price = price;
  line.strokeStyle = stroke;
  line.color = color;
  line.opacity = opacity;
  return line;
}

inline ::testing::AssertionResult matchesChartGolden(const QImage& image, const QString& name) {
  return kw::testing::matchesGoldenIn(image, QStringLiteral("jov_view_chart/golden"), name);
}

}  // namespace kw::test
