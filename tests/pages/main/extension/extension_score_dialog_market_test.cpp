// The score dialog over the real market controller and the loopback
// maker's service.

#include "pages/main/extension/extension_score_dialog.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/fields/input_widget.h"
#include "pages/main/extension_controller_fixture.h"
#include "support/alert_answer_script.h"
#include "support/loopback.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

namespace kw {
namespace {

using test::HttpAnswer;
using test::MakerMarketService;

class ExtensionScoreDialogMarketTest : public test::ExtensionControllerTest {
 protected:
  void SetUp() override {
    ExtensionControllerTest::SetUp();
    AppAlertDialog::installPresenter(answers);
    window.resize(900, 620);
    window.show();
    market.answer("GET", MakerMarketService::kMarketList,
                  HttpAnswer::json(test::listOf({test::item("e1", "p1", R"("mode":"blueprint")")})));
    market.answer("GET", MakerMarketService::kComments + "p1", HttpAnswer::json(R"({"code":0,"data":[]})"));
    logIn();
    ExtensionController& m = makeLoadedMarket();
    ASSERT_EQ(m.state().marketExtensions.size(), 1u);
    opened = test::launch(
        ExtensionScoreDialog::show(&window, ExtensionScoreDialog::actionsOf(m), m.state().marketExtensions.at(0)));
    ASSERT_TRUE(run([&] { return dialog() != nullptr; }));
  }
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::stackOf(&window)) route->close();
    run([&] { return DialogRoute::stackOf(&window).empty(); });
    AppAlertDialog::installPresenter(nullptr);
    ExtensionControllerTest::TearDown();
  }

  ExtensionScoreDialog* dialog() const { return window.findChild<ExtensionScoreDialog*>(); }
  // Lets loopback answers land and moves manual time (the dialog's fades)
  // until done holds.
  bool run(const std::function<bool()>& done) {
    const bool reached = test::settleOnManualTime(
        *time,
        [&] {
          time->runPending();
          return done();
        },
        20, 400, [&] { return http->requestsInFlight() > 0; });
    // A closed dialog goes with its deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return reached;
  }
  void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    time->runPending();
  }

  std::shared_ptr<test::AlertAnswerScript> answers = std::make_shared<test::AlertAnswerScript>();
  QWidget window;
  std::shared_ptr<test::Pending<bool>> opened;
};

TEST_F(ExtensionScoreDialogMarketTest, ASubmittedRatingIsSavedAndClosesTheDialog) {
  market.answer("POST", MakerMarketService::kScore, HttpAnswer::json(R"({"code":0})").held());
  click(dialog()->star(4));
  auto* edit = dialog()->commentField()->findChild<QPlainTextEdit*>();
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, QStringLiteral("  solid grid  "));
  click(dialog()->submitButton());
  ASSERT_TRUE(heldRequests(1));
  EXPECT_TRUE(dialog()->submitButton()->options().loading);
  EXPECT_FALSE(dialog()->cancelButton()->reacts());

  market.server().releaseHeld();
  ASSERT_TRUE(run([&] { return opened->done; }));
  EXPECT_EQ(opened->value, true);
  EXPECT_EQ(dialog(), nullptr);
  const auto saved = market.requestsTo(MakerMarketService::kScore);
  ASSERT_EQ(saved.size(), 1);
  EXPECT_TRUE(saved[0].body.contains(R"("score":4)")) << saved[0].body.toStdString();
  EXPECT_TRUE(saved[0].body.contains(R"("solid grid")")) << saved[0].body.toStdString();
  ASSERT_FALSE(controller_->state().comments.empty());
  EXPECT_EQ(controller_->state().comments.at(0).details, "solid grid");
}

TEST_F(ExtensionScoreDialogMarketTest, ARefusedRatingKeepsTheDialogOpenAfterTheMarketsAlert) {
  market.answer("POST", MakerMarketService::kScore, HttpAnswer::json(R"({"code":500})"));
  click(dialog()->star(2));
  QTest::keyClicks(dialog()->commentField()->findChild<QPlainTextEdit*>(), QStringLiteral("meh"));
  click(dialog()->submitButton());
  ASSERT_TRUE(run([&] { return !answers->shown.empty() && !controller_->state().isScoreSubmitting.current(); }));
  EXPECT_EQ(answers->shown.at(0).options.title, tr("extension_score_failed_title"));
  ASSERT_NE(dialog(), nullptr);
  EXPECT_FALSE(opened->done);
  EXPECT_TRUE(dialog()->submitButton()->reacts());
  EXPECT_EQ(dialog()->commentField()->text(), "meh");
}

}  // namespace
}  // namespace kw
