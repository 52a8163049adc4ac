// The Binance imitation's user-data events: the documented forms of
// ORDER_TRADE_UPDATE, ALGO_UPDATE, ACCOUNT_UPDATE, executionReport,
// listStatus, outboundAccountPosition and balanceUpdate, built from the
// desk's orders and the fills a test makes, and the futures account trades.
#include "support/binance/binance_imitation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace kw::test {

namespace {

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }
// Order fields a test left unset are empty strings; sending "0" instead keeps the numeric fields
// of a frame parseable.
QString orZero(const QString& text) { return text.isEmpty() ? QStringLiteral("0") : text; }
// Fixed notation with eight places, so 0.5 becomes "0.50000000" and small amounts don't turn into
// exponents.
QString decimal(double v) { return QString::number(v, 'f', 8); }

// The two statuses in which an order can still fill. Whatever else the desk holds counts as ended,
// both for fillOrder and for deciding that a list is done.
bool isOpenStatus(const QString& status) {
  return status == u"NEW" || status == u"PARTIALLY_FILLED";
}

}  // namespace

// Changes the stored order without publishing anything: the next noteOrderActions notices the new
// status and reports it. Returns false when the key has no book or the book has no such order.
bool BinanceOrderDesk::setStatus(BinanceMarket market, const QByteArray& apiKey, qint64 orderId,
                                 const QString& status, const QString& executedQty) {
  const auto book = books_.find({int(market), apiKey});
  if (book == books_.end()) return false;
  for (BinanceOrder& order : book->second.orders) {
    if (order.orderId == orderId) {
      order.status = status;
      // An empty quantity means "leave it as it is", so a plain cancel keeps what was already
      // executed.
      if (!executedQty.isEmpty()) order.executedQty = executedQty;
      return true;
    }
  }
  return false;
}

// Returns a copy, and an empty list for a key without fills. The lookup uses find, so asking adds
// no entry to the map.
QList<BinanceImitation::UserFill> BinanceImitation::fillsOf(BinanceMarket market, const QByteArray& apiKey) const {
  const auto it = userFills_.find({int(market), apiKey});
  return it == userFills_.end() ? QList<UserFill>{} : it->second;
}

QList<QByteArray> BinanceImitation::takeUserEvents(BinanceMarket market, const QByteArray& apiKey) {
  // Orders a test changed on the desk directly report here.
  noteOrderActions(market, apiKey);
  // Hands over the queue and leaves an empty one behind, so each queued event is taken once.
  // Frames that went out on an open user stream were not queued and don't show up here.
  return std::exchange(userEvents_[{int(market), apiKey}], {});
}

// Sends to the open user streams of the market's side first. The frame is queued for
// takeUserEvents only when no socket took it, so a test without a socket can still read its events
// and one with a socket doesn't get them twice.
void BinanceImitation::emitUserEvent(BinanceMarket market, const QByteArray& apiKey, const QByteArray& frame) {
  if (pushUserStreamFrame(market != BinanceMarket::Spot, frame) > 0) return;
  userEvents_[{int(market), apiKey}].append(frame);
}

// Compares the desk's orders with the status last reported for each and publishes the difference.
// Running it again without a change publishes nothing, which is why both takeUserEvents and
// fillOrder can call it freely. Only the status is compared; a new executedQty alone raises no
// event.
void BinanceImitation::noteOrderActions(BinanceMarket market, const QByteArray& apiKey) {
  const UserKey key{int(market), apiKey};
  QHash<qint64, QString>& seen = seenStatus_[key];
  const auto publish = [&](const QByteArray& frame) { emitUserEvent(market, apiKey, frame); };
  QHash<qint64, QList<BinanceOrder>> listsStarted, listsEnded;
  const QList<BinanceOrder> orders = desk_.orders(market, apiKey);
  for (const BinanceOrder& order : orders) {
    const auto before = seen.constFind(order.orderId);
    if (before != seen.constEnd() && *before == order.status) continue;
    // Must be read before the insert at the end of the loop, after which the order would no longer
    // look new.
    const bool placed = before == seen.constEnd();
    if (placed) {
      publish(orderEvent(market, apiKey, order, QStringLiteral("NEW"), nullptr));
    }
    // A first sighting as NEW gives one frame. A first sighting as CANCELED gives two, NEW and
    // then CANCELED, so the client sees the order appear before it ends. An order already known
    // gives just the frame for its new status.
    if (!placed || order.status != u"NEW") {
      // An order placed filled (a spot market order) reports its fill too.
      const QString execution = order.status == u"FILLED" ? QStringLiteral("TRADE") : order.status;
      publish(orderEvent(market, apiKey, order, execution, nullptr));
    }
    // A negative orderListId marks an order outside any list. Keying by list id folds several legs
    // that changed in one pass into one listStatus.
    if (order.orderListId >= 0) (placed ? listsStarted : listsEnded)[order.orderListId].append(order);
    // Remembers what was reported; without this the next pass would publish the same frames again.
    seen.insert(order.orderId, order.status);
  }
  // One listStatus when a list starts, one when its last leg ends.
  for (auto [lists, started] : {std::pair{&listsStarted, true}, std::pair{&listsEnded, false}}) {
    for (auto it = lists->cbegin(); it != lists->cend(); ++it) {
      QJsonArray legs;
      bool allDone = true;
      QString listClientId, symbol;
      QSet<QString> sides;
      // Walks all orders of the key, not just the changed ones, because the frame lists every leg
      // and allDone must judge the whole list.
      for (const BinanceOrder& order : orders) {
        if (order.orderListId != it.key()) continue;
        legs.append(QJsonObject{{"s", order.symbol}, {"i", order.orderId}, {"c", order.clientOrderId}});
        allDone = allDone && !isOpenStatus(order.status);
        listClientId = order.listClientOrderId;
        symbol = order.symbol;
        sides.insert(order.side);
      }
      // An OCO's two legs share a side; an OTO (and OTOCO) turns around.
      const bool oco = legs.size() == 2 && sides.size() == 1;
      // A leg that changed while another is still open stays silent. With two legs, the first
      // cancel sends nothing and the second sends ALL_DONE. A list first seen with all legs ended
      // is reported once, directly as ALL_DONE.
      if (!started && !allDone) continue;
      const qint64 now = serverTime(market);
      publish(compact(QJsonObject{{"e", "listStatus"}, {"E", now}, {"s", symbol}, {"g", it.key()},
                                       {"c", oco ? "OCO" : "OTO"},
                                       {"l", allDone ? "ALL_DONE" : "EXEC_STARTED"},
                                       {"L", allDone ? "ALL_DONE" : "EXECUTING"}, {"r", "NONE"},
                                       {"C", listClientId}, {"T", now}, {"O", legs}}));
    }
  }
}

// Applies a fill to the position row a test has set for this key. Without such rows, or without
// one for the symbol, nothing happens and accountUpdateEvent derives the position from the fills
// instead. Only the first row of the symbol is moved.
void BinanceImitation::moveSetPosition(const QByteArray& apiKey, const BinanceOrder& order, double qty,
                                       double price) {
  const auto set = positions_.find(apiKey);
  if (set == positions_.end()) return;
  for (QJsonObject& row : set->second) {
    if (row.value(QStringLiteral("symbol")).toString() != order.symbol) continue;
    const double before = row.value(QStringLiteral("positionAmt")).toString().toDouble();
    const double after = before + (order.side == u"BUY" ? qty : -qty);
    // Sums of doubles can leave a tiny remainder; below 1e-12 it counts as flat, otherwise a
    // closed position would keep its entry price.
    const bool flat = std::abs(after) < 1e-12;
    row.insert(QStringLiteral("positionAmt"), flat ? QStringLiteral("0.000") : decimal(after));
    // A position that grows or turns takes the fill's price; one that shrinks keeps its entry.
    if (flat) {
      // From 2, a SELL of 1 leaves 1 and keeps the entry. A SELL of 3 leaves -1, the sign turns
      // and the fill's price becomes the entry. From 1, a BUY of 1 gives 2 and also takes the
      // fill's price, not an average.
      row.insert(QStringLiteral("entryPrice"), QStringLiteral("0.0"));
    } else if ((before > 0) != (after > 0) || std::abs(after) > std::abs(before)) {
      row.insert(QStringLiteral("entryPrice"), decimal(price));
    }
    // A missing or zero mark price reads as 0, and the fill's price stands in. The notional keeps
    // the position's sign: -1 at a mark of 100 gives -100.
    const double mark = row.value(QStringLiteral("markPrice")).toString().toDouble();
    row.insert(QStringLiteral("notional"), decimal(after * (mark > 0 ? mark : price)));
    return;
  }
}

// Fills an open order, wholly or in part, and publishes what follows from it. An empty qty fills
// whatever is left. Returns false, recording no fill, when the order is unknown or no longer open.
bool BinanceImitation::fillOrder(BinanceMarket market, const QByteArray& apiKey, qint64 orderId,
                                 const QString& price, const QString& qty, const QString& realizedPnl) {
  // Reports the order's placement before its trade. Skipped, the seenStatus_ insert below would
  // mark the order as reported and its NEW event would be lost.
  noteOrderActions(market, apiKey);
  const UserKey key{int(market), apiKey};
  std::optional<BinanceOrder> found;
  for (const BinanceOrder& order : desk_.orders(market, apiKey)) {
    // This is a copy; the new status and quantity set on it further down reach the desk only
    // through setStatus.
    if (order.orderId == orderId) found = order;
  }
  if (!found || !isOpenStatus(found->status)) return false;
  double filledBefore = 0;
  // Earlier fills are counted from the recorded trades, not from the desk's executedQty.
  for (const UserFill& f : userFills_[key]) {
    if (f.orderId == orderId) filledBefore += f.qty.toDouble();
  }
  const double total = found->quantity.toDouble();
  // With a quantity of 1 and 0.4 already filled, an empty qty gives 0.6. An explicit qty is taken
  // as given.
  const double amount = qty.isEmpty() ? total - filledBefore : qty.toDouble();
  // The tolerance absorbs rounding: fills of 0.1 and 0.7 add up to 0.7999999999999999 and must
  // still complete an order of 0.8. An order without a quantity has a total of 0, so its first
  // fill completes it.
  const bool complete = filledBefore + amount >= total - 1e-12;
  const qint64 now = serverTime(market);
  // An explicit qty keeps the test's own text, while a computed rest is printed with eight places.
  // The commission is amount times price times 0.0004, so 2 at 100 costs "0.08000000".
  UserFill fill{nextTradeId_++, orderId, now, found->symbol, found->side, qty.isEmpty() ? decimal(amount) : qty,
                price, realizedPnl, decimal(amount * price.toDouble() * 0.0004)};
  // Must precede orderEvent and accountUpdateEvent, which add up the recorded fills and would
  // otherwise miss this one.
  userFills_[key].append(fill);
  found->status = complete ? QStringLiteral("FILLED") : QStringLiteral("PARTIALLY_FILLED");
  found->executedQty = decimal(filledBefore + amount);
  desk_.setStatus(market, apiKey, orderId, found->status, found->executedQty);
  // The trade is published right here, so the status is marked as seen; otherwise the next
  // noteOrderActions would send a second TRADE for it.
  seenStatus_[key].insert(orderId, found->status);
  // The set position has to move before accountUpdateEvent reads it. Spot orders move no position
  // and send no ACCOUNT_UPDATE.
  if (market == BinanceMarket::UsdtFutures) moveSetPosition(apiKey, *found, amount, price.toDouble());
  emitUserEvent(market, apiKey, orderEvent(market, apiKey, *found, QStringLiteral("TRADE"), &fill));
  if (market == BinanceMarket::UsdtFutures) emitUserEvent(market, apiKey, accountUpdateEvent(apiKey, found->symbol));
  return true;
}

// Builds one order frame in the form its market and kind call for. The fill is the trade being
// reported; null means a mere change of status, which leaves the last price, commission and
// realized profit at "0".
QByteArray BinanceImitation::orderEvent(BinanceMarket market, const QByteArray& apiKey, const BinanceOrder& order,
                                        const QString& executionType, const UserFill* fill) const {
  const qint64 now = serverTime(market);
  double executed = 0, executedQuote = 0;
  // The cumulative quantity and quote are summed from this order's recorded fills, so a partial
  // fill shows the running total next to its own last quantity.
  if (const auto fills = userFills_.find({int(market), apiKey}); fills != userFills_.end()) {
    for (const UserFill& f : fills->second) {
      if (f.orderId != order.orderId) continue;
      executed += f.qty.toDouble();
      executedQuote += f.qty.toDouble() * f.price.toDouble();
    }
  }
  // An instant spot market fill is its whole quantity, in one trade.
  const bool instantFill = !fill && order.status == u"FILLED" && executed == 0 && executionType == u"TRADE";
  if (instantFill) executed = order.quantity.toDouble();
  const QString lastQty = fill ? fill->qty : instantFill ? orZero(order.quantity) : QStringLiteral("0");
  const QString lastPrice = fill ? fill->price : QStringLiteral("0");
  // Fills of 1 at 100 and 3 at 200 give 700 / 4 = 175. The guard avoids dividing by zero before
  // the first fill.
  const QString average = executed > 0 ? decimal(executedQuote / executed) : QStringLiteral("0");
  if (market == BinanceMarket::Spot) {
    // Spot is settled before the algo flag is looked at, so its conditional orders also come as
    // executionReport. The trade id "t" is -1 without a trade and the order's own id for an
    // instant fill. The commission asset "N" is null unless there is a fill.
    return compact(QJsonObject{
        {"e", "executionReport"}, {"E", now}, {"s", order.symbol}, {"c", order.clientOrderId}, {"S", order.side},
        {"o", order.type}, {"f", order.timeInForce.isEmpty() ? "GTC" : order.timeInForce},
        {"q", orZero(order.quantity)}, {"p", orZero(order.price)}, {"P", orZero(order.stopPrice)},
        {"F", "0.00000000"}, {"g", order.orderListId}, {"C", ""}, {"x", executionType}, {"X", order.status},
        {"r", "NONE"}, {"i", order.orderId}, {"l", lastQty}, {"z", decimal(executed)}, {"L", lastPrice},
        {"n", fill ? fill->commission : "0"}, {"N", fill ? QJsonValue("USDT") : QJsonValue()}, {"T", now},
        {"t", fill ? fill->tradeId : instantFill ? order.orderId : -1}, {"v", 0}, {"I", now}, {"w", isOpenStatus(order.status)}, {"m", false},
        {"M", fill != nullptr}, {"O", order.time}, {"Z", decimal(executedQuote)},
        {"Y", fill ? decimal(fill->qty.toDouble() * fill->price.toDouble()) : "0"},
        {"Q", orZero(order.quoteOrderQty)}, {"W", order.time}, {"V", "NONE"}});
  }
  // Conditional futures orders carry their status alone in "X", with no execution type and no
  // trade fields, so the sums above don't enter this frame.
  if (order.algo) {
    return compact(QJsonObject{
        {"e", "ALGO_UPDATE"}, {"T", now}, {"E", now},
        {"o", QJsonObject{{"caid", order.clientOrderId}, {"aid", order.orderId}, {"at", "CONDITIONAL"},
                          {"o", order.type}, {"s", order.symbol}, {"S", order.side}, {"ps", "BOTH"},
                          {"f", order.timeInForce.isEmpty() ? "GTC" : order.timeInForce},
                          {"q", orZero(order.quantity)}, {"X", order.status}, {"ai", ""}, {"ap", "0.00000"},
                          {"aq", "0.00000"}, {"act", "0"}, {"tp", orZero(order.stopPrice)},
                          {"p", orZero(order.price)}, {"V", "EXPIRE_MAKER"}, {"wt", "CONTRACT_PRICE"},
                          // A close-position order is the desk's algo order without a quantity.
                          {"pm", "NONE"}, {"cp", order.quantity.isEmpty()}, {"pP", false}, {"R", order.reduceOnly},
                          {"tt", 0},
                          {"gtd", 0}}}});
  }
  // Unlike the spot report, this one has trade id 0 when there is no trade, and it names the
  // commission asset even then.
  return compact(QJsonObject{
      {"e", "ORDER_TRADE_UPDATE"}, {"E", now}, {"T", now},
      {"o", QJsonObject{{"s", order.symbol}, {"c", order.clientOrderId}, {"S", order.side}, {"o", order.type},
                        {"f", order.timeInForce.isEmpty() ? "GTC" : order.timeInForce},
                        {"q", orZero(order.quantity)}, {"p", orZero(order.price)}, {"ap", average},
                        {"sp", orZero(order.stopPrice)}, {"x", executionType}, {"X", order.status},
                        {"i", order.orderId}, {"l", lastQty}, {"z", decimal(executed)}, {"L", lastPrice},
                        {"N", "USDT"}, {"n", fill ? fill->commission : "0"}, {"T", now},
                        {"t", fill ? fill->tradeId : 0}, {"b", "0"}, {"a", "0"}, {"m", false},
                        {"R", order.reduceOnly}, {"wt", "CONTRACT_PRICE"}, {"ot", order.type}, {"ps", "BOTH"},
                        {"cp", false}, {"rp", fill ? fill->realizedPnl : "0"}, {"pP", false}, {"si", 0},
                        {"ss", 0}, {"V", "EXPIRE_MAKER"}, {"pm", "NONE"}, {"gtd", 0}}}});
}

// The symbol's one-way position from the key's fills: the signed sum, and
// the average price of the fills on its side.
QByteArray BinanceImitation::accountUpdateEvent(const QByteArray& apiKey, const QString& symbol) const {
  const qint64 now = serverTime(BinanceMarket::UsdtFutures);
  // A position the test set moves with the fills and speaks for itself.
  if (const auto set = positions_.find(apiKey); set != positions_.end()) {
    for (const QJsonObject& row : set->second) {
      if (row.value(QStringLiteral("symbol")).toString() != symbol) continue;
      // The defaults apply when a row lacks the field or holds something other than a string
      // there.
      const QJsonObject position{{"s", symbol},
                                 {"pa", row.value(QStringLiteral("positionAmt")).toString(QStringLiteral("0"))},
                                 {"ep", row.value(QStringLiteral("entryPrice")).toString(QStringLiteral("0"))},
                                 {"bep", "0"}, {"cr", "0"}, {"up", "0"}, {"mt", "cross"}, {"iw", "0"},
                                 {"ps", row.value(QStringLiteral("positionSide")).toString(QStringLiteral("BOTH"))}};
      return compact(QJsonObject{{"e", "ACCOUNT_UPDATE"}, {"E", now}, {"T", now},
                                 {"a", QJsonObject{{"m", "ORDER"}, {"B", QJsonArray{}}, {"P", QJsonArray{position}}}}});
    }
  }
  double amount = 0, sideQty = 0, sideNotional = 0;
  for (const UserFill& f : fillsOf(BinanceMarket::UsdtFutures, apiKey)) {
    if (f.symbol != symbol) continue;
    const double signedQty = (f.side == u"BUY" ? 1 : -1) * f.qty.toDouble();
    // Fills that open or add to the position enter the average; those that reduce it don't. BUY 1
    // at 100 and BUY 1 at 200 give an entry of 150, and a SELL of 1 afterwards leaves it at 150.
    if (amount == 0 || (amount > 0) == (signedQty > 0)) {
      sideQty += std::abs(signedQty);
      sideNotional += std::abs(signedQty) * f.price.toDouble();
    }
    amount += signedQty;
    // Snapping to exactly zero lets the test above see a flat position, and clearing the sums
    // starts the next average afresh: after BUY 1 at 100 and SELL 1 at 120, a BUY at 300 has an
    // entry of 300.
    if (std::abs(amount) < 1e-12) amount = sideQty = sideNotional = 0;
  }
  const QJsonObject position{{"s", symbol}, {"pa", decimal(amount)},
                             {"ep", sideQty > 0 ? decimal(sideNotional / sideQty) : "0"}, {"bep", "0"},
                             {"cr", "0"}, {"up", "0"}, {"mt", "cross"}, {"iw", "0"}, {"ps", "BOTH"}};
  return compact(QJsonObject{{"e", "ACCOUNT_UPDATE"}, {"E", now}, {"T", now},
                             {"a", QJsonObject{{"m", "ORDER"}, {"B", QJsonArray{}}, {"P", QJsonArray{position}}}}});
}

// Only builds the frame: the balances are asset, free and locked as text, passed on unchanged, and
// the stored spot balances are neither read nor altered. An empty list gives an empty "B".
QByteArray BinanceImitation::outboundAccountPositionEvent(const QList<std::array<QString, 3>>& balances) const {
  QJsonArray rows;
  for (const auto& [asset, free, locked] : balances) rows.append(QJsonObject{{"a", asset}, {"f", free}, {"l", locked}});
  const qint64 now = serverTime(BinanceMarket::Spot);
  return compact(QJsonObject{{"e", "outboundAccountPosition"}, {"E", now}, {"u", now}, {"B", rows}});
}

// The delta goes out as the text given, sign included, and is not applied to any stored balance.
QByteArray BinanceImitation::balanceUpdateEvent(const QString& asset, const QString& delta) const {
  const qint64 now = serverTime(BinanceMarket::Spot);
  return compact(QJsonObject{{"e", "balanceUpdate"}, {"E", now}, {"a", asset}, {"d", delta}, {"T", now}});
}

// Answers the futures trade history from the same fills the events report, so both agree. An empty
// optional means the request is not for this method, which includes a path the test has scripted
// itself.
std::optional<HttpAnswer> BinanceImitation::userEventsRequest(const RecordedRequest& request, BinanceMarket market) {
  const QString path = QStringLiteral("/fapi/v1/userTrades");
  if (request.method != "GET" || request.path != path || signedScripts_.count({request.method, request.path}) > 0) {
    return std::nullopt;
  }
  if (auto failure = verifySigned(request, market)) return *failure;
  // Reads the call just verified as the last entry of signedCalls_, so nothing that records
  // another call may come between verifySigned and this line.
  const QUrlQuery& params = signedCalls_.back().params;
  const QString symbol = params.queryItemValue(QStringLiteral("symbol"));
  if (symbol.isEmpty()) {
    return error(400, -1102, QStringLiteral("Mandatory parameter 'symbol' was not sent, was empty/null, or malformed."));
  }
  QJsonArray rows;
  // Rows come in the order the fills were made. Symbol is the one parameter that narrows them.
  for (const UserFill& f : fillsOf(BinanceMarket::UsdtFutures, request.header("X-MBX-APIKEY"))) {
    if (f.symbol != symbol) continue;
    rows.append(QJsonObject{{"buyer", f.side == u"BUY"}, {"commission", f.commission}, {"commissionAsset", "USDT"},
                            {"id", f.tradeId}, {"maker", false}, {"orderId", f.orderId}, {"price", f.price},
                            {"qty", f.qty}, {"quoteQty", decimal(f.qty.toDouble() * f.price.toDouble())},
                            {"realizedPnl", f.realizedPnl}, {"side", f.side}, {"positionSide", "BOTH"},
                            {"symbol", f.symbol}, {"time", f.time}});
  }
  return HttpAnswer::json(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

}  // namespace kw::test
