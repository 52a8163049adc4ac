// The futures order of the order window: checks, the entry request with
// its TP/SL (the order service holds Binance's until the entry fills), and
// the leverage step.
#include "pages/window/create_order/create_order_controller.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "pages/window/futures_leverage_request.h"
#include "pages/window/create_order/create_order_submit_support.h"
#include "services/order/futures_quantity_validation.h"
#include "services/platform/rows/order_answer.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"
#include "services/system/audio_service.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

// Absent values print as empty text.
QString lineNumber(std::optional<double> value) { return value ? textForm(Value(*value)) : QString(); }

}  // namespace

// Callers get nullopt for a blank field, for "abc", for "0" and for "-3" alike. Where blank and
// bad input need different messages, as in readSubmitPrices, the caller has to test for blank text
// first.
std::optional<double> create_order::positiveInputNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const std::optional<double> parsed = CreateOrderController::parseNumeric(trimmed);
  // Written as a negated "greater than" so that NaN is turned away too; a test for "<= 0" would
  // let it through.
  if (!parsed || !(*parsed > 0)) return std::nullopt;
  return parsed;
}

// --- Helpers shared with the spot order.

void CreateOrderController::showSubmitWarning(const QString& message) const {
  // The dialog is spawned, not awaited, so a failed check ends its submission at once instead of
  // keeping it open until the user has answered.
  spawn(AppAlertDialog::show(windowContext(), message, AppAlertType::warning));
}

// The message is taken by value because it is read again after the first suspension, when a
// caller's string could already be gone.
QCoro::Task<void> CreateOrderController::reportSubmitFailure(QString message) {
  const LifetimeGuard guard = lifetime_.guard();
  auto hide = hideOrderProgressDialog();
  co_await std::move(hide);
  // The controller may have been destroyed while the dialog was being hidden, so the guard is
  // tested before windowContext() is used.
  if (!guard) co_return;
  if (auto* audio = tryFind<AudioService>()) audio->playError();
  spawn(AppAlertDialog::show(windowContext(), message, AppAlertType::error,
                             {.title = QStringLiteral("order_failed")}));
}

// Limit-priced kinds use the typed price; other kinds, and a limit field without a positive
// number, fall back to the effective price of the side. Side 0 is the buy side and any other value
// counts as 1.
double CreateOrderController::resolveSubmitOrderPrice(OrderTypeKind kind, int side) const {
  if (create_order::isLimitPricedKind(kind)) {
    if (const std::optional<double> limit = create_order::positiveInputNumber(priceInput_->text())) return *limit;
  }
  return resolveEffectivePrice(side == 0 ? 0 : 1);
}

// Returns the message key of the problem, or nullopt when the trigger lies more than 0.01% away
// from the effective price. At an effective price of 50000 the margin is 5, so 50004 is refused
// and 50006 passes.
std::optional<QString> CreateOrderController::checkTriggerPrice(double trigger, double effective) {
  // Has to come before the distance test: with an effective price of 0 the margin would be 0 as
  // well, and any positive trigger would pass.
  if (!(effective > 0)) return QStringLiteral("current_price_unavailable_validate_trigger");
  if (!(std::abs(trigger - effective) > effective * 0.0001)) return QStringLiteral("trigger_price_too_close_current");
  return std::nullopt;
}

// The side and the position of the trigger pick the type. With the market at 100, a sell at 110 or
// a buy at 90 is a take profit, while a sell at 90 or a buy at 110 is a stop. Equal prices would
// count as below; submitFuturesOrder rules them out with checkTriggerPrice before it calls this.
QString CreateOrderController::resolveAlgoOrderType(OrderTypeKind kind, OrderSide side, double trigger,
                                                    double effective) {
  const bool above = trigger > effective;
  // A sell above the market takes profit, a buy above it stops out a short.
  const bool takeProfit = side == OrderSide::sell ? above : !above;
  // Only marketStopLoss gets a name ending in _MARKET. Any other kind gets the limit form, so the
  // method is meaningful only for trigger kinds.
  const bool atMarket = kind == OrderTypeKind::marketStopLoss;
  if (takeProfit) return atMarket ? QStringLiteral("TAKE_PROFIT_MARKET") : QStringLiteral("TAKE_PROFIT");
  return atMarket ? QStringLiteral("STOP_MARKET") : QStringLiteral("STOP");
}

// Reads just the fields the kind uses and stops at the first problem, price before trigger. For a
// kind without a limit price the limit stays unset, so text left in the price field does not reach
// the request. The two "missing" messages come from the caller; those for invalid numbers are
// fixed here.
CreateOrderController::SubmitPrices CreateOrderController::readSubmitPrices(OrderTypeKind kind,
                                                                             const QString& missingPrice,
                                                                             const QString& missingTrigger) const {
  SubmitPrices prices;
  if (create_order::isLimitPricedKind(kind)) {
    if (priceInput_->text().trimmed().isEmpty()) {
      prices.problem = missingPrice;
      return prices;
    }
    prices.limit = create_order::positiveInputNumber(priceInput_->text());
    if (!prices.limit) {
      prices.problem = QStringLiteral("limit_order_requires_valid_entrust_price");
      return prices;
    }
  }
  if (create_order::isTriggerKind(kind)) {
    if (triggerPriceInput_->text().trimmed().isEmpty()) {
      prices.problem = missingTrigger;
      return prices;
    }
    prices.trigger = create_order::positiveInputNumber(triggerPriceInput_->text());
    // A limit read earlier stays in the result beside this problem, so callers must look at
    // problem before they use either number.
    if (!prices.trigger) prices.problem = QStringLiteral("tp_sl_order_requires_valid_trigger_price");
  }
  return prices;
}

// Unlike the checks that hand back a message, this one shows its own warning, so a caller that
// receives nullopt just returns. The key is trimmed only for the test and is handed back as it was
// found.
std::optional<QString> CreateOrderController::resolveSubmitAccountKey() const {
  const std::optional<QString> key = resolveCurrentLoginAccountKey();
  if (key && !key->trimmed().isEmpty()) return key;
  showSubmitWarning(QStringLiteral("please_login_account"));
  return std::nullopt;
}

// A reason made only of blanks counts as no reason, so the account is treated as enabled rather
// than refused with an empty warning.
std::optional<QString> CreateOrderController::resolveSubmitDisableReason() const {
  const std::optional<QString> reason = resolveCurrentAccountDisableReason();
  if (reason && !reason->trimmed().isEmpty()) return reason;
  return std::nullopt;
}

// The blank order type must be caught here, because resolveOrderTypeKind turns any text it does
// not know, blank included, into a market order.
std::optional<QString> CreateOrderController::checkSubmitSymbolAndType() const {
  if (symbol_.current().trimmed().isEmpty()) return QStringLiteral("symbol_empty_cannot_place_order");
  if (orderType_.current().value_or(QString()).trimmed().isEmpty()) return QStringLiteral("please_select_trade_type");
  return std::nullopt;
}

// A positive quantity_ wins over the text in the field, which is parsed only when the state holds
// nothing usable. Text that does not parse gives 0 and a typed negative comes back as it is, so
// the caller still has to test for a value above zero.
double CreateOrderController::resolveSubmitQuantity() const {
  if (quantity_.current() > 0) return quantity_.current();
  return parseNumeric(quantityInput_->text().trimmed()).value_or(0.0);
}

// Starts a new map on each call, which the caller then extends with its own keys. Without a
// ConfigService the dataSource key is still present, as empty text.
Value CreateOrderController::buildSubmitExtraHead() const {
  auto* config = tryFind<ConfigService>();
  Value extra = Value::map();
  extra.insert(QStringLiteral("dataSource"), config ? config->defaultDataSource().current() : QString());
  extra.insert(QStringLiteral("orderTypeKey"), orderType_.current().value_or(QString()));
  extra.insert(QStringLiteral("triggerPriceType"), triggerPriceType_.current());
  return extra;
}

// --- The futures order.

QCoro::Task<void> CreateOrderController::submitFuturesOrder(int direction) {
  // One submission at a time: the flag goes up before anything else, so a
  // second tap or Enter in the same turn finds it.
  if (submitting_.current()) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  // Being a local of the coroutine, the flag lasts through the awaits and ends with each
  // co_return. It is given the guard because the controller, and submitting_ with it, may be gone
  // by then.
  const create_order::SubmittingFlag flag(submitting_, guard);

  const std::optional<QString> accountKey = resolveSubmitAccountKey();
  const std::optional<Value> account = accountKey ? resolveCurrentLoginAccount() : std::nullopt;
  // Silent on purpose: resolveSubmitAccountKey has already shown the login warning. Only a key
  // without a matching account needs the message below.
  if (!accountKey) co_return;
  if (!account) {
    showSubmitWarning(QStringLiteral("current_login_account_not_found_relogin"));
    co_return;
  }
  if (const std::optional<QString> reason = resolveSubmitDisableReason()) {
    showSubmitWarning(*reason);
    co_return;
  }
  const QString platform = accountPlatform(*account);
  if (platform.isEmpty()) {
    showSubmitWarning(QStringLiteral("current_account_platform_empty_cannot_place_order"));
    co_return;
  }
  // The upper-case copy serves the exchange comparisons and the log line; validation and the
  // request get platform as the account gave it.
  const QString exchange = platform.toUpper();
  if (const std::optional<QString> problem = checkSubmitSymbolAndType()) {
    showSubmitWarning(*problem);
    co_return;
  }
  const QString symbol = symbol_.current().trimmed();
  const OrderTypeKind kind = resolveOrderTypeKind();
  // Separates "nothing entered" from "not a valid amount": an empty field stops here, while "abc"
  // or "0" goes on to the second message below.
  if (!(quantity_.current() > 0) && quantityInput_->text().trimmed().isEmpty()) {
    showSubmitWarning(QStringLiteral("please_enter_quantity"));
    co_return;
  }
  const double quantity = resolveSubmitQuantity();
  if (!(quantity > 0)) {
    showSubmitWarning(QStringLiteral("please_enter_valid_quantity"));
    co_return;
  }
  const SubmitPrices prices = readSubmitPrices(kind, QStringLiteral("please_enter_entrust_price"),
                                               QStringLiteral("please_enter_trigger_price"));
  if (prices.problem) {
    showSubmitWarning(*prices.problem);
    co_return;
  }
  const std::optional<double> limitPrice = prices.limit;
  const std::optional<double> triggerPrice = prices.trigger;

  // Direction 0 buys and any other value sells; the index is normalised once so that the side and
  // both price lookups agree.
  const int sideIndex = direction == 0 ? 0 : 1;
  const OrderSide side = sideIndex == 0 ? OrderSide::buy : OrderSide::sell;
  const double effective = resolveEffectivePrice(sideIndex);
  double referencePrice = resolveSubmitOrderPrice(kind, sideIndex);
  // A trigger order is sized against the current price even if it carries a limit. With a market
  // price of 100 and a limit of 90, referencePrice becomes 100 while the request's price stays 90.
  if (create_order::isTriggerKind(kind) && effective > 0) referencePrice = effective;

  const QString unitLabel = quantityUnitLabel();
  const std::optional<Value> symbolMeta = resolveSymbolMetaForPlatform(platform, resolveSymbolPairForValidation());
  // Runs before the window binding, the progress dialog and the request, so a quantity the local
  // rules refuse never leaves the form. A blank message is treated as a pass.
  if (const std::optional<QString> invalid =
          resolveFuturesQuantityValidationMessage(kind, platform, unitLabel, symbolMeta, quantity, referencePrice);
      invalid && !invalid->trimmed().isEmpty()) {
    showSubmitWarning(*invalid);
    co_return;
  }

  std::optional<QString> algoType;
  if (create_order::isTriggerKind(kind)) {
    // The dereference relies on readSubmitPrices: for a trigger kind it either sets the trigger or
    // reports a problem, and a problem has already ended the submission above.
    if (const std::optional<QString> problem = checkTriggerPrice(*triggerPrice, effective)) {
      showSubmitWarning(*problem);
      co_return;
    }
    algoType = resolveAlgoOrderType(kind, side, *triggerPrice, effective);
  }

  // TP/SL only leave while the switch is on; values left in hidden inputs
  // stay where they are.
  const bool tpSlOn = tpSlEnabled_.current();
  // Zero stands for "no level" from here on, which is why the code below tests for "> 0" before it
  // adds or logs either value.
  const double takeProfit = tpSlOn ? create_order::positiveInputNumber(takeProfitInput_->text()).value_or(0.0) : 0.0;
  const double stopLoss = tpSlOn ? create_order::positiveInputNumber(stopLossInput_->text()).value_or(0.0) : 0.0;
  const bool anyTpSl = takeProfit > 0 || stopLoss > 0;
  // Binance takes neither with the entry: the order service holds them
  // until it fills.
  const bool attached = anyTpSl && (exchange == QLatin1String("BYBIT") || exchange == QLatin1String("BITGET") ||
                                    exchange == QLatin1String("OKX") || exchange == QLatin1String("BINANCE") ||
                                    (exchange == QLatin1String("HTX") && !create_order::isTriggerKind(kind)));

  std::optional<QString> groupId;
  // The group id depends on the switch alone, so it is created even when neither level is filled
  // in.
  if (tpSlOn) groupId = OrderRows::newTpSlGroupId(clock().nowMs());
  std::optional<QString> clientOrderId;
  // The entry carries the group id plus a suffix, so a group "G1" gives the client order id
  // "G1_main". For HTX, or with the switch off, the request leaves the id unset.
  if (groupId && exchange != QLatin1String("HTX")) clientOrderId = *groupId + QStringLiteral("_main");

  // Must precede the dialog: showOrderProgressDialog gives up when the window context is null, and
  // this call can still find one.
  ensureOrderWindowBinding();
  showOrderProgressDialog();

  Value extra = buildSubmitExtraHead();
  auto* orderConfig = tryFind<OrderConfigService>();
  // The key is always written; without an OrderConfigService it holds a null Value rather than an
  // assumed leverage.
  extra.insert(QStringLiteral("lever"), orderConfig ? Value(orderConfig->lever().current()) : Value());
  extra.insert(QStringLiteral("inputQuantity"), quantity);
  extra.insert(QStringLiteral("inputQuantityUnit"), unitLabel);
  // HTX trigger orders get their marker whether or not TP/SL is set, whereas the OKX marker below
  // is added only when TP/SL goes along with the trigger order.
  if (exchange == QLatin1String("HTX") && create_order::isTriggerKind(kind)) {
    extra.insert(QStringLiteral("htxOrderKind"), QStringLiteral("TRIGGER"));
  }
  // A deep copy keeps the request's map apart from symbolMeta, which is read again after the await
  // if the order is refused for its quantity.
  if (symbolMeta && symbolMeta->size() > 0) extra.insert(QStringLiteral("symbolMeta"), symbolMeta->deepCopy());
  if (attached && takeProfit > 0) extra.insert(QStringLiteral("tp_trigger_price"), takeProfit);
  if (attached && stopLoss > 0) extra.insert(QStringLiteral("sl_trigger_price"), stopLoss);
  if (attached && exchange == QLatin1String("OKX") && create_order::isTriggerKind(kind)) {
    extra.insert(QStringLiteral("okxOrderKind"), QStringLiteral("TRIGGER"));
  }
  // Set only for trigger kinds, so plain limit and market orders go out without this key.
  if (algoType) extra.insert(QStringLiteral("algoOrderType"), *algoType);

  // The unit is quote only when the label equals a non-empty suffix: with suffix "USDT", the label
  // "USDT" gives quote and "BTC" gives base. Without the emptiness test, an empty label and an
  // empty suffix would match and count as quote.
  OrderRequest request{.platform = platform,
                       .symbol = symbol,
                       .marketType = OrderMarketType::futures,
                       .side = side,
                       .type = kind,
                       .quantity = quantity,
                       .quantityUnit = !suffix_.current().isEmpty() && unitLabel == suffix_.current()
                                           ? OrderQuantityUnit::quote
                                           : OrderQuantityUnit::base,
                       .referencePrice = referencePrice,
                       .price = limitPrice,
                       .triggerPrice = triggerPrice,
                       .timeInForce = timeInForce_.current(),
                       .clientOrderId = clientOrderId,
                       .mode = mode_.current(),
                       .extra = extra};

  const QString sideName = name(side);
  // %3 appears twice and one argument fills both places, so nine arguments print ten fields. When
  // adding a field, number the placeholders by argument, not by position in the text.
  debugPrint(QStringLiteral("[CreateOrder][futures][submit] platform=%1 symbol=%2 entrySide=%3 submitSide=%3 kind=%4 "
                            "algoType=%5 triggerPrice=%6 price=%7 tp=%8 sl=%9")
                 .arg(exchange, symbol, sideName, name(kind), algoType.value_or(QString()), lineNumber(triggerPrice),
                      lineNumber(limitPrice), lineNumber(takeProfit > 0 ? std::optional(takeProfit) : std::nullopt),
                      lineNumber(stopLoss > 0 ? std::optional(stopLoss) : std::nullopt)));

  auto* orders = tryFind<OrderService>();
  OrderResult result;
  if (orders) {
    auto submission = orders->submitOrderByAccountKey(*accountKey, request);
    result = co_await std::move(submission);
  } else {
    // A missing service becomes an ordinary failed result, so it takes the same path as a refused
    // order and the progress dialog is taken down there.
    result = OrderResult::fail(QString(), platform, QStringLiteral("order-service-missing"));
  }
  // The window may have been closed while the order was on its way. Nothing after this await may
  // touch the controller until the guard has been tested.
  if (!guard) co_return;

  if (result.success) {
    if (auto* audio = tryFind<AudioService>()) audio->playOpenPosition();
    // Success needs no separate hide call, since closeOrderWindow takes down the progress dialog
    // itself.
    auto closing = closeOrderWindow();
    co_await std::move(closing);
    co_return;
  }

  const QString message = result.message.value_or(QString()).trimmed();
  QString shown;
  // A refusal that reads like a quantity error is explained by running the local validation again,
  // which can name the rule. If that finds nothing wrong, the general precision message is shown
  // instead.
  if (looksLikeFuturesQuantityInvalidMessage(message)) {
    const std::optional<QString> local =
        resolveFuturesQuantityValidationMessage(kind, platform, unitLabel, symbolMeta, quantity, referencePrice);
    shown = local && !local->trimmed().isEmpty() ? *local : tr(QStringLiteral("quantity_precision_invalid_adjust_quantity"));
  } else {
    shown = message.isEmpty() ? tr(QStringLiteral("please_retry_later")) : message;
  }
  auto failure = reportSubmitFailure(shown);
  co_await std::move(failure);
}

// Values other than 0 and 1 are ignored, so the last real direction survives for
// submitCurrentOrderByKeyboard.
void CreateOrderController::rememberFuturesSubmitDirection(int direction) {
  if (direction == 0 || direction == 1) lastFuturesSubmitDirection_ = direction;
}

// A key press names no side, so a spot order takes it from side_ and a futures order from the last
// remembered direction. Anything but 1 means buy in both cases.
void CreateOrderController::submitCurrentOrderByKeyboard() {
  if (submitting_.current()) return;
  if (type_.current() == QLatin1String("Spot")) {
    spawn(submitSpotOrder(side_.current() == 1 ? 1 : 0));
    return;
  }
  spawn(submitFuturesOrder(lastFuturesSubmitDirection_ == 1 ? 1 : 0));
}

// The match is exact and case-sensitive after trimming, and whatever is not listed becomes a
// market order. A new order type therefore needs its own line here before it can be offered.
OrderTypeKind CreateOrderController::resolveOrderTypeKind() const {
  const QString type = orderType_.current().value_or(QString()).trimmed();
  if (type == QLatin1String("LIMIT")) return OrderTypeKind::limit;
  if (type == QLatin1String("MARKET_STOP_LOSS")) return OrderTypeKind::marketStopLoss;
  if (type == QLatin1String("LIMIT_STOP_LOSS")) return OrderTypeKind::limitStopLoss;
  return OrderTypeKind::market;
}

// Returns nullopt when the quantity passes, otherwise the text to show. submitFuturesOrder calls
// it before sending and again to explain a quantity refusal, with the same arguments both times.
std::optional<QString> CreateOrderController::resolveFuturesQuantityValidationMessage(
    OrderTypeKind kind, const QString& platform, const QString& unit, const std::optional<Value>& symbolMeta,
    double quantity, double price) const {
  const QString quote = suffix_.current();
  // The unit may arrive as the word "quote" in any case or as the quote asset's own label, which
  // must match exactly. Everything else is validated as a base quantity.
  const bool quoteUnit = unit.trimmed().compare(QLatin1String("quote"), Qt::CaseInsensitive) == 0 ||
                         (!quote.isEmpty() && unit == quote);
  const FuturesQuantityValidationResult result =
      validateFuturesOrderQuantity({.orderType = kind,
                                    .platform = platform,
                                    .baseAsset = prefix_.current(),
                                    .quantityUnit = quoteUnit ? OrderQuantityUnit::quote : OrderQuantityUnit::base,
                                    .quoteAsset = quote,
                                    .symbolRecord = symbolMeta.value_or(Value()),
                                    .quantity = quantity,
                                    .referencePrice = price});
  if (result.passed()) return std::nullopt;
  return futuresQuantityValidationMessage(prefix_.current(), result);
}

QString CreateOrderController::extractFieldFromResultRaw(const Value& raw, const QStringList& keys,
                                                         const QString& fallback) {
  return OrderAnswer::fieldOf(raw, keys, fallback);
}

// Answers true without a request when the window is not on Futures or no account is found, as
// there is no leverage to set. Otherwise the answer is that of the leverage request.
QCoro::Task<bool> CreateOrderController::prepareExchangeLeverageForManualOrder(QWidget* context, qint64 leverage) {
  if (type_.current() != QLatin1String("Futures")) co_return true;
  const std::optional<Value> account = resolveCurrentLoginAccount();
  if (!account) co_return true;
  // Clamped while still 64 bits wide, so the cast to int cannot overflow: 0 becomes 1 and 500
  // becomes 125.
  const int lever = static_cast<int>(std::clamp<qint64>(leverage, 1, 125));
  auto setting =
      requestFuturesLeverage(lifetime_.guard(), context, *account, accountPlatform(*account), symbol_.current(), lever);
  co_return co_await std::move(setting);
}

// The typed text wins if it is a whole number, otherwise tempLever_ is used, and both are held to
// 1 to 125. "20" gives 20, "300" gives 125, and "20x" or an empty field falls back to tempLever_.
qint64 CreateOrderController::resolveTempLeverForSubmit() const {
  bool ok = false;
  const qint64 typed = leverInput_->text().trimmed().toLongLong(&ok);
  return std::clamp<qint64>(ok ? typed : tempLever_.current(), 1, 125);
}

}  // namespace kw
