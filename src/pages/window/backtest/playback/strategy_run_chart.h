#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/value.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/core/visuals/jov_visual_controller.h"
#include "pages/window/backtest/playback/backtest_chart_series_cache.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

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
  } itemLimits{};

  static StrategyRunChartPolicy backtest();
  static StrategyRunChartPolicy debug();
};

// A run window's chart over a replay's runtime state: the chart, drawing
// and visual controllers it owns, the candle list built from the replay's
// series up to the playback cursor (appended while the cursor advances),
// the viewport that follows the newest candle until the user moves it, and
// the strategy scene cut to the cursor. Both run windows own one; their
// controllers drive it from their chart-frame step. UI thread only.
class StrategyRunChart {
 public:
  StrategyRunChart(StrategyRunChartPolicy policy, Clock& clock);
  ~StrategyRunChart();
  StrategyRunChart(const StrategyRunChart&) = delete;
  StrategyRunChart& operator=(const StrategyRunChart&) = delete;

  const StrategyRunChartPolicy& policy() const { return policy_; }

  JovChartController& chartController() { return *chartController_; }
  DrawingController& drawingController() { return *drawingController_; }
  JovVisualController& visualController() { return *visualController_; }

  // ---- Candles -----------------------------------------------------------------
  const std::vector<KLineEntity>& candles() const { return candles_; }
  const QString& candleSymbol() const { return candleSymbol_; }
  qint64 candleStartIndex() const { return candleStartIndex_; }
  qint64 candleEndIndex() const { return candleEndIndex_; }
  // True while candles() is non-empty (set by the sync).
  ObservableValue<bool>& hasChartData() { return hasChartData_; }
  BacktestChartSeriesCache& seriesCache() { return seriesCache_; }

  // Brings the candle list to bars start.."endIndex" (negative: the last
  // bar) of the symbol's series in `state`.
  void syncDataCache(qint64 endIndex, bool force, const Value& state, const QString& symbol);
  // Empties the candles, the series cache and the bookkeeping (a new run).
  void resetData();

  // ---- Viewport -----------------------------------------------------------------
  bool followsLatest() const { return followLatest_; }
  void setFollowLatest(bool follow) { followLatest_ = follow; }
  // The user panned or zoomed: the view stays where they put it.
  void onViewportInteraction() { followLatest_ = false; }
  qsizetype lastDataLength() const { return lastDataLength_; }
  // `shown` is the candle count the chart shows.
  void refreshViewport(bool force, qsizetype shown);
  // Puts the cursor's bar at the right edge of the visible candles while the
  // chart does not follow the newest candle (the caller decides that).
  void syncViewportOffset(qint64 barIndex, bool force, qsizetype shown);

  // ---- Strategy scene --------------------------------------------------------------
  int historyBars() const;
  // Cuts the raw scene to the cursor (bar index, and time for time anchors)
  // and to the bars the chart shows, builds it and hands it to the visual
  // controller; unchanged filtered scenes and moves of under two bars keep
  // the scene shown unless forced. A malformed scene keeps the previous
  // picture and is reported once.
  void syncVisualScene(qint64 barIndex, qint64 displayTimeMs, bool force, const Value& rawScene);
  // Forgets the last scene step and signature, so the next sync rebuilds.
  void resetSceneState();
  // Clears the visual controller and the scene bookkeeping.
  void clearScene();
  bool sceneShown() const { return sceneShown_; }
  // A deep copy of the scene that later runtime updates cannot change.
  static Value freezeScene(const Value& rawScene);

  // Disposes the three controllers; every later call does nothing.
  void close();
  bool isClosed() const { return closed_; }

 private:
  StrategyRunChartPolicy policy_;
  Clock& clock_;
  std::unique_ptr<JovChartController> chartController_;
  std::unique_ptr<DrawingController> drawingController_;
  std::unique_ptr<JovVisualController> visualController_;

  std::vector<KLineEntity> candles_;
  QString candleSymbol_;
  qint64 candleStartIndex_ = 0;
  qint64 candleEndIndex_ = -1;
  ObservableValue<bool> hasChartData_{false};
  BacktestChartSeriesCache seriesCache_;

  bool followLatest_ = true;
  qsizetype lastDataLength_ = 0;

  bool sceneShown_ = false;
  qint64 lastSceneIndex_ = -1;
  std::optional<quint64> lastSceneSignature_;
  bool closed_ = false;
};

}  // namespace kw
