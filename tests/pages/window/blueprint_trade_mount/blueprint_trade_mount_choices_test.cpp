// The trade-mount window's choices, leverage bounds, account matching and
// window arguments: plain tables over the registry's services.
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_choices.h"

#include "common/i18n/translation.h"
#include "common/utils/account_key_utils.h"
#include "common/values/app_constants.h"
#include "foundation/service_registry.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_accounts.h"
#include "pages/window/blueprint_trade_mount/trade_mount_test_account.h"
#include "services/accounts/api_account_service.h"
#include "services/settings/config_service.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"
#include "trading/chart_window/chart_window_model.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Charts = std::vector<std::pair<QString, QString>>;

BlueprintDocumentPtr blueprint(const char* id, const char* scope) {
  Value metadata = Value::map();
  if (scope != nullptr) metadata = Value::object({{QStringLiteral("projectMarketScope"), Value(scope)}});
  return std::make_shared<const BlueprintDocument>(*BlueprintDocument::create(
      {.id = QString::fromLatin1(id), .name = QString::fromLatin1(id), .metadata = std::move(metadata)}));
}

QStringList keysOf(const std::vector<MountSymbolOption>& options) {
  QStringList keys;
  for (const MountSymbolOption& option : options) keys << option.key();
  return keys;
}

QStringList idsOf(const std::vector<BlueprintDocumentPtr>& documents) {
  QStringList ids;
  for (const BlueprintDocumentPtr& document : documents) ids << document->id();
  return ids;
}

class TradeMountChoicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    Translation::ensureRegistered();
  }
  void TearDown() override {
    AppConstants::apiAccount().assign({});
    ServiceRegistry::instance().reset();
  }
  ConfigService& config() { return ServiceRegistry::instance().put(std::make_unique<ConfigService>()); }

  test::ScopedLocale english{kLocaleEnUs};
};

TEST_F(TradeMountChoicesTest, SymbolOptionsAreOnePerSymbolAndMarketSortedByTheirText) {
  const std::vector<MountSymbolOption> options = mountSymbolOptionsFromCharts(Charts{{"ETHUSDT", "Futures"},
                                                                                     {"ETHUSDT", "Futures"},
                                                                                     {"ETH/USDT", "futures"},
                                                                                     {"eth-usdt", "Spot"},
                                                                                     {"  ", "Futures"},
                                                                                     {"btc_usdt", "SPOT "},
                                                                                     {"BTCUSDT", "swap"},
                                                                                     {"", ""}});
  EXPECT_EQ(keysOf(options), (QStringList{"BTCUSDT|futures", "BTCUSDT|spot", "ETHUSDT|futures", "ETHUSDT|spot"}));
  EXPECT_EQ(options[0].displayText(), "BTCUSDT / Futures");
  EXPECT_EQ(options[1].displayText(), "BTCUSDT / Spot");
  EXPECT_FALSE(mountSymbolOptionFromChart(QStringLiteral(" - "), QStringLiteral("Spot")).has_value());
}

TEST_F(TradeMountChoicesTest, TheOpenChartsAreTheBoardsThenTheChartWindows) {
  EXPECT_TRUE(openMountCharts().empty()) << "no service registered";
  config();
  auto& home = ServiceRegistry::instance().put(std::make_unique<HomeController>());
  home.chartWindows.assign(
      {std::make_shared<ChartWindowModel>(ChartWindowModelArgs{.symbol = "ETHUSDT", .type = "Futures"}),
       std::make_shared<ChartWindowModel>(ChartWindowModelArgs{.symbol = "BTCUSDT", .type = "Spot"})});
  EXPECT_EQ(openMountCharts(), (Charts{{"ETHUSDT", "Futures"}, {"BTCUSDT", "Spot"}}));
  EXPECT_EQ(keysOf(availableMountSymbolOptions()), (QStringList{"BTCUSDT|spot", "ETHUSDT|futures"}));
  home.chartWindows.clear();
}

TEST_F(TradeMountChoicesTest, TheInitialSymbolIsTheSameSymbolAndMarketElseTheSymbolElseTheFirst) {
  const std::vector<MountSymbolOption> options =
      mountSymbolOptionsFromCharts(Charts{{"ETHUSDT", "Spot"}, {"BTCUSDT", "Spot"}, {"ETHUSDT", "Futures"}});
  struct Case {
    const char* market;
    const char* symbol;
    const char* key;
  };
  for (const Case& c : {Case{"futures", "eth/usdt", "ETHUSDT|futures"}, Case{"SPOT", "ethusdt", "ETHUSDT|spot"},
                        Case{"futures", "BTCUSDT", "BTCUSDT|spot"}, Case{"spot", "SOLUSDT", "BTCUSDT|spot"}}) {
    SCOPED_TRACE(c.symbol);
    const auto chosen =
        resolveInitialSymbolOption(QString::fromLatin1(c.market), options, QString::fromLatin1(c.symbol));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->key(), c.key);
  }
  EXPECT_FALSE(resolveInitialSymbolOption(QStringLiteral("spot"), {}, QStringLiteral("BTCUSDT")).has_value());
}

TEST_F(TradeMountChoicesTest, BlueprintsAreOfferedByScopeAndTheInitialOneIsPreferredThenActiveThenFirst) {
  const std::vector<BlueprintDocumentPtr> all{blueprint("spot", "spot"), blueprint("fut", "futures"),
                                              blueprint("any", nullptr), blueprint("both", "all")};
  EXPECT_EQ(marketOptionsForDocument(*all[0]), (std::vector<QString>{"spot"}));
  EXPECT_EQ(marketOptionsForDocument(*all[3]), (std::vector<QString>{"spot", "futures"}));
  const auto futures = availableBlueprintsForMarket(all, QStringLiteral("swap"));
  EXPECT_EQ(idsOf(futures), (QStringList{"fut", "any", "both"}));
  EXPECT_EQ(idsOf(availableBlueprintsForMarket(all, QStringLiteral(" Spot"))), (QStringList{"spot", "any", "both"}));

  struct Case {
    BlueprintDocumentPtr active;
    const char* preferred;
    const char* chosen;
  };
  for (const Case& c : {Case{all[3], " any ", "any"}, Case{all[3], "spot", "both"}, Case{all[0], "spot", "fut"},
                        Case{nullptr, "", "fut"}}) {
    SCOPED_TRACE(c.preferred);
    EXPECT_EQ(resolveInitialBlueprintId(c.active, futures, QString::fromLatin1(c.preferred)), c.chosen);
  }
  EXPECT_EQ(resolveInitialBlueprintId(all[0], {}, QStringLiteral("spot")), QString());
}

TEST_F(TradeMountChoicesTest, LeverageIsRoundedOrReadAsIntegerTextAndKeptWithinBounds) {
  struct Case {
    Value raw;
    int max;
    int leverage;
  };
  const Case cases[] = {{12.6, 125, 13}, {12.5, 125, 13},        {Value("12.6"), 125, 10}, {Value(" 7 "), 125, 7},
                        {0, 125, 1},     {300, 50, 50},          {Value(), 125, 10},       {Value(), 5, 5},
                        {-3.5, 125, 1},  {Value("abc"), 20, 10}, {true, 125, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(textForm(c.raw).toStdString());
    EXPECT_EQ(normalizeMountLeverage(c.raw, c.max), c.leverage);
  }
}

TEST_F(TradeMountChoicesTest, TheMaximumLeverageComesFromTheCatalogElseTheExchangeElse125) {
  const Value binance = Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")}});
  EXPECT_EQ(resolveMountMaxLeverage(binance, QStringLiteral("spot"), QStringLiteral("BTCUSDT")), 1);
  EXPECT_EQ(resolveMountMaxLeverage(binance, QStringLiteral("futures"), QStringLiteral("BTCUSDT")), 50)
      << "no settings service: no catalog row, the exchange's maximum";
  EXPECT_EQ(resolveMountAccountPlatform(std::nullopt), QString());
  EXPECT_EQ(resolveMountMaxLeverage(std::nullopt, QStringLiteral("futures"), QStringLiteral("BTCUSDT")), 125);

  ConfigService& settings = config();
  const auto row = [](const char* platform, const char* symbol, const char* mode, Value lever) {
    return Value::object({{QStringLiteral("platform"), QString::fromLatin1(platform)},
                          {QStringLiteral("symbol"), QString::fromLatin1(symbol)},
                          {QStringLiteral("mode"), QString::fromLatin1(mode)},
                          {QStringLiteral("max_lever"), std::move(lever)}});
  };
  settings.futuresSymbolCatalog().assign({row("Binance", "A1USDT", "USDT", 20), row("Binance", "A2USDT", "USDT", 62.9),
                                          row("Binance", "A3USDT", "USDT", 0), row("Binance", "A4USDT", "", "abc"),
                                          row("Binance", "A5USDT", "USDT", 300), row("Binance", "A6USD", "COIN", "75"),
                                          row("Binance", "A6USD", "USDT", 9), row("Mars", "A1USDT", "", 20)});
  struct Case {
    const char* platform;
    const char* symbol;
    int max;
  };
  for (const Case& c : {Case{"Binance", "a1-usdt", 20}, Case{"Binance", "A2USDT", 62}, Case{"Binance", "A3USDT", 50},
                        Case{"Binance", "A4USDT", 50}, Case{"Binance", "SOLUSDT", 50}, Case{"Binance", "A5USDT", 125},
                        Case{"Binance", "A6USD", 75}, Case{"Mars", "A1USDT", 20}, Case{"Mars", "SOLUSDT", 125}}) {
    SCOPED_TRACE(std::string(c.platform) + " " + c.symbol);
    const Value account = Value::object({{QStringLiteral("platform"), QString::fromLatin1(c.platform)}});
    EXPECT_EQ(resolveMountMaxLeverage(account, QStringLiteral("Futures"), QString::fromLatin1(c.symbol)), c.max);
  }
  // Without a platform on the account, the active exchange's.
  EXPECT_EQ(resolveMountAccountPlatform(Value::map()), ConfigService::resolveActiveExchangePlatform());
  EXPECT_EQ(resolveMountMaxLeverage(Value::map(), QStringLiteral("futures"), QStringLiteral("A1USDT")), 20);
}

TEST_F(TradeMountChoicesTest, ModeCandidatesFollowTheQuoteAndEndWithoutAMode) {
  using Modes = std::vector<std::optional<QString>>;
  EXPECT_EQ(resolveMountModeCandidates(QStringLiteral(" btcusdt")), (Modes{QStringLiteral("USDT"), std::nullopt}));
  EXPECT_EQ(resolveMountModeCandidates(QStringLiteral("ETHUSDC")), (Modes{QStringLiteral("USDC"), std::nullopt}));
  EXPECT_EQ(resolveMountModeCandidates(QStringLiteral("BTCUSD")), (Modes{QStringLiteral("COIN"), std::nullopt}));
  EXPECT_EQ(resolveMountModeCandidates(QStringLiteral("ETHBTC")), (Modes{std::nullopt}));
  EXPECT_EQ(formatMountNumber(Value(2.50)), "2.5");
  EXPECT_EQ(formatMountNumber(Value()), "0");
}

TEST_F(TradeMountChoicesTest, TheAccountKeyIsTheMapsOwnElseTheResolvedOne) {
  EXPECT_EQ(tradeMountAccountKeyFromMap(std::nullopt), QString());
  EXPECT_EQ(tradeMountAccountKeyFromMap(
                Value::object({{QStringLiteral("accountKey"), QStringLiteral(" k-1 ")}, {QStringLiteral("id"), 7}})),
            "k-1");
  const Value account =
      Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")}, {QStringLiteral("id"), 7}});
  EXPECT_EQ(tradeMountAccountKeyFromMap(account), AccountKeyUtils::resolve(account));
  EXPECT_FALSE(tradeMountAccountKeyFromMap(account).isEmpty());
}

TEST_F(TradeMountChoicesTest, AnExistingMountMatchesOnTheSameAccountSymbolAndMarketOnly) {
  const auto mount = [](const char* id, const char* account, const char* symbol, BlueprintTradeMountMarketType market) {
    BlueprintTradeMount m;
    m.id = QString::fromLatin1(id);
    m.accountKey = QString::fromLatin1(account);
    m.accountPlatform = QStringLiteral("Binance");
    m.symbol = QString::fromLatin1(symbol);
    m.marketType = market;
    return m;
  };
  using enum BlueprintTradeMountMarketType;
  const std::vector<BlueprintTradeMount> mounts{
      mount("no-key", "", "ETHUSDT", futures), mount("other", "Binance:id:8", "ETHUSDT", futures),
      mount("spot", "Binance:id:7", "ETH-USDT", spot), mount("first", "Binance:id:7", "ETH-USDT", futures),
      mount("second", "id:7", "ETHUSDT", futures)};
  struct Case {
    const char* account;
    const char* market;
    const char* symbol;
    const char* exclude;
    const char* found;  // "" for none
  };
  const Case cases[] = {
      {"Binance:id:7", "futures", "eth/usdt", "", "first"},
      {" id:7 ", "swap", "ethusdt", "", "first"},
      {"Binance:id:7", "SPOT ", "eth_usdt", "", "spot"},
      {"Binance:id:7", "futures", "ETHUSDT", "first", "second"},
      {"Binance:id:8", "futures", "ETHUSDT", "", "other"},
      {"Binance:id:9", "futures", "ETHUSDT", "", ""},  // the keyless mount belongs to no account
      {"", "futures", "ETHUSDT", "", ""},
      {"Binance:id:7", "futures", "BTCUSDT", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.account) + " " + c.symbol + " " + c.exclude);
    const auto found =
        findExistingTradeMountForTarget(QString::fromLatin1(c.account), QString::fromLatin1(c.market), mounts,
                                        QString::fromLatin1(c.symbol), QString::fromLatin1(c.exclude));
    EXPECT_EQ(found ? found->id : QString(), c.found);
  }
}

TEST_F(TradeMountChoicesTest, TheCurrentAccountComesFromTheAccountService) {
  EXPECT_FALSE(test::awaitSync(currentTradeMountAccount()).has_value()) << "no account service";
  EXPECT_FALSE(tradeMountAccountSnapshot().has_value());
  ServiceRegistry::instance().put(std::make_unique<ApiAccountService>());
  EXPECT_FALSE(test::awaitSync(currentTradeMountAccount()).has_value()) << "no current account";
  AppConstants::apiAccount().assign({test::currentBinanceAccount()});
  const std::optional<Value> account = test::awaitSync(currentTradeMountAccount());
  ASSERT_TRUE(account.has_value());
  EXPECT_EQ(account->value(ApiAccountService::kName).toString(), "main");
  EXPECT_TRUE(account->value(ApiAccountService::kApiSecret).isSecret());
  EXPECT_EQ(tradeMountAccountSnapshot()->value(ApiAccountService::kId), Value(7));
}

TEST_F(TradeMountChoicesTest, WindowArgumentsAreWrittenTrimmedAndReadBackLeniently) {
  BlueprintTradeMount mount;
  mount.id = QStringLiteral("m-1");
  mount.symbol = QStringLiteral("BTCUSDT");
  const BlueprintTradeMountWindowArguments written{.initialMount = mount,
                                                   .blueprintId = trimmedMountText(QStringLiteral(" bp-1 ")),
                                                   .symbol = trimmedMountText(QStringLiteral("BTCUSDT")),
                                                   .marketType = trimmedMountText(QStringLiteral(" ")),
                                                   .initialTabIndex = 2};
  const Value map = written.toValue();
  EXPECT_EQ(map.value(QStringLiteral("blueprintId")), Value("bp-1"));
  EXPECT_TRUE(map.value(QStringLiteral("marketType")).isNull());
  EXPECT_TRUE(map.contains(QStringLiteral("preconfirmedReplaceMountId")));
  EXPECT_EQ(map.value(QStringLiteral("initialMount")), mount.toJson());
  EXPECT_EQ(BlueprintTradeMountWindowArguments::fromValue(map), written);
  EXPECT_FALSE(BlueprintTradeMountWindowArguments{}.toValue().contains(QStringLiteral("initialMount")));

  struct Case {
    Value tab;
    int read;
  };
  for (const Case& c :
       {Case{9, 3}, Case{-1, 0}, Case{Value("x"), 0}, Case{Value(), 0}, Case{Value(" 2 "), 2}, Case{1.0, 0}}) {
    SCOPED_TRACE(textForm(c.tab).toStdString());
    Value arguments = Value::object({{QStringLiteral("initialTabIndex"), c.tab}});
    EXPECT_EQ(BlueprintTradeMountWindowArguments::fromValue(arguments).initialTabIndex, c.read);
  }
  // Mistyped or missing keys take their defaults.
  const auto odd = BlueprintTradeMountWindowArguments::fromValue(
      Value::object({{QStringLiteral("initialMount"), QStringLiteral("m-1")},
                     {QStringLiteral("symbol"), 5},
                     {QStringLiteral("sourceChartInterval"), QStringLiteral(" 1h ")}}));
  EXPECT_EQ(odd, (BlueprintTradeMountWindowArguments{.sourceChartInterval = QStringLiteral("1h")}));
}

}  // namespace
}  // namespace kw
