#include "pages/window/backtest/playback/strategy_run_chart.h"

namespace kw {

StrategyRunChartPolicy StrategyRunChartPolicy::backtest() { return {}; }

StrategyRunChartPolicy StrategyRunChartPolicy::debug() { return {}; }

StrategyRunChart::StrategyRunChart(StrategyRunChartPolicy policy, Clock& clock)
    : policy_(std::move(policy)),
      clock_(clock),
      chartController_(std::make_unique<JovChartController>()),
      drawingController_(std::make_unique<DrawingController>()),
      visualController_(std::make_unique<JovVisualController>()) {}

StrategyRunChart::~StrategyRunChart() = default;

void StrategyRunChart::syncDataCache(qint64, bool, const Value&, const QString&) {}

void StrategyRunChart::resetData() {}

void StrategyRunChart::refreshViewport(bool, qsizetype) {}

void StrategyRunChart::syncViewportOffset(qint64, bool, qsizetype) {}

int StrategyRunChart::historyBars() const { return policy_.unlaidHistoryBars; }

void StrategyRunChart::syncVisualScene(qint64, qint64, bool, const Value&) {}

void StrategyRunChart::resetSceneState() {}

void StrategyRunChart::clearScene() {}

Value StrategyRunChart::freezeScene(const Value& rawScene) { return rawScene.deepCopy(); }

void StrategyRunChart::close() { closed_ = true; }

}  // namespace kw
