#include "support/binance/binance_imitation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>

// The order road of the imitation: REST order paths and the WebSocket API,
// both ending at the order desk, with the faults a test asks for.
namespace kw::test {

namespace {

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The text a WebSocket API param is signed as: text as it is, numbers and
// booleans as their JSON text.
QString paramText(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.isDouble()) {
    const double number = value.toDouble();
    if (number == double(qint64(number))) return QString::number(qint64(number));
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
  }
  return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

bool changesOrders(const QString& action) { return !action.endsWith(u".status"); }

BinanceParams paramsOf(const QUrlQuery& query) {
  BinanceParams out;
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) out.insert(key, value);
  return out;
}

}  // namespace

void BinanceImitation::faultNextOrder(BinanceOrderFault fault, int times) {
  for (int i = 0; i < times; ++i) orderFaults_.append(fault);
}

std::optional<BinanceOrderFault> BinanceImitation::takeFault(const QString& action) {
  if (orderFaults_.isEmpty() || !changesOrders(action)) return std::nullopt;
  return orderFaults_.takeFirst();
}

void BinanceImitation::refuseSocketMethod(BinanceMarket market, const QString& method, bool refused) {
  const std::pair<int, QString> entry{int(market), method};
  refusedSocketMethods_.removeAll(entry);
  if (refused) refusedSocketMethods_.append(entry);
}

void BinanceImitation::refuseNextAction(BinanceMarket market, const QString& action, int code, const QString& msg,
                                        int times) {
  for (int i = 0; i < times; ++i) actionRefusals_.append({market, action, code, msg});
}

std::optional<HttpAnswer> BinanceImitation::takeRefusal(BinanceMarket market, const QString& action) {
  for (qsizetype i = 0; i < actionRefusals_.size(); ++i) {
    const ActionRefusal& refusal = actionRefusals_.at(i);
    if (refusal.market != market || refusal.action != action) continue;
    HttpAnswer answer = error(400, refusal.code, refusal.msg);
    actionRefusals_.removeAt(i);
    return answer;
  }
  return std::nullopt;
}

int BinanceImitation::releaseHeldReplies(bool reversed) {
  QList<std::pair<int, QByteArray>> held = std::exchange(heldReplies_, {});
  if (reversed) std::reverse(held.begin(), held.end());
  for (const auto& [connection, frame] : held) sockets_.sendText(QString::fromUtf8(frame), connection);
  return int(held.size());
}

QUrl BinanceImitation::orderSocketUrl(BinanceMarket market) const {
  return sockets_.url(market == BinanceMarket::Spot ? u"/ws-api/v3" : u"/ws-fapi/v1");
}

BinanceOrderAnswer BinanceImitation::fillPlacedMarketOrder(BinanceMarket market, const QByteArray& apiKey,
                                                          const QString& action, BinanceOrderAnswer answer) {
  if (futuresMarketFillPrice_.isEmpty() || market != BinanceMarket::UsdtFutures || action != u"order.place" ||
      !answer.ok())
    return answer;
  QJsonObject placed = QJsonDocument::fromJson(answer.body).object();
  if (placed.value(QStringLiteral("type")).toString() != u"MARKET") return answer;
  if (!fillOrder(market, apiKey, placed.value(QStringLiteral("orderId")).toInteger(), futuresMarketFillPrice_))
    return answer;
  placed.insert(QStringLiteral("status"), QStringLiteral("FILLED"));
  placed.insert(QStringLiteral("executedQty"), placed.value(QStringLiteral("origQty")));
  placed.insert(QStringLiteral("avgPrice"), futuresMarketFillPrice_);
  answer.body = compact(placed);
  return answer;
}

HttpAnswer BinanceImitation::orderRequest(const RecordedRequest& request, BinanceMarket market, const QString& action) {
  if (auto failure = verifySigned(request, market)) return *failure;
  if (action.endsWith(u".status") && hiddenQueries_ > 0) {
    --hiddenQueries_;
    return error(400, -2013, QStringLiteral("Order does not exist."));
  }
  if (auto refused = takeRefusal(market, action)) return *refused;
  const std::optional<BinanceOrderFault> fault = takeFault(action);
  if (fault == BinanceOrderFault::rateLimited) return tooManyRequests();
  BinanceOrderAnswer answer = desk_.run(market, request.header("X-MBX-APIKEY"), action,
                                        paramsOf(signedCalls_.back().params), serverTime(market));
  noteOrderActions(market, request.header("X-MBX-APIKEY"));
  answer = fillPlacedMarketOrder(market, request.header("X-MBX-APIKEY"), action, std::move(answer));
  HttpAnswer out = HttpAnswer::json(answer.body, answer.status);
  if (!fault) return out;
  switch (*fault) {
    case BinanceOrderFault::placeThenDrop: return HttpAnswer::truncated(answer.body);
    case BinanceOrderFault::placeThenSilent:
    case BinanceOrderFault::placeThenHold: return out.held();
    case BinanceOrderFault::placeThenMalformed: return HttpAnswer::malformed();
    case BinanceOrderFault::placeThenLost: return HttpAnswer::dropped();
    case BinanceOrderFault::dropUnplaced:
    case BinanceOrderFault::silentUnplaced:
    case BinanceOrderFault::rateLimited: break;  // socket faults: REST drops go through failNext()
  }
  return out;
}

void BinanceImitation::receiveApiFrame(int connection, const QByteArray& data) {
  const BinanceMarket market = connections_[connection].market;
  const auto send = [&](const QJsonValue& id, int status, const QJsonObject& body, bool ok) {
    QJsonObject frame{{QStringLiteral("id"), id}, {QStringLiteral("status"), status}};
    frame.insert(ok ? QStringLiteral("result") : QStringLiteral("error"), body);
    return compact(frame);
  };
  const auto refuse = [&](const QJsonValue& id, const HttpAnswer& answer) {
    sockets_.sendText(QString::fromUtf8(send(id, answer.status, QJsonDocument::fromJson(answer.body).object(), false)),
                      connection);
  };
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
    refuse(QJsonValue::Null, error(400, -1000, QStringLiteral("Invalid JSON: expected value at line 1 column 1")));
    return;
  }
  const QJsonObject request = document.object();
  const QJsonValue id = request.value(QStringLiteral("id"));
  const QString method = request.value(QStringLiteral("method")).toString();
  const bool switchedOff = refusedSocketMethods_.contains(std::pair<int, QString>{int(market), method});
  if (switchedOff || (!BinanceOrderDesk::knowsSocketMethod(market, method) && !isAccountSocketMethod(market, method))) {
    refuse(id, error(400, -1020, QStringLiteral("This operation is not supported.")));
    return;
  }
  const QJsonObject params = request.value(QStringLiteral("params")).toObject();
  BinanceSignedCall call{"WS", method, {}, false, 0};
  const auto fail = [&](const HttpAnswer& answer) {
    call.errorCode = QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("code")).toInt();
    signedCalls_.append(call);
    refuse(id, answer);
  };
  const QByteArray apiKey = params.value(QStringLiteral("apiKey")).toString().toUtf8();
  if (apiKey.isEmpty()) return fail(error(400, -2014, QStringLiteral("API-key format invalid.")));
  const auto key = keys_.find(apiKey);
  if (key == keys_.end()) return fail(error(401, -2015, QStringLiteral("Invalid API-key, IP, or permissions for action.")));

  // Sorted by name, every param but the signature; the key is signed but not kept.
  QStringList names = params.keys();
  names.removeAll(QStringLiteral("signature"));
  std::sort(names.begin(), names.end());
  QStringList pairs;
  BinanceParams values;
  for (const QString& name : names) {
    const QString text = paramText(params.value(name));
    pairs.append(name + u'=' + text);
    if (name != u"apiKey") {
      values.insert(name, text);
      call.params.addQueryItem(name, text);
    }
  }
  const QByteArray signature = params.value(QStringLiteral("signature")).toString().toUtf8();
  if (signature.isEmpty()) {
    return fail(BinanceImitation::error(
        400, -1102, QStringLiteral("Mandatory parameter 'signature' was not sent, was empty/malformed.")));
  }
  if (auto refused = verifyPayload(pairs.join(u'&').toUtf8(), signature, key->second, call.params, market))
    return fail(*refused);
  call.verified = true;
  signedCalls_.append(call);
  if (isAccountSocketMethod(market, method)) return sendAccountSocketAnswer(connection, id, apiKey);

  if (auto refused = takeRefusal(market, method)) return refuse(id, *refused);
  const std::optional<BinanceOrderFault> fault = takeFault(method);
  if (fault == BinanceOrderFault::dropUnplaced) return sockets_.drop(connection);
  if (fault == BinanceOrderFault::silentUnplaced) return;
  if (fault == BinanceOrderFault::rateLimited) return refuse(id, tooManyRequests());
  BinanceOrderAnswer answer = desk_.run(market, apiKey, method, values, serverTime(market));
  noteOrderActions(market, apiKey);
  answer = fillPlacedMarketOrder(market, apiKey, method, std::move(answer));
  const QByteArray frame = send(id, answer.status, QJsonDocument::fromJson(answer.body).object(), answer.ok());
  if (!fault) return sockets_.sendText(QString::fromUtf8(frame), connection);
  switch (*fault) {
    case BinanceOrderFault::placeThenDrop:
    case BinanceOrderFault::placeThenLost: return sockets_.drop(connection);
    case BinanceOrderFault::placeThenSilent: return;
    case BinanceOrderFault::placeThenMalformed: return sockets_.sendText(QString::fromUtf8(frame.left(frame.size() / 2)), connection);
    case BinanceOrderFault::placeThenHold: heldReplies_.append({connection, frame}); return;
    case BinanceOrderFault::dropUnplaced:
    case BinanceOrderFault::silentUnplaced:
    case BinanceOrderFault::rateLimited: return;
  }
}

}  // namespace kw::test
