/*
 * Sends method calls through a messenger to a handler and checks how each call ends, first on a
 * single messenger and then on two linked ones. The event loop delivers the call, the handler
 * answers through its MethodResult, and awaiting the task gives the value or throws. A call that
 * ends without an answer shows up as MissingPluginException. Several tests turn the loop by hand
 * to stop between delivery and answer, then drop or close one side there.
 */
#include "foundation/method_channel.h"

#include "foundation/standard_message_codec.h"
#include "support/await_sync.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace kw {
namespace {

class MethodChannelTest : public ::testing::Test {
 protected:
  // Declared before the channel because the channel is constructed on it; members are destroyed in
  // reverse, so the messenger also outlives the channel.
  BinaryMessenger messenger;
  MethodChannel channel{QStringLiteral("test/channel"), messenger};
};

TEST_F(MethodChannelTest, CallsTheHandlerAndReturnsANewValue) {
  Value sent = Value::object({{"targetViewId", 7}, {"fullscreen", true}});
  MethodCall received;
  channel.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    // The call comes in by reference, so it is copied out for the checks made after the handler
    // has returned.
    received = call;
    result.success(Value::object({{"echo", call.argument("targetViewId")}}));
  });
  Value answer = test::awaitSync(channel.invokeMethod(QStringLiteral("isWindowMaximizedByViewId"), sent));
  EXPECT_EQ(received.method, "isWindowMaximizedByViewId");
  EXPECT_EQ(received.arguments, sent);
  EXPECT_FALSE(received.arguments.sameRef(sent));  // the caller keeps its own arguments
  EXPECT_EQ(answer["echo"], Value(7));
}

TEST_F(MethodChannelTest, MissingHandlerAndNotImplementedAreTheSameDistinctFailure) {
  EXPECT_THROW(test::awaitSync(channel.invokeMethod(QStringLiteral("anything"))), MissingPluginException);
  channel.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.notImplemented(); });
  EXPECT_THROW(test::awaitSync(channel.invokeMethod(QStringLiteral("anything"))), MissingPluginException);
  // A handler that drops its result unanswered counts as not implemented too.
  channel.setMethodCallHandler([](const MethodCall&, MethodResult) {});
  EXPECT_THROW(test::awaitSync(channel.invokeMethod(QStringLiteral("anything"))), MissingPluginException);
}

TEST_F(MethodChannelTest, PlatformErrorsCarryTheirCode) {
  channel.setMethodCallHandler([](const MethodCall&, MethodResult result) {
    result.error(QStringLiteral("UNAVAILABLE"), QStringLiteral("no window"), Value(3));
  });
  try {
    test::awaitSync(channel.invokeMethod(QStringLiteral("isWindowFullscreenByViewId")));
    // Reached only when the await did not throw. An exception of another type is not caught here
    // and fails the test through the framework.
    FAIL() << "expected a platform error";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "UNAVAILABLE");
    EXPECT_EQ(e.message(), "no window");
    EXPECT_EQ(e.details(), Value(3));
  }
}

TEST_F(MethodChannelTest, AnswersMayComeLaterAndOnlyOnce) {
  std::optional<MethodResult> held;
  // Keeping a copy of the result is what holds the call open; letting it go unanswered would end
  // the call as not implemented.
  channel.setMethodCallHandler([&](const MethodCall&, MethodResult result) { held = result; });
  auto task = channel.invokeMethod(QStringLiteral("slow"));
  // Delivers the call to the handler. The task must still be waiting afterwards, since nothing has
  // answered yet.
  QCoreApplication::processEvents();
  ASSERT_TRUE(held.has_value());
  EXPECT_FALSE(task.isReady());
  held->success(Value(true));
  held->success(Value(false));  // ignored
  EXPECT_EQ(test::awaitSync(std::move(task)), Value(true));
}

TEST_F(MethodChannelTest, NoReplySendsStillReachTheHandler) {
  QString url;
  channel.setMethodCallHandler([&](const MethodCall& call, MethodResult) { url = call.arguments.toString(); });
  channel.invokeMethodNoReply(QStringLiteral("openUrl"), Value(QStringLiteral("kwelt://extension/42")));
  // There is no task to wait on, so the loop is turned at most three times until the handler has
  // filled url. If it never runs, url stays empty and the check below fails.
  for (int i = 0; i < 3 && url.isEmpty(); ++i) QCoreApplication::processEvents();
  EXPECT_EQ(url, "kwelt://extension/42");
}

TEST(LinkedMessengerTest, EachSideReachesTheOthersHandlerOnOneChannelName) {
  BinaryMessenger app;
  BinaryMessenger platform;
  // After linking, a call sent on one messenger is handled by the handler set on the other. The
  // prefix in each answer tells which side handled it, so a call looping back to its own side
  // would be caught.
  BinaryMessenger::link(app, platform);
  const QString name = QStringLiteral("jov_view/system_keep_alive");
  MethodChannel appSide(name, app);
  MethodChannel platformSide(name, platform);
  appSide.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
    result.success(Value(QStringLiteral("app got ") + call.method));
  });
  platformSide.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
    result.success(Value(QStringLiteral("runner got ") + call.method));
  });
  EXPECT_EQ(test::awaitSync(appSide.invokeMethod(QStringLiteral("startKeepAlive"))).toString(),
            "runner got startKeepAlive");
  EXPECT_EQ(test::awaitSync(platformSide.invokeMethod(QStringLiteral("onSystemWillSleep"))).toString(),
            "app got onSystemWillSleep");
}

TEST(LinkedMessengerTest, ASideThatIsGoneAnswersNothing) {
  BinaryMessenger app;
  auto platform = std::make_unique<BinaryMessenger>();
  BinaryMessenger::link(app, *platform);
  MethodChannel(QStringLiteral("c"), *platform).setMethodCallHandler(
      [](const MethodCall&, MethodResult result) { result.success(Value(1)); });
  MethodChannel appSide(QStringLiteral("c"), app);
  auto task = appSide.invokeMethod(QStringLiteral("m"));
  // The other side goes before the loop has turned, so the handler that would answer 1 must not be
  // what ends this call.
  platform.reset();
  EXPECT_THROW(test::awaitSync(std::move(task)), MissingPluginException);
}

// A raw handler that answers twice: the second answer comes after the call
// has returned and its waiter is gone, and must reach nothing.
TEST_F(MethodChannelTest, AnAnswerAfterTheCallHasReturnedReachesNoWaiter) {
  BinaryReply held;
  messenger.setMessageHandler(QStringLiteral("test/channel"), [&](const QByteArray&, BinaryReply reply) {
    held = reply;
    // A raw handler works on bytes, so it has to wrap the value in the codec's success envelope
    // for the calling channel to decode.
    reply(StandardMethodCodec::encodeSuccessEnvelope(Value(1)));
  });
  EXPECT_EQ(test::awaitSync(channel.invokeMethod(QStringLiteral("twice"))), Value(1));
  ASSERT_TRUE(held);
  held(StandardMethodCodec::encodeSuccessEnvelope(Value(2)));
  QCoreApplication::processEvents();  // the late answer lands with no waiter left
}

// The calling side goes while its call waits for the other side: the late
// answer still ends the call and touches neither the gone messenger nor its
// channel.
TEST(LinkedMessengerTest, ACallOutlivesTheMessengerItWasSentFrom) {
  BinaryMessenger platform;
  auto app = std::make_unique<BinaryMessenger>();
  BinaryMessenger::link(*app, platform);
  std::optional<MethodResult> held;
  // The channel is a temporary, gone at the end of this statement, yet its handler must still be
  // called below. Registration therefore must not depend on the channel object staying alive.
  MethodChannel(QStringLiteral("c"), platform).setMethodCallHandler(
      [&](const MethodCall&, MethodResult result) { held = result; });
  auto channel = std::make_unique<MethodChannel>(QStringLiteral("c"), *app);
  auto task = channel->invokeMethod(QStringLiteral("m"));
  QCoreApplication::processEvents();
  ASSERT_TRUE(held.has_value());
  channel.reset();
  app.reset();
  // Both the sending channel and its messenger are gone by now, so the task has to finish from
  // state it does not borrow from either.
  held->success(Value(QStringLiteral("late")));
  EXPECT_EQ(test::awaitSync(std::move(task)).toString(), "late");
}

// Closing (the terminal's loop has ended): a call that waits, also one whose
// answer is already queued, ends with no answer there and then, without
// another turn of the loop; a later call ends at once.
TEST_F(MethodChannelTest, ClosingEndsEveryWaitingCallWithoutTheLoop) {
  std::optional<MethodResult> held;
  channel.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    // The method name picks one of two states for the close below: a call with its answer already
    // queued, and one whose result is merely held.
    if (call.method == QLatin1String("answered")) {
      result.success(Value(1));
    } else {
      held = result;
    }
  });
  auto unanswered = channel.invokeMethod(QStringLiteral("held"));
  auto answered = channel.invokeMethod(QStringLiteral("answered"));
  QCoreApplication::processEvents();  // both calls delivered; one answer queued
  ASSERT_TRUE(held.has_value());
  EXPECT_FALSE(unanswered.isReady());
  messenger.close();
  EXPECT_TRUE(unanswered.isReady());
  // Ready here does not mean answered: the queued value 1 is dropped by the close, so awaiting
  // this task throws just like the other.
  EXPECT_TRUE(answered.isReady());
  EXPECT_THROW(test::awaitSync(std::move(unanswered)), MissingPluginException);
  EXPECT_THROW(test::awaitSync(std::move(answered)), MissingPluginException);
  // The handler is still set and would answer 1, but on a closed messenger the task must be
  // finished on return, with no turn of the loop.
  auto later = channel.invokeMethod(QStringLiteral("answered"));
  EXPECT_TRUE(later.isReady());
  EXPECT_THROW(test::awaitSync(std::move(later)), MissingPluginException);
  held->success(Value(2));  // a late answer reaches nobody
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace kw
