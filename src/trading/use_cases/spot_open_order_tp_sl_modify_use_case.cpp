#include "trading/use_cases/spot_open_order_tp_sl_modify_use_case.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "services/order/modify/symbol_rules_refusal.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/order_modify_paths.h"
#include "services/settings/config_service.h"
#include "services/system/audio_service.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/use_cases/order_progress_mask.h"
#include "trading/presentation/order_display_support.h"
#include "trading/trade_lines/trade_line_entity.h"

#include <QPointer>

#include <cmath>

namespace kw {

namespace {

using Intent = SpotOpenOrderTpSlModifyIntent;
using Panel = SpotOpenOrderTpSlModifyPanel;

constexpr double kTolerance = SpotOpenOrderTpSlModifyUseCase::kPriceTolerance;

QString trimmedText(const Value& row, const char* key) {
  return OrderRows::text(row.value(QLatin1String(key))).trimmed();
}
double number(const Value& row, const char* key) {
  return FuturesOrderDisplaySupport::toDouble(row.value(QLatin1String(key)));
}
bool positive(double value) { return std::isfinite(value) && value > 0; }

// The working values of one edit, read once from the row.
struct Edit {
  Value row;
  QString platform;  // as the row names it
  QString accountKey;
  QString symbol;
  QString side;
  QString timeInForce;
  double oldTp = 0;
  double oldSl = 0;
  double newTp = 0;
  double newSl = 0;
  bool tpChanged = false;
  bool slChanged = false;
  bool clearTp = false;
  bool clearSl = false;
  std::optional<double> givenTp;
  std::optional<double> givenSl;
};

bool changed(bool clear, double oldPrice, const std::optional<double>& given) {
  if (clear) return oldPrice > 0;
  return given && std::abs(*given - oldPrice) > kTolerance;
}

Edit readEdit(const Intent& intent) {
  Edit e;
  e.row = intent.row.isMap() ? intent.row.shallowCopy() : Value::map();
  e.platform = trimmedText(e.row, "platform");
  e.accountKey = trimmedText(e.row, "accountKey");
  e.symbol = trimmedText(e.row, "rawSymbol");
  if (e.symbol.isEmpty()) e.symbol = trimmedText(e.row, "symbol");
  e.symbol = e.symbol.toUpper();
  e.side = trimmedText(e.row, "side").toUpper();
  const Value timeInForce = e.row.value(QStringLiteral("timeInForce"));
  e.timeInForce = timeInForce.isNull() ? QStringLiteral("GTC") : OrderRows::text(timeInForce).trimmed();
  e.oldTp = number(e.row, "takeProfitPrice");
  e.oldSl = number(e.row, "stopLossPrice");
  e.clearTp = intent.clearTp;
  e.clearSl = intent.clearSl;
  e.givenTp = intent.tp;
  e.givenSl = intent.sl;
  e.newTp = intent.clearTp ? 0 : intent.tp.value_or(e.oldTp);
  e.newSl = intent.clearSl ? 0 : intent.sl.value_or(e.oldSl);
  e.tpChanged = changed(intent.clearTp, e.oldTp, intent.tp);
  e.slChanged = changed(intent.clearSl, e.oldSl, intent.sl);
  return e;
}

// A price the user set rather than cleared must be a price: a leg sent as
// 0 or less would be dropped by the exchange call without a word.
std::optional<QString> invalidGivenPrice(const Edit& e) {
  if (e.tpChanged && !e.clearTp && !positive(e.newTp)) return tr(QStringLiteral("invalid_take_profit_price"));
  if (e.slChanged && !e.clearSl && !positive(e.newSl)) return tr(QStringLiteral("invalid_stop_loss_price"));
  return std::nullopt;
}

OrderResult orderServiceMissing(const QString& platform) {
  return OrderResult::fail(tr(QStringLiteral("runtime_gateway_order_service_unavailable_tpsl")), platform,
                           QStringLiteral("order-service-missing"));
}

QString messageOr(const OrderResult& result, const char* fallbackKey) {
  const QString message = result.message.value_or(QString()).trimmed();
  return message.isEmpty() ? tr(QString::fromLatin1(fallbackKey)) : message;
}

void playOpenPosition() {
  if (auto* audio = tryFind<AudioService>()) audio->playOpenPosition();
}
void playError() {
  if (auto* audio = tryFind<AudioService>()) audio->playError();
}


void setPending(const Panel& panel, const Edit& e) {
  if (!panel.setPendingSpotOpenOrderTpSl) return;
  PendingSpotTpSl prices;
  if (e.tpChanged) prices.takeProfit = e.newTp;
  if (e.slChanged) prices.stopLoss = e.newSl;
  panel.setPendingSpotOpenOrderTpSl(e.row, prices);
}

void clearPending(const Panel& panel, const Edit& e) {
  if (panel.clearPendingSpotOpenOrderTpSl)
    panel.clearPendingSpotOpenOrderTpSl(e.row, PendingSpotTpSlClear{e.tpChanged, e.slChanged});
}

void alert(const Panel& panel, const QString& message) {
  if (panel.showTpSlModifyErrorDialog) panel.showTpSlModifyErrorDialog(message);
}

// Inside a catch: a raised failure at the use case's edge. The error cue,
// the pending values of the change taken back, the mask down, the alert.
void failAtEdge(const Panel& panel, const Edit& e, OrderProgressMask& mask, bool takeBackPending) {
  const QString message = describeException(std::current_exception());
  playError();
  if (takeBackPending) clearPending(panel, e);
  mask.hide();
  alert(panel, message);
}

// The exchange's own change of the legs, as its paths make it: the pending
// values shown while it runs where the exchange keeps the order, the chart's
// lines following the accepted legs where the paths say so.
QCoro::Task<bool> runChange(Edit e, SpotTpSlPanelEdit edit, OrderModifyPaths* paths, const Panel& panel) {
  const SpotTpSlPanelRoute route = paths ? paths->spotPanelTpSlRoute(edit) : SpotTpSlPanelRoute{};
  OrderProgressMask mask;
  mask.show();
  try {
    if (route.showsPending) setPending(panel, e);
    OrderResult result = orderServiceMissing(e.platform);
    if (paths) {
      QCoro::Task<OrderResult> update = paths->changeSpotTpSlFromPanel(std::move(edit));
      result = co_await std::move(update);
    }
    if (!result.success) throw Error(messageOr(result, "modify_spot_open_order_tpsl_failed"));
    if (route.linesFollow && isRegistered<HomePresentationBridgeService>()) {
      const std::optional<double> takeProfit = e.tpChanged ? std::optional<double>(e.newTp) : std::nullopt;
      const std::optional<double> stopLoss = e.slChanged ? std::optional<double>(e.newSl) : std::nullopt;
      HomePresentationBridgeService::to().syncPendingSpotOpenOrderTradeLineOverrides(TradeLineEntity::fromRaw(e.row),
                                                                                     takeProfit, stopLoss);
    }
    playOpenPosition();
    mask.hide();
    co_return true;
  } catch (...) {
    failAtEdge(panel, e, mask, route.showsPending);
  }
  co_return false;
}

}  // namespace

bool SpotOpenOrderTpSlModifyPanel::defaultCanModifyTpSl(const Value& row) {
  return SpotOpenOrderDisplaySupport::canModifyTpSl(row);
}

QString SpotOpenOrderTpSlModifyPanel::defaultUnsupportedMessage(const Value& row) {
  return SpotOpenOrderDisplaySupport::resolveTpSlUnsupportedMessage(row);
}

double SpotOpenOrderTpSlModifyPanel::defaultExplicitTriggerPrice(const Value& row) {
  return SpotOpenOrderDisplaySupport::resolveExplicitTriggerPrice(row);
}

double SpotOpenOrderTpSlModifyPanel::defaultRemainingQty(const Value& row) {
  const double left = OrderRows::unfilledQuantity(number(row, "qty"), row);
  return left > kTolerance ? left : 0;
}

OrderTypeKind SpotOpenOrderTpSlModifyPanel::defaultOrderTypeKindForModify(const Value& row) {
  const bool priced = number(row, "price") > 0;
  if (SpotOpenOrderDisplaySupport::resolveExplicitTriggerPrice(row) > 0) {
    return priced ? OrderTypeKind::limitStopLoss : OrderTypeKind::marketStopLoss;
  }
  return priced ? OrderTypeKind::limit : OrderTypeKind::market;
}

QCoro::Task<bool> SpotOpenOrderTpSlModifyUseCase::execute(SpotOpenOrderTpSlModifyIntent intent,
                                                          SpotOpenOrderTpSlModifyPanel panel) {
  const Edit e = readEdit(intent);
  // Without the order service the change itself fails, and says so.
  auto* orders = tryFind<OrderService>();
  OrderModifyPaths* paths = orders ? orders->modifyPathsOf(e.platform) : nullptr;
  const bool offered = !orders || (paths && paths->offersSpotPanelTpSl());
  if (!offered || !panel.canModifySpotOpenOrderTpSl ||
      !panel.canModifySpotOpenOrderTpSl(e.row)) {
    alert(panel, panel.resolveTpSlUnsupportedMessage
                     ? panel.resolveTpSlUnsupportedMessage(e.row)
                     : SpotOpenOrderDisplaySupport::resolveTpSlUnsupportedMessage(e.row));
    co_return false;
  }
  if (!e.tpChanged && !e.slChanged) co_return true;

  if (e.accountKey.isEmpty() || e.symbol.isEmpty() ||
      (e.side != QLatin1String("BUY") && e.side != QLatin1String("SELL"))) {
    alert(panel, tr(QStringLiteral("missing_account_symbol_or_side_cannot_modify_tpsl")));
    co_return false;
  }
  const std::optional<OrderAccount> account =
      panel.resolveSpotOrderAccountByKey ? panel.resolveSpotOrderAccountByKey(e.accountKey) : std::nullopt;
  if (!account) {
    alert(panel, tr(QStringLiteral("account_not_found_cannot_modify_tpsl")));
    co_return false;
  }
  SpotTpSlPanelEdit edit;
  edit.account = *account;
  edit.accountKey = e.accountKey;
  edit.platform = e.platform;
  edit.row = e.row;
  edit.symbol = e.symbol;
  edit.side = e.side;
  edit.timeInForce = e.timeInForce;
  edit.price = number(e.row, "price");
  edit.trigger = panel.resolveExplicitTriggerPrice ? panel.resolveExplicitTriggerPrice(e.row)
                                                   : SpotOpenOrderDisplaySupport::resolveExplicitTriggerPrice(e.row);
  edit.remaining = panel.resolveSpotOpenOrderRemainingQty ? panel.resolveSpotOpenOrderRemainingQty(e.row)
                                                          : SpotOpenOrderTpSlModifyPanel::defaultRemainingQty(e.row);
  edit.takeProfit = e.newTp;
  edit.stopLoss = e.newSl;
  edit.takeProfitChanged = e.tpChanged;
  edit.stopLossChanged = e.slChanged;
  edit.clearTakeProfit = e.clearTp;
  edit.clearStopLoss = e.clearSl;
  if (!positive(edit.remaining)) {
    alert(panel, positive(number(e.row, "qty")) ? tr(QStringLiteral("order_filled_nothing_to_place_again"))
                                                : tr(QStringLiteral("invalid_remaining_qty_cannot_modify_tpsl")));
    co_return false;
  }
  if (const std::optional<QString> invalid = invalidGivenPrice(e)) {
    alert(panel, *invalid);
    co_return false;
  }
  if (std::optional<OrderResult> refused = refuseMoveWithoutSymbolRules(e.platform, false, e.symbol)) {
    alert(panel, refused->message.value_or(QString()));
    co_return false;
  }

  edit.kind = panel.resolveSpotOpenOrderTypeKindForModify
                  ? panel.resolveSpotOpenOrderTypeKindForModify(e.row)
                  : SpotOpenOrderTpSlModifyPanel::defaultOrderTypeKindForModify(e.row);
  QCoro::Task<bool> change = runChange(e, std::move(edit), paths, panel);
  co_return co_await std::move(change);
}

}  // namespace kw
