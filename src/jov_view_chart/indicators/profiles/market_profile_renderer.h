#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/indicators/profiles/price_profile_frame.h"

#include <QColor>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace kw {

enum class MarketProfileTpoStyle { letters, blocks };
enum class MarketProfileHeightMode { fullChart, priceScale };

// One period of candles as it marks the rows it reached.
struct MarketProfileCell {
  int periodIndex = 0;
  QString letter;
  // The period's last close is at or above its first open.
  bool isUp = true;
  bool operator==(const MarketProfileCell&) const = default;
};

struct MarketProfileBin {
  double low = 0;
  double high = 0;
  std::vector<MarketProfileCell> cells;
};

// One build: rows lowest price first.
struct MarketProfileSnapshot {
  std::vector<MarketProfileBin> bins;
  int valueAreaLowIndex = 0;
  int valueAreaHighIndex = 0;
};

// The time-price-opportunity profile over the price pane: the visible
// candles cut into lettered periods from the first visible one, each period
// marking every price row its range touched, drawn as lines of small
// square cells from the pane's edge. Rebuilt on every paint (so letters
// renumber when the chart scrolls); it shows no legend values.
class MarketProfileRenderer final : public IndicatorRenderer {
 public:
  static constexpr QLatin1String kKind{"MarketProfileRenderer"};
  static constexpr double kGap = 0.5;

  // One drawn row: the cells shown (the latest when the row is too long).
  struct BinLayout {
    std::vector<MarketProfileCell> cells;
    double centerY = 0;
    double startX = 0;
    double cellSize = 0;
    double gap = kGap;
  };

  MarketProfileRenderer(QColor upColor, QColor downColor);

  int rows = 32;
  int periodSize = 1;
  double valueAreaPercent = 0.7;
  double maxWidthRatio = 0.32;
  double cellSize = 12;
  QColor upColor;
  QColor downColor;
  QColor cellColor = QColor::fromRgba(0xFFCBD5E1);
  QColor valueAreaColor = QColor::fromRgba(0x1F818CF8);
  double opacity = 0.88;
  MarketProfileTpoStyle tpoStyle = MarketProfileTpoStyle::letters;
  MarketProfileHeightMode heightMode = MarketProfileHeightMode::fullChart;
  bool showValueArea = false;
  bool splitBullBear = true;
  bool alignRight = true;

  // The 26 period colours, period k taking colour k mod 26.
  static const std::vector<QColor>& palette();

  // Rows clamped to 8..80, periods to 1..96 candles; none without candles,
  // with a non-finite price extreme or without any cell.
  std::optional<MarketProfileSnapshot> buildProfile(std::span<const KLineEntity> candles) const;
  // Room for the longest row: width x ratio within 48..min(0.55 w, 360).
  double maxRowWidth(double paneWidth) const;
  std::vector<BinLayout> layoutFor(const QRectF& pane, std::span<const KLineEntity> candles,
                                   const JovPriceBounds& bounds) const;

  void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
            const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) override;

 private:
  using Paint = PriceProfilePaint<MarketProfileSnapshot>;

  std::optional<Paint> planFor(const QRectF& pane, std::span<const KLineEntity> candles,
                               const JovPriceBounds& bounds) const;
  std::vector<BinLayout> buildBinLayouts(const MarketProfileSnapshot& snapshot, const PriceProfileYMap& yForPrice,
                                         double anchorX, double maxWidth) const;
  void drawLetterCells(QPainter& painter, const std::vector<BinLayout>& layouts) const;
  void drawBlockCells(QPainter& painter, const std::vector<BinLayout>& layouts) const;
};

}  // namespace kw
