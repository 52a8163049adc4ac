#include "exchanges/bybit/market/bybit_instrument_lists.h"

#include "common/utils/trade_platform.h"
#include "exchanges/bybit/market/bybit_futures_meta.h"
#include "exchanges/bybit/bybit_rest_test.h"
#include "exchanges/bybit/market/bybit_spot_meta.h"
#include "foundation/json_reader.h"
#include "services/order/futures_quantity_validation.h"
#include "services/platform/scoped_registrations.h"
#include "services/settings/config_service.h"
#include "trading/trade_lines/trade_line_tick.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

// Bybit's instrument lists as catalog rows: what the exchange's own readers
// and the venue-neutral ones read back from them, the trading states, the
// answers that give none, and the pages read over the imitation.
namespace kw::test {
namespace {

// The documentation's examples: an official and a pre-market perpetual, a
// coin-margined one and a USDC one (its mode by the settle coin).
const char* const kLinear = R"({"retCode":0,"retMsg":"OK","result":{"category":"linear","list":[
  {"symbol":"BTCUSDT","contractType":"LinearPerpetual","status":"Trading","baseCoin":"BTC","quoteCoin":"USDT",
   "launchTime":"1585526400000","deliveryTime":"0","deliveryFeeRate":"","priceScale":"2",
   "leverageFilter":{"minLeverage":"1","maxLeverage":"100.00","leverageStep":"0.01"},
   "priceFilter":{"minPrice":"0.10","maxPrice":"1999999.80","tickSize":"0.10"},
   "lotSizeFilter":{"maxOrderQty":"1190.000","minOrderQty":"0.001","qtyStep":"0.001","postOnlyMaxOrderQty":"1190.000",
                    "maxMktOrderQty":"500.000","minNotionalValue":"5"},
   "unifiedMarginTrade":true,"fundingInterval":480,"settleCoin":"USDT","copyTrading":"both",
   "upperFundingRate":"0.00375","lowerFundingRate":"-0.00375","isPreListing":false,"preListingInfo":null,
   "riskParameters":{"priceLimitRatioX":"0.01","priceLimitRatioY":"0.02"}},
  {"symbol":"BIOUSDT","contractType":"LinearPerpetual","status":"PreLaunch","baseCoin":"BIO","quoteCoin":"USDT",
   "priceScale":"4","leverageFilter":{"minLeverage":"1","maxLeverage":"5.00","leverageStep":"0.01"},
   "priceFilter":{"minPrice":"0.0001","maxPrice":"1999.9998","tickSize":"0.0001"},
   "lotSizeFilter":{"maxOrderQty":"70000","minOrderQty":"1","qtyStep":"1","minNotionalValue":"5"},
   "settleCoin":"USDT","isPreListing":true,"preListingInfo":{"curAuctionPhase":"CallAuction","phases":[]}},
  {"symbol":"BTCUSD","contractType":"InversePerpetual","status":"Trading","baseCoin":"BTC","quoteCoin":"USD",
   "priceScale":"2","leverageFilter":{"minLeverage":"1","maxLeverage":"100.00","leverageStep":"0.01"},
   "priceFilter":{"minPrice":"0.50","maxPrice":"999999.00","tickSize":"0.50"},
   "lotSizeFilter":{"maxOrderQty":"1000000","minOrderQty":"1","qtyStep":"1","minNotionalValue":""},"settleCoin":"BTC"},
  {"symbol":"BTCPERP","contractType":"LinearPerpetual","status":"Trading","baseCoin":"BTC","quoteCoin":"USDC",
   "priceScale":"1","priceFilter":{"tickSize":"0.5"},"lotSizeFilter":{"minOrderQty":"0.001","qtyStep":"0.001"},
   "settleCoin":"USDC"},
  {"symbol":" ","status":"Trading"},
  "not an instrument"
 ],"nextPageCursor":"first%3DBTCUSDT%26last%3DBTCPERP"},"retExtInfo":{},"time":1735809771618})";

const char* const kSpot = R"({"retCode":0,"retMsg":"OK","result":{"category":"spot","list":[
  {"symbol":"BTCUSDT","baseCoin":"BTC","quoteCoin":"USDT","innovation":"0","status":"Trading","marginTrading":"utaOnly",
   "stTag":"0","lotSizeFilter":{"basePrecision":"0.000001","quotePrecision":"0.00000001","minOrderQty":"0.000048",
   "maxOrderQty":"71.73956243","minOrderAmt":"1","maxOrderAmt":"2000000"},"priceFilter":{"tickSize":"0.01"},
   "riskParameters":{"priceLimitRatioX":"0.01","priceLimitRatioY":"0.02"}}
 ]},"retExtInfo":{},"time":1735809771618})";

Value parsed(const char* text) { return json::parse(QByteArray(text)).value; }

std::optional<Value> rowOf(const ValueList& rows, const char* symbol) {
  for (const Value& row : rows)
    if (row.value("symbol") == Value(symbol)) return row;
  return std::nullopt;
}

TEST(BybitInstrumentRowsTest, TheVenuesReadersReadTheRulesBackFromTheRows) {
  const std::optional<bybit::InstrumentPage> futures = bybit::futuresInstrumentRows(parsed(kLinear));
  const std::optional<bybit::InstrumentPage> spot = bybit::spotInstrumentRows(parsed(kSpot));
  ASSERT_TRUE(futures && spot);
  EXPECT_EQ(futures->rows.size(), 4u) << "entries without a symbol are skipped";
  EXPECT_EQ(futures->nextCursor, u"first%3DBTCUSDT%26last%3DBTCPERP");
  EXPECT_EQ(spot->nextCursor, u"");

  struct Case {
    const char* symbol;
    bool futures;
    const char* mode;
    const char* base;
    const char* quote;
    double tick, step, minQty;
    std::optional<double> contract;  // the coin-margined contract's value
    Value pricePlace, minTrade, maxLever;
  };
  const Case cases[] = {
      {"BTCUSDT", true, "USDT", "BTC", "USDT", 0.1, 0.001, 0.001, std::nullopt, 2, 5.0, 100.0},
      {"BIOUSDT", true, "USDT", "BIO", "USDT", 0.0001, 1, 1, std::nullopt, 4, 5.0, 5.0},
      {"BTCUSD", true, "COIN", "BTC", "USD", 0.5, 1, 1, 1.0, 2, Value(), 100.0},
      {"BTCPERP", true, "USDC", "BTC", "USDC", 0.5, 0.001, 0.001, std::nullopt, 1, Value(), Value()},
      // Spot's step is its base precision; its minimum the order value.
      {"BTCUSDT", false, "", "BTC", "USDT", 0.01, 0.000001, 0.000048, std::nullopt, 2, 1.0, Value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + (c.futures ? " futures" : " spot"));
    const std::optional<Value> found = rowOf(c.futures ? futures->rows : spot->rows, c.symbol);
    ASSERT_TRUE(found);
    const Value& row = *found;
    EXPECT_EQ(row.value("platform"), Value("ByBit"));
    EXPECT_EQ(row.value("type"), Value(c.futures ? "Futures" : "Spot"));
    EXPECT_EQ(row.value("mode"), Value(c.mode));
    EXPECT_EQ(row.value("prefix"), Value(c.base));
    EXPECT_EQ(row.value("quote_asset"), Value(c.quote));
    EXPECT_EQ(row.value("price_place"), c.pricePlace);
    EXPECT_EQ(row.value("min_trade"), c.minTrade);
    EXPECT_EQ(row.value("max_lever"), c.maxLever);
    EXPECT_EQ(TradeLineTick::ofRow(row), c.tick);
    if (c.futures) {
      const std::optional<bybit::BybitSymbolMeta> meta = bybit::symbolMetaFromRow(row);
      ASSERT_TRUE(meta);
      EXPECT_EQ(meta->tickSize, c.tick);
      EXPECT_EQ(meta->qtyStep, c.step);
      EXPECT_EQ(meta->minQty, c.minQty);
      EXPECT_EQ(meta->contractValue, c.contract);
      // Without a leverage filter the exchange's own maximum stands.
      if (!c.maxLever.isNull()) {
        EXPECT_EQ(TradePlatform::symbolMaxLever(row, QStringLiteral("ByBit")), qint64(c.maxLever.toDouble()));
      }
      // The quantity rule ByBitService's registration installs.
      test::ScopedRegistrations registrations;
      registrations.installQuantityRulesOf({ByBitService::platformRegistration()});
      // The order service's size check: one step under the minimum fails.
      const auto check = [&](double quantity) {
        return validateFuturesOrderQuantity({OrderTypeKind::limit, QStringLiteral("ByBit"), QString::fromLatin1(c.base),
                                             OrderQuantityUnit::base, QString::fromLatin1(c.quote), row, quantity,
                                             60000})
            .passed();
      };
      if (!c.contract) {
        EXPECT_TRUE(check(c.minQty));
        EXPECT_FALSE(check(c.minQty - c.step / 2));
      }
    } else {
      const bybit::SpotSymbolMeta meta = bybit::readSpotSymbolMeta(row);
      EXPECT_EQ(meta.tickSize, c.tick);
      EXPECT_EQ(meta.qtyStep, c.step);
      EXPECT_EQ(meta.minQty, c.minQty);
      EXPECT_EQ(meta.minNotional, c.minTrade.toDouble());
    }
  }
}

TEST(BybitInstrumentRowsTest, TheCatalogFindsTheRowsUnderTheFormsItsReadersAsk) {
  ConfigService config;
  config.futuresSymbolCatalog().assign(bybit::futuresInstrumentRows(parsed(kLinear))->rows);
  config.spotSymbolCatalog().assign(bybit::spotInstrumentRows(parsed(kSpot))->rows);
  const struct {
    bool futures;
    const char* symbol;
    QString mode;  // as the reader asks
    const char* found;  // nullptr: none
  } cases[] = {
      {true, "BTCUSDT", bybit::resolveModeForLookup(QStringLiteral("linear"), QStringLiteral("BTCUSDT")), "BTCUSDT"},
      {true, "BTCUSD", bybit::resolveModeForLookup(QStringLiteral("inverse"), QStringLiteral("BTCUSD")), "BTCUSD"},
      {true, "BTCUSDT", QStringLiteral("USDC"), nullptr},
      {true, "BTCPERP", QStringLiteral("USDC"), "BTCPERP"},
      {true, "btc-usdt-swap", QStringLiteral("USDT"), "BTCUSDT"},
      {false, "BTCUSDT", QString(), "BTCUSDT"},
      {false, "ETHUSDT", QString(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " " + c.mode.toStdString());
    const std::optional<Value> row =
        config.findSymbolCatalogItem(c.futures, QStringLiteral("ByBit"), QString::fromLatin1(c.symbol), c.mode);
    EXPECT_EQ(row ? row->value("symbol").toString() : QString(), c.found ? QString::fromLatin1(c.found) : QString());
  }
}

TEST(BybitInstrumentRowsTest, EachStatusGivesItsTradingStateAndTheRowKeepsTheRawOne) {
  const struct {
    const char* instrument;
    const QString& state;
  } cases[] = {
      {R"({"status":"Trading"})", symbol_trading_state::trading},
      {R"({})", symbol_trading_state::trading},
      {R"({"status":"PreLaunch","preListingInfo":{"curAuctionPhase":"CallAuction"}})", symbol_trading_state::prelaunch},
      {R"({"status":"PreLaunch","preListingInfo":{"curAuctionPhase":"CrossMatching"}})", symbol_trading_state::prelaunch},
      {R"({"status":"PreLaunch","preListingInfo":null})", symbol_trading_state::prelaunch},
      {R"({"status":"PreLaunch","preListingInfo":{"curAuctionPhase":"ContinuousTrading"}})",
       symbol_trading_state::trading},
      {R"({"status":"Delivering"})", symbol_trading_state::halted},
      {R"({"status":"Settling"})", symbol_trading_state::halted},
      {R"({"status":"Closed"})", symbol_trading_state::delisted},
      {R"({"status":"SomethingNew"})", symbol_trading_state::trading},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instrument);
    EXPECT_EQ(bybit::instrumentTradingState(parsed(c.instrument)), c.state);
  }
  const Value pre = *rowOf(bybit::futuresInstrumentRows(parsed(kLinear))->rows, "BIOUSDT");
  EXPECT_EQ(pre.value("extra").value("tradingState"), Value(symbol_trading_state::prelaunch));
  EXPECT_EQ(pre.value("extra").value("status"), Value("PreLaunch"));
}

TEST(BybitInstrumentRowsTest, AnAnswerThatIsNoSuccessGivesNone) {
  const char* const cases[] = {
      R"([1,2])",
      R"("OK")",
      R"({"retCode":10001,"retMsg":"params error","result":{"list":[{"symbol":"BTCUSDT"}]}})",
      R"({"retCode":"10006","result":{"list":[]}})",
      R"({"retMsg":"OK","result":{"list":[]}})",
      R"({"retCode":0,"result":{}})",
      R"({"retCode":0,"result":{"list":{"symbol":"BTCUSDT"}}})",
      R"({"retCode":0,"result":null})",
  };
  for (const char* answer : cases) {
    SCOPED_TRACE(answer);
    EXPECT_FALSE(bybit::spotInstrumentRows(parsed(answer)));
    EXPECT_FALSE(bybit::futuresInstrumentRows(parsed(answer)));
  }
}

class BybitInstrumentListsTest : public BybitRestTest {
 protected:
  QStringList askedQueries() {
    QStringList out;
    for (const RecordedRequest& request : bybit.http().requestsTo(QStringLiteral("/v5/market/instruments-info")))
      out.append(request.query.toString());
    out.sort();
    return out;
  }
  static QStringList symbolsOf(const std::optional<ValueList>& rows) {
    QStringList out;
    for (const Value& row : rows.value_or(ValueList())) out.append(row.value("symbol").toString());
    return out;
  }
};

TEST_F(BybitInstrumentListsTest, EveryPageOfEveryListIsReadAndTheStatesComeWithThem) {
  // More linear contracts than one page holds.
  QList<BybitInstrument> linear = BybitImitation::sampleInstruments(BybitCategory::Linear);
  for (int i = 0; i < 1000; ++i) linear.append({QStringLiteral("C%1USDT").arg(i), "C", "USDT", "0.01", "1", "1", "9", "5"});
  bybit.setInstruments(BybitCategory::Linear, linear);
  bybit.setInstruments(BybitCategory::Inverse, BybitImitation::sampleInstruments(BybitCategory::Inverse));
  bybit.setInstruments(BybitCategory::Spot, BybitImitation::sampleInstruments(BybitCategory::Spot));

  const ExchangeSymbolRules rules = run(bybit::readSymbolRules());
  ASSERT_TRUE(rules.futures && rules.spot);
  EXPECT_EQ(rules.futures->size(), 1004u);
  const QStringList futures = symbolsOf(rules.futures);
  for (const char* symbol : {"BTCUSDT", "ETHUSDT", "C999USDT", "NEWUSDT", "BTCUSD"}) EXPECT_TRUE(futures.contains(symbol)) << symbol;
  EXPECT_EQ(symbolsOf(rules.spot), (QStringList{"BTCUSDT", "ETHUSDT"}));
  EXPECT_EQ(rowOf(*rules.futures, "NEWUSDT")->value("extra").value("tradingState"), Value(symbol_trading_state::prelaunch));
  EXPECT_EQ(rowOf(*rules.futures, "BTCUSD")->value("mode"), Value("COIN"));
  const QStringList asked = askedQueries();
  ASSERT_EQ(asked.size(), 5) << asked.join(u' ').toStdString();
  EXPECT_EQ(asked[0], u"category=inverse&limit=1000");
  EXPECT_EQ(asked[1], u"category=linear&limit=1000");
  EXPECT_TRUE(asked[2].startsWith(u"category=linear&limit=1000&cursor=")) << asked[2].toStdString();
  EXPECT_EQ(asked[3], u"category=linear&limit=1000&status=PreLaunch");
  EXPECT_EQ(asked[4], u"category=spot");
}

TEST_F(BybitInstrumentListsTest, AListThatCannotBeReadIsNoneAndSaysWhy) {
  bybit.setInstruments(BybitCategory::Linear, BybitImitation::sampleInstruments(BybitCategory::Linear));
  bybit.setInstruments(BybitCategory::Inverse, BybitImitation::sampleInstruments(BybitCategory::Inverse));
  bybit.setInstruments(BybitCategory::Spot, BybitImitation::sampleInstruments(BybitCategory::Spot));
  const struct {
    const char* name;
    HttpAnswer answer;
    const char* line;  // in the printed line
  } cases[] = {
      {"rate limited", BybitImitation::rateLimited(), "status 403"},
      {"not JSON", HttpAnswer::malformed(), "not a JSON object"},
      {"refused", BybitImitation::refusal(10001, QStringLiteral("params error: category")), "retCode 10001: params error"},
      {"no list", HttpAnswer::json(R"({"retCode":0,"retMsg":"OK","result":{"category":"spot"}})"), "no instrument list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    printed.clear();
    bybit.failNext(QStringLiteral("/v5/market/instruments-info"), c.answer);
    EXPECT_FALSE(run(bybit::readSpotSymbolRows()));
    EXPECT_NE(lineStarting(QStringLiteral("[Bybit][instruments] spot not read: ")).indexOf(QLatin1String(c.line)), -1)
        << printed.joined().toStdString();
    // One failing page of the contracts spoils the whole list.
    bybit.failNext(QStringLiteral("/v5/market/instruments-info"), c.answer);
    EXPECT_FALSE(run(bybit::readFuturesSymbolRows()));
  }
  // An empty list says nothing of the exchange's symbols.
  bybit.setInstruments(BybitCategory::Spot, {});
  EXPECT_FALSE(run(bybit::readSpotSymbolRows()));
  EXPECT_TRUE(run(bybit::readFuturesSymbolRows()));
}

}  // namespace
}  // namespace kw::test
