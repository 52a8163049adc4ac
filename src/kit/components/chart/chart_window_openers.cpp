#include "kit/components/chart/chart_window_openers.h"

#include "foundation/errors.h"

namespace kw {
namespace {

std::shared_ptr<ChartWindowOpeners> installedOpeners;

[[noreturn]] void failNotAvailable(const QString& what) { throw Error(what + QStringLiteral(" is not available yet")); }

QString forChart(const ChartWindowOpenerSymbol& chart) {
  return QStringLiteral(" for %1 (%2)").arg(chart.symbol, chart.marketType);
}

}  // namespace

QCoro::Task<void> ChartWindowOpeners::showCreateOrder(QObject*, ObservableValue<double>*,
                                                      ChartWindowOpenerSymbol chart) {
  failNotAvailable(QStringLiteral("The order window") + forChart(chart));
  co_return;
}

QCoro::Task<void> ChartWindowOpeners::showDepth(QObject*, ChartWindowOpenerSymbol chart) {
  failNotAvailable(QStringLiteral("The depth window") + forChart(chart));
  co_return;
}

QCoro::Task<void> ChartWindowOpeners::showMountBlueprint(QObject*, ChartWindowOpenerSymbol chart, QString,
                                                         std::optional<QString>, std::optional<QString>) {
  failNotAvailable(QStringLiteral("The strategy mount window") + forChart(chart));
  co_return;
}

QCoro::Task<void> ChartWindowOpeners::showIndicators(QObject*, ObservableList<ChartIndicator>*,
                                                     std::function<void(const ChartIndicatorOption&)>) {
  failNotAvailable(QStringLiteral("The indicator dialog"));
  co_return;
}

QCoro::Task<void> ChartWindowOpeners::openSettings(QString, int initialTabIndex) {
  failNotAvailable(QStringLiteral("The settings window (tab %1)").arg(initialTabIndex));
  co_return;
}

void ChartWindowOpeners::install(std::shared_ptr<ChartWindowOpeners> openers) { installedOpeners = std::move(openers); }

std::shared_ptr<ChartWindowOpeners> ChartWindowOpeners::current() {
  if (!installedOpeners) installedOpeners = std::make_shared<ChartWindowOpeners>();
  return installedOpeners;
}

}  // namespace kw
