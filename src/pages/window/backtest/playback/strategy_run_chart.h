#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/value.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/core/visuals/jov_visual_controller.h"
#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"
#include "pages/window/backtest/playback/backtest_chart_series_cache.h"
#include "trading/chart_window/back_test_chart_visual_scene_builder.h"
#include "pages/window/backtest/playback/playback_scene_filter.h"
#include "pages/window/backtest/playback/strategy_run_chart_policy.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kw {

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

  // The chart style of the settings (the default style without them).
  static std::shared_ptr<const JovChartStyle> defaultStyle();
  // While `lifetime` lasts, every change of the chart settings resets
  // `style` to defaultStyle() (a chart type chosen in the window is dropped)
  // and bumps `signal`.
  static void followChartSettings(ObservableValue<std::shared_ptr<const JovChartStyle>>& style,
                                  ObservableValue<int>& signal, Lifetime& lifetime);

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
  // One cache of the replay's series for the window: the candles, the
  // playback bounds and the step figures read through it.
  BacktestChartSeriesCache& seriesCache() const { return seriesCache_; }

  // What a candle sync did, with the figures its log line names.
  struct DataSyncOutcome {
    enum Kind { noSymbol, noSeries, endBeforeStart, unchanged, appended, rebuilt };
    Kind kind = noSymbol;
    // The converted lengths of the time and close series.
    qsizetype timeCount = 0;
    qsizetype closeCount = 0;
    // The bars asked for, once the series are there.
    qint64 startIndex = 0;
    qint64 endIndex = -1;
  };
  // Brings the candle list to bars start.."endIndex" (negative: the last
  // bar) of the symbol's series in `state`.
  DataSyncOutcome syncDataCache(qint64 endIndex, bool force, const Value& state, const QString& symbol);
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
  // Puts the cursor's bar at the right edge of the visible candles. With the
  // backtest policy it does nothing while followsLatest(); with the debug
  // policy the caller decides (it follows the runtime bar instead).
  void syncViewportOffset(qint64 barIndex, bool force, qsizetype shown);
  // The least spacing of playback chart frames for `size` (the largest of
  // the candle counts and the frame count); 0 without data.
  static qint64 frameMinIntervalMs(qsizetype size, bool hasData);

  // ---- Strategy scene --------------------------------------------------------------
  int historyBars() const;
  // Cuts the raw scene to the cursor (bar index, and time for time anchors)
  // and to the bars the chart shows, builds it and hands it to the visual
  // controller. With the backtest policy, moves of under two bars keep the
  // scene shown unless forced, and an unchanged filtered scene is not set
  // again; the debug policy rebuilds on every call. A malformed scene keeps
  // the previous picture and is reported once.
  void syncVisualScene(qint64 barIndex, qint64 displayTimeMs, bool force, const Value& rawScene);
  // Forgets the last scene step and signature, so the next sync rebuilds.
  void resetSceneState();
  // Clears the visual controller and the scene bookkeeping.
  void clearScene();
  bool sceneShown() const { return sceneShown_; }
  // A deep copy of the scene that later runtime updates cannot change.
  static Value freezeScene(const Value& rawScene);
  // The state's "chart.visual.scene" when it is a map, else an empty map.
  static Value extractScene(const Value& state) { return playback_scene::extractScene(state); }

  // Disposes the three controllers; every later call does nothing.
  void close();
  bool isClosed() const { return closed_; }

 private:
  using Series = BacktestChartSeriesCache::Series;
  static KLineEntity buildCandleAt(const Series& series, qint64 index);
  void setCandleBounds(const QString& symbol, qint64 first, qint64 last);
  void updateHasChartData(bool has);
  void enforceMaxCandles();

  StrategyRunChartPolicy policy_;
  [[maybe_unused]] Clock& clock_;  // the debug window's time-based scene syncs read it
  std::unique_ptr<JovChartController> chartController_;
  std::unique_ptr<DrawingController> drawingController_;
  std::unique_ptr<JovVisualController> visualController_;

  std::vector<KLineEntity> candles_;
  QString candleSymbol_;
  qint64 candleStartIndex_ = 0;
  qint64 candleEndIndex_ = -1;
  ObservableValue<bool> hasChartData_{false};
  mutable BacktestChartSeriesCache seriesCache_;

  bool followLatest_ = true;
  qsizetype lastDataLength_ = 0;

  bool sceneShown_ = false;
  qint64 lastSceneIndex_ = -1;
  std::optional<quint64> lastSceneSignature_;
  // What the last cut and build read of the scene's items.
  playback_scene::SceneCutCache sceneCut_;
  ChartVisualSceneBuildMemory sceneMemory_;
  ChartVisualSceneFailures sceneFailures_;
  bool closed_ = false;
};

}  // namespace kw
