// HTX's instrument lists as symbol-catalog rows: the rows an answer in
// HTX's documented form gives are read back right by every reader of the
// catalog (HTX's spot order frame and swap payload, the trade lines, the
// futures quantity check, the leverage cap), each status lands in its
// trading state, and an answer that is no list gives none.
#include "common/utils/trade_platform.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_instrument_lists.h"
#include "foundation/json_reader.h"
#include "services/order/futures_quantity_validation.h"
#include "services/platform/scoped_registrations.h"
#include "support/htx/htx_signed_test.h"
#include "trading/trade_lines/trade_line_tick.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value parsed(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

// As "Get Market Symbols Setting" documents it: one online pair, one
// suspended, and a record without a symbol.
const char kSpotAnswer[] = R"({"status":"ok","data":[
  {"symbol":"btcusdt","state":"online","bc":"btc","qc":"usdt","pp":2,"ap":6,"sp":"main","vp":8,
   "minoa":0.0001,"maxoa":1000,"minov":5,"lominoa":0.00001,"lomaxoa":900,"lomaxba":900,"lomaxsa":900,
   "smminoa":0.0001,"blmlt":1.1,"slmgt":0.9,"smmaxoa":100,"bmmaxov":1000000,"msormlt":0.1,"mbormlt":0.1,
   "maxov":1000000,"at":"enabled","tags":""},
  {"symbol":"lunausdt","state":"suspend","bc":"luna","qc":"usdt","pp":4,"ap":2,"vp":8,"minoa":1,"minov":5,
   "at":"enabled"},
  {"state":"online","bc":"x","qc":"usdt"}
],"ts":"1641880897191","full":1})";

// As "[General] Query Contract Info" documents it, the delivery futures
// beside the swap.
const char kSwapAnswer[] = R"({"status":"ok","data":[
  {"symbol":"BTC","contract_code":"BTC-USDT-211231","contract_size":0.001,"price_tick":0.1,
   "delivery_date":"20211231","delivery_time":"1640937600000","create_date":"20211202","contract_status":1,
   "settlement_date":"1638518400000","support_margin_mode":"cross","business_type":"futures","pair":"BTC-USDT",
   "contract_type":"quarter"},
  {"symbol":"BTC","contract_code":"BTC-USDT","contract_size":0.001,"price_tick":0.1,"delivery_date":"",
   "delivery_time":"","create_date":"20211202","contract_status":1,"settlement_date":"1638518400000",
   "support_margin_mode":"all","business_type":"swap","pair":"BTC-USDT","contract_type":"swap"},
  {"symbol":"SHIB","contract_code":"SHIB-USDT","contract_size":"1000","price_tick":"0.000000001",
   "contract_status":3,"business_type":"swap","pair":"SHIB-USDT","contract_type":"swap"}
],"ts":1638517765776})";

class HtxInstrumentListsTest : public test::HtxSignedTest {
 protected:
  void SetUp() override {
    HtxSignedTest::SetUp();
    config->spotSymbolCatalog().assign(*htx::spotSymbolRows(parsed(kSpotAnswer)));
    config->futuresSymbolCatalog().assign(*htx::swapContractRows(parsed(kSwapAnswer)));
  }
  Value spotRow(const char* symbol) { return config->findSymbolCatalogItem(false, "HTX", symbol).value_or(Value()); }
  Value swapRow(const char* symbol) {
    return config->findSymbolCatalogItem(true, "HTX", symbol, "USDT").value_or(Value());
  }
};

TEST_F(HtxInstrumentListsTest, SpotRowsReadBackThroughEveryReader) {
  EXPECT_EQ(config->spotSymbolCatalog().size(), 2u);  // the record without a symbol is no row
  const Value row = spotRow("BTCUSDT");
  EXPECT_EQ(row.value("symbol"), Value("BTCUSDT"));
  EXPECT_EQ(row.value("prefix"), Value("BTC"));
  EXPECT_EQ(row.value("suffix"), Value("USDT"));

  const std::optional<htx::SpotSymbolMeta> meta = service->resolveSpotMeta(QStringLiteral("btcusdt"));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->pricePrecision, 2);
  EXPECT_DOUBLE_EQ(meta->priceTick.value_or(0), 0.01);
  EXPECT_EQ(meta->amountPrecision, 6);
  EXPECT_DOUBLE_EQ(meta->amountStep.value_or(0), 1e-6);
  EXPECT_EQ(meta->valuePrecision, 8);
  EXPECT_DOUBLE_EQ(TradeLineTick::lookUp(false, "HTX", "BTC/USDT", {}).value_or(0), 0.01);
}

TEST_F(HtxInstrumentListsTest, SwapRowsReadBackThroughEveryReader) {
  ASSERT_EQ(config->futuresSymbolCatalog().size(), 2u);  // no delivery future
  const Value row = swapRow("BTC-USDT");
  EXPECT_EQ(row.value("symbol"), Value("BTC-USDT"));
  EXPECT_EQ(row.value("prefix"), Value("BTC"));
  EXPECT_EQ(row.value("suffix"), Value("USDT"));
  EXPECT_EQ(row.value("price_place"), Value(1));

  struct Case {
    const char* symbol;  // as the readers ask
    double contractSize, tick;
  } const cases[] = {
      {"BTC-USDT", 0.001, 0.1},
      {"BTCUSDT", 0.001, 0.1},
      {"SHIB-USDT", 1000, 1e-9},  // numbers as text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const std::optional<htx::ContractMeta> meta = service->resolveContractMeta(QString::fromLatin1(c.symbol), true);
    ASSERT_TRUE(meta);
    EXPECT_DOUBLE_EQ(meta->contractSize, c.contractSize);
    EXPECT_DOUBLE_EQ(meta->priceTick, c.tick);
    EXPECT_DOUBLE_EQ(TradeLineTick::lookUp(true, "HTX", c.symbol, "USDT").value_or(0), c.tick);
  }
  EXPECT_FALSE(service->resolveContractMeta(QStringLiteral("BTC-USDT"), false));  // no coin-margined row

  // The quantity rule HtxService's registration installs.
  test::ScopedRegistrations registrations;
  registrations.installQuantityRulesOf({HtxService::platformRegistration()});
  const auto check = [&](double base) {
    return validateFuturesOrderQuantity({.platform = "HTX", .baseAsset = "BTC", .quoteAsset = "USDT",
                                         .symbolRecord = row, .quantity = base, .referencePrice = 50000});
  };
  EXPECT_EQ(check(0.0005).errorKind, FuturesQuantityValidationErrorKind::lessThanOneContractApprox);
  EXPECT_TRUE(check(0.002).passed());
  // The contract list names no leverage: the exchange's cap stands.
  EXPECT_EQ(TradePlatform::symbolMaxLever(row, "HTX"), 50);
}

TEST_F(HtxInstrumentListsTest, StatusesLandInTheirTradingStates) {
  struct Case {
    const char* status;
    const char* apiTrading;
    const QString& state;
  } const spot[] = {
      {"online", "enabled", symbol_trading_state::trading},   {"online", "disabled", symbol_trading_state::halted},
      {"pre-online", "", symbol_trading_state::prelaunch},    {"not-online", "", symbol_trading_state::prelaunch},
      {"suspend", "", symbol_trading_state::halted},          {"fuse", "", symbol_trading_state::halted},
      {"transfer-board", "", symbol_trading_state::halted},   {"offline", "", symbol_trading_state::delisted},
      {"unknown", "", symbol_trading_state::trading},
  };
  for (const Case& c : spot) {
    EXPECT_EQ(htx::spotTradingState(c.status, c.apiTrading), c.state) << c.status << " " << c.apiTrading;
  }
  const std::pair<Value, QString> swaps[] = {
      {0, symbol_trading_state::delisted}, {1, symbol_trading_state::trading},  {2, symbol_trading_state::prelaunch},
      {3, symbol_trading_state::halted},   {4, symbol_trading_state::halted},   {5, symbol_trading_state::halted},
      {6, symbol_trading_state::halted},   {7, symbol_trading_state::halted},   {8, symbol_trading_state::delisted},
      {"1", symbol_trading_state::trading}, {Value(), symbol_trading_state::trading}, {9, symbol_trading_state::trading},
  };
  for (const auto& [status, state] : swaps) EXPECT_EQ(htx::swapTradingState(status), state) << textForm(status).toStdString();

  // The rows carry the state beside HTX's own status.
  const Value halted = spotRow("LUNAUSDT").value("extra");
  EXPECT_EQ(halted.value("tradingState"), Value(symbol_trading_state::halted));
  EXPECT_EQ(halted.value("state"), Value("suspend"));
  const Value suspended = swapRow("SHIB-USDT").value("extra");
  EXPECT_EQ(suspended.value("tradingState"), Value(symbol_trading_state::halted));
  EXPECT_EQ(suspended.value("contract_status"), Value(3));
}

TEST_F(HtxInstrumentListsTest, AnAnswerThatIsNoListGivesNone) {
  const char* const answers[] = {
      R"({"status":"error","err-code":"invalid-parameter","err-msg":"invalid symbol","data":null})",
      R"({"status":"error","err_code":1014,"err_msg":"Invalid parameter","ts":1})",
      R"({"status":"ok","data":[]})",
      R"({"status":"ok","data":{"symbol":"btcusdt"}})",
      R"({"status":"ok","data":[{"state":"online"}, 7, "x"]})",
      R"([{"symbol":"btcusdt","contract_code":"BTC-USDT"}])",
      R"(null)",
  };
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    EXPECT_FALSE(htx::spotSymbolRows(parsed(answer)));
    EXPECT_FALSE(htx::swapContractRows(parsed(answer)));
  }
}

}  // namespace
}  // namespace kw
