#include "trading/use_cases/spot_open_order_tp_sl_modify_use_case.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/number_format.h"
#include "foundation/service_registry.h"
#include "services/order/modify/symbol_rules_refusal.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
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
bool isTrue(const Value& row, const char* key) {
  const Value value = row.value(QLatin1String(key));
  if (value.isBool()) return value.toBool();
  return OrderRows::text(value).trimmed().toLower() == QLatin1String("true");
}
bool positive(double value) { return std::isfinite(value) && value > 0; }

// The working values of one edit, read once from the row.
struct Edit {
  Value row;
  QString platform;  // as the row names it
  QString platformKey;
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
  e.platformKey = e.platform.toUpper();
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

OrderResult notAvailable(const QString& platform) {
  return OrderResult::fail(
      tr(QStringLiteral("spot_open_order_tpsl_modify_unavailable"), {{QStringLiteral("platform"), platform}}), platform,
      QStringLiteral("spot-open-order-tpsl-unavailable"));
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

// The exchange's own spot TP/SL operation. An exchange without one (HTX
// has no change of a spot order's legs) answers that the change is not
// available, and nothing is sent.
QCoro::Task<OrderResult> updateSpotOpenOrderTpSl(Edit e) {
  auto* orders = tryFind<OrderService>();
  if (!orders) co_return orderServiceMissing(e.platform);
  if (e.platformKey == QLatin1String("BINANCE")) {
    const Value row = e.row.shallowCopy();
    // Both legs as they are to be: 0 drops a leg.
    QCoro::Task<OrderResult> update =
        orders->updateBinanceSpotOpenOrderTpSlByAccountKey(e.accountKey, row, e.symbol, e.newSl, e.newTp);
    co_return co_await std::move(update);
  }
  if (e.platformKey == QLatin1String("BYBIT")) {
    const Value row = e.row.shallowCopy();
    QCoro::Task<OrderResult> update =
        orders->updateBybitSpotOpenOrderTpSlByAccountKey(e.accountKey, row, e.symbol, e.newSl, e.newTp);
    co_return co_await std::move(update);
  }
  if (e.platformKey == QLatin1String("OKX")) {
    const Value row = e.row.shallowCopy();
    // Only the changed legs: an absent one stays, 0 clears it.
    const std::optional<double> stopLoss = e.slChanged ? std::optional<double>(e.newSl) : std::nullopt;
    const std::optional<double> takeProfit = e.tpChanged ? std::optional<double>(e.newTp) : std::nullopt;
    QCoro::Task<OrderResult> update =
        orders->updateOkxSpotOpenOrderTpSlByAccountKey(e.accountKey, row, stopLoss, e.symbol, takeProfit);
    co_return co_await std::move(update);
  }
  co_return notAvailable(e.platform);
}

// Bitget's own TP/SL change of a plain limit order: the order replaced in
// one request with both legs as they are to be, under the order's one-move
// ticket.
QCoro::Task<OrderResult> updateBitgetSpotOpenOrderTpSl(Edit e) {
  auto* orders = tryFind<OrderService>();
  if (!orders) co_return orderServiceMissing(e.platform);
  QSet<QString> keys = OrderMoveGuard::keysOf(e.accountKey, e.row);
  if (keys.isEmpty()) keys.insert(e.accountKey + QLatin1Char('|') + e.symbol);
  const std::optional<OrderMoveGuard::Ticket> ticket = orders->moveGuard().tryBegin(keys);
  if (!ticket) co_return OrderService::moveInProgress(e.platform);
  QCoro::Task<OrderResult> update =
      orders->updateBitgetSpotOpenOrderTpSlByAccountKey(e.accountKey, e.row.shallowCopy(), e.symbol, e.newSl, e.newTp);
  co_return co_await std::move(update);
}

QCoro::Task<bool> runCommonRoute(Edit e, const Panel& panel) {
  OrderProgressMask mask;
  mask.show();
  try {
    setPending(panel, e);
    QCoro::Task<OrderResult> update = updateSpotOpenOrderTpSl(e);
    const OrderResult result = co_await std::move(update);
    if (!result.success) throw Error(messageOr(result, "modify_spot_open_order_tpsl_failed"));
    if (isRegistered<HomePresentationBridgeService>()) {
      const std::optional<double> takeProfit = e.tpChanged ? std::optional<double>(e.newTp) : std::nullopt;
      const std::optional<double> stopLoss = e.slChanged ? std::optional<double>(e.newSl) : std::nullopt;
      HomePresentationBridgeService::to().syncPendingSpotOpenOrderTradeLineOverrides(TradeLineEntity::fromRaw(e.row),
                                                                                     takeProfit, stopLoss);
    }
    playOpenPosition();
    mask.hide();
    co_return true;
  } catch (...) {
    failAtEdge(panel, e, mask, true);
  }
  co_return false;
}

// Bitget refuses a preset leg on the wrong side of the order's price; the
// replacement is checked before the cancel, so the order is never lost to
// a leg that would be refused.
std::optional<QString> wrongSideLeg(const Edit& e, double referencePrice) {
  if (!positive(referencePrice)) return std::nullopt;
  const bool buy = e.side == QLatin1String("BUY");
  const auto refuse = [&](const char* key) {
    return tr(QString::fromLatin1(key),
              {{QStringLiteral("platform"), e.platform}, {QStringLiteral("price"), num::formatDouble(referencePrice)}});
  };
  if (e.newTp > 0) {
    if (buy && !(e.newTp > referencePrice)) return refuse("platform_spot_take_profit_price_must_be_above_order_price");
    if (!buy && !(e.newTp < referencePrice)) return refuse("platform_spot_take_profit_price_must_be_below_order_price");
  }
  if (e.newSl > 0) {
    if (buy && !(e.newSl < referencePrice)) return refuse("platform_spot_stop_loss_price_must_be_below_order_price");
    if (!buy && !(e.newSl > referencePrice)) return refuse("platform_spot_stop_loss_price_must_be_above_order_price");
  }
  return std::nullopt;
}

struct ReplacedOrder {
  OrderAccount account;
  OrderTypeKind kind = OrderTypeKind::limit;
  double price = 0;
  double trigger = 0;
  double remaining = 0;
};

OrderRequest replacementOf(const Edit& e, const ReplacedOrder& order) {
  OrderRequest request;
  request.platform = e.platform;
  request.symbol = e.symbol;
  request.marketType = OrderMarketType::spot;
  request.side = e.side == QLatin1String("BUY") ? OrderSide::buy : OrderSide::sell;
  request.type = order.kind;
  request.quantity = order.remaining;
  request.quantityUnit = OrderQuantityUnit::base;
  if (order.price > 0) request.price = order.price;
  if (order.trigger > 0) request.triggerPrice = order.trigger;
  if (!e.timeInForce.isEmpty()) request.timeInForce = e.timeInForce;
  Value extra = Value::map();
  if (e.newTp > 0) extra.insert(QStringLiteral("tp_trigger_price"), e.newTp);
  if (e.newSl > 0) extra.insert(QStringLiteral("sl_trigger_price"), e.newSl);
  request.extra = extra;
  return request;
}

// Cancels the order and places it again with the new TP/SL attached, under
// the order's one-move ticket. Everything that can refuse the new order is
// asked before the cancel; a cancel counts as done only by its answer; a
// placement refused after the cancel says what was removed, and the lists
// refresh. Nothing is sent twice.
QCoro::Task<void> cancelAndPlaceAgain(Edit e, ReplacedOrder order) {
  auto* orders = tryFind<OrderService>();
  if (!orders) throw Error(orderServiceMissing(e.platform).message.value_or(QString()));
  QSet<QString> keys = OrderMoveGuard::keysOf(e.accountKey, e.row);
  // A row without ids is one move per account and symbol.
  if (keys.isEmpty()) keys.insert(e.accountKey + QLatin1Char('|') + e.symbol);
  const std::optional<OrderMoveGuard::Ticket> ticket = orders->moveGuard().tryBegin(keys);
  if (!ticket) throw Error(OrderService::moveInProgress(e.platform).message.value_or(QString()));

  // A market order placed again would fill at once with nothing to hold
  // the legs: the order stays as it is.
  if (order.kind == OrderTypeKind::market) throw Error(tr(QStringLiteral("spot_market_order_tpsl_resubmit_unsupported")));
  const OrderRequest request = replacementOf(e, order);
  if (const std::optional<QString> wrong = wrongSideLeg(e, order.price > 0 ? order.price : order.trigger)) {
    throw Error(*wrong);
  }
  OrderRequest checked = request;
  if (const std::optional<OrderResult> refused = orders->prepareOrderRequest(order.account, checked)) {
    throw Error(messageOr(*refused, "rebuild_spot_order_failed"));
  }

  debugPrint(QStringLiteral("[TradeLine][spot-tpsl][bitget][cancel] accountKey=") + e.accountKey +
             QStringLiteral(" symbol=") + e.symbol + QStringLiteral(" orderId=") +
             OrderRows::firstText(e.row, {"orderId", "ordId"}));
  const Value cancelRow = e.row.shallowCopy();
  QCoro::Task<OrderResult> cancelTask = orders->cancelSpotOrderByAccountKey(e.accountKey, cancelRow);
  const OrderResult cancel = co_await std::move(cancelTask);
  if (!cancel.success) throw Error(messageOr(cancel, "cancel_original_spot_order_failed"));

  // The order is gone now: from here on a refusal says so.
  orders = tryFind<OrderService>();
  if (!orders) throw Error(tr(QStringLiteral("order_cancelled_not_replaced")));
  QCoro::Task<OrderResult> submitTask = orders->submitOrder(order.account, request);
  const OrderResult submit = co_await std::move(submitTask);
  if (!submit.success) {
    orders = tryFind<OrderService>();
    if (!orders) throw Error(tr(QStringLiteral("order_cancelled_not_replaced")));
    const OrderResult reported = orders->cancelledNotReplaced(e.accountKey, false, submit);
    debugPrint(QStringLiteral("[TradeLine][spot-tpsl][bitget][cancelled-not-replaced] accountKey=") + e.accountKey +
               QStringLiteral(" symbol=") + e.symbol + QStringLiteral(" code=") + submit.requestId);
    throw Error(messageOr(reported, "rebuild_spot_order_failed"));
  }
}

QCoro::Task<bool> runBitgetRoute(Edit e, ReplacedOrder order, const Panel& panel) {
  const bool direct = order.kind == OrderTypeKind::limit && !(order.trigger > 0) && !isTrue(e.row, "isPlan") &&
                      !isTrue(e.row, "isAlgo") && !e.clearTp && !e.clearSl;
  OrderProgressMask mask;
  mask.show();
  try {
    if (direct) {
      setPending(panel, e);
      QCoro::Task<OrderResult> update = updateBitgetSpotOpenOrderTpSl(e);
      const OrderResult result = co_await std::move(update);
      if (!result.success) throw Error(messageOr(result, "modify_spot_open_order_tpsl_failed"));
    } else {
      QCoro::Task<void> replace = cancelAndPlaceAgain(e, order);
      co_await std::move(replace);
    }
    playOpenPosition();
    mask.hide();
    co_return true;
  } catch (...) {
    failAtEdge(panel, e, mask, direct);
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
  static const QStringList kPlatforms{QStringLiteral("BITGET"), QStringLiteral("BYBIT"), QStringLiteral("OKX"),
                                      QStringLiteral("BINANCE")};
  if (!kPlatforms.contains(e.platformKey) || !panel.canModifySpotOpenOrderTpSl ||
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
  ReplacedOrder order;
  order.account = *account;
  order.price = number(e.row, "price");
  order.trigger = panel.resolveExplicitTriggerPrice ? panel.resolveExplicitTriggerPrice(e.row)
                                                    : SpotOpenOrderDisplaySupport::resolveExplicitTriggerPrice(e.row);
  order.remaining = panel.resolveSpotOpenOrderRemainingQty ? panel.resolveSpotOpenOrderRemainingQty(e.row)
                                                           : SpotOpenOrderTpSlModifyPanel::defaultRemainingQty(e.row);
  if (!positive(order.remaining)) {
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

  if (e.platformKey != QLatin1String("BITGET")) {
    QCoro::Task<bool> common = runCommonRoute(e, panel);
    co_return co_await std::move(common);
  }
  order.kind = panel.resolveSpotOpenOrderTypeKindForModify
                   ? panel.resolveSpotOpenOrderTypeKindForModify(e.row)
                   : SpotOpenOrderTpSlModifyPanel::defaultOrderTypeKindForModify(e.row);
  QCoro::Task<bool> bitget = runBitgetRoute(e, order, panel);
  co_return co_await std::move(bitget);
}

}  // namespace kw
