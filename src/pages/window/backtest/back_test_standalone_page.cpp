#include "pages/window/backtest/back_test_standalone_page.h"

#include "foundation/service_registry.h"
#include "pages/blueprint/index/blueprint_controller.h"
#include "pages/window/backtest/controller/back_test_controller.h"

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

BackTestControllerArgs BackTestStandalonePage::Arguments::controllerArgs() const {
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

BackTestStandalonePage::Arguments BackTestStandalonePage::argumentsOf(const Value& arguments,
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
      numberArgument(arguments, QStringLiteral("margin")).value_or(missingMargin.value_or(capital.value_or(1000)));
  launch.leverage = numberArgument(arguments, QStringLiteral("leverage")).value_or(10);
  const Value autoStart = arguments.isMap() ? arguments.value(QStringLiteral("autoStart")) : Value();
  out.autoStart = autoStart.isBool() && autoStart.toBool();
  return out;
}

BackTestStandalonePage* BackTestStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new BackTestStandalonePage(argumentsOf(entry.arguments()), entry.title(), parent);
}

BackTestStandalonePage::BackTestStandalonePage(Arguments arguments, QString title, QWidget* parent)
    : StandalonePageHost(std::move(title), QStringLiteral("backTestStandalonePage"), parent),
      arguments_(std::move(arguments)) {
  // Invalid arguments, or no editor to run the replay: no controller, so
  // nothing starts by itself.
  StrategyRunHost* host = tryFind<BlueprintController>();
  if (!arguments_.valid() || host == nullptr) {
    titleBar_ = showInvalidArguments(QStringLiteral("backtest_window_invalid_params"), QStringLiteral("backTest"));
    return;
  }
  ensureControllerReady(*host);
  page_ = new BackTestPage(
      *controller_, [this] { requestClose(); }, this);
  page_->setObjectName(QStringLiteral("backTestPage"));
  setContent(page_);
  if (arguments_.autoStart) controller_->requestAutoStart();
}

void BackTestStandalonePage::ensureControllerReady(StrategyRunHost& host) {
  if (controller_ != nullptr) return;
  controller_ = &useController<BackTestController>(BackTestController::tagFor(windowId()), [this, &host] {
    return std::make_unique<BackTestController>(arguments_.controllerArgs(), host);
  });
  // The registry may delete the controller before the window goes (at
  // exit): the page over it goes first.
  controller_->aboutToClose().subscribe(
      [this] {
        dropContent();
        page_ = nullptr;
        controller_ = nullptr;
      },
      lifetime());
}

}  // namespace kw
