#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bitget/futures/bitget_futures_rows.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/transport/http_failure.h"

#include <array>
#include <cmath>
#include <map>

namespace kw {

namespace {

using exchange_shared::firstPresent;
using value_readers::valueText;

constexpr qint64 kHistoryWindowMs = 604'800'000;  // seven days

struct Keys {
  SecretText apiKey, apiPassphrase, apiSecret;
};

// One signed GET's records; a failure prints `line` and its error text and
// marks the fetch failed.
struct ListFetch {
  Keys keys;
  bool failed = false;

  QCoro::Task<ValueList> get(QString path, ValueMap query, QString line) {
    try {
      auto getting = BitGetService::to().signedGet(keys.apiKey, keys.apiPassphrase, keys.apiSecret, path,
                                                   std::move(query));
      const HttpServiceResponse<Value> answer = co_await std::move(getting);
      const Value body = answer.data.value_or(Value());
      if (answer.statusCode == 0 || !body.isMap()) {
        failed = true;
        debugPrint(line + QStringLiteral("no answer"));
        co_return ValueList{};
      }
      if (!bitget::isOkResponse(body)) {
        failed = true;
        debugPrint(QStringLiteral("Bitget api error: ") + bitget::resolveApiError(body));
        co_return ValueList{};
      }
      co_return BitGetService::extractListFromResponse(body);
    } catch (const HttpFailure& failure) {
      failed = true;
      const Value body = failure.response() ? GeneralUtils::decodeErrorBody(failure.response()->data.value_or(Value()))
                                            : Value();
      const QString message = body.isNull() ? QString::fromUtf8(failure.what()) : valueText(body);
      debugPrint(line + (failure.statusCode() ? QStringLiteral("HTTP %1 %2").arg(failure.statusCode()).arg(message)
                                              : message));
    } catch (...) {
      failed = true;
      debugPrint(line + describeException(std::current_exception()));
    }
    co_return ValueList{};
  }
  // A fetch with a failed request fails: the rows shown stay.
  void finish(const char* what) const {
    if (failed) throw Error(QStringLiteral("Bitget %1: a request failed").arg(QLatin1String(what)));
  }
};

// The seven days up to now as (startTime, endTime) texts, one for a fetch.
std::pair<QString, QString> historyWindow() {
  const qint64 end = clock().nowMs();
  return {QString::number(end - kHistoryWindowMs), QString::number(end)};
}

const char* const kPlanTypes[] = {"normal_plan", "profit_loss"};

ValueMap query(std::initializer_list<std::pair<const char*, QString>> fields) {
  ValueMap out;
  for (const auto& [key, value] : fields) out[QString::fromLatin1(key)] = Value(value);
  return out;
}

Value field(const Value& record, const char* key) { return record.value(QString::fromLatin1(key)); }

double firstPositive(const Value& record, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (const double x = bitget::toDouble(field(record, key)); x > 0) return x;
  }
  return 0;
}

qint64 firstPositiveTime(const Value& record, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (const qint64 t = bitget::toInt(field(record, key)); t > 0) return t;
  }
  return 0;
}

double presentNumber(const Value& record, std::initializer_list<const char*> keys) {
  return bitget::toDouble(firstPresent(record, keys));
}

// The ratio the record reports, in percent; none when it reports none.
std::optional<double> reportedPnlRatio(const Value& record) {
  for (const char* key : {"netProfitRate", "net_profit_rate", "profitRate", "pnlRate", "roe", "returnRate",
                          "yieldRate", "pnlRatio"}) {
    const Value value = field(record, key);
    if (value.isNull()) continue;
    const QString text = valueText(value).trimmed();
    if (text.isEmpty() || text == u"--") continue;
    const bool percent = text.contains(u'%');
    const double v = bitget::toDouble(Value(QString(text).remove(u'%')));
    if (v == 0) continue;
    return !percent && QLatin1String(key) != QLatin1String("pnlRatio") && std::abs(v) <= 1 ? v * 100 : v;
  }
  return std::nullopt;
}

QString historyMarginCoin(const Value& record, const QString& productType, const QString& symbol) {
  const QString coin = valueText(firstPresent(record, {"marginCoin", "settleCoin", "quoteCoin", "marginAsset"}))
                           .trimmed()
                           .toUpper();
  if (!coin.isEmpty()) return coin;
  const QString s = symbol.toUpper();
  if (s.contains(u"USDC")) return QStringLiteral("USDC");
  if (s.contains(u"USDT")) return QStringLiteral("USDT");
  if (s.contains(u"USD")) return QStringLiteral("USD");
  const QString type = productType.toUpper();
  if (type.contains(u"USDC")) return QStringLiteral("USDC");
  if (type.contains(u"USDT")) return QStringLiteral("USDT");
  return {};
}

double historyMargin(double leverage, double reported, double notional) {
  if (reported > 0) {
    if (!(notional > 0) || !(leverage > 0)) return reported;
    const double fromLeverage = notional / leverage;
    return std::abs(reported - notional) <= 0.02 * notional && fromLeverage > 0 ? fromLeverage : reported;
  }
  return notional > 0 && leverage > 0 ? notional / leverage : 0;
}

QString historyStatusLabel(const Value& record, qint64 closeTime, double netProfit, double qty) {
  const QString status =
      valueText(firstPresent(record, {"status", "state", "positionStatus", "holdStatus"})).trimmed().toUpper();
  const QString closed = QStringLiteral("fully_closed_label");
  const QString open = QStringLiteral("not_closed_position_label");
  if (status.contains(u"CLOSE") || status.contains(u"DONE") || status.contains(u"FINISH") || status == u"3" ||
      status == u"4") {
    return tr(closed);
  }
  if (status.contains(u"OPEN") || status.contains(u"HOLD")) return tr(open);
  return tr(closeTime > 0 || qty > 0 || netProfit != 0 ? closed : open);
}

QCoro::Task<Value> accountLeverageConfig(Keys keys, QString symbol, QString marginCoin, QString productType) {
  ValueMap q = query({{"symbol", symbol}, {"productType", productType}});
  if (!marginCoin.isEmpty()) q[QStringLiteral("marginCoin")] = Value(marginCoin);
  try {
    auto getting = BitGetService::to().signedGet(keys.apiKey, keys.apiPassphrase, keys.apiSecret,
                                                 QStringLiteral("/api/v2/mix/account/account"), std::move(q));
    const HttpServiceResponse<Value> answer = co_await std::move(getting);
    const Value body = answer.data.value_or(Value());
    if (answer.statusCode == 0 || !bitget::isOkResponse(body)) co_return Value();
    const Value data = body.value(QStringLiteral("data"));
    if (data.isMap()) co_return data.shallowCopy();
    if (data.isList() && data.at(0).isMap()) co_return data.at(0).shallowCopy();
  } catch (...) {
    debugPrint(QStringLiteral("Bitget fetch account leverage error(%1): %2")
                   .arg(symbol, describeException(std::current_exception())));
  }
  co_return Value();
}

}  // namespace

QString BitGetService::buildContractTag(const QString& symbol) {
  return tr(GeneralUtils::resolveIsPerpetual(Value(symbol)) ? QStringLiteral("perpetual")
                                                           : QStringLiteral("delivery_label"));
}

ValueList BitGetService::extractListFromResponse(const Value& answer) {
  const auto maps = [](const Value& list) {
    ValueList out;
    for (const Value& row : list.asList()) {
      if (row.isMap()) out.push_back(row.shallowCopy());
    }
    return out;
  };
  const Value data = answer.value(QStringLiteral("data"));
  if (data.isList()) return maps(data);
  if (!data.isMap()) return {};
  const Value inner = firstPresent(data, {"entrustedList", "orderList", "list", "data"});
  return inner.isList() ? maps(inner) : ValueList{};
}

double BitGetService::pickAccountLeverage(const Value& config, const QString& positionSide,
                                          const QString& marginMode) {
  const double cross =
      firstPositive(config, {"crossedMarginLeverage", "crossMarginLeverage", "crossedLeverage", "crossLeverage"});
  const double longs =
      firstPositive(config, {"isolatedLongLever", "isolatedLongLeverage", "fixedLongLeverage", "longLeverage"});
  const double shorts =
      firstPositive(config, {"isolatedShortLever", "isolatedShortLeverage", "fixedShortLeverage", "shortLeverage"});
  const double general = firstPositive(config, {"leverage", "lever"});
  const QString mode = marginMode.trimmed().toUpper();
  const QString side = positionSide.trimmed().toUpper();
  const bool isolated = mode.contains(u"ISOLATED") || mode.contains(u"FIXED");
  std::array<double, 4> order{general, cross, longs, shorts};
  if (mode.contains(u"CROSS")) order = {cross, general, longs, shorts};
  else if (isolated && side == u"LONG") order = {longs, general, cross, shorts};
  else if (isolated && side == u"SHORT") order = {shorts, general, cross, longs};
  else if (side == u"LONG") order = {longs, cross, general, shorts};
  else if (side == u"SHORT") order = {shorts, cross, general, longs};
  for (const double x : order) {
    if (x > 0) return x;
  }
  return 0;
}

QCoro::Task<Value> BitGetService::mapFuturesPositionHistory(Value record, QString productType,
                                                           LeverageLookUp leverageOf) {
  QString side = valueText(firstPresent(record, {"holdSide", "posSide", "positionSide", "tradeSide", "side"}))
                     .trimmed()
                     .toUpper();
  if (side == u"BUY") side = QStringLiteral("LONG");
  if (side == u"SELL") side = QStringLiteral("SHORT");
  const QString marginMode = valueText(firstPresent(record, {"marginMode", "margin_mode", "marginType", "posMode", "tradeMode"}));
  const QString symbol = valueText(firstPresent(record, {"symbol", "instId"}));
  const QString marginCoin = historyMarginCoin(record, productType, symbol);

  const double qty = firstPositive(record, {"close_total_pos", "closeTotalPos", "closedPos", "closePos", "close_size",
                                            "closeSize", "closedSize", "close_volume", "closeVolume", "closeQty",
                                            "closedQty", "size", "qty", "total"});
  const double openAvg = firstPositive(record, {"open_price_avg", "openPriceAvg", "avgOpenPrice", "openAvgPrice",
                                                "avgEntryPrice", "avg_entry_price", "openAvgPx", "entryPrice", "openPrice"});
  const double closeAvg = firstPositive(
      record, {"close_price_avg", "closePriceAvg", "avgClosePrice", "closeAvgPrice", "avgExitPrice", "avg_exit_price",
               "closeAvgPx", "exitAvgPrice", "closePx", "closePrice", "exitPrice"});
  double net = presentNumber(record, {"netProfit", "net_profit", "profitNet"});
  if (net == 0) {
    const double realized = presentNumber(record, {"realizedPnl", "realized_pnl", "pnl", "profit", "closedPnl"});
    if (realized != 0) {
      net = realized - presentNumber(record, {"openFee", "open_fee", "openFeeTotal"}) -
            presentNumber(record, {"closeFee", "close_fee", "closeFeeTotal"}) +
            presentNumber(record, {"totalFunding", "fundingFee", "funding_fee", "fundFee"});
    }
  }
  double notional = firstPositive(record, {"close_notional", "closeNotional", "close_amount", "closeAmount",
                                           "closeValue", "closePositionValue", "positionValue", "openNotional",
                                           "openAmount", "openValue", "notional"});
  if (!(notional > 0)) notional = openAvg * qty;
  const double reportedMargin =
      firstPositive(record, {"marginSize", "margin_size", "holdMargin", "hold_margin", "margin", "positionMargin",
                             "position_margin", "initialMargin", "initial_margin", "openMargin"});
  const std::optional<double> reportedRatio = reportedPnlRatio(record);
  double leverage = firstPositive(record, {"leverage", "lever", "realLeverage", "openLeverage", "closeLeverage",
                                           "positionLeverage", "crossedMarginLeverage", "isolatedLongLever",
                                           "isolatedShortLever", "longLeverage", "shortLeverage"});
  if (leverage == 0 && !reportedRatio && notional > 0 && !symbol.trimmed().isEmpty() && leverageOf) {
    auto asking = leverageOf(symbol.trimmed().toUpper(), marginCoin, side, marginMode);
    leverage = co_await std::move(asking);
  }
  const double margin = historyMargin(leverage, reportedMargin, notional);
  const double ratio = reportedRatio ? *reportedRatio
                       : margin > 0  ? net / margin * 100
                       : notional > 0 ? net / notional * 100
                                      : 0.0;
  const qint64 openTime = firstPositiveTime(record, {"open_time", "openTime", "openTimestamp", "openDate", "ctime",
                                                     "cTime", "createTime", "createdTime", "createdAt"});
  const qint64 closeTime = firstPositiveTime(record, {"close_time", "closeTime", "closeTimestamp", "closeDate", "utime",
                                                      "uTime", "updateTime", "updatedTime", "updatedAt"});
  const Value orderId = firstPresent(record, {"orderId", "trackingNo", "positionId"});
  co_return Value::object({
      {QStringLiteral("symbol"), symbol},
      {QStringLiteral("productType"), productType},
      {QStringLiteral("marginCoin"), marginCoin},
      {QStringLiteral("settleCoin"), marginCoin},
      {QStringLiteral("side"), side == u"LONG"    ? QStringLiteral("BUY")
                               : side == u"SHORT" ? QStringLiteral("SELL")
                                                  : valueText(field(record, "side")).toUpper()},
      {QStringLiteral("qty"), qty},
      {QStringLiteral("openAvgPrice"), openAvg},
      {QStringLiteral("closePrice"), closeAvg},
      {QStringLiteral("unrealizedPnl"), net},
      {QStringLiteral("realizedPnl"), net},
      {QStringLiteral("pnlRatio"), ratio},
      {QStringLiteral("margin"), margin},
      {QStringLiteral("notional"), notional},
      {QStringLiteral("statusLabel"), historyStatusLabel(record, closeTime, net, qty)},
      {QStringLiteral("openTime"), openTime},
      {QStringLiteral("closeTime"), closeTime},
      {QStringLiteral("orderId"), orderId.isNull() ? Value(QString()) : orderId},
      {QStringLiteral("positionSide"), side},
      {QStringLiteral("leverage"), leverage},
      {QStringLiteral("marginType"), marginMode.trimmed().toUpper()},
  });
}

QCoro::Task<ValueList> BitGetService::fetchFuturesOpenOrders(SecretText apiKey, SecretText apiPassphrase,
                                                             SecretText apiSecret, CallContext) {
  ListFetch fetch{{apiKey, apiPassphrase, apiSecret}};
  ValueList rows;
  for (const QString& type : futuresProductTypes()) {
    auto getting = fetch.get(QStringLiteral("/api/v2/mix/order/orders-pending"), query({{"productType", type}}),
                             QStringLiteral("Bitget fetch open orders error(%1): ").arg(type));
    for (const Value& record : co_await std::move(getting)) rows.push_back(bitget::mapFuturesOrder(record, false, type));
  }
  for (const QString& type : {QStringLiteral("USDT-FUTURES"), QStringLiteral("USDC-FUTURES")}) {
    for (const char* plan : kPlanTypes) {
      const QString planType = QString::fromLatin1(plan);
      auto getting = fetch.get(QStringLiteral("/api/v2/mix/order/orders-plan-pending"),
                               query({{"productType", type}, {"planType", planType}, {"limit", QStringLiteral("100")}}),
                               QStringLiteral("Bitget fetch plan orders error(%1/%2): ").arg(type, planType));
      for (const Value& record : co_await std::move(getting)) rows.push_back(bitget::mapFuturesOrder(record, true, type));
    }
  }
  fetch.finish("open orders");
  co_return rows;
}

QCoro::Task<ValueList> BitGetService::fetchFuturesOrderHistory(SecretText apiKey, SecretText apiPassphrase,
                                                               SecretText apiSecret, CallContext) {
  ListFetch fetch{{apiKey, apiPassphrase, apiSecret}};
  const auto [startTime, endTime] = historyWindow();
  ValueList rows;
  for (const QString& type : futuresProductTypes()) {
    auto getting = fetch.get(QStringLiteral("/api/v2/mix/order/orders-history"),
                             query({{"productType", type}, {"startTime", startTime}, {"endTime", endTime},
                                    {"limit", QStringLiteral("50")}}),
                             QStringLiteral("Bitget fetch order history error(%1): ").arg(type));
    for (const Value& record : co_await std::move(getting)) rows.push_back(bitget::mapFuturesOrder(record, false, type));
  }
  for (const QString& type : futuresProductTypes()) {
    for (const char* plan : kPlanTypes) {
      const QString planType = QString::fromLatin1(plan);
      auto getting = fetch.get(QStringLiteral("/api/v2/mix/order/orders-plan-history"),
                               query({{"productType", type}, {"planType", planType}, {"startTime", startTime},
                                      {"endTime", endTime}, {"limit", QStringLiteral("50")}}),
                               QStringLiteral("Bitget fetch plan history error(%1/%2): ").arg(type, planType));
      for (const Value& record : co_await std::move(getting)) rows.push_back(bitget::mapFuturesOrder(record, true, type));
    }
  }
  fetch.finish("order history");
  ValueList kept;
  for (const Value& row : rows) {
    if (valueText(row.value(QStringLiteral("status"))).toUpper() != u"NEW") kept.push_back(row);
  }
  co_return kept;
}

QCoro::Task<ValueList> BitGetService::fetchFuturesPositions(SecretText apiKey, SecretText apiPassphrase,
                                                            SecretText apiSecret, CallContext) {
  ListFetch fetch{{apiKey, apiPassphrase, apiSecret}};
  ValueList rows;
  for (const QString& type : futuresProductTypes()) {
    ValueMap q = query({{"productType", type}});
    if (type == u"USDT-FUTURES") q[QStringLiteral("marginCoin")] = Value(QStringLiteral("USDT"));
    if (type == u"USDC-FUTURES") q[QStringLiteral("marginCoin")] = Value(QStringLiteral("USDC"));
    auto getting = fetch.get(QStringLiteral("/api/v2/mix/position/all-position"), std::move(q),
                             QStringLiteral("Bitget fetch positions error(%1): ").arg(type));
    for (const Value& record : co_await std::move(getting)) {
      const Value row = bitget::mapFuturesPosition(record);
      if (bitget::toDouble(row.value(QStringLiteral("qty"))) != 0) rows.push_back(row);
    }
  }
  fetch.finish("positions");
  co_return rows;
}

QCoro::Task<ValueList> BitGetService::fetchFuturesPositionHistory(SecretText apiKey, SecretText apiPassphrase,
                                                                  SecretText apiSecret, CallContext) {
  ListFetch fetch{{apiKey, apiPassphrase, apiSecret}};
  const auto [startTime, endTime] = historyWindow();
  const Keys keys{apiKey, apiPassphrase, apiSecret};
  ValueList rows;
  for (const QString& type : futuresProductTypes()) {
    auto getting = fetch.get(QStringLiteral("/api/v2/mix/position/history-position"),
                             query({{"productType", type}, {"startTime", startTime}, {"endTime", endTime},
                                    {"limit", QStringLiteral("50")}}),
                             QStringLiteral("Bitget fetch position history error(%1): ").arg(type));
    const ValueList records = co_await std::move(getting);
    // One configuration per product type, symbol and margin coin.
    auto configs = std::make_shared<std::map<QString, Value>>();
    LeverageLookUp leverageOf = [keys, type, configs](QString symbol, QString marginCoin, QString positionSide,
                                                      QString marginMode) -> QCoro::Task<double> {
      const QString key = type + u'|' + symbol + u'|' + (marginCoin.isEmpty() ? QStringLiteral("-") : marginCoin);
      if (!configs->contains(key)) {
        auto asking = accountLeverageConfig(keys, symbol, marginCoin, type);
        (*configs)[key] = co_await std::move(asking);
      }
      const Value config = configs->at(key);
      co_return config.isMap() && config.size() > 0 ? pickAccountLeverage(config, positionSide, marginMode) : 0.0;
    };
    for (const Value& record : records) {
      auto mapping = mapFuturesPositionHistory(record, type, leverageOf);
      rows.push_back(co_await std::move(mapping));
    }
  }
  fetch.finish("position history");
  co_return rows;
}

}  // namespace kw
