// The manager's steps announce their orders; a run that ended mid-step
// announces nothing.
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"

#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_fakes.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/services/runtime/gateway/fake_runtime_gateway.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kw {
namespace {

using test::awaitSync;

class OrderlessServices final : public BlueprintLiveRuntimeGatewayServices {
 public:
  bool hasOrderService() const override { return false; }
  ValueList futuresPositions() const override { return {}; }
};

class OneAccountBinding final : public BlueprintMountBindingServices {
 public:
  Value account = test::js(R"({"id":"7","platform":"Binance","name":"main"})");
  std::optional<Value> currentLoggedInAccount() const override { return account; }
  ValueList accounts() const override { return {account}; }
  std::optional<QString> defaultInterval() const override { return QStringLiteral("15m"); }
};

class ManagerOrderNotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.path();
    store = std::make_unique<BlueprintTradeMountService>([path]() -> QCoro::Task<QString> { co_return QString(path); });
    BlueprintLiveRuntimeManager::Options options;
    options.gateway = &gateway;
    options.services = std::make_shared<OrderlessServices>();
    options.bindingServices = std::make_shared<OneAccountBinding>();
    options.notificationServices = notices;
    options.clock = &time;
    options.scheduler = &time;
    manager = std::make_unique<BlueprintLiveRuntimeManager>(*store, options);
    gateway.snapshot.prices = test::js(R"({"BTCUSDT":100.0})");
  }

  BlueprintTradeMount confirmedLiveMount() const {
    BlueprintTradeMount mount;
    mount.id = QStringLiteral("m1");
    mount.blueprintId = document->id();
    mount.symbol = QStringLiteral("BTCUSDT");
    mount.marketType = BlueprintTradeMountMarketType::futures;
    mount.runtimeMode = BlueprintTradeMountRuntimeMode::live;
    mount.accountKey = QStringLiteral("Binance:id:7");
    mount.accountPlatform = QStringLiteral("Binance");
    mount.riskConfig.insert(QStringLiteral("liveConfirmed"), true);
    return mount;
  }

  test::ScopedLocale english{kLocaleEnUs};
  QTemporaryDir folder;
  ManualScheduler time;
  test::FakeRuntimeGateway gateway;
  std::shared_ptr<test::RecordingNotifications> notices = std::make_shared<test::RecordingNotifications>();
  BlueprintDocumentPtr document = test::buyOnEveryBar();
  std::unique_ptr<BlueprintTradeMountService> store;
  std::unique_ptr<BlueprintLiveRuntimeManager> manager;
};

TEST_F(ManagerOrderNotificationTest, AcceptedLiveOrderIsAnnouncedWithItsCue) {
  ASSERT_TRUE(awaitSync(manager->startMount(document, confirmedLiveMount())));
  ASSERT_EQ(gateway.submits.size(), 1u);
  EXPECT_EQ(notices->titles, QStringList{QStringLiteral("Blueprint open order succeeded")});
  EXPECT_EQ(notices->cues, std::vector<AudioCue>{AudioCue::openPosition});
}

TEST_F(ManagerOrderNotificationTest, RunStoppedMidStepAnnouncesNothing) {
  gateway.hold = true;
  auto starting = manager->startMount(document, confirmedLiveMount());
  ASSERT_EQ(gateway.heldCount(), 1u);
  awaitSync(manager->stopMount(QStringLiteral("m1")));
  gateway.release();
  EXPECT_FALSE(awaitSync(std::move(starting)));
  EXPECT_TRUE(gateway.submits.empty());
  EXPECT_TRUE(notices->titles.isEmpty());
  EXPECT_TRUE(notices->cues.empty());
}

// The routing hands each routed order event over; only a running mount's
// current run tells of it.
TEST_F(ManagerOrderNotificationTest, RoutedFillIsToldOnlyWhileTheMountRuns) {
  BlueprintLiveOrderWrite fill;
  fill.clientOrderId = QStringLiteral("zqb_m1_1");
  fill.status = QStringLiteral("FILLED");
  fill.symbol = QStringLiteral("BTCUSDT");
  fill.timeMs = 5;

  manager->notifyOrderEvent(QStringLiteral("m1"), OrderServiceRuntimeEventKind::orderUpdate, fill);
  EXPECT_TRUE(notices->titles.isEmpty()) << "a mount that never started";

  ASSERT_TRUE(awaitSync(manager->startMount(document, confirmedLiveMount())));
  notices->titles.clear();
  manager->notifyOrderEvent(QStringLiteral("m1"), OrderServiceRuntimeEventKind::orderUpdate, fill);
  EXPECT_EQ(notices->titles, QStringList{QStringLiteral("Blueprint order filled")});

  awaitSync(manager->stopMount(QStringLiteral("m1")));
  fill.clientOrderId = QStringLiteral("zqb_m1_2");
  manager->notifyOrderEvent(QStringLiteral("m1"), OrderServiceRuntimeEventKind::orderUpdate, fill);
  EXPECT_EQ(notices->titles.size(), 1) << "a stopped mount";
}

}  // namespace
}  // namespace kw
