/*
 * Keeps one list of spot orders per access key and serves it over two ways in: socket frames
 * arrive in trade(), signed REST requests in route(). Both place through place() and find orders
 * for the duplicate check and the queries through findOrder(), so an order sent one way is visible
 * to the other. A socket connection must pass auth first, which ties it to an access key in
 * authed_; REST takes the key from each request's query. Cancelling only changes an order's state,
 * so cancelled orders stay in the book. The configured faults act at fixed points around placing,
 * cancelling and answering, and those points decide whether the book has changed when an answer
 * goes missing.
 */
#include "support/htx/htx_imitation_spot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <utility>

namespace kw::test {

namespace {

const QString kPlacePath = QStringLiteral("/v1/order/orders/place");
// kPlacePath begins with this prefix too; route() keeps them apart by matching the POST before it
// looks at any GET path.
const QString kOrderPathPrefix = QStringLiteral("/v1/order/orders/");

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// REST sends this object as it is, while trade() copies its fields into the socket answer, so the
// key names here reach both.
QJsonObject refusal(const QString& code, const QString& message) {
  return {{QStringLiteral("status"), QStringLiteral("error")},
          {QStringLiteral("err-code"), code},
          {QStringLiteral("err-msg"), message}};
}

// Counts the characters after the point, trailing zeros included: "0.125" gives 5 - 1 - 1 = 3,
// "1.10" gives 2, and "5" gives 0.
int decimalsOf(const QString& number) {
  const qsizetype point = number.indexOf(QLatin1Char('.'));
  return point < 0 ? 0 : int(number.size() - point - 1);
}

// A missing key and a value that is not a JSON string both read as empty, so an "account-id" sent
// as a number never matches an account in place().
QString text(const QJsonObject& params, const char* key) { return params.value(QLatin1String(key)).toString(); }

}  // namespace

HtxImitationSpot::HtxImitationSpot(HtxImitation& htx) : htx_(htx) {
  // Both handlers capture this object, which is why copying is deleted and the destructor replaces
  // them with empty ones. The HtxImitation must outlive this object, as the destructor still calls
  // it.
  htx_.setSpotSignedRoutes([this](const RecordedRequest& request) { return route(request); });
  htx_.setSpotTradeRoute([this](int connection, const QByteArray& text) { trade(connection, text); });
}

HtxImitationSpot::~HtxImitationSpot() {
  htx_.setSpotSignedRoutes({});
  htx_.setSpotTradeRoute({});
}

// Returns a snapshot that later placements and cancels do not change. The lookup uses find, so
// asking for an unknown key gives an empty list and creates no book.
QList<HtxSpotOrder> HtxImitationSpot::orders(const QByteArray& accessKey) const {
  const auto found = books_.find(accessKey);
  return found == books_.end() ? QList<HtxSpotOrder>{} : found->second;
}

int HtxImitationSpot::openCount(const QByteArray& accessKey) const {
  int open = 0;
  for (const HtxSpotOrder& order : orders(accessKey)) open += order.state != u"canceled";
  return open;
}

// Rebuilds the signed text from the received fields and the connection's opening request, then
// compares signatures. An unknown access key or a differing method or version fails before any
// signing.
bool HtxImitationSpot::verifiesAuth(int connection, const QJsonObject& params) const {
  const QByteArray key = text(params, "accessKey").toUtf8();
  const std::optional<QByteArray> secret = htx_.secretOf(key);
  if (!secret || text(params, "authType") != u"api" || text(params, "signatureMethod") != u"HmacSHA256" ||
      text(params, "signatureVersion") != u"2.1")
    return false;
  // The parameter order and the percent-encoding are part of the signed text, so both must match
  // the client's exactly; a colon in the timestamp, for instance, is signed as %3A.
  const QByteArray query = "accessKey=" + QUrl::toPercentEncoding(QString::fromUtf8(key)) +
                           "&signatureMethod=HmacSHA256&signatureVersion=2.1&timestamp=" +
                           QUrl::toPercentEncoding(text(params, "timestamp"));
  const QUrl url = htx_.sockets().openingRequest(connection).url();
  // An opening URL without a path is verified as if it had named the trade socket's path.
  const QString path = url.path().isEmpty() ? QStringLiteral("/ws/trade") : url.path();
  return HtxImitation::sign(HtxImitation::preSignText("GET", url.host().toUtf8(), path, query), *secret) ==
         text(params, "signature").toUtf8();
}

// The checks run in a fixed order, account, required fields, scale, duplicate id, and the first to
// fail decides the refusal. A refusal leaves the book and nextOrderId_ untouched.
QJsonObject HtxImitationSpot::place(const QByteArray& accessKey, const QJsonObject& params, bool overSocket) {
  const auto account = accounts_.find(accessKey);
  if (account == accounts_.end() || text(params, "account-id") != QString::number(account->second))
    return refusal(QStringLiteral("account-frozen-account-inexistent-error"), QStringLiteral("account not found"));
  const QString amount = text(params, "amount");
  // Written as a negated comparison so that NaN is refused as well; an empty or unparsable amount
  // converts to 0 and is refused too.
  if (text(params, "symbol").isEmpty() || text(params, "type").isEmpty() || !(amount.toDouble() > 0))
    return refusal(QStringLiteral("invalid-parameter"), QStringLiteral("invalid parameter"));
  // With a scale of 2, "0.125" has 3 decimals and is refused, while "0.12" passes. An unset scale
  // skips the check.
  if (amountScale_ && decimalsOf(amount) > *amountScale_)
    return refusal(QStringLiteral("order-orderamount-precision-error"),
                   QStringLiteral("order amount precision error, scale: `%1`").arg(*amountScale_));
  const QString clientId = text(params, "client-order-id");
  // findOrder also sees cancelled orders, so a client id stays taken after its order is cancelled.
  // Orders without a client id are never duplicates of each other.
  if (!clientId.isEmpty() && findOrder(accessKey, {}, clientId))
    return refusal(QStringLiteral("order-duplicate-client-order-id"), QStringLiteral("Duplicate client order id"));
  const qint64 id = nextOrderId_++;
  books_[accessKey].append({id, params, QStringLiteral("submitted"), overSocket});
  return {{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("data"), QString::number(id)}};
}

// Pass one id and leave the other empty; an empty id is never compared, so it cannot match orders
// that lack one. The pointer refers into the book and must not be kept across a later placement,
// which may move the orders.
const HtxSpotOrder* HtxImitationSpot::findOrder(const QByteArray& accessKey, const QString& orderId,
                                                const QString& clientId) const {
  const auto book = books_.find(accessKey);
  if (book == books_.end()) return nullptr;
  for (const HtxSpotOrder& order : book->second) {
    if (!orderId.isEmpty() && QString::number(order.id) == orderId) return &order;
    if (!clientId.isEmpty() && text(order.params, "client-order-id") == clientId) return &order;
  }
  return nullptr;
}

// The order id doubles as the creation time, so later orders carry larger times without a clock.
// The id is a JSON number here but a string in the placement answer. Fills are not simulated,
// hence the constant zero amounts.
QJsonObject HtxImitationSpot::v1Record(const HtxSpotOrder& order) {
  const QJsonObject& p = order.params;
  return {{QStringLiteral("id"), double(order.id)},
          {QStringLiteral("symbol"), p.value(QStringLiteral("symbol"))},
          {QStringLiteral("account-id"), p.value(QStringLiteral("account-id")).toString().toDouble()},
          {QStringLiteral("client-order-id"), p.value(QStringLiteral("client-order-id"))},
          {QStringLiteral("amount"), p.value(QStringLiteral("amount"))},
          {QStringLiteral("price"), p.value(QStringLiteral("price")).toString(QStringLiteral("0"))},
          {QStringLiteral("created-at"), double(order.id)},
          {QStringLiteral("type"), p.value(QStringLiteral("type"))},
          {QStringLiteral("filled-amount"), QStringLiteral("0.0")},
          {QStringLiteral("filled-cash-amount"), QStringLiteral("0.0")},
          {QStringLiteral("source"), p.value(QStringLiteral("source"))},
          {QStringLiteral("state"), order.state}};
}

// Splits the combined type into side and kind: "buy-limit" becomes side "buy" and type "limit".
// Anything not ending in "-market" counts as a limit order.
QJsonObject HtxImitationSpot::v2AlgoRecord(const HtxSpotOrder& order) {
  const QJsonObject& p = order.params;
  const QString type = text(p, "type");
  const bool market = type.endsWith(u"-market");
  QJsonObject record{{QStringLiteral("accountId"), p.value(QStringLiteral("account-id")).toString().toDouble()},
                     {QStringLiteral("source"), QStringLiteral("api")},
                     {QStringLiteral("clientOrderId"), p.value(QStringLiteral("client-order-id"))},
                     {QStringLiteral("symbol"), p.value(QStringLiteral("symbol"))},
                     {QStringLiteral("orderSide"), type.section(u'-', 0, 0)},
                     {QStringLiteral("orderType"), market ? QStringLiteral("market") : QStringLiteral("limit")},
                     {QStringLiteral("stopPrice"), p.value(QStringLiteral("stop-price"))},
                     {QStringLiteral("orderOrigTime"), double(order.id)},
                     {QStringLiteral("lastActTime"), double(order.id)},
                     {QStringLiteral("orderStatus"), order.state == u"canceled" ? QStringLiteral("canceled")
                                                                              : QStringLiteral("created")}};
  if (!market) record.insert(QStringLiteral("orderPrice"), p.value(QStringLiteral("price")));
  // A market buy gives its amount as money to spend, so it is reported as a value; "sell-market"
  // and limit types report the same field as a size.
  record.insert(market && type.startsWith(u"buy") ? QStringLiteral("orderValue") : QStringLiteral("orderSize"),
                p.value(QStringLiteral("amount")));
  return record;
}

// A frame that is not a JSON object parses to an empty one and falls through to the unauthorized
// or invalid channel answer. The order of the branches matters: pongs and auth are handled before
// the check that the connection is authenticated.
void HtxImitationSpot::trade(int connection, const QByteArray& frame) {
  const QJsonObject request = QJsonDocument::fromJson(frame).object();
  const auto send = [&](const QJsonObject& answer) { htx_.sendFrame(connection, compact(answer)); };
  if (request.contains(QStringLiteral("pong")) || text(request, "action") == u"pong") {
    pongs_.append(frame);
    return;
  }
  const QString ch = text(request, "ch");
  if (text(request, "action") == u"req" && ch == u"auth") {
    ++authRequests_;
    QJsonObject answer{{QStringLiteral("action"), QStringLiteral("req")}, {QStringLiteral("ch"), QStringLiteral("auth")}};
    if (!refuseAuth_ && verifiesAuth(connection, request.value(QStringLiteral("params")).toObject())) {
      // Later frames on this connection act on this key's book; they do not name the key
      // themselves.
      authed_[connection] = text(request.value(QStringLiteral("params")).toObject(), "accessKey").toUtf8();
      answer.insert(QStringLiteral("code"), 200);
      answer.insert(QStringLiteral("data"), QJsonObject{});
    } else {
      answer.insert(QStringLiteral("code"), 2002);
      answer.insert(QStringLiteral("message"), QStringLiteral("auth.fail"));
    }
    return send(answer);
  }
  QJsonObject answer{{QStringLiteral("cid"), request.value(QStringLiteral("cid"))}, {QStringLiteral("ch"), ch}};
  const auto authed = authed_.find(connection);
  if (authed == authed_.end()) {
    answer.insert(QStringLiteral("code"), 2002);
    answer.insert(QStringLiteral("message"), QStringLiteral("unauthorized"));
    return send(answer);
  }
  const QJsonObject params = request.value(QStringLiteral("params")).toObject();
  if (ch == u"cancel") {
    // Taking the fault out here makes it one-shot: this cancel uses it up and the next behaves
    // normally. fault_, in contrast, stays until it is set again.
    const CancelFault cancelFault = std::exchange(cancelFault_, CancelFault::none);
    // Half of an object's text has lost its closing brace, so the receiver cannot parse it: of 80
    // bytes the first 40 are sent.
    const auto cut = [](const QJsonObject& whole) {
      const QByteArray text = compact(whole);
      return text.left(text.size() / 2);
    };
    // This and the refusal below return before the walk over the book, so the orders stay open,
    // even though the cut text was built as a success.
    if (cancelFault == CancelFault::cutBeforeCancel) {
      answer.insert(QStringLiteral("code"), 200);
      answer.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("success"), params.value(QStringLiteral("order-ids"))}});
      return htx_.sendFrame(connection, cut(answer));
    }
    if (cancelFault == CancelFault::refuse) {
      answer.insert(QStringLiteral("code"), 200);
      QJsonArray refused;
      for (const QJsonValue& id : params.value(QStringLiteral("order-ids")).toArray())
        refused.append(QJsonObject{{QStringLiteral("order-id"), id.toString()},
                                   {QStringLiteral("err-code"), QStringLiteral("order-orderstate-error")},
                                   {QStringLiteral("err-msg"), QStringLiteral("the order state is error")}});
      answer.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("success"), QJsonArray{}},
                                                        {QStringLiteral("failed"), refused}});
      return send(answer);
    }
    QJsonArray success, failed;
    // Handles one id list, sorting each id into success or failed. An unknown id and an already
    // cancelled order fail alike, so an id listed twice succeeds once and then fails. The same
    // holds for an order named in both lists: its order id succeeds, its client id fails.
    const auto walk = [&](const char* key, bool byOrderId) {
      for (const QJsonValue& id : params.value(QLatin1String(key)).toArray()) {
        const QString wanted = id.toString();
        auto& book = books_[authed->second];
        auto order = std::find_if(book.begin(), book.end(), [&](const HtxSpotOrder& o) {
          return byOrderId ? QString::number(o.id) == wanted : text(o.params, "client-order-id") == wanted;
        });
        if (order != book.end() && order->state != u"canceled") {
          order->state = QStringLiteral("canceled");
          success.append(wanted);
        } else {
          failed.append(QJsonObject{{QLatin1String(byOrderId ? "order-id" : "client-order-id"), wanted},
                                    {QStringLiteral("err-code"), QStringLiteral("order-orderstate-error")},
                                    {QStringLiteral("err-msg"), QStringLiteral("the order state is error")}});
        }
      }
    };
    walk("order-ids", true);
    walk("client-order-ids", false);
    answer.insert(QStringLiteral("code"), 200);
    // The book has already been changed at this point; the fault hides only the outcome.
    answer.insert(QStringLiteral("data"), fault_ == Fault::emptyCancelData
                                              ? QJsonObject{}
                                              : QJsonObject{{QStringLiteral("success"), success},
                                                            {QStringLiteral("failed"), failed}});
    // Runs after the walk, so each of these cases loses or spoils the answer to a cancel that has
    // taken effect.
    switch (cancelFault) {
      case CancelFault::dropAfterCancel: return htx_.sockets().drop(connection);
      case CancelFault::cutAfterCancel: return htx_.sendFrame(connection, cut(answer));
      case CancelFault::withholdAfterCancel: return;
      case CancelFault::malformedAfterCancel: return htx_.sendFrame(connection, "{not json");
      default: break;
    }
    return send(answer);
  }
  // Comes after the cancel branch, so cancels still work while order creation is reported as not
  // offered.
  if (ch != u"create-order" || fault_ == Fault::opNotOffered) {
    answer.insert(QStringLiteral("code"), 2001);
    answer.insert(QStringLiteral("message"), QStringLiteral("invalid.ch"));
    return send(answer);
  }
  // The position relative to place() is the difference between these faults: a drop here leaves
  // the book as it was, while the two returns after it leave an accepted order in the book with no
  // answer.
  if (fault_ == Fault::dropBeforeOrder) return htx_.sockets().drop(connection);
  const QJsonObject placed = place(authed->second, params, true);
  if (fault_ == Fault::dropAfterOrder) return htx_.sockets().drop(connection);
  if (fault_ == Fault::withholdAck) return;
  if (fault_ == Fault::cidlessStatusFirst)
    send({{QStringLiteral("ch"), ch}, {QStringLiteral("code"), 200}, {QStringLiteral("data"), QStringLiteral("1")}});
  if (fault_ == Fault::malformedFirst) htx_.sockets().sendText(QStringLiteral("{not json"), connection);
  if (placed.value(QStringLiteral("status")).toString() == u"ok") {
    answer.insert(QStringLiteral("code"), 200);
    answer.insert(QStringLiteral("data"), placed.value(QStringLiteral("data")));
  } else {
    // A refusal is answered with its status, error code and message beside "cid" and "ch", and
    // without a "code" field.
    for (const QString& key : placed.keys()) answer.insert(key, placed.value(key));
  }
  // Holds one answer at a time. With orders A, B, C and D, A is held, B's answer goes out followed
  // by A's, then C is held until D. A last odd order stays unanswered until another one comes.
  if (fault_ == Fault::answersReversed && !heldAnswer_) {
    heldAnswer_ = std::pair{connection, compact(answer)};
    return;
  }
  send(answer);
  // Not tied to the fault still being set, so an answer held earlier goes out after the next order
  // answer even if the fault was changed in between. It returns to the connection it was held for.
  if (heldAnswer_) {
    htx_.sendFrame(heldAnswer_->first, heldAnswer_->second);
    heldAnswer_.reset();
  }
}

// Answers nullopt for a method or path it does not serve, which differs from a served path whose
// order is not found: that gets an error record.
std::optional<HttpAnswer> HtxImitationSpot::route(const RecordedRequest& request) {
  const QByteArray key = request.query.queryItemValue(QStringLiteral("AccessKeyId")).toUtf8();
  const auto json = [](const QJsonObject& object) { return HttpAnswer::json(compact(object)); };
  if (request.method == "POST" && request.path == kPlacePath) {
    // Counts each placement request, refused ones included. A body that is not a JSON object
    // becomes empty parameters and is refused by place().
    ++restPlacements_;
    const QJsonObject placed = place(key, QJsonDocument::fromJson(request.body).object(), false);
    // Checked after place(), so an accepted order is in the book although the caller gets no
    // answer.
    if (dropRestAnswer_) return HttpAnswer::dropped();
    return json(placed);
  }
  if (request.method != "GET") return std::nullopt;
  const auto found = [&](const HtxSpotOrder* order) {
    if (!order) return json(refusal(QStringLiteral("base-record-invalid"), QStringLiteral("record invalid")));
    return json({{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("data"), v1Record(*order)}});
  };
  // Must be tested before the prefix match below, which would otherwise take "getClientOrder" for
  // an order id.
  if (request.path == u"/v1/order/orders/getClientOrder")
    return found(findOrder(key, {}, request.query.queryItemValue(QStringLiteral("clientOrderId"))));
  // Accepts exactly one segment after the prefix, so "/v1/order/orders/700001" looks up "700001"
  // and a longer path is left unserved. Cancelled orders are still found, with their state.
  if (request.path.startsWith(kOrderPathPrefix) && !request.path.mid(kOrderPathPrefix.size()).contains(u'/'))
    return found(findOrder(key, request.path.mid(kOrderPathPrefix.size()), {}));
  const bool plain = request.path == u"/v1/order/openOrders";
  if (plain || request.path == u"/v2/algo-orders/opening") {
    QJsonArray rows;
    for (const HtxSpotOrder& order : orders(key)) {
      // One comparison serves both lists: the plain list skips orders that have a stop price, the
      // algo list skips those that have none, so an open order appears in exactly one of them.
      if (order.state == u"canceled" || order.params.contains(QStringLiteral("stop-price")) == plain) continue;
      rows.append(plain ? v1Record(order) : v2AlgoRecord(order));
    }
    // The two API versions wrap their rows differently: version 1 reports a "status" text, version
    // 2 a numeric "code".
    if (plain) return json({{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("data"), rows}});
    return json({{QStringLiteral("code"), 200}, {QStringLiteral("data"), rows}});
  }
  return std::nullopt;
}

}  // namespace kw::test
