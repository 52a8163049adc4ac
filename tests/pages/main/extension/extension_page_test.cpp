// The market tab over the real controller, the loopback maker service and
// a temporary workspace, driven by pointer and key events.
#include "pages/main/extension/extension_page.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/extension/extension_details_page.h"
#include "pages/main/extension/extension_market_cards.h"
#include "pages/main/extension/extension_score_dialog.h"
#include "pages/main/extension/market_markdown_view.h"
#include "pages/main/extension_controller_fixture.h"
#include "support/alert_answer_script.h"
#include "support/event_turns.h"
#include "support/golden_image.h"
#include "support/scoped_env.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

namespace kw {
namespace {

using test::HttpAnswer;
using test::MakerMarketService;

QByteArray record(const QByteArray& id, const QByteArray& market, const QByteArray& extra = {}) {
  return R"({"id":")" + id + R"(","pid":"p-)" + id + R"(","title":"Title )" + id + R"(","market":")" + market + R"(")" +
         (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}

class ExtensionPageTest : public test::ExtensionControllerTest {
 protected:
  void SetUp() override {
    ExtensionControllerTest::SetUp();
    AppAlertDialog::installPresenter(answers);
    ExtensionService::to().setMarketFolder(marketDir());
  }
  void TearDown() override {
    ServiceRegistry::instance().setNavigatorContext(nullptr);
    if (window) {
      for (DialogRoute* route : DialogRoute::stackOf(window.get())) route->close();
      kw::testing::pumpEvents(2);
    }
    page.reset();
    window.reset();
    ExtensionControllerTest::TearDown();
  }
  void marketLists(const QList<QByteArray>& items) {
    market.answer("GET", MakerMarketService::kMarketList, HttpAnswer::json(test::listOf(items)));
  }
  // The loaded controller's page in a shown window.
  ExtensionPage& open(QSize size = {1400, 900}) {
    ExtensionController& m = makeLoadedMarket();
    window = std::make_unique<QWidget>();
    window->resize(size);
    page = std::make_unique<ExtensionPage>(m, window.get());
    page->setGeometry(QRect(QPoint(), size));
    window->show();
    ServiceRegistry::instance().setNavigatorContext(window.get());
    idle();
    return *page;
  }
  // Lets the page's refresh after its first frame and every load end.
  void idle() {
    for (int i = 0; i < 10; ++i) {
      time->advance(50);
      kw::testing::pumpEvents(2);
    }
    EXPECT_TRUE(settle([&] { return !controller_->state().isLoading.current() && http->requestsInFlight() == 0; }));
    kw::testing::pumpEvents(2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static void click(QWidget* widget, QPoint at = {}) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
  }
  void clickAndIdle(QWidget* widget) {
    click(widget);
    time->runPending();
    idle();
  }
  QStringList cardIds() const {
    QStringList ids;
    for (MarketExtensionCard* card : page->cards()) ids << card->extension().id;
    return ids;
  }
  // The details of the one market item "1", shown as installed at 1.0.0.
  ExtensionDetailsPage* openInstalledDetails() {
    marketLists({record("1", "spot")});
    open();
    MarketState& state = controller_->state();
    MarketExtension installed = state.marketExtensions.at(0);
    installed.installed = true;
    installed.currentVersion = QStringLiteral("1.0.0");
    state.selectedExtension.set(installed);
    kw::testing::pumpEvents(2);
    return page->detailsPage();
  }
  static MarketFilterChip* chip(const QList<MarketFilterChip*>& chips, const QString& value) {
    for (MarketFilterChip* c : chips) {
      if (c->value() == value) return c;
    }
    return nullptr;
  }

  std::shared_ptr<test::AlertAnswerScript> answers = std::make_shared<test::AlertAnswerScript>();
  std::unique_ptr<QWidget> window;
  std::unique_ptr<ExtensionPage> page;
};

TEST_F(ExtensionPageTest, ChipsFilterTheListAndShowWhichIsChosen) {
  marketLists({record("a", "spot", R"("download_count":5,"categories":[{"id":1,"title":"Grid"}])"),
               record("b", "futures", R"("download_count":9)"), record("c", "spot", R"("download_count":1)")});
  open();
  EXPECT_EQ(cardIds(), (QStringList{"b", "a", "c"}));
  QStringList types;
  for (MarketFilterChip* c : page->marketTypeChips()) types << c->label();
  EXPECT_EQ(types, (QStringList{"All", "Spot", "Futures"}));
  EXPECT_TRUE(chip(page->marketTypeChips(), "__all__")->isSelected());

  clickAndIdle(chip(page->marketTypeChips(), "Spot"));
  EXPECT_EQ(cardIds(), (QStringList{"a", "c"}));
  EXPECT_TRUE(chip(page->marketTypeChips(), "Spot")->isSelected());
  EXPECT_FALSE(chip(page->marketTypeChips(), "__all__")->isSelected());

  clickAndIdle(chip(page->categoryChips(), "Trend"));
  EXPECT_TRUE(cardIds().isEmpty());
  ASSERT_NE(page->listEmptyText(), nullptr);
  EXPECT_EQ(page->listEmptyText()->text(), "No matching extensions");
  clickAndIdle(chip(page->categoryChips(), "Grid"));
  EXPECT_EQ(cardIds(), QStringList{"a"});
  EXPECT_EQ(page->listEmptyText(), nullptr);
}

TEST_F(ExtensionPageTest, TheSearchAppliesOnEnterOrTheButtonOnly) {
  marketLists({record("a", "spot"), record("b", "spot")});
  open();
  auto* edit = page->searchField()->lineEditor();
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral("title b"));
  idle();
  EXPECT_EQ(cardIds(), (QStringList{"a", "b"}));
  QTest::keyClick(edit, Qt::Key_Return);
  idle();
  EXPECT_EQ(cardIds(), QStringList{"b"});

  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("title a"));
  idle();
  EXPECT_EQ(cardIds(), QStringList{"b"});
  clickAndIdle(page->searchButton());
  EXPECT_EQ(cardIds(), QStringList{"a"});
}

TEST_F(ExtensionPageTest, AnItemActionSpinsOnItsItemAndTheOthersWait) {
  logIn();
  market.answer("GET", MakerMarketService::kInstalledList,
                HttpAnswer::json(test::listOf(
                    {record("a", "spot", R"("mode":"blueprint")"), record("b", "spot", R"("mode":"blueprint")")})));
  marketLists({});
  open();
  ASSERT_EQ(page->items().size(), 2);
  // Known to the service but not on this machine: download and install.
  EXPECT_EQ(page->items()[0]->actionButton()->options().tooltip, "extension_download_install_tooltip");
  market.answer("GET", MakerMarketService::kDownload + "p-a",
                HttpAnswer::json(R"({"code":0,"data":{"download_url":"https://127.0.0.1:1/x"}})").held());
  click(page->items()[0]->actionButton());
  ASSERT_TRUE(heldRequests(1));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(page->items().size(), 2);
  EXPECT_TRUE(page->items()[0]->actionButton()->options().loading);
  EXPECT_FALSE(page->items()[0]->actionButton()->reacts());
  EXPECT_FALSE(page->items()[1]->actionButton()->options().loading);
  EXPECT_TRUE(page->items()[1]->actionButton()->reacts());

  click(page->items()[1]->actionButton());  // the controller lets it pass
  time->runPending();
  EXPECT_EQ(market.requestsTo(MakerMarketService::kDownload + "p-b").size(), 0);

  market.server().releaseHeld();
  // The download from the answered address fails a few turns later.
  EXPECT_TRUE(settle([&] { return controller_->state().actionExtensionPid.current().isEmpty(); }));
  idle();
  ASSERT_EQ(page->items().size(), 2);
  EXPECT_FALSE(page->items()[0]->actionButton()->options().loading);
  EXPECT_FALSE(answers->shown.empty());  // the controller tells how it went
}

TEST_F(ExtensionPageTest, AnEmptyPanelSaysSoOnceTheLoadEnds) {
  marketLists({});
  market.answer("GET", MakerMarketService::kInstalledList, HttpAnswer::json(test::listOf({})));
  open();
  ASSERT_NE(page->panelEmptyText(), nullptr);
  EXPECT_EQ(page->panelEmptyText()->text(), "No extensions");
  EXPECT_FALSE(page->panelLoadingBar()->isVisibleTo(page.get()));
}

// An empty market says why: no service address (and which setting gives
// it), or filters that match nothing in a served market.
TEST_F(ExtensionPageTest, AnEmptyMarketSaysWhetherTheServiceIsSetOrNothingMatches) {
  struct Case {
    const char* name;
    bool configured;
    Locale locale;
    const char16_t* text;
    const char16_t* hint;  // null: no hint
  };
  const Case cases[] = {
      {"unset en", false, kLocaleEnUs, u"The extension market is not configured",
       u"Set KWELT_SERVICE_BASE_URL (environment, or the CMake setting of the same name) to the service's https "
       u"address, then restart"},
      {"unset zh", false, kLocaleZhCn, u"扩展市场未配置",
       u"请将 KWELT_SERVICE_BASE_URL（环境变量或同名 CMake 设置）设为服务的 https 地址，然后重启"},
      {"served", true, kLocaleEnUs, u"No matching extensions", nullptr},
  };
  marketLists({});
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedLocale language{c.locale};
    std::optional<test::ScopedEnv> unset;
    if (!c.configured) unset.emplace("KWELT_SERVICE_BASE_URL", std::nullopt);
    page = std::make_unique<ExtensionPage>(*controller_, window.get());
    page->setGeometry(window->rect());
    page->show();
    idle();
    ASSERT_NE(page->listEmptyText(), nullptr);
    EXPECT_EQ(page->listEmptyText()->text(), QString::fromUtf16(c.text));
    if (c.hint) {
      ASSERT_NE(page->listEmptyHint(), nullptr);
      EXPECT_EQ(page->listEmptyHint()->text(), QString::fromUtf16(c.hint));
    } else {
      EXPECT_EQ(page->listEmptyHint(), nullptr);
    }
  }
}

TEST_F(ExtensionPageTest, ACardOpensItsDetailsAndBackReturnsToTheFilteredList) {
  const QByteArray first = record(
      "1", "spot",
      R"("change_logs":[{"version":"1.1","created_at":"2024-05-01T00:00:00","detailed":"Faster *fills*"},{"detailed":"First"}])");
  marketLists({first, record("2", "futures")});
  market.answer("GET", MakerMarketService::kDetail + "p-1", HttpAnswer::json(test::detailOf(first)));
  open();
  clickAndIdle(chip(page->marketTypeChips(), "Spot"));
  ASSERT_EQ(cardIds(), QStringList{"1"});
  clickAndIdle(page->cards()[0]);
  ExtensionDetailsPage* details = page->detailsPage();
  ASSERT_NE(details, nullptr);
  EXPECT_TRUE(details->isVisible());
  EXPECT_FALSE(page->home()->isVisible());
  EXPECT_EQ(details->item().id, "1");
  EXPECT_EQ(details->tab(), ExtensionDetailsPage::Tab::details);

  clickAndIdle(details->tabButton(ExtensionDetailsPage::Tab::changelog));
  details = page->detailsPage();
  EXPECT_EQ(details->tab(), ExtensionDetailsPage::Tab::changelog);
  QStringList bodies;
  for (MarketMarkdownView* view : details->markdownViews()) bodies << view->toPlainText();
  EXPECT_EQ(bodies, (QStringList{"Faster fills", "First"}));

  clickAndIdle(details->backButton());
  EXPECT_EQ(page->detailsPage(), nullptr);
  EXPECT_TRUE(page->home()->isVisible());
  EXPECT_EQ(cardIds(), QStringList{"1"});
  EXPECT_TRUE(chip(page->marketTypeChips(), "Spot")->isSelected());
}

TEST_F(ExtensionPageTest, TheDetailsListCommentsWithTheirRepliesAsPlainText) {
  market.answer(
      "GET", MakerMarketService::kComments + "p-1",
      HttpAnswer::json(
          R"({"code":0,"data":{"comments":[)"
          R"({"author_name":"<b>Ann</b>","score":4,"details":"Solid","replies":[{"author_name":"Cy","details":" "}]},)"
          R"({"author_name":"extension_comments","details":"Ok"}]}})"));
  marketLists({record("1", "spot")});
  open();
  clickAndIdle(page->cards()[0]);
  ExtensionDetailsPage* details = page->detailsPage();
  ASSERT_NE(details, nullptr);
  ASSERT_EQ(details->comments().size(), 2);
  ExtensionCommentCard* first = details->comments()[0];
  EXPECT_EQ(first->authorText(), "<b>Ann</b>");
  EXPECT_EQ(first->bodyText(), "Solid");
  ASSERT_EQ(first->replies().size(), 1);
  EXPECT_EQ(first->replies()[0]->depth(), 1);
  EXPECT_EQ(first->replies()[0]->bodyText(), "No comment provided");
  // A name that happens to be a translation key is shown as given.
  EXPECT_EQ(details->comments()[1]->authorText(), "extension_comments");
  EXPECT_EQ(details->commentsEmptyText(), nullptr);
}

// Focus on the list's page goes along into the details page, and on to
// the list again when the page closes.
TEST_F(ExtensionPageTest, FocusGoesAlongBetweenTheListAndTheDetails) {
  marketLists({record("1", "spot")});
  open();
  auto* field = page->searchField()->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  field->setFocus();
  ASSERT_EQ(window->focusWidget(), field);
  clickAndIdle(page->cards()[0]);
  ExtensionDetailsPage* details = page->detailsPage();
  ASSERT_NE(details, nullptr);
  QWidget* focus = window->focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(focus == details || details->isAncestorOf(focus)) << focus->metaObject()->className();
  EXPECT_TRUE(focus->isVisible());

  clickAndIdle(details->backButton());
  ASSERT_EQ(page->detailsPage(), nullptr);
  focus = window->focusWidget();
  EXPECT_TRUE(focus == nullptr || focus->isVisible());
}

// A card keeps what it measured at one width for the next: whatever widths
// came before, it is as tall as a new card at that width.
TEST(ExtensionCommentCardTest, ItsHeightAtAWidthIsAsIfFirstAsked) {
  MarketExtensionComment comment;
  comment.authorName = QStringLiteral("A trader whose name runs long");
  comment.score = 4;
  comment.details = QStringLiteral(
      "Steady fills on BTCUSDT over two weeks; the defaults were sound\nand the step needed only a small change "
      "for the fees. Unbreakable_words_like_this_one_wrap_anywhere_at_a_narrow_width.");
  comment.createdAt = QStringLiteral("2023-11-10 08:00:00");
  ExtensionCommentCard asked(comment, 0);
  for (const int width : {900, 120, 420, 40, 2000, 260, 700}) {
    ExtensionCommentCard fresh(comment, 0);
    EXPECT_EQ(asked.resizeGetHeight(width), fresh.resizeGetHeight(width)) << width;
  }
  EXPECT_GT(asked.resizeGetHeight(120), asked.resizeGetHeight(2000));
}

TEST_F(ExtensionPageTest, TheTopBarShowsTheNameFrom300PixelsOfScrolling) {
  QByteArray tall;
  for (int i = 0; i < 80; ++i) tall += "Line " + QByteArray::number(i) + "\\n\\n";
  const QByteArray long_ = record("1", "spot", R"("detail":")" + tall + R"(")");
  marketLists({long_});
  market.answer("GET", MakerMarketService::kDetail + "p-1", HttpAnswer::json(test::detailOf(long_)));
  open();
  clickAndIdle(page->cards()[0]);
  ExtensionDetailsPage* details = page->detailsPage();
  ASSERT_NE(details, nullptr);
  QScrollBar* bar = details->scroll()->verticalScrollBar();
  ASSERT_GE(bar->maximum(), 400);
  EXPECT_FALSE(details->isTitleShown());
  const std::pair<int, bool> steps[] = {{299, false}, {300, true}, {420, true}, {299, false}};
  for (const auto& [offset, shown] : steps) {
    bar->setValue(offset);
    EXPECT_EQ(details->isTitleShown(), shown) << offset;
    EXPECT_EQ(details->topTitle()->isVisibleTo(details), shown) << offset;
  }
  EXPECT_EQ(details->topTitle()->text(), "Title 1");
}

TEST_F(ExtensionPageTest, TheDetailsActionsFollowTheBusyFlags) {
  ExtensionDetailsPage* details = openInstalledDetails();
  MarketState& state = controller_->state();
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->installButton(), nullptr);
  EXPECT_EQ(details->upgradeButton(), nullptr);  // no newer version
  ASSERT_NE(details->scoreButton(), nullptr);
  ASSERT_NE(details->uninstallButton(), nullptr);
  state.isScoreSubmitting.set(true);
  EXPECT_TRUE(details->scoreButton()->options().loading);
  EXPECT_FALSE(details->uninstallButton()->reacts());
  state.isScoreSubmitting.set(false);
  state.isActionLoading.set(true);
  EXPECT_TRUE(details->uninstallButton()->options().loading);
  EXPECT_FALSE(details->scoreButton()->reacts());
  state.isActionLoading.set(false);

  // Rate opens the score dialog over the window.
  clickAndIdle(details->scoreButton());
  ASSERT_EQ(DialogRoute::stackOf(window.get()).size(), 1u);
  EXPECT_NE(window->findChild<ExtensionScoreDialog*>(), nullptr);
  DialogRoute::stackOf(window.get()).front()->close();
  idle();
  state.selectedExtension.set(state.marketExtensions.at(0));
  details = page->detailsPage();
  EXPECT_EQ(details->scoreButton(), nullptr);  // rating is for installed extensions
  ASSERT_NE(details->installButton(), nullptr);
  state.isActionLoading.set(true);
  EXPECT_TRUE(details->installButton()->options().loading);
  state.isActionLoading.set(false);
  state.isScoreSubmitting.set(true);
  EXPECT_FALSE(details->installButton()->reacts());
  state.isScoreSubmitting.set(false);
}

// The whole rating road: an installed extension's details, Rate, a star
// and a comment by pointer and keys, the service saving it, the success
// alert and the comment at the head of the list.
TEST_F(ExtensionPageTest, RatingAnInstalledExtensionSavesItAndSaysSo) {
  writeMarketDocument("market_p1", R"({"marketExtendId":"1","marketExtendPid":"p-1","marketVersion":"1.0.0"})");
  logIn();
  marketLists({record("1", "spot", R"("mode":"blueprint","version":"1.0.0")")});
  market.answer("GET", MakerMarketService::kInstalledList, HttpAnswer::json(test::listOf({record("1", "spot")})));
  market.answer("GET", MakerMarketService::kComments + "p-1",
                HttpAnswer::json(R"({"code":0,"data":{"comments":[{"author_name":"Bo","details":"Ok"}]}})"));
  market.answer("POST", MakerMarketService::kScore, HttpAnswer::json(R"({"code":0})"));
  open();
  ASSERT_EQ(page->cards().size(), 1);
  clickAndIdle(page->cards()[0]);
  ExtensionDetailsPage* details = page->detailsPage();
  ASSERT_NE(details, nullptr);
  ASSERT_TRUE(details->item().installed);
  ASSERT_EQ(details->comments().size(), 1);

  clickAndIdle(details->scoreButton());
  auto* dialog = window->findChild<ExtensionScoreDialog*>();
  ASSERT_NE(dialog, nullptr);
  QWindow* surface = window->windowHandle();
  QTest::mouseMove(surface, dialog->star(5)->mapTo(window.get(), dialog->star(5)->rect().center()));
  idle();
  EXPECT_EQ(dialog->previewScore(), 5);
  clickAndIdle(dialog->star(4));
  EXPECT_EQ(dialog->selectedScore(), 4);
  auto* edit = dialog->commentField()->findChild<QPlainTextEdit*>();
  ASSERT_NE(edit, nullptr);
  click(edit);
  QTest::keyClicks(edit, QStringLiteral("Steady grid"));
  click(dialog->submitButton());
  // Saving, the comments' and the market's reloads, the dialog's closing,
  // then the alert.
  for (int turn = 0; turn < 20 && answers->shown.empty(); ++turn) idle();

  const auto saved = market.requestsTo(MakerMarketService::kScore);
  ASSERT_EQ(saved.size(), 1);
  EXPECT_TRUE(saved[0].body.contains(R"("score":4)")) << saved[0].body.toStdString();
  EXPECT_TRUE(saved[0].body.contains(R"("Steady grid")")) << saved[0].body.toStdString();
  EXPECT_EQ(window->findChild<ExtensionScoreDialog*>(), nullptr);
  ASSERT_EQ(answers->shown.size(), 1u);
  EXPECT_EQ(answers->shown[0].options.title, "Rating Submitted");
  EXPECT_EQ(answers->shown[0].type, AppAlertType::success);
  details = page->detailsPage();
  ASSERT_NE(details, nullptr);
  ASSERT_EQ(details->comments().size(), 2);
  EXPECT_EQ(details->comments()[0]->bodyText(), "Steady grid");
}

// A reload that brings the same lists builds no card again; a kept card
// holds the newest record, which a click hands on; a changed record gets a
// new card.
TEST_F(ExtensionPageTest, AReloadKeepsTheCardsOfRecordsThatShowAlike) {
  marketLists({record("a", "spot", R"("download_count":5)"), record("b", "spot", R"("download_count":1)")});
  open();
  ASSERT_EQ(cardIds(), (QStringList{"a", "b"}));
  const QPointer<MarketExtensionCard> a = page->cards()[0];
  const QPointer<MarketExtensionCard> b = page->cards()[1];

  marketLists({record("a", "spot", R"("download_count":5,"release_time":"1700000000")"),
               record("b", "spot", R"("download_count":1,"version":"2.0")")});
  clickAndIdle(page->refreshButton());
  ASSERT_EQ(cardIds(), (QStringList{"a", "b"}));
  EXPECT_EQ(page->cards()[0], a.data());
  EXPECT_EQ(a->extension().releaseTime, "1700000000");
  EXPECT_TRUE(b.isNull());
  EXPECT_EQ(page->cards()[1]->extension().version, "2.0");

  market.answer("GET", MakerMarketService::kDetail + "p-a", HttpAnswer::json(test::detailOf(record("a", "spot"))).held());
  click(a);
  time->runPending();
  ASSERT_TRUE(heldRequests(1));
  ASSERT_NE(page->detailsPage(), nullptr);
  EXPECT_EQ(page->detailsPage()->item().releaseTime, "1700000000");
}

// The full record arrives while the user reads the list record's page: the
// same page shows it, on the tab and at the offset the user chose; another
// extension gets a fresh page.
TEST_F(ExtensionPageTest, TheFullRecordArrivesInThePageTheUserIsReading) {
  QByteArray tall;
  for (int i = 0; i < 80; ++i) tall += "Line " + QByteArray::number(i) + "\\n\\n";
  const QByteArray logs = R"("change_logs":[{"version":"1.1","detailed":")" + tall + R"("}])";
  const QByteArray first = record("1", "spot", logs);
  marketLists({first, record("2", "spot")});
  market.answer("GET", MakerMarketService::kDetail + "p-2", HttpAnswer::json(test::detailOf(record("2", "spot"))));
  market.answer("GET", MakerMarketService::kDetail + "p-1",
                HttpAnswer::json(test::detailOf(
                    R"({"id":"1","pid":"p-1","title":"Grid Pro","market":"spot","version":"2.0",)" + logs + "}"))
                    .held());
  open();
  click(page->cards()[0]);
  time->runPending();
  ASSERT_TRUE(heldRequests(1));
  ExtensionDetailsPage* details = page->detailsPage();
  ASSERT_NE(details, nullptr);
  click(details->tabButton(ExtensionDetailsPage::Tab::changelog));
  kw::testing::pumpEvents(2);
  QScrollBar* bar = details->scroll()->verticalScrollBar();
  ASSERT_GE(bar->maximum(), 400);
  bar->setValue(350);
  ASSERT_TRUE(details->isTitleShown());
  EXPECT_EQ(details->topTitle()->text(), "Title 1");

  market.server().releaseHeld();
  idle();
  EXPECT_EQ(page->detailsPage(), details);
  EXPECT_EQ(details->item().version, "2.0");
  EXPECT_EQ(details->tab(), ExtensionDetailsPage::Tab::changelog);
  EXPECT_EQ(bar->value(), 350);
  EXPECT_TRUE(details->isTitleShown());
  EXPECT_EQ(details->topTitle()->text(), "Grid Pro");
  ASSERT_EQ(details->markdownViews().size(), 1);

  clickAndIdle(details->backButton());
  const QList<MarketExtensionCard*> cards = page->cards();
  const auto other = std::find_if(cards.begin(), cards.end(), [](auto* c) { return c->extension().id == "2"; });
  ASSERT_NE(other, cards.end());
  clickAndIdle(*other);
  ASSERT_NE(page->detailsPage(), nullptr);
  EXPECT_EQ(page->detailsPage()->item().id, "2");
  EXPECT_EQ(page->detailsPage()->tab(), ExtensionDetailsPage::Tab::details);
  EXPECT_FALSE(page->detailsPage()->isTitleShown());
}

TEST_F(ExtensionPageTest, DraggingTheHandleMovesTheEdgeWithinItsLimits) {
  marketLists({});
  open();
  ExtensionPanelHandle* handle = page->handle();
  EXPECT_EQ(page->panel()->width(), 310);
  EXPECT_EQ(handle->geometry().left(), 308);  // 310 + 0.5 - 3, rounded
  QWindow* surface = window->windowHandle();
  const QPoint start = handle->mapTo(window.get(), handle->rect().center());
  QTest::mousePress(surface, Qt::LeftButton, {}, start);
  const std::pair<int, int> moves[] = {{100, 410}, {600, 879}, {590, 869}, {-300, 260}};
  for (const auto& [dx, width] : moves) {
    QTest::mouseMove(surface, start + QPoint(dx, 0));
    kw::testing::pumpEvents(1);
    EXPECT_EQ(page->storedPanelWidth(), width) << dx;
    EXPECT_EQ(page->panel()->width(), width) << dx;
  }
  QTest::mouseRelease(surface, Qt::LeftButton, {}, start + QPoint(-300, 0));

  // A narrower window draws the panel narrower and keeps the stored width.
  page->resizeLeft(200);
  EXPECT_EQ(page->storedPanelWidth(), 460);
  page->resize(700, 900);
  EXPECT_EQ(page->panel()->width(), 260);
  EXPECT_EQ(page->storedPanelWidth(), 460);
  page->resize(1400, 900);
  EXPECT_EQ(page->panel()->width(), 460);
}

TEST_F(ExtensionPageTest, FiltersLeaveTheRailOnANarrowBody) {
  marketLists({record("a", "spot")});
  open();
  EXPECT_TRUE(page->showsFilterRail());
  page->resize(1000, 900);  // a body of 1000 - 310 - 1 - 32 pixels
  idle();
  EXPECT_FALSE(page->showsFilterRail());
  ASSERT_EQ(page->cards().size(), 1);
  EXPECT_TRUE(page->cards()[0]->isCompact() == (page->cards()[0]->width() < 500));
}

TEST_F(ExtensionPageTest, MarkdownShowsRawHtmlAsTextAndLoadsNoPicture) {
  const QString picture = market.server().url(u"/picture.png").toString();
  MarketMarkdownView view(
      QStringLiteral("# Head\n\n<b>bold</b> and <img src=\"%1\">\n\n![p](%1)\n\n[link](%1)").arg(picture));
  view.resize(600, 300);
  view.show();
  (void)view.grab();
  kw::testing::pumpEvents(5);
  EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("<b>bold</b>")));
  EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("<img")));
  EXPECT_TRUE(market.server().requestsTo(QStringLiteral("/picture.png")).isEmpty());
  EXPECT_FALSE(view.textInteractionFlags() & Qt::LinksAccessibleByMouse);
}

// ---- Goldens ---------------------------------------------------------------

const QByteArray kRich =
    R"("mode":"blueprint","version":"1.4.2","score":4.5,"download_count":12840,"describe":"Places a ladder of )"
    R"(limit orders around the price and re-arms each filled level.","categories":[{"id":1,"title":"Grid"},)"
    R"({"id":2,"title":"Trend"}],"author_info":{"name":"Kwelt Labs","certified":true},)"
    R"("release_time":"2023-06-01 10:00:00","update_time":"1699000000","latest_version":{"version":"1.4.2",)"
    R"("size":1536000})";

QList<QByteArray> goldenMarket() {
  return {
      record("1", "spot", kRich),
      record("2", "futures",
             R"("mode":"script","version":"0.9.0","score":3.8,"download_count":5230,"describe":"Trails a stop )"
             R"(behind open futures positions.","categories":[{"id":3,"title":"Risk"}],"author_name":"Mira")"),
      record(
          "3", "all",
          R"("mode":"blueprint","version":"2.0.1","score":4.9,"download_count":980,"describe":"Signals )"
          R"(when a fast average crosses a slow one.","categories":[{"id":2,"title":"Trend"}],"author_name":"Quant Ops")"),
      record("4", "spot",
             R"("version":"1.0.0","score":0,"download_count":12,"describe":"Logs every order event for )"
             R"(debugging a strategy.","author_name":"dev")")};
}

class ExtensionPageGoldenTest : public ExtensionPageTest {
 protected:
  void serveGoldenMarket() {
    logIn();
    marketLists(goldenMarket());
    market.answer(
        "GET", MakerMarketService::kInstalledList,
        HttpAnswer::json(test::listOf(
            {record("1", "spot", kRich),
             record("3", "all",
                    R"("mode":"blueprint","version":"2.0.1","download_count":980,"author_name":"Quant Ops")")})));
    market.answer(
        "GET", MakerMarketService::kDetail + "p-1",
        HttpAnswer::json(test::detailOf(record(
            "1", "spot",
            kRich +
                R"(,"detail":"## Grid ladder\n\nPlaces **limit orders** at fixed steps around the )"
                R"(price. See [the guide](https://example.invalid/guide).\n\n> Works best in ranging )"
                R"(markets.\n\n- Levels: 5 to 50\n- Step: percent or price\n\n```\nlevels = 20\nstep = 0.5%\n```")"))));
    market.answer(
        "GET", MakerMarketService::kComments + "p-1",
        HttpAnswer::json(
            R"({"code":0,"data":{"comments":[)"
            R"({"author_name":"Ann","score":5,"details":"Steady fills on BTCUSDT.",)"
            R"("created_at":"2023-11-10 08:00:00","replies":[{"author_name":"Kwelt Labs",)"
            R"("certified":true,"details":"Thank you!","created_at":"2023-11-11 09:00:00"}]},)"
            R"({"author_name":"Bo","score":4,"details":"Good defaults.","created_at":"2023-09-01 12:00:00"}]}})"));
  }
  QImage shot() {
    idle();
    return kw::testing::renderAt(*window);
  }
  void paintGround() {
    window->setAutoFillBackground(true);
    QPalette ground = window->palette();
    ground.setColor(QPalette::Window, KitColor(KitColorRole::pageBackground).resolve());
    window->setPalette(ground);
  }
};

TEST_F(ExtensionPageGoldenTest, TheMarketTabAndTheDetailsPage) {
  for (const bool chinese : {false, true}) {
    SCOPED_TRACE(chinese ? "Chinese" : "English");
    test::ScopedLocale language{chinese ? kLocaleZhCn : kLocaleEnUs};
    serveGoldenMarket();
    if (!page) {
      open({1920, 1080});
      paintGround();
    }
    controller_->closeDetail();
    EXPECT_TRUE(
        kw::testing::matchesGoldenIn(shot(), QStringLiteral("pages/main/extension/golden"),
                                     chinese ? QStringLiteral("market_tab_zh") : QStringLiteral("market_tab_en")));
    clickAndIdle(page->cards()[0]);
    ASSERT_NE(page->detailsPage(), nullptr);
    EXPECT_TRUE(
        kw::testing::matchesGoldenIn(shot(), QStringLiteral("pages/main/extension/golden"),
                                     chinese ? QStringLiteral("details_page_zh") : QStringLiteral("details_page_en")));
  }
}

TEST_F(ExtensionPageGoldenTest, TheMarketWithoutTheService) {
  test::ScopedEnv unset{"KWELT_SERVICE_BASE_URL", std::nullopt};
  for (const bool chinese : {false, true}) {
    SCOPED_TRACE(chinese ? "Chinese" : "English");
    test::ScopedLocale language{chinese ? kLocaleZhCn : kLocaleEnUs};
    if (!page) {
      open({1280, 720});
      paintGround();
    }
    EXPECT_TRUE(kw::testing::matchesGoldenIn(shot(), QStringLiteral("pages/main/extension/golden"),
                                             chinese ? QStringLiteral("market_unconfigured_1280x720_zh")
                                                     : QStringLiteral("market_unconfigured_1280x720_en")));
  }
}

}  // namespace
}  // namespace kw
