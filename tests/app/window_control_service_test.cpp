#include "app_test_support.h"

#include "common/services/window_control_service.h"
#include "common/services/window_focus_service.h"

#include <QCoro/QCoroTask>

namespace kw {
namespace {

using testing::StartupTest;

class WindowControlServiceTest : public StartupTest {
 protected:
  MethodChannel channel{QStringLiteral("jov_view/window_control"), platformMessenger()};
  QStringList received;

  void answerWith(std::function<void(MethodResult&)> answer) {
    channel.setMethodCallHandler([this, answer](const MethodCall& call, MethodResult result) {
      received << call.method;
      answer(result);
    });
  }
};

TEST_F(WindowControlServiceTest, WithoutARunnerQueriesAreFalseAndCommandsComplete) {
  EXPECT_FALSE(testing::await(WindowControlService::isCurrentWindowMaximized()));
  EXPECT_NO_THROW(testing::await(WindowControlService::maximizeCurrentWindow()));
  answerWith([](MethodResult& r) { r.notImplemented(); });
  EXPECT_FALSE(testing::await(WindowControlService::isCurrentWindowFullscreen()));
  EXPECT_NO_THROW(testing::await(WindowControlService::setCurrentWindowFullscreen(false)));
}

TEST_F(WindowControlServiceTest, ANothingAnswerIsFalseAndTrueIsTrue) {
  answerWith([](MethodResult& r) { r.success(); });
  EXPECT_FALSE(testing::await(WindowControlService::isCurrentWindowMaximized()));
  answerWith([](MethodResult& r) { r.success(true); });
  EXPECT_TRUE(testing::await(WindowControlService::isCurrentWindowMaximized()));
}

TEST_F(WindowControlServiceTest, UnavailableIsQuietAndOtherCodesSurface) {
  answerWith([](MethodResult& r) { r.error(QStringLiteral("UNAVAILABLE"), QStringLiteral("no window")); });
  EXPECT_FALSE(testing::await(WindowControlService::isCurrentWindowFullscreen()));
  EXPECT_NO_THROW(testing::await(WindowControlService::focusCurrentWindow()));

  answerWith([](MethodResult& r) { r.error(QStringLiteral("BUSY"), QStringLiteral("try later")); });
  try {
    testing::await(WindowControlService::isCurrentWindowFullscreen());
    FAIL() << "expected the runner's error";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "BUSY");
  }
  EXPECT_THROW(testing::await(WindowControlService::minimizeCurrentWindow()), PlatformException);
}

TEST_F(WindowControlServiceTest, SendsTheMethodNamesAndArguments) {
  Value lastArguments;
  channel.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    received << call.method;
    lastArguments = call.arguments;
    result.success();
  });
  testing::await(WindowControlService::setCurrentWindowFullscreen(false));
  EXPECT_EQ(lastArguments, Value::object({{"fullscreen", false}}));
  testing::await(WindowControlService::startCurrentWindowDrag(10.5, 20.0));
  EXPECT_EQ(lastArguments, Value::object({{"globalX", 10.5}, {"globalY", 20.0}}));
  testing::await(WindowFocusService::focusCurrentWindow());
  testing::await(WindowControlService::closeCurrentWindow());
  testing::await(WindowControlService::unmaximizeCurrentWindow());
  EXPECT_EQ(received, (QStringList{"setCurrentWindowFullscreen", "startCurrentWindowDrag", "focusCurrentWindow",
                                   "closeCurrentWindow", "unmaximizeCurrentWindow"}));
  EXPECT_TRUE(lastArguments.isNull());
}

TEST(WindowControlSizeHintsTest, RoundsHalvesAwayFromZeroAndAddsAMinimumOnlyWhenGiven) {
  Value args = Value::map();
  WindowControlService::writeSizeHints(args, QSizeF(1180.5, 760.4));
  EXPECT_EQ(args, Value::object({{"preferredWidth", 1181}, {"preferredHeight", 760}}));

  Value withMin = Value::map();
  WindowControlService::writeSizeHints(withMin, QSizeF(2.5, 3.5), QSizeF(399.5, 0.49));
  EXPECT_EQ(withMin, Value::object({{"preferredWidth", 3}, {"preferredHeight", 4}, {"minWidth", 400}, {"minHeight", 0}}));
}

}  // namespace
}  // namespace kw
