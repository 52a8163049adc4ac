// The progress dialog of a submission, the window binding and the closing
// of the window after an order.
#include "pages/window/create_order/create_order_submit_fixture.h"

#include "kit/widgets/dialogs/default_dialog_action_scope.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/dialogs/order_dialog.h"
#include "services/transport/http_test_support.h"
#include "windowing/widgets/app_window_scene_scope.h"

namespace kw::test {
namespace {

// Lets a test decide on the test clock when the exchange answers, so the time a submission stays
// open is exact and not a matter of machine speed.
class SubmitProgressTest : public CreateOrderSubmitFixture {
 protected:
  // A futures MARKET order on OKX whose answer waits for the test.
  CreateOrderController& heldOrder() {
    loginOn(QStringLiteral("OKX"));
    // Each call makes a new adapter, so a loop that calls this twice starts its second pass with a
    // fresh, unreleased answer.
    held = std::make_shared<HeldOrderAdapter>(QStringLiteral("OKX"));
    held->hold = true;
    orders->registerAdapter(held, OrderMarketType::futures);
    CreateOrderController& c = futuresAt(10000);
    fill(c, {});
    return c;
  }
  std::vector<DialogRoute*> progressRoutes() const {
    std::vector<DialogRoute*> found;
    // A route counts only when an OrderDialog sits somewhere beneath it, so other dialogs on the
    // window's stack do not disturb the counts.
    for (DialogRoute* route : DialogRoute::stackOf(&window)) {
      if (route->findChild<OrderDialog*>() != nullptr) found.push_back(route);
    }
    return found;
  }
  void finish(const std::shared_ptr<Pending<void>>& pending) {
    held->release();
    // Advancing by 0 adds no time to the 120 ms under test. The ten rounds keep an order that
    // never completes from hanging the test.
    for (int i = 0; i < 10 && !pending->done; ++i) time->advance(0);
    ASSERT_TRUE(pending->done);
  }
  std::shared_ptr<HeldOrderAdapter> held;
};

TEST_F(SubmitProgressTest, AnAnswerWithin120MsShowsNoProgressDialog) {
  CreateOrderController& c = heldOrder();
  auto pending = launch(c.submitFuturesOrder(0));
  EXPECT_TRUE(c.progressDialogPending());
  time->advance(119);
  EXPECT_TRUE(progressRoutes().empty());
  finish(pending);
  // This runs well past the 120 ms mark, so a timer still alive after the answer would show its
  // dialog here.
  time->advance(500);
  EXPECT_TRUE(progressRoutes().empty());
  EXPECT_FALSE(c.progressDialogPending());
  EXPECT_FALSE(c.progressDialogVisible());
  EXPECT_EQ(closes, 1);
}

TEST_F(SubmitProgressTest, ASlowAnswerShowsTheDialogAfter120MsUntilItArrives) {
  for (const bool success : {true, false}) {
    SCOPED_TRACE(success ? "placed" : "refused");
    // Both passes share one fixture, so the close counted for the placed order must not carry over
    // into the refused one.
    closes = 0;
    CreateOrderController& c = heldOrder();
    // The answer belongs to the adapter heldOrder() has just made, so it is set after that call
    // and before the release.
    if (!success) held->answer = OrderResult::fail(QStringLiteral("no"), QStringLiteral("OKX"), QStringLiteral("x"));
    auto pending = launch(c.submitFuturesOrder(0));
    time->advance(119);
    EXPECT_TRUE(progressRoutes().empty());
    // 119 + 1 = 120 ms, the first moment at which the dialog may be there.
    time->advance(1);
    ASSERT_EQ(progressRoutes().size(), 1u);
    EXPECT_TRUE(c.progressDialogVisible());
    time->advance(5'000);
    EXPECT_EQ(progressRoutes().size(), 1u) << "a tap beside it does not take it away";
    finish(pending);
    // The route leaves with a transition, so the stack is read only after twice that length has
    // passed.
    time->advance(DialogRoute::kTransitionMs * 2);
    EXPECT_TRUE(progressRoutes().empty());
    EXPECT_FALSE(c.progressDialogVisible());
    EXPECT_EQ(closes, success ? 1 : 0);
  }
}

TEST_F(SubmitProgressTest, TheWindowClosesOnceThroughItsManagerIdOrItsCallback) {
  CreateOrderController& c = futuresAt(10000);
  auto first = launch(c.closeOrderWindow());
  // The clock has not moved since the first close, so this one meets a close still under way and
  // must be done at once.
  auto second = launch(c.closeOrderWindow());
  EXPECT_TRUE(second->done) << "a close while closing does nothing";
  time->advance(0);
  ASSERT_TRUE(first->done);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(c.closingWindow());
}

TEST_F(SubmitProgressTest, TheBindingFindsTheOrderWindowThatHoldsTheContext) {
  const auto scope = [](const QString& id, AppWindowSceneType scene, QWidget* parent) {
    return new AppWindowSceneScope(
        AppWindowEntry(id, scene, QStringLiteral("t"), Value::map(), AppWindowLifecycleState::attached),
        [](QWidget* host, const AppWindowEntry&) { return new QWidget(host); }, parent);
  };
  CreateOrderController& c = futuresAt(10000);
  auto* settings = scope(QStringLiteral("settings-1"), AppWindowSceneType::settings, &window);
  // The context lies inside a window of the wrong kind, so the binding must leave both the id "w1"
  // and this context as they are.
  c.setWindowContext(settings->page());
  c.ensureOrderWindowBinding();
  EXPECT_EQ(c.managedWindowId(), "w1") << "another kind of window binds nothing";
  EXPECT_EQ(c.windowContext(), settings->page());

  auto* order = scope(QStringLiteral("order-7"), AppWindowSceneType::createOrder, &window);
  // The controller still holds the settings page here, so the order window can only be reached
  // through the navigator context of the registry.
  ServiceRegistry::instance().setNavigatorContext(order->page());
  c.ensureOrderWindowBinding();
  EXPECT_EQ(c.managedWindowId(), "order-7");
  EXPECT_EQ(c.windowContext(), order->page());
  // The registry is reached through a shared instance, so the pointer is taken back before the
  // page goes away with its parent window.
  ServiceRegistry::instance().setNavigatorContext(nullptr);
}

}  // namespace
}  // namespace kw::test
