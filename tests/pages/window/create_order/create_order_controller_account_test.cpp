// The order window's account side: balance reading, the OKX spot maximum
// size and its sequence guard, the order-context prewarm, the symbol's
// rules and the reasons an account cannot trade the symbol.
#include "create_order_fixture.h"

#include "common/models/symbol_model.h"
#include "common/utils/account_key_utils.h"

namespace kw::test {
namespace {

using Controller = CreateOrderController;

const QString kBinance = QStringLiteral("Binance");
const QString kOkx = QStringLiteral("OKX");

class CreateOrderAccountTest : public CreateOrderFixture {};

TEST(CreateOrderBalanceTest, BalancesAreReadFromNumbersTextsEntriesAndLists) {
  const Value list = CreateOrderFixture::balances({{"BTC", 0.5}, {"USDT", "1,250.75"}});
  const Value zeroFirst = CreateOrderFixture::balances({{"USDT", "0"}, {"BTC", 2}});
  const Value entry = Value::object({{QStringLiteral("asset"), QStringLiteral("usdt")}, {QStringLiteral("amount"), 5}});
  const Value emptyEntry = Value::object({{QStringLiteral("asset"), QStringLiteral("USDT")}, {QStringLiteral("amount"), 0}});
  const struct {
    const char* name;
    Value raw;
    const char* preferred;
    bool strict;
    std::optional<double> balance;
  } cases[] = {
      {"list, quote", list, "USDT", true, 1250.75},
      {"list, base", list, "btc", true, 0.5},
      {"list without the asset", list, "ETH", true, 0},
      {"list, no preferred asset", list, "", true, 0.5},
      {"list, loose", list, "ETH", false, 0.5},
      {"zero amounts are skipped", zeroFirst, "USDT", true, 0},
      {"zero amounts are skipped, any asset", zeroFirst, "", true, 2},
      {"text", Value("300.5"), "BTC", true, 300.5},
      {"number", Value(12), "BTC", true, 12},
      {"entry", entry, "USDT", true, 5},
      {"entry of another asset", entry, "BTC", true, 0},
      {"entry of another asset, loose", entry, "BTC", false, 5},
      {"empty entry", emptyEntry, "USDT", true, 0},
      {"empty entry, loose", emptyEntry, "USDT", false, std::nullopt},
      {"nothing", Value(), "USDT", true, std::nullopt},
      {"a truth value", Value(true), "USDT", true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Controller::resolveBalanceFromList(c.raw, QString::fromLatin1(c.preferred), c.strict), c.balance) << c.name;
  }
}

TEST_F(CreateOrderAccountTest, TheBalanceIsTheAssetTheOrderSpends) {
  EXPECT_EQ(spot(100.0).availableBalance().current(), std::nullopt) << "no account, no balance";
  login(kBinance, balances({{"BTC", 0.5}, {"USDT", "1,250.75"}}));
  CreateOrderController& s = spot(100.0);
  EXPECT_EQ(s.resolveCurrentLoginAccountKey(), AccountKeyUtils::resolve(account(1, kBinance)));
  EXPECT_EQ(s.resolveCurrentAccountPlatform(), kBinance);
  EXPECT_EQ(s.availableBalance().current(), 1250.75);
  s.side().set(1);
  EXPECT_EQ(s.resolvePreferredBalanceAsset(), QStringLiteral("BTC"));
  EXPECT_EQ(s.availableBalance().current(), 0.5);
  CreateOrderController& f = futures(100.0);
  f.side().set(1);
  EXPECT_EQ(f.resolvePreferredBalanceAsset(), QStringLiteral("USDT"));
  EXPECT_EQ(f.availableBalance().current(), 1250.75);
}

TEST_F(CreateOrderAccountTest, OkxSpotTakesTheLatestMaximumSizeAnswerOnly) {
  login(kOkx, balances({{"USDT", 1000}, {"BTC", 3}}));
  CreateOrderController& c = spot(100.0);
  ASSERT_FALSE(okx.requests.empty());
  EXPECT_EQ(c.availableBalance().current(), 0) << "0 until the exchange answers";
  const size_t first = okx.requests.size() - 1;
  EXPECT_EQ(okx.requests[first]->instId, QStringLiteral("BTC-USDT"));
  EXPECT_TRUE(okx.requests[first]->buy);
  EXPECT_TRUE(okx.requests[first]->credentialsGiven);

  c.side().set(1);
  const size_t second = okx.requests.size() - 1;
  ASSERT_GT(second, first);
  EXPECT_FALSE(okx.requests[second]->buy);
  okx.answer(second, 0.7);
  EXPECT_EQ(c.availableBalance().current(), 0.7);
  okx.answer(first, 999);
  EXPECT_EQ(c.availableBalance().current(), 0.7) << "an earlier request's answer is stale";

  c.side().set(0);
  const size_t third = okx.requests.size() - 1;
  c.type().set(QStringLiteral("Futures"));
  EXPECT_EQ(c.availableBalance().current(), 1000) << "futures read the account list";
  okx.answer(third, 5);
  EXPECT_EQ(c.availableBalance().current(), 1000) << "a spot answer never lands on another context";

  c.type().set(QStringLiteral("Spot"));
  okx.answer(okx.requests.size() - 1, std::nullopt);
  EXPECT_EQ(c.availableBalance().current(), 0) << "an absent answer changes nothing";
}

TEST_F(CreateOrderAccountTest, AnOkxServiceWithoutTheQueryLeavesTheAccountListsBalance) {
  okx.answers = false;
  login(kOkx, balances({{"USDT", 1000}}));
  CreateOrderController& c = spot(100.0);
  EXPECT_EQ(c.availableBalance().current(), 1000);
  EXPECT_TRUE(okx.requests.empty());
}

TEST_F(CreateOrderAccountTest, TheOkxInstrumentIdOfTheWindowsSymbol) {
  const struct {
    const char* symbol;
    const char* prefix;
    const char* suffix;
    const char* instId;
  } cases[] = {{"BTCUSDT", "btc", "usdt", "BTC-USDT"}, {"eth-usdt", "", "", "ETH-USDT"}, {"ETHUSDT", "ETH", "", ""}};
  for (const auto& k : cases) {
    CreateOrderController& c = makeController(QStringLiteral("Spot"), QString::fromLatin1(k.symbol),
                                              QString::fromLatin1(k.prefix), QString::fromLatin1(k.suffix));
    EXPECT_EQ(c.resolveOkxSpotInstId(), QString::fromLatin1(k.instId)) << k.symbol;
  }
}

TEST_F(CreateOrderAccountTest, TheOrderContextIsPrewarmedWhereTheExchangeNeedsIt) {
  orderConfig->lever().set(200);
  const struct {
    const char* platform;
    bool futures, spot;
  } cases[] = {{"Binance", false, false}, {"OKX", true, false},  {"ByBit", true, false},
               {"Bitget", true, true},    {"HTX", true, true}};
  for (const auto& k : cases) {
    const QString platform = QString::fromLatin1(k.platform);
    login(platform);
    for (const bool isFutures : {true, false}) {
      const OrderMarketType kind = isFutures ? OrderMarketType::futures : OrderMarketType::spot;
      RecordingOrderAdapter& recorder = adapter(platform, kind);
      recorder.preloads.clear();
      makeController(isFutures ? QStringLiteral("Futures") : QStringLiteral("Spot"), QStringLiteral("btcusdt"),
                     QStringLiteral("BTC"), QStringLiteral("USDT"), 100.0);
      const bool wanted = isFutures ? k.futures : k.spot;
      ASSERT_EQ(recorder.preloads.size(), wanted ? 1u : 0u) << k.platform << (isFutures ? " futures" : " spot");
      if (!wanted) continue;
      const RecordingOrderAdapter::Preload& p = recorder.preloads.front();
      EXPECT_EQ(p.symbol, QStringLiteral("BTCUSDT"));
      EXPECT_EQ(p.market, kind);
      EXPECT_EQ(p.leverage, isFutures ? std::optional<double>(125) : std::nullopt);
      EXPECT_EQ(p.account.platform, platform);
      EXPECT_EQ(p.account.accountKey, AccountKeyUtils::resolve(account(1, platform)));
      EXPECT_EQ(p.account.apiKey.reveal(), QStringLiteral("key-1"));
      EXPECT_EQ(p.account.apiPassphrase.reveal(), QStringLiteral("pass-1"));
    }
  }
  // An account without a secret is not prewarmed.
  Value keyless = account(1, QStringLiteral("HTX"));
  keyless.insert(QStringLiteral("apiSecret"), QString());
  AppConstants::apiAccount().assign({keyless});
  adapter(QStringLiteral("HTX"), OrderMarketType::futures).preloads.clear();
  futures(100.0);
  EXPECT_TRUE(adapter(QStringLiteral("HTX"), OrderMarketType::futures).preloads.empty());
}

TEST_F(CreateOrderAccountTest, ModeCandidatesAndModeLookupValues) {
  const struct {
    const char* suffix;
    std::optional<QString> mode;
    std::vector<std::optional<QString>> candidates;
  } cases[] = {
      {"USDT", QStringLiteral("usdt"), {QStringLiteral("USDT"), std::nullopt}},
      {"USD", std::nullopt, {QStringLiteral("USD"), QStringLiteral("COIN"), std::nullopt}},
      {"usdc", QStringLiteral("COIN"), {QStringLiteral("COIN"), QStringLiteral("USDC"), std::nullopt}},
      {"", std::nullopt, {std::nullopt}},
  };
  for (const auto& k : cases) {
    CreateOrderController& c = makeController(QStringLiteral("Futures"), QStringLiteral("BTCUSDT"), QStringLiteral("BTC"),
                                              QString::fromLatin1(k.suffix), 100.0, k.mode);
    EXPECT_EQ(c.resolveModeCandidatesForValidation(), k.candidates) << k.suffix;
  }
  const struct {
    const char* value;
    const char* normalized;
  } values[] = {{" usdt-m ", "USDT"}, {"USDC", "USDC"}, {"coin", "COIN"}, {"BTCUSD", "COIN"}, {"", ""}, {"x-y", "XY"}};
  for (const auto& v : values) {
    EXPECT_EQ(Controller::normalizeModeLookupValue(QString::fromLatin1(v.value)), QString::fromLatin1(v.normalized));
  }
}

TEST_F(CreateOrderAccountTest, TheSymbolsMaximumLeverFallsBackToTheExchangeTable) {
  const struct {
    const char* platform;
    Value row;
    std::optional<qint64> lever;
  } cases[] = {
      {"Binance", Value::object({{QStringLiteral("max_lever"), 20}}), 20},
      {"Binance", Value::object({{QStringLiteral("max_lever"), " 15.7 "}}), 15},
      {"Binance", Value::object({{QStringLiteral("maxLever"), 30}}), 30},
      {"Binance", Value::object({{QStringLiteral("max_lever"), 0}}), 50},
      {" okx ", Value::map(), 50},
      {"Nowhere", Value::map(), std::nullopt},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(Controller::resolveSymbolMaxLever(QString::fromLatin1(k.platform), k.row), k.lever) << k.platform;
  }
}

TEST_F(CreateOrderAccountTest, DisableReasonsNameTheLeverOrTheMissingPair) {
  config->futuresSymbolCatalog().assign({catalogRow(kBinance, QStringLiteral("BTCUSDT"), QStringLiteral("USDT"), 20),
                                         catalogRow(kBinance, QStringLiteral("ETHUSDT"), QStringLiteral("USDT"))});
  config->spotSymbolCatalog().assign({catalogRow(kBinance, QStringLiteral("BTCUSDT"))});
  login(kBinance);
  const struct {
    const char* market;
    const char* symbol;
    qint64 lever;
    std::optional<QString> reason;
  } cases[] = {
      {"Futures", "BTCUSDT", 25, QStringLiteral("Current leverage 25x exceeds the maximum leverage 20x")},
      {"Futures", "BTCUSDT", 20, std::nullopt},
      {"Futures", "ETHUSDT", 60, QStringLiteral("Current leverage 60x exceeds the maximum leverage 50x")},
      {"Futures", "SOLUSDT", 10, QStringLiteral("Unsupported futures pair: SOLUSDT")},
      {"Spot", "BTCUSDT", 200, std::nullopt},
      {"Spot", "ETHUSDT", 10, QStringLiteral("Unsupported spot pair: ETHUSDT")},
  };
  for (const auto& k : cases) {
    orderConfig->lever().set(k.lever);
    const QString symbol = QString::fromLatin1(k.symbol);
    CreateOrderController& c = makeController(QString::fromLatin1(k.market), symbol, symbol.chopped(4),
                                              QStringLiteral("USDT"), 100.0, QStringLiteral("USDT"));
    EXPECT_EQ(c.resolveCurrentAccountDisableReason(), k.reason) << k.market << " " << k.symbol << " " << k.lever;
    if (QString::fromLatin1(k.market) == QLatin1String("Spot")) {
      EXPECT_EQ(c.canSubmitSpotOrder(), !k.reason);
    }
  }
}

TEST_F(CreateOrderAccountTest, DisableReasonMapsCoverEveryAccountThatHasOne) {
  config->futuresSymbolCatalog().assign({catalogRow(kBinance, QStringLiteral("BTCUSDT"), QStringLiteral("USDT"), 20)});
  orderConfig->lever().set(25);
  login(kBinance);
  CreateOrderController& c = futures(100.0);
  const Value binance = account(1, kBinance);
  // No catalog rows of its exchange: its rules are not loaded, so nothing goes.
  const Value bybit = account(2, QStringLiteral("ByBit"), false);
  Value nameless = account(3, QString(), false);
  const Value reasons = c.resolveAccountDisableReasonMap({binance, bybit, nameless});
  EXPECT_EQ(reasons.size(), 2);
  EXPECT_EQ(reasons.value(AccountKeyUtils::resolve(binance)).toString(),
            QStringLiteral("Current leverage 25x exceeds the maximum leverage 20x"));
  EXPECT_EQ(reasons.value(AccountKeyUtils::resolve(bybit)).toString(),
            QStringLiteral("trading rules for BTCUSDT are not loaded yet"));
  EXPECT_EQ(c.resolveAccountDisableReasonMap({}).size(), 0);
  EXPECT_FALSE(c.canSubmitSpotOrder()) << "a futures window never submits a spot order";

  CreateOrderController& bare =
      makeController(QStringLiteral("Futures"), QString(), QString(), QString(), 100.0);
  EXPECT_EQ(bare.resolveAccountDisableReasonMap({binance}).size(), 0) << "no pair, no reasons";
}

TEST_F(CreateOrderAccountTest, ThePairOfTheActiveExchangesMarketListCountsAsListed) {
  config->futuresSymbolCatalog().assign({catalogRow(kBinance, QStringLiteral("ETHUSDT"), QStringLiteral("USDT"))});
  login(kBinance);
  market->marketData().assign({symbolRow(QStringLiteral("SOLUSD_PERP"), QStringLiteral("SOL"), QStringLiteral("USD"),
                                         QStringLiteral("COIN")),
                               symbolRow(QStringLiteral("solusdt"), QStringLiteral("sol"), QStringLiteral("usdt"),
                                         QStringLiteral("usdt"))});
  CreateOrderController& c = makeController(QStringLiteral("Futures"), QStringLiteral("SOLUSDT"), QStringLiteral("SOL"),
                                            QStringLiteral("USDT"), 100.0, QStringLiteral("USDT"));
  const std::optional<Value> meta = c.resolveSymbolMetaForPlatform(kBinance, QStringLiteral("SOLUSDT"));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->value(QStringLiteral("symbol")).toString(), QStringLiteral("SOLUSDT"));
  EXPECT_EQ(meta->value(QStringLiteral("mode")).toString(), QStringLiteral("USDT"));
  EXPECT_EQ(meta->value(QStringLiteral("type")).toString(), QStringLiteral("Futures"));
  EXPECT_FALSE(meta->contains(QStringLiteral("max_lever")));
  EXPECT_EQ(c.resolveCurrentAccountDisableReason(), std::nullopt);
  EXPECT_FALSE(c.resolveSymbolMetaForPlatform(kOkx, QStringLiteral("SOLUSDT")))
      << "only the active exchange's market list counts";

  // A row of another contract kind is another contract.
  EXPECT_FALSE(c.matchesFuturesModeCandidates(
      symbolRow(QStringLiteral("SOLUSD_PERP"), QStringLiteral("SOL"), QStringLiteral("USD"), QStringLiteral("COIN"))));
  EXPECT_TRUE(c.matchesFuturesModeCandidates(symbolRow(QStringLiteral("SOLUSDT"))));
}

}  // namespace
}  // namespace kw::test
