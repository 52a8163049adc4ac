#include "exchanges/htx/futures/htx_swap_histories.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_open_orders.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/shared/answer_fields.h"

#include <QDateTime>

#include <cmath>
#include <initializer_list>

namespace kw::htx {

namespace {

using exchange_shared::firstPresent;
using value_readers::valueText;

QString textOf(const Value& map, std::initializer_list<const char*> keys) {
  return valueText(firstPresent(map, keys)).trimmed();
}

double firstPositive(const Value& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const double value = htx::toDouble(map.get(QLatin1String(key)));
    if (value > 0) return value;
  }
  return 0;
}

double firstNonZero(const Value& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const double value = htx::toDouble(map.get(QLatin1String(key)));
    if (value != 0 && std::isfinite(value)) return value;
  }
  return 0;
}

qint64 firstTime(const Value& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const qint64 value = normalizeTimestamp(map.get(QLatin1String(key)));
    if (value >= 1) return value;
  }
  return 0;
}

bool isMarginedCode(const QString& code) {
  const QString upper = code.toUpper();
  return upper.contains(u"-USDT") || upper.contains(u"-USDC");
}

qint64 fromEpoch(qint64 value) {
  if (value < 1) return 0;
  return value >= 100000000000LL ? value : value * 1000;
}

}  // namespace

QStringList triggerHistoryPaths() {
  QString open = kCrossTriggerOpenOrdersPath;
  return dedupNonEmptyStrings({open.replace(QStringLiteral("openorders"), QStringLiteral("hisorders")),
                               QStringLiteral("/linear-swap-api/v1/swap_cross_trigger_hisorders"),
                               QStringLiteral("/linear-swap-api/v1/swap_trigger_hisorders")});
}

QStringList tpSlHistoryPaths() {
  QString open = kCrossTpSlOpenOrdersPath;
  return dedupNonEmptyStrings({open.replace(QStringLiteral("openorders"), QStringLiteral("hisorders")),
                               QStringLiteral("/linear-swap-api/v1/swap_cross_tpsl_hisorders"),
                               QStringLiteral("/linear-swap-api/v1/swap_tpsl_hisorders")});
}

void ContractCodes::add(const QString& code) {
  const QString upper = code.trimmed().toUpper();
  if (upper.isEmpty() || !isMarginedCode(upper) || codes_.contains(upper)) return;
  codes_.append(upper);
}

ContractCodes chartContractCodes(const std::vector<Value>& chartSymbols) {
  ContractCodes codes;
  for (const Value& entry : chartSymbols) {
    const QString symbol = valueText(entry.get(QStringLiteral("symbol"))).trimmed();
    if (symbol.isEmpty()) continue;
    const QString mode = valueText(entry.get(QStringLiteral("mode"))).toUpper();
    const bool usdt = mode.contains(u"USDT") || mode.contains(u"USDC") || !mode.contains(u"COIN");
    codes.add(resolveContractCode(symbol, usdt));
  }
  return codes;
}

ContractCodes queryContractCodes(const std::vector<Value>& chartSymbols, const std::vector<QString>& quoteTabs) {
  ContractCodes codes = chartContractCodes(chartSymbols);
  for (const QString& tab : quoteTabs) {
    if (codes.size() >= kQueryCodeCap) break;
    const QString trimmed = tab.trimmed();
    if (trimmed.isEmpty()) continue;
    const QString upper = trimmed.toUpper();
    codes.add(resolveContractCode(trimmed, upper.contains(u"USDT") || upper.contains(u"USDC")));
  }
  return codes;
}

void addLiveCacheCodes(ContractCodes& codes, const std::vector<Value>& rows) {
  for (const Value& row : rows) {
    const QString platform = valueText(row.get(QStringLiteral("platform"))).toUpper();
    if (!platform.isEmpty() && platform != u"HTX") continue;
    const QString symbol = valueText(row.get(QStringLiteral("symbol")));
    if (symbol.trimmed().isEmpty()) continue;
    codes.add(resolveContractCode(symbol, true));
  }
}

ContractCodes contractCodesOfContractInfo(const Value& answer) {
  ContractCodes codes;
  for (const Value& record : extractList(answer, {"list", "rows", "data"}))
    codes.add(textOf(record, {"contract_code", "symbol"}));
  return codes;
}

void collectLeverage(const Value& node, LeverageMap& map) {
  if (node.isList()) {
    for (const Value& item : node.asList()) collectLeverage(item, map);
    return;
  }
  if (!node.isMap()) return;
  const QString code = textOf(node, {"contract_code", "contractCode", "contract", "symbol"}).toUpper();
  const double leverage = htx::toDouble(firstPresent(node, {"lever_rate", "leverRate", "leverage", "lever"}));
  if (!code.isEmpty() && leverage > 0) {
    map[code] = leverage;
    map[QString(code).remove(QLatin1Char('-'))] = leverage;
  }
  const Value details = firstPresent(node, {"contract_detail", "contractDetail", "details", "contracts"});
  if (!details.isNull()) collectLeverage(details, map);
}

qint64 normalizeTimestamp(const Value& value) {
  if (value.isNull()) return 0;
  // A number beyond an integer's range is no time.
  if (value.isNumber()) return fromEpoch(value_readers::toInt(value).value_or(0));
  const QString text = valueText(value).trimmed();
  if (text.isEmpty()) return 0;
  bool whole = false;
  const qint64 integer = text.toLongLong(&whole);
  if (whole) return fromEpoch(integer);
  bool real = false;
  const double number = text.toDouble(&real);
  if (real && number > 0 && number < 9.2e18) return fromEpoch(qint64(std::trunc(number)));
  QString iso = text;
  if (!iso.contains(QLatin1Char('T'))) {
    const qsizetype blank = iso.indexOf(QLatin1Char(' '));
    if (blank >= 0) iso[blank] = QLatin1Char('T');
  }
  const QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
  return at.isValid() ? at.toMSecsSinceEpoch() : 0;
}

QString matchResultOffset(const Value& fill) {
  const QString offset = valueText(fill.get(QStringLiteral("offset"))).trimmed().toUpper();
  if (offset == u"OPEN" || offset == u"CLOSE") return offset;
  const Value tradeType = firstPresent(fill, {"trade_type", "tradeType"});
  const qint64 code = htx::toInt(tradeType);
  if (code == 1 || code == 2) return QStringLiteral("OPEN");
  if (code >= 3 && code <= 6) return QStringLiteral("CLOSE");
  const QString text = valueText(tradeType).trimmed().toLower();
  if (text.contains(u"close")) return QStringLiteral("CLOSE");
  if (text.contains(u"open")) return QStringLiteral("OPEN");
  return {};
}

QString historyPositionSideLabel(const QString& direction, const QString& offset, const QString& positionSide) {
  if (positionSide == u"LONG") return QStringLiteral("BUY");
  if (positionSide == u"SHORT") return QStringLiteral("SELL");
  if (offset == u"CLOSE") {
    if (direction == u"SELL") return QStringLiteral("BUY");
    if (direction == u"BUY") return QStringLiteral("SELL");
  }
  return direction == u"BUY" || direction == u"SELL" ? direction : QString();
}

QString historyBaseAsset(const QString& code) {
  const QString upper = code.trimmed().toUpper();
  if (upper.isEmpty()) return {};
  if (upper.contains(QLatin1Char('-'))) {
    for (const QString& part : upper.split(QLatin1Char('-')))
      if (!part.trimmed().isEmpty()) return part.trimmed();
    return {};
  }
  const QString pair = GeneralUtils::normalizeSymbolPair(Value(upper));
  for (const char* quote : {"USDT", "USDC", "USD"}) {
    const QLatin1String suffix(quote);
    if (pair.endsWith(suffix) && pair.size() > suffix.size()) return pair.left(pair.size() - suffix.size());
  }
  return pair;
}

Value mapFuturesMatchResult(const Value& fill, const LeverageMap& leverageMap, double defaultLeverage,
                            double contractSize) {
  const QString code = textOf(fill, {"contract_code", "contract", "symbol"});
  const QString direction = textOf(fill, {"direction", "side"}).toUpper();
  const QString offset = matchResultOffset(fill);
  QString positionSide = textOf(fill, {"position_side", "positionSide", "pos_side", "posSide"}).toUpper();
  if (positionSide.isEmpty() || positionSide == u"BOTH") {
    if (offset == u"OPEN") positionSide = direction == u"BUY" ? QStringLiteral("LONG") : direction == u"SELL" ? QStringLiteral("SHORT") : positionSide;
    else if (offset == u"CLOSE") positionSide = direction == u"BUY" ? QStringLiteral("SHORT") : direction == u"SELL" ? QStringLiteral("LONG") : positionSide;
  }
  const QString side = historyPositionSideLabel(direction, offset, positionSide);
  const double contracts =
      firstPositive(fill, {"trade_volume", "tradeVolume", "trade_qty", "tradeQty", "match_volume", "matchVolume",
                           "filled_volume", "filledVolume", "close_volume", "closeVolume", "closed_volume",
                           "closedVolume", "volume", "qty", "amount"});
  const double tradePrice = firstPositive(fill, {"trade_price", "tradePrice", "match_price", "matchPrice", "price"});
  double openPrice = firstPositive(fill, {"open_price", "openPrice", "open_price_avg", "openPriceAvg", "avg_open_price",
                                          "avgOpenPrice", "open_avg_px", "openAvgPx", "entry_price", "entryPrice",
                                          "cost_open", "order_price", "orderPrice"});
  if (!(openPrice > 0)) openPrice = tradePrice;
  double closePrice = firstPositive(fill, {"close_price", "closePrice", "close_price_avg", "closePriceAvg",
                                           "avg_close_price", "avgClosePrice", "close_avg_px", "closeAvgPx",
                                           "exit_price", "exitPrice", "trade_avg_price", "tradeAvgPrice"});
  if (!(closePrice > 0)) closePrice = tradePrice;
  if (!(openPrice > 0) && closePrice > 0) openPrice = closePrice;
  if (!(closePrice > 0) && openPrice > 0) closePrice = openPrice;
  const double pnl = firstNonZero(fill, {"real_profit", "realProfit", "offset_profitloss", "offsetProfitLoss",
                                         "offset_profit_loss", "offsetProfitloss", "realized_pnl", "realizedPnl",
                                         "close_profit", "closeProfit", "profit", "pnl", "trade_profit", "tradeProfit",
                                         "closed_pnl", "closedPnl", "net_profit", "netProfit"});
  double leverage = firstPositive(fill, {"lever_rate", "leverRate", "leverage", "lever"});
  if (!(leverage > 0) && !leverageMap.empty()) {
    const QString upper = code.trimmed().toUpper();
    if (const auto found = leverageMap.find(upper); found != leverageMap.end()) {
      leverage = found->second;
    } else if (const auto bare = leverageMap.find(QString(upper).remove(QLatin1Char('-'))); bare != leverageMap.end()) {
      leverage = bare->second;
    }
  }
  if (!(leverage > 0) && defaultLeverage > 0) leverage = defaultLeverage;
  double quote = firstPositive(fill, {"trade_turnover", "tradeTurnover", "turnover", "trade_amount", "tradeAmount",
                                      "close_amount", "closeAmount", "notional"});
  double base = 0;
  if (contractSize > 0) {
    base = contractSize * contracts;
  } else if (quote > 0 && closePrice > 0) {
    base = quote / closePrice;
  }
  if (!(quote > 0) && base > 0) quote = closePrice > 0 ? base * closePrice : openPrice > 0 ? base * openPrice : quote;
  double margin = firstPositive(fill, {"margin", "position_margin", "positionMargin", "margin_balance", "marginBalance",
                                       "trade_margin", "tradeMargin", "close_margin", "closeMargin", "order_margin",
                                       "orderMargin"});
  if (!(margin > 0)) margin = quote > 0 && leverage > 0 ? quote / leverage : 0;
  double ratio = margin > 0 ? pnl / margin * 100 : 0;
  if (ratio == 0) {
    const double rate = firstNonZero(fill, {"profit_rate", "profitRate", "pnl_ratio", "pnlRatio", "return_rate",
                                            "returnRate", "yield_rate", "yieldRate", "roe"});
    if (rate != 0) {
      ratio = std::fabs(rate) <= 1 ? rate * 100 : rate;
    } else {
      ratio = quote > 0 ? pnl / quote * 100 : 0;
    }
  }
  qint64 openTime = firstTime(fill, {"open_time", "openTime", "open_date", "openDate", "created_at", "create_date",
                                     "createTime"});
  qint64 closeTime = firstTime(fill, {"close_time", "closeTime", "close_date", "closeDate", "trade_time", "tradeTime",
                                      "match_time", "matchTime", "finished_at", "finishedAt", "updated_at",
                                      "update_time", "updateTime"});
  if (openTime < 1 && closeTime > 0) openTime = closeTime;
  if (closeTime < 1 && openTime > 0) closeTime = openTime;
  const QString priceType = textOf(fill, {"order_price_type", "orderPriceType"}).isEmpty()
                                ? QStringLiteral("market")
                                : valueText(firstPresent(fill, {"order_price_type", "orderPriceType"})).toLower();
  QString marginAsset = textOf(fill, {"margin_asset", "marginAsset", "margin_coin", "marginCoin", "settle_coin",
                                      "settleCoin"})
                            .toUpper();
  if (marginAsset.isEmpty()) {
    const QString upper = code.toUpper();
    marginAsset = upper.contains(u"USDC") ? QStringLiteral("USDC") : upper.contains(u"USDT") ? QStringLiteral("USDT") : QString();
  }
  const bool inQuote = quote > 0 && !marginAsset.isEmpty();
  const double qty = inQuote ? quote : base > 0 ? base : contracts;

  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), code);
  row.insert(QStringLiteral("side"), side);
  row.insert(QStringLiteral("positionSide"), positionSide);
  row.insert(QStringLiteral("type"), priceType.toUpper());
  row.insert(QStringLiteral("typeLabel"), tr(priceType == u"limit" ? QStringLiteral("limit_label") : QStringLiteral("market_label")));
  row.insert(QStringLiteral("price"), tradePrice);
  row.insert(QStringLiteral("qty"), qty);
  row.insert(QStringLiteral("executedQty"), qty);
  row.insert(QStringLiteral("baseQty"), base);
  row.insert(QStringLiteral("contractQty"), contracts);
  row.insert(QStringLiteral("quoteQty"), quote);
  row.insert(QStringLiteral("baseAsset"), inQuote ? marginAsset : historyBaseAsset(code));
  row.insert(QStringLiteral("quantityUnit"), inQuote ? QStringLiteral("quote") : QStringLiteral("base"));
  row.insert(QStringLiteral("openAvgPrice"), openPrice);
  row.insert(QStringLiteral("closePrice"), closePrice);
  row.insert(QStringLiteral("unrealizedPnl"), pnl);
  row.insert(QStringLiteral("realizedPnl"), pnl);
  row.insert(QStringLiteral("pnlRatio"), ratio);
  row.insert(QStringLiteral("margin"), margin);
  row.insert(QStringLiteral("notional"), quote);
  row.insert(QStringLiteral("leverage"), leverage);
  row.insert(QStringLiteral("marginCoin"), marginAsset);
  row.insert(QStringLiteral("settleCoin"), marginAsset);
  row.insert(QStringLiteral("stopPrice"), 0.0);
  row.insert(QStringLiteral("takeProfitPrice"), 0.0);
  row.insert(QStringLiteral("stopLossPrice"), 0.0);
  row.insert(QStringLiteral("status"), QStringLiteral("CLOSED"));
  row.insert(QStringLiteral("statusLabel"), tr(QStringLiteral("fully_closed_label")));
  row.insert(QStringLiteral("openTime"), openTime);
  row.insert(QStringLiteral("closeTime"), closeTime);
  row.insert(QStringLiteral("time"), closeTime >= 1 ? closeTime : openTime);
  const Value orderId = firstPresent(fill, {"order_id", "order_id_str"});
  row.insert(QStringLiteral("orderId"), orderId.isNull() ? Value(QString()) : orderId);
  const Value clientId = fill.get(QStringLiteral("client_order_id"));
  row.insert(QStringLiteral("clientOrderId"), clientId.isNull() ? Value(QString()) : clientId);
  row.insert(QStringLiteral("reduceOnly"), true);
  row.insert(QStringLiteral("isAlgo"), false);
  row.insert(QStringLiteral("isPlan"), false);
  row.insert(QStringLiteral("marginType"), QStringLiteral("CROSS"));
  row.insert(QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(Value(code)));
  return row;
}

}  // namespace kw::htx
