#include "exchanges/bitget/market/bitget_instrument_lists.h"

#include "common/utils/trade_platform.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/spot/bitget_order_numbers.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "exchanges/bitget/spot/bitget_spot_orders.h"
#include "foundation/json_reader.h"
#include "services/order/futures_quantity_validation.h"
#include "services/platform/scoped_registrations.h"
#include "services/settings/config_service.h"
#include "trading/trade_lines/trade_line_tick.h"

#include <gtest/gtest.h>

// The mapping of Bitget's instrument lists into catalog rows, read back the
// way the catalog's readers read them: the catalog's own normalising first,
// then the order adapters, the trade lines, the lever check and the
// quantity check.
namespace kw {
namespace {

Value parsed(const QByteArray& text) { return json::parse(text).value; }

QByteArray envelope(const QByteArray& data) {
  return R"({"code":"00000","msg":"success","requestTime":1695808949356,"data":)" + data + "}";
}

// The documented example rows, with a second contract whose tick is five
// units of its last price decimal and one not trading.
const QByteArray kContracts = envelope(R"([
  {"symbol":"BTCUSDT","baseCoin":"BTC","quoteCoin":"USDT","buyLimitPriceRatio":"0.9","sellLimitPriceRatio":"0.9",
   "feeRateUpRatio":"0.1","makerFeeRate":"0.0004","takerFeeRate":"0.0006","openCostUpRatio":"0.1",
   "supportMarginCoins":["USDT"],"minTradeNum":"0.01","priceEndStep":"1","volumePlace":"2","pricePlace":"1",
   "sizeMultiplier":"0.01","symbolType":"perpetual","minTradeUSDT":"5","maxSymbolOrderNum":"999999",
   "maxProductOrderNum":"999999","maxPositionNum":"150","symbolStatus":"normal","offTime":"-1",
   "limitOpenTime":"-1","deliveryTime":"","deliveryStartTime":"","launchTime":"","fundInterval":"8",
   "minLever":"1","maxLever":"125","posLimit":"0.05","maintainTime":"1680165535278"},
  {"symbol":"ETHUSDT","baseCoin":"ETH","quoteCoin":"USDT","minTradeNum":"0.1","priceEndStep":"5",
   "volumePlace":"2","pricePlace":"2","sizeMultiplier":"0.01","minTradeUSDT":"5","symbolStatus":"normal",
   "minLever":"1","maxLever":"100"},
  {"symbol":"LUNAUSDT","baseCoin":"LUNA","quoteCoin":"USDT","minTradeNum":"1","priceEndStep":"1",
   "volumePlace":"0","pricePlace":"4","sizeMultiplier":"1","minTradeUSDT":"5","symbolStatus":"maintain",
   "minLever":"1","maxLever":"20"}])");

const QByteArray kSpotSymbols = envelope(R"([
  {"symbol":"BTCUSDT","baseCoin":"BTC","quoteCoin":"USDT","minTradeAmount":"0.0001","maxTradeAmount":"10000",
   "takerFeeRate":"0.001","makerFeeRate":"0.001","pricePrecision":"2","quantityPrecision":"6",
   "quotePrecision":"8","minTradeUSDT":"1","status":"online","buyLimitPriceRatio":"0.05",
   "sellLimitPriceRatio":"0.05","orderQuantity":"100","areaSymbol":"no"},
  {"symbol":"PEPEUSDT","baseCoin":"PEPE","quoteCoin":"USDT","minTradeAmount":"0","pricePrecision":"8",
   "quantityPrecision":"0","quotePrecision":"6","minTradeUSDT":"5","status":"gray"},
  {"symbol":"ETHBTC","baseCoin":"ETH","quoteCoin":"BTC","minTradeAmount":"0","pricePrecision":"6",
   "quantityPrecision":"4","quotePrecision":"8","minTradeUSDT":"5","status":"offline"}])");

// The rows as a catalog holds them, and the row its look-up finds for a
// symbol in a mode, as the order adapters ask ("USDT-FUTURES" for futures).
class Catalog {
 public:
  Catalog(const std::optional<ValueList>& rows, bool futures) : futures_(futures) {
    if (!rows) return;
    (futures ? config_.futuresSymbolCatalog() : config_.spotSymbolCatalog()).assign(std::vector<Value>(rows->begin(), rows->end()));
  }
  Value find(const char* symbol, const char* mode = "") const {
    return config_.findSymbolCatalogItem(futures_, QStringLiteral("Bitget"), QString::fromLatin1(symbol),
                                         QString::fromLatin1(mode))
        .value_or(Value());
  }

 private:
  ConfigService config_;
  bool futures_;
};

QString extraText(const Value& row, const char* key) {
  return ConfigService::parseSymbolExtra(row.value(QStringLiteral("extra"))).value(QLatin1String(key)).toString();
}

TEST(BitgetInstrumentLists, ContractRowsReadBackAsTheFuturesReadersTakeThem) {
  const Catalog catalog(bitget::contractRows(parsed(kContracts), QStringLiteral("USDT-FUTURES")), true);
  struct Case {
    const char* symbol;
    double tick;
    int priceScale;
    double sizeStep;
    int sizeScale;
    double minSize;
    qint64 maxLever;
    const char* state;
    double price, fitted;  // a price off the tick and where the adapter puts it
  };
  const Case cases[] = {
      {"BTCUSDT", 0.1, 1, 0.01, 2, 0.01, 125, "trading", 60000.19, 60000.1},
      {"ETHUSDT", 0.05, 2, 0.01, 2, 0.1, 100, "trading", 3000.129, 3000.10},
      {"LUNAUSDT", 0.0001, 4, 1, 0, 1, 20, "halted", 0.123456, 0.1234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const Value row = catalog.find(c.symbol, "USDT-FUTURES");
    ASSERT_TRUE(row.isMap());
    EXPECT_EQ(row.value(QStringLiteral("platform")), Value("Bitget"));
    EXPECT_EQ(row.value(QStringLiteral("type")), Value("Futures"));
    EXPECT_EQ(row.value(QStringLiteral("mode")), Value("USDT"));
    EXPECT_EQ(row.value(QStringLiteral("quote_asset")), Value("USDT"));
    EXPECT_EQ(row.value(QStringLiteral("min_trade")), Value(5.0));
    EXPECT_EQ(extraText(row, "tradingState"), QString::fromLatin1(c.state));

    const BitgetFuturesAdapter::ContractMeta meta = BitgetFuturesAdapter::contractMetaOfRow(row);
    EXPECT_DOUBLE_EQ(meta.priceStep.value_or(0), c.tick);
    EXPECT_EQ(meta.priceScale, c.priceScale);
    EXPECT_DOUBLE_EQ(meta.sizeStep.value_or(0), c.sizeStep);
    EXPECT_EQ(meta.sizeScale, c.sizeScale);
    EXPECT_DOUBLE_EQ(meta.minSize.value_or(0), c.minSize);
    EXPECT_NEAR(BitgetFuturesAdapter::quantizePrice(meta, c.price), c.fitted, 1e-9);
    EXPECT_DOUBLE_EQ(TradeLineTick::ofRow(row).value_or(0), c.tick);
    EXPECT_EQ(TradePlatform::symbolMaxLever(row, QStringLiteral("Bitget")), c.maxLever);

    // Half the minimum is refused before sending, naming the exchange's
    // figure where it is a whole number of steps.
    test::ScopedRegistrations registrations;
    registrations.installQuantityRulesOf({BitGetService::platformRegistration()});
    FuturesQuantityCheck check{OrderTypeKind::limit, QStringLiteral("Bitget"), QStringLiteral("X"),
                               OrderQuantityUnit::base, QStringLiteral("USDT"), row, c.minSize / 2, c.price};
    const FuturesQuantityValidationResult below = validateFuturesOrderQuantity(check);
    EXPECT_FALSE(below.passed());
    if (c.sizeStep < c.minSize) {
      EXPECT_DOUBLE_EQ(below.minBaseQuantity.value_or(0), c.minSize);
    }
    check.quantity = c.minSize;
    EXPECT_TRUE(validateFuturesOrderQuantity(check).passed());
  }
}

TEST(BitgetInstrumentLists, SpotRowsReadBackAsTheSpotReadersTakeThem) {
  const Catalog catalog(bitget::spotSymbolRows(parsed(kSpotSymbols)), false);
  struct Case {
    const char* symbol;
    double tick;
    int priceScale, sizeScale, quoteScale;
    Value minTrade;  // USDT's minimum value, only where USDT is the quote
    const char* state;
    double size;
    const char* sentSize;
  };
  const Case cases[] = {{"BTCUSDT", 0.01, 2, 6, 8, 1.0, "trading", 0.00123456789, "0.001234"},
                        {"PEPEUSDT", 0.00000001, 8, 0, 6, 5.0, "prelaunch", 1234.9, "1234"},
                        {"ETHBTC", 0.000001, 6, 4, 8, Value(), "delisted", 0.12345, "0.1234"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const Value row = catalog.find(c.symbol);
    ASSERT_TRUE(row.isMap());
    EXPECT_EQ(row.value(QStringLiteral("type")), Value("Spot"));
    EXPECT_EQ(row.value(QStringLiteral("mode")), Value(""));
    EXPECT_EQ(row.value(QStringLiteral("min_trade")), c.minTrade);
    EXPECT_EQ(row.value(QStringLiteral("max_lever")), Value());
    EXPECT_EQ(extraText(row, "tradingState"), QString::fromLatin1(c.state));
    const bitget::SpotSymbolMeta meta = bitget::spotMetaOfRow(row);
    EXPECT_DOUBLE_EQ(meta.priceStep.value_or(0), c.tick);
    EXPECT_EQ(meta.priceScale, c.priceScale);
    EXPECT_EQ(meta.sizeScale, c.sizeScale);
    EXPECT_EQ(meta.quoteScale, c.quoteScale);
    EXPECT_EQ(bitget::formatSpotNumber(bitget::quantizeSpotSize(meta, false, c.size)), QString::fromLatin1(c.sentSize));
    EXPECT_DOUBLE_EQ(TradeLineTick::ofRow(row).value_or(0), c.tick);
  }
}

TEST(BitgetInstrumentLists, EachDocumentedStatusHasItsTradingState) {
  struct Case {
    bool spot;
    const char* status;
    const QString& state;
  };
  const Case cases[] = {
      {true, "online", symbol_trading_state::trading},     {true, "halt", symbol_trading_state::halted},
      {true, "offline", symbol_trading_state::delisted},   {true, "gray", symbol_trading_state::prelaunch},
      {false, "normal", symbol_trading_state::trading},    {false, "limit_open", symbol_trading_state::trading},
      {false, "maintain", symbol_trading_state::halted},   {false, "restrictedAPI", symbol_trading_state::halted},
      {false, "off", symbol_trading_state::delisted},      {false, "listed", symbol_trading_state::prelaunch},
  };
  for (const Case& c : cases) {
    const QString status = QString::fromLatin1(c.status);
    const std::optional<ValueList> rows =
        c.spot ? bitget::spotSymbolRows(parsed(envelope(R"([{"symbol":"AUSDT","status":")" + QByteArray(c.status) + "\"}]")))
               : bitget::contractRows(parsed(envelope(R"([{"symbol":"AUSDT","symbolStatus":")" + QByteArray(c.status) + "\"}]")),
                                      QStringLiteral("USDT-FUTURES"));
    ASSERT_TRUE(rows) << c.status;
    const Value extra = rows->front().value(QStringLiteral("extra"));
    EXPECT_EQ(extra.value(QStringLiteral("tradingState")).toString(), c.state) << c.status;
    // The exchange's own word stays beside it.
    EXPECT_EQ(extra.value(QLatin1String(c.spot ? "status" : "symbolStatus")).toString(), status);
  }
}

TEST(BitgetInstrumentLists, ContractModesFollowTheProductType) {
  const QByteArray one = envelope(R"([{"symbol":"BTCUSD","baseCoin":"BTC","quoteCoin":"USD"}])");
  struct Case {
    const char* productType;
    const char* mode;
  };
  for (const Case& c : {Case{"USDT-FUTURES", "USDT"}, Case{"USDC-FUTURES", "USDC"}, Case{"COIN-FUTURES", "COIN"}}) {
    const Catalog catalog(bitget::contractRows(parsed(one), QString::fromLatin1(c.productType)), true);
    // The futures adapter asks by product type; another mode finds nothing.
    EXPECT_EQ(catalog.find("BTCUSD", c.productType).value(QStringLiteral("mode")), Value(c.mode)) << c.productType;
    EXPECT_FALSE(catalog.find("BTCUSD", c.mode == QByteArray("COIN") ? "USDT-FUTURES" : "COIN-FUTURES").isMap());
  }
  EXPECT_FALSE(bitget::contractRows(parsed(one), QStringLiteral("SUSDT-FUTURES")));
}

TEST(BitgetInstrumentLists, AnAnswerThatIsNoListGivesNone) {
  const QByteArray answers[] = {
      R"({"code":"40034","msg":"Parameter does not exist","requestTime":1,"data":null})",
      R"({"code":"00000","msg":"success","data":{"symbol":"BTCUSDT"}})",
      envelope("[]"),
      envelope(R"([{"symbol":""},"BTCUSDT",7])"),
      R"(["BTCUSDT"])",
      "not json",
  };
  for (const QByteArray& answer : answers) {
    EXPECT_FALSE(bitget::spotSymbolRows(parsed(answer))) << answer.constData();
    EXPECT_FALSE(bitget::contractRows(parsed(answer), QStringLiteral("USDT-FUTURES"))) << answer.constData();
  }
}

}  // namespace
}  // namespace kw
