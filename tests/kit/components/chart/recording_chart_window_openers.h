/*
 * Stands in for the code that opens windows from a chart, so a test can check what was asked for
 * without any window appearing. Each override appends to `opened` before it finishes, so the text
 * is there once the task has run. openSettings takes no context and adds none, so `contexts` and
 * `opened` stop matching by index once settings have been opened.
 */
#pragma once

#include "kit/components/chart/chart_window_openers.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kw::testing {

// Openers that only note what they were asked to open, as one line each:
// "order BTCUSDT Futures USDT BTC/USDT @42", "depth ...", "mount ... 15m
// key window", "indicators", "settings Settings 1". The picker's toggle is kept.
class RecordingChartWindowOpeners : public ChartWindowOpeners {
 public:
  QCoro::Task<void> showCreateOrder(QObject* context, ObservableValue<double>* currentPrice,
                                    ChartWindowOpenerSymbol chart) override {
    contexts.push_back(context);
    // A null price is written as -1, so the line ends in "@-1" rather than failing.
    opened << QStringLiteral("order %1 @%2").arg(describe(chart)).arg(currentPrice ? currentPrice->current() : -1);
    co_return;
  }
  QCoro::Task<void> showDepth(QObject* context, ChartWindowOpenerSymbol chart) override {
    contexts.push_back(context);
    opened << QStringLiteral("depth ") + describe(chart);
    co_return;
  }
  QCoro::Task<void> showMountBlueprint(QObject* context, ChartWindowOpenerSymbol chart, QString interval,
                                       std::optional<QString> chartWindowKey,
                                       std::optional<QString> sourceWindowId) override {
    contexts.push_back(context);
    // An absent key or source id becomes "-", which keeps the places fixed: "... 15m - -" has
    // neither.
    opened << QStringLiteral("mount %1 %2 %3 %4")
                  .arg(describe(chart), interval, chartWindowKey.value_or("-"), sourceWindowId.value_or("-"));
    co_return;
  }
  QCoro::Task<void> showIndicators(QObject* context, ObservableList<ChartIndicator>* indicators,
                                   std::function<void(const ChartIndicatorOption&)> onToggle) override {
    contexts.push_back(context);
    pickerList = indicators;
    // Kept so that a test can later call it as the picker would.
    pickerToggle = std::move(onToggle);
    opened << QStringLiteral("indicators");
    co_return;
  }
  QCoro::Task<void> openSettings(QString title, int initialTabIndex) override {
    opened << QStringLiteral("settings %1 %2").arg(title).arg(initialTabIndex);
    co_return;
  }

  static QString describe(const ChartWindowOpenerSymbol& c) {
    return QStringLiteral("%1 %2 %3 %4/%5").arg(c.symbol, c.marketType, c.mode, c.prefix, c.suffix);
  }

  QStringList opened;
  // QPointer turns null when its object is destroyed, so old entries can still be examined.
  std::vector<QPointer<QObject>> contexts;
  // Not owned: valid only while the caller's list lives.
  ObservableList<ChartIndicator>* pickerList = nullptr;
  std::function<void(const ChartIndicatorOption&)> pickerToggle;
};

}  // namespace kw::testing
