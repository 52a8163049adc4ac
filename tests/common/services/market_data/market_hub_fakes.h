#pragma once

#include "common/models/chart_window_model.h"
#include "common/trading/home_chart_presentation.h"
#include "foundation/completion.h"
#include "foundation/errors.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// The home board and its chart windows as the hub sees them, for the hub's
// tests and its benchmark (no test framework here).
namespace kw::test {

// One chart window of the board with a real chart controller.
class FakeChartWindow : public ChartWindowModel {
 public:
  FakeChartWindow(QString symbol, QString interval, QString type)
      : symbol_(std::move(symbol)), interval_(std::move(interval)), type_(std::move(type)) {}

  QString symbol() const override { return symbol_; }
  QString prefix() const override { return {}; }
  QString suffix() const override { return {}; }
  QString interval() const override { return interval_; }
  QString type() const override { return type_; }
  std::optional<QString> mode() const override { return std::nullopt; }
  ObservableValue<double>& lastPrice() override { return lastPrice_; }
  ObservableValue<ChartPointerMode>& pointerMode() override { return pointerMode_; }
  ObservableValue<QString>& activeToolName() override { return activeToolName_; }
  ObservableList<ChartIndicator>& indicators() override { return indicators_; }
  void zoomIn(double) override {}
  void zoomOut(double) override {}
  void resetToEnd() override {}
  void armMeasureTool() override {}
  void clearTool() override {}
  void clearDrawings() override {}
  QObject* chartBoundary() const override { return nullptr; }
  void toggleQuickTrade() override {}
  void toggleGrid() override {}
  void toggleTradeLines() override {}
  ObservableValue<KLineSeries>& klines() override { return klines_; }
  KlineHistoryLoad& klineHistory() override { return history_; }
  ObservableValue<bool>& loading() override { return loading_; }
  ObservableValue<bool>& minimized() override { return minimized_; }
  JovChartController& chartController() override { return chart; }

  // The history is in place: loaded with these candles.
  void loadHistory(std::vector<KLineEntity> candles = {}) {
    const quint64 generation = history_.begin();
    klines_.set(std::make_shared<const std::vector<KLineEntity>>(std::move(candles)));
    history_.markLoaded(generation);
  }
  std::vector<KLineEntity> candles() const { return klines_.current() ? *klines_.current() : std::vector<KLineEntity>{}; }

  // The chart's minimum refresh interval in milliseconds.
  qint64 refreshIntervalMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(chart.dataRefreshMinInterval()).count();
  }
  // Laid out and scrolled to the oldest candles of a series of that length.
  void scrollBack(qint64 length) {
    chart.updateViewport(length, 800);
    chart.setInitialScrollOffset(0);
  }

  JovChartController chart;

 private:
  QString symbol_;
  QString interval_;
  QString type_;
  ObservableValue<double> lastPrice_{0.0};
  ObservableValue<ChartPointerMode> pointerMode_{ChartPointerMode::crosshair};
  ObservableValue<QString> activeToolName_;
  ObservableList<ChartIndicator> indicators_;
  ObservableValue<KLineSeries> klines_;
  KlineHistoryLoad history_;
  ObservableValue<bool> loading_{true};
  ObservableValue<bool> minimized_{false};
};

// The home board: its windows, the active one, and the reloads asked of it.
class FakeBoard : public HomeChartPresentation {
 public:
  FakeChartWindow& add(const QString& symbol, const QString& interval, const QString& type = QStringLiteral("Futures")) {
    windows_.push_back(std::make_unique<FakeChartWindow>(symbol, interval, type));
    return *windows_.back();
  }
  void remove(FakeChartWindow& window) {
    std::erase_if(windows_, [&](const auto& w) { return w.get() == &window; });
  }

  std::vector<ChartWindowModel*> chartWindows() const override {
    std::vector<ChartWindowModel*> out;
    for (const auto& w : windows_) out.push_back(w.get());
    return out;
  }
  QString chartWindowKey(const ChartWindowModel& w) const override {
    return w.type() + u'_' + w.symbol() + u'_' + w.interval();
  }
  QString activeChartWindowKey() const override { return activeKey; }
  QCoro::Task<void> refreshChartData(ChartWindowModel& window, bool showLoading, bool preserveDataOnEmpty) override {
    refreshes.push_back(Refresh{&window, showLoading, preserveDataOnEmpty});
    if (refreshGate) co_await refreshGate->wait();
    if (refreshFails) throw Error(QStringLiteral("reload failed"));
  }
  QCoro::Task<void> resetChartsForMode() override {
    ++resets;
    co_return;
  }

  struct Refresh {
    ChartWindowModel* window;
    bool showLoading;
    bool preserveDataOnEmpty;
  };
  QString activeKey;
  std::vector<Refresh> refreshes;
  std::optional<Completion> refreshGate;
  bool refreshFails = false;
  int resets = 0;

 private:
  std::vector<std::unique_ptr<FakeChartWindow>> windows_;
};

}  // namespace kw::test
