#include "services/system/channel_service_test_support.h"

#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "services/system/system_keep_alive_service.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace kw {
namespace {

using testing::ChannelServiceTest;

class SystemKeepAliveServiceTest : public ChannelServiceTest {
 protected:
  void SetUp() override {
    ChannelServiceTest::SetUp();
    service = &ServiceRegistry::instance().put(std::make_unique<SystemKeepAliveService>());
  }
  // Stands in for the runner by taking over the channel's one handler.
  void runnerAnswers(const Value& reply) {
    runner.setMethodCallHandler([this, reply](const MethodCall& call, MethodResult result) {
      requests << call.method;
      result.success(reply);
    });
  }

  SystemKeepAliveService* service = nullptr;
  MethodChannel runner{QStringLiteral("jov_view/system_keep_alive"), platformMessenger()};
  QStringList requests;
};

TEST_F(SystemKeepAliveServiceTest, WithoutARunnerSideKeepAliveIsNotActive) {
  runner.setMethodCallHandler({});
  testing::await(service->start());
  EXPECT_FALSE(service->isActive().current());
  EXPECT_EQ(service->statusText().current(), QStringLiteral("当前平台暂未接入系统保活"));
  EXPECT_TRUE(service->keepAliveWanted().current());
}

TEST_F(SystemKeepAliveServiceTest, AppliesTheRunnersAnswer) {
  runnerAnswers(Value::object({{"active", true}}));
  testing::await(service->start());
  EXPECT_TRUE(service->isActive().current());
  EXPECT_EQ(service->statusText().current(), QString());

  runnerAnswers(Value());
  testing::await(service->start());
  EXPECT_TRUE(service->isActive().current());
  EXPECT_EQ(service->statusText().current(), QStringLiteral("系统保活已启用"));

  runnerAnswers(Value(false));
  testing::await(service->start());
  EXPECT_FALSE(service->isActive().current());
  EXPECT_EQ(service->statusText().current(), QStringLiteral("系统保活未启用"));
  EXPECT_EQ(requests, (QStringList{"startKeepAlive", "startKeepAlive", "startKeepAlive"}));
}

TEST_F(SystemKeepAliveServiceTest, AnErrorReplyIsRecordedNotThrown) {
  runner.setMethodCallHandler([](const MethodCall&, MethodResult result) {
    result.error(QStringLiteral("IOKIT"), QStringLiteral("denied"));
  });
  EXPECT_NO_THROW(testing::await(service->start()));
  EXPECT_FALSE(service->isActive().current());
  EXPECT_TRUE(service->statusText().current().startsWith(QStringLiteral("系统保活启动失败: ")));
}

TEST_F(SystemKeepAliveServiceTest, OwnRequestsNeverReachTheServicesOwnHandler) {
  // The service handles the channel on its own side; its requests go to the
  // runner side, where nobody answers.
  testing::await(service->start());
  EXPECT_FALSE(service->isActive().current());
  EXPECT_EQ(service->statusText().current(), QStringLiteral("当前平台暂未接入系统保活"));
}

TEST_F(SystemKeepAliveServiceTest, SleepAndWakeNoticesBecomeEventsAnsweredWithNull) {
  ScopedManualTime time(5000);
  Lifetime lifetime;
  std::vector<SystemPowerEvent> events;
  service->events().listen([&](const SystemPowerEvent& e) { events.push_back(e); }, lifetime);

  testing::await(runner.invokeMethod(QStringLiteral("systemWillSleep")));  // sent by the runner
  time->advance(60'000);
  const Value answer = testing::await(runner.invokeMethod(QStringLiteral("systemDidWake")));
  EXPECT_TRUE(answer.isNull());
  EXPECT_TRUE(testing::await(runner.invokeMethod(QStringLiteral("unknownNotice"))).isNull());
  EXPECT_EQ(events, (std::vector<SystemPowerEvent>{{SystemPowerEventKind::willSleep, 5000},
                                                   {SystemPowerEventKind::didWake, 65000}}));
}

TEST_F(SystemKeepAliveServiceTest, AWakeAsksAgainAndASleepSendsNothing) {
  runnerAnswers(Value::object({{"active", true}, {"detail", "held"}}));
  Lifetime lifetime;
  std::vector<SystemPowerEventKind> kinds;
  service->events().listen([&](const SystemPowerEvent& e) { kinds.push_back(e.kind); }, lifetime);

  testing::await(runner.invokeMethod(QStringLiteral("systemWillSleep")));
  testing::pumpEvents();
  EXPECT_TRUE(requests.isEmpty());
  testing::await(runner.invokeMethod(QStringLiteral("systemDidWake")));
  ASSERT_TRUE(testing::pumpUntil([&] { return service->statusText().current() == QStringLiteral("held"); }));
  testing::pumpEvents();
  EXPECT_EQ(requests, QStringList{"startKeepAlive"});
  EXPECT_TRUE(service->isActive().current());
  EXPECT_EQ(kinds, (std::vector<SystemPowerEventKind>{SystemPowerEventKind::willSleep, SystemPowerEventKind::didWake}));
}

TEST_F(SystemKeepAliveServiceTest, ALateListenerMissesEarlierNoticesAndClosingEndsTheStream) {
  testing::await(runner.invokeMethod(QStringLiteral("systemWillSleep")));
  Lifetime lifetime;
  int received = 0;
  bool done = false;
  service->events().listen({[&](const SystemPowerEvent&) { ++received; }, {}, [&] { done = true; }}, lifetime);
  testing::pumpEvents();
  EXPECT_EQ(received, 0);

  ServiceRegistry::instance().reset();
  EXPECT_TRUE(done);
  // The handler is gone with the service: nobody answers the runner now.
  EXPECT_THROW(testing::await(runner.invokeMethod(QStringLiteral("systemDidWake"))), MissingPluginException);
}

TEST_F(SystemKeepAliveServiceTest, ADetailThatIsNotTextShowsInItsTextForm) {
  runnerAnswers(Value::object({{"active", 1}, {"detail", 42}}));
  testing::await(service->start());
  EXPECT_FALSE(service->isActive().current()) << "only the boolean true counts as active";
  EXPECT_EQ(service->statusText().current(), QStringLiteral("42"));
}

TEST_F(SystemKeepAliveServiceTest, AnAnswerAfterTheServiceWasRemovedIsIgnored) {
  std::optional<MethodResult> pending;
  runner.setMethodCallHandler([&](const MethodCall&, MethodResult result) { pending = std::move(result); });
  bool finished = false;
  spawn([](SystemKeepAliveService& keepAlive, bool& out) -> QCoro::Task<void> {
    co_await keepAlive.start();
    out = true;
  }(*service, finished));
  ASSERT_TRUE(testing::pumpUntil([&] { return pending.has_value(); }));
  ServiceRegistry::instance().reset();
  pending->success(Value(true));
  ASSERT_TRUE(testing::pumpUntil([&] { return finished; }));
}

}  // namespace
}  // namespace kw
