#include "runner/keep_alive_channel.h"

#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "runner_test_support.h"
#include "services/system/system_keep_alive_service.h"
#include "support/await_sync.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <deque>

namespace kw {
namespace {

using Outcome = SleepInhibitBus::Outcome;

// login1 and the screen saver as the tests want them. The idle inhibitor is
// the write end of a pipe, so a test sees when the runner closes it.
class FakeSleepInhibitBus : public SleepInhibitBus {
 public:
  ~FakeSleepInhibitBus() override {
    for (int fd : readEnds_) ::close(fd);
  }

  void inhibitIdle(const QString& who, const QString& why, std::function<void(IdleInhibitReply)> done) override {
    idleRequests.push_back(who + QLatin1Char('|') + why);
    IdleInhibitReply reply{idleOutcome, {}, idleErrorName};
    if (idleOutcome == Outcome::ok) {
      int ends[2];
      if (::pipe(ends) != 0) throw std::runtime_error("pipe");
      reply.fd = QDBusUnixFileDescriptor(ends[1]);  // keeps its own copy
      ::close(ends[1]);
      readEnds_.push_back(ends[0]);
    }
    if (deferIdle) {
      deferredIdle.push_back([done, reply] { done(reply); });
    } else {
      done(reply);
    }
  }
  void inhibitScreenSaver(const QString&, const QString&, std::function<void(ScreenSaverReply)> done) override {
    ++screenSaverRequests;
    done(ScreenSaverReply{screenSaverOutcome, screenSaverOutcome == Outcome::ok ? 77u : 0u, {}});
  }
  void uninhibitScreenSaver(quint32 cookie) override { uninhibited.push_back(cookie); }
  bool watchPrepareForSleep(std::function<void(bool)> handler) override {
    ++watchCount;
    prepareForSleep = std::move(handler);
    return systemBusAnswers;
  }

  // Whether the descriptor of the n-th granted inhibitor is still open anywhere.
  bool inhibitorOpen(size_t n) const {
    pollfd p{readEnds_.at(n), POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;  // the read end hangs up once every copy is closed
  }
  void answerDeferred() {
    while (!deferredIdle.empty()) {
      auto next = std::move(deferredIdle.front());
      deferredIdle.pop_front();
      next();
    }
  }

  Outcome idleOutcome = Outcome::ok;
  QString idleErrorName;
  Outcome screenSaverOutcome = Outcome::ok;
  bool systemBusAnswers = true;
  bool deferIdle = false;
  QStringList idleRequests;
  int screenSaverRequests = 0;
  QList<quint32> uninhibited;
  int watchCount = 0;
  std::function<void(bool)> prepareForSleep;
  std::deque<std::function<void()>> deferredIdle;

 private:
  std::vector<int> readEnds_;
};

Value reply(bool active, const char* detail) { return Value::object({{"active", active}, {"detail", detail}}); }

class KeepAliveChannelTest : public ::testing::Test {
 protected:
  KeepAliveChannelTest() { BinaryMessenger::link(appSide_, runnerSide_); }

  void create() {
    auto owned = std::make_unique<FakeSleepInhibitBus>();
    bus = owned.get();
    configure(*bus);
    channel = std::make_unique<KeepAliveChannel>(runnerSide_, std::move(owned));
  }
  virtual void configure(FakeSleepInhibitBus&) {}

  Value call(const QString& method) {
    const QString name = method;
    return test::awaitSync(app.invokeMethod(name));
  }

  BinaryMessenger appSide_;
  BinaryMessenger runnerSide_;
  MethodChannel app{QStringLiteral("jov_view/system_keep_alive"), appSide_};
  FakeSleepInhibitBus* bus = nullptr;
  std::unique_ptr<KeepAliveChannel> channel;
};

TEST_F(KeepAliveChannelTest, TwoStartsHoldOneInhibitorWhoseDescriptorStaysOpen) {
  create();
  EXPECT_EQ(call("startKeepAlive"), reply(true, "Linux idle sleep inhibitor enabled"));
  EXPECT_EQ(call("startKeepAlive"), reply(true, "Linux idle sleep inhibitor is already active"));
  EXPECT_EQ(bus->idleRequests, QStringList{"Kwelt|ZevAdov blueprint runtime keep alive"});
  EXPECT_EQ(bus->screenSaverRequests, 1);
  EXPECT_TRUE(channel->isIdleInhibitorHeld());
  EXPECT_TRUE(bus->inhibitorOpen(0));
  EXPECT_EQ(call("isKeepAliveActive"), reply(true, "Linux keep alive status refreshed"));
}

TEST_F(KeepAliveChannelTest, StopClosesTheInhibitorAndEndsTheScreenSaverInhibit) {
  create();
  call("startKeepAlive");
  EXPECT_EQ(call("stopKeepAlive"), reply(false, "Linux idle sleep inhibitor released"));
  EXPECT_FALSE(bus->inhibitorOpen(0));
  EXPECT_EQ(bus->uninhibited, QList<quint32>{77});
  EXPECT_EQ(call("isKeepAliveActive"), reply(false, "Linux keep alive status refreshed"));
  // Nothing held: still the same answer, and nothing more to release.
  EXPECT_EQ(call("stopKeepAlive"), reply(false, "Linux idle sleep inhibitor released"));
  EXPECT_EQ(bus->uninhibited.size(), 1);
  // A later start takes a new inhibitor.
  EXPECT_EQ(call("startKeepAlive"), reply(true, "Linux idle sleep inhibitor enabled"));
  EXPECT_TRUE(bus->inhibitorOpen(1));
  EXPECT_EQ(bus->screenSaverRequests, 2);
}

TEST_F(KeepAliveChannelTest, UnknownMethodsAreNotImplemented) {
  create();
  EXPECT_THROW(call("holdForever"), MissingPluginException);
}

struct FailureCase {
  const char* name;
  Outcome outcome;
  const char* errorName;
  const char* detail;
  int noBusLines;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class KeepAliveFailureTest : public KeepAliveChannelTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  void configure(FakeSleepInhibitBus& fake) override {
    fake.idleOutcome = GetParam().outcome;
    fake.idleErrorName = QString::fromLatin1(GetParam().errorName);
  }
};

TEST_P(KeepAliveFailureTest, ANotGrantedInhibitorIsReportedInTheAnswer) {
  CapturedDiagnostics out;
  create();
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(call("startKeepAlive"), reply(false, GetParam().detail));
  }
  EXPECT_FALSE(channel->isIdleInhibitorHeld());
  EXPECT_EQ(bus->idleRequests.size(), 2) << "a failed request is tried again at the next start";
  EXPECT_EQ(out.count(QStringLiteral("[keep-alive][no-bus]")), GetParam().noBusLines) << out.joined().toStdString();
  EXPECT_EQ(call("isKeepAliveActive"), reply(false, "Linux keep alive status refreshed"));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, KeepAliveFailureTest,
    ::testing::Values(
        FailureCase{"NoLogin1", Outcome::unavailable, "org.freedesktop.DBus.Error.ServiceUnknown",
                    "Linux keep alive unavailable: no login1 service answers on the D-Bus system bus", 1},
        FailureCase{"Refused", Outcome::failed, "org.freedesktop.DBus.Error.AccessDenied",
                    "Linux keep alive failed with D-Bus error org.freedesktop.DBus.Error.AccessDenied", 0}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(KeepAliveChannelTest, NoBusAtAllIsLoggedOnceAndSaidInEveryAnswer) {
  CapturedDiagnostics out;
  auto owned = std::make_unique<FakeSleepInhibitBus>();
  bus = owned.get();
  bus->systemBusAnswers = false;
  bus->idleOutcome = Outcome::unavailable;
  bus->screenSaverOutcome = Outcome::unavailable;
  channel = std::make_unique<KeepAliveChannel>(runnerSide_, std::move(owned));
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(call("startKeepAlive"),
              reply(false, "Linux keep alive unavailable: no login1 service answers on the D-Bus system bus"));
  }
  EXPECT_EQ(out.count(QStringLiteral("no login1 service answers on the D-Bus system bus; idle sleep is not "
                                     "inhibited and sleep and wake are not reported")),
            1)
      << out.joined().toStdString();
  EXPECT_EQ(out.count(QStringLiteral("no screen saver answers on the D-Bus session bus")), 1);
}

TEST_F(KeepAliveChannelTest, CallsAreAnsweredInOrderWhileAStartWaitsForTheBus) {
  create();
  bus->deferIdle = true;
  std::vector<Value> answers;
  for (const char* method : {"startKeepAlive", "isKeepAliveActive", "stopKeepAlive", "isKeepAliveActive"}) {
    spawn([](MethodChannel channel, QString name, std::vector<Value>& out) -> QCoro::Task<void> {
      out.push_back(co_await channel.invokeMethod(name));
    }(app, QString::fromLatin1(method), answers));
  }
  test::pumpTurns();
  EXPECT_TRUE(answers.empty()) << "nothing overtakes the start";
  ASSERT_EQ(bus->deferredIdle.size(), 1u);
  bus->answerDeferred();
  ASSERT_TRUE(test::pumpUntil([&] { return answers.size() == 4; }));
  EXPECT_EQ(answers, (std::vector<Value>{reply(true, "Linux idle sleep inhibitor enabled"),
                                         reply(true, "Linux keep alive status refreshed"),
                                         reply(false, "Linux idle sleep inhibitor released"),
                                         reply(false, "Linux keep alive status refreshed")}));
  EXPECT_FALSE(bus->inhibitorOpen(0));
}

TEST_F(KeepAliveChannelTest, SleepAndWakeReachTheApplicationOnceEachWithoutArguments) {
  create();
  EXPECT_EQ(bus->watchCount, 1);
  std::vector<MethodCall> notices;
  app.setMethodCallHandler([&](const MethodCall& notice, MethodResult result) {
    notices.push_back(notice);
    result.success();
  });
  bus->prepareForSleep(true);
  bus->prepareForSleep(false);
  ASSERT_TRUE(test::pumpUntil([&] { return notices.size() == 2; }));
  test::pumpTurns();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].method, "systemWillSleep");
  EXPECT_EQ(notices[1].method, "systemDidWake");
  EXPECT_TRUE(notices[0].arguments.isNull());
  EXPECT_TRUE(notices[1].arguments.isNull());
  app.setMethodCallHandler({});
}

// The application's keep-alive service against this runner side: started,
// then asked again after a wake while the inhibitor is still held.
TEST(KeepAliveEndToEndTest, TheServiceShowsTheRunnersAnswersAcrossAWake) {
  auto owned = std::make_unique<FakeSleepInhibitBus>();
  FakeSleepInhibitBus* bus = owned.get();
  KeepAliveChannel channel(platformMessenger(), std::move(owned));
  auto& service = ServiceRegistry::instance().put(std::make_unique<SystemKeepAliveService>());

  test::awaitSync(service.start());
  EXPECT_TRUE(service.isActive().current());
  EXPECT_EQ(service.statusText().current(), "Linux idle sleep inhibitor enabled");

  bus->prepareForSleep(true);
  bus->prepareForSleep(false);
  ASSERT_TRUE(test::pumpUntil(
      [&] { return service.statusText().current() == "Linux idle sleep inhibitor is already active"; }));
  EXPECT_TRUE(service.isActive().current());
  EXPECT_EQ(bus->idleRequests.size(), 1);
  ServiceRegistry::instance().reset();
}

}  // namespace
}  // namespace kw
