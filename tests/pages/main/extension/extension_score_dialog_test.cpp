#include "pages/main/extension/extension_score_dialog.h"

#include "foundation/completion.h"
#include "foundation/scheduler.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/extension/extension_market_texts.h"
#include "services/transport/http_test_support.h"
#include "support/event_turns.h"
#include "support/scoped_locale.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace kw {
namespace {

// The market's side of a submission: it records each call, keeps the
// submitting flag up until the test lets it end, then answers.
struct ScriptedSubmission {
  struct Call {
    QString comment;
    QString pid;
    int score;
  };
  ObservableValue<bool> submitting{false};
  Completion gate;
  bool answer = true;
  std::vector<Call> calls;

  ExtensionScoreActions actions() {
    return {.submit = [this](QString comment, MarketExtension extension, int score) {
              return run(std::move(comment), std::move(extension), score);
            },
            .isSubmitting = &submitting};
  }
  QCoro::Task<bool> run(QString comment, MarketExtension extension, int score) {
    calls.push_back({comment, extension.pid, score});
    submitting.set(true);
    const Completion waited = gate;
    co_await waited.wait();
    submitting.set(false);
    co_return answer;
  }
};

MarketExtension rated() {
  MarketExtension extension;
  extension.id = QStringLiteral("7");
  extension.pid = QStringLiteral("p-7");
  extension.title = QStringLiteral("Grid");
  extension.installed = true;
  return extension;
}

class ExtensionScoreDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(900, 620);
    window.show();
    opened = test::launch(ExtensionScoreDialog::show(&window, market.actions(), rated()));
    settle();
    ASSERT_NE(dialog(), nullptr);
  }
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::stackOf(&window)) route->close();
    settle();
    if (!market.gate.isDone()) market.gate.complete();
  }

  ExtensionScoreDialog* dialog() const { return window.findChild<ExtensionScoreDialog*>(); }
  // Runs fades and the stars' motion to their end.
  void settle() {
    for (int i = 0; i < 20; ++i) {
      time->advance(50);
      kw::testing::pumpEvents(2);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The pointer moved through the window, so the widgets under it see it
  // enter and leave.
  void pointAt(QWidget* widget) {
    QTest::mouseMove(window.windowHandle(), widget->mapTo(&window, widget->rect().center()));
    kw::testing::pumpEvents(2);
  }
  void leaveStars() { pointAt(dialog()->commentField()); }
  // A click, and the action a button defers while a field gives up the focus.
  void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    time->runPending();
  }
  void type(const QString& text) {
    auto* edit = dialog()->commentField()->findChild<QPlainTextEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }
  std::vector<bool> lit() const {
    std::vector<bool> stars;
    for (int score = 1; score <= 5; ++score) stars.push_back(dialog()->starGlyph(score)->isLit());
    return stars;
  }
  QString error() const { return dialog()->errorText()->text(); }

  ScopedManualTime time;
  test::ScopedLocale locale{kLocaleEnUs};
  QWidget window;
  ScriptedSubmission market;
  std::shared_ptr<test::Pending<bool>> opened;
};

TEST_F(ExtensionScoreDialogTest, ValidationTextsAskForAStarThenAComment) {
  EXPECT_EQ(dialog()->scoreText(), "0 pts");
  EXPECT_FALSE(dialog()->scoreLabel()->isLit());
  click(dialog()->submitButton());
  EXPECT_EQ(error(), "Please select a rating");
  EXPECT_FALSE(dialog()->errorText()->isHidden());

  click(dialog()->star(3));
  EXPECT_EQ(error(), "");
  type(QStringLiteral("   "));
  click(dialog()->submitButton());
  EXPECT_EQ(error(), "Please enter a comment");
  click(dialog()->star(4));
  EXPECT_EQ(error(), "Please enter a comment");  // a star clears only the missing star
  type(QStringLiteral("x"));
  EXPECT_EQ(error(), "");
  EXPECT_TRUE(market.calls.empty());
}

TEST_F(ExtensionScoreDialogTest, HoveringPreviewsAScoreAndOnlyAClickChoosesIt) {
  click(dialog()->star(2));
  settle();
  pointAt(dialog()->star(4));
  time->advance(ExtensionScoreDialog::kStarMs / 2);  // half way, eased out
  EXPECT_NEAR(dialog()->starGlyph(4)->emphasis(), 0.875, 0.01);
  settle();
  EXPECT_EQ(dialog()->selectedScore(), 2);
  EXPECT_EQ(lit(), (std::vector<bool>{true, true, true, true, false}));
  EXPECT_EQ(dialog()->scoreText(), "4 pts");
  EXPECT_TRUE(dialog()->scoreLabel()->isLit());
  EXPECT_EQ(dialog()->starGlyph(4)->emphasis(), 1);
  EXPECT_EQ(dialog()->starGlyph(4)->starColour().rgba(), kMarketStarGold);
  EXPECT_EQ(dialog()->starGlyph(5)->starColour().rgba(), kMarketStarGrey);

  leaveStars();
  settle();
  EXPECT_EQ(dialog()->hoverScore(), std::nullopt);
  EXPECT_EQ(lit(), (std::vector<bool>{true, true, false, false, false}));
  EXPECT_EQ(dialog()->scoreText(), "2 pts");
  EXPECT_EQ(dialog()->starGlyph(4)->emphasis(), 0);

  type(QStringLiteral("ok"));
  click(dialog()->submitButton());
  ASSERT_EQ(market.calls.size(), 1u);
  EXPECT_EQ(market.calls[0].score, 2);
}

TEST_F(ExtensionScoreDialogTest, StarsTellTheirScoreOnHover) {
  EXPECT_EQ(dialog()->star(3)->options().tooltip, "3 stars");
  test::ScopedLocale chinese{kLocaleZhCn};
  kw::testing::pumpEvents(1);
  EXPECT_EQ(dialog()->star(3)->options().tooltip, QString::fromUtf8("3 星"));
  EXPECT_EQ(dialog()->scoreText(), QString::fromUtf8("0分"));
}

// The trimmed comment goes out; while it is on its way nothing reacts,
// and a saved rating closes the dialog with true.
TEST_F(ExtensionScoreDialogTest, ASavedRatingClosesTheDialogWithTrue) {
  click(dialog()->star(3));
  type(QStringLiteral("  good  "));
  click(dialog()->submitButton());
  ASSERT_EQ(market.calls.size(), 1u);
  EXPECT_EQ(market.calls[0].comment, "good");
  EXPECT_EQ(market.calls[0].pid, "p-7");
  EXPECT_EQ(market.calls[0].score, 3);

  EXPECT_TRUE(dialog()->submitButton()->options().loading);
  EXPECT_FALSE(dialog()->submitButton()->reacts());
  EXPECT_FALSE(dialog()->cancelButton()->reacts());
  click(dialog()->star(5));
  pointAt(dialog()->star(5));
  EXPECT_EQ(dialog()->selectedScore(), 3);
  EXPECT_EQ(dialog()->hoverScore(), std::nullopt);
  click(dialog()->cancelButton());
  settle();
  ASSERT_NE(dialog(), nullptr);

  market.gate.complete();
  settle();
  EXPECT_EQ(dialog(), nullptr);
  ASSERT_TRUE(opened->done);
  EXPECT_EQ(opened->value, true);
}

TEST_F(ExtensionScoreDialogTest, AFailedSubmissionKeepsTheInputForAnotherTry) {
  market.answer = false;
  market.gate.complete();
  click(dialog()->star(5));
  type(QStringLiteral("fine"));
  click(dialog()->submitButton());
  settle();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->selectedScore(), 5);
  EXPECT_EQ(dialog()->commentField()->text(), "fine");
  EXPECT_TRUE(dialog()->submitButton()->reacts());
  EXPECT_FALSE(dialog()->submitButton()->options().loading);
  market.answer = true;
  click(dialog()->submitButton());
  settle();
  EXPECT_EQ(market.calls.size(), 2u);
  EXPECT_EQ(opened->value, true);
}

TEST_F(ExtensionScoreDialogTest, CancelClosesWithFalseAndAPressBesideItDoesNot) {
  const AppDialog* frame = window.findChild<AppDialog*>();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->options().draggable);
  EXPECT_EQ(frame->options().width, ExtensionScoreDialog::kWidth);
  EXPECT_EQ(frame->options().title, "extension_score_title");
  QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, 5));
  settle();
  ASSERT_NE(dialog(), nullptr);
  click(dialog()->cancelButton());
  settle();
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(opened->value, false);
  EXPECT_TRUE(market.calls.empty());
}

// Four stars chosen and the comment still missing, at the dialog's size.
TEST(ExtensionScoreDialogGoldenTest, TheDialogInItsFrame) {
  ScopedManualTime time;
  for (const bool chinese : {false, true}) {
    SCOPED_TRACE(chinese ? "Chinese" : "English");
    test::ScopedLocale language{chinese ? kLocaleZhCn : kLocaleEnUs};
    ScriptedSubmission market;
    QWidget window;
    auto* dialog = new ExtensionScoreDialog(market.actions(), rated());
    auto* frame = new AppDialog(dialog, {.width = ExtensionScoreDialog::kWidth, .title = "extension_score_title"},
                                &window);
    const QSize size = frame->sizeHint();
    frame->setGeometry(0, 0, size.width(), size.height());
    window.resize(size);
    window.show();
    kw::testing::pumpEvents(3);
    QTest::mouseClick(dialog->star(4), Qt::LeftButton);
    time->runPending();
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    time->runPending();
    time->advance(500);
    kw::testing::pumpEvents(3);
    EXPECT_EQ(dialog->errorKey(), "extension_comment_required");
    EXPECT_TRUE(kw::testing::matchesGoldenIn(kw::testing::renderAt(window), QStringLiteral("pages/main/extension/golden"),
                                             chinese ? QStringLiteral("score_dialog_zh") : QStringLiteral("score_dialog_en")));
  }
}

}  // namespace
}  // namespace kw
