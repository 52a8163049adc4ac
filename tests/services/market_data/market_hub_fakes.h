#pragma once

#include "foundation/completion.h"
#include "foundation/errors.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/presentation/home_chart_presentation.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// The home board and its chart windows as the hub sees them, for the hub's
// tests and its benchmark (no test framework here).
namespace kw::test {

// A panel of the board as the home screen makes it: showing its loading
// state until its first candles. Needs the settings service registered.
inline std::unique_ptr<ChartWindowModel> boardChart(const QString& symbol, const QString& interval,
                                                    const QString& type) {
  auto chart = std::make_unique<ChartWindowModel>(
      ChartWindowModelArgs{.symbol = symbol, .type = type, .interval = interval});
  chart->loading().set(true);
  return chart;
}

// The history is in place: loaded with these candles.
inline void loadHistory(ChartWindowModel& chart, std::vector<KLineEntity> candles = {}) {
  const quint64 generation = chart.beginKlineHistoryLoad();
  chart.klines().set(std::make_shared<const std::vector<KLineEntity>>(std::move(candles)));
  chart.markKlineHistoryLoaded(generation);
}

inline std::vector<KLineEntity> candlesOf(ChartWindowModel& chart) {
  const KLineSeries series = chart.klines().current();
  return series ? *series : std::vector<KLineEntity>{};
}

// The chart's minimum refresh interval in milliseconds.
inline qint64 refreshIntervalMs(ChartWindowModel& chart) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(chart.chartController().dataRefreshMinInterval())
      .count();
}

// Laid out and scrolled to the oldest candles of a series of that length.
inline void scrollBack(ChartWindowModel& chart, qint64 length) {
  chart.chartController().updateViewport(length, 800);
  chart.chartController().setInitialScrollOffset(0);
}

// The home board: its windows, the active one, the reloads and the charts
// asked of it.
class FakeBoard : public HomeChartPresentation {
 public:
  ChartWindowModel& add(const QString& symbol, const QString& interval, const QString& type = QStringLiteral("Futures")) {
    windows_.push_back(boardChart(symbol, interval, type));
    return *windows_.back();
  }
  void remove(ChartWindowModel& window) {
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
  void openChartWindow(const HomeChartOpenRequest& request) override { opened.push_back(request); }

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
  std::vector<HomeChartOpenRequest> opened;

 private:
  std::vector<std::unique_ptr<ChartWindowModel>> windows_;
};

}  // namespace kw::test
