// The take profit and stop loss of a Bitget spot order. Bitget changes them
// only with the order: a plain limit order is replaced in one request
// ("cancel-replace-order") with the new preset prices; another kind is
// cancelled and placed again, and only once the cancel succeeded.
#include "common/i18n/translation.h"
#include "common/models/order_rows.h"
#include "common/utils/general_utils.h"
#include "exchanges/bitget/modify/bitget_modify_paths.h"
#include "exchanges/bitget/modify/bitget_order_changes.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/scheduler.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/platform/rows/tpsl_leg_move.h"

#include <cmath>

namespace kw {

namespace {

// Names the exchange in the translated texts, and stands as the result's platform in the methods
// that get no account row to read one from.
const QString kBitget = QStringLiteral("Bitget");
// Absolute, not a share of the price. It absorbs floating-point noise: 0.1 + 0.2 and 0.3 differ by
// about 5.6e-17, so they count as the same price.
constexpr double kChangeTolerance = 1e-8;

QString trimmedOf(const Value& row, const char* key) { return OrderRows::text(row.value(literalKey(key))).trimmed(); }

bool flagOf(const Value& row, const char* key) { return OrderRows::isTrueFlag(row.value(literalKey(key))); }

// NaN and infinity come back as 0, which the callers read as "not given": a test such as sentPrice
// > 0 then falls back to the row's own value.
double numberOf(const Value& row, const char* key) {
  const double value = OrderRows::toDouble(row.value(literalKey(key)));
  return std::isfinite(value) ? value : 0;
}

// Used for trace text only, not for prices sent out. Fifteen significant digits hide binary noise,
// so 0.1 + 0.2 prints as 0.3; very small values switch to exponent form, 0.00001 to 1e-05.
QString number(double value) { return QString::number(value, 'g', 15); }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A leg changed when it moved by more than 1e-8.
bool changed(double next, double current) { return std::abs(next - current) > kChangeTolerance; }

// The key picks the translated text the user reads. The fixed code goes into the argument where a
// failed cancel further down passes its requestId, so a local refusal can be told apart in logs by
// that field.
OrderResult failure(const QString& platform, const char* key, const char* code, const TranslationParams& params = {}) {
  return OrderResult::fail(tr(QString::fromLatin1(key), params), platform, QString::fromLatin1(code));
}

// Success without a request to the exchange. The id marks it, so a caller that needs to know can
// tell "nothing to do" from a change that was carried out.
OrderResult noop(const QString& platform) {
  return OrderResult::ok(platform, Value::object({{QStringLiteral("success"), true}}),
                         QStringLiteral("bitget-spot-open-order-tpsl-noop"));
}

// One sign is enough: a trigger price already resolved by the caller, or either flag on the row.
// Callers must resolve the trigger first, since this function doesn't read it from the row.
bool isPlanRow(const Value& row, double explicitTrigger) {
  return explicitTrigger > 0 || flagOf(row, "isPlan") || flagOf(row, "isAlgo");
}

// The refusal of a leg on the wrong side of the order's price for its
// side; none when both legs fit.
std::optional<OrderResult> wrongSideLeg(const QString& platform, const QString& side, double price, double takeProfit,
                                        bool takeProfitChanged, double stopLoss, bool stopLossChanged) {
  // With no usable price there is nothing to measure a leg against, so no leg is refused. The
  // negated test also catches NaN, which "price <= 0" would let through.
  if (!(price > 0)) return std::nullopt;
  const bool buy = side == QLatin1String("BUY");
  const QString priceText = GeneralUtils::formatDecimalText(Value(price));
  // Captures by reference, which is fine because it is only called before this function returns.
  // The price goes into the message so the user sees the limit the leg has to respect.
  const auto refuse = [&](const char* key, const char* code) {
    return failure(platform, key, code, {{QStringLiteral("platform"), kBitget}, {QStringLiteral("price"), priceText}});
  };
  // Only a leg that moved is tested, so an old leg on the wrong side doesn't block a change to the
  // other one. A leg of 0 is a removal and passes.
  if (takeProfitChanged && takeProfit > 0) {
    // Equality is refused as well: for a buy at 100, a take profit of 100 is turned down and 100.5
    // passes.
    if (buy && takeProfit <= price) {
      return refuse("platform_spot_take_profit_price_must_be_above_order_price", "bitget-spot-open-order-tp-direction-invalid");
    }
    // The mirror case: for a sell at 100 the take profit has to lie below, so 99.5 passes and 100
    // does not.
    if (!buy && takeProfit >= price) {
      return refuse("platform_spot_take_profit_price_must_be_below_order_price", "bitget-spot-open-order-tp-direction-invalid");
    }
  }
  // The stop loss lies on the opposite side from the take profit: for a buy at 100 a stop of 95
  // passes and 100 is refused; for a sell 105 passes.
  if (stopLossChanged && stopLoss > 0) {
    if (buy && stopLoss >= price) {
      return refuse("platform_spot_stop_loss_price_must_be_below_order_price", "bitget-spot-open-order-sl-direction-invalid");
    }
    if (!buy && stopLoss <= price) {
      return refuse("platform_spot_stop_loss_price_must_be_above_order_price", "bitget-spot-open-order-sl-direction-invalid");
    }
  }
  return std::nullopt;
}

}  // namespace

// Adapts a drag of one leg to the method below. The returned optional is always filled, because a
// plain OrderResult is wrapped in it. Each member of move is moved out once and not read again.
QCoro::Task<std::optional<OrderResult>> BitgetModifyPaths::changeSpotOrderTpSl(TpSlMove move) {
  QCoro::Task<OrderResult> changing = modifyBitgetSpotOpenOrderTpSlByAccountKey(
      std::move(move.account), std::move(move.accountKey), move.isTakeProfit, std::move(move.row),
      std::move(move.symbol), move.newPrice);
  co_return co_await std::move(changing);
}

// Sets both legs at once and skips the routing by order type, so the method called has to check
// the row itself. Stop loss comes before take profit here; both are doubles, so the compiler would
// not notice a swap.
QCoro::Task<std::optional<OrderResult>> BitgetModifyPaths::setSpotOrderTpSl(QString accountKey, Value row,
                                                                            QString symbol, double stopLoss,
                                                                            double takeProfit) {
  QCoro::Task<OrderResult> setting = updateBitgetSpotOpenOrderTpSlByAccountKey(std::move(accountKey), std::move(row),
                                                                               std::move(symbol), stopLoss, takeProfit);
  co_return co_await std::move(setting);
}

// Checks the row, works out the new pair of legs, then takes one of two roads: a plain limit order
// goes to the one-request update, another kind that can be placed again is cancelled and
// resubmitted. The parameters are taken by value because the coroutine outlives the call that
// started it.
QCoro::Task<OrderResult> BitgetModifyPaths::modifyBitgetSpotOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                                      bool isTakeProfit, Value row,
                                                                                      QString symbol, double newPrice) {
  const QString platform = trimmedOf(account, "platform");
  // Normalised once, before it reaches the new request or the update: " btcusdt " becomes
  // "BTCUSDT".
  symbol = symbol.trimmed().toUpper();
  if (symbol.isEmpty()) co_return failure(platform, "missing_trading_pair", "bitget-spot-symbol-empty");
  // This quantity becomes the size of the replacement order, so a row without a positive one can't
  // be worked on.
  const double quantity = OrderTradeLineRows::resolveTradeLineSpotOpenOrderRemainingQtyForModify(row);
  if (!(quantity > 0)) {
    co_return failure(platform, "invalid_remaining_qty_cannot_modify_tpsl", "bitget-spot-qty-invalid");
  }
  const QString side = trimmedOf(row, "side").toUpper();
  // The side must be exactly one of the two, because the request below turns everything that isn't
  // BUY into a sell.
  if (side != QLatin1String("BUY") && side != QLatin1String("SELL")) {
    co_return failure(platform, "missing_account_symbol_or_side_cannot_modify_tpsl", "bitget-spot-side-invalid");
  }
  // A price that is no number would pass every check below as "not at or
  // below 0" and reach the exchange.
  if (!std::isfinite(newPrice)) {
    co_return failure(platform, isTakeProfit ? "invalid_take_profit_price" : "invalid_stop_loss_price",
                      "bitget-spot-tpsl-price-invalid");
  }
  // Holds the current and the new value of both legs, so the later steps can compare them and send
  // the pair together.
  const TpSlLegMove legs = TpSlLegMove::of(row, isTakeProfit, newPrice);
  // Ends here without a cancel or a request. A take profit of 105 dragged to 105.000000001 moves
  // by 1e-9, under the tolerance, and counts as unchanged.
  if (!changed(legs.takeProfit, legs.currentTakeProfit) && !changed(legs.stopLoss, legs.currentStopLoss))
    co_return noop(platform);

  const double trigger = OrderTradeLineRows::resolveTradeLineSpotExplicitTriggerPriceForModify(row);
  const double price = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(row);
  // A missing key means GTC. A key that is present but blank stays blank, and the request is then
  // left without a time in force.
  const QString timeInForce = row.contains(QStringLiteral("timeInForce")) ? trimmedOf(row, "timeInForce")
                                                                           : QStringLiteral("GTC");
  const OrderTypeKind kind = OrderTradeLineRows::resolveTradeLineSpotOpenOrderTypeKindForModify(row);
  // Refused before either road is chosen, so nothing has been cancelled or sent at this point.
  if (OrderTradeLineRows::isBitgetTriggerMainOrder(row)) {
    co_return failure(platform, "current_platform_spot_open_order_tpsl_modify_unsupported",
                      "bitget-spot-trigger-main-tpsl-unsupported");
  }
  // Taken before the first co_await, so it covers every suspension that follows. After each one it
  // tells whether work on the live state may go on.
  const LifetimeGuard guard = port_.lifetimeGuard();
  // The type alone isn't enough: a limit order with a trigger or plan flag has to take the cancel
  // road, because the update refuses such rows.
  if (kind == OrderTypeKind::limit && !isPlanRow(row, trigger)) {
    QCoro::Task<OrderResult> updating =
        updateBitgetSpotOpenOrderTpSlByAccountKey(accountKey, row, symbol, legs.stopLoss, legs.takeProfit);
    OrderResult result = co_await std::move(updating);
    if (guard) {
      debugPrint(QStringLiteral("[TradeLine][modify-tpsl][bitget-spot-open-order][fast-modify] success=") +
                 flag(result.success) + QStringLiteral(" message=") + result.message.value_or(QString()) +
                 QStringLiteral(" requestId=") + result.requestId);
    }
    co_return result;
  }
  // A market order cannot be placed again as it stood: the new one would
  // fill at once, leaving no order for the legs to ride on.
  if (kind == OrderTypeKind::market) {
    co_return failure(platform, "spot_market_order_tpsl_resubmit_unsupported",
                      "bitget-spot-market-order-tpsl-unsupported");
  }

  // Rebuilds the standing order from its row, so that only the legs and the client id differ from
  // what is cancelled.
  OrderRequest request;
  request.platform = platform;
  request.symbol = symbol;
  request.marketType = OrderMarketType::spot;
  request.side = side == QLatin1String("BUY") ? OrderSide::buy : OrderSide::sell;
  request.type = kind;
  request.quantity = quantity;
  request.quantityUnit = OrderQuantityUnit::base;
  // The price and the trigger are set only when positive; a 0 from the resolvers means the order
  // has none, and must not be sent as a price.
  if (price > 0) request.price = price;
  if (trigger > 0) request.triggerPrice = trigger;
  if (!timeInForce.isEmpty()) request.timeInForce = timeInForce;
  // The clock and the dragged leg make an id of the new order's own: at 1000 ms a take profit drag
  // gives "jv_spot_tpsl_drag_1000_tp".
  request.clientOrderId = QStringLiteral("jv_spot_tpsl_drag_%1_%2")
                              .arg(clock().nowMs())
                              .arg(isTakeProfit ? QStringLiteral("tp") : QStringLiteral("sl"));
  // Both legs travel with the new order, not just the dragged one. With 105 and 95 standing and
  // the stop dragged to 90, it carries 105 and 90. A leg at 0 is left out, which is how a removal
  // is expressed.
  Value extra = Value::map();
  if (legs.takeProfit > 0) extra.insert(QStringLiteral("tp_trigger_price"), legs.takeProfit);
  if (legs.stopLoss > 0) extra.insert(QStringLiteral("sl_trigger_price"), legs.stopLoss);
  request.extra = extra;

  // Everything that could refuse the new order is asked before the cancel,
  // so the standing order and its legs are never lost to a refusal.
  if (std::optional<OrderResult> wrong = wrongSideLeg(platform, side, price > 0 ? price : trigger, legs.takeProfit,
                                                      changed(legs.takeProfit, legs.currentTakeProfit), legs.stopLoss,
                                                      changed(legs.stopLoss, legs.currentStopLoss))) {
    // An order without a limit price was measured against its trigger instead, so conditional
    // orders get the side check too.
    co_return std::move(*wrong);
  }
  const OrderAccount orderAccount = port_.toOrderAccount(accountKey, account);
  // The check works on a copy. Whatever it does to that copy, submitOrder later receives the
  // request as it was built above.
  OrderRequest checked = request;
  if (std::optional<OrderResult> refused = port_.prepareOrderRequest(orderAccount, checked)) {
    co_return std::move(*refused);
  }

  traceTpSlStart(QStringLiteral("[TradeLine][modify-tpsl][bitget-spot-open-order]"), accountKey, symbol, isTakeProfit,
                 QStringLiteral(" newPrice=") + number(newPrice) + QStringLiteral(" type=") + name(kind) +
                     QStringLiteral(" price=") + number(price) + QStringLiteral(" triggerPrice=") + number(trigger) +
                     QStringLiteral(" qty=") + number(quantity) + QStringLiteral(" tp=") +
                     number(legs.currentTakeProfit) + QStringLiteral("->") + number(legs.takeProfit) +
                     QStringLiteral(" sl=") + number(legs.currentStopLoss) + QStringLiteral("->") +
                     number(legs.stopLoss));
  // The flag goes on a copy, so the caller's row doesn't carry it onward.
  Value cancelRow = row.shallowCopy();
  cancelRow.insert(QStringLiteral("suppressTradeLineCancelOverride"), true);
  QCoro::Task<OrderResult> cancelling = port_.cancelSpotOrderByAccountKey(accountKey, cancelRow);
  const OrderResult cancel = co_await std::move(cancelling);
  // Once the guard has dropped, no new order is sent; the outcome is made from the cancel alone.
  if (!guard) {
    co_return port_.cancelOutcomeAfterClose(cancel, platform);
  }
  // Only a cancel known to have succeeded frees the order's place.
  if (!cancel.success) {
    // The exchange's own message is preferred, with a general text only when it is blank. The
    // cancel's request id and raw answer are kept for tracing.
    const QString message = cancel.message.value_or(QString()).trimmed();
    co_return OrderResult::fail(message.isEmpty() ? tr(QStringLiteral("cancel_original_spot_order_failed")) : message,
                                platform, cancel.requestId, cancel.raw);
  }
  // Sent once. A failure is reported and not retried, so this method can't place the order twice.
  QCoro::Task<OrderResult> submitting = port_.submitOrder(orderAccount, request, false);
  const OrderResult submit = co_await std::move(submitting);
  if (!guard) co_return submit;
  traceTpSlSubmit(QStringLiteral("[TradeLine][modify-tpsl][bitget-spot-open-order]"), submit);
  // The order and its legs are gone and the new one was refused: the user
  // is told so, and the list shows what the exchange holds.
  if (!submit.success) co_return port_.cancelledNotReplaced(accountKey, false, submit);
  co_return submit;
}

// Takes the wanted value of both legs, with 0 or less meaning "no leg". It is reached from the
// drag above and directly from setSpotOrderTpSl, so it repeats the checks the drag has already
// made.
QCoro::Task<OrderResult> BitgetModifyPaths::updateBitgetSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row,
                                                                                      QString symbol, double stopLoss,
                                                                                      double takeProfit) {
  // Yields either a target to work with or a finished refusal, which is returned as it is.
  std::variant<BitgetSpotTarget, OrderResult> resolved = resolveBitgetSpotTarget(accountKey);
  if (OrderResult* refused = std::get_if<OrderResult>(&resolved)) co_return std::move(*refused);
  const BitgetSpotTarget target = std::get<BitgetSpotTarget>(std::move(resolved));
  const TranslationParams named = {{QStringLiteral("platform"), kBitget}};
  const double trigger = OrderTradeLineRows::resolveTradeLineSpotExplicitTriggerPriceForModify(row);
  if (isPlanRow(row, trigger)) {
    co_return failure(kBitget, "platform_spot_plan_order_tpsl_direct_modify_unsupported",
                      "bitget-spot-plan-modify-unsupported", named);
  }
  const double price = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(row);
  const double size = OrderTradeLineRows::resolveTradeLineSpotOpenOrderRemainingQtyForModify(row);
  // The replacement restates the order's price and size along with its legs, so both must be known
  // even though neither is being changed.
  if (!(price > 0) || !(size > 0)) {
    co_return failure(kBitget, "platform_spot_order_price_or_qty_invalid_cannot_modify_tpsl",
                      "bitget-spot-open-order-invalid", named);
  }
  // A leg that is no number is neither a price nor a removal.
  if (!std::isfinite(takeProfit)) {
    co_return failure(kBitget, "invalid_take_profit_price", "bitget-spot-tpsl-price-invalid");
  }
  if (!std::isfinite(stopLoss)) co_return failure(kBitget, "invalid_stop_loss_price", "bitget-spot-tpsl-price-invalid");

  symbol = symbol.trimmed().toUpper();
  const QString orderId = trimmedOf(row, "orderId");
  const QString clientOrderId = trimmedOf(row, "clientOrderId");
  const QString side = trimmedOf(row, "side").toUpper();
  const std::optional<int> hint = resolveBitgetSpotPriceScaleHintFromOrder(row);
  const double currentTp = OrderTradeLineRows::resolveInlineTakeProfitPrice(row);
  const double currentSl = OrderTradeLineRows::resolveInlineStopLossPrice(row);
  // The execute prices only appear in the trace below; they take no part in the comparison or the
  // request.
  const double takeProfitExecute = numberOf(row, "executeTakeProfitPrice");
  const double stopLossExecute = numberOf(row, "executeStopLossPrice");
  // Aligning comes first, so that the value compared, checked for its side and sent is one and the
  // same. A leg of 0 or less skips it and becomes 0.
  const double alignedTp = takeProfit > 0 ? alignBitgetSpotLimitModifyPriceForTradeLine(hint, currentTp, takeProfit) : 0;
  const double alignedSl = stopLoss > 0 ? alignBitgetSpotLimitModifyPriceForTradeLine(hint, currentSl, stopLoss) : 0;
  debugPrint(QStringLiteral("[TradeLine][modify-tpsl][bitget-spot-open-order-main][start] accountKey=") + accountKey +
             QStringLiteral(" orderId=") + orderId + QStringLiteral(" clientOrderId=") + clientOrderId +
             QStringLiteral(" price=") + number(price) + QStringLiteral(" qty=") + number(size) +
             QStringLiteral(" tp=") + number(currentTp) + QStringLiteral("->") + number(takeProfit) +
             QStringLiteral("->") + number(alignedTp) + QStringLiteral(" sl=") + number(currentSl) +
             QStringLiteral("->") + number(stopLoss) + QStringLiteral("->") + number(alignedSl) +
             QStringLiteral(" tpExec=") + number(takeProfitExecute) + QStringLiteral(" slExec=") +
             number(stopLossExecute) + QStringLiteral(" priceScaleHint=") +
             (hint ? QString::number(*hint) : QString()));
  // Compared after aligning: if aligning brings a small drag back to the current price, the leg
  // counts as unchanged.
  const bool tpChanged = changed(alignedTp, currentTp);
  const bool slChanged = changed(alignedSl, currentSl);
  debugPrint(QStringLiteral("[TradeLine][modify-tpsl][bitget-spot-open-order-main][changed] accountKey=") +
             accountKey + QStringLiteral(" orderId=") + orderId + QStringLiteral(" tpChanged=") + flag(tpChanged) +
             QStringLiteral(" slChanged=") + flag(slChanged));
  if (!tpChanged && !slChanged) co_return noop(kBitget);
  if (std::optional<OrderResult> wrong =
          wrongSideLeg(kBitget, side, price, alignedTp, tpChanged, alignedSl, slChanged)) {
    co_return std::move(*wrong);
  }

  // An unchanged leg is sent as well, with the row's own value, since the replacement carries the
  // pair it is given. With 105 and 95 standing and a stop of 90 asked for, 105 and 90 go out.
  const double sentTp = tpChanged ? alignedTp : currentTp;
  const double sentSl = slChanged ? alignedSl : currentSl;
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<OrderResult> replacing = target.changes->cancelReplaceSpotOpenOrderPresetTpSl(
      port_.toOrderAccount(accountKey, target.account),
      bitgetSpotReplaceOf(row, symbol, price, size, hint, sentTp, sentSl));
  OrderResult result = co_await std::move(replacing);
  // The exchange has answered, but the local state is left alone: no cue is stored and no row
  // written.
  if (!guard) co_return result;
  if (!result.success) {
    QCoro::Task<OrderResult> reporting = reportBitgetSpotReplaceFailure(accountKey, target, row, std::move(result));
    co_return co_await std::move(reporting);
  }

  // Only a leg that was both moved and still exists gets a cue; a removed leg has no price to
  // remember.
  if (tpChanged && alignedTp > 0) port_.rememberPendingOrderTpSlCue(accountKey, true, row, alignedTp);
  if (slChanged && alignedSl > 0) port_.rememberPendingOrderTpSlCue(accountKey, false, row, alignedSl);
  const Value raw = result.raw && result.raw->isMap() ? *result.raw : Value::map();
  // The price and size reported in the answer win over the row's, so the local row shows what was
  // really sent. If the answer gives 99.5 where the row had 99.53, the row written shows 99.5.
  const double sentPrice = numberOf(raw, "__localNewPrice");
  const double sentSize = numberOf(raw, "__localNewSize");
  writeBitgetSpotReplacementRow(accountKey, row, symbol, result, sentPrice > 0 ? sentPrice : price,
                                sentSize > 0 ? sentSize : size, sentTp, sentSl);
  // The ids in this trace were read from the old row before the request, so they name the order
  // that was replaced.
  debugPrint(QStringLiteral("[TradeLine][modify-tpsl][bitget-spot-open-order-main][local-update] accountKey=") +
             accountKey + QStringLiteral(" orderId=") + orderId + QStringLiteral(" clientOrderId=") + clientOrderId +
             QStringLiteral(" tp=") + number(sentTp) + QStringLiteral(" sl=") + number(sentSl));
  co_return result;
}

}  // namespace kw
