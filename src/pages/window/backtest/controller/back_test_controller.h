#pragma once

#include "common/utils/app_alert_dialog.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "pages/blueprint/index/runs/blueprint_backtest_records.h"
#include "pages/blueprint/index/controller/blueprint_state.h"
#include "pages/window/backtest/controller/blueprint_backtest_runtime_snapshot.h"
#include "pages/window/backtest/controller/strategy_run_settings.h"
#include "pages/window/backtest/playback/strategy_run_chart.h"
#include "pages/window/backtest/strategy_run_host.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kw {

// The result tabs of the backtest window, in their order.
enum class BackTestDetailTab { trade, history, log };

// One recorded step of a backtest for playback. Record lists are either a
// frozen copy (shared by consecutive frames while the editor's list stays
// the same) or, for frames captured unforced during a run, null: the
// editor's live list.
struct BackTestPlaybackFrame {
  using OrderRecords = std::deque<BlueprintOrderRecord>;
  using LogRecords = std::vector<BlueprintLogRecord>;

  qint64 sourceIndex = 0;
  BlueprintBacktestRuntimeSnapshot runtimeSnapshot{};
  std::optional<BlueprintBacktestSummary> summary{};
  Value chartVisualScene{};  // frozen copy, or an empty map when not frozen
  std::shared_ptr<const OrderRecords> orderRecords{};
  std::shared_ptr<const LogRecords> logRecords{};
};

// The controller of one backtest window, registered under
// tagFor(window id) by the window's root page. It hands its run settings
// to the editor, which runs the replay in the worker; it records the
// replay's steps as playback frames and plays them back on its chart and
// result tabs. It never runs the strategy itself.
//
// Life: onInit when registered (seeds settings, starts the 60 ms playback
// tick and its listeners), onClose when the registry removes it (stops a
// running backtest, and resets the editor's replay session once no run
// window is left). Every entry point does nothing once closed.
class BackTestController : public Service, public StrategyRunSettings {
 public:
  static inline const QString kTagPrefix = QStringLiteral("backtest_window_");
  static QString tagFor(const QString& windowId) { return kTagPrefix + windowId; }
  static constexpr qint64 kPlaybackTickMs = 60;
  static constexpr qint64 kChartRefreshMinIntervalMs = 72;
  static constexpr qsizetype kMaxRunningFrames = 2400;

  BackTestController(BackTestControllerArgs args, StrategyRunHost& host);
  ~BackTestController() override;
  BackTestController(const BackTestController&) = delete;
  BackTestController& operator=(const BackTestController&) = delete;

  void onInit() override;
  void onClose() override;

  const BackTestControllerArgs& args() const { return args_; }
  const QString& blueprintId() const { return args_.blueprintId; }
  const QString& blueprintName() const { return args_.blueprintName; }
  StrategyRunHost& root() { return host_; }
  bool isClosed() const { return closed_; }
  // Emitted by onClose before anything is torn down.
  Signal<>& aboutToClose() { return aboutToClose_; }

  // ---- Observable state ------------------------------------------------------
  ObservableValue<BackTestDetailTab>& activeTab() { return activeTab_; }
  ObservableValue<bool>& hasCompletedRun() { return hasCompletedRun_; }
  ObservableValue<std::shared_ptr<const JovChartStyle>>& chartStyle() { return chartStyle_; }
  ObservableValue<int>& chartUiSignal() { return chartUiSignal_; }
  ObservableValue<int>& playbackSignal() { return playbackSignal_; }
  ObservableValue<int>& orderRecordsSignal() { return orderRecordsSignal_; }
  ObservableValue<int>& logRecordsSignal() { return logRecordsSignal_; }
  ObservableValue<qsizetype>& playbackCursor() { return playbackCursor_; }
  ObservableValue<bool>& isPlaybackPaused() { return isPlaybackPaused_; }
  ObservableValue<bool>& isLaunchPending() { return isLaunchPending_; }
  ObservableValue<bool>& hasChartData() { return chart_.hasChartData(); }
  ObservableValue<double>& parametersPanelWidth() { return parametersPanelWidth_; }

  // The window's build context: alerts show in it. Null until built.
  void setWindowContext(QObject* context) { windowContext_ = context; }
  QObject* windowContext() const { return windowContext_.data(); }

  // ---- Chart -------------------------------------------------------------------
  StrategyRunChart& chart() { return chart_; }
  JovChartController& chartController() { return chart_.chartController(); }
  DrawingController& drawingController() { return chart_.drawingController(); }
  JovVisualController& visualController() { return chart_.visualController(); }
  // The candles to show: the playback's, else the editor's for the
  // blueprint, else none.
  std::vector<KLineEntity> chartData() const;
  const std::vector<KLineEntity>& chartCandles() const { return chart_.candles(); }
  void onChartViewportInteraction() { chart_.onViewportInteraction(); }

  // ---- Run settings --------------------------------------------------------------
  void updateLeverage(double value) { setLeverage(value); }
  void changeChartStyle(ChartStyle style);
  void setActiveTab(BackTestDetailTab tab);
  void setParametersPanelWidth(double width);

  bool canRestartBacktest() const;


  // ---- Run control ------------------------------------------------------------------
  QCoro::Task<void> startBacktest();
  QCoro::Task<void> stopBacktest();
  void requestAutoStart();

  // ---- Playback --------------------------------------------------------------------
  void togglePlayback();
  void fastForwardPlayback();
  void rewindPlayback();
  void seekPlaybackProgress(double ratio);
  void jumpToEnd();

  bool isPlaybackRunning() const;
  double playbackProgress() const;
  BlueprintBacktestSummary playbackSummary() const;
  // The equity base of the shown step's state (what its return counts
  // from); none while no step is shown.
  std::optional<double> playbackEquityBase() const;
  qint64 currentPlaybackSourceIndex() const;
  // The shown step's records (trades newest first; log oldest first).
  std::shared_ptr<const BackTestPlaybackFrame::OrderRecords> orderRecords() const;
  std::shared_ptr<const BackTestPlaybackFrame::LogRecords> logRecords() const;
  BlueprintBacktestRuntimeSnapshot runtimeSnapshot() const;
  double currentPrice() const;
  const std::vector<BackTestPlaybackFrame>& playbackFrames() const { return playbackFrames_; }

 private:
  // Run
  bool isRestartablePausedBacktest() const;
  bool isBacktestLaunchPending() const;
  void resetForLaunch();
  QCoro::Task<bool> stopRunningBacktestBeforeRestart();
  void finishStopBacktestReset();
  void showWindowAlert(const QString& message, AppAlertType type);
  void onRunningChanged();
  void onPausedChanged(bool paused);
  void onTick();

  // Playback
  void captureLatestPlaybackFrame(bool force);
  std::shared_ptr<const BackTestPlaybackFrame::OrderRecords> frameOrderRecords(bool force) const;
  std::shared_ptr<const BackTestPlaybackFrame::LogRecords> frameLogRecords(bool force) const;
  void trimPlaybackFramesIfNeeded();
  void advancePlaybackFrame(bool force);
  void pausePlayback();
  void resumePlayback();
  const BackTestPlaybackFrame* currentPlaybackFrame() const;
  std::pair<qint64, qint64> resolvePlaybackBounds() const;
  qint64 resolvePlaybackSeekBars() const;
  void seekToNearestFrameBySourceIndex(qint64 target);
  void publishPlaybackUiSignals(bool force, const BackTestPlaybackFrame* frame);
  static void bump(ObservableValue<int>& signal) { signal.set(signal.current() + 1); }

  // Chart frames
  bool applyChartFrame(bool force);
  void requestChartFrame();
  qint64 resolveChartFrameMinIntervalMs();
  qsizetype shownCandleCount() const;

  BackTestControllerArgs args_;
  StrategyRunHost& host_;
  Lifetime lifetime_;
  StrategyRunChart chart_;

  ObservableValue<BackTestDetailTab> activeTab_{BackTestDetailTab::trade};
  ObservableValue<bool> hasCompletedRun_{false};
  ObservableValue<std::shared_ptr<const JovChartStyle>> chartStyle_;
  ObservableValue<int> chartUiSignal_{0};
  ObservableValue<int> playbackSignal_{0};
  ObservableValue<int> orderRecordsSignal_{0};
  ObservableValue<int> logRecordsSignal_{0};
  ObservableValue<qsizetype> playbackCursor_{0};
  ObservableValue<bool> isPlaybackPaused_{false};
  ObservableValue<bool> isLaunchPending_{false};
  ObservableValue<double> parametersPanelWidth_{180};
  QPointer<QObject> windowContext_;

  std::vector<BackTestPlaybackFrame> playbackFrames_;
  qint64 lastCapturedSourceIndex_ = -1;
  qint64 lastPublishedPlaybackIndex_ = -1;
  qint64 lastPublishedOrderCount_ = -1;
  qint64 lastPublishedLogCount_ = -1;
  qint64 lastAppliedFrameIndex_ = -1;
  qint64 lastChartFrameAtMs_ = 0;

  int runGeneration_ = 0;
  bool stopRequested_ = false;
  bool autoStartRequested_ = false;
  TimerHandle playbackTimer_;
  Signal<> aboutToClose_;
  bool closed_ = false;
};

}  // namespace kw
