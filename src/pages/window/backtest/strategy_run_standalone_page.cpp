#include "pages/window/backtest/strategy_run_standalone_page.h"

#include "foundation/service_registry.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"

namespace kw {

namespace {

// A whole or real number; none for anything else.
std::optional<double> numberArgument(const Value& arguments, const QString& key) {
  const Value value = arguments.isMap() ? arguments.value(key) : Value();
  if (value.isInt()) return static_cast<double>(value.toInt());
  if (value.isReal()) return value.toDouble();
  return std::nullopt;
}

}  // namespace

BackTestControllerArgs StrategyRunStandalonePage::Arguments::controllerArgs() const {
  return BackTestControllerArgs{.blueprintId = launch.blueprintId,
                                .blueprintName = launch.blueprintName,
                                .symbol = launch.symbol,
                                .marketType = launch.marketType,
                                .contractMode = launch.contractMode,
                                .interval = launch.interval,
                                .startTimeMs = launch.startTimeMs,
                                .endTimeMs = launch.endTimeMs,
                                .initialCapital = launch.initialCapital,
                                .margin = launch.margin,
                                .leverage = launch.leverage};
}

StrategyRunStandalonePage::Arguments StrategyRunStandalonePage::argumentsOf(const Value& arguments,
                                                                            std::optional<double> missingMargin) {
  Arguments out;
  BackTestLaunch& launch = out.launch;
  launch.blueprintId = textArgument(arguments, QStringLiteral("blueprintId"));
  launch.blueprintName = textArgument(arguments, QStringLiteral("blueprintName"));
  launch.symbol = textArgument(arguments, QStringLiteral("symbol")).toUpper();
  launch.marketType = optionalTextArgument(arguments, QStringLiteral("marketType")).value_or(QStringLiteral("futures"));
  launch.contractMode = textArgument(arguments, QStringLiteral("contractMode"));
  launch.interval = optionalTextArgument(arguments, QStringLiteral("interval")).value_or(QStringLiteral("15m"));
  launch.startTimeMs = static_cast<qint64>(numberArgument(arguments, QStringLiteral("startTimeMs")).value_or(0));
  launch.endTimeMs = static_cast<qint64>(numberArgument(arguments, QStringLiteral("endTimeMs")).value_or(0));
  const std::optional<double> capital = numberArgument(arguments, QStringLiteral("initialCapital"));
  launch.initialCapital = capital.value_or(1000);
  launch.margin =
      numberArgument(arguments, QStringLiteral("margin")).value_or(missingMargin.value_or(launch.initialCapital));
  launch.leverage = numberArgument(arguments, QStringLiteral("leverage")).value_or(10);
  const Value autoStart = arguments.isMap() ? arguments.value(QStringLiteral("autoStart")) : Value();
  out.autoStart = autoStart.isBool() && autoStart.toBool();
  return out;
}

StrategyRunStandalonePage::StrategyRunStandalonePage(Arguments arguments, QString title, const QString& objectName,
                                                     QWidget* parent)
    : StandalonePageHost(std::move(title), objectName, parent), arguments_(std::move(arguments)) {}

StrategyRunHost* StrategyRunStandalonePage::runHost() { return tryFind<BlueprintController>(); }

}  // namespace kw
