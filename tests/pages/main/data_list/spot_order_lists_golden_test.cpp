// The main window on the home tab with the positions and orders panel in
// Spot mode over a logged-in account's lists, at the two common screen
// sizes, in both languages: open orders (a TP/SL group among plain orders),
// order history, trade history and assets.
#include "binance_catalog_rows.h"
#include "common/utils/account_key_utils.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "kit/widgets/kit_test_support.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/main_page.h"
#include "pages/main/main_page_test_support.h"
#include "services/accounts/api_account_service.h"
#include "services/order/order_service.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "services/settings/config_service.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using testing::MainPageTest;

// 2023-11-15 06:13:31 in the tests' zone.
constexpr qint64 kTime = 1'700'000'011'000;
const QString kGroup = QStringLiteral("jv_spot_tpsl_1700000000000");

Value row(std::initializer_list<std::pair<const char*, Value>> fields, const QString& key) {
  Value out = Value::object({{"accountKey", Value(key)}, {"platform", Value("Binance")}, {"account", Value("Main")}});
  for (const auto& [name, value] : fields) out.insert(QString::fromLatin1(name), value);
  return out;
}

struct SpotCase {
  const char* name;
  int tab;
  QSize size;
};

class SpotOrderListsGoldenTest : public MainPageTest, public ::testing::WithParamInterface<SpotCase> {
 protected:
  void SetUp() override {
    MainPageTest::SetUp();
    auto& r = ServiceRegistry::instance();
    config = &r.put(std::make_unique<ConfigService>());
    config->marketMode().set(QStringLiteral("Spot"));
    config->spotSymbolCatalog().assign({test::binanceCatalogRow("BTCUSDT", "0.01", "0.00001"),
                                        test::binanceCatalogRow("ETHUSDT", "0.01", "0.0001"),
                                        test::binanceCatalogRow("SOLUSDT", "0.01", "0.001")});
    r.put(std::make_unique<ApiAccountService>());
    orders = &r.put(std::make_unique<OrderService>());
    snapshots = &r.put(std::make_unique<TradingSnapshotBridgeService>());
    UtilityServiceReaders readers;
    readers.defaultDataSource = []() -> std::optional<QString> { return QStringLiteral("Binance"); };
    readers.tradePlatformService = [this](const QString&) -> TradePlatformService* { return &exchange; };
    UtilityServiceBridge::install(std::move(readers));
    // Logged in without keys, with its spot balances.
    const Value balances(ValueList{Value::object({{"asset", Value("USDT")}, {"amount", Value(1250.5)}}),
                                   Value::object({{"asset", Value("BTC")}, {"amount", Value(0.0215)}}),
                                   Value::object({{"asset", Value("ETH")}, {"amount", Value(0.75)}})});
    const Value main = Value::object({{ApiAccountService::kId, Value(7)},
                                      {ApiAccountService::kPlatform, Value("Binance")},
                                      {ApiAccountService::kName, Value("Main")},
                                      {ApiAccountService::kStatus, Value(1)},
                                      {ApiAccountService::kIsDefault, Value(1)},
                                      {"balance", balances}});
    AppConstants::apiAccount().assign({main});
    key = AccountKeyUtils::legacy(main);
  }
  void TearDown() override {
    MainPageTest::TearDown();
    AppConstants::apiAccount().assign({});
    UtilityServiceBridge::reset();
  }

  void fillLists() {
    orders->spotOpenOrders.assign(
        {row({{"symbol", Value("BTCUSDT")}, {"orderId", Value("5001")}, {"clientOrderId", Value(kGroup + "_main")},
              {"type", Value("LIMIT")}, {"side", Value("BUY")}, {"price", Value(59000)}, {"origQty", Value(0.01)},
              {"executedQty", Value(0)}, {"status", Value("NEW")}, {"time", Value(kTime - 300'000)}},
             key),
         row({{"symbol", Value("BTCUSDT")}, {"orderId", Value("5002")}, {"clientOrderId", Value(kGroup + "_tp")},
              {"type", Value("TAKE_PROFIT_LIMIT")}, {"side", Value("SELL")}, {"price", Value(68000)},
              {"stopPrice", Value(67900)}, {"origQty", Value(0.01)}, {"status", Value("NEW")},
              {"workingTime", Value(-1)}, {"time", Value(kTime - 300'000)}},
             key),
         row({{"symbol", Value("BTCUSDT")}, {"orderId", Value("5003")}, {"clientOrderId", Value(kGroup + "_sl")},
              {"type", Value("STOP_LOSS_LIMIT")}, {"side", Value("SELL")}, {"price", Value(55000)},
              {"stopPrice", Value(55100)}, {"origQty", Value(0.01)}, {"status", Value("NEW")},
              {"workingTime", Value(-1)}, {"time", Value(kTime - 300'000)}},
             key),
         row({{"symbol", Value("ETHUSDT")}, {"orderId", Value("5004")}, {"clientOrderId", Value("web_5004")},
              {"type", Value("LIMIT")}, {"side", Value("SELL")}, {"price", Value(3600)}, {"origQty", Value(0.2)},
              {"executedQty", Value(0.05)}, {"status", Value("PARTIALLY_FILLED")}, {"time", Value(kTime - 200'000)}},
             key),
         row({{"symbol", Value("SOLUSDT")}, {"orderId", Value("5005")}, {"clientOrderId", Value("web_5005")},
              {"type", Value("STOP_LOSS_LIMIT")}, {"side", Value("BUY")}, {"price", Value(156)},
              {"stopPrice", Value(155)}, {"origQty", Value(2)}, {"status", Value("NEW")},
              {"time", Value(kTime - 100'000)}},
             key)});
    orders->spotHistoryOrders.assign(
        {row({{"symbol", Value("BTCUSDT")}, {"orderId", Value("901")}, {"type", Value("LIMIT")},
              {"side", Value("BUY")}, {"price", Value(64210.5)}, {"origQty", Value(0.015)},
              {"executedQty", Value(0.015)}, {"cummulativeQuoteQty", Value(963.1575)}, {"status", Value("FILLED")},
              {"takeProfitPrice", Value(68000)}, {"stopLossPrice", Value(60000)}, {"time", Value(kTime - 900'000)}},
             key),
         row({{"symbol", Value("ETHUSDT")}, {"orderId", Value("902")}, {"type", Value("MARKET")},
              {"side", Value("SELL")}, {"price", Value(0)}, {"origQty", Value(0.5)}, {"executedQty", Value(0.5)},
              {"quoteQty", Value(1694.1)}, {"status", Value("FILLED")}, {"time", Value(kTime - 800'000)}},
             key),
         row({{"symbol", Value("BTCUSDT")}, {"orderId", Value("903")}, {"type", Value("LIMIT")},
              {"side", Value("BUY")}, {"price", Value(58000)}, {"origQty", Value(0.01)}, {"executedQty", Value(0)},
              {"status", Value("CANCELED")}, {"takeProfitPrice", Value(62000)}, {"time", Value(kTime - 700'000)}},
             key)});
    orders->spotHistoryTrades.assign(
        {row({{"symbol", Value("BTCUSDT")}, {"orderId", Value("901")}, {"id", Value("77001")},
              {"price", Value(64210.5)}, {"qty", Value(0.015)}, {"quoteQty", Value(963.1575)},
              {"commission", Value("0.000015")}, {"commissionAsset", Value("BTC")}, {"time", Value(kTime - 899'000)}},
             key),
         row({{"symbol", Value("ETHUSDT")}, {"orderId", Value("902")}, {"id", Value("77002")},
              {"price", Value(3388.2)}, {"qty", Value(0.5)}, {"quoteQty", Value(1694.1)},
              {"commission", Value(1.6941)}, {"commissionAsset", Value("USDT")}, {"time", Value(kTime - 799'000)}},
             key)});
    snapshots->versionSignalForMarketType(QStringLiteral("Spot")).update([](int& v) { ++v; });
  }

  UnavailableTradePlatformService exchange{QStringLiteral("Binance"), {}};
  ConfigService* config = nullptr;
  OrderService* orders = nullptr;
  TradingSnapshotBridgeService* snapshots = nullptr;
  QString key;
};

TEST_P(SpotOrderListsGoldenTest, TheSpotPanelUnderTheBoard) {
  MainPage& page = showPage(GetParam().size);
  fillLists();
  auto& panel = ServiceRegistry::instance().find<HomeDataListController>();
  panel.switchMainTab(GetParam().tab);
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    Translations::instance().setLocale(locale);
    for (int i = 0; i < 3; ++i) {
      time_->advance(1000);
      testing::FakeWindowControl::settle();
    }
    const QString language = locale == kLocaleEnUs ? QStringLiteral("en") : QStringLiteral("zh");
    EXPECT_TRUE(testing::matchesGoldenIn(
        testing::renderAt(page), QStringLiteral("pages/main/data_list/golden"),
        QStringLiteral("home_panel_spot_%1_%2x%3_%4")
            .arg(QString::fromLatin1(GetParam().name))
            .arg(GetParam().size.width())
            .arg(GetParam().size.height())
            .arg(language)));
  }
}

std::vector<SpotCase> spotCases() {
  const std::vector<SpotCase> states{
      {"open_orders", 0, {}}, {"order_history", 1, {}}, {"trade_history", 2, {}}, {"assets", 3, {}}};
  std::vector<SpotCase> cases;
  for (const QSize size : {QSize(1280, 720), QSize(1280, 800), QSize(1920, 1080)}) {
    for (SpotCase c : states) {
      c.size = size;
      cases.push_back(c);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Screens, SpotOrderListsGoldenTest, ::testing::ValuesIn(spotCases()), [](const auto& info) {
  return std::string(info.param.name) + '_' + std::to_string(info.param.size.width()) + 'x' +
         std::to_string(info.param.size.height());
});

}  // namespace
}  // namespace kw
