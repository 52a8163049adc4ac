// The panel's spot open-order state: cancel keys and marks, the quantity
// still open, the account of a key, the pending TP/SL values the rows show
// and their reconcile against the live rows on the manual clock, and the
// logged-in account's spot rows and asset rows.
#include "pages/main/home/data_list/controller/home_data_list_controller.h"

#include "common/utils/account_key_utils.h"
#include "common/values/app_constants.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/accounts/api_account_service.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "services/system/log_service.h"
#include "trading/presentation/home_presentation_bridge_service.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw::test {
namespace {

Value row(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

Value mainAccount() {
  return Value::object({{ApiAccountService::kId, Value(7)},
                        {ApiAccountService::kPlatform, Value("Binance")},
                        {ApiAccountService::kName, Value("Main")},
                        {ApiAccountService::kStatus, Value(1)},
                        {ApiAccountService::kIsDefault, Value(1)},
                        {ApiAccountService::kApiKey, Value::secret(QStringLiteral(" key-7 "))},
                        {ApiAccountService::kApiSecret, Value::secret(QStringLiteral("secret-7"))}});
}

Value otherAccount() {
  return Value::object({{ApiAccountService::kId, Value(9)},
                        {ApiAccountService::kPlatform, Value("OKX")},
                        {ApiAccountService::kName, Value("Side")},
                        {ApiAccountService::kStatus, Value(0)},
                        {ApiAccountService::kIsDefault, Value(0)},
                        {ApiAccountService::kApiKey, Value::secret(QStringLiteral("key-9"))},
                        {ApiAccountService::kApiSecret, Value::secret(QStringLiteral("secret-9"))},
                        {ApiAccountService::kApiPassphrase, Value::secret(QStringLiteral("pass-9"))}});
}

// A limit buy of one BTC at 100 with its take profit at 110.
Value order(std::initializer_list<std::pair<QString, Value>> extra = {}) {
  Value out = row({{"accountKey", Value("id:7")},
                   {"platform", Value("BINANCE")},
                   {"symbol", Value("BTCUSDT")},
                   {"side", Value("BUY")},
                   {"type", Value("LIMIT")},
                   {"price", Value(100)},
                   {"qty", Value(1)},
                   {"orderId", Value("11")},
                   {"takeProfitPrice", Value(110)},
                   {"stopLossPrice", Value(0)}});
  for (const auto& [key, value] : extra) out.insert(key, value);
  return out;
}

class SpotOpenOrderStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = ServiceRegistry::instance();
    r.reset();
    setTime(&time, &time);
    r.put(std::make_unique<ConfigService>());
    r.put(std::make_unique<ApiAccountService>());
    r.put(std::make_unique<LogService>());
    r.put(std::make_unique<HomePresentationBridgeService>());
    AppConstants::apiAccount().assign({mainAccount(), otherAccount()});
    controller = std::make_unique<HomeDataListController>();
  }
  void TearDown() override {
    controller.reset();
    time.advance(1'000);
    AppConstants::apiAccount().assign({});
    ServiceRegistry::instance().reset();
    setTime(nullptr, nullptr);
  }
  QString keyOf(const Value& r) const { return HomeDataListController::buildSpotOpenOrderTpSlKey(r); }
  bool hasTp(const Value& r) { return controller->pendingSpotOpenOrderTpByKey().current().contains(keyOf(r)); }
  bool hasSl(const Value& r) { return controller->pendingSpotOpenOrderSlByKey().current().contains(keyOf(r)); }

  ManualScheduler time;
  std::unique_ptr<HomeDataListController> controller;
};

TEST(SpotCancelKey, AccountPairAndTheFirstIdentityPresent) {
  struct Case {
    const char* name;
    Value row;
    const char* key;
  };
  const Case cases[] = {
      {"a group key comes first",
       row({{"accountKey", Value(" id:7 ")}, {"symbol", Value("btcusdt")}, {"groupKey", Value(" jv_spot_tpsl_1 ")},
            {"orderId", Value("11")}}),
       "id:7|BTCUSDT|group:jv_spot_tpsl_1"},
      {"then the order id",
       row({{"accountKey", Value("id:7")}, {"rawSymbol", Value("ETHUSDT")}, {"symbol", Value("BTCUSDT")},
            {"groupKey", Value("  ")}, {"orderId", Value(12)}, {"clientOrderId", Value("c1")}}),
       "id:7|ETHUSDT|orderId:12"},
      {"then the client order id",
       row({{"accountKey", Value("id:7")}, {"symbol", Value("BTCUSDT")}, {"clientOrderId", Value("c1")},
            {"algoId", Value("a1")}}),
       "id:7|BTCUSDT|clientOrderId:c1"},
      {"then the algo id",
       row({{"accountKey", Value("id:7")}, {"symbol", Value("BTCUSDT")}, {"algoId", Value("a1")}}),
       "id:7|BTCUSDT|algoId:a1"},
      {"none: account and pair alone", row({{"accountKey", Value("Binance::Main")}, {"symbol", Value("btcusdt")}}),
       "Binance::Main|BTCUSDT"},
      {"the account key is the row's own, not looked up",
       row({{"platform", Value("Binance")}, {"account", Value("Main")}, {"symbol", Value("BTCUSDT")}}), "|BTCUSDT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HomeDataListController::buildSpotCancelKey(c.row), QLatin1String(c.key)) << c.name;
  }
}

TEST_F(SpotOpenOrderStateTest, EveryLegOfAGroupAndRowsWithoutIdentityShareOneMark) {
  const Value group = order({{"groupKey", Value("jv_spot_tpsl_5")}, {"isGrouped", Value(true)}});
  const Value tpLeg = order({{"groupKey", Value("jv_spot_tpsl_5")}, {"orderId", Value("12")}});
  const Value other = order({{"orderId", Value("13")}});
  std::vector<int> sizes;
  Lifetime watch;
  controller->cancelingSpotOrderKeys().changes([&](const QSet<QString>& keys) { sizes.push_back(int(keys.size())); },
                                               watch);
  controller->setSpotOrderCanceling(group, true);
  EXPECT_TRUE(controller->isSpotOrderCanceling(tpLeg));
  EXPECT_FALSE(controller->isSpotOrderCanceling(other));
  controller->setSpotOrderCanceling(tpLeg, true);  // already marked: no change
  controller->setSpotOrderCanceling(tpLeg, false);
  EXPECT_FALSE(controller->isSpotOrderCanceling(group));
  EXPECT_EQ(sizes, (std::vector<int>{1, 0}));

  const Value bareA = row({{"accountKey", Value("id:7")}, {"symbol", Value("BTCUSDT")}, {"side", Value("BUY")}});
  const Value bareB = row({{"accountKey", Value("id:7")}, {"symbol", Value("btcusdt")}, {"side", Value("SELL")}});
  controller->setSpotOrderCanceling(bareA, true);
  EXPECT_TRUE(controller->isSpotOrderCanceling(bareB));
}

TEST(SpotRemainingQuantity, WhatIsLeftOpenAndNothingForAFilledOrder) {
  struct Case {
    Value row;
    double remaining;
  };
  const Case cases[] = {
      {row({{"qty", Value(1.0)}, {"executedQty", Value(0.4)}}), 0.6},
      {row({{"qty", Value("1.0")}, {"filledQty", Value("0.25")}}), 0.75},
      {row({{"qty", Value(1.0)}, {"executedQty", Value(0.5)}, {"filledQty", Value(0.9)}}), 0.5},
      {row({{"qty", Value(2)}}), 2},
      {row({{"qty", Value(1.0)}, {"executedQty", Value(1.0)}}), 0},
      {row({{"qty", Value(1.0)}, {"executedQty", Value(1.5)}}), 0},
      {row({{"qty", Value(1.0)}, {"executedQty", Value(1.0 - 1e-9)}}), 0},
      {row({{"qty", Value(0)}}), 0},
      {row({{"qty", Value("abc")}}), 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(HomeDataListController::resolveSpotOpenOrderRemainingQty(c.row), c.remaining, 1e-12)
        << c.row.debugString().toStdString();
  }
}

TEST_F(SpotOpenOrderStateTest, TheAccountOfAKeyCarriesItsCredentialsAsSecrets) {
  const std::optional<OrderAccount> main = HomeDataListController::resolveSpotOrderAccountByKey(QStringLiteral("id:7"));
  ASSERT_TRUE(main.has_value());
  EXPECT_EQ(main->platform, QStringLiteral("Binance"));
  EXPECT_EQ(main->apiKey.reveal(), QStringLiteral("key-7"));
  EXPECT_EQ(main->apiSecret.reveal(), QStringLiteral("secret-7"));
  EXPECT_TRUE(main->apiPassphrase.isEmpty());
  EXPECT_EQ(main->accountKey, QStringLiteral("id:7"));
  const std::optional<OrderAccount> side = HomeDataListController::resolveSpotOrderAccountByKey(QStringLiteral("id:9"));
  ASSERT_TRUE(side.has_value());
  EXPECT_EQ(side->apiPassphrase.reveal(), QStringLiteral("pass-9"));
  for (const char* unknown : {"id:8", "", "  "}) {
    EXPECT_FALSE(HomeDataListController::resolveSpotOrderAccountByKey(QLatin1String(unknown)).has_value()) << unknown;
  }
}

TEST_F(SpotOpenOrderStateTest, PendingValuesAreFiledUnderTheSourceRowAndShownInsteadOfTheLiveOnes) {
  const Value source = order();
  // A display row: its own keys read differently from the source's.
  Value display = order({{"symbol", Value("BTC/USDT")}, {"qty", Value(2)}});
  display.insert(QStringLiteral("sourceRow"), source);
  ASSERT_NE(keyOf(display), keyOf(source));

  EXPECT_DOUBLE_EQ(controller->resolveDisplayTpForSpotOpenOrder(display, 110), 110);
  controller->setPendingSpotOpenOrderTpSl(display, 0.0, 95.0);  // the take profit removed
  EXPECT_TRUE(hasTp(source));
  EXPECT_TRUE(hasSl(source));
  EXPECT_DOUBLE_EQ(controller->resolveDisplayTpForSpotOpenOrder(display, 110), 0) << "a pending 0 shows as none";
  EXPECT_DOUBLE_EQ(controller->resolveDisplayTpForSpotOpenOrder(source, 110), 0);
  EXPECT_DOUBLE_EQ(controller->resolveDisplaySlForSpotOpenOrder(display, 0), 95);
  EXPECT_DOUBLE_EQ(controller->resolveDisplayTpForSpotOpenOrder(order({{"orderId", Value("x")}, {"qty", Value(3)}}), 7),
                   7);

  controller->clearPendingSpotOpenOrderTpSl(display, true, false);
  EXPECT_FALSE(hasTp(source));
  EXPECT_TRUE(hasSl(source));
  EXPECT_DOUBLE_EQ(controller->resolveDisplayTpForSpotOpenOrder(display, 110), 110);
}

// One pending take profit of 120 on the order, set at 0 ms; the reconcile
// runs at `at` ms over the rows given.
TEST_F(SpotOpenOrderStateTest, TheReconcileDropsConfirmedOrphanedAndExpiredValuesWhenTheirTimeHasCome) {
  struct Case {
    const char* name;
    qint64 at;
    double liveTp;   // the listed row's take profit
    bool listed;     // the row is among the current rows
    bool kept;
  };
  const Case cases[] = {
      {"confirmed, younger than 4 s", 3'999, 120, true, true},
      {"confirmed at 4 s", 4'000, 120, true, false},
      {"confirmed within the tolerance", 4'000, 120 + 5e-9, true, false},
      {"still different at 15 s", 15'000, 110, true, true},
      {"still different past 15 s", 15'001, 110, true, false},
      {"orphaned for 1.5 s", 1'500, 110, false, true},
      {"orphaned past 1.5 s", 1'501, 110, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value source = order();
    controller->setPendingSpotOpenOrderTpSl(source, 120.0, std::nullopt);
    time.advance(c.at);
    ValueList rows{order({{"orderId", Value("99")}, {"qty", Value(5)}})};
    if (c.listed) rows.push_back(order({{"takeProfitPrice", Value(c.liveTp)}}));
    controller->reconcilePendingSpotOpenOrderTpSl(rows);
    EXPECT_EQ(hasTp(source), c.kept);
    EXPECT_EQ(controller->pendingSpotOpenOrderTpSetAt().contains(keyOf(source)), c.kept);
    controller->clearPendingSpotOpenOrderTpSl(source, true, true);
  }
}

TEST_F(SpotOpenOrderStateTest, EachLegIsReconciledOnItsOwnAndDisplayRowsAreReadThroughTheirSource) {
  const Value source = order();
  controller->setPendingSpotOpenOrderTpSl(source, 110.0, 90.0);
  time.advance(4'000);
  Value display = order({{"qty", Value(2)}, {"takeProfitPrice", Value(0)}});
  display.insert(QStringLiteral("sourceRow"), order({{"stopLossPrice", Value(80)}}));
  controller->reconcilePendingSpotOpenOrderTpSl({display});
  EXPECT_FALSE(hasTp(source)) << "the source row carries the confirmed take profit";
  EXPECT_TRUE(hasSl(source)) << "its stop loss still differs";
  EXPECT_DOUBLE_EQ(controller->resolveDisplaySlForSpotOpenOrder(display, 80), 90);
}

TEST_F(SpotOpenOrderStateTest, SchedulingRunsOneReconcilePerTurnOverCopiesAndNothingWithoutPendingValues) {
  const size_t idle = time.pendingCount();
  controller->scheduleReconcilePendingSpotOpenOrderTpSl({order()});
  EXPECT_EQ(time.pendingCount(), idle) << "no pending values: no callback";

  const Value source = order();
  controller->setPendingSpotOpenOrderTpSl(source, 110.0, 95.0);
  time.advance(4'000);
  int changes = 0;
  Lifetime watch;
  controller->pendingSpotOpenOrderTpByKey().changes([&](const QHash<QString, double>&) { ++changes; }, watch);
  ValueList rows{order()};
  controller->scheduleReconcilePendingSpotOpenOrderTpSl(rows);
  controller->scheduleReconcilePendingSpotOpenOrderTpSl({});  // would orphan both: coalesced away
  EXPECT_EQ(time.pendingCount(), idle + 1);
  rows[0].insert(QStringLiteral("takeProfitPrice"), Value(1));  // after scheduling: not seen
  EXPECT_TRUE(hasTp(source)) << "nothing before the end of the turn";
  time.runPending();
  EXPECT_FALSE(hasTp(source));
  EXPECT_TRUE(hasSl(source));
  EXPECT_EQ(changes, 1);

  // The next turn can schedule again; a closed controller runs nothing.
  controller->scheduleReconcilePendingSpotOpenOrderTpSl({});
  EXPECT_EQ(time.pendingCount(), idle + 1);
  controller->onClose();
  time.advance(2'000);
  EXPECT_TRUE(hasSl(source));
  controller->scheduleReconcilePendingSpotOpenOrderTpSl({});
  time.runPending();
  EXPECT_TRUE(hasSl(source));
}

TEST_F(SpotOpenOrderStateTest, TheSpotRowsAreCopiesOfTheLoggedInAccountsOpenOrders) {
  auto& r = ServiceRegistry::instance();
  auto& orders = r.put(std::make_unique<OrderService>());
  const QString mine = AccountKeyUtils::legacy(mainAccount());
  orders.spotOpenOrders.assign({order({{"accountKey", Value(mine)}, {"orderId", Value("1")}}),
                                order({{"accountKey", Value("id:9")}, {"orderId", Value("2")}}),
                                order({{"accountKey", Value(mine)}, {"orderId", Value("3")}})});
  ValueList rows = controller->buildCurrentSpotOpenOrderRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].value(QStringLiteral("orderId")).toString(), QStringLiteral("1"));
  EXPECT_EQ(rows[1].value(QStringLiteral("orderId")).toString(), QStringLiteral("3"));
  rows[0].insert(QStringLiteral("orderId"), Value("changed"));
  EXPECT_EQ(orders.spotOpenOrders.at(0).value(QStringLiteral("orderId")).toString(), QStringLiteral("1"));

  AppConstants::apiAccount().assign({otherAccount()});
  EXPECT_TRUE(controller->buildCurrentSpotOpenOrderRows().empty()) << "no logged-in account";
}

TEST_F(SpotOpenOrderStateTest, TheAssetRowsAreTheLoggedInAccountsBalancesLargestFirst) {
  Value account = mainAccount();
  account.insert(QStringLiteral("balance"),
                 Value(ValueList{row({{"asset", Value("usdt")}, {"amount", Value("50")}}),
                                 row({{"currency", Value("BTC")}, {"balance", Value(2)}}),
                                 row({{"asset", Value("USDT")}, {"total", Value(25)}}),
                                 row({{"asset", Value("ETH")}, {"amount", Value(0)}}), Value("skipped")}));
  AppConstants::apiAccount().assign({account});
  QStringList rows;
  for (const Value& asset : controller->resolveCurrentLoginSpotAssetRows()) {
    rows << QStringList{asset.value(QStringLiteral("platform")).toString(),
                        asset.value(QStringLiteral("account")).toString(),
                        asset.value(QStringLiteral("accountKey")).toString(),
                        asset.value(QStringLiteral("asset")).toString(),
                        QString::number(asset.value(QStringLiteral("amount")).toDouble())}
                .join(u' ');
  }
  EXPECT_EQ(rows, (QStringList{"Binance Main id:7 USDT 75", "Binance Main id:7 BTC 2"}));

  AppConstants::apiAccount().assign({otherAccount()});
  EXPECT_TRUE(controller->resolveCurrentLoginSpotAssetRows().empty()) << "no logged-in account";
}

}  // namespace
}  // namespace kw::test
