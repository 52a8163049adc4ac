#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QColor>
#include <QLatin1String>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace kw {

// One legend entry of an indicator; no colour means the legend's own.
struct IndicatorBadgeValue {
  QString text;
  std::optional<QColor> color{};

  bool operator==(const IndicatorBadgeValue&) const = default;
};

// The text of a sub pane's value box at the crosshair. `value` is carried
// for the indicators and never read by the chart.
struct IndicatorCrosshairValue {
  QString text;
  std::optional<double> value{};

  bool operator==(const IndicatorCrosshairValue&) const = default;
};

// The kind names renderers report, as ChartIndicator::rendererType stores
// them; the chart tells kinds apart by these, never by C++ type.
namespace indicator_kind {
inline constexpr QLatin1String volume{"VolumeRenderer"};
inline constexpr QLatin1String rsi{"RSIRenderer"};
inline constexpr QLatin1String mfi{"MFIRenderer"};
inline constexpr QLatin1String macd{"MACDRenderer"};
inline constexpr QLatin1String atr{"ATRRenderer"};
inline constexpr QLatin1String kdj{"KDJRenderer"};
inline constexpr QLatin1String cci{"CCIRenderer"};
inline constexpr QLatin1String obv{"OBVRenderer"};
inline constexpr QLatin1String ma{"MARenderer"};
inline constexpr QLatin1String boll{"BollRenderer"};
inline constexpr QLatin1String donChian{"DonChianRenderer"};
inline constexpr QLatin1String sar{"SARRenderer"};
inline constexpr QLatin1String superTrend{"SuperTrendRenderer"};
}  // namespace indicator_kind

// The base of the chart's self-computing, self-painting indicators. The
// fields are fixed by each kind's constructor. A renderer is shared by the
// application's renderer list, its indicator instance, the painters and the
// legend; lists of renderers are compared by serial(), which no later
// renderer reuses (an address can come back after a renderer is freed).
// Everything runs on the UI thread.
class IndicatorRenderer {
 public:
  IndicatorRenderer(const IndicatorRenderer&) = delete;
  IndicatorRenderer& operator=(const IndicatorRenderer&) = delete;
  virtual ~IndicatorRenderer() = default;

  // The kind name, e.g. "VolumeRenderer" (indicator_kind).
  const QString& rendererType() const { return rendererType_; }
  bool isKind(QLatin1String kind) const { return rendererType_ == kind; }
  // Drawn over the candles of the main pane; else in a sub pane of its own.
  bool isMain() const { return isMain_; }
  // Body height a new instance's sub pane starts with; 0 for main-pane kinds.
  double defaultPaneHeight() const { return defaultPaneHeight_; }
  const std::optional<QString>& shortName() const { return shortName_; }
  const std::optional<QString>& displayName() const { return displayName_; }
  // Unique in the process, growing with each renderer made.
  quint64 serial() const { return serial_; }

  // The serials of a list, in order: two lists name the same renderers in
  // the same order exactly when these are equal.
  static std::vector<quint64> serialsOf(const std::vector<std::shared_ptr<IndicatorRenderer>>& renderers);

  // The whole candle list, oldest first; a kind keeps it and recomputes its
  // series when its own cache key changed.
  virtual void updateData(const KLineList& candles);
  // Bounds of the cached series over the candles [start, start + count),
  // clamped to the series; none when no value lies there.
  virtual std::optional<JovPriceBounds> boundsForRange(qint64 start, qint64 count);
  // The next updateData or use recomputes the cached series.
  virtual void markDirty();
  // The value-box text for a y (already clamped into the pane).
  virtual std::optional<IndicatorCrosshairValue> crosshairValue(int decimals, const JovPriceBounds& bounds,
                                                                const QRectF& paneRect, double y) const;
  // Legend entries for one candle; hidden instances ask with visible false.
  // An empty main-pane answer shows the instance's badge text instead.
  virtual std::vector<IndicatorBadgeValue> mainBadges(const KLineList& candles, qint64 index, bool visible,
                                                      int pricePrecision);
  virtual std::vector<IndicatorBadgeValue> paneBadges(const KLineList& candles, qint64 index, bool visible,
                                                      int pricePrecision);
  virtual std::optional<JovPriceBounds> computeBounds(std::span<const KLineEntity> visibleCandles);
  // Paints into `rect` (view coordinates); candle i is centred at
  // rect.left() + (i - scrollOffset + 0.5) * candleWidth.
  virtual void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
                    const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) = 0;

 protected:
  IndicatorRenderer(QString rendererType, bool isMain, double defaultPaneHeight,
                    std::optional<QString> shortName = std::nullopt,
                    std::optional<QString> displayName = std::nullopt);

 private:
  QString rendererType_;
  bool isMain_;
  double defaultPaneHeight_;
  std::optional<QString> shortName_;
  std::optional<QString> displayName_;
  quint64 serial_;
};

using IndicatorRendererPtr = std::shared_ptr<IndicatorRenderer>;

}  // namespace kw
