// OkxService: the swap side over REST: positions, closed positions, open
// orders and history (plain and algo rows in one list), the two cancels and
// the algo take-profit/stop-loss amend.
#include "exchanges/okx/futures/okx_swap_orders.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/okx/modify/okx_order_writes.h"
#include "exchanges/okx/signing/okx_signed_http.h"
#include "exchanges/okx/futures/okx_swap_rows.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "services/settings/config_service.h"
#include "services/transport/http_failure.h"

#include <functional>

namespace kw {

namespace okx {

namespace {

QString trimmedText(const Value& value) { return value_readers::valueText(value).trimmed(); }

}  // namespace

QSet<QString> fetchedAlgoOrderIds(const Value& row) {
  QSet<QString> ids;
  for (const char* key : {"orderId", "clientOrderId", "algoId", "clientAlgoId", "ordId", "clOrdId", "algoClOrdId",
                          "attachAlgoClOrdId"}) {
    const QString id = trimmedText(row.get(QString::fromLatin1(key)));
    if (!id.isEmpty()) ids.insert(id);
  }
  return ids;
}

bool isSameFetchedAlgoOrder(const Value& existing, const Value& incoming) {
  const QString symbol = trimmedText(existing.get(QStringLiteral("symbol"))).toUpper();
  if (symbol.isEmpty() || symbol != trimmedText(incoming.get(QStringLiteral("symbol"))).toUpper()) return false;
  const QSet<QString> a = fetchedAlgoOrderIds(existing);
  const QSet<QString> b = fetchedAlgoOrderIds(incoming);
  return !a.isEmpty() && !b.isEmpty() && a.intersects(b);
}

void mergeFetchedAlgoRow(ValueList& rows, const Value& row) {
  for (Value& held : rows) {
    if (!isSameFetchedAlgoOrder(held, row)) continue;
    Value merged = held.shallowCopy();
    for (const auto& [key, value] : row.asMap()) merged.insert(key, value);
    held = std::move(merged);
    return;
  }
  rows.push_back(row);
}

double swapContractValue(const QString& instId) {
  const QStringList parts = instId.trimmed().toUpper().split(u'-');
  if (parts.size() < 2 || (parts[1] != u"USDT" && parts[1] != u"USDC")) return 0;
  const ConfigService* config = tryFind<ConfigService>();
  if (!config) return 0;
  const std::optional<Value> item = config->findSymbolCatalogItem(true, QStringLiteral("OKX"), instId);
  if (!item) return 0;
  const Value extra = ConfigService::parseSymbolExtra(item->value(QStringLiteral("extra")));
  const QString unit = trimmedText(extra.get(QStringLiteral("ctValCcy"))).toUpper();
  // A contract counted in anything but the base asset is not a base amount.
  if (!unit.isEmpty() && unit != parts[0]) return 0;
  return value_readers::positiveNumber(extra.get(QStringLiteral("ctVal"))).value_or(0);
}

bool isNoLongerOpenCode(const QString& sCode) {
  return sCode == u"51400" || sCode == u"51401" || sCode == u"51402";
}

}  // namespace okx

namespace {

const QString kPositionsPath = QStringLiteral("/api/v5/account/positions");
const QString kPositionHistoryPath = QStringLiteral("/api/v5/account/positions-history");
const QString kOpenOrdersPath = QStringLiteral("/api/v5/trade/orders-pending");
const QString kOrderHistoryPath = QStringLiteral("/api/v5/trade/orders-history");
const QString kOpenAlgoPath = QStringLiteral("/api/v5/trade/orders-algo-pending");
const QString kAlgoHistoryPath = QStringLiteral("/api/v5/trade/orders-algo-history");
const QString kCancelPath = QStringLiteral("/api/v5/trade/cancel-order");
const QString kCancelAlgosPath = QStringLiteral("/api/v5/trade/cancel-algos");
const QString kAmendAlgosPath = QStringLiteral("/api/v5/trade/amend-algos");

QString errorText() { return describeException(std::current_exception()); }

QString rawListText(const ValueList& rows) { return json::writeText(Value(rows)); }

ValueMap swapQuery(std::initializer_list<std::pair<QString, Value>> extra) {
  ValueMap query;
  query.insert({QStringLiteral("instType"), Value(QStringLiteral("SWAP"))});
  for (const auto& [key, value] : extra) query.insert({key, value});
  return query;
}

struct AlgoGroup {
  QString ordType;
  int tab;
};

QString sCodeOf(const Value& item) { return value_readers::valueText(item.get(QStringLiteral("sCode"))).trimmed(); }

QString okxFailedText(const char* key) {
  return tr(QString::fromLatin1(key), TranslationParams{{QStringLiteral("platform"), QStringLiteral("OKX")}});
}

Value failure(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

// The first present, non-null of the keys as text; "" when none is.
QString firstMessage(const Value& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value* found = map.find(QString::fromLatin1(key));
    if (found && !found->isNull()) return value_readers::valueText(*found);
  }
  return {};
}

// An amend's answer read: the accepted item with "success" true, else a
// failure with OKX's text.
Value amendAnswer(const Value& body) {
  const QString code = value_readers::valueText(body.get(QStringLiteral("code")));
  if (code != u"0") {
    QString message = firstMessage(body, {"msg", "message"});
    if (message.isEmpty()) message = okxFailedText("platform_modify_take_profit_stop_loss_failed");
    Value out = failure(message);
    out.insert(QStringLiteral("code"), code);
    return out;
  }
  const Value& data = body.get(QStringLiteral("data"));
  if (!data.isList() || data.size() == 0 || !data.at(0).isMap())
    return failure(okxFailedText("platform_modify_take_profit_stop_loss_empty_response"));
  Value item = data.at(0).shallowCopy();
  if (sCodeOf(item) == u"0") {
    item.insert(QStringLiteral("success"), true);
    return item;
  }
  QString message = firstMessage(item, {"sMsg", "msg"});
  if (message.isEmpty()) message = okxFailedText("platform_modify_take_profit_stop_loss_failed");
  item.insert(QStringLiteral("success"), false);
  item.insert(QStringLiteral("message"), message);
  return item;
}

}  // namespace

namespace okx {

QCoro::Task<bool> forEachListed(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret, QString path,
                                ValueMap query, CallContext context, QString errorPrefix,
                                std::function<void(const ValueList&)> onList,
                                std::function<void(const Value&)> each) {
  try {
    auto getting = okx::signedGet(apiKey, apiPassphrase, apiSecret, path, std::move(query), context);
    const HttpServiceResponse<Value> response = co_await std::move(getting);
    if (response.statusCode == 0) {
      debugPrint(errorPrefix + QStringLiteral("no answer"));
      co_return true;
    }
    const ValueList entries = okx::extractListFromResponse(response);
    if (onList) onList(entries);
    for (const Value& entry : entries) each(entry);
  } catch (const HttpFailure& failure) {
    debugPrint(errorPrefix + errorText());
    co_return failure.statusCode() <= 0;
  } catch (...) {
    debugPrint(errorPrefix + errorText());
    co_return true;
  }
  co_return false;
}

[[noreturn]] void failUnheard(const char* what) {
  throw Error(QStringLiteral("OKX ") + QString::fromLatin1(what) +
              QStringLiteral(": a request failed without an answer; the rows held stay"));
}

}  // namespace okx

namespace {

using okx::failUnheard;
using okx::forEachListed;

const ValueMap kLimitQuery = swapQuery({{QStringLiteral("limit"), QStringLiteral("100")}});

}  // namespace

QCoro::Task<ValueList> OkxService::fetchFuturesPositions(SecretText apiKey, SecretText apiPassphrase,
                                                         SecretText apiSecret, CallContext context) {
  ValueList rows;
  QCoro::Task<bool> fetching =
      forEachListed(apiKey, apiPassphrase, apiSecret, kPositionsPath, swapQuery({}), context,
                    QStringLiteral("OKX fetch positions error: "), {}, [&rows](const Value& entry) {
                      const QString instId = value_readers::valueText(entry.get(QStringLiteral("instId")));
                      rows.push_back(okx::mapFuturesPosition(entry, nullptr, okx::swapContractValue(instId)));
                    });
  if (co_await std::move(fetching)) failUnheard("fetch positions");
  ValueList open;
  for (Value& row : rows)
    if (okx::toDouble(row.get(QStringLiteral("qty"))) != 0) open.push_back(std::move(row));
  co_return open;
}

QCoro::Task<ValueList> OkxService::fetchFuturesPositionHistory(SecretText apiKey, SecretText apiPassphrase,
                                                               SecretText apiSecret, CallContext context) {
  ValueList rows;
  QCoro::Task<bool> fetching = forEachListed(
      apiKey, apiPassphrase, apiSecret, kPositionHistoryPath, kLimitQuery, context,
      QStringLiteral("OKX fetch position history error: "), {},
      [&rows](const Value& entry) { rows.push_back(okx::mapFuturesPositionHistory(entry)); });
  if (co_await std::move(fetching)) failUnheard("fetch position history");
  co_return rows;
}

QCoro::Task<ValueList> OkxService::fetchFuturesOpenOrders(SecretText apiKey, SecretText apiPassphrase,
                                                          SecretText apiSecret, CallContext context) {
  ValueList rows;
  QCoro::Task<bool> fetching = forEachListed(
      apiKey, apiPassphrase, apiSecret, kOpenOrdersPath, kLimitQuery, context,
      QStringLiteral("OKX fetch open orders error: "),
      [](const ValueList& entries) {
        debugPrint(QStringLiteral("[OKX][REST][open-orders][orders-pending][data] count=") +
                   QString::number(entries.size()) + QStringLiteral(" data=") + rawListText(entries));
      },
      [&rows](const Value& entry) { rows.push_back(okx::mapFuturesOrder(entry, false, false)); });
  const bool plainUnheard = co_await std::move(fetching);
  QCoro::Task<bool> algos = appendAlgoOrders(apiKey, apiPassphrase, apiSecret, QStringLiteral("fetch algo orders"),
                                             kOpenAlgoPath, rows, context);
  const bool algoUnheard = co_await std::move(algos);
  if (plainUnheard || algoUnheard) failUnheard("fetch open orders");
  co_return rows;
}

QCoro::Task<ValueList> OkxService::fetchFuturesOrderHistory(SecretText apiKey, SecretText apiPassphrase,
                                                            SecretText apiSecret, CallContext context) {
  ValueList rows;
  QCoro::Task<bool> fetching = forEachListed(
      apiKey, apiPassphrase, apiSecret, kOrderHistoryPath, kLimitQuery, context,
      QStringLiteral("OKX fetch order history error(instType=SWAP): "), {}, [&rows](const Value& entry) {
        Value row = okx::mapFuturesOrder(entry, false, false, true);
        row.insert(QStringLiteral("okxHistoryTypeTab"), 0);
        rows.push_back(std::move(row));
      });
  const bool plainUnheard = co_await std::move(fetching);
  QCoro::Task<bool> algos = appendAlgoOrders(apiKey, apiPassphrase, apiSecret, QStringLiteral("fetch algo history"),
                                             kAlgoHistoryPath, rows, context);
  const bool algoUnheard = co_await std::move(algos);
  if (plainUnheard || algoUnheard) failUnheard("fetch order history");
  // A triggered algo order ("effective") is finished: it stays.
  ValueList finished;
  finished.reserve(rows.size());
  for (Value& row : rows)
    if (okx::isFinishedHistoryStatus(row.get(QStringLiteral("status")))) finished.push_back(std::move(row));
  co_return finished;
}

QCoro::Task<bool> OkxService::appendAlgoOrders(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               QString label, QString path, ValueList& rows, CallContext context) {
  const bool history = path.contains(QLatin1String("orders-algo-history"));
  const std::vector<AlgoGroup> groups =
      history ? std::vector<AlgoGroup>{{QStringLiteral("trigger"), 2}, {QStringLiteral("conditional,oco"), 1}}
              : std::vector<AlgoGroup>{{QStringLiteral("conditional"), 1},
                                       {QStringLiteral("trigger"), 2},
                                       {QStringLiteral("oco"), 1},
                                       {QStringLiteral("move_order_stop"), 2}};
  const QStringList states = history ? QStringList{QStringLiteral("effective"), QStringLiteral("canceled"),
                                                   QStringLiteral("order_failed")}
                                     : QStringList{QString()};
  const QString tabKey = history ? QStringLiteral("okxHistoryTypeTab") : QStringLiteral("okxOpenOrderTypeTab");
  bool unheard = false;
  for (const AlgoGroup& group : groups) {
    for (const QString& state : states) {
      ValueMap query = swapQuery({{QStringLiteral("ordType"), group.ordType}, {QStringLiteral("limit"), QStringLiteral("100")}});
      if (!state.isEmpty()) query.insert({QStringLiteral("state"), Value(state)});
      std::function<void(const ValueList&)> onList;
      if (!history) {
        onList = [ordType = group.ordType](const ValueList& entries) {
          debugPrint(QStringLiteral("[OKX][REST][open-orders][orders-algo-pending][data] ordType=") + ordType +
                     QStringLiteral(" count=") + QString::number(entries.size()) + QStringLiteral(" data=") +
                     rawListText(entries));
        };
      }
      QCoro::Task<bool> fetching = forEachListed(
          apiKey, apiPassphrase, apiSecret, path, std::move(query), context,
          QStringLiteral("OKX ") + label + QStringLiteral(" error(ordType=") + group.ordType +
              (state.isEmpty() ? QString() : QStringLiteral(",state=") + state) + QStringLiteral("): "),
          std::move(onList), [&rows, &tabKey, history, tab = group.tab](const Value& entry) {
            Value row = okx::mapFuturesOrder(entry, true, true, history);
            row.insert(tabKey, tab);
            okx::mergeFetchedAlgoRow(rows, row);
          });
      if (co_await std::move(fetching)) unheard = true;
    }
  }
  co_return unheard;
}

namespace {

// The start of a body that names one order: "instId" (trimmed, upper-cased)
// and `idKey` with the id, else `clientKey` with the client id. None when
// the instrument or both ids are blank: nothing is to be sent.
std::optional<Value> orderNamingBody(const QString& symbol, const std::optional<QString>& id,
                                     const std::optional<QString>& clientId, const char* idKey,
                                     const char* clientKey) {
  const QString instId = symbol.trimmed().toUpper();
  const QString ownId = id.value_or(QString()).trimmed();
  const QString ownClientId = clientId.value_or(QString()).trimmed();
  if (instId.isEmpty() || (ownId.isEmpty() && ownClientId.isEmpty())) return std::nullopt;
  Value body = Value::object({{QStringLiteral("instId"), instId}});
  if (!ownId.isEmpty()) {
    body.insert(QString::fromLatin1(idKey), ownId);
  } else {
    body.insert(QString::fromLatin1(clientKey), ownClientId);
  }
  return body;
}

// The order a naming body names, for the look-up that settles its write.
okx::OkxOrderRef refOf(const Value& body, bool algo) {
  const auto field = [&body](const char* key) { return value_readers::valueText(body.get(QLatin1String(key))); };
  return {field("instId"), field(algo ? "algoId" : "ordId"), field(algo ? "algoClOrdId" : "clOrdId"), algo};
}

OrderAccount accountOf(const SecretText& apiKey, const SecretText& apiPassphrase, const SecretText& apiSecret) {
  return OrderAccount{QStringLiteral("OKX"), apiKey, apiSecret, apiPassphrase, QString()};
}

}  // namespace

QCoro::Task<Value> OkxService::cancelFuturesOrder(OkxSwapCancel cancel) {
  std::optional<Value> body = orderNamingBody(cancel.symbol, cancel.orderId, cancel.clientOrderId, "ordId", "clOrdId");
  if (!body) co_return Value::map();
  const OrderAccount account = accountOf(cancel.apiKey, cancel.apiPassphrase, cancel.apiSecret);
  QCoro::Task<Value> cancelling = okx::cancelOnRoad(account, refOf(*body, false), okx::restSend(account, *body, kCancelPath));
  co_return co_await std::move(cancelling);
}

QCoro::Task<Value> OkxService::cancelFuturesAlgoOrder(std::optional<QString> algoId, SecretText apiKey,
                                                      SecretText apiPassphrase, SecretText apiSecret,
                                                      std::optional<QString> clientAlgoId, QString symbol) {
  std::optional<Value> item = orderNamingBody(symbol, algoId, clientAlgoId, "algoId", "algoClOrdId");
  if (!item) co_return Value::map();
  const OrderAccount account = accountOf(apiKey, apiPassphrase, apiSecret);
  // cancel-algos takes a list of orders, even of one.
  QCoro::Task<Value> cancelling = okx::cancelOnRoad(account, refOf(*item, true),
                                                    okx::restSend(account, Value(ValueList{*item}), kCancelAlgosPath));
  co_return co_await std::move(cancelling);
}

QCoro::Task<Value> OkxService::amendFuturesAlgoOrder(std::optional<QString> algoId, SecretText apiKey,
                                                     SecretText apiPassphrase, SecretText apiSecret,
                                                     std::optional<QString> clientAlgoId,
                                                     std::optional<double> stopLoss, QString symbol,
                                                     std::optional<double> takeProfit) {
  std::optional<Value> named = orderNamingBody(symbol, algoId, clientAlgoId, "algoId", "algoClOrdId");
  if (!named || (!takeProfit && !stopLoss)) co_return Value::map();
  // A price below 0 (or none at all) is a mistake, never a removal: only an
  // explicit 0 removes a leg, as it does over the trade socket.
  if (takeProfit && !(*takeProfit >= 0)) co_return failure(tr(QStringLiteral("invalid_take_profit_price")));
  if (stopLoss && !(*stopLoss >= 0)) co_return failure(tr(QStringLiteral("invalid_stop_loss_price")));
  Value body = std::move(*named);
  const auto leg = [&body](const char* prefix, double price) {
    const QString p = QString::fromLatin1(prefix);
    body.insert(QStringLiteral("new") + p + QStringLiteral("TriggerPx"), okx::formatOkxNumber(price));
    // "-1": the leg stays a market order; a trigger of "0" removes the leg.
    body.insert(QStringLiteral("new") + p + QStringLiteral("OrdPx"), QStringLiteral("-1"));
    body.insert(QStringLiteral("new") + p + QStringLiteral("TriggerPxType"), QStringLiteral("last"));
  };
  if (takeProfit) leg("Tp", *takeProfit);
  if (stopLoss) leg("Sl", *stopLoss);
  debugPrint(QStringLiteral("[OKX][REST][amend-algos][send] body=") + json::writeText(body));
  const OrderAccount account = accountOf(apiKey, apiPassphrase, apiSecret);
  QCoro::Task<OrderResult> amending =
      okx::amendOnRoad(account, refOf(body, true), body, okx::restSend(account, body, kAmendAlgosPath), true,
                       okxFailedText("platform_modify_take_profit_stop_loss_failed"));
  const OrderResult result = co_await std::move(amending);
  debugPrint(QStringLiteral("[OKX][REST][amend-algos][resp] success=") +
             (result.success ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" data=") +
             (result.raw ? json::writeText(*result.raw) : QStringLiteral("null")));
  // OKX's answer is read as it came; a row the look-up found is the amend done.
  if (result.raw && result.raw->isMap() && result.raw->contains(QStringLiteral("code"))) co_return amendAnswer(*result.raw);
  if (result.success) {
    Value row = result.raw ? result.raw->shallowCopy() : Value::map();
    row.insert(QStringLiteral("success"), true);
    co_return row;
  }
  co_return failure(result.message.value_or(QString()));
}

QCoro::Task<Value> OkxService::amendAlgoOrder(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                              std::optional<QString> algoId, std::optional<QString> algoClOrdId,
                                              std::optional<double> stopLoss, QString symbol,
                                              std::optional<double> takeProfit) {
  QCoro::Task<Value> amend =
      amendFuturesAlgoOrder(algoId, apiKey, apiPassphrase, apiSecret, algoClOrdId, stopLoss, symbol, takeProfit);
  co_return co_await std::move(amend);
}

}  // namespace kw
