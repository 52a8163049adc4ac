#include "runner/app_delegate.h"

#include "runner_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// Stands in for the application's receiver of "kwelt/deep_link"; the links
// travel from the shared engine's (the runner's) side to the application's.
class AppDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channel_.setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
      ASSERT_EQ(call.method, "openUrl");
      ASSERT_TRUE(call.arguments.isString()) << "the link travels as the string itself";
      received.push_back(call.arguments.toString());
      result.success();
    });
  }
  void TearDown() override { channel_.setMethodCallHandler({}); }

  bool receivedCount(qsizetype n) {
    return test::pumpUntil([&] { return received.size() >= n; }) && received.size() == n;
  }

  QStringList received;

 private:
  // The application's side of the engine's messenger.
  MethodChannel channel_{QStringLiteral("kwelt/deep_link"), defaultMessenger()};
};

TEST_F(AppDelegateTest, LinksBeforeLaunchAreSentInOrderRightAfterLaunch) {
  AppDelegate delegate;
  delegate.deliverDeepLink(QStringLiteral("kwelt://extension/1"));
  delegate.deliverDeepLink(QStringLiteral("kwelt://open?id=2"));
  test::pumpTurns();
  EXPECT_TRUE(received.isEmpty());
  EXPECT_FALSE(delegate.hasDeepLinkChannel());
  EXPECT_EQ(delegate.pendingDeepLinkUrls(), QStringList({"kwelt://extension/1", "kwelt://open?id=2"}));

  delegate.applicationDidFinishLaunching();
  EXPECT_TRUE(delegate.hasDeepLinkChannel());
  EXPECT_TRUE(delegate.pendingDeepLinkUrls().isEmpty());
  ASSERT_TRUE(receivedCount(2));
  EXPECT_EQ(received, QStringList({"kwelt://extension/1", "kwelt://open?id=2"}));
}

TEST_F(AppDelegateTest, LinksAfterLaunchAreSentAtOnceAndNeverQueued) {
  AppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  delegate.deliverDeepLink(QStringLiteral("kwelt://extension/9"));
  EXPECT_TRUE(delegate.pendingDeepLinkUrls().isEmpty());
  ASSERT_TRUE(receivedCount(1));
  EXPECT_EQ(received.front(), "kwelt://extension/9");
}

TEST_F(AppDelegateTest, OneOpenRequestWithThreeUrlsGivesThreeCallsInOrder) {
  const QStringList urls{"kwelt://a", "kwelt://extension/b", "kwelt://open?id=c"};
  for (bool launched : {false, true}) {
    received.clear();
    AppDelegate delegate;
    if (launched) delegate.applicationDidFinishLaunching();
    delegate.openUrls(urls);
    if (!launched) delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(receivedCount(3)) << "launched first: " << launched;
    EXPECT_EQ(received, urls);
  }
}

}  // namespace
}  // namespace kw
