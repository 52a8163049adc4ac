#pragma once
// A stand-in editor for the run windows: observable flags and records the
// test sets, runtime states per blueprint, recorded calls, and replays that
// end when the test releases them.

#include "foundation/completion.h"
#include "pages/window/backtest/strategy_run_host.h"

#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace kw::test {

class FakeStrategyRunHost : public StrategyRunHost {
 public:
  struct ReplayCall {
    QString symbol;
    qint64 startTimeMs = 0;
    qint64 endTimeMs = 0;
    StrategyRunReplayOptions options;
    Completion done;
  };

  // ---- What the test sets ----------------------------------------------------
  std::map<QString, Value> states;  // runtime state by blueprint id
  std::map<QString, BlueprintDocumentPtr> documents;
  std::map<QString, std::vector<KLineEntity>> editorCandles;
  std::map<QString, BlueprintBacktestDebugFrames> frames;
  QString lastStateBlueprintId;  // what runtimeStateBlueprintId() answers
  double activeFeeBps = 2;
  std::map<QString, double> feeBpsByBlueprint;
  QStringList intervals{QStringLiteral("15m"), QStringLiteral("1m"), QStringLiteral("1h")};
  // When set, a replay call marks the backtest running until released.
  bool replaySetsRunning = true;
  // The exception the next replay ends with, once released.
  std::exception_ptr nextReplayError;

  // ---- What the test reads -----------------------------------------------------
  QStringList calls;  // "openBlueprintTab:id", "setExecutionInterval:1h", ...
  std::vector<std::shared_ptr<ReplayCall>> replays;

  // Ends the newest replay (clears the running flag first, as the editor does).
  void releaseReplay(std::exception_ptr error = {}) {
    if (replays.empty()) return;
    auto call = replays.back();
    if (call->options.debugReplay) {
      debugRunning_.set(false);
    } else {
      backtestPaused_.set(false);
      backtestRunning_.set(false);
    }
    call->done.complete(error);
  }
  // Sets the shared replay flags as the editor would.
  void setBacktestRunning(bool running) { backtestRunning_.set(running); }
  void setBacktestPaused(bool paused) { backtestPaused_.set(paused); }
  void setDebugRunning(bool running) { debugRunning_.set(running); }
  // Appends log records (the editor keeps them newest first).
  void prependLog(BlueprintLogRecord record) {
    logs_.update([&](std::vector<BlueprintLogRecord>& items) { items.insert(items.begin(), std::move(record)); });
  }
  // Writes a blueprint's state and bumps the revision.
  void publishState(const QString& blueprintId, Value state) {
    states[blueprintId] = std::move(state);
    lastStateBlueprintId = blueprintId;
    revision_.set(revision_.current() + 1);
  }

  // ---- StrategyRunHost -------------------------------------------------------------
  ObservableValue<bool>& isBacktestReplayRunning() override { return backtestRunning_; }
  ObservableValue<bool>& isBacktestReplayPaused() override { return backtestPaused_; }
  ObservableValue<bool>& isDebugReplayRunning() override { return debugRunning_; }
  ObservableValue<int>& runtimeStateRevision() override { return revision_; }
  QString runtimeStateBlueprintId() const override { return lastStateBlueprintId; }
  BlueprintOrderRecordList& backtestOrderRecords() override { return orders_; }
  ObservableList<BlueprintLogRecord>& runLogRecords() override { return logs_; }
  ObservableValue<BlueprintBacktestSummary>& backtestSummary() override { return summary_; }

  Value runtimeStateViewForBlueprint(const QString& blueprintId) const override {
    const auto it = states.find(blueprintId);
    return it == states.end() ? Value::object({}) : it->second;
  }
  QString backtestChartSymbolFor(const QString& blueprintId) const override {
    const Value state = runtimeStateViewForBlueprint(blueprintId);
    const Value symbol = state.isMap() ? state.value(QStringLiteral("backtest.primarySymbol")) : Value();
    return symbol.isString() ? symbol.stringRef().trimmed() : QString();
  }
  Value chartVisualSceneFor(const QString& blueprintId) const override {
    const Value state = runtimeStateViewForBlueprint(blueprintId);
    const Value scene = state.isMap() ? state.value(QStringLiteral("chart.visual.scene")) : Value();
    return scene.isMap() ? scene : Value::object({});
  }
  std::vector<KLineEntity> backtestChartCandlesFor(const QString& blueprintId) const override {
    const auto it = editorCandles.find(blueprintId);
    return it == editorCandles.end() ? std::vector<KLineEntity>{} : it->second;
  }
  const BlueprintBacktestDebugFrames& backtestDebugFramesViewFor(
      const QString& blueprintId) const override {
    static const BlueprintBacktestDebugFrames none;
    const auto it = frames.find(blueprintId);
    return it == frames.end() ? none : it->second;
  }

  QCoro::Task<void> runBacktestReplay(QString symbol, qint64 startTimeMs, qint64 endTimeMs,
                                      StrategyRunReplayOptions options) override {
    calls << QStringLiteral("runBacktestReplay:%1:%2:%3").arg(symbol).arg(startTimeMs).arg(endTimeMs);
    auto call = std::make_shared<ReplayCall>(ReplayCall{symbol, startTimeMs, endTimeMs, options, Completion()});
    replays.push_back(call);
    if (replaySetsRunning) {
      if (options.debugReplay) {
        debugRunning_.set(true);
      } else {
        backtestPaused_.set(false);
        backtestRunning_.set(true);
      }
    }
    co_await call->done.wait();
  }
  QCoro::Task<void> stopToolbarExecution() override {
    calls << QStringLiteral("stopToolbarExecution");
    co_return;
  }
  QCoro::Task<void> stopDebugReplay() override {
    calls << QStringLiteral("stopDebugReplay");
    co_return;
  }
  void pauseBacktestReplayRuntime() override {
    calls << QStringLiteral("pauseBacktestReplayRuntime");
    if (backtestRunning_.current()) backtestPaused_.set(true);
  }
  void resumeBacktestReplayRuntime() override {
    calls << QStringLiteral("resumeBacktestReplayRuntime");
    if (backtestRunning_.current()) backtestPaused_.set(false);
  }
  void pauseDebugReplayRuntime() override { calls << QStringLiteral("pauseDebugReplayRuntime"); }
  void resumeDebugReplayRuntime() override { calls << QStringLiteral("resumeDebugReplayRuntime"); }
  void resetBacktestSession() override { calls << QStringLiteral("resetBacktestSession"); }

  BlueprintDocumentPtr blueprintById(const QString& blueprintId) const override {
    const auto it = documents.find(blueprintId);
    return it == documents.end() ? nullptr : it->second;
  }
  QString blueprintDisplayName(const BlueprintDocument& document) const override { return document.name(); }
  void openBlueprintTab(const QString& blueprintId) override {
    calls << QStringLiteral("openBlueprintTab:") + blueprintId;
  }

  double activeExecutionFeeBps() const override { return activeFeeBps; }
  double executionFeeBpsOf(const BlueprintDocument& document) const override {
    const auto it = feeBpsByBlueprint.find(document.id());
    return it == feeBpsByBlueprint.end() ? 2 : it->second;
  }
  void setExecutionMarketType(const QString& value) override {
    calls << QStringLiteral("setExecutionMarketType:") + value;
  }
  void setExecutionContractMode(const QString& text) override {
    calls << QStringLiteral("setExecutionContractMode:") + text;
  }
  void setExecutionInterval(const QString& text) override { calls << QStringLiteral("setExecutionInterval:") + text; }
  void setExecutionInitialCapitalFromRaw(const QString& text) override {
    calls << QStringLiteral("setExecutionInitialCapitalFromRaw:") + text;
  }
  void setExecutionMarginFromRaw(const QString& text) override {
    calls << QStringLiteral("setExecutionMarginFromRaw:") + text;
  }
  void setExecutionLeverageFromRaw(const QString& text) override {
    calls << QStringLiteral("setExecutionLeverageFromRaw:") + text;
  }
  void setExecutionFeePercentFromRaw(const QString& text) override {
    calls << QStringLiteral("setExecutionFeePercentFromRaw:") + text;
  }
  QStringList executionIntervals() const override { return intervals; }

 private:
  ObservableValue<bool> backtestRunning_{false};
  ObservableValue<bool> backtestPaused_{false};
  ObservableValue<bool> debugRunning_{false};
  ObservableValue<int> revision_{0};
  BlueprintOrderRecordList orders_;
  ObservableList<BlueprintLogRecord> logs_;
  ObservableValue<BlueprintBacktestSummary> summary_;
};

}  // namespace kw::test
