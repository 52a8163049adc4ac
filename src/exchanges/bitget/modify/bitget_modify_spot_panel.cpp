// The positions panel's change of a Bitget spot order's take profit and stop
// loss. A plain limit order whose legs are set or moved is replaced in one
// request with its legs as they are to be; any other edit (a trigger or
// plan order, a leg removed) cancels the order and places it again with the
// new legs attached.
#include "exchanges/bitget/modify/bitget_modify_paths.h"

#include "common/i18n/translation.h"
#include "common/models/order_rows.h"
#include "foundation/diagnostics.h"
#include "foundation/observable.h"
#include "foundation/number_format.h"
#include "services/platform/rows/order_move_guard.h"

#include <cmath>

namespace kw {

namespace {

bool isTrue(const Value& row, const char* key) {
  const Value value = row.value(QLatin1String(key));
  if (value.isBool()) return value.toBool();
  return OrderRows::text(value).trimmed().toLower() == QLatin1String("true");
}

bool positive(double value) { return std::isfinite(value) && value > 0; }

QString messageOr(const OrderResult& result, const char* fallbackKey) {
  const QString message = result.message.value_or(QString()).trimmed();
  return message.isEmpty() ? tr(QString::fromLatin1(fallbackKey)) : message;
}

OrderResult refusal(const SpotTpSlPanelEdit& e, const QString& message) {
  return OrderResult::fail(message, e.platform, QStringLiteral("bitget-spot-panel-tpsl-refused"));
}

// Replaced in one request: a plain limit order whose legs are set or moved.
bool replacedInOneRequest(const SpotTpSlPanelEdit& e) {
  return e.kind == OrderTypeKind::limit && !(e.trigger > 0) && !isTrue(e.row, "isPlan") && !isTrue(e.row, "isAlgo") &&
         !e.clearTakeProfit && !e.clearStopLoss;
}

// Bitget refuses a preset leg on the wrong side of the order's price; the
// replacement is checked before the cancel, so the order is never lost to
// a leg that would be refused.
std::optional<QString> wrongSideLeg(const SpotTpSlPanelEdit& e, double referencePrice) {
  if (!positive(referencePrice)) return std::nullopt;
  const bool buy = e.side == QLatin1String("BUY");
  const auto refuse = [&](const char* key) {
    return tr(QString::fromLatin1(key),
              {{QStringLiteral("platform"), e.platform}, {QStringLiteral("price"), num::formatDouble(referencePrice)}});
  };
  if (e.takeProfit > 0) {
    if (buy && !(e.takeProfit > referencePrice)) return refuse("platform_spot_take_profit_price_must_be_above_order_price");
    if (!buy && !(e.takeProfit < referencePrice)) return refuse("platform_spot_take_profit_price_must_be_below_order_price");
  }
  if (e.stopLoss > 0) {
    if (buy && !(e.stopLoss < referencePrice)) return refuse("platform_spot_stop_loss_price_must_be_below_order_price");
    if (!buy && !(e.stopLoss > referencePrice)) return refuse("platform_spot_stop_loss_price_must_be_above_order_price");
  }
  return std::nullopt;
}

OrderRequest replacementOf(const SpotTpSlPanelEdit& e) {
  OrderRequest request;
  request.platform = e.platform;
  request.symbol = e.symbol;
  request.marketType = OrderMarketType::spot;
  request.side = e.side == QLatin1String("BUY") ? OrderSide::buy : OrderSide::sell;
  request.type = e.kind;
  request.quantity = e.remaining;
  request.quantityUnit = OrderQuantityUnit::base;
  if (e.price > 0) request.price = e.price;
  if (e.trigger > 0) request.triggerPrice = e.trigger;
  if (!e.timeInForce.isEmpty()) request.timeInForce = e.timeInForce;
  Value extra = Value::map();
  if (e.takeProfit > 0) extra.insert(QStringLiteral("tp_trigger_price"), e.takeProfit);
  if (e.stopLoss > 0) extra.insert(QStringLiteral("sl_trigger_price"), e.stopLoss);
  request.extra = extra;
  return request;
}

}  // namespace

SpotTpSlPanelRoute BitgetModifyPaths::spotPanelTpSlRoute(const SpotTpSlPanelEdit& edit) const {
  // The order's id changes either way, so the chart's lines wait for the
  // exchange's rows; only a one-request replacement shows its legs as pending.
  return SpotTpSlPanelRoute{.showsPending = replacedInOneRequest(edit), .linesFollow = false};
}

QCoro::Task<OrderResult> BitgetModifyPaths::changeSpotTpSlFromPanel(SpotTpSlPanelEdit e) {
  const std::optional<OrderMoveGuard::Ticket> ticket =
      port_.moveGuard().tryBegin(OrderMoveGuard::keysOrSymbolOf(e.accountKey, e.row, e.symbol));
  if (!ticket) co_return port_.moveInProgress(e.platform);
  if (replacedInOneRequest(e)) {
    QCoro::Task<OrderResult> update =
        updateBitgetSpotOpenOrderTpSlByAccountKey(e.accountKey, e.row.shallowCopy(), e.symbol, e.stopLoss, e.takeProfit);
    co_return co_await std::move(update);
  }

  // Cancelled and placed again. Everything that can refuse the new order is
  // asked before the cancel; a cancel counts as done only by its answer; a
  // placement refused after the cancel says what was removed, and the lists
  // refresh. Nothing is sent twice. A market order placed again would fill
  // at once with nothing to hold the legs: the order stays as it is.
  if (e.kind == OrderTypeKind::market) co_return refusal(e, tr(QStringLiteral("spot_market_order_tpsl_resubmit_unsupported")));
  const OrderRequest request = replacementOf(e);
  if (const std::optional<QString> wrong = wrongSideLeg(e, e.price > 0 ? e.price : e.trigger)) {
    co_return refusal(e, *wrong);
  }
  OrderRequest checked = request;
  if (const std::optional<OrderResult> refused = port_.prepareOrderRequest(e.account, checked)) {
    co_return refusal(e, messageOr(*refused, "rebuild_spot_order_failed"));
  }

  debugPrint(QStringLiteral("[TradeLine][spot-tpsl][bitget][cancel] accountKey=") + e.accountKey +
             QStringLiteral(" symbol=") + e.symbol + QStringLiteral(" orderId=") +
             OrderRows::firstText(e.row, {"orderId", "ordId"}));
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<OrderResult> cancelling = port_.cancelSpotOrderByAccountKey(e.accountKey, e.row.shallowCopy());
  const OrderResult cancel = co_await std::move(cancelling);
  // From here on the order may be gone: a refusal says so.
  if (!guard) co_return refusal(e, tr(QStringLiteral("order_cancelled_not_replaced")));
  if (!cancel.success) co_return refusal(e, messageOr(cancel, "cancel_original_spot_order_failed"));

  QCoro::Task<OrderResult> submitting = port_.submitOrder(e.account, request, false);
  const OrderResult submit = co_await std::move(submitting);
  if (!guard) co_return refusal(e, tr(QStringLiteral("order_cancelled_not_replaced")));
  if (submit.success) co_return submit;
  const OrderResult reported = port_.cancelledNotReplaced(e.accountKey, false, submit);
  debugPrint(QStringLiteral("[TradeLine][spot-tpsl][bitget][cancelled-not-replaced] accountKey=") + e.accountKey +
             QStringLiteral(" symbol=") + e.symbol + QStringLiteral(" code=") + submit.requestId);
  co_return refusal(e, messageOr(reported, "rebuild_spot_order_failed"));
}

}  // namespace kw
