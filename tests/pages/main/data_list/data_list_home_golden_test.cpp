// The main window on the home tab with the positions and orders panel in
// Futures mode over a logged-in account's lists, at the two common screen
// sizes, in both languages: the positions with their summary bar, each
// open-order sub-tab and both histories.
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

// 2023-11-15 06:13:31 in the tests' zone, and a few minutes before.
constexpr qint64 kTime = 1'700'000'011'000;

Value row(std::initializer_list<std::pair<const char*, Value>> fields, const QString& key) {
  Value out = Value::object({{"accountKey", Value(key)}, {"platform", Value("Binance")}, {"account", Value("Main")}});
  for (const auto& [name, value] : fields) out.insert(QString::fromLatin1(name), value);
  return out;
}

struct PanelCase {
  const char* name;
  int tab;       // the panel's main tab
  int subTab;    // the open-order or history sub-tab
  QSize size;
};

class DataListHomeGoldenTest : public MainPageTest, public ::testing::WithParamInterface<PanelCase> {
 protected:
  void SetUp() override {
    MainPageTest::SetUp();
    auto& r = ServiceRegistry::instance();
    config = &r.put(std::make_unique<ConfigService>());
    config->marketMode().set(QStringLiteral("Futures"));
    config->futuresSymbolCatalog().assign({test::binanceCatalogRow("BTCUSDT", "0.10", "0.001"),
                                           test::binanceCatalogRow("ETHUSDT", "0.01", "0.001"),
                                           test::binanceCatalogRow("SOLUSDT", "0.0010", "1")});
    r.put(std::make_unique<ApiAccountService>());
    orders = &r.put(std::make_unique<OrderService>());
    snapshots = &r.put(std::make_unique<TradingSnapshotBridgeService>());
    UtilityServiceReaders readers;
    readers.defaultDataSource = []() -> std::optional<QString> { return QStringLiteral("Binance"); };
    readers.tradePlatformService = [this](const QString&) -> TradePlatformService* { return &exchange; };
    UtilityServiceBridge::install(std::move(readers));
    // Logged in without keys: the panel's own refresh has nothing to ask.
    const Value main = Value::object({{ApiAccountService::kId, Value(7)},
                                      {ApiAccountService::kPlatform, Value("Binance")},
                                      {ApiAccountService::kName, Value("Main")},
                                      {ApiAccountService::kStatus, Value(1)},
                                      {ApiAccountService::kIsDefault, Value(1)}});
    AppConstants::apiAccount().assign({main});
    key = AccountKeyUtils::legacy(main);
  }
  void TearDown() override {
    MainPageTest::TearDown();
    AppConstants::apiAccount().assign({});
    UtilityServiceBridge::reset();
  }

  void fillLists() {
    orders->futuresPositions.assign(
        {row({{"symbol", Value("BTCUSDT")}, {"side", Value("BUY")}, {"positionSide", Value("LONG")},
              {"qty", Value(0.015)}, {"notional", Value(975.19)}, {"openAvgPrice", Value(64210.5)},
              {"closePrice", Value(51020.3)}, {"margin", Value(97.52)}, {"marginRatio", Value(0.0123)},
              {"currentPrice", Value(65012.5)}, {"unrealizedPnl", Value(12.03)}, {"pnlRatio", Value(12.34)},
              {"leverage", Value(10)}, {"marginType", Value("cross")}, {"isPerpetual", Value(true)},
              {"marginCoin", Value("USDT")}, {"takeProfitPrice", Value(68000)}},
             key),
         row({{"symbol", Value("ETHUSDT")}, {"side", Value("SELL")}, {"positionSide", Value("SHORT")},
              {"qty", Value(-0.5)}, {"notional", Value(-1710.59)}, {"openAvgPrice", Value(3388.2)},
              {"closePrice", Value(3902.7)}, {"margin", Value(342.12)}, {"marginRatio", Value(0.0412)},
              {"currentPrice", Value(3421.18)}, {"unrealizedPnl", Value(-16.49)}, {"pnlRatio", Value(-4.82)},
              {"leverage", Value(5)}, {"marginType", Value("isolated")}, {"isPerpetual", Value(true)},
              {"marginCoin", Value("USDT")}, {"stopLossPrice", Value(3500)}},
             key),
         row({{"symbol", Value("SOLUSDT")}, {"side", Value("BUY")}, {"positionSide", Value("LONG")},
              {"qty", Value(10)}, {"notional", Value(1483.05)}, {"openAvgPrice", Value(148.305)},
              {"closePrice", Value(120.4)}, {"margin", Value(148.31)}, {"marginRatio", Value(0.02)},
              {"currentPrice", Value(148.305)}, {"unrealizedPnl", Value(0)}, {"pnlRatio", Value(0)},
              {"leverage", Value(10)}, {"marginType", Value("cross")}, {"isPerpetual", Value(true)},
              {"marginCoin", Value("USDT")}},
             key)});
    orders->futuresOpenOrders.assign(
        {row({{"symbol", Value("BTCUSDT")}, {"orderId", Value("1001")}, {"type", Value("LIMIT")},
              {"typeLabel", Value("limit_entrust_label")}, {"side", Value("BUY")}, {"price", Value(59000)},
              {"qty", Value(0.01)}, {"executedQty", Value(0)}, {"isPerpetual", Value(true)},
              {"time", Value(kTime - 300'000)}, {"status", Value("NEW")}},
             key),
         row({{"symbol", Value("ETHUSDT")}, {"orderId", Value("1002")}, {"type", Value("LIMIT")},
              {"typeLabel", Value("limit_entrust_label")}, {"side", Value("SELL")}, {"price", Value(3600)},
              {"qty", Value(0.2)}, {"executedQty", Value(0.05)}, {"isPerpetual", Value(true)},
              {"time", Value(kTime - 200'000)}, {"status", Value("PARTIALLY_FILLED")}},
             key),
         row({{"symbol", Value("BTCUSDT")}, {"orderId", Value("1003")}, {"type", Value("STOP_MARKET")},
              {"typeLabel", Value("stop_loss_market_label")},
              {"side", Value("SELL")}, {"stopPrice", Value(60000)}, {"qty", Value(0.015)},
              {"reduceOnly", Value(true)}, {"isPerpetual", Value(true)}, {"time", Value(kTime - 100'000)},
              {"status", Value("NEW")}},
             key),
         row({{"symbol", Value("SOLUSDT")}, {"algoId", Value("2001")}, {"clientAlgoId", Value("c-2001")},
              {"isAlgo", Value(true)}, {"type", Value("STOP")}, {"typeLabel", Value("stop_loss_limit_label")}, {"side", Value("BUY")}, {"stopPrice", Value(155)},
              {"price", Value(156)}, {"qty", Value(2)}, {"isPerpetual", Value(true)}, {"time", Value(kTime - 50'000)},
              {"status", Value("NEW")}},
             key)});
    // Binance history rows give their sizes in the quote asset.
    orders->futuresHistoryOrders.assign(
        {row({{"symbol", Value("BTCUSDT")}, {"orderId", Value("901")}, {"type", Value("LIMIT")}, {"typeLabel", Value("limit_entrust_label")},
              {"side", Value("BUY")}, {"avgPrice", Value(64210.5)}, {"price", Value(64210.5)},
              {"qty", Value(963.1575)}, {"executedQty", Value(963.1575)}, {"status", Value("FILLED")},
              {"statusLabel", Value("fully_filled_label")}, {"time", Value(kTime - 900'000)}},
             key),
         row({{"symbol", Value("ETHUSDT")}, {"orderId", Value("902")}, {"type", Value("MARKET")}, {"typeLabel", Value("market_entrust_label")},
              {"side", Value("SELL")}, {"avgPrice", Value(3388.2)}, {"price", Value(0)}, {"qty", Value(1694.1)},
              {"executedQty", Value(1694.1)}, {"status", Value("FILLED")}, {"statusLabel", Value("fully_filled_label")},
              {"time", Value(kTime - 800'000)}},
             key),
         row({{"symbol", Value("BTCUSDT")}, {"orderId", Value("903")}, {"type", Value("LIMIT")}, {"typeLabel", Value("limit_entrust_label")},
              {"side", Value("BUY")}, {"avgPrice", Value("--")}, {"price", Value(58000)}, {"qty", Value(580)},
              {"executedQty", Value(0)}, {"status", Value("CANCELED")}, {"statusLabel", Value("canceled_label")},
              {"time", Value(kTime - 700'000)}},
             key)});
    orders->futuresHistoryPositions.assign(
        {row({{"symbol", Value("BTCUSDT")}, {"side", Value("BUY")}, {"qty", Value(0.02)},
              {"openAvgPrice", Value(61200.5)}, {"closePrice", Value(63880.1)}, {"unrealizedPnl", Value(53.59)},
              {"pnlRatio", Value(8.76)}, {"statusLabel", Value("Closed")}, {"marginCoin", Value("USDT")},
              {"openTime", Value(kTime - 86'400'000)}, {"closeTime", Value(kTime - 3'600'000)}},
             key),
         row({{"symbol", Value("ETHUSDT")}, {"side", Value("SELL")}, {"qty", Value(-1)},
              {"openAvgPrice", Value(3300)}, {"closePrice", Value(3412.4)}, {"unrealizedPnl", Value(-112.4)},
              {"pnlRatio", Value(-3.41)}, {"statusLabel", Value("Closed")}, {"marginCoin", Value("USDT")},
              {"openTime", Value(kTime - 172'800'000)}, {"closeTime", Value(kTime - 7'200'000)}},
             key)});
    snapshots->versionSignalForMarketType(QStringLiteral("Futures")).update([](int& v) { ++v; });
  }

  UnavailableTradePlatformService exchange{QStringLiteral("Binance"), {}};
  ConfigService* config = nullptr;
  OrderService* orders = nullptr;
  TradingSnapshotBridgeService* snapshots = nullptr;
  QString key;
};

TEST_P(DataListHomeGoldenTest, ThePanelUnderTheBoard) {
  MainPage& page = showPage(GetParam().size);
  fillLists();
  auto& panel = ServiceRegistry::instance().find<HomeDataListController>();
  panel.switchMainTab(GetParam().tab);
  if (GetParam().tab == 1) panel.openOrderTypeTabIndex().set(GetParam().subTab);
  if (GetParam().tab == 2) panel.historyOrderTypeTabIndex().set(GetParam().subTab);
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    Translations::instance().setLocale(locale);
    for (int i = 0; i < 3; ++i) {
      time_->advance(1000);
      testing::FakeWindowControl::settle();
    }
    const QString language = locale == kLocaleEnUs ? QStringLiteral("en") : QStringLiteral("zh");
    EXPECT_TRUE(testing::matchesGoldenIn(
        testing::renderAt(page), QStringLiteral("pages/main/data_list/golden"),
        QStringLiteral("home_panel_%1_%2x%3_%4")
            .arg(QString::fromLatin1(GetParam().name))
            .arg(GetParam().size.width())
            .arg(GetParam().size.height())
            .arg(language)));
  }
}

std::vector<PanelCase> panelCases() {
  const std::vector<PanelCase> states{{"positions", 0, 0, {}},      {"open_orders_limit", 1, 0, {}},
                                      {"open_orders_tp_sl", 1, 1, {}}, {"open_orders_conditional", 1, 2, {}},
                                      {"order_history", 2, 0, {}},  {"position_history", 3, 0, {}}};
  std::vector<PanelCase> cases;
  for (const QSize size : {QSize(1280, 720), QSize(1280, 800), QSize(1920, 1080)}) {
    for (PanelCase c : states) {
      c.size = size;
      cases.push_back(c);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Screens, DataListHomeGoldenTest, ::testing::ValuesIn(panelCases()), [](const auto& info) {
  return std::string(info.param.name) + '_' + std::to_string(info.param.size.width()) + 'x' +
         std::to_string(info.param.size.height());
});

}  // namespace
}  // namespace kw
