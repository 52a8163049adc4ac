// OrderService: a dragged take-profit or stop-loss line, checked and routed
// by target kind and exchange to the one path that moves it.
#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "services/order/modify/symbol_rules_refusal.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/rows/order_trade_line_rows.h"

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
  TpSlLineTarget target = TpSlLineTarget::futuresOrder;
  if (!isFutures) {
    if (isPosition) {
      co_return OrderResult::fail(tr(QStringLiteral("current_platform_spot_open_order_tpsl_modify_unsupported")),
                                  platform, QStringLiteral("spot-position-tpsl-not-supported"));
    }
    target = TpSlLineTarget::spotOrder;
  } else if (isPosition) {
    target = TpSlLineTarget::futuresPosition;
  }
  QCoro::Task<OrderResult> change =
      changeTpSlThroughPaths(target, TpSlMove{*account, accountKey, isTakeProfit, row, symbol, newPrice, platform});
  co_return co_await std::move(change);
}

QCoro::Task<OrderResult> OrderService::changeTpSlThroughPaths(TpSlLineTarget target, TpSlMove move) {
  const QString platform = move.platform;
  if (OrderModifyPaths* paths = modifyPathsOf(platform)) {
    QCoro::Task<std::optional<OrderResult>> changing =
        target == TpSlLineTarget::futuresOrder      ? paths->changeFuturesOrderTpSl(std::move(move))
        : target == TpSlLineTarget::futuresPosition ? paths->changeFuturesPositionTpSl(std::move(move))
                                                    : paths->changeSpotOrderTpSl(std::move(move));
    std::optional<OrderResult> changed = co_await std::move(changing);
    if (changed) co_return std::move(*changed);
  }
  switch (target) {
    case TpSlLineTarget::futuresOrder:
      co_return OrderResult::fail(tr(QStringLiteral("current_platform_does_not_support_dragging_to_modify_order_tp_sl")),
                                  platform, QStringLiteral("open-order-tpsl-not-supported"));
    case TpSlLineTarget::futuresPosition:
      co_return OrderResult::fail(
          tr(QStringLiteral("current_platform_does_not_support_dragging_to_modify_position_tp_sl")), platform,
          QStringLiteral("position-tpsl-not-supported"));
    case TpSlLineTarget::spotOrder:
      break;
  }
  co_return OrderResult::fail(tr(QStringLiteral("current_platform_spot_open_order_tpsl_modify_unsupported")), platform,
                              QStringLiteral("spot-open-order-tpsl-not-supported"));
}

QCoro::Task<OrderResult> OrderService::setOrderTpSlByPaths(QString platform, bool isFutures, QString accountKey,
                                                           Value row, QString symbol, double stopLoss,
                                                           double takeProfit) {
  if (OrderModifyPaths* paths = modifyPathsOf(platform)) {
    QCoro::Task<std::optional<OrderResult>> setting =
        isFutures ? paths->setFuturesOrderTpSl(std::move(accountKey), std::move(row), std::move(symbol), stopLoss,
                                               takeProfit)
                  : paths->setSpotOrderTpSl(std::move(accountKey), std::move(row), std::move(symbol), stopLoss,
                                            takeProfit);
    std::optional<OrderResult> set = co_await std::move(setting);
    if (set) co_return std::move(*set);
  }
  if (isFutures) {
    co_return OrderResult::fail(tr(QStringLiteral("current_platform_does_not_support_dragging_to_modify_order_tp_sl")),
                                platform, QStringLiteral("open-order-tpsl-not-supported"));
  }
  co_return OrderResult::fail(tr(QStringLiteral("current_platform_spot_open_order_tpsl_modify_unsupported")), platform,
                              QStringLiteral("spot-open-order-tpsl-not-supported"));
}

QCoro::Task<OrderResult> OrderService::updateBitgetOpenOrderTpSlByAccountKey(QString accountKey, Value row,
                                                                             QString symbol, double stopLoss,
                                                                             double takeProfit) {
  return setOrderTpSlByPaths(QStringLiteral("Bitget"), true, std::move(accountKey), std::move(row), std::move(symbol),
                             stopLoss, takeProfit);
}

QCoro::Task<OrderResult> OrderService::updateBitgetSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row,
                                                                                 QString symbol, double stopLoss,
                                                                                 double takeProfit) {
  return setOrderTpSlByPaths(QStringLiteral("Bitget"), false, std::move(accountKey), std::move(row),
                             std::move(symbol), stopLoss, takeProfit);
}

QCoro::Task<OrderResult> OrderService::updateBinanceSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row,
                                                                                  QString symbol, double stopLoss,
                                                                                  double takeProfit) {
  return setOrderTpSlByPaths(QStringLiteral("Binance"), false, std::move(accountKey), std::move(row),
                             std::move(symbol), stopLoss, takeProfit);
}

QCoro::Task<OrderResult> OrderService::updateBybitSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row,
                                                                                QString symbol, double stopLoss,
                                                                                double takeProfit) {
  return setOrderTpSlByPaths(QStringLiteral("ByBit"), false, std::move(accountKey), std::move(row), std::move(symbol),
                             stopLoss, takeProfit);
}

}  // namespace kw
