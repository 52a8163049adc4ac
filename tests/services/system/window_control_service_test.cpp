#include "services/system/channel_service_test_support.h"

#include "services/system/window_control_service.h"
#include "services/system/window_focus_service.h"

#include <QCoro/QCoroTask>

namespace kw {
namespace {

using testing::ChannelServiceTest;

class WindowControlServiceTest : public ChannelServiceTest {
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

// One call of every operation, with the method and arguments it must send.
struct SentCall {
  const char* name;
  std::function<QCoro::Task<void>()> send;
  QString method;
  Value arguments;
};

std::vector<SentCall> commandCalls() {
  using S = WindowControlService;
  auto args = [](std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); };
  return {
      {"close", [] { return S::closeWindowByViewId(7); }, "closeWindowByViewId", args({{"targetViewId", 7}})},
      {"minimize", [] { return S::minimizeWindowByViewId(7); }, "minimizeWindowByViewId",
       args({{"targetViewId", 7}})},
      {"maximize", [] { return S::maximizeWindowByViewId(7); }, "maximizeWindowByViewId",
       args({{"targetViewId", 7}})},
      {"unmaximize", [] { return S::unmaximizeWindowByViewId(7); }, "unmaximizeWindowByViewId",
       args({{"targetViewId", 7}})},
      {"fullscreen", [] { return S::setWindowFullscreenByViewId(qint64(1) << 40, true); },
       "setWindowFullscreenByViewId", args({{"targetViewId", qint64(1) << 40}, {"fullscreen", true}})},
      {"drag", [] { return S::startWindowDragByViewId(7, 1.5, -2.0); }, "startWindowDragByViewId",
       args({{"targetViewId", 7}, {"globalX", 1.5}, {"globalY", -2.0}})},
      {"resize", [] { return S::startWindowResizeByViewId(7, Qt::RightEdge | Qt::BottomEdge); },
       "startWindowResizeByViewId", args({{"targetViewId", 7}, {"edges", int(Qt::RightEdge | Qt::BottomEdge)}})},
      {"currentResize", [] { return S::startCurrentWindowResize(Qt::LeftEdge); }, "startCurrentWindowResize",
       args({{"edges", int(Qt::LeftEdge)}})},
      {"centerOnScreen", [] { return S::centerWindowOnCurrentScreen(7); }, "centerWindowOnCurrentScreen",
       args({{"targetViewId", 7}})},
      {"centerOnParent", [] { return S::centerWindowOnParentByViewId(7, 0); }, "centerWindowOnParentByViewId",
       args({{"targetViewId", 7}, {"parentViewId", 0}})},
      {"spawnOnScreen", [] { return S::prepareNextWindowSpawnOnCurrentScreen(); },
       "prepareNextWindowSpawnOnCurrentScreen", Value()},
      {"spawnOnParent", [] { return S::prepareNextWindowSpawnOnParentByViewId(3); },
       "prepareNextWindowSpawnOnParentByViewId", args({{"parentViewId", 3}})},
      {"nextChrome", [] { return S::prepareNextWindowChrome(true, false, true, true, QSizeF(1180.5, 760.4)); },
       "prepareNextWindowChrome",
       args({{"fixedSize", true}, {"disableMaximizeButton", false}, {"showSystemTitleBar", true},
             {"darkWindowTitleBar", false}, {"linuxUseDialogTypeHint", true}, {"preferredWidth", 1181},
             {"preferredHeight", 760}})},
      {"configureChrome",
       [] { return S::configureWindowChromeByViewId(7, false, true, false, false, QSizeF(400, 300), QSizeF(320.5, 240)); },
       "configureWindowChromeByViewId",
       args({{"targetViewId", 7}, {"fixedSize", false}, {"disableMaximizeButton", true},
             {"showSystemTitleBar", false}, {"darkWindowTitleBar", false}, {"linuxUseDialogTypeHint", false},
             {"preferredWidth", 400}, {"preferredHeight", 300}, {"minWidth", 321}, {"minHeight", 240}})},
      {"activate", [] { return S::activateWindowByViewId(7); }, "activateWindowByViewId", args({{"targetViewId", 7}})},
      {"bind", [] { return S::bindChildWindowToParentByViewId(7, 2); }, "bindChildWindowToParentByViewId",
       args({{"childViewId", 7}, {"parentViewId", 2}})},
  };
}

TEST_F(WindowControlServiceTest, EveryCommandSendsItsMethodAndArguments) {
  Value lastArguments;
  channel.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    received << call.method;
    lastArguments = call.arguments;
    result.success();
  });
  for (const SentCall& c : commandCalls()) {
    received.clear();
    testing::await(c.send());
    EXPECT_EQ(received, QStringList{c.method}) << c.name;
    EXPECT_EQ(lastArguments, c.arguments) << c.name << ": " << lastArguments.debugString().toStdString();
  }
}

TEST_F(WindowControlServiceTest, WithoutARunnerEveryCommandCompletesAndEveryQueryIsFalse) {
  for (const SentCall& c : commandCalls()) {
    EXPECT_NO_THROW(testing::await(c.send())) << c.name;
  }
  EXPECT_FALSE(testing::await(WindowControlService::isWindowMaximizedByViewId(7)));
  EXPECT_FALSE(testing::await(WindowControlService::isWindowFullscreenByViewId(7)));

  answerWith([](MethodResult& r) { r.notImplemented(); });
  for (const SentCall& c : commandCalls()) {
    EXPECT_NO_THROW(testing::await(c.send())) << c.name;
  }
  EXPECT_FALSE(testing::await(WindowControlService::isWindowMaximizedByViewId(7)));
}

TEST_F(WindowControlServiceTest, ByViewIdQueriesReadTheAnswer) {
  Value lastArguments;
  channel.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    lastArguments = call.arguments;
    result.success(call.method == QLatin1String("isWindowFullscreenByViewId"));
  });
  EXPECT_TRUE(testing::await(WindowControlService::isWindowFullscreenByViewId(5)));
  EXPECT_EQ(lastArguments, Value::object({{"targetViewId", 5}}));
  EXPECT_FALSE(testing::await(WindowControlService::isWindowMaximizedByViewId(5)));

  answerWith([](MethodResult& r) { r.error(QStringLiteral("UNAVAILABLE"), QStringLiteral("no window")); });
  EXPECT_FALSE(testing::await(WindowControlService::isWindowFullscreenByViewId(5)));
  answerWith([](MethodResult& r) { r.error(QStringLiteral("FAILED"), QStringLiteral("no")); });
  EXPECT_THROW(testing::await(WindowControlService::isWindowFullscreenByViewId(5)), PlatformException);
  EXPECT_THROW(testing::await(WindowControlService::bindChildWindowToParentByViewId(5, 0)), PlatformException);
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
