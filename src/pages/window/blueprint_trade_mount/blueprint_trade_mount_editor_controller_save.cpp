// The save behind "confirm": the editor's state checked and turned into one
// mount record, the questions before it is stored (a replaced mount, live
// trading), the exchange leverage, the source chart's interval, and the
// store with its start, update in place or stop.
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_editor_controller.h"

#include "blueprint_app/services/mounts/blueprint_mount_binding.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/window/futures_leverage_request.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_accounts.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_chart_interval_sync.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_choices.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_dialog.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_live_confirm.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_request.h"

namespace kw {

namespace {

QString accountText(const Value& account, const QString& key) {
  const Value value = account.value(key);
  return value.isNull() ? QString() : textForm(value).trimmed();
}

void showWarning(QWidget* context, QString message, QString title) {
  spawn(AppAlertDialog::show(context, std::move(message), AppAlertType::warning, {.title = std::move(title)}));
}

}  // namespace

qint64 BlueprintTradeMountEditorController::parseMountInt(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok ? value : 0;
}

double BlueprintTradeMountEditorController::parseMountDouble(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return ok ? value : 0.0;
}

int BlueprintTradeMountEditorController::resolveLeverageForSave() {
  const int leverage = normalizeMountLeverage(Value(leverageInput_->text()), maxLeverageForCurrentSymbol());
  syncLeverageControllerText(leverage);
  return leverage;
}

QCoro::Task<void> BlueprintTradeMountEditorController::save() {
  if (closed_ || state_.saving || state_.reloading) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  state_.saving = true;
  notify();
  try {
    auto saving = saveInternal();
    co_await std::move(saving);
  } catch (...) {
    if (guard) {
      state_.saving = false;
      notify();
    }
    throw;
  }
  if (!guard) co_return;
  state_.saving = false;
  notify();
}

BlueprintTradeMount BlueprintTradeMountEditorController::buildMount(const Value& account,
                                                                    const BlueprintDocument& blueprint, int leverage,
                                                                    bool liveConfirmed, qint64 nowMs) const {
  const std::optional<BlueprintTradeMount>& edited = inputs_.initialMount;
  const bool live = state_.runtimeMode == u"live";
  const bool autoTrading = state_.autoTradingEnabled;

  Value risk = Value::map();
  risk.insert(QStringLiteral("maxOrderValue"), Value(parseMountDouble(maxOrderValueInput_->text())));
  risk.insert(QStringLiteral("maxDailyOrders"), Value(parseMountInt(maxDailyOrdersInput_->text())));
  risk.insert(QStringLiteral("leverage"), Value(static_cast<qint64>(leverage)));
  risk.insert(QStringLiteral("allowReverse"), Value(false));
  risk.insert(QStringLiteral("liveConfirmed"), Value(live && liveConfirmed));

  BlueprintTradeMount mount;
  mount.id = state_.mountId;
  mount.accountKey = tradeMountAccountKeyFromMap(account);
  mount.accountName = accountText(account, QStringLiteral("name"));
  mount.accountPlatform = accountText(account, QStringLiteral("platform"));
  mount.blueprintId = blueprint.id();
  mount.blueprintName = inputs_.controller->blueprintDisplayName(blueprint);
  mount.blueprintVersion = blueprint.version();
  mount.blueprintHash = BlueprintMountBinding::blueprintDocumentHash(blueprint);
  mount.symbol = normalizeMountSymbol(state_.symbol);
  mount.marketType = state_.marketType == u"spot" ? BlueprintTradeMountMarketType::spot
                                                    : BlueprintTradeMountMarketType::futures;
  mount.runtimeMode = live ? BlueprintTradeMountRuntimeMode::live : BlueprintTradeMountRuntimeMode::paper;
  mount.status = autoTrading && edited ? edited->status : BlueprintTradeMountStatus::stopped;
  mount.parameterValues = state_.parameterValues.isMap() ? state_.parameterValues.shallowCopy() : Value::map();
  mount.riskConfig = risk;
  mount.createdAtMs = edited ? edited->createdAtMs : nowMs;
  mount.updatedAtMs = nowMs;
  mount.startedAtMs = edited ? edited->startedAtMs : std::nullopt;
  if (!autoTrading) {
    mount.stoppedAtMs = nowMs;
  } else {
    mount.stoppedAtMs = edited ? edited->stoppedAtMs : std::nullopt;
  }
  mount.lastError = edited ? edited->lastError : QString();
  mount.chartVisualScene = Value::map();
  return mount;
}

std::optional<BlueprintTradeMount> BlueprintTradeMountEditorController::findExistingMountForSymbol(
    const BlueprintTradeMount& mount) const {
  const QString market =
      mount.marketType == BlueprintTradeMountMarketType::spot ? QStringLiteral("spot") : QStringLiteral("futures");
  return findExistingTradeMountForTarget(mount.accountKey, market, inputs_.controller->mountService().mounts().items(),
                                         mount.symbol, mount.id);
}

QCoro::Task<bool> BlueprintTradeMountEditorController::confirmReplaceExistingMount(BlueprintTradeMount existing) {
  const QString name = existing.blueprintName.trimmed();
  const QString message = tr(QStringLiteral("blueprint_trade_mount_replace_confirm"),
                             {{QStringLiteral("blueprint"), name.isEmpty() ? QStringLiteral("-") : name}});
  auto asked = AppAlertDialog::show(windowContext(), message, AppAlertType::caution,
                                    {.title = QStringLiteral("confirm_action"),
                                     .confirmText = QStringLiteral("confirm"),
                                     .cancelText = QStringLiteral("cancel")});
  const std::optional<bool> answer = co_await asked;
  co_return answer == true;
}

QCoro::Task<bool> BlueprintTradeMountEditorController::prepareExchangeLeverageForMount(Value account, int leverage,
                                                                                       BlueprintTradeMount mount) {
  // Only a live futures mount trades on the exchange with this leverage; a
  // paper mount keeps it in its risk settings and touches no account.
  if (mount.runtimeMode != BlueprintTradeMountRuntimeMode::live ||
      mount.marketType != BlueprintTradeMountMarketType::futures) {
    co_return true;
  }
  const QString platform = resolveMountAccountPlatform(account);
  auto setting = requestFuturesLeverage(lifetime_.guard(), windowContext_, std::move(account), platform,
                                        normalizeMountSymbol(mount.symbol), leverage);
  co_return co_await std::move(setting);
}

QCoro::Task<void> BlueprintTradeMountEditorController::syncSourceChartIntervalForBlueprint(
    BlueprintDocumentPtr document) {
  auto syncing = BlueprintTradeMountChartIntervalSync::syncForDocument(
      std::move(document), state_.marketType, state_.symbol,
      {.allowFallbackWithoutSource = false,
       .sourceChartInterval = inputs_.sourceChartInterval,
       .sourceChartWindowKey = inputs_.sourceChartWindowKey,
       .sourceWindowId = inputs_.sourceWindowId});
  co_await std::move(syncing);
}

QCoro::Task<void> BlueprintTradeMountEditorController::saveInternal() {
  const LifetimeGuard guard = lifetime_.guard();
  BlueprintController* controller = inputs_.controller;
  if (controller == nullptr) co_return;

  // 1. The account.
  auto resolving = currentTradeMountAccount();
  const std::optional<Value> account = co_await std::move(resolving);
  if (!guard) co_return;
  if (!account || tradeMountAccountKeyFromMap(account).isEmpty()) {
    showWarning(windowContext(), QStringLiteral("blueprint_trade_mount_no_available_account"),
                QStringLiteral("account_exception"));
    co_return;
  }

  // 2. Blueprint and symbol: the editor already shows why they are missing.
  const BlueprintDocumentPtr blueprint = selectedBlueprint();
  if (!blueprint || normalizeMountSymbol(state_.symbol).isEmpty()) co_return;

  // 3. The market.
  const bool spot = state_.marketType == u"spot";
  const QString market = spot ? QStringLiteral("spot") : QStringLiteral("futures");
  if (!blueprintSupportsMountMarket(*blueprint, market)) {
    auto shown = BlueprintTradeMountDialog::showUnsupportedMarketWarning(windowContext(), *controller, *blueprint,
                                                                        market);
    co_await std::move(shown);
    co_return;
  }

  // 4. The record, built once from the state as it is now.
  const int leverage = spot ? 1 : resolveLeverageForSave();
  const qint64 nowMs = clock().nowUs() / 1000;
  const std::optional<BlueprintTradeMount> stored = mountById(state_.mountId);
  const bool storedLiveConfirmed =
      stored && stored->runtimeMode == BlueprintTradeMountRuntimeMode::live && stored->liveConfirmed();
  BlueprintTradeMount mount = buildMount(*account, *blueprint, leverage, storedLiveConfirmed, nowMs);
  const bool editing = inputs_.initialMount.has_value();
  const bool autoTrading = state_.autoTradingEnabled;
  const bool wasRunning = editing && inputs_.initialMount->status == BlueprintTradeMountStatus::running;

  // 5. Another mount on the same account, symbol and market.
  const std::optional<BlueprintTradeMount> existing = findExistingMountForSymbol(mount);
  if (existing && existing->id != inputs_.preconfirmedReplaceMountId.trimmed()) {
    auto asking = confirmReplaceExistingMount(*existing);
    const bool yes = co_await std::move(asking);
    if (!guard || !yes) co_return;
  }

  // Live trading places real orders: it is confirmed for this account,
  // symbol and blueprint before the mount may trade.
  if (mount.runtimeMode == BlueprintTradeMountRuntimeMode::live && !storedLiveConfirmed) {
    auto asking = confirmLiveTradeMount(windowContext(), mount, QStringLiteral("confirm"));
    const bool yes = co_await std::move(asking);
    if (!guard || !yes) co_return;
    Value risk = mount.riskConfig.shallowCopy();
    risk.insert(QStringLiteral("liveConfirmed"), Value(true));
    mount.riskConfig = risk;
  }

  // 6. The exchange leverage, before anything is stored.
  auto preparing = prepareExchangeLeverageForMount(*account, leverage, mount);
  const bool prepared = co_await std::move(preparing);
  if (!guard || !prepared) co_return;

  // 7. The chart the request came from follows the blueprint's interval.
  auto syncing = syncSourceChartIntervalForBlueprint(blueprint);
  co_await std::move(syncing);
  if (!guard) co_return;

  // 8. The mount is stored (in place when it runs), and only then is the
  // replaced one deleted: a store that fails loses neither.
  bool updatedInPlace = false;
  if (autoTrading && editing && controller->isTradeMountRunning(state_.mountId)) {
    auto updating = controller->updateRunningTradeMount(mount);
    updatedInPlace = co_await std::move(updating);
    if (!guard) co_return;
  }
  if (!updatedInPlace) {
    auto storing = controller->saveTradeMount(mount);
    const bool saved = co_await std::move(storing);
    if (!guard) co_return;
    if (!saved) {
      spawn(AppAlertDialog::show(windowContext(), QStringLiteral("please_retry_later"), AppAlertType::error));
      co_return;
    }
  }
  if (existing) {
    auto deleting = controller->deleteTradeMount(existing->id);
    co_await std::move(deleting);
    if (!guard) co_return;
  }

  // 9. Start, or stop what ran.
  if (!updatedInPlace) {
    if (autoTrading) {
      auto starting = controller->startTradeMount(state_.mountId);
      const bool started = co_await std::move(starting);
      if (!guard) co_return;
      if (!started) {
        const BlueprintTradeMount failed = mountById(state_.mountId).value_or(mount);
        const QString title = tr(QStringLiteral("blueprint_trade_mount_start_failed_log"),
                                 {{QStringLiteral("blueprint"), failed.blueprintName},
                                  {QStringLiteral("symbol"), failed.symbol}});
        const QString error = failed.lastError.trimmed();
        showWarning(windowContext(), error.isEmpty() ? QStringLiteral("please_retry_later") : error, title);
        co_return;
      }
    } else if (wasRunning) {
      auto stopping = controller->stopTradeMount(state_.mountId);
      co_await std::move(stopping);
      if (!guard) co_return;
    }
  }

  // 10. Done: the window closes.
  if (inputs_.onClose) inputs_.onClose();
}

}  // namespace kw
