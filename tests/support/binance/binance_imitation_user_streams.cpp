/*
 * Hands out listen keys, opens the sockets that name them and answers the account requests with
 * what a test has set. A POST stores a key in listenKeys_ and listenKeyOrder_; acceptUserStream
 * then ties a socket index to that key in userStreams_, and pushing, expiring and dropping walk
 * that map, passing over connections that are no longer open. A key therefore has to be issued
 * before its socket connects. The asset rows set for a futures key feed both its HTTP account
 * answer and its balance answer over the socket.
 */
#include "support/binance/binance_imitation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The user-data road of the imitation: listen keys and the sockets they
// open, the key-restriction object and the account balances.
namespace kw::test {

namespace {

const QString kSpotListenKeyPath = QStringLiteral("/api/v3/userDataStream");
const QString kFuturesListenKeyPath = QStringLiteral("/fapi/v1/listenKey");
const QString kRestrictionsPath = QStringLiteral("/sapi/v1/account/apiRestrictions");
const QString kSpotAccountPath = QStringLiteral("/api/v3/account");
const QString kFuturesAccountPath = QStringLiteral("/fapi/v2/account");
// This prefix alone doesn't prove a user stream, since spot market streams use it too;
// acceptUserStream decides by looking up the rest of the path.
const QString kSpotUserPrefix = QStringLiteral("/ws/");
const QString kFuturesUserPrefix = QStringLiteral("/private/ws/");
const QString kBalanceMethod = QStringLiteral("v2/account.balance");

// A value that is neither array nor object comes out as "{}", because toObject then yields an
// empty object.
QByteArray compact(const QJsonValue& value) {
  if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
  return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// One answer for a key that is unknown, ended, another API key's or another market's, so the
// client can't tell these cases apart.
HttpAnswer unknownListenKey() {
  return BinanceImitation::error(400, -1125, QStringLiteral("This listenKey does not exist."));
}

bool isFutures(BinanceMarket market) { return market == BinanceMarket::UsdtFutures; }

// The documented restriction object with every right off.
QJsonObject closedRestrictions(qint64 now) {
  // Reading is the exception and stays true. The time is stored as a double, which holds
  // millisecond timestamps exactly.
  return QJsonObject{{QStringLiteral("ipRestrict"), false},
                     {QStringLiteral("createTime"), double(now)},
                     {QStringLiteral("enableReading"), true},
                     {QStringLiteral("enableSpotAndMarginTrading"), false},
                     {QStringLiteral("enableWithdrawals"), false},
                     {QStringLiteral("enableInternalTransfer"), false},
                     {QStringLiteral("enableMargin"), false},
                     {QStringLiteral("enableFutures"), false},
                     {QStringLiteral("permitsUniversalTransfer"), false},
                     {QStringLiteral("enableVanillaOptions"), false},
                     {QStringLiteral("enableFixApiTrade"), false},
                     {QStringLiteral("enableFixReadOnly"), false},
                     {QStringLiteral("enablePortfolioMarginTrading"), false}};
}

}  // namespace

// Pairs a variable's name with its value, for the process under test to find the futures order
// socket here. The names are string literals, so the pointers stay valid after the vector is gone.
std::vector<std::pair<const char*, QByteArray>> BinanceImitation::userDataEnvironment() const {
  return {{"KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS", orderSocketUrl(BinanceMarket::UsdtFutures).toString().toLatin1()}};
}

// Queues an answer for the next listen-key calls of a market. An empty method matches all methods.
// With several matching faults the oldest is used up before the next one starts.
void BinanceImitation::failListenKey(BinanceMarket market, const QByteArray& method, HttpAnswer answer, int times) {
  // Zero or fewer times withdraws the faults registered with exactly this method. An empty method
  // therefore removes those queued for all methods, not those queued for POST alone.
  if (times <= 0) {
    listenKeyFaults_.removeIf([&](const ListenKeyFault& fault) {
      return fault.market == market && fault.method == method.toUpper();
    });
    return;
  }
  // Upper case, because the method is later compared with the request's own, such as "POST".
  listenKeyFaults_.append(ListenKeyFault{market, method.toUpper(), std::move(answer), times});
}

// Counts refused and deliberately failed calls too, since listenKeyRequest records every outcome.
// An empty method counts all; otherwise it must be given in upper case, as it is compared
// unchanged.
int BinanceImitation::listenKeyCallCount(BinanceMarket market, const QByteArray& method) const {
  return int(std::count_if(listenKeyCalls_.begin(), listenKeyCalls_.end(), [&](const ListenKeyCall& call) {
    return call.market == market && (method.isEmpty() || call.method == method);
  }));
}

QStringList BinanceImitation::liveListenKeys(BinanceMarket market) const {
  QStringList out;
  // Goes through the order list so that the keys come out oldest first. The lookup relies on each
  // listed key having a state: ended keys are marked as not live, not erased.
  for (const QString& key : listenKeyOrder_) {
    const ListenKeyState& state = listenKeys_.at(key);
    if (state.live && state.market == market) out.append(key);
  }
  return out;
}

// One entry per open socket, so a key with two sockets appears twice, and a key that has expired
// still appears while its socket is open.
QStringList BinanceImitation::userStreamKeys(bool futures) const {
  QStringList out;
  for (const auto& [index, stream] : userStreams_) {
    const auto connection = connections_.find(index);
    if (stream.first == futures && connection != connections_.end() && connection->second.open)
      out.append(stream.second);
  }
  return out;
}

// Sends a frame to every open user stream of one side, whatever its listen key, and returns how
// many were reached. emitUserEvent relies on that number: 0 makes it queue the frame.
int BinanceImitation::pushUserStreamFrame(bool futures, const QByteArray& frame) {
  // The frame is pasted in as text, so it must be complete JSON. With wrapping on, {"e":"x"} goes
  // out as {"event":{"e":"x"}}.
  const QByteArray text = wrapUserEvents_ ? "{\"event\":" + frame + '}' : frame;
  int sent = 0;
  for (const auto& [index, stream] : userStreams_) {
    const auto connection = connections_.find(index);
    if (stream.first != futures || connection == connections_.end() || !connection->second.open) continue;
    sockets_.sendText(QString::fromUtf8(text), index);
    ++sent;
  }
  return sent;
}

// Ends a key and tells the sockets opened with it. The sockets stay open; closing them is left to
// the client or to dropUserStreams. A result of 0 means either an unknown key or one without an
// open socket.
int BinanceImitation::expireListenKey(bool futures, const QString& listenKey) {
  const auto found = listenKeys_.find(listenKey);
  if (found == listenKeys_.end()) return 0;
  // Takes effect even when no socket is listening: a later PUT with this key gets error -1125 and
  // a POST issues a new one.
  found->second.live = false;
  const BinanceMarket market = futures ? BinanceMarket::UsdtFutures : BinanceMarket::Spot;
  const QByteArray event = "{\"e\":\"listenKeyExpired\",\"E\":" + QByteArray::number(serverTime(market)) +
                           ",\"listenKey\":\"" + listenKey.toUtf8() + "\"}";
  const QByteArray text = wrapUserEvents_ ? "{\"event\":" + event + '}' : event;
  int sent = 0;
  for (const auto& [index, stream] : userStreams_) {
    const auto connection = connections_.find(index);
    // Narrower than pushUserStreamFrame: the stream must also carry this very listen key, so other
    // accounts' streams hear nothing.
    if (stream.first != futures || stream.second != listenKey || connection == connections_.end() ||
        !connection->second.open)
      continue;
    sockets_.sendText(QString::fromUtf8(text), index);
    ++sent;
  }
  return sent;
}

// Cuts the open user streams of one side and returns how many. The listen keys stay live, so a
// client can reconnect with the key it has.
int BinanceImitation::dropUserStreams(bool futures, bool withCloseFrame) {
  int dropped = 0;
  for (const auto& [index, stream] : userStreams_) {
    const auto connection = connections_.find(index);
    if (stream.first != futures || connection == connections_.end() || !connection->second.open) continue;
    // With a close frame the client learns that the server is going away; the other branch skips
    // that goodbye.
    if (withCloseFrame) sockets_.close(QWebSocketProtocol::CloseCodeGoingAway, {}, index);
    else sockets_.drop(index);
    ++dropped;
  }
  return dropped;
}

// The JSON is served as it is, without parsing, so a test can also supply a malformed or
// incomplete object.
void BinanceImitation::setApiRestrictions(const QByteArray& apiKey, QByteArray json) {
  apiRestrictions_[apiKey] = std::move(json);
}

// Replaces all rows of the key rather than merging them; an asset left out disappears from the
// next answer.
void BinanceImitation::setSpotBalances(const QByteArray& apiKey, QList<SpotBalance> rows) {
  spotBalances_[apiKey] = std::move(rows);
}

void BinanceImitation::setFuturesAssets(const QByteArray& apiKey, QList<FuturesAsset> rows) {
  futuresAssets_[apiKey] = std::move(rows);
}

// Decides whether a request belongs to this road; an empty optional leaves it to others. A path
// the test has scripted is left alone, so a script wins over the built-in answer.
std::optional<HttpAnswer> BinanceImitation::answerUserData(const RecordedRequest& request, BinanceMarket market) {
  if (signedScripts_.count({request.method, request.path}) > 0) return std::nullopt;
  // Taken for every method, so that listenKeyRequest can refuse the wrong ones with 405. The
  // account paths below are claimed for GET only.
  if (request.path == kSpotListenKeyPath || request.path == kFuturesListenKeyPath)
    return listenKeyRequest(request, market);
  const bool account = request.path == kRestrictionsPath || request.path == kSpotAccountPath ||
                       request.path == kFuturesAccountPath;
  if (account && request.method == "GET") return userAccountRequest(request, market);
  return std::nullopt;
}

// Handles POST, PUT and DELETE for a listen key. These calls need just the API key header, so no
// signature is verified here.
HttpAnswer BinanceImitation::listenKeyRequest(const RecordedRequest& request, BinanceMarket market) {
  ListenKeyCall call{request.method, market, request.query.queryItemValue(QStringLiteral("listenKey"))};
  // All returns go through this, so each call is logged whatever its outcome. It captures call by
  // reference, which lets POST fill in the issued key before the entry is stored.
  const auto record = [&](HttpAnswer answer) {
    listenKeyCalls_.append(call);
    return answer;
  };
  // Faults come before the key checks, so a planned failure strikes even a request without a valid
  // API key.
  for (qsizetype i = 0; i < listenKeyFaults_.size(); ++i) {
    ListenKeyFault& fault = listenKeyFaults_[i];
    if (fault.market != market || (!fault.method.isEmpty() && fault.method != request.method)) continue;
    // Copied first, because removing the entry leaves the fault reference dangling. A fault with
    // times 2 drops to 1 and stays, then drops to 0 and goes.
    HttpAnswer answer = fault.answer;
    if (--fault.times <= 0) listenKeyFaults_.removeAt(i);
    return record(std::move(answer));
  }
  const QByteArray apiKey = request.header("X-MBX-APIKEY");
  // A missing header and an unregistered key are told apart: -2014 for the first, -2015 for the
  // second.
  if (apiKey.isEmpty()) return record(error(401, -2014, QStringLiteral("API-key format invalid.")));
  if (keys_.count(apiKey) == 0)
    return record(error(401, -2015, QStringLiteral("Invalid API-key, IP, or permissions for action.")));

  // The key's live listen key of that market, which POST hands out again.
  QString current;
  // Ended keys are passed over, so a POST after a DELETE or an expiry finds nothing and issues a
  // fresh key.
  for (const QString& key : listenKeyOrder_) {
    const ListenKeyState& state = listenKeys_.at(key);
    if (state.live && state.market == market && state.apiKey == apiKey) current = key;
  }
  if (request.method == "POST") {
    if (current.isEmpty()) {
      // The number is padded with zeros to 60 places, so the first spot key is "lkS", 59 zeros and
      // a 1, 63 characters in all. Both markets share the counter, and the prefix shows which one
      // a key belongs to.
      current = (isFutures(market) ? QStringLiteral("lkF") : QStringLiteral("lkS")) +
                QStringLiteral("%1").arg(++listenKeySequence_, 60, 10, QLatin1Char('0'));
      listenKeyOrder_.append(current);
      listenKeys_[current] = ListenKeyState{apiKey, market, true};
    }
    call.listenKey = current;
    return record(HttpAnswer::json("{\"listenKey\":\"" + current.toUtf8() + "\"}"));
  }
  if (request.method != "PUT" && request.method != "DELETE") return record(HttpAnswer::of(405));
  // Futures may leave the key out: the API key's current one is meant.
  const QString named = call.listenKey.isEmpty() && isFutures(market) ? current : call.listenKey;
  if (named.isEmpty() && !isFutures(market)) return record(error(400, -1102, QStringLiteral(
      "Mandatory parameter 'listenKey' was not sent, was empty/malformed.")));
  const auto found = listenKeys_.find(named);
  // The key must be live and belong to this API key and this market; a futures key sent to the
  // spot path is refused like an unknown one.
  if (found == listenKeys_.end() || !found->second.live || found->second.apiKey != apiKey ||
      found->second.market != market)
    return record(unknownListenKey());
  // Only marks the key. Its open sockets stay connected and get no listenKeyExpired event.
  if (request.method == "DELETE") found->second.live = false;
  // A futures PUT echoes the key, which matters when the client left it out. A spot PUT and both
  // DELETEs answer with an empty object. PUT itself changes no stored state.
  if (request.method == "PUT" && isFutures(market))
    return record(HttpAnswer::json("{\"listenKey\":\"" + named.toUtf8() + "\"}"));
  return record(HttpAnswer::json("{}"));
}

// Answers the three signed account paths. The signature comes first, so an unverified request
// learns nothing of the stored data. Whatever is neither the restrictions nor the spot path is
// treated as the futures account, which holds because answerUserData lets no other path through.
HttpAnswer BinanceImitation::userAccountRequest(const RecordedRequest& request, BinanceMarket market) {
  if (auto failure = verifySigned(request, market)) return *failure;
  const QByteArray apiKey = request.header("X-MBX-APIKEY");
  const qint64 now = serverTime(market);
  if (request.path == kRestrictionsPath) {
    const auto found = apiRestrictions_.find(apiKey);
    // What the test has set wins over the closed default.
    if (found != apiRestrictions_.end()) return HttpAnswer::json(found->second);
    return HttpAnswer::json(compact(closedRestrictions(now)));
  }
  if (request.path == kSpotAccountPath) {
    QJsonArray balances;
    // A key without set balances gets an empty list, not an error.
    for (const SpotBalance& row : spotBalances_[apiKey]) {
      balances.append(QJsonObject{{QStringLiteral("asset"), row.asset},
                                  {QStringLiteral("free"), row.free},
                                  {QStringLiteral("locked"), row.locked}});
    }
    return HttpAnswer::json(compact(QJsonObject{{QStringLiteral("makerCommission"), 15},
                                                {QStringLiteral("takerCommission"), 15},
                                                {QStringLiteral("canTrade"), true},
                                                {QStringLiteral("canWithdraw"), true},
                                                {QStringLiteral("canDeposit"), true},
                                                {QStringLiteral("updateTime"), double(now)},
                                                {QStringLiteral("accountType"), QStringLiteral("SPOT")},
                                                {QStringLiteral("balances"), balances},
                                                {QStringLiteral("permissions"), QJsonArray{QStringLiteral("SPOT")}},
                                                {QStringLiteral("uid"), 354937868}}));
  }
  // Unrealized profit is fixed at zero, so the margin balance equals the wallet balance, and the
  // withdrawable amount equals the available one.
  QJsonArray assets;
  for (const FuturesAsset& row : futuresAssets_[apiKey]) {
    assets.append(QJsonObject{{QStringLiteral("asset"), row.asset},
                              {QStringLiteral("walletBalance"), row.walletBalance},
                              {QStringLiteral("unrealizedProfit"), QStringLiteral("0.00000000")},
                              {QStringLiteral("marginBalance"), row.walletBalance},
                              {QStringLiteral("availableBalance"), row.availableBalance},
                              {QStringLiteral("maxWithdrawAmount"), row.availableBalance},
                              {QStringLiteral("marginAvailable"), true},
                              {QStringLiteral("updateTime"), double(now)}});
  }
  return HttpAnswer::json(compact(QJsonObject{{QStringLiteral("feeTier"), 0},
                                              {QStringLiteral("canTrade"), true},
                                              {QStringLiteral("canDeposit"), true},
                                              {QStringLiteral("canWithdraw"), true},
                                              {QStringLiteral("updateTime"), 0},
                                              {QStringLiteral("multiAssetsMargin"), false},
                                              {QStringLiteral("assets"), assets},
                                              {QStringLiteral("positions"), QJsonArray()}}));
}

// Claims a socket for the user-data road and returns false when it belongs elsewhere. A futures
// path with an unknown key is still claimed and then closed, while a spot path with an unknown key
// is declined, because it may name a market stream.
bool BinanceImitation::acceptUserStream(int index, const QString& path) {
  const bool futures = path.startsWith(kFuturesUserPrefix);
  const QString listenKey = futures ? path.mid(kFuturesUserPrefix.size())
                                    : path.startsWith(kSpotUserPrefix) ? path.mid(kSpotUserPrefix.size()) : QString();
  const auto found = listenKeys_.find(listenKey);
  // A spot path that names no listen key is a market stream.
  if (!futures && found == listenKeys_.end()) return false;
  // Catches a bare "/private/ws/", which passes the test above although it names no key.
  if (listenKey.isEmpty()) return false;
  Connection connection;
  connection.market = futures ? BinanceMarket::UsdtFutures : BinanceMarket::Spot;
  // Both maps are filled before the key is judged, so a refused socket is registered like an
  // accepted one. Assigning replaces whatever an earlier socket with this index left behind.
  connections_[index] = connection;
  userStreams_[index] = {futures, listenKey};
  const BinanceMarket market = connection.market;
  // A key that has ended or belongs to the other market, such as a spot key on the futures path,
  // ends in a policy close. The result is still true, since the path was a user stream's.
  if (found == listenKeys_.end() || !found->second.live || found->second.market != market)
    sockets_.close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid listen key"), index);
  return true;
}

// The balance query exists on the futures socket alone; the same method name on spot is not an
// account method.
bool BinanceImitation::isAccountSocketMethod(BinanceMarket market, const QString& method) {
  return market == BinanceMarket::UsdtFutures && method == kBalanceMethod;
}

// Answers the balance query from the rows set with setFuturesAssets, so it agrees with the HTTP
// account. A key without rows gets an empty result, still with status 200.
void BinanceImitation::sendAccountSocketAnswer(int connection, const QJsonValue& id, const QByteArray& apiKey) {
  const qint64 now = serverTime(BinanceMarket::UsdtFutures);
  QJsonArray result;
  for (const FuturesAsset& row : futuresAssets_[apiKey]) {
    result.append(QJsonObject{{QStringLiteral("accountAlias"), QStringLiteral("SgsR")},
                              {QStringLiteral("asset"), row.asset},
                              {QStringLiteral("balance"), row.walletBalance},
                              {QStringLiteral("crossWalletBalance"), row.walletBalance},
                              {QStringLiteral("crossUnPnl"), QStringLiteral("0.00000000")},
                              {QStringLiteral("availableBalance"), row.availableBalance},
                              {QStringLiteral("maxWithdrawAmount"), row.availableBalance},
                              {QStringLiteral("marginAvailable"), true},
                              {QStringLiteral("updateTime"), double(now)}});
  }
  // The id goes back as the JSON value it came as, number or string, so the client can match the
  // answer to its request.
  const QJsonObject frame{{QStringLiteral("id"), id}, {QStringLiteral("status"), 200},
                          {QStringLiteral("result"), result}};
  sockets_.sendText(QString::fromUtf8(compact(frame)), connection);
}

}  // namespace kw::test
