#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_dialog.h"

#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "kit/style/kit_color.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_accounts.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_request.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/widgets/app_window_scene_scope.h"

#include <QPointer>
#include <QWidget>

namespace kw {

namespace {

struct OpenChecks {
  bool proceed = false;
  std::optional<QString> replaceMountId;
};

// Both checks of a new mount, in order; stops once `context` is gone.
QCoro::Task<OpenChecks> runOpenChecks(QObject* context, QString blueprintId, bool editing, QString marketType,
                                      QString symbol) {
  const QPointer<QObject> view(context);
  auto market = BlueprintTradeMountDialog::confirmBlueprintMarketBeforeOpen(context, blueprintId, editing, marketType);
  const bool marketAllowed = co_await std::move(market);
  if (!marketAllowed || !view) co_return OpenChecks{};
  auto existing = BlueprintTradeMountDialog::confirmExistingMountBeforeOpen(context, editing, marketType, symbol);
  const BlueprintTradeMountReplaceCheck check = co_await std::move(existing);
  if (!check.proceed || !view) co_return OpenChecks{};
  co_return OpenChecks{.proceed = true, .replaceMountId = check.replaceMountId};
}

}  // namespace

QCoro::Task<void> BlueprintTradeMountDialog::show(QObject* context, BlueprintTradeMountShowOptions options) {
  const QPointer<QObject> view(context);
  if (!view) co_return;
  auto checks =
      runOpenChecks(context, options.blueprintId, options.initialMount.has_value(), options.marketType, options.symbol);
  const OpenChecks checked = co_await std::move(checks);
  if (!checked.proceed || !view) co_return;
  QString parentWindowId;
  if (const std::optional<AppWindowEntry> entry = AppWindowSceneScope::maybeOf(qobject_cast<QWidget*>(view.data()))) {
    parentWindowId = entry->windowId();
  }
  if (const QString source = options.sourceWindowId.trimmed(); !source.isEmpty()) parentWindowId = source;
  auto open = openWindow(options.blueprintId, options.marketType, parentWindowId, options.sourceChartInterval,
                         options.sourceChartWindowKey, options.symbol,
                         {.initialMount = std::move(options.initialMount),
                          .initialTabIndex = options.initialTabIndex,
                          .preconfirmedReplaceMountId = checked.replaceMountId.value_or(QString())});
  co_await std::move(open);
}

QCoro::Task<void> BlueprintTradeMountDialog::openWindow(QString blueprintId, QString marketType, QString parentWindowId,
                                                        QString sourceChartInterval, QString sourceChartWindowKey,
                                                        QString symbol, BlueprintTradeMountOpenOptions options) {
  QString replaceMountId = options.preconfirmedReplaceMountId;
  if (options.context != nullptr) {
    const QPointer<QObject> view(options.context);
    auto checks = runOpenChecks(options.context, blueprintId, options.initialMount.has_value(), marketType, symbol);
    const OpenChecks checked = co_await std::move(checks);
    if (!checked.proceed || !view) co_return;
    replaceMountId = checked.replaceMountId.value_or(QString());
  }
  auto* manager = tryFind<AppWindowManagerService>();
  if (manager == nullptr) throw Error(tr(QStringLiteral("blueprint_trade_mount_window_manager_not_registered")));
  const BlueprintTradeMountWindowArguments arguments{
      .initialMount = std::move(options.initialMount),
      .blueprintId = trimmedMountText(blueprintId),
      .symbol = trimmedMountText(symbol),
      .marketType = trimmedMountText(marketType),
      .sourceChartWindowKey = trimmedMountText(sourceChartWindowKey),
      .sourceChartInterval = trimmedMountText(sourceChartInterval),
      .preconfirmedReplaceMountId = trimmedMountText(replaceMountId),
      .initialTabIndex = options.initialTabIndex,
  };
  auto open = manager->openWindow(windowRequest(arguments, parentWindowId));
  co_await std::move(open);
}

AppWindowOpenRequest BlueprintTradeMountDialog::windowRequest(const BlueprintTradeMountWindowArguments& arguments,
                                                              const QString& parentWindowId) {
  AppWindowOpenRequest request(AppWindowSceneType::blueprintTradeMount, tr(QStringLiteral("mount_blueprint")));
  request.containerType = AppWindowContainerType::modalDialog;
  request.preferredSize = QSizeF(kWidth, kHeight);
  request.minSize = QSizeF(kWidth, kHeight);
  request.chrome = AppWindowChromeConfig::fixedDialog(KitColor(KitColorRole::titleBar).resolve());
  if (const QString parent = parentWindowId.trimmed(); !parent.isEmpty()) request.parentWindowId = parent;
  request.arguments = arguments.toValue();
  return request;
}

QCoro::Task<bool> BlueprintTradeMountDialog::confirmBlueprintMarketBeforeOpen(QObject* context, QString blueprintId,
                                                                              bool editing, QString marketType) {
  const QString id = blueprintId.trimmed();
  const QString market = marketType.trimmed();
  if (editing || id.isEmpty() || market.isEmpty()) co_return true;
  const auto* controller = tryFind<BlueprintController>();
  if (controller == nullptr) co_return true;
  const BlueprintDocumentPtr document = controller->blueprintById(id);
  if (!document || blueprintSupportsMountMarket(*document, market)) co_return true;
  auto warned = showUnsupportedMarketWarning(context, *controller, *document, market);
  co_await std::move(warned);
  co_return false;
}

QCoro::Task<void> BlueprintTradeMountDialog::showUnsupportedMarketWarning(QObject* context,
                                                                          const BlueprintController& controller,
                                                                          const BlueprintDocument& document,
                                                                          QString market) {
  if (context == nullptr) co_return;
  const QString message = tr(QStringLiteral("blueprint_trade_mount_unsupported_market"),
                             {{QStringLiteral("blueprint"), controller.blueprintDisplayName(document)},
                              {QStringLiteral("market"), mountMarketLabel(market)}});
  auto shown =
      AppAlertDialog::show(context, message, AppAlertType::warning, {.title = QStringLiteral("mount_blueprint")});
  co_await std::move(shown);
}

QCoro::Task<BlueprintTradeMountReplaceCheck> BlueprintTradeMountDialog::confirmExistingMountBeforeOpen(
    QObject* context, bool editing, QString marketType, QString symbol) {
  if (editing || normalizeMountSymbol(symbol).isEmpty()) co_return BlueprintTradeMountReplaceCheck{};
  if (tryFind<BlueprintController>() == nullptr) co_return BlueprintTradeMountReplaceCheck{};
  const QPointer<QObject> view(context);
  auto loading = currentTradeMountAccount();
  const std::optional<Value> account = co_await std::move(loading);
  if (!view) co_return BlueprintTradeMountReplaceCheck{.proceed = false};
  const QString accountKey = tradeMountAccountKeyFromMap(account);
  if (accountKey.isEmpty()) co_return BlueprintTradeMountReplaceCheck{};
  // The editor may have gone while the account loaded.
  const auto* controller = tryFind<BlueprintController>();
  if (controller == nullptr) co_return BlueprintTradeMountReplaceCheck{};
  const std::optional<BlueprintTradeMount> existing = findExistingTradeMountForTarget(
      accountKey, normalizeMountMarketType(marketType), controller->mountService().mounts().items(), symbol);
  if (!existing) co_return BlueprintTradeMountReplaceCheck{};
  QString name = existing->blueprintName.trimmed();
  if (name.isEmpty()) name = QStringLiteral("-");
  const QString message =
      tr(QStringLiteral("blueprint_trade_mount_replace_confirm"), {{QStringLiteral("blueprint"), name}});
  auto asked = AppAlertDialog::show(context, message, AppAlertType::caution,
                                    {.title = QStringLiteral("confirm_action"),
                                     .confirmText = QStringLiteral("confirm"),
                                     .cancelText = QStringLiteral("cancel")});
  const std::optional<bool> answer = co_await std::move(asked);
  if (!view || answer != true) co_return BlueprintTradeMountReplaceCheck{.proceed = false};
  co_return BlueprintTradeMountReplaceCheck{.proceed = true, .replaceMountId = existing->id};
}

}  // namespace kw
