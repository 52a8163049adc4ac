// GET "exchangeInfo" of each market in the exchange's documented shape,
// built from the rules the order desk holds.
#include "support/binance/binance_imitation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kw::test {

namespace {

// The quote assets a symbol's name may end with, longest first.
const char* const kQuoteAssets[] = {"FDUSD", "USDT", "USDC", "BTC", "ETH", "BNB", "EUR", "TRY"};

std::pair<QString, QString> assetsOf(const QString& symbol) {
  for (const char* quote : kQuoteAssets) {
    const QLatin1String text(quote);
    if (symbol.size() > text.size() && symbol.endsWith(text)) return {symbol.chopped(text.size()), QString(text)};
  }
  return {symbol, QString()};
}

// A rule left empty is a filter value the exchange writes as zero: no limit.
QString orZero(const QString& value) { return value.isEmpty() ? QStringLiteral("0") : value; }

QJsonArray strings(std::initializer_list<const char*> items) {
  QJsonArray out;
  for (const char* item : items) out.append(QString::fromLatin1(item));
  return out;
}

QJsonArray filtersOf(const BinanceOrderRules& rules, bool spot) {
  const QString step = orZero(rules.stepSize);
  QJsonArray filters{
      QJsonObject{{"filterType", "PRICE_FILTER"}, {"minPrice", orZero(rules.tickSize)},
                  {"maxPrice", "1000000"}, {"tickSize", orZero(rules.tickSize)}},
      QJsonObject{{"filterType", "LOT_SIZE"}, {"minQty", step}, {"maxQty", "9000"}, {"stepSize", step}},
      QJsonObject{{"filterType", "MARKET_LOT_SIZE"}, {"minQty", "0"}, {"maxQty", "120"}, {"stepSize", step}},
  };
  if (!rules.minNotional.isEmpty()) {
    filters.append(spot ? QJsonObject{{"filterType", "NOTIONAL"}, {"minNotional", rules.minNotional},
                                      {"applyMinToMarket", true}, {"maxNotional", "9000000"},
                                      {"applyMaxToMarket", false}, {"avgPriceMins", 5}}
                        : QJsonObject{{"filterType", "MIN_NOTIONAL"}, {"notional", rules.minNotional}});
  }
  filters.append(spot ? QJsonObject{{"filterType", "MAX_NUM_ORDERS"}, {"maxNumOrders", 200}}
                      : QJsonObject{{"filterType", "MAX_NUM_ORDERS"}, {"limit", 200}});
  return filters;
}

QJsonObject spotSymbol(const QString& symbol, const BinanceOrderRules& rules, bool permissionSets) {
  const auto [base, quote] = assetsOf(symbol);
  return {{"symbol", symbol},
          {"status", rules.status},
          {"baseAsset", base},
          {"baseAssetPrecision", 8},
          {"quoteAsset", quote},
          {"quotePrecision", 8},
          {"quoteAssetPrecision", 8},
          {"baseCommissionPrecision", 8},
          {"quoteCommissionPrecision", 8},
          {"orderTypes", strings({"LIMIT", "LIMIT_MAKER", "MARKET", "STOP_LOSS", "STOP_LOSS_LIMIT", "TAKE_PROFIT",
                                  "TAKE_PROFIT_LIMIT"})},
          {"icebergAllowed", true},
          {"ocoAllowed", true},
          {"otoAllowed", true},
          {"quoteOrderQtyMarketAllowed", true},
          {"allowTrailingStop", true},
          {"cancelReplaceAllowed", true},
          {"amendAllowed", true},
          {"isSpotTradingAllowed", true},
          {"isMarginTradingAllowed", false},
          {"filters", filtersOf(rules, true)},
          {"permissions", QJsonArray()},
          {"permissionSets", permissionSets ? QJsonArray{strings({"SPOT", "MARGIN"})} : QJsonArray()},
          {"defaultSelfTradePreventionMode", "EXPIRE_MAKER"},
          {"allowedSelfTradePreventionModes", strings({"EXPIRE_TAKER", "EXPIRE_MAKER", "EXPIRE_BOTH"})}};
}

QJsonObject futuresSymbol(const QString& symbol, const BinanceOrderRules& rules) {
  const auto [base, quote] = assetsOf(symbol);
  return {{"symbol", symbol},
          {"pair", symbol},
          {"contractType", "PERPETUAL"},
          {"deliveryDate", 4133404800000.0},
          {"onboardDate", 1569398400000.0},
          {"status", rules.status},
          {"maintMarginPercent", "2.5000"},
          {"requiredMarginPercent", "5.0000"},
          {"baseAsset", base},
          {"quoteAsset", quote},
          {"marginAsset", quote},
          {"pricePrecision", 2},
          {"quantityPrecision", 3},
          {"baseAssetPrecision", 8},
          {"quotePrecision", 8},
          {"underlyingType", "COIN"},
          {"underlyingSubType", strings({"PoW"})},
          {"triggerProtect", "0.0500"},
          {"liquidationFee", "0.012500"},
          {"marketTakeBound", "0.05"},
          {"maxMoveOrderLimit", 10000},
          {"filters", filtersOf(rules, false)},
          {"orderTypes", strings({"LIMIT", "MARKET", "STOP", "STOP_MARKET", "TAKE_PROFIT", "TAKE_PROFIT_MARKET",
                                  "TRAILING_STOP_MARKET"})},
          {"timeInForce", strings({"GTC", "IOC", "FOK", "GTX", "GTD"})},
          {"permissionSets", strings({"GRID", "COPY"})}};
}

}  // namespace

HttpAnswer BinanceImitation::exchangeInfo(BinanceMarket market, const QUrlQuery& query) const {
  const bool spot = market == BinanceMarket::Spot;
  const bool permissionSets = query.queryItemValue(QStringLiteral("showPermissionSets")) != u"false";
  QJsonArray symbols;
  for (const auto& [symbol, rules] : desk_.rules(market))
    symbols.append(spot ? spotSymbol(symbol, rules, permissionSets) : futuresSymbol(symbol, rules));
  QJsonObject answer{{"timezone", "UTC"},
                     {"serverTime", double(serverTime(market))},
                     {"rateLimits", QJsonArray{QJsonObject{{"rateLimitType", "REQUEST_WEIGHT"},
                                                           {"interval", "MINUTE"},
                                                           {"intervalNum", 1},
                                                           {"limit", spot ? 6000 : 2400}}}},
                     {"exchangeFilters", QJsonArray()},
                     {"symbols", symbols}};
  if (!spot) {
    answer.insert(QStringLiteral("futuresType"), QStringLiteral("U_MARGINED"));
    answer.insert(QStringLiteral("assets"), QJsonArray{QJsonObject{{"asset", "USDT"}, {"marginAvailable", true},
                                                                   {"autoAssetExchange", "-10000"}}});
  }
  return HttpAnswer::json(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

}  // namespace kw::test
