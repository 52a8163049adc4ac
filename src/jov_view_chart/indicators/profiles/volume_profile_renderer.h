#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/indicators/profiles/price_profile_frame.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <span>
#include <vector>

namespace kw {

enum class VolumeProfileGraphStyle { bars, area, barsAndArea };
enum class VolumeProfileHeightMode { fullChart, priceScale };

// One price row: its bounds, its volume and the parts of it from up
// (close >= open) and down candles.
struct VolumeProfileBin {
  double low = 0;
  double high = 0;
  double volume = 0;
  double upVolume = 0;
  double downVolume = 0;
  bool operator==(const VolumeProfileBin&) const = default;
};

// One build: rows lowest price first, each row's high the next row's low.
struct VolumeProfileSnapshot {
  std::vector<VolumeProfileBin> bins;
  int valueAreaLowIndex = 0;
  int valueAreaHighIndex = 0;
  double maxVolume = 0;
};

// The visible-range volume profile over the price pane: every paint spreads
// the visible candles' volumes over equal price rows in proportion to each
// candle's overlap with a row and draws bars and/or an outline from the
// pane's edge. Nothing is cached between paints; it shows no legend values.
class VolumeProfileRenderer final : public IndicatorRenderer {
 public:
  static constexpr QLatin1String kKind{"VolumeProfileRenderer"};

  // One drawn row of a paint: the bar's rectangle, length and outer end.
  struct BinLayout {
    VolumeProfileBin bin;
    QRectF rect;
    double barWidth = 0;
    QPointF tip;
  };

  VolumeProfileRenderer(QColor upColor, QColor downColor);

  int rows = 100;
  double valueAreaPercent = 0.7;
  double maxWidthRatio = 0.28;
  double barHeightRatio = 0.72;
  QColor upColor;
  QColor downColor;
  QColor areaColor = QColor::fromRgba(0xFF38BDF8);
  QColor valueAreaColor = QColor::fromRgba(0x1838BDF8);
  double opacity = 0.46;
  VolumeProfileGraphStyle graphStyle = VolumeProfileGraphStyle::bars;
  VolumeProfileHeightMode heightMode = VolumeProfileHeightMode::fullChart;
  bool showValueArea = false;
  bool splitBullBear = true;
  bool alignRight = true;

  // Rows clamped to 8..120; none without candles, with a non-finite price
  // extreme or without positive volume.
  std::optional<VolumeProfileSnapshot> buildProfile(std::span<const KLineEntity> candles) const;
  // The longest bar for a pane width: width x ratio within 40..min(0.45 w, 240).
  double maxBarWidth(double paneWidth) const;
  // The rows laid out for a paint, as draw places them.
  std::vector<BinLayout> layoutFor(const QRectF& pane, std::span<const KLineEntity> candles,
                                   const JovPriceBounds& bounds) const;

  void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
            const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) override;

 private:
  using Paint = PriceProfilePaint<VolumeProfileSnapshot>;

  std::optional<Paint> planFor(const QRectF& pane, std::span<const KLineEntity> candles,
                               const JovPriceBounds& bounds) const;
  std::vector<BinLayout> buildBinLayouts(const VolumeProfileSnapshot& snapshot, const PriceProfileYMap& yForPrice,
                                         double anchorX, double maxWidth) const;
  void drawArea(QPainter& painter, const std::vector<BinLayout>& layouts, double anchorX) const;
  void drawBars(QPainter& painter, const std::vector<BinLayout>& layouts) const;
};

}  // namespace kw
