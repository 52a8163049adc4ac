// The spot order of the order window: checks, the symbol's quantity and
// notional bounds, and TP/SL attached or sent as a Binance order list.
#include "pages/window/create_order/create_order_controller.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "foundation/async.h"
#include "pages/window/create_order/create_order_submit_support.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "services/system/audio_service.h"

#include <cmath>

namespace kw {

namespace {

const QString kSpotGroupStem = QStringLiteral("jv_spot_tpsl_");

// A number directly, else through its trimmed text; a bound that is absent,
// unreadable or not above 0 is none, so the next source is read.
std::optional<double> readBound(const Value& value) { return value_readers::positiveNumber(value); }

std::optional<double> firstBound(std::initializer_list<Value> candidates) {
  for (const Value& candidate : candidates) {
    if (std::optional<double> bound = readBound(candidate)) return bound;
  }
  return std::nullopt;
}

}  // namespace

QCoro::Task<void> CreateOrderController::submitSpotOrder(int side) {
  if (submitting_.current()) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  const create_order::SubmittingFlag flag(submitting_, guard);

  const std::optional<QString> accountKey = resolveSubmitAccountKey();
  const std::optional<Value> account = accountKey ? resolveCurrentLoginAccount() : std::nullopt;
  if (!accountKey) co_return;
  if (!account) {
    showSubmitWarning(QStringLiteral("current_login_account_not_found_relogin"));
    co_return;
  }
  const QString platform = accountPlatform(*account);
  if (platform.isEmpty()) {
    showSubmitWarning(QStringLiteral("current_account_platform_empty_cannot_place_order"));
    co_return;
  }
  const QString exchange = platform.toUpper();
  if (const std::optional<QString> reason = resolveSubmitDisableReason()) {
    showSubmitWarning(*reason);
    co_return;
  }
  if (const std::optional<QString> problem = checkSubmitSymbolAndType()) {
    showSubmitWarning(*problem);
    co_return;
  }
  const QString symbol = symbol_.current().trimmed();
  const OrderTypeKind kind = resolveOrderTypeKind();
  const QString fieldLabel = spotQuantityMainLabel();
  if (!(quantity_.current() > 0) && quantityInput_->text().trimmed().isEmpty()) {
    showSubmitWarning(tr(QStringLiteral("field_cannot_be_empty"), {{QStringLiteral("field"), fieldLabel}}));
    co_return;
  }
  const double quantity = resolveSubmitQuantity();
  if (!(quantity > 0)) {
    showSubmitWarning(tr(QStringLiteral("please_enter_valid_field"), {{QStringLiteral("field"), fieldLabel}}));
    co_return;
  }
  // The limit form titles its price input "Order price"; a limit order has
  // no trigger.
  const SubmitPrices prices = readSubmitPrices(
      kind, tr(QStringLiteral("field_cannot_be_empty"), {{QStringLiteral("field"), tr(QStringLiteral("entrust_price"))}}),
      QStringLiteral("trigger_price_cannot_be_empty"));
  if (prices.problem) {
    showSubmitWarning(*prices.problem);
    co_return;
  }
  const std::optional<double> limitPrice = prices.limit;
  const std::optional<double> triggerPrice = prices.trigger;

  const int sideIndex = side == 0 ? 0 : 1;
  const OrderSide orderSide = sideIndex == 0 ? OrderSide::buy : OrderSide::sell;
  const QString unitLabel = quantityUnitLabel();
  const bool quoteUnit = !suffix_.current().isEmpty() && unitLabel == suffix_.current();
  const double orderPrice = resolveSubmitOrderPrice(kind, sideIndex);
  if (quoteUnit && !(orderPrice > 0)) {
    showSubmitWarning(QStringLiteral("current_price_unavailable_quote_amount_order"));
    co_return;
  }
  const double effective = resolveEffectivePrice(sideIndex);
  const double baseQuantity = quoteUnit ? (orderPrice > 0 ? quantity / orderPrice : 0.0) : quantity;

  const std::optional<Value> symbolMeta =
      resolveSpotSymbolMetaForPlatform(platform, resolveSymbolPairForValidation());

  // TP/SL only leave while the switch is on; values left in hidden inputs
  // stay where they are.
  const bool tpSlActive = tpSlEnabled_.current();
  double takeProfit = 0;
  double stopLoss = 0;
  if (tpSlActive) {
    const QString takeProfitText = takeProfitInput_->text().trimmed();
    const QString stopLossText = stopLossInput_->text().trimmed();
    if (takeProfitText.isEmpty() && stopLossText.isEmpty()) {
      showSubmitWarning(QStringLiteral("please_enter_tp_or_sl_price"));
      co_return;
    }
    const QString takeProfitUnit = normalizeSpotTpSlUnit(spotProfitUnitMode_.current());
    const QString stopLossUnit = normalizeSpotTpSlUnit(spotStopLossUnitMode_.current());
    const bool percentNeeded = (!takeProfitText.isEmpty() && isSpotTpSlPercentUnit(takeProfitUnit)) ||
                               (!stopLossText.isEmpty() && isSpotTpSlPercentUnit(stopLossUnit));
    if (percentNeeded && !(effective > 0)) {
      showSubmitWarning(QStringLiteral("current_price_unavailable_convert_tp_sl_percent"));
      co_return;
    }
    if (!takeProfitText.isEmpty()) {
      const std::optional<double> price =
          resolveSpotTpSlTriggerPrice(true, sideIndex, takeProfitText, takeProfitUnit, effective);
      if (!price) {
        showSubmitWarning(QStringLiteral("invalid_take_profit_price"));
        co_return;
      }
      takeProfit = *price;
    }
    if (!stopLossText.isEmpty()) {
      const std::optional<double> price =
          resolveSpotTpSlTriggerPrice(false, sideIndex, stopLossText, stopLossUnit, effective);
      if (!price) {
        showSubmitWarning(QStringLiteral("invalid_stop_loss_price"));
        co_return;
      }
      stopLoss = *price;
    }
    if (!(baseQuantity > 0)) {
      showSubmitWarning(QStringLiteral("unable_calculate_tp_sl_quantity"));
      co_return;
    }
    if (exchange == QLatin1String("BINANCE")) {
      const std::optional<double> minimum =
          resolveSpotQuantityBoundsForValidation(OrderTypeKind::marketStopLoss, symbolMeta).minNotional;
      const auto belowMinimum = [&](double trigger, const QString& key) -> std::optional<QString> {
        if (!minimum || !(trigger > 0) || !(trigger * baseQuantity < *minimum)) return std::nullopt;
        return tr(key, {{QStringLiteral("notional"), formatValue(trigger * baseQuantity)},
                        {QStringLiteral("min_notional"), formatValue(*minimum)},
                        {QStringLiteral("suffix"), suffix_.current()}});
      };
      if (const std::optional<QString> problem =
              belowMinimum(takeProfit, QStringLiteral("take_profit_triggered_order_value_below_min"))) {
        showSubmitWarning(*problem);
        co_return;
      }
      if (const std::optional<QString> problem =
              belowMinimum(stopLoss, QStringLiteral("stop_loss_triggered_order_value_below_min"))) {
        showSubmitWarning(*problem);
        co_return;
      }
    }
  }

  // A market buy in quote units spends an amount: no quantity bound fits it.
  if (!(kind == OrderTypeKind::market && orderSide == OrderSide::buy && quoteUnit)) {
    const SpotQuantityBounds bounds = resolveSpotQuantityBoundsForValidation(kind, symbolMeta);
    const auto showBound = [&](const QString& key, double value, const QString& asset) {
      showSubmitWarning(tr(key, {{QStringLiteral("value"), formatValue(value)},
                                 {key.startsWith(QLatin1String("quantity")) ? QStringLiteral("prefix")
                                                                             : QStringLiteral("suffix"),
                                  asset}}));
    };
    if (baseQuantity > 0) {
      if (bounds.minQty && baseQuantity < *bounds.minQty) {
        showBound(QStringLiteral("quantity_below_min_order"), *bounds.minQty, prefix_.current());
        co_return;
      }
      if (bounds.maxQty && baseQuantity > *bounds.maxQty) {
        showBound(QStringLiteral("quantity_above_max_order"), *bounds.maxQty, prefix_.current());
        co_return;
      }
    }
    const double notional = quoteUnit ? quantity : (orderPrice > 0 ? baseQuantity * orderPrice : 0.0);
    if (notional > 0) {
      if (bounds.minNotional && notional < *bounds.minNotional) {
        showBound(QStringLiteral("notional_below_min_order"), *bounds.minNotional, suffix_.current());
        co_return;
      }
      if (bounds.maxNotional && notional > *bounds.maxNotional) {
        showBound(QStringLiteral("notional_above_max_order"), *bounds.maxNotional, suffix_.current());
        co_return;
      }
    }
  }

  std::optional<QString> algoType;
  if (create_order::isTriggerKind(kind)) {
    if (const std::optional<QString> problem = checkTriggerPrice(*triggerPrice, effective)) {
      showSubmitWarning(*problem);
      co_return;
    }
    algoType = resolveAlgoOrderType(kind, orderSide, *triggerPrice, effective);
  }

  const bool anyTpSl = tpSlActive && (takeProfit > 0 || stopLoss > 0);
  const bool orderList = anyTpSl && exchange == QLatin1String("BINANCE") && kind == OrderTypeKind::limit;
  const bool attached = anyTpSl && !create_order::isTriggerKind(kind) &&
                        (exchange == QLatin1String("BITGET") || exchange == QLatin1String("OKX") ||
                         exchange == QLatin1String("BYBIT"));
  const bool okxTrigger = anyTpSl && exchange == QLatin1String("OKX") && create_order::isTriggerKind(kind);
  std::optional<QString> groupId;
  if (orderList) groupId = kSpotGroupStem + QString::number(clock().nowMs());

  ensureOrderWindowBinding();
  showOrderProgressDialog();

  Value extra = buildSubmitExtraHead();
  extra.insert(QStringLiteral("inputQuantity"), quantity);
  extra.insert(QStringLiteral("inputQuantityUnit"), unitLabel);
  if (algoType) extra.insert(QStringLiteral("algoOrderType"), *algoType);
  if (orderList) {
    extra.insert(QStringLiteral("binanceSpotOrderListType"),
                 takeProfit > 0 && stopLoss > 0 ? QStringLiteral("OTOCO") : QStringLiteral("OTO"));
    extra.insert(QStringLiteral("binanceSpotOrderListGroupId"), *groupId);
  }
  if (exchange == QLatin1String("OKX") && create_order::isTriggerKind(kind)) {
    extra.insert(QStringLiteral("okxOrderKind"), QStringLiteral("TRIGGER"));
  }
  if (exchange == QLatin1String("BYBIT") && create_order::isTriggerKind(kind)) {
    extra.insert(QStringLiteral("bybitSpotOrderFilter"), QStringLiteral("StopOrder"));
  }
  if (orderList || attached || okxTrigger) {
    if (takeProfit > 0) extra.insert(QStringLiteral("tp_trigger_price"), takeProfit);
    if (stopLoss > 0) extra.insert(QStringLiteral("sl_trigger_price"), stopLoss);
  }
  if (attached && exchange == QLatin1String("BYBIT")) {
    extra.insert(QStringLiteral("tp_order_type"), QStringLiteral("Market"));
    extra.insert(QStringLiteral("sl_order_type"), QStringLiteral("Market"));
  }

  OrderRequest request{.platform = platform,
                       .symbol = symbol,
                       .marketType = OrderMarketType::spot,
                       .side = orderSide,
                       .type = kind,
                       .quantity = quantity,
                       .quantityUnit = quoteUnit ? OrderQuantityUnit::quote : OrderQuantityUnit::base,
                       .referencePrice = orderPrice > 0 ? std::optional(orderPrice) : std::nullopt,
                       .price = limitPrice,
                       .triggerPrice = triggerPrice,
                       .timeInForce = timeInForce_.current(),
                       .clientOrderId = groupId ? std::optional(*groupId + QStringLiteral("_main")) : std::nullopt,
                       .extra = extra};

  auto* orders = tryFind<OrderService>();
  OrderResult result;
  if (orders) {
    auto submission = orders->submitOrderByAccountKey(*accountKey, request);
    result = co_await std::move(submission);
  } else {
    result = OrderResult::fail(QString(), platform, QStringLiteral("order-service-missing"));
  }
  if (!guard) co_return;
  if (result.success) {
    if (auto* audio = tryFind<AudioService>()) audio->playOpenPosition();
    auto closing = closeOrderWindow();
    co_await std::move(closing);
    co_return;
  }
  const QString message = result.message.value_or(QString()).trimmed();
  auto failure = reportSubmitFailure(message.isEmpty() ? tr(QStringLiteral("please_retry_later")) : message);
  co_await std::move(failure);
}

CreateOrderController::SpotQuantityBounds CreateOrderController::resolveSpotQuantityBoundsForValidation(
    OrderTypeKind kind, const std::optional<Value>& symbolMeta) {
  if (!symbolMeta) return {};
  const Value& row = *symbolMeta;
  const Value filters = ConfigService::parseSymbolExtra(row.value(QStringLiteral("extra")));
  const auto filter = [&](const char* name) { return toStringDynamicMap(filters.value(QString::fromLatin1(name))); };
  const bool marketKind = kind == OrderTypeKind::market || kind == OrderTypeKind::marketStopLoss;
  const Value primary = filter(marketKind ? "MARKET_LOT_SIZE" : "LOT_SIZE");
  const Value secondary = filter(marketKind ? "LOT_SIZE" : "MARKET_LOT_SIZE");
  const Value notional = filter("NOTIONAL");
  const Value minNotional = filter("MIN_NOTIONAL");
  SpotQuantityBounds bounds;
  bounds.minQty = firstBound({primary.value(QStringLiteral("minQty")), secondary.value(QStringLiteral("minQty"))});
  bounds.maxQty = firstBound({primary.value(QStringLiteral("maxQty")), secondary.value(QStringLiteral("maxQty"))});
  bounds.minNotional = firstBound({notional.value(QStringLiteral("minNotional")),
                                   minNotional.value(QStringLiteral("minNotional")),
                                   minNotional.value(QStringLiteral("notional")),
                                   row.value(QStringLiteral("min_notional")), row.value(QStringLiteral("min_trade")),
                                   row.value(QStringLiteral("minTrade"))});
  bounds.maxNotional = firstBound({notional.value(QStringLiteral("maxNotional")),
                                   row.value(QStringLiteral("max_notional")), row.value(QStringLiteral("max_trade")),
                                   row.value(QStringLiteral("maxTrade"))});
  return bounds;
}

Value CreateOrderController::toStringDynamicMap(const Value& value) {
  if (!value.isMap()) return Value::map();
  return value.shallowCopy();
}

std::optional<double> CreateOrderController::resolveSpotTpSlTriggerPrice(bool isTakeProfit, int side,
                                                                         const QString& text, const QString& unit,
                                                                         double referencePrice) {
  const std::optional<double> number = create_order::positiveInputNumber(text);
  if (!number) return std::nullopt;
  if (!isSpotTpSlPercentUnit(unit)) return number;
  if (!(referencePrice > 0)) return std::nullopt;
  const double part = *number / 100.0;
  // A buy gains above the market, a sell below it.
  const bool up = (side == 0) == isTakeProfit;
  const double price = referencePrice * (up ? 1 + part : 1 - part);
  if (!(price > 0)) return std::nullopt;
  return price;
}

}  // namespace kw
