#pragma once

#include <QString>
#include <QtGlobal>

namespace kw {

// Where the two run windows differ in how their chart follows a replay.
struct StrategyRunChartPolicy {
  // The chart refresh throttle of the chart controller.
  qint64 refreshMinIntervalMs = 72;
  // The newest candles kept; 0 keeps every candle from the start bar.
  qsizetype maxCandles = 0;
  // A forced sync of an unchanged range rebuilds the candles.
  bool forceRebuildsCandles = true;
  // Series go through the series cache (else they are converted anew).
  bool cacheSeries = true;
  // Bars before the cursor whose visuals matter: when the chart is closed,
  // as a multiple of the candles a viewport holds (clamped to min..max), and
  // before the chart is laid out.
  int closedHistoryBars = 160;
  int historyBarsPerViewport = 4;
  int minHistoryBars = 160;
  int maxHistoryBars = 900;
  int unlaidHistoryBars = 480;
  // Item caps of the playback filter by list kind.
  struct ItemLimits {
    int textShapeDivisor = 4, textShapeMin = 48, textShapeMax = 240;
    int spanDivisor = 2, spanMin = 48, spanMax = 240;  // lines, boxes, background spans
    int levels = 48;
    bool operator==(const ItemLimits&) const = default;
  } itemLimits{};
  // The filtered scene holds deep copies of what it keeps (a frame can keep
  // it while the runtime goes on); otherwise it shares the runtime's maps.
  bool deepCopyScene = true;
  // The scene is rebuilt only when the cursor moved this many bars (unless
  // forced) and only when the filtered scene changed; 0 rebuilds on every
  // sync, the caller deciding when to sync.
  int sceneRebuildMinBars = 2;
  bool skipUnchangedScene = true;
  // The cursor's bar is kept at the right edge only while the chart does not
  // follow the newest candle; otherwise the caller decides when to sync.
  bool offsetSyncWaitsForFollow = true;
  // The tag of the chart's diagnostic lines.
  QString logTag = QStringLiteral("BackTest");

  static StrategyRunChartPolicy backtest();
  static StrategyRunChartPolicy debug();
};

}  // namespace kw
