// A dragged take-profit or stop-loss line of an OKX swap
// order or position, amended in place: the legs attached to a main order
// through that order, a stand-alone algo order by its ids. Only the moved
// leg is sent; nothing is cancelled.
#include "exchanges/okx/modify/okx_modify_paths.h"

#include "common/i18n/translation.h"
#include "exchanges/okx/modify/okx_order_amends.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/literal_key.h"
#include "foundation/scheduler.h"
#include "foundation/json_writer.h"
#include "foundation/number_format.h"
#include "services/platform/rows/order_answer.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"

namespace kw {

namespace {

// Moves one leg of a swap order or of a position, starting from two thin entry points at the end.
// Both paths turn the new price into a pair of optionals with only the dragged leg filled. An
// order is addressed by the identifiers in its own row; a position first needs the algo order that
// protects it, named in the position row or searched for among the open futures orders. Cues and
// local rows are changed only after a successful amend, and only while the lifetime guard still
// holds.
QString trimmedOf(const Value& row, const char* key) { return OrderRows::text(row.value(literalKey(key))).trimmed(); }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Turns an empty identifier into none, so that the amend call can tell a missing id from a given
// one.
std::optional<QString> some(const QString& value) {
  return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// Callers treat a result of 0 or less as an order without this leg.
double legPrice(const Value& row, bool isTakeProfit) {
  return isTakeProfit ? OrderTradeLineRows::resolveInlineTakeProfitPrice(row)
                      : OrderTradeLineRows::resolveInlineStopLossPrice(row);
}

// Position rows and order rows go through the same resolution, which is what makes their keys
// comparable in the search below.
QString sideKeyOf(const Value& row) {
  return OrderTradeLineRows::resolvePositionKeySide(OrderRows::text(row.value(QStringLiteral("positionSide"))),
                                                    OrderRows::text(row.value(QStringLiteral("side"))));
}

}  // namespace

// Attached legs are tried first and everything else goes to the algo branch. Unlike the spot
// update, the leg that was not dragged is not filled in from the row; it stays none.
QCoro::Task<OrderResult> OkxModifyPaths::modifyOkxOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                          bool isTakeProfit, Value row, QString symbol,
                                                                          double newPrice) {
  const QString platform = trimmedOf(account, "platform");
  const OrderOkxAmends::Identity id = OrderOkxAmends::readIdentity(row);
  const std::optional<double> takeProfit = isTakeProfit ? std::optional<double>(newPrice) : std::nullopt;
  const std::optional<double> stopLoss = isTakeProfit ? std::nullopt : std::optional<double>(newPrice);
  // This text is only for the log lines; the amend calls get the number itself.
  const QString price = num::formatDouble(newPrice);
  debugPrint(QStringLiteral("[TradeLine][modify-tpsl][okx-open-order][branch] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + symbol + QStringLiteral(" isTakeProfit=") + flag(isTakeProfit) +
             QStringLiteral(" newPrice=") + price + QStringLiteral(" typeLabel=") + trimmedOf(row, "typeLabel") +
             QStringLiteral(" planType=") + trimmedOf(row, "planType") + QStringLiteral(" orderId=") + id.orderId +
             QStringLiteral(" clientOrderId=") + id.clientOrderId + QStringLiteral(" algoId=") + id.algoId +
             QStringLiteral(" clientAlgoId=") + id.algoClientId + QStringLiteral(" hasNormalIdentity=") +
             flag(id.hasOrderIdentity) + QStringLiteral(" hasAlgoIdentity=") + flag(id.hasAlgoIdentity) +
             QStringLiteral(" hasAttachAlgoOrds=") + flag(id.hasAttachedLegs) + QStringLiteral(" tp=") +
             trimmedOf(row, "tp") + QStringLiteral(" sl=") + trimmedOf(row, "sl") + QStringLiteral(" tpTriggerPx=") +
             trimmedOf(row, "tpTriggerPx") + QStringLiteral(" tpOrdPx=") + trimmedOf(row, "tpOrdPx") +
             QStringLiteral(" slTriggerPx=") + trimmedOf(row, "slTriggerPx") + QStringLiteral(" slOrdPx=") +
             trimmedOf(row, "slOrdPx"));
  const LifetimeGuard guard = port_.lifetimeGuard();
  // Shared by both branches, to be called only after a success with the guard intact, since each
  // step goes through port_. It captures by reference, which holds because it runs inside this
  // coroutine while its variables are alive.
  const auto followUp = [&] {
    port_.rememberPendingOrderTpSlCue(accountKey, isTakeProfit, row, newPrice);
    port_.optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, row, stopLoss, takeProfit);
    port_.listHookSyncPositionsTpSl(accountKey, true);
  };

  if (id.hasOrderIdentity && id.hasAttachedLegs) {
    TpSlTarget target;
    // A filled optional is a ready refusal to hand back. Only when it is empty may target.service
    // be dereferenced below.
    if (auto refused = port_.resolveTpSlTarget(accountKey, true, QStringLiteral("amend-empty"), target)) co_return *refused;
    debugPrint(QStringLiteral("[TradeLine][modify-tpsl][okx-open-order][branch-attach] accountKey=") + accountKey +
               QStringLiteral(" symbol=") + symbol + QStringLiteral(" orderId=") + id.orderId +
               QStringLiteral(" clientOrderId=") + id.clientOrderId + QStringLiteral(" isTakeProfit=") +
               flag(isTakeProfit) + QStringLiteral(" newPrice=") + price);
    // The client id is used only when there is no exchange id, so the order is named once: orderId
    // 55 with client id x sends 55.
    const QString clOrdId = id.orderId.isEmpty() ? id.clientOrderId : QString();
    OrderAccount orderAccount = port_.toOrderAccount(accountKey, account);
    // Spot appears in the callee's name, yet the swap's attached legs are amended through the same
    // call.
    QCoro::Task<Value> amending = OrderOkxAmends::amendOkxSpotAttachedTpSlOrder(
        *target.service, accountKey, orderAccount.apiKey, orderAccount.apiPassphrase, orderAccount.apiSecret, clOrdId,
        row, id.orderId, stopLoss, symbol, takeProfit);
    const Value answer = co_await std::move(amending);
    // Leaves before the follow-up, which would reach through port_ after its owner is gone.
    if (!guard) co_return OrderResult::fail(OrderAnswer::messageOf(answer), platform,
                                            QStringLiteral("okx-amend-attach-failed"), answer);
    debugPrint(QStringLiteral("[TradeLine][modify-tpsl][okx-attach] resp=") + json::writeText(answer));
    // An empty answer counts as a failure too, so the local rows never show a price the exchange
    // has not confirmed.
    if (answer.size() == 0 || !OrderAnswer::succeeded(answer)) {
      QString message = OrderAnswer::messageOf(answer).trimmed();
      if (message.isEmpty()) message = tr(QStringLiteral("take_profit_loss_setting_failed"));
      co_return OrderResult::fail(message, platform, QStringLiteral("okx-amend-attach-failed"), answer);
    }
    followUp();
    // Prefers the request id, then the order id, then a fixed text, so the result always carries
    // something to identify it by.
    QString requestId = trimmedOf(answer, "requestId");
    if (requestId.isEmpty()) requestId = trimmedOf(answer, "orderId");
    co_return OrderResult::ok(platform, answer, requestId.isEmpty() ? QStringLiteral("okx-amend-attach-order") : requestId);
  }

  debugPrint(QStringLiteral("[TradeLine][modify-tpsl][okx-open-order][branch-algo] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + symbol + QStringLiteral(" algoId=") + id.algoId +
             QStringLiteral(" clientAlgoId=") + id.algoClientId + QStringLiteral(" isTakeProfit=") + flag(isTakeProfit) +
             QStringLiteral(" newPrice=") + price);
  const std::optional<QString> algoId = some(id.algoId);
  // Set only when the algo id is missing: algoId 77 with client id c1 sends 77 and none.
  const std::optional<QString> clientAlgoId = id.algoId.isEmpty() ? some(id.algoClientId) : std::nullopt;
  QCoro::Task<OrderResult> amending =
      amendOkxFuturesAlgoOrderByAccountKey(accountKey, algoId, clientAlgoId, stopLoss, symbol, takeProfit);
  OrderResult result = co_await std::move(amending);
  // The result is returned as it came in either case; a lost guard skips only the local updates.
  if (guard && result.success) followUp();
  co_return result;
}

// A position cannot be amended itself, so the work is to find the algo order holding the dragged
// leg. The position row's own ids are used when present; otherwise the open orders are searched,
// and each way that search can fail has its own code.
QCoro::Task<OrderResult> OkxModifyPaths::modifyOkxPositionTpSlByAccountKey(Value account, QString accountKey,
                                                                         bool isTakeProfit, Value row, QString symbol,
                                                                         double newPrice) {
  const QString platform = trimmedOf(account, "platform");
  // Compared as exact upper-case text with the listed symbols, without the pair normalisation the
  // spot lookup uses.
  const QString symbolKey = symbol.trimmed().toUpper();
  const QString sideKey = sideKeyOf(row);
  const std::optional<double> takeProfit = isTakeProfit ? std::optional<double>(newPrice) : std::nullopt;
  const std::optional<double> stopLoss = isTakeProfit ? std::nullopt : std::optional<double>(newPrice);
  const LifetimeGuard guard = port_.lifetimeGuard();

  // The two legs can belong to different algo orders, so the ids are read from the fields of the
  // dragged leg only.
  QString algoId = trimmedOf(row, isTakeProfit ? "tpAlgoId" : "slAlgoId");
  QString clientAlgoId = trimmedOf(row, isTakeProfit ? "tpClientAlgoId" : "slClientAlgoId");
  std::optional<Value> target;
  // One id of either kind is enough to skip the search; target then stays empty, which matters for
  // the row update at the end.
  if (algoId.isEmpty() && clientAlgoId.isEmpty()) {
    ValueList candidates;
    for (const Value& listed : port_.rows(OrderRowList::futuresOpenOrders).items()) {
      if (OrderRows::text(listed.value(QStringLiteral("accountKey"))) != accountKey) continue;
      if (OrderRows::upperText(listed.value(QStringLiteral("platform"))) != QLatin1String("OKX")) continue;
      if (OrderRows::upperText(listed.value(QStringLiteral("symbol"))) != symbolKey) continue;
      // One of the four marks is enough. An order with none of them is not considered, so an
      // ordinary entry order with its own take-profit is not moved by dragging the position's
      // line.
      const bool protective = OrderRows::isTrue(listed.value(QStringLiteral("reduceOnly"))) ||
                              OrderRows::isTrue(listed.value(QStringLiteral("closePosition"))) ||
                              OrderRows::isTrue(listed.value(QStringLiteral("isAlgo"))) ||
                              OrderRows::isTrue(listed.value(QStringLiteral("isPlan")));
      if (protective) candidates.push_back(listed.shallowCopy());
    }
    if (candidates.empty()) {
      co_return OrderResult::fail(tr(QStringLiteral("not_found_modifiable_tp_sl_order")), platform,
                                  QStringLiteral("okx-position-tpsl-target-missing"));
    }
    // Keeps the candidates that have the dragged leg. The side test is also skipped when the
    // position's side is unknown, since an empty key would match no order that has one.
    const auto priced = [&](bool bySide) {
      ValueList out;
      for (const Value& candidate : candidates) {
        if (bySide && !sideKey.isEmpty() && sideKeyOf(candidate) != sideKey) continue;
        if (legPrice(candidate, isTakeProfit) > 0) out.push_back(candidate);
      }
      return out;
    };
    ValueList pricedRows = priced(true);
    // The side is dropped only when no order of the same side has the leg. If a long position has
    // one long order with just a stop-loss, a take-profit drag goes on to the second pass.
    if (pricedRows.empty()) pricedRows = priced(false);
    if (pricedRows.empty()) {
      co_return OrderResult::fail(tr(QStringLiteral("not_found_modifiable_tp_sl_order")), platform,
                                  QStringLiteral("okx-position-tpsl-algo-missing"));
    }
    // List order decides, not time: the first row with an id is taken. If the first has none and
    // the second has algoId 77, the second is amended.
    for (const Value& candidate : pricedRows) {
      const QString candidateAlgoId = trimmedOf(candidate, "algoId");
      const QString candidateClientId = OrderRows::firstText(candidate, {"clientAlgoId", "algoClOrdId"});
      if (candidateAlgoId.isEmpty() && candidateClientId.isEmpty()) continue;
      target = candidate;
      algoId = candidateAlgoId;
      clientAlgoId = candidateClientId;
      break;
    }
    // Reached when orders with the leg exist but none can be named. The two earlier refusals mean
    // that no protective order was listed, or none with this leg.
    if (!target) {
      co_return OrderResult::fail(tr(QStringLiteral("missing_order_identifier")), platform,
                                  QStringLiteral("okx-position-tpsl-identity-missing"));
    }
  }
  // Again the algo id goes first, and the client id is sent only in its absence.
  const std::optional<QString> sentAlgoId = some(algoId);
  const std::optional<QString> sentClientId = algoId.isEmpty() ? some(clientAlgoId) : std::nullopt;
  QCoro::Task<OrderResult> amending =
      amendOkxFuturesAlgoOrderByAccountKey(accountKey, sentAlgoId, sentClientId, stopLoss, symbol, takeProfit);
  OrderResult result = co_await std::move(amending);
  // The local updates below must not run after a refusal, or the line would stay at a price the
  // exchange does not hold.
  if (!guard || !result.success) co_return result;
  // The cue and the position update take the position's row, while the open-order update further
  // down needs the algo order's.
  port_.rememberPendingPositionTpSlCue(accountKey, isTakeProfit, row, newPrice);
  port_.optimisticallyUpdateFuturesPositionTpSl(accountKey, row, stopLoss, takeProfit);
  // When the ids came from the position row no order row was looked up, so a small map with the
  // ids and the symbol stands in for it. Otherwise the order found by the search is used.
  const Value ids = target ? *target
                           : Value::object({{QStringLiteral("algoId"), algoId},
                                            {QStringLiteral("clientAlgoId"), clientAlgoId},
                                            {QStringLiteral("symbol"), symbol}});
  port_.optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, ids, stopLoss, takeProfit);
  co_return result;
}

// The optional is always filled, with failures inside the OrderResult; the same holds for the
// position entry below.
QCoro::Task<std::optional<OrderResult>> OkxModifyPaths::changeFuturesOrderTpSl(TpSlMove move) {
  QCoro::Task<OrderResult> changing = modifyOkxOpenOrderTpSlByAccountKey(move.account, move.accountKey, move.isTakeProfit,
                                                                          move.row, move.symbol, move.newPrice);
  co_return co_await std::move(changing);
}

QCoro::Task<std::optional<OrderResult>> OkxModifyPaths::changeFuturesPositionTpSl(TpSlMove move) {
  QCoro::Task<OrderResult> changing = modifyOkxPositionTpSlByAccountKey(move.account, move.accountKey, move.isTakeProfit,
                                                                         move.row, move.symbol, move.newPrice);
  co_return co_await std::move(changing);
}

}  // namespace kw
