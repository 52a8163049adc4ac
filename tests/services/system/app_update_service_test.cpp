/*
 * Drives the update service against a loopback HTTPS server, a recording updater and a manual
 * clock. A poll or a user's request fetches the update metadata, picks an item with a higher build
 * number than the running one, publishes it, hands its feed to the updater and starts a native
 * check, in the background for a poll and in the foreground for the user. The tests follow that
 * path through the service's published state, the calls the updater recorded and the log lines,
 * which are mostly compared word for word. The fixture sets up the HTTP and app info services
 * before the update service and takes them down after it.
 */
#include "services/system/app_update_service.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/system/app_info_service.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "services/transport/maker_service_address.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/loopback_http_server.h"
#include "support/test_certificate.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kw {
namespace {

using test::HttpAnswer;
using test::LoopbackHttpServer;

// Stands in for the platform's updater: records what it is told.
class RecordingUpdater : public NativeUpdater {
 public:
  // Keeps the pointers without owning them, so a test can tell by address who listens and how many
  // times.
  void addListener(NativeUpdaterListener* listener) override { listeners.push_back(listener); }
  void removeListener(NativeUpdaterListener* listener) override { std::erase(listeners, listener); }
  QCoro::Task<void> setFeedUrl(QString url) override {
    // Throws before recording, so feeds holds only the addresses that were accepted.
    if (failFeed) throw Error(QStringLiteral("feed refused"));
    feeds.push_back(url);
    co_return;
  }
  QCoro::Task<void> setScheduledCheckInterval(int seconds) override {
    intervals.push_back(seconds);
    co_return;
  }
  QCoro::Task<void> checkForUpdates(bool inBackground) override {
    // Recorded before the possible throw, unlike the feeds, so checks also counts attempts that
    // failed.
    checks.push_back(inBackground);
    if (failCheck) throw Error(QStringLiteral("updater busy"));
    co_return;
  }

  std::vector<NativeUpdaterListener*> listeners;
  std::vector<QString> feeds;
  std::vector<int> intervals;
  std::vector<bool> checks;  // in background?
  bool failFeed = false;
  bool failCheck = false;
};

const QString kPath = QStringLiteral("/api/updater");

class AppUpdateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    http = &test::putIsolatedHttpService();  // built while the test CA is trusted
    test::awaitSync(http->init());
    // The registry owns the object and info only points to it, so the pointer is good until the
    // registry is reset.
    info = &ServiceRegistry::instance().put(
        std::make_unique<AppInfoService>(AppVersionInfo{QStringLiteral("Kwelt"), QStringLiteral("1.4.2"), build}));
    // The trimmed version and build are published by init(), so it runs before the update service
    // is made.
    test::awaitSync(info->init());
    service = makeService(base());
  }
  void TearDown() override {
    // The update service goes first, while the registry still holds the HTTP and app info
    // services. Pending events are run last, so that nothing left over reaches the next test.
    service.reset();
    ServiceRegistry::instance().reset();
    test::pumpPending();
  }

  QUrl base() const { return parseMakerServiceBaseUrl(server.url(u"/").toString()); }
  // Ends without a slash, so tests can append paths that begin with one.
  QString origin() const { return base().toString(); }
  // Returns a service that has been through init() and so already listens to the updater. It takes
  // whatever updater holds at the time of the call, so a test that wants another one has to assign
  // it first.
  std::unique_ptr<AppUpdateService> makeService(QUrl serviceBase) {
    auto made = std::make_unique<AppUpdateService>(updater, std::move(serviceBase));
    test::awaitSync(made->init());
    return made;
  }
  void answer(const QByteArray& body) { server.answer("GET", kPath, HttpAnswer::json(body)); }
  // Runs one background poll to its end, with both the manual clock and the HTTP service driven
  // along.
  void check() { test::runToResult(service->refreshUpdateState(), *time, *http); }
  bool openFlow() { return test::runToResult(service->openUpdateFlow(), *time, *http); }
  // A known update with a feed, from one poll.
  void knowUpdate() {
    // Build 60 is above the fixture's 57, and the feed path is relative to the server. The poll
    // also hands the feed over and starts one native check, which later counts have to include.
    // The log is cleared last, so a test sees only the lines of its own steps.
    answer(R"({"items":[{"version":"2.0","shortVersion":60,"platform":"linux","feedUrl":"/feed.xml"}]})");
    check();
    ASSERT_TRUE(service->updateAvailable().current());
    logs.clear();
  }
  QStringList linesTagged(const QString& tag) const { return logs.lines().filter(tag); }

  // A member and not a constant, because a derived fixture changes it in its constructor, before
  // SetUp() reads it.
  QString build = QStringLiteral("57");
  ScopedManualTime time;
  test::ScopedTrustedTestCa trust;
  LoopbackHttpServer server{LoopbackHttpServer::Scheme::Https};
  CapturedDiagnostics logs;
  // Shared ownership keeps the records readable after the service is gone.
  std::shared_ptr<RecordingUpdater> updater = std::make_shared<RecordingUpdater>();
  // Owned by the registry, like info below; both dangle once TearDown() has reset it.
  HttpService* http = nullptr;
  AppInfoService* info = nullptr;
  std::unique_ptr<AppUpdateService> service;
};

TEST_F(AppUpdateServiceTest, AsksForThisPlatformAndLogsTheRequestAndTheAnswer) {
  answer(R"({"items":[]})");
  check();

  ASSERT_EQ(server.requests().size(), 1);
  const test::RecordedRequest& sent = server.requests()[0];
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.path, kPath);
  // The t parameter is the time of the manual clock, so the exact query can be worked out here.
  EXPECT_EQ(sent.rawQuery, QByteArray("platform=linux&t=") + QByteArray::number((*time).nowMs()));
  const QString url = origin() + kPath + QStringLiteral("?platform=linux&t=") + QString::number((*time).nowMs());
  // The whole log in order: the request, the answer, and the finding that nothing newer exists. No
  // native check line follows, since there is no feed to check.
  EXPECT_EQ(logs.lines(),
            (QStringList{QStringLiteral("[Updater][check][send] url=") + url +
                             QStringLiteral(" currentVersion=1.4.2 currentBuild=57 triggerNativeCheck=true "
                                            "inBackground=true"),
                         QStringLiteral("[Updater][check][resp] status=200 raw={\"items\":[]}"),
                         QStringLiteral("[Updater][check][none] currentVersion=1.4.2 currentBuild=57")}));
  EXPECT_FALSE(service->isChecking().current());
}

// One row: body is what the server sends, and the fields after it are the state expected after one
// poll. Rows without an update expect an empty version and build 0.
struct ShapeCase {
  const char* name;
  const char* body;
  // Decided by the build number alone: version 1.4.9 is no update when its build is 57 like the
  // running one, although the running version is 1.4.2.
  bool available;
  const char* version;
  // Numbers and numeric text both count, and fractions are dropped: "58" gives 58 and 59.9 gives
  // 59. Text such as "abc" makes the item no candidate.
  qint64 shortVersion;
  // true, 1 and "yes" mean mandatory; 0, "no" and a missing field do not.
  bool mandatory;
  // A relative feed is resolved against the request address, so "feeds/appcast.xml" asked from
  // /api/updater becomes /api/feeds/appcast.xml. The feed of the data object comes before that of
  // the root. A plain url field counts as a feed only if it ends in .xml, in upper or lower case,
  // which is why a package at /pkg.zip is passed over.
  const char* feedPath;  // after the origin; null: no feed
};

// Joins the fixture with the parameter interface, so the rows run with the same server, clock and
// updater as the plain tests.
class AppUpdateAnswerShapeTest : public AppUpdateServiceTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(AppUpdateAnswerShapeTest, PublishesTheNewestItemOfThisPlatform) {
  const ShapeCase& c = GetParam();
  answer(c.body);
  check();

  EXPECT_EQ(service->updateAvailable().current(), c.available);
  EXPECT_EQ(service->availableVersion().current(), QString::fromUtf8(c.version));
  EXPECT_EQ(service->remoteShortVersion(), c.shortVersion);
  EXPECT_EQ(service->mandatory().current(), c.mandatory);
  const QString feed = c.feedPath ? origin() + QString::fromUtf8(c.feedPath) : QString();
  EXPECT_EQ(service->configuredFeedUrl().current(), feed);
  EXPECT_EQ(service->canOpenUpdateFlow(), c.feedPath != nullptr);
  // A usable feed is handed on once and followed by one background check. Without one the updater
  // is told nothing, even when an update is known.
  EXPECT_EQ(updater->feeds, c.feedPath ? std::vector<QString>{feed} : std::vector<QString>{});
  EXPECT_EQ(updater->checks, c.feedPath ? std::vector<bool>{true} : std::vector<bool>{});
  // The missing feed is worth a log line only when there is an update that would need it.
  const qsizetype missing = c.available && !c.feedPath ? 1 : 0;
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][feed][missing]")).size(), missing);
  EXPECT_FALSE(service->isChecking().current());
  EXPECT_FALSE(service->nativeCheckRunning());
}

// The running build is 57 and the platform is linux. In the first row the bare text "x" is
// skipped, " Linux " matches after trimming and ignoring case, and build 900 is left out because
// it is for macos. Of the two items with build 120 the earlier one wins. Items that name no
// platform are accepted, and items may be a single object instead of a list. Feeds over plain HTTP
// or on another host leave the update known but without a feed.
INSTANTIATE_TEST_SUITE_P(
    Shapes, AppUpdateAnswerShapeTest,
    ::testing::Values(
        ShapeCase{"DataItemsListFirstOfEqualBuildsWins",
                  R"({"data":{"items":["x",{"version":"2.0","shortVersion":120,"platform":" Linux ","feedUrl":"/a.xml"},
                      {"version":"2.0.1","shortVersion":120,"platform":"linux","feedUrl":"/b.xml"},
                      {"version":"9.0","shortVersion":900,"platform":"macos","feedUrl":"/m.xml"}]}})",
                  true, "2.0", 120, false, "/a.xml"},
        ShapeCase{"OneItemObjectAtTheRootRelativeFeed",
                  R"({"items":{"version":" 1.5.0 ","shortVersion":"58","mandatory":"yes","feed":"feeds/appcast.xml"}})",
                  true, "1.5.0", 58, true, "/api/feeds/appcast.xml"},
        ShapeCase{"FeedOfThePayload",
                  R"({"feedUrl":"/root.xml","data":{"feedURL":"/payload.xml","items":[{"version":"1.6","shortVersion":59.9,"mandatory":1}]}})",
                  true, "1.6", 59, true, "/payload.xml"},
        ShapeCase{"RootUrlEndingInXml",
                  R"({"url":"/feeds/APPCAST.XML","data":{"url":"/pkg.zip","items":[{"version":"1.6","shortVersion":60,"mandatory":0}]}})",
                  true, "1.6", 60, false, "/feeds/APPCAST.XML"},
        ShapeCase{"UrlEndingInZipIsNoFeed",
                  R"({"items":[{"version":"1.6","shortVersion":60,"url":"/pkg.zip","mandatory":"no"}]})", true, "1.6",
                  60, false, nullptr},
        ShapeCase{"PlainHttpFeedIsRefused",
                  R"({"items":[{"version":"1.6","shortVersion":60,"feedUrl":"http://127.0.0.1/appcast.xml"}]})", true,
                  "1.6", 60, false, nullptr},
        ShapeCase{"FeedOfAnotherHostIsRefused",
                  R"({"items":[{"version":"1.6","shortVersion":60,"feedUrl":"https://updates.example.com/a.xml"}]})",
                  true, "1.6", 60, false, nullptr},
        ShapeCase{"SchemeRelativeFeedIsRefused",
                  R"({"items":[{"version":"1.6","shortVersion":60,"feedUrl":"//updates.example.com/a.xml"}]})", true,
                  "1.6", 60, false, nullptr},
        ShapeCase{"SameBuildIsNoUpdate", R"({"items":[{"version":"1.4.9","shortVersion":"57","feedUrl":"/a.xml"}]})",
                  false, "", 0, false, nullptr},
        ShapeCase{"BuildTextThatIsNoNumber", R"({"items":[{"version":"3","shortVersion":"abc","feedUrl":"/a.xml"}]})",
                  false, "", 0, false, nullptr},
        ShapeCase{"OnlyOtherPlatforms", R"({"items":[{"version":"3","shortVersion":99,"platform":"macos"}]})", false,
                  "", 0, false, nullptr},
        ShapeCase{"ItemsNeitherListNorObject", R"({"items":"none"})", false, "", 0, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Absolute feeds name the loopback origin, known only at run time.
TEST_F(AppUpdateServiceTest, AnAbsoluteFeedOfTheOriginAndOfAnotherPortOfTheSameHost) {
  // Same scheme and host but another port, which makes it a different origin, so the feed is
  // refused.
  const QString other = QStringLiteral("https://127.0.0.1:") + QString::number(test::closedLoopbackPort());
  answer(QStringLiteral(R"({"items":[{"version":"1.6","shortVersion":60,"feedUrl":"%1/a.xml"}]})")
             .arg(other)
             .toUtf8());
  check();
  EXPECT_EQ(service->configuredFeedUrl().current(), QString());

  // The same kind of absolute address with the server's own port is accepted.
  answer(QStringLiteral(R"({"items":[{"version":"1.6","shortVersion":60,"feedUrl":"%1/x/appcast.xml"}]})")
             .arg(origin())
             .toUtf8());
  check();
  EXPECT_EQ(service->configuredFeedUrl().current(), origin() + QStringLiteral("/x/appcast.xml"));
}

TEST_F(AppUpdateServiceTest, AnAnswerWithoutANewerBuildClearsAKnownUpdateButNotTheFeed) {
  knowUpdate();
  // Build 99 is higher than the known 60 but is for macos, so for this platform the answer holds
  // nothing.
  answer(R"({"items":[{"version":"3","shortVersion":99,"platform":"macos"}]})");
  check();
  EXPECT_FALSE(service->updateAvailable().current());
  EXPECT_EQ(service->availableVersion().current(), QString());
  EXPECT_EQ(service->remoteShortVersion(), 0);
  // The feed was already handed to the updater and stays published, although the update itself is
  // cleared.
  EXPECT_EQ(service->configuredFeedUrl().current(), origin() + QStringLiteral("/feed.xml"));
}

// One row: the answer to the second poll and the single error line it must leave in the log.
struct FailureCase {
  const char* name;
  HttpAnswer answer;
  const char* line;
};

class AppUpdateFailureTest : public AppUpdateServiceTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AppUpdateFailureTest, LogsTheFailureAndKeepsWhatWasKnown) {
  // Starts from a known update, so that the test can tell keeping the state from never having had
  // one.
  knowUpdate();
  server.answer("GET", kPath, GetParam().answer);
  check();
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][check][error]")), QStringList{QString::fromUtf8(GetParam().line)});
  EXPECT_TRUE(service->updateAvailable().current());
  EXPECT_EQ(service->availableVersion().current(), QStringLiteral("2.0"));
  EXPECT_EQ(service->remoteShortVersion(), 60);
  EXPECT_FALSE(service->isChecking().current());
  EXPECT_EQ(updater->checks.size(), 1u);  // only the first poll's
}

// None of these is a usable answer, though the empty one has status 200: two bodies are not JSON,
// and two are JSON whose root is a list or a text instead of an object.
INSTANTIATE_TEST_SUITE_P(
    Answers, AppUpdateFailureTest,
    ::testing::Values(FailureCase{"NotJson", HttpAnswer::malformed(), "[Updater][check][error] 更新检查响应不是合法 JSON"},
                      FailureCase{"EmptyBody", HttpAnswer::of(200), "[Updater][check][error] 更新检查响应不是合法 JSON"},
                      FailureCase{"ListRoot", HttpAnswer::json("[{\"shortVersion\":99}]"),
                                  "[Updater][check][error] 更新响应结构不是对象: List"},
                      FailureCase{"TextRoot", HttpAnswer::json("\"x\""),
                                  "[Updater][check][error] 更新响应结构不是对象: String"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppUpdateServiceTest, AnErrorStatusAndAnUnreachableServiceOnlyLog) {
  knowUpdate();
  server.answer("GET", kPath, HttpAnswer::of(503, "busy"));
  check();
  ASSERT_EQ(linesTagged(QStringLiteral("[Updater][check][error]")).size(), 1);
  EXPECT_TRUE(service->updateAvailable().current());

  logs.clear();
  // Nothing listens on this port, so the connection fails and the log shows status 0 with an empty
  // body instead of an HTTP status.
  const QString refused = QStringLiteral("https://127.0.0.1:") + QString::number(test::closedLoopbackPort());
  service = makeService(QUrl(refused));
  check();
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][check][resp]")), QStringList{"[Updater][check][resp] status=0 raw="});
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][check][error]")),
            QStringList{"[Updater][check][error] 更新检查请求失败: http 0"});
  EXPECT_FALSE(service->isChecking().current());
}

TEST_F(AppUpdateServiceTest, WithoutTheServiceAddressACheckOnlyLogs) {
  // An empty address stands for a service that is not configured. The check ends before any
  // request, and the user's flow reports false.
  service = makeService(QUrl());
  check();
  EXPECT_EQ(logs.lines(), QStringList{"[Updater][check][error] service not configured"});
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_FALSE(test::runToResult(service->openUpdateFlow(), *time, *http));
}

TEST_F(AppUpdateServiceTest, TheSameFeedIsHandedOnOnceAndANewOneReplacesIt) {
  knowUpdate();
  // The second poll gets the same answer. The feed is not set again, but a native check starts
  // once more, so feeds has one entry and checks has two.
  check();
  EXPECT_EQ(updater->feeds, std::vector<QString>{origin() + QStringLiteral("/feed.xml")});
  EXPECT_EQ(updater->intervals, std::vector<int>{0});
  EXPECT_EQ(updater->checks, (std::vector<bool>{true, true}));
  // knowUpdate() cleared the log after the first poll, so an empty result here means that the
  // second poll set no feed.
  EXPECT_TRUE(linesTagged(QStringLiteral("[Updater][feed][set]")).isEmpty());
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][native-check][start]")),
            QStringList{QStringLiteral("[Updater][native-check][start] reason=poll inBackground=true feedUrl=") +
                        origin() + QStringLiteral("/feed.xml")});

  logs.clear();
  answer(R"({"items":[{"version":"2.1","shortVersion":61,"feedUrl":"/feed2.xml"}]})");
  check();
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][feed][set]")),
            QStringList{QStringLiteral("[Updater][feed][set] url=") + origin() + QStringLiteral("/feed2.xml")});
  EXPECT_EQ(updater->feeds.size(), 2u);
  // The interval of 0 is set together with each new feed, so there are as many intervals as feeds.
  EXPECT_EQ(updater->intervals, (std::vector<int>{0, 0}));
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][check][hit]")),
            QStringList{QStringLiteral("[Updater][check][hit] version=2.1 shortVersion=61 mandatory=false "
                                       "platform=linux feedUrl=") +
                        origin() + QStringLiteral("/feed2.xml")});
}

TEST_F(AppUpdateServiceTest, AFeedTheUpdaterRefusesStaysUnconfigured) {
  // The updater throws when given the feed. The update is already published by then and stays so,
  // but the feed stays empty and no native check starts.
  updater->failFeed = true;
  answer(R"({"items":[{"version":"2.0","shortVersion":60,"feedUrl":"/feed.xml"}]})");
  check();
  EXPECT_TRUE(service->updateAvailable().current());
  EXPECT_EQ(service->configuredFeedUrl().current(), QString());
  EXPECT_TRUE(updater->checks.empty());
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][check][error]")),
            QStringList{"[Updater][check][error] feed refused"});
  // The user's flow tries the feed again rather than remembering the refusal, fails the same way,
  // and logs it under its own tag.
  EXPECT_FALSE(test::runToResult(service->openUpdateFlow(), *time, *http));
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][native-open][error]")),
            QStringList{"[Updater][native-open][error] feed refused"});
}

TEST_F(AppUpdateServiceTest, AFailingNativeCheckIsLoggedAndReleased) {
  updater->failCheck = true;
  answer(R"({"items":[{"version":"2.0","shortVersion":60,"feedUrl":"/feed.xml"}]})");
  check();
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][check][error]")),
            QStringList{"[Updater][check][error] updater busy"});
  // The running mark has to be cleared after a failure too. If it stayed set, later native checks
  // would be skipped as already running.
  EXPECT_FALSE(service->nativeCheckRunning());
  EXPECT_TRUE(service->canOpenUpdateFlow());
}

TEST_F(AppUpdateServiceTest, ABackgroundCheckDoesNotOverlapAnother) {
  answer(R"({"items":[]})");
  // launch() runs the poll up to its first wait, so the checking flag is set before any answer can
  // arrive.
  auto first = test::launch(service->refreshUpdateState());
  EXPECT_TRUE(service->isChecking().current());
  // Returns without a request of its own, and must leave the first poll to finish: the server sees
  // one request in total.
  test::runToResult(service->refreshUpdateState(), *time, *http);
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][check][skip]")),
            QStringList{"[Updater][check][skip] metadata check already running"});
  test::runToEnd(first, *time, *http);
  EXPECT_EQ(server.requests().size(), 1);
  EXPECT_FALSE(service->isChecking().current());
}

TEST_F(AppUpdateServiceTest, TheInteractiveFlowChecksInTheForeground) {
  answer(R"({"items":[{"version":"2.0","shortVersion":60,"mandatory":true,"feedUrl":"/feed.xml"}]})");
  // Opening the flow does its own metadata request first; no earlier poll is needed. It returns
  // true because a native check was started.
  EXPECT_TRUE(openFlow());
  EXPECT_EQ(updater->checks, std::vector<bool>{false});
  EXPECT_TRUE(service->mandatory().current());
  EXPECT_FALSE(service->isChecking().current());
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][native-check][start]")),
            QStringList{QStringLiteral("[Updater][native-check][start] reason=interactive inBackground=false feedUrl=") +
                        origin() + QStringLiteral("/feed.xml")});

  // The update is the same but the answer names no feed. The feed accepted a moment ago does not
  // stand in for it, so the flow returns false.
  answer(R"({"items":[{"version":"2.0","shortVersion":60}]})");
  EXPECT_FALSE(openFlow());
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][native-open][skip]")),
            QStringList{"[Updater][native-open][skip] version=2.0 feedUrl is empty"});

  answer(R"({"items":[]})");
  EXPECT_FALSE(openFlow());
  EXPECT_FALSE(service->updateAvailable().current());
  // The log is not cleared between these steps, so the skip line of the step before is still
  // there; hence contains and not equality.
  EXPECT_TRUE(linesTagged(QStringLiteral("[Updater][native-open][skip]"))
                  .contains(QStringLiteral("[Updater][native-open][skip] no remote update config")));

  // A failed request makes the flow return false and log the error, without throwing at the
  // caller.
  server.answer("GET", kPath, HttpAnswer::malformed());
  EXPECT_FALSE(openFlow());
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][native-open][error]")),
            QStringList{"[Updater][native-open][error] 更新检查响应不是合法 JSON"});
  // Of the four flows only the first got as far as the updater.
  EXPECT_EQ(updater->checks.size(), 1u);
}

// A native check still running when the user asks is not started twice.
class HeldCheckUpdater : public RecordingUpdater {
 public:
  // Stays pending for one second of manual time, so the check counts as running until a test moves
  // the clock.
  QCoro::Task<void> checkForUpdates(bool inBackground) override {
    checks.push_back(inBackground);
    co_await time->delay(1000);
  }
  // Not owned, and has to be set before the first check, which uses it without looking.
  Scheduler* time = nullptr;
};

TEST_F(AppUpdateServiceTest, TheInteractiveFlowSkipsANativeCheckThatRuns) {
  auto held = std::make_shared<HeldCheckUpdater>();
  held->time = &*time;
  // Assigned before makeService(), which passes this member to the new service. The one made in
  // SetUp() holds the old updater.
  updater = held;
  service = makeService(base());
  answer(R"({"items":[{"version":"2.0","shortVersion":60,"feedUrl":"/feed.xml"}]})");
  auto poll = test::launch(service->refreshUpdateState());
  // Only events are pumped here and the clock is left alone, so the native check cannot finish by
  // itself.
  test::pumpUntil([&] { return service->nativeCheckRunning(); });
  ASSERT_TRUE(service->nativeCheckRunning());

  auto flow = test::launch(service->openUpdateFlow());
  test::pumpUntil([&] { return flow->done; });
  ASSERT_TRUE(flow->done);
  // True although this flow started nothing: the check that already runs serves the user as well.
  EXPECT_TRUE(test::resultOf(flow));
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][native-check][skip]")),
            QStringList{"[Updater][native-check][skip] reason=interactive native check already running"});
  // Now the clock is driven too, which lets the held check end and the poll with it. The single
  // background entry below shows that the flow added no check.
  test::runToEnd(poll, *time, *http);
  EXPECT_EQ(held->checks, std::vector<bool>{true});
  EXPECT_FALSE(service->nativeCheckRunning());
}

TEST_F(AppUpdateServiceTest, TheWatcherChecksAfterAMinuteAndThenEveryTenMinutes) {
  answer(R"({"items":[]})");
  test::awaitSync(service->startWatcher());
  EXPECT_EQ(logs.lines(),
            QStringList{"[Updater][watcher][start] platform=linux version=1.4.2 build=57 initialDelay=1m interval=10m"});
  // A second start only logs. A second set of timers would double the request counts below.
  test::awaitSync(service->startWatcher());
  EXPECT_EQ(logs.lines().last(), QStringLiteral("[Updater][watcher][skip] already started"));

  // Moves the clock, then pumps until no check runs and no request is in flight. Returns the total
  // number of requests so far, not those of this step.
  auto checksAfter = [&](qint64 ms) {
    time->advance(ms);
    test::pumpUntilQuiet([&] { return !service->isChecking().current(); },
                         [&] { return http->requestsInFlight() > 0; });
    return server.requests().size();
  };
  // The first check is due at 60'000 ms, so at 59'999 there is no request and one millisecond
  // later there is one.
  EXPECT_EQ(checksAfter(59'999), 0);
  logs.clear();
  EXPECT_EQ(checksAfter(1), 1);
  EXPECT_EQ(logs.lines().first(),
            QStringLiteral("[Updater][watcher][first-check] delay=1m checking=false nativeCheckRunning=false"));
  // The ten minutes run from the first check: the next is due at 660'000 ms, and the one after
  // that at 1'260'000.
  EXPECT_EQ(checksAfter(599'999), 1);
  logs.clear();
  EXPECT_EQ(checksAfter(1), 2);
  EXPECT_EQ(logs.lines().first(), QStringLiteral("[Updater][watcher][tick] interval=10m checking=false "
                                                 "nativeCheckRunning=false updateAvailable=false"));
  EXPECT_EQ(checksAfter(600'000), 3);

  // Closing stops the timers and removes the listener. Two more intervals then pass and the count
  // stays at 3.
  service->onClose();
  EXPECT_TRUE(updater->listeners.empty());
  EXPECT_FALSE(service->listening());
  EXPECT_EQ(checksAfter(1'200'000), 3);
}

// Without a build number every published build looks newer.
class AppUpdateUnknownBuildTest : public AppUpdateServiceTest {
 protected:
  // Runs before SetUp(), which builds the app info from this text.
  AppUpdateUnknownBuildTest() { build = QString(); }
};

TEST_F(AppUpdateUnknownBuildTest, AnyItemWithABuildNumberIsNewer) {
  // The missing build counts as 0, as the log line below shows, so build 1 is newer even though
  // version 0.0.1 is below 1.4.2.
  answer(R"({"items":[{"version":"0.0.1","shortVersion":1}]})");
  check();
  EXPECT_TRUE(service->updateAvailable().current());
  EXPECT_EQ(linesTagged(QStringLiteral("[Updater][check][send]")).size(), 1);
  EXPECT_TRUE(linesTagged(QStringLiteral("[Updater][check][send]"))[0].contains(
      QStringLiteral(" currentVersion=1.4.2 currentBuild=0 ")));
}

TEST_F(AppUpdateServiceTest, InitListensOnce) {
  // SetUp() has already run init() once, so this is the second call and must not add the listener
  // again.
  test::awaitSync(service->init());
  EXPECT_EQ(updater->listeners, std::vector<NativeUpdaterListener*>{service.get()});
  EXPECT_TRUE(service->listening());
}

TEST_F(AppUpdateServiceTest, TheNativeEventsLogAndKeepTheStateInStep) {
  knowUpdate();
  // The first two texts are the candidates for the version, the third is the file address. Both
  // candidates are blank here, so the version already known stays, and the log names it too.
  const AppcastItem blank{QStringLiteral("  "), QString(), QStringLiteral("https://h/k.deb")};
  service->onUpdaterUpdateAvailable(blank);
  EXPECT_EQ(service->availableVersion().current(), QStringLiteral("2.0"));
  // With the first text empty the second is used, trimmed. When both are given, as in the next
  // event, the first wins: 2.0.4 and not 204.
  service->onUpdaterUpdateAvailable(AppcastItem{QString(), QStringLiteral(" 2.0.3 "), QString()});
  EXPECT_EQ(service->availableVersion().current(), QStringLiteral("2.0.3"));
  service->onUpdaterUpdateDownloaded(AppcastItem{QStringLiteral("2.0.4"), QStringLiteral("204"), QStringLiteral("f")});
  service->onUpdaterUpdateNotAvailable(std::nullopt);  // we are still older than 60
  EXPECT_TRUE(service->updateAvailable().current());
  // Without a message the log says "unknown error"; in the same way a missing appcast is logged as
  // 0 items.
  service->onUpdaterError(std::nullopt);
  service->onUpdaterError(QStringLiteral("bad signature"));
  service->onUpdaterCheckingForUpdate(std::nullopt);
  service->onUpdaterCheckingForUpdate(Appcast{{blank, blank}});
  service->onUpdaterBeforeQuitForUpdate(AppcastItem{QString(), QStringLiteral("2.0.4"), QString()});
  EXPECT_EQ(logs.lines(), (QStringList{"[Updater][native][available] version=2.0 fileUrl=https://h/k.deb",
                                       "[Updater][native][available] version=2.0.3 fileUrl=",
                                       "[Updater][native][downloaded] version=2.0.4 fileUrl=f",
                                       "[Updater][native][not-available] no update",
                                       "[Updater][native][error] unknown error",
                                       "[Updater][native][error] bad signature",
                                       "[Updater][native][checking] items=0",
                                       "[Updater][native][checking] items=2",
                                       "[Updater][native][before-quit] version=2.0.4"}));

}

// An update the updater announced by itself is gone when it finds none.
TEST_F(AppUpdateServiceTest, ANotAvailableEventClearsAnUpdateNoNewerBuildBacks) {
  // No poll has run, so the update is known only from the updater and no newer build number stands
  // behind it. That is what lets the event below clear it, unlike in the test before.
  service->onUpdaterUpdateAvailable(AppcastItem{QStringLiteral("2.0"), QString(), QString()});
  EXPECT_TRUE(service->updateAvailable().current());
  service->onUpdaterUpdateNotAvailable(QStringLiteral("up to date"));
  EXPECT_FALSE(service->updateAvailable().current());
  EXPECT_EQ(service->availableVersion().current(), QString());
  EXPECT_EQ(logs.lines().last(), QStringLiteral("[Updater][native][not-available] up to date"));
}

TEST(AppUpdateLogLineTest, TheLoggedBodyIsOneTrimmedLineOfAtMost1200Characters) {
  // The line break inside becomes a space and the outer blanks go, which keeps a body on one log
  // line.
  EXPECT_EQ(AppUpdateService::truncateForLog(QStringLiteral(" {\"a\":\n1}\n")), QStringLiteral("{\"a\": 1}"));
  const QString exact(1200, QLatin1Char('x'));
  EXPECT_EQ(AppUpdateService::truncateForLog(exact), exact);
  // 1202 characters are cut to 1200 and the dots come on top, so the logged text can be 1203 long.
  EXPECT_EQ(AppUpdateService::truncateForLog(exact + QStringLiteral("yz")), exact + QStringLiteral("..."));
}

}  // namespace
}  // namespace kw
