/*
 * Tests deep links from the text to the opened extension. A table covers how an id is read from
 * text; the fixture tests then send links through the runner's channel, the handler itself or the
 * launch arguments, and look at the recorded ids and the active tab. Manual time drives the wait
 * for controllers, so the eight-second limit is tested without real waiting. Controllers are
 * registered by each test, since some tests depend on their absence.
 */
#include "app_test_support.h"

#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "pages/main/controllers/extension_controller.h"
#include "pages/main/controllers/main_controller.h"
#include "services/system/extension_service.h"
#include "support/scoped_env.h"

#include <optional>
#include <utility>
#include <vector>

namespace kw {
namespace {

using testing::StartupTest;

// Each row pairs an input with the id it must give, or none. Some rows fix precedence:
// "extension/1?pid=2" gives 2 because the query beats the path, "pid=b&extensionId=a" gives a
// although pid comes first, and "id=1&id=2" gives the last value. In "%2541" the first decoding
// leaves "%41" and the second makes it "A".
TEST(DeepLinkResolverTest, ResolvesTheTableOfInputs) {
  const std::optional<QString> none;
  const std::vector<std::pair<QString, std::optional<QString>>> cases = {
      // The examples of resolution.
      {"kwelt://extension/123", "123"},
      {"kwelt://open?id=42", "42"},
      {"kwelt://abc", "abc"},
      {"https://example.com/extensions/99", "99"},
      {"https://example.com/99", none},
      {"see kwelt://extend/7", "7"},
      {"--extension-id=%20abc%20", "abc"},
      {"--pid=", none},
      {"12345", none},
      // Prefixes: tested before any link reading, case-sensitive.
      {"--market-extension-id=xyz", "xyz"},
      {"--extend-id=5", "5"},
      {"--pid=kwelt://extension/9", "kwelt://extension/9"},
      {"--EXTENSION-ID=5", none},
      // Keywords, the single-segment rule and the query.
      {"kwelt://extension", "extension"},
      {"kwelt://extension/", "extension"},
      {"https://example.com/extension", none},
      {"kwelt://Extension/8", "8"},
      {"kwelt://extension/1?pid=2", "2"},
      {"kwelt://open?extendId=%20%20x%20", "x"},
      {"kwelt://open?id=+y+", "y"},
      {"kwelt://open?pid=b&extensionId=a", "a"},
      {"kwelt://open?id=&pid=p", "p"},
      {"kwelt://open?id=1&id=2", "2"},
      {"kwelt://open?id=%2541", "A"},  // the query value is decoded once more
      {"kwelt://extension/%E4%B8%AD", QString::fromUtf8("中")},
      {"kwelt://a/b", none},
      // Schemes.
      {"KWELT://abc", "abc"},
      {"ftp://example.com/extension/1", none},
      {"//example.com/extend/3", "3"},
      {"extension/4", "4"},
      {"kwelt://user@host:8080/extension/5", "5"},
      {"kwelt://host:port/extension/1", none},
      {"1kwelt:extension/1", none},
      {"   ", none},
      // The host is an id as written, and a malformed escape names nothing.
      {"kwelt://AbC", "AbC"},
      {"kwelt://extension/XyZ", "XyZ"},
      {"kwelt://extension/%zz", none},
      {"kwelt://ab%zz", none},
      {"kwelt://open?id=%E4", none},
      {"kwelt://open?id=ok&other=%E4", none},
      {"--extension-id=%2", none},
  };
  for (const auto& [input, expected] : cases) {
    // The input is printed on a mismatch, and the loop goes on, so one run reports all the failing
    // rows.
    EXPECT_EQ(resolveMarketExtensionIdFromText(input), expected) << input.toStdString();
  }
}

// Records the ids it is asked to open; fails when told to.
class RecordingExtensionController : public ExtensionController {
 public:
  QCoro::Task<void> openExtensionDetailById(QString id) override {
    // Recorded before the failure check, so an id whose opening fails is listed too.
    opened.push_back(id);
    // Thrown inside a coroutine, the error is kept in the task and surfaces where the task is
    // awaited.
    if (failure) throw Error(*failure);
    co_return;
  }
  QStringList opened;
  std::optional<QString> failure;
};

class DeepLinksTest : public StartupTest {
 protected:
  // Opening a link also asks for the window's focus without waiting for the
  // answer; let that call end before the next test.
  void TearDown() override {
    testing::pumpEvents();
    StartupTest::TearDown();
  }
  void registerMainControllers() {
    ServiceRegistry::instance().put(std::make_unique<MainController>(0));
    // Registered under the base type, so code that looks up ExtensionController gets the recorder.
    // The cast is valid because put returns the object just stored, and the pointer holds only
    // until the registry is reset.
    extensions = &static_cast<RecordingExtensionController&>(ServiceRegistry::instance().put<ExtensionController>(
        std::make_unique<RecordingExtensionController>()));
  }
  int activeTab() { return find<MainController>().activeIndex(); }

  ScopedManualTime time;
  RecordingExtensionController* extensions = nullptr;
  // The runner's end of the channel.
  MethodChannel runner{QStringLiteral("kwelt/deep_link"), platformMessenger()};
};

TEST_F(DeepLinksTest, AnOpenUrlCallOpensTheMarketTabAndTheExtension) {
  registerMainControllers();
  configureDeepLinkChannel();
  const Value answer =
      testing::await(runner.invokeMethod(QStringLiteral("openUrl"), QStringLiteral("kwelt://extension/123")));
  EXPECT_TRUE(answer.isNull());
  EXPECT_EQ(extensions->opened, QStringList{"123"});
  EXPECT_EQ(activeTab(), 3);
}

// Four ways to name nothing: an object where text is expected, an unknown method, text without a
// link and a malformed escape. None may fail the call, open an extension or leave tab 0.
TEST_F(DeepLinksTest, OtherCallsAndLinksNamingNothingAreAnsweredWithNull) {
  registerMainControllers();
  configureDeepLinkChannel();
  const std::vector<std::pair<QString, Value>> calls = {
      {"openUrl", Value::object({{"url", "kwelt://extension/1"}})},
      {"somethingElse", Value(QStringLiteral("kwelt://extension/2"))},
      {"openUrl", Value(QStringLiteral("12345"))},
      {"openUrl", Value(QStringLiteral("kwelt://extension/%zz"))},
  };
  for (const auto& [method, argument] : calls) {
    EXPECT_TRUE(testing::await(runner.invokeMethod(method, argument)).isNull()) << method.toStdString();
  }
  EXPECT_TRUE(extensions->opened.isEmpty());
  EXPECT_EQ(activeTab(), 0);
}

TEST_F(DeepLinksTest, ALinkBeforeTheMainPageWaitsForItsControllers) {
  configureDeepLinkChannel();
  std::optional<Value> answer;
  // The coroutine takes its data as parameters instead of captures: the closure is a temporary
  // that is gone once this statement ends, while the coroutine is still suspended. The answer is
  // written through a reference to the test's local.
  spawn([](MethodChannel channel, std::optional<Value>& out) -> QCoro::Task<void> {
    const QString method = QStringLiteral("openUrl");
    const Value link(QStringLiteral("kwelt://open?id=42"));
    out = co_await channel.invokeMethod(method, link);
  }(runner, answer));
  testing::pumpEvents();
  // Half of the eight seconds pass, so the link must still be waiting and the call unanswered.
  time->advance(4000);
  EXPECT_FALSE(answer.has_value());

  registerMainControllers();
  // Registering alone triggers nothing; the waiting link goes on only when time moves by another
  // 50 ms.
  EXPECT_TRUE(extensions->opened.isEmpty());
  time->advance(50);
  // The answer still has to come back over the channel, so events are pumped until it is there.
  ASSERT_TRUE(testing::pumpUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->isNull());
  EXPECT_EQ(extensions->opened, QStringList{"42"});
  EXPECT_EQ(activeTab(), 3);
}

TEST_F(DeepLinksTest, ALinkIsDroppedWhenTheControllersNeverComeWithinEightSeconds) {
  CapturedDiagnostics out;
  bool done = false;
  spawn([](bool& finished) -> QCoro::Task<void> {
    const QString link = QStringLiteral("kwelt://extension/5");
    co_await handleDeepLinkText(link);
    finished = true;
  }(done));
  // Stops 50 ms short of the limit: at 7950 the link still waits and nothing is printed. The next
  // step reaches 8000, where the wait ends normally with a single message.
  time->advance(7950);
  EXPECT_FALSE(done);
  EXPECT_EQ(out.count(QStringLiteral("Ignore market deep link before controllers are ready.")), 0);
  time->advance(50);
  EXPECT_TRUE(done);
  EXPECT_EQ(out.count(QStringLiteral("Ignore market deep link before controllers are ready.")), 1);

  // The wait was the link's own: controllers arriving later open nothing.
  registerMainControllers();
  // Gives a leftover wait time to fire; the recorder must stay empty although the controllers now
  // exist.
  time->advance(1000);
  EXPECT_TRUE(extensions->opened.isEmpty());
}

TEST_F(DeepLinksTest, OnlyTheFirstLaunchArgumentThatNamesAnExtensionOpens) {
  registerMainControllers();
  // The first three arguments give no id: an unknown option, an empty value and one that decodes
  // to a blank. The fourth wins with its whole value, since a prefix is taken before any link is
  // read, and the two valid arguments after it are not opened.
  testing::await(handleStartupDeepLinks({"--verbose", "--extension-id=", "--market-extension-id=%20",
                                         "--pid=kwelt://ignored-prefix-wins", "--extension-id=42", "kwelt://abc"}));
  EXPECT_EQ(extensions->opened, QStringList{"kwelt://ignored-prefix-wins"});

  // The recorder accumulates, so the first result is removed before the second run.
  extensions->opened.clear();
  testing::await(handleStartupDeepLinks({"12345", "see kwelt://extend/7", "kwelt://extension/8"}));
  // "12345" names nothing, and the link inside the sentence comes before the one with 8.
  EXPECT_EQ(extensions->opened, QStringList{"7"});
}

TEST_F(DeepLinksTest, AFailureToOpenIsTheCallsErrorAndTheLaunchArgumentsFailure) {
  registerMainControllers();
  extensions->failure = QStringLiteral("detail request failed");
  configureDeepLinkChannel();
  // Caught by hand because the message is checked as well: the controller's text must survive the
  // trip through the channel, where the error arrives as a PlatformException. The direct
  // launch-argument call below throws the original Error type.
  try {
    testing::await(runner.invokeMethod(QStringLiteral("openUrl"), QStringLiteral("kwelt://abc")));
    // Reached only when the call returns without throwing.
    ADD_FAILURE() << "the call should fail";
  } catch (const PlatformException& error) {
    EXPECT_TRUE(error.message().contains(QStringLiteral("detail request failed")));
  }
  EXPECT_THROW(testing::await(handleStartupDeepLinks({"kwelt://abc"})), Error);
}

// Without a maker address the details request is never made; the link
// still opens the market tab and is printed nowhere.
TEST_F(DeepLinksTest, AnUnconfiguredMarketOpensTheTabWithoutPrintingTheLink) {
  ServiceRegistry::instance().put(std::make_unique<MainController>(0));
  // The real controller is used here, not the recorder, so the pointer in the fixture stays null
  // and the outcome is read from the diagnostics and the tab.
  ServiceRegistry::instance().put(std::make_unique<ExtensionController>());
  ServiceRegistry::instance().put(std::make_unique<ExtensionService>());
  test::ScopedEnv unconfigured{{"KWELT_SERVICE_BASE_URL", ""}};
  // Capturing starts before the link is sent, so both counts below cover the whole call.
  CapturedDiagnostics out;
  configureDeepLinkChannel();
  EXPECT_TRUE(testing::await(runner.invokeMethod(QStringLiteral("openUrl"),
                                                 QStringLiteral("kwelt://extension/private-id")))
                  .isNull());
  EXPECT_EQ(out.count(QStringLiteral("[extension][detail] the maker's service is not configured")), 1)
      << out.joined().toStdString();
  // The id is made up of distinctive text, so finding it in the output would mean that the link
  // had been printed.
  EXPECT_EQ(out.count(QStringLiteral("private-id")), 0);
  EXPECT_EQ(activeTab(), 3);
}

}  // namespace
}  // namespace kw
