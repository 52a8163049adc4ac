// OrderService: a dragged take-profit or stop-loss line, checked and routed
// by target kind and exchange to the one path that moves it.
#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "services/order/modify/symbol_rules_refusal.h"
#include "services/order/order_rows.h"
#include "services/order/order_service.h"
#include "services/order/order_trade_line_rows.h"

#include <cmath>

namespace kw {

namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString firstPresentText(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value value = row.value(literalKey(key));
    if (!value.isNull()) return OrderRows::text(value).trimmed();
  }
  return {};
}

}  // namespace

QString OrderService::invalidTpSlPriceMessage(const QString& platform, bool isTakeProfit, const Value& row,
                                              double newPrice, double basePrice) {
  const QString sideKey = OrderTradeLineRows::resolvePositionKeySide(
      OrderRows::text(row.value(QStringLiteral("positionSide"))), OrderRows::text(row.value(QStringLiteral("side"))));
  const bool isShort = sideKey == QLatin1String("SHORT");
  QString side;
  if (!sideKey.isEmpty()) side = tr(isShort ? QStringLiteral("short_side_tag_label") : QStringLiteral("long_side_tag_label"));
  // A long's take profit lies above the market, its stop loss below; a
  // short's the other way round.
  const bool above = isTakeProfit != isShort;
  return tr(QStringLiteral("invalid_tpsl_price_message"),
            {{QStringLiteral("platform"), platform},
             {QStringLiteral("side"), side},
             {QStringLiteral("kind"), tr(isTakeProfit ? QStringLiteral("take_profit") : QStringLiteral("stop_loss"))},
             {QStringLiteral("orderPrice"), num::formatDouble(newPrice)},
             {QStringLiteral("triggerPriceType"), tr(QStringLiteral("latest_price"))},
             {QStringLiteral("basePrice"), num::formatDouble(basePrice)},
             {QStringLiteral("relation"), tr(above ? QStringLiteral("above_label") : QStringLiteral("below_label"))}});
}

QCoro::Task<OrderResult> OrderService::modifyTpSlPriceByAccountKeyImpl(QString accountKey, bool isFutures,
                                                                       bool isPosition, bool isTakeProfit, Value row,
                                                                       double newPrice) {
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) {
    co_return OrderResult::fail(tr(QStringLiteral("account_not_found")),
                                OrderRows::text(row.value(QStringLiteral("platform"))),
                                QStringLiteral("account-not-found"));
  }
  const QString accountPlatform = OrderRows::text(account->value(QStringLiteral("platform")));
  if (!std::isfinite(newPrice) || !(newPrice > 0)) {
    const double basePrice = OrderTradeLineRows::resolveTradeLineOpenOrderReferencePriceForModify(
        row, 0, [this](const QString& symbol) { return lastKlineClose(symbol); });
    co_return OrderResult::fail(invalidTpSlPriceMessage(accountPlatform.trimmed(), isTakeProfit, row, newPrice, basePrice),
                                accountPlatform, QStringLiteral("price-invalid"));
  }
  const QString symbol = firstPresentText(row, {"symbol", "rawSymbol", "instId"});
  if (symbol.isEmpty()) {
    co_return OrderResult::fail(tr(QStringLiteral("missing_trading_pair")), accountPlatform,
                                QStringLiteral("symbol-empty"));
  }
  const QString platform = accountPlatform.trimmed();
  if (std::optional<OrderResult> refused = refuseMoveWithoutSymbolRules(platform, isFutures, symbol)) {
    co_return std::move(*refused);
  }
  // One move per order, and per leg of a position, at a time.
  QSet<QString> keys = OrderMoveGuard::keysOf(accountKey, row);
  if (isPosition) {
    keys.insert(accountKey.trimmed() + QStringLiteral("|position:") + OrderRows::positionKey(row) +
                (isTakeProfit ? QStringLiteral("|TP") : QStringLiteral("|SL")));
  }
  if (keys.isEmpty()) keys.insert(accountKey.trimmed() + QLatin1Char('|') + symbol.toUpper());
  const std::optional<OrderMoveGuard::Ticket> ticket = moveGuard().tryBegin(keys);
  if (!ticket) co_return moveInProgress(platform);

  debugPrint(QStringLiteral("[TradeLine][modify-tpsl][start] platform=") + platform + QStringLiteral(" accountKey=") +
             accountKey + QStringLiteral(" isPosition=") + flag(isPosition) + QStringLiteral(" symbol=") + symbol +
             QStringLiteral(" isTakeProfit=") + flag(isTakeProfit) + QStringLiteral(" newPrice=") +
             num::formatDouble(newPrice) + QStringLiteral(" orderId=") + OrderRows::firstText(row, {"orderId", "ordId"}) +
             QStringLiteral(" algoId=") + OrderRows::firstText(row, {"algoId"}));
  const QString upper = platform.toUpper();
  if (!isFutures) {
    QCoro::Task<OrderResult> spot =
        modifySpotOpenOrderTpSlForTradeLine(*account, accountKey, isTakeProfit, isPosition, row, platform, upper, newPrice, symbol);
    co_return co_await std::move(spot);
  }
  if (isPosition) {
    QCoro::Task<OrderResult> position =
        modifyFuturesPositionTpSlForTradeLine(*account, accountKey, isTakeProfit, row, platform, upper, newPrice, symbol);
    co_return co_await std::move(position);
  }
  QCoro::Task<OrderResult> order =
      modifyFuturesOpenOrderTpSlForTradeLine(*account, accountKey, isTakeProfit, row, platform, upper, newPrice, symbol);
  co_return co_await std::move(order);
}

QCoro::Task<OrderResult> OrderService::modifyFuturesOpenOrderTpSlForTradeLine(Value account, QString accountKey,
                                                                              bool isTakeProfit, Value row,
                                                                              QString platform, QString upperPlatform,
                                                                              double newPrice, QString symbol) {
  if (OrderModifyPaths* paths = modifyPathsOf(platform)) {
    QCoro::Task<std::optional<OrderResult>> changing =
        paths->changeFuturesOrderTpSl(TpSlMove{account, accountKey, isTakeProfit, row, symbol, newPrice, platform});
    std::optional<OrderResult> changed = co_await std::move(changing);
    if (changed) co_return std::move(*changed);
    co_return OrderResult::fail(tr(QStringLiteral("current_platform_does_not_support_dragging_to_modify_order_tp_sl")), platform, QStringLiteral("open-order-tpsl-not-supported"));
  }
  if (upperPlatform == QLatin1String("BINANCE")) {
    QCoro::Task<OrderResult> binance =
        modifyBinanceOpenOrderTpSlByAccountKey(account, accountKey, isTakeProfit, row, symbol, newPrice);
    co_return co_await std::move(binance);
  }
  if (upperPlatform == QLatin1String("BITGET")) {
    QCoro::Task<OrderResult> bitget =
        modifyBitgetOpenOrderTpSlByAccountKey(account, accountKey, isTakeProfit, row, symbol, newPrice);
    co_return co_await std::move(bitget);
  }
  if (upperPlatform == QLatin1String("BYBIT")) {
    QCoro::Task<OrderResult> bybit =
        modifyBybitOpenOrderTpSlByAccountKey(account, accountKey, isTakeProfit, row, symbol, newPrice);
    co_return co_await std::move(bybit);
  }
  co_return OrderResult::fail(tr(QStringLiteral("current_platform_does_not_support_dragging_to_modify_order_tp_sl")),
                              platform, QStringLiteral("open-order-tpsl-not-supported"));
}

QCoro::Task<OrderResult> OrderService::modifyFuturesPositionTpSlForTradeLine(Value account, QString accountKey,
                                                                             bool isTakeProfit, Value row,
                                                                             QString platform, QString upperPlatform,
                                                                             double newPrice, QString symbol) {
  if (OrderModifyPaths* paths = modifyPathsOf(platform)) {
    QCoro::Task<std::optional<OrderResult>> changing =
        paths->changeFuturesPositionTpSl(TpSlMove{account, accountKey, isTakeProfit, row, symbol, newPrice, platform});
    std::optional<OrderResult> changed = co_await std::move(changing);
    if (changed) co_return std::move(*changed);
    co_return OrderResult::fail(tr(QStringLiteral("current_platform_does_not_support_dragging_to_modify_position_tp_sl")), platform, QStringLiteral("position-tpsl-not-supported"));
  }
  if (upperPlatform == QLatin1String("BINANCE")) {
    QCoro::Task<OrderResult> binance =
        modifyBinancePositionTpSlByAccountKey(account, accountKey, isTakeProfit, row, symbol, newPrice);
    co_return co_await std::move(binance);
  }
  if (upperPlatform == QLatin1String("BYBIT")) {
    const std::optional<double> takeProfit = isTakeProfit ? std::optional<double>(newPrice) : std::nullopt;
    const std::optional<double> stopLoss = isTakeProfit ? std::nullopt : std::optional<double>(newPrice);
    const QString category = firstPresentText(row, {"productType", "mode"});
    const QString positionSide = OrderRows::text(row.value(QStringLiteral("positionSide")));
    QCoro::Task<OrderResult> update =
        updateFuturesPositionTpSlByAccountKey(accountKey, row, positionSide, stopLoss, symbol, takeProfit, category);
    const OrderResult result = co_await std::move(update);
    if (result.success) {
      rememberPendingPositionTpSlCue(accountKey, isTakeProfit, row, newPrice);
      optimisticallyUpdateFuturesPositionTpSl(accountKey, row, stopLoss, takeProfit);
    }
    co_return result;
  }
  if (upperPlatform == QLatin1String("BITGET")) {
    QCoro::Task<OrderResult> bitget =
        modifyBitgetPositionTpSlByAccountKey(account, accountKey, isTakeProfit, row, symbol, newPrice);
    co_return co_await std::move(bitget);
  }
  co_return OrderResult::fail(tr(QStringLiteral("current_platform_does_not_support_dragging_to_modify_position_tp_sl")),
                              platform, QStringLiteral("position-tpsl-not-supported"));
}

QCoro::Task<OrderResult> OrderService::modifySpotOpenOrderTpSlForTradeLine(Value account, QString accountKey,
                                                                           bool isTakeProfit, bool isPosition,
                                                                           Value row, QString platform,
                                                                           QString upperPlatform, double newPrice,
                                                                           QString symbol) {
  const QString unsupported = tr(QStringLiteral("current_platform_spot_open_order_tpsl_modify_unsupported"));
  if (isPosition) co_return OrderResult::fail(unsupported, platform, QStringLiteral("spot-position-tpsl-not-supported"));
  if (OrderModifyPaths* paths = modifyPathsOf(platform)) {
    QCoro::Task<std::optional<OrderResult>> changing =
        paths->changeSpotOrderTpSl(TpSlMove{account, accountKey, isTakeProfit, row, symbol, newPrice, platform});
    std::optional<OrderResult> changed = co_await std::move(changing);
    if (changed) co_return std::move(*changed);
    co_return OrderResult::fail(unsupported, platform, QStringLiteral("spot-open-order-tpsl-not-supported"));
  }
  if (upperPlatform == QLatin1String("BINANCE")) {
    QCoro::Task<OrderResult> binance =
        modifyBinanceSpotOpenOrderTpSlByAccountKey(account, accountKey, isTakeProfit, row, symbol, newPrice);
    co_return co_await std::move(binance);
  }
  if (upperPlatform == QLatin1String("BYBIT")) {
    QCoro::Task<OrderResult> bybit =
        modifyBybitSpotOpenOrderTpSlByAccountKey(account, accountKey, isTakeProfit, row, symbol, newPrice);
    co_return co_await std::move(bybit);
  }
  if (upperPlatform == QLatin1String("BITGET")) {
    QCoro::Task<OrderResult> bitget =
        modifyBitgetSpotOpenOrderTpSlByAccountKey(account, accountKey, isTakeProfit, row, symbol, newPrice);
    co_return co_await std::move(bitget);
  }
  co_return OrderResult::fail(unsupported, platform, QStringLiteral("spot-open-order-tpsl-not-supported"));
}

}  // namespace kw
