// The canvas page frame over the real editor controller: the blank canvas
// and its create dialog, the tab strip (clicks, menu, close, wheel), the
// toolbar shortcut handlers and the Space tracker.
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_page.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_blank.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_fixture.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_tabs.h"
#include "pages/blueprint/blueprint_canvas/canvas_pan_cursor.h"
#include "pages/window/shortcuts/blueprint_toolbar_shortcut_bridge.h"
#include "shell/shortcuts/app_shortcut_host.h"
#include "support/alert_answer_script.h"
#include "support/scoped_locale.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <deque>

namespace kw {
namespace {

using test::awaitSync;

using test::AlertAnswerScript;

// Puts a whole BlueprintCanvasPage over the base fixture's controller and canvas controller; the
// base's own body stays unset, since the page makes one itself. Questions to the user are answered
// by the script in `answering`, so no test waits on a real dialog.
class BlueprintCanvasPageTest : public test::BlueprintCanvasFixture {
 protected:
  void SetUp() override {
    BlueprintCanvasFixture::SetUp();
    AppAlertDialog::installPresenter(answering);
  }
  void TearDown() override {
    // The page works on the canvas controller by reference and therefore has to go before the base
    // fixture destroys it.
    page.reset();
    BlueprintCanvasFixture::TearDown();
  }

  // The documents in the workspace, `open` of them in tabs (the first active).
  BlueprintCanvasPage& showPage(const QStringList& ids, int open, QSize size = QSize(900, 600)) {
    std::vector<BlueprintDocumentPtr> documents;
    for (const QString& id : ids) documents.push_back(editorDocument(id, {}));
    // With no ids the workspace still gets one document, "spare", which is never opened in a tab
    // here.
    if (documents.empty()) documents.push_back(editorDocument(QStringLiteral("spare"), {}));
    openDocuments(std::move(documents));
    // `open` must not exceed the number of ids, as ids[i] is read for each. Opening a tab makes it
    // active, so after {a, b, c} the active one would be c; opening ids[0] again brings a back
    // without changing the tab order.
    for (int i = 0; i < open; ++i) controller->openBlueprintTab(ids[i]);
    if (open > 0) controller->openBlueprintTab(ids[0]);
    if (open == 0) controller->state().activeBlueprintId.set(std::nullopt);
    canvas = std::make_unique<BlueprintCanvasController>(*controller);
    page = std::make_unique<BlueprintCanvasPage>(*canvas);
    page->resize(size);
    page->show();
    settle();
    return *page;
  }
  // Manual time moves in 40 steps of 1 ms with Qt's events handled after each, so that work queued
  // by one step can run in the next. A single advance of 40 would give such chains only one round
  // of events.
  void settle() {
    for (int i = 0; i < 40; ++i) {
      time->advance(1);
      QApplication::processEvents();
    }
  }
  BlueprintCanvasTabs& strip() { return *page->tabs(); }
  QStringList tabIds() {
    QStringList out;
    for (BlueprintEditorTab* tab : strip().tabs()) out << tab->blueprintId();
    return out;
  }
  std::optional<QString> active() const { return controller->state().activeBlueprintId.current(); }
  // The ids of the open tab menu's rows that have an action.
  QStringList actingRows() {
    QStringList out;
    // The marker keeps a closed menu apart from an open one in which no row can act, which gives
    // an empty list.
    if (!strip().menuHost()->isOpen()) return {QStringLiteral("<closed>")};
    for (const ContextMenuItem& item : strip().menuHost()->menu()->items()) {
      if (item.onTap) out << item.id;
    }
    return out;
  }
  void rightPress(const QString& id) {
    QTest::mousePress(strip().tab(id), Qt::RightButton, {}, QPoint(40, 15));
    // The menu opens only once the tab's activation has had its settling time, so the manual clock
    // has to pass it before the menu can be looked at.
    time->advance(ContextMenuHost::kActivationSettleMs);
    QApplication::processEvents();
  }

  // Pins the locale, because the tests compare English texts such as "New Blueprint".
  const test::ScopedLocale english{kLocaleEnUs};
  std::shared_ptr<AlertAnswerScript> answering = std::make_shared<AlertAnswerScript>();
  std::unique_ptr<BlueprintCanvasPage> page;
};

TEST_F(BlueprintCanvasPageTest, WithoutTabsTheBlankCanvasShowsAndTheDashFlowIsOff) {
  BlueprintCanvasPage& p = showPage({}, 0);
  EXPECT_FALSE(p.showsBody());
  EXPECT_TRUE(p.blank()->isVisible());
  EXPECT_EQ(p.body(), nullptr) << "no body is made before a tab opens";
  EXPECT_FALSE(BlueprintCanvasPage::dashFlowTicker().isActive());
  EXPECT_EQ(p.tabs()->height(), 30);
  EXPECT_EQ(p.tabs()->y(), 6);
  EXPECT_EQ(p.blank()->findChild<TextWidget*>(QStringLiteral("blank_hint"))->text(),
            QStringLiteral("Select a blueprint from \"My Blueprints\" on the left to open it"));
}

TEST_F(BlueprintCanvasPageTest, TabsButNoActiveBlueprintShowTheBodyWithNoDocument) {
  BlueprintCanvasPage& p = showPage({"a", "b"}, 2);
  // Clears only the active id and leaves both tabs open, which is what separates this state from
  // the blank canvas.
  controller->state().activeBlueprintId.set(std::nullopt);
  settle();
  ASSERT_TRUE(p.showsBody());
  EXPECT_EQ(p.body()->frame().document, nullptr);
  // It asks for a blueprint in grey on the canvas background.
  QImage shot(p.body()->size(), QImage::Format_ARGB32);
  p.body()->render(&shot);
  int lettering = 0;
  for (int y = 0; y < shot.height(); ++y) {
    // Pixels with red above 0x60 (96) count as lettering; asking for more than 100 of them keeps a
    // few stray bright pixels from passing as text.
    for (int x = 0; x < shot.width(); ++x) lettering += qRed(shot.pixel(x, y)) > 0x60 ? 1 : 0;
  }
  EXPECT_GT(lettering, 100);
  EXPECT_EQ(p.body()->menus(), p.menuHost()) << "the body opens its menus through the page's host";
  EXPECT_EQ(p.menuHost()->options().menuWidth, 200);
  // Closing every tab brings the blank canvas back.
  awaitSync(canvas->closeAllBlueprintTabs());
  EXPECT_FALSE(p.showsBody());
}

TEST_F(BlueprintCanvasPageTest, TabsShowTheirNamesAsWrittenTheDirtyDotAndTheCloseButtonOnTheActiveOnly) {
  openDocuments({editorDocument("a", {}, {}, Value::object({{QStringLiteral("displayName"), Value("<b>Bold</b>")}})),
                 editorDocument("b", {})});
  // Opened b first and a last, the reverse of the document order, so the strip must follow the
  // order of opening and a ends up active.
  controller->openBlueprintTab("b");
  controller->openBlueprintTab("a");
  controller->setBlueprintDirty("b", true);
  canvas = std::make_unique<BlueprintCanvasController>(*controller);
  page = std::make_unique<BlueprintCanvasPage>(*canvas);
  page->resize(900, 600);
  page->show();
  settle();
  EXPECT_EQ(tabIds(), (QStringList{"b", "a"}));
  BlueprintEditorTab* a = strip().tab("a");
  BlueprintEditorTab* b = strip().tab("b");
  EXPECT_EQ(a->nameLabel()->text(), QStringLiteral("<b>Bold</b>"));
  EXPECT_EQ(a->size(), QSize(180, 30));
  EXPECT_TRUE(a->closeButton()->isVisible());
  EXPECT_FALSE(b->closeButton()->isVisible());
  EXPECT_TRUE(b->dirtyDot()->isVisible());
  EXPECT_FALSE(a->dirtyDot()->isVisible());
  // No settle() follows: the dot has to react within the call itself.
  controller->setBlueprintDirty("b", false);
  EXPECT_FALSE(b->dirtyDot()->isVisible()) << "the dot follows the unsaved set";
}

TEST_F(BlueprintCanvasPageTest, ALeftClickOpensTheTabBehindTheLoadingOpenAlsoWhenActive) {
  showPage({"a", "b"}, 2);
  ASSERT_EQ(active(), "a");
  QTest::mouseClick(strip().tab("b"), Qt::LeftButton, {}, QPoint(40, 15));
  settle();
  EXPECT_EQ(active(), "b");
  // The second click lands on the tab that is already active, and it must stay active.
  QTest::mouseClick(strip().tab("b"), Qt::LeftButton, {}, QPoint(40, 15));
  settle();
  EXPECT_EQ(active(), "b");
}

TEST_F(BlueprintCanvasPageTest, ARightClickActivatesTheTabAndItsMenuActsByPosition) {
  // What can act depends on the neighbours. A lone tab has no others to close; c, the last of
  // three, has others but nothing to its right; a, the first, has both.
  const struct {
    int open;
    const char* clicked;
    QStringList acting;
  } cases[] = {
      {1, "a", {"close", "close_all"}},
      {3, "c", {"close", "close_others", "close_all"}},
      {3, "a", {"close", "close_others", "close_right", "close_all"}},
  };
  for (const auto& c : cases) {
    showPage({"a", "b", "c"}, c.open);
    const QString clicked = QString::fromLatin1(c.clicked);
    // With several tabs open b is made active first, so the right click on a or c has to change
    // the active tab for the check below to hold.
    if (c.open > 1) {
      controller->openBlueprintTab("b");
      settle();
    }
    rightPress(clicked);
    EXPECT_EQ(active(), clicked) << "activated before the menu shows";
    ASSERT_TRUE(strip().menuHost()->isOpen());
    QStringList ids;
    for (const ContextMenuItem& item : strip().menuHost()->menu()->items()) ids << item.id;
    // All four rows are listed in every case; a row that does not apply stays in the menu without
    // an action.
    EXPECT_EQ(ids, (QStringList{"close", "close_others", "close_right", "close_all"}));
    EXPECT_EQ(actingRows(), c.acting) << c.open << " " << c.clicked;
    strip().menuHost()->close();
    // Page first, then the controller it shows: the next case must begin without the tabs opened
    // in this one.
    page.reset();
    controller->onClose();
    controller.reset();
  }
}

TEST_F(BlueprintCanvasPageTest, MenuRowsCloseTabsAndAnUnsavedRefusalKeepsThemOpen) {
  showPage({"a", "b", "c"}, 3);
  controller->setBlueprintDirty("a", true);
  rightPress("b");
  // Runs a row's action directly by its id, so the id must name a row that can act. The menu has
  // to be opened again with rightPress before each choice.
  const auto choose = [&](const QString& id) {
    for (const ContextMenuItem& item : strip().menuHost()->menu()->items()) {
      if (item.id == id) item.onTap();
    }
    settle();
  };
  // Closing the others of b would take a, which is unsaved, and c, which is not. The single
  // refusal must spare both.
  answering->answers = {false};
  choose("close_others");
  EXPECT_EQ(tabIds(), (QStringList{"a", "b", "c"})) << "the refused question closes none";
  ASSERT_EQ(answering->shown.size(), 1u);
  rightPress("b");
  // Only c lies to the right of b and it has no unsaved changes, so it closes without a question
  // and no answer is queued.
  choose("close_right");
  EXPECT_EQ(tabIds(), (QStringList{"a", "b"}));
  // The close button of the active tab asks about the unsaved one.
  controller->openBlueprintTab("a");
  settle();
  answering->answers = {true};
  QTest::mouseClick(strip().tab("a")->closeButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(tabIds(), (QStringList{"b"}));
  // Two questions in all: the refused one and the one just accepted. Closing c added none.
  EXPECT_EQ(answering->shown.size(), 2u);
}

TEST(BlueprintCanvasTabsWheel, TheDominantAxisScrollsWithinTheExtent) {
  const struct {
    double dx, dy, current;
    // Empty when there is nothing to scroll: the step is too small (10 to 10.4) or the clamped
    // target equals the current value, as with -20 at 0 or 20 at 300. Otherwise it is current plus
    // the stronger axis, kept in 0 to 300: 50 - 30 = 20, and 0 + 500 becomes 300.
    std::optional<double> target;
  } cases[] = {
      {0, 40, 0, 40},     {40, 10, 0, 40},   {30, -30, 50, 20},  // a tie goes to the vertical axis
      {0, 0.005, 0, {}},  {0, 0.4, 10, {}},  {0, 500, 0, 300},   {0, -20, 0, {}},
      {0, 20, 300, {}},   {-60, 5, 100, 40},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveTabsWheelTarget(c.dx, c.dy, c.current, 0, 300), c.target) << c.dx << " " << c.dy << " " << c.current;
  }
}

TEST_F(BlueprintCanvasPageTest, AWheelOverTheStripScrollsItAndStopsAtTheEnds) {
  // Five tabs of 180 pixels need about 900, far more than the 400 of the window, so the strip has
  // something to scroll.
  showPage({"a", "b", "c", "d", "e"}, 5, QSize(400, 300));
  QScrollBar* bar = strip().scrollArea()->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  const auto wheel = [&](QPoint pixels) {
    QWidget* viewport = strip().scrollArea()->viewport();
    // Sent straight to the viewport with the same value as pixel and angle delta, so the expected
    // distances below are plain pixels.
    QWheelEvent event(QPointF(20, 10), QPointF(viewport->mapToGlobal(QPoint(20, 10))), pixels, pixels,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  };
  wheel(QPoint(0, -60));  // the wheel pulled: content moves on
  EXPECT_EQ(bar->value(), 60);
  wheel(QPoint(-25, -5));
  // 25 outweighs 5, so only the horizontal part counts: 60 + 25 = 85, not 90.
  EXPECT_EQ(bar->value(), 85) << "the horizontal axis dominates";
  wheel(QPoint(0, -100000));
  EXPECT_EQ(bar->value(), bar->maximum());
  wheel(QPoint(0, 100000));
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(BlueprintCanvasPageTest, TheCreateDialogTakesTheTrimmedNameOrTheDefault) {
  const struct {
    std::optional<bool> answer;
    const char* typed;
    const char* created;  // none: nothing created
  } cases[] = {{true, "  My plan ", "My plan"}, {true, "   ", "New Blueprint"}, {false, "Other", nullptr}};
  BlueprintControllerOptions o = options();
  // The options have to be in place before showPage opens the documents, as they shape the
  // controller. With file work inline, settle() is enough to finish a creation.
  o.fileOffload = heldOffload();  // file work inline
  make(std::move(o));
  showPage({}, 0);
  for (const auto& c : cases) {
    answering->answers = {c.answer};
    // Runs while the question is up and plays the user typing into the field. An ASSERT in here
    // leaves only this lambda, not the test.
    answering->onShow = [&](const AppAlert& alert) {
      auto* field = qobject_cast<InputWidget*>(alert.options.content);
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->controller()->text(), QStringLiteral("New Blueprint"));
      EXPECT_EQ(field->options().hintText, QStringLiteral("enter_blueprint_name"));
      field->controller()->setText(QString::fromUtf8(c.typed));
    };
    const size_t before = controller->blueprints().size();
    const auto handlers = BlueprintToolbarShortcutBridge::handlers();
    // The handler returns at once with a pending result; the dialog, the answer and the creation
    // run during settle(), after which it must be ready.
    auto asking = handlers->value(QStringLiteral("blueprint.toolbar.new"))();
    settle();
    ASSERT_TRUE(asking.isReady());
    if (c.created == nullptr) {
      EXPECT_EQ(controller->blueprints().size(), before);
      continue;
    }
    // The name is trimmed before it is judged: "  My plan " gives "My plan", while three spaces
    // leave nothing and fall back to the default.
    ASSERT_EQ(controller->blueprints().size(), before + 1);
    ASSERT_NE(activeDocument(), nullptr);
    EXPECT_EQ(controller->blueprintDisplayName(*activeDocument()), QString::fromUtf8(c.created));
  }
  const AppAlert& alert = answering->shown.front();
  EXPECT_EQ(alert.type, AppAlertType::caution);
  EXPECT_EQ(alert.options.title, QStringLiteral("new_blueprint"));
  EXPECT_EQ(alert.options.width, 360);
  EXPECT_TRUE(page->showsBody()) << "the new blueprint's tab replaced the blank canvas";
}

TEST_F(BlueprintCanvasPageTest, TheBlankCanvasButtonAsksForTheName) {
  showPage({}, 0);
  answering->answers = {false};
  QTest::mouseClick(page->blank()->createButton(), Qt::LeftButton);
  settle();
  ASSERT_EQ(answering->shown.size(), 1u);
  EXPECT_EQ(answering->shown.front().options.title, QStringLiteral("new_blueprint"));
}

TEST_F(BlueprintCanvasPageTest, TheToolbarCommandsAreBoundOnEveryBuild) {
  BlueprintCanvasPage& p = showPage({"a"}, 1);
  const auto handlers = BlueprintToolbarShortcutBridge::handlers();
  QStringList ids = handlers->keys();
  // Sorted because the order of the map's keys is not part of the check; the list itself is exact,
  // so a command added or dropped has to be changed here too.
  ids.sort();
  EXPECT_EQ(ids, (QStringList{"blueprint.toolbar.background_board.toggle", "blueprint.toolbar.backtest.toggle",
                              "blueprint.toolbar.debug.open", "blueprint.toolbar.group.exit", "blueprint.toolbar.new",
                              "blueprint.toolbar.open", "blueprint.toolbar.save", "blueprint.toolbar.zoom_in",
                              "blueprint.toolbar.zoom_out", "blueprint.toolbar.zoom_reset"}));
  const double zoom = controller->state().zoom.current();
  awaitSync(handlers->value(QStringLiteral("blueprint.toolbar.zoom_in"))());
  EXPECT_GT(controller->state().zoom.current(), zoom);
  awaitSync(handlers->value(QStringLiteral("blueprint.toolbar.zoom_reset"))());
  EXPECT_EQ(controller->state().zoom.current(), 1.0);
  awaitSync(handlers->value(QStringLiteral("blueprint.toolbar.background_board.toggle"))());
  EXPECT_TRUE(controller->state().isCanvasGroupCreateMode.current());
  const std::vector<std::string> scopes{"global", "blueprint_toolbar"};
  std::vector<std::string> hosted;
  for (const ShortcutScope& scope : p.shortcutHost()->scopes()) hosted.push_back(scope.id.toStdString());
  EXPECT_EQ(hosted, scopes);
  // A gone page's handlers do nothing.
  page.reset();
  awaitSync(handlers->value(QStringLiteral("blueprint.toolbar.zoom_in"))());
  EXPECT_EQ(controller->state().zoom.current(), 1.0);
}

TEST_F(BlueprintCanvasPageTest, SpaceTurnsThePanCursorOnOnlyOverTheFocusedCanvasAndNotWhileTyping) {
  BlueprintCanvasPage& p = showPage({"a"}, 1);
  auto* field = new QLineEdit(&p);
  field->show();
  p.activateWindow();
  // Window activation may arrive only through the event loop, so up to 50 rounds are given and the
  // loop ends as soon as it has happened.
  for (int i = 0; i < 50 && !p.isActiveWindow(); ++i) QApplication::processEvents();
  field->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(isTextEditingFocused());
  QTest::keyPress(field, Qt::Key_Space);
  // Two separate facts: isCanvasPanPressed() says that Space is held at all,
  // canvasPanHotkeyPressed() that it may also pan. While a field is being edited only the first is
  // true.
  EXPECT_TRUE(isCanvasPanPressed());
  EXPECT_FALSE(canvasPanHotkeyPressed().current()) << "typing a space pans nothing";
  QTest::keyRelease(field, Qt::Key_Space);
  field->setReadOnly(true);
  EXPECT_FALSE(isTextEditingFocused()) << "a read-only field is not edited";

  p.body()->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), p.body());
  QTest::keyPress(p.body(), Qt::Key_Space);
  EXPECT_TRUE(canvasPanHotkeyPressed().current());
  // The press went to the body but the release goes to the field, so the key must be followed
  // across the application and not per widget.
  QTest::keyRelease(field, Qt::Key_Space);
  EXPECT_FALSE(isCanvasPanPressed()) << "released anywhere";
  EXPECT_FALSE(canvasPanHotkeyPressed().current());

  // Held when the application goes to the background: its release is never seen.
  QTest::keyPress(p.body(), Qt::Key_Space);
  ASSERT_TRUE(canvasPanHotkeyPressed().current());
  // Leaving the application has to clear both values by itself. The key state belongs to the
  // process, so a press left standing would also reach later tests.
  QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
  QApplication::sendEvent(qApp, &inactive);
  EXPECT_FALSE(isCanvasPanPressed());
  EXPECT_FALSE(canvasPanHotkeyPressed().current());
}

}  // namespace
}  // namespace kw
