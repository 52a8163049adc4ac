#include "pages/window/chart/chart_window_page.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "pages/window/chart/chart_window_controller.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/widgets/app_window_scene_scope.h"

#include <QColor>

#include <stdexcept>

namespace kw {
namespace {

std::optional<QString> presentTrimmed(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace

QString ChartWindowPage::windowTitle(const QString& prefix, const QString& suffix, const QString& interval) {
  return prefix + suffix + QStringLiteral(" · ") + GeneralUtils::getIntervalName(interval);
}

std::optional<std::vector<ChartIndicator>> ChartWindowPage::readInitialIndicators(const Value& value) {
  if (!value.isList()) return std::nullopt;
  std::vector<ChartIndicator> indicators;
  for (const Value& item : value.asList()) {
    if (!item.isObject()) continue;
    if (const auto argument = std::dynamic_pointer_cast<ChartIndicatorArgument>(item.asObject())) {
      indicators.push_back(argument->indicator());
    }
  }
  return indicators;
}

AppWindowOpenRequest ChartWindowPage::windowRequest(const ChartWindowOpenOptions& options) {
  const QString symbol = options.symbol.trimmed().toUpper();
  const QString prefix = options.prefix.trimmed().toUpper();
  const QString suffix = options.suffix.trimmed().toUpper();
  const QString type = options.type.trimmed();
  const QString interval = ChartWindowController::normalizeInterval(options.interval);
  const std::optional<QString> mode = presentTrimmed(options.mode);
  if (symbol.isEmpty() || prefix.isEmpty() || suffix.isEmpty() || type.isEmpty()) {
    throw std::invalid_argument(kw::tr(QStringLiteral("chart_window_required_fields")).toStdString());
  }
  AppWindowOpenRequest request(AppWindowSceneType::chart, windowTitle(prefix, suffix, interval));
  request.containerType = AppWindowContainerType::regular;
  request.minSize = QSizeF(kMinWidth, kMinHeight);
  request.preferredSize = QSizeF(kPreferredWidth, kPreferredHeight);
  request.parentWindowId = presentTrimmed(options.parentWindowId);
  request.chrome = AppWindowChromeConfig{};
  request.chrome.fixedSize = false;
  request.chrome.disableMaximizeButton = false;
  request.chrome.showSystemTitleBar = false;
  request.chrome.linuxUseDialogTypeHint = false;
  request.chrome.titleBarColor = QColor::fromRgba(kTitleBarColor);
  Value arguments = Value::object({
      {kSymbolKey, symbol},
      {kPrefixKey, prefix},
      {kSuffixKey, suffix},
      {kTypeKey, type},
      {kModeKey, mode ? Value(*mode) : Value()},
      {kIntervalKey, interval},
  });
  if (options.initialIndicators) {
    Value list = Value::list();
    for (const ChartIndicator& indicator : *options.initialIndicators) {
      list.append(Value(std::shared_ptr<RunObject>(std::make_shared<ChartIndicatorArgument>(indicator))));
    }
    arguments.insert(kInitialIndicatorsKey, list);
  }
  request.arguments = arguments;
  return request;
}

QCoro::Task<void> ChartWindowPage::openWindow(ChartWindowOpenOptions options) {
  auto* manager = tryFind<AppWindowManagerService>();
  if (manager == nullptr) throw Error(kw::tr(QStringLiteral("chart_window_manager_not_registered")));
  AppWindowOpenRequest request = windowRequest(options);
  auto openTask = manager->openWindow(std::move(request));
  co_await std::move(openTask);
}

QCoro::Task<void> ChartWindowPage::openWindowFromContext(const QWidget* context, QString interval,
                                                         std::optional<QString> mode, QString prefix,
                                                         QString suffix, QString symbol, QString type,
                                                         std::optional<std::vector<ChartIndicator>> initialIndicators) {
  const std::optional<AppWindowEntry> scope = AppWindowSceneScope::maybeOf(context);
  ChartWindowOpenOptions options{
      .initialIndicators = std::move(initialIndicators),
      .interval = std::move(interval),
      .mode = std::move(mode),
      .parentWindowId = scope ? scope->windowId() : QStringLiteral("main_window"),
      .prefix = std::move(prefix),
      .suffix = std::move(suffix),
      .symbol = std::move(symbol),
      .type = std::move(type),
  };
  auto openTask = openWindow(std::move(options));
  co_await std::move(openTask);
}

}  // namespace kw
