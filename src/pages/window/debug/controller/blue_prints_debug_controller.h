#pragma once

#include "common/utils/app_alert_dialog.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "pages/blueprint/index/runs/blueprint_backtest_records.h"
#include "pages/window/backtest/controller/back_test_controller.h"
#include "pages/window/backtest/playback/strategy_run_chart.h"
#include "pages/window/backtest/strategy_run_host.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kw {

// The bottom panels of the debug window, in their order.
enum class BluePrintsDebugPanelTab { nodeFlow, condition, order, variable, log, ui };

// What a debug window is made with: the same values as a backtest window's.
using BluePrintsDebugControllerArgs = BackTestControllerArgs;

// A read-only view of the bar times [start, end] of a list owned elsewhere
// (the replay's time series, or the window's frame times). It copies
// nothing and is valid until the next frame sync or runtime state update;
// the views read it while they build.
class DebugTimelineView {
 public:
  DebugTimelineView() = default;
  DebugTimelineView(const std::vector<qint64>* source, qsizetype start, qsizetype end)
      : source_(source), start_(start), length_(source == nullptr || end < start ? 0 : end - start + 1) {}

  qsizetype size() const { return length_; }
  bool empty() const { return length_ == 0; }
  // Element i of the range; throws std::out_of_range outside 0..size()-1.
  qint64 at(qsizetype i) const;

 private:
  const std::vector<qint64>* source_ = nullptr;
  qsizetype start_ = 0;
  qsizetype length_ = 0;
};

// The controller of one debug replay window, registered under
// tagFor(window id) by the window's root page. It hands its run settings
// to the editor, which runs a traced replay in the worker and records one
// debug frame per traced step; the controller mirrors those frames, keeps
// a playback cursor on a bar timeline, derives the node lists of the
// panels and drives the window's chart. It never runs the strategy itself.
//
// Life: onInit when registered (seeds settings, starts the 240 ms frame
// poll and its listeners; the ready step runs one frame later), onClose
// when the registry removes it (stops a running debug replay after the
// frame, and resets the editor's replay session once no run window is
// left). Every entry point does nothing once closed.
class BluePrintsDebugController : public Service, public StrategyRunSettings {
 public:
  using Frame = BlueprintBacktestDebugFrame;
  using Trace = runtime::BlueprintRuntimeNodeTrace;

  static inline const QString kTagPrefix = QStringLiteral("blueprints_debug_");
  static QString tagFor(const QString& windowId) { return kTagPrefix + windowId; }
  static constexpr qint64 kPollMs = 240;
  static constexpr qint64 kChartSyncSpacingMs = 50;
  static constexpr qint64 kChartRefreshMinIntervalMs = 50;
  static constexpr qsizetype kMaxFrames = 5000;
  // While following a running replay the scene is rebuilt at most every
  // 180 ms unless the cursor jumps 10 bars; the chart area at most every
  // 140 ms unless it moved 8 bars.
  static constexpr qint64 kSceneResyncMs = 180;
  static constexpr qint64 kSceneResyncBars = 10;
  static constexpr qint64 kChartSignalMs = 140;
  static constexpr qint64 kChartSignalBars = 8;

  BluePrintsDebugController(BluePrintsDebugControllerArgs args, StrategyRunHost& host);
  ~BluePrintsDebugController() override;
  BluePrintsDebugController(const BluePrintsDebugController&) = delete;
  BluePrintsDebugController& operator=(const BluePrintsDebugController&) = delete;

  void onInit() override;
  void onClose() override;

  const BluePrintsDebugControllerArgs& args() const { return args_; }
  const QString& blueprintId() const { return args_.blueprintId; }
  const QString& blueprintName() const { return args_.blueprintName; }
  StrategyRunHost& root() { return host_; }
  const StrategyRunHost& root() const { return host_; }
  bool isClosed() const { return closed_; }
  // Emitted by onClose before anything is torn down.
  Signal<>& aboutToClose() { return aboutToClose_; }

  // ---- Observable state ------------------------------------------------------
  ObservableValue<BluePrintsDebugPanelTab>& activeTab() { return activeTab_; }
  ObservableValue<bool>& isStartingReplay() { return isStartingReplay_; }
  ObservableValue<bool>& followRuntimeBar() { return followRuntimeBar_; }
  ObservableValue<bool>& isPaused() { return isPaused_; }
  ObservableValue<double>& parametersPanelWidth() { return parametersPanelWidth_; }
  ObservableValue<qsizetype>& selectedFrameIndex() { return selectedFrameIndex_; }
  ObservableValue<int>& chartUiSignal() { return chartUiSignal_; }
  ObservableValue<int>& debugUiSignal() { return debugUiSignal_; }
  ObservableValue<qint64>& pinnedBarIndex() { return pinnedBarIndex_; }
  ObservableValue<double>& timelineHoverRatio() { return timelineHoverRatio_; }
  ObservableValue<std::optional<QString>>& selectedNodeId() { return selectedNodeId_; }
  ObservableValue<QString>& nodeKeyword() { return nodeKeyword_; }
  ObservableValue<std::shared_ptr<const JovChartStyle>>& chartStyle() { return chartStyle_; }

  // The window's build context: alerts show in it. Null until built.
  void setWindowContext(QObject* context) { windowContext_ = context; }
  QObject* windowContext() const { return windowContext_.data(); }

  // ---- Chart -------------------------------------------------------------------
  StrategyRunChart& chart() { return chart_; }
  JovChartController& chartController() { return chart_.chartController(); }
  DrawingController& drawingController() { return chart_.drawingController(); }
  JovVisualController& visualController() { return chart_.visualController(); }
  const std::vector<KLineEntity>& chartCandles() const { return chart_.candles(); }
  void onChartViewportInteraction() { chart_.onViewportInteraction(); }
  // Called by the chart area's build: when the replay runs and the candles
  // are missing or behind the runtime bar, one chart frame is applied after
  // the frame is drawn.
  void ensureChartFrameAppliedFromBuild(qsizetype candleCount, bool running);

  // ---- Run settings --------------------------------------------------------------
  void changeChartStyle(ChartStyle style);
  void setParametersPanelWidth(double width);

  bool canStartReplay() const;
  bool canStopReplay() const;
  bool isRunningPaused() const { return isPaused_.current(); }

  // ---- Run control ------------------------------------------------------------------
  // Completes when the replay has ended.
  QCoro::Task<void> startDebugReplay();
  void pauseDebugReplay();
  void resumeDebugReplay();
  QCoro::Task<void> stopDebugReplay();
  // Resumes a paused replay, pauses a running one, starts one otherwise.
  void toggleReplayPlayback();
  void requestAutoStart();

  // ---- Frames, timeline and cursor --------------------------------------------------
  const BlueprintBacktestDebugFrames& debugFrames() const { return debugFrames_; }
  const std::vector<qint64>& frameTimes() const { return frameTimes_; }
  DebugTimelineView playbackTimeline() const;
  qsizetype playbackTimelineLength() const { return playbackTimeline().size(); }
  // (start bar, end bar) of the timeline.
  std::pair<qint64, qint64> playbackDisplayBounds() const;
  qsizetype currentPlaybackOffset() const;
  double playbackProgressRatio() const;
  qint64 playbackCursorBarIndex() const;
  qint64 currentBarIndex() const;
  const Frame* currentFrame() const;
  // The frame under the cursor; the panels and the toolbar show it.
  const Frame* currentPlaybackFrame() const;
  qint64 currentPlaybackDisplayTimeMs() const;
  // How many timeline entries, from its start, the replay has recorded a
  // step for (up to the newest frame's bar); the ruler labels only these.
  qsizetype recordedPlaybackLength() const;
  // Whether the cursor was sought past the newest recorded step: the panels
  // have nothing to show there until the replay reaches it.
  bool isCursorPastRecordedSteps() const;
  void seekToPlaybackOffset(qsizetype offset);
  // The pointer's ratio over the ruler; none when it leaves.
  void setTimelineHover(std::optional<double> ratio);
  void startTimelineDrag();
  void endTimelineDrag();
  bool isTimelineDragging() const { return timelineDragging_; }

  // ---- Node traces and frame views ----------------------------------------------------
  // The traces of the shown frame that the active tab lists, narrowed by
  // the keyword, in the frame's order.
  const std::vector<Trace>& filteredNodeTraces() const;
  // The listed trace of the selected node, or null.
  const Trace* selectedNodeTrace() const;
  void selectNode(const QString& nodeId);
  void setNodeKeyword(const QString& text);
  void setActiveTab(BluePrintsDebugPanelTab tab);
  const std::vector<runtime::BlueprintRuntimeOrderIntent>& frameOrders() const;
  const std::vector<runtime::BlueprintRuntimeDiagnostic>& frameDiagnostics() const;
  // The shown frame's snapshot map, or an empty map.
  Value frameRuntimeSnapshot() const;
  // Why the shown bar did or did not order, translated.
  QString orderDecisionHint() const;
  // The close of the chart's last candle, 0 without candles.
  double currentPrice() const;

  // Whether the node flow lists a trace.
  static bool isVisibleInNodeFlow(const Trace& trace);
  // The hint's translation key for a frame (none: no frame) and, for the
  // intents hint, the intent count.
  static std::pair<QString, qsizetype> orderDecisionHintKey(const Frame* frame);

  // ---- Value coercions of runtime-state values ------------------------------------------
  // A number cut toward zero, a trimmed decimal integer text; else fallback.
  static qint64 toInt(const Value& value, qint64 fallback);
  // A number, a trimmed decimal text; else NaN.
  static double toDouble(const Value& value);

  // ---- For tests and benches ------------------------------------------------------------
  // Syncs the frames with the editor's; answers whether it synced.
  bool syncDebugFramesForTest(bool force) { return syncDebugFrames(force); }
  // Where the window's newest frame stands in the editor's list, when that
  // list goes on from the window's: the frames up to it line up with the
  // window's (by bar and time) as far as both reach back. None: the lists
  // differ and the window copies afresh.
  static std::optional<size_t> continuedDebugFrameIndex(const BlueprintBacktestDebugFrames& local,
                                                        const BlueprintBacktestDebugFrames& source);

 private:
  // ---- Run (blue_prints_debug_controller.cpp) --------------------------------------------
  void resetForLaunch();
  void onDebugRunningChanged();
  void onPoll();
  void onReady();
  void showWindowAlert(const QString& message, AppAlertType type);
  // Runs the body of a timer, listener or deferred step; an error leaving
  // it is printed (once while it repeats) instead of reaching the caller.
  void runGuarded(const char* step, const std::function<void()>& body);
  static void bump(ObservableValue<int>& signal) { signal.set(signal.current() + 1); }

  // ---- Frames, timeline and cursor (blue_prints_debug_controller_frames.cpp) --------------
  bool syncDebugFrames(bool force = false);
  // The frames a poll lets go of are freed on the next turn of the event
  // loop, after the window has shown the new ones: their traces lie in
  // memory long untouched, and freeing them in the poll made a poll at the
  // editor's frame limit cost three times one below it.
  void retireOldestFrames(qsizetype count);
  void retireFrame(BlueprintBacktestDebugFrames::Shared frame);
  void resetFrameSyncSignature();
  std::pair<qint64, qint64> resolvePlaybackBounds() const;
  qsizetype findExactFrameIndexByBar(qint64 bar) const;
  qint64 resolveTimelineMsByBarIndex(qint64 bar, qint64 fallbackTimeMs) const;
  qint64 resolvePlaybackBarIndex(const QString& symbol, qint64 bar, const Value& state) const;
  void setPlaybackCursor(qint64 bar);
  void syncTimelineHoverToCursor();
  void publishDebugUiSignals();
  // The replay's time series of the chart symbol (empty without one).
  const std::vector<qint64>& timeSeries() const;
  // A symbol's time series in `state`, read through the chart's series
  // cache (converted once per list).
  const std::vector<qint64>& timeSeriesOf(const Value& state, const QString& symbol) const;
  Value runtimeState() const;
  QString chartSymbol() const;
  // The timeline with its display bounds, worked out once per getter.
  struct PlaybackSpan {
    DebugTimelineView timeline;
    qint64 start = 0;
    qint64 end = 0;
  };
  PlaybackSpan playbackSpan() const;

  // ---- Node traces (blue_prints_debug_controller_nodes.cpp) --------------------------------
  void ensureSelectedNode();
  void dropNodeTraceCaches();
  void dropFilteredNodeTraces();

  // ---- Chart frames (blue_prints_debug_controller_chart.cpp) --------------------------------
  void applyChartFrame(bool force);
  void scheduleChartSync(bool force);
  bool shouldSyncVisualScene(qint64 displayEndIndex, bool force) const;
  void publishChartUiSignal(qint64 displayEndIndex, bool force);
  void syncChartDataCache(qint64 endIndex, bool force, const Value& state, const QString& symbol);
  void logChartDebug(const QString& message, qsizetype length, const QString& symbol, qint64 runtimeBarIndex,
                     const std::vector<std::pair<QString, QString>>& extra = {});
  // Empties the candles and forgets the chart frame and scene sync state.
  void resetChartState();
  static qint64 nowMs() { return clock().nowMs(); }

  BluePrintsDebugControllerArgs args_;
  StrategyRunHost& host_;
  Lifetime lifetime_;
  StrategyRunChart chart_;

  ObservableValue<BluePrintsDebugPanelTab> activeTab_{BluePrintsDebugPanelTab::nodeFlow};
  ObservableValue<bool> isStartingReplay_{false};
  ObservableValue<bool> followRuntimeBar_{true};
  ObservableValue<bool> isPaused_{false};
  ObservableValue<double> parametersPanelWidth_{180};
  ObservableValue<qsizetype> selectedFrameIndex_{-1};
  ObservableValue<int> chartUiSignal_{0};
  ObservableValue<int> debugUiSignal_{0};
  ObservableValue<qint64> pinnedBarIndex_{-1};
  ObservableValue<double> timelineHoverRatio_{-1.0};
  ObservableValue<std::optional<QString>> selectedNodeId_;
  ObservableValue<QString> nodeKeyword_;
  ObservableValue<std::shared_ptr<const JovChartStyle>> chartStyle_;
  QPointer<QObject> windowContext_;

  // Run
  bool autoStartRequested_ = false;
  TimerHandle pollTimer_;
  QString lastStepFailureLine_;
  Signal<> aboutToClose_;
  bool closed_ = false;

  // Frames, timeline and cursor
  // The editor's own frames, shared: a poll copies pointers.
  BlueprintBacktestDebugFrames debugFrames_;
  std::vector<qint64> frameTimes_;
  std::vector<BlueprintBacktestDebugFrames::Shared> retiredFrames_;
  TimerHandle releaseRetiredTimer_;
  qsizetype lastSyncedFrameCount_ = 0;
  qint64 lastSyncedFrameTimeMs_ = -1;
  qint64 lastSyncedFrameBarIndex_ = -1;
  bool timelineHovering_ = false;
  bool timelineDragging_ = false;

  // Node traces: the shown frame's traces and the last filtered list, each
  // with the key it was computed for.
  struct TraceKey {
    qint64 barIndex = -1;
    qint64 timeMs = -1;
    qsizetype traceCount = -1;
    bool operator==(const TraceKey&) const = default;
  };
  mutable std::optional<TraceKey> filteredKey_;
  mutable BluePrintsDebugPanelTab filteredTab_ = BluePrintsDebugPanelTab::nodeFlow;
  mutable QString filteredKeyword_;
  mutable std::vector<Trace> filtered_;
  // The frame whose malformed snapshot was reported last.
  mutable std::optional<TraceKey> reportedSnapshotKey_;

  // Chart frames
  qint64 lastAppliedDisplayEndIndex_ = -1;
  qint64 lastChartUiSignalIndex_ = -1;
  qint64 lastChartUiSignalAtMs_ = 0;
  TimerHandle chartSyncTimer_;
  bool chartSyncPending_ = false;
  bool pendingChartSyncForce_ = false;
  qint64 lastChartSyncAtMs_ = 0;
  bool chartFrameApplyQueued_ = false;
  QString lastChartDebugLine_;
  quintptr debugInstanceId_ = 0;
  qint64 lastVisualSyncIndex_ = -1;
  qint64 lastVisualSyncAtMs_ = 0;
};

}  // namespace kw
