// The canvas toolbar over the real editor controller: its items and their
// states, clicks, shortcut tooltips, the narrow layout, and the save notice
// on the manual clock.
#include "pages/blueprint/blueprint_canvas/toolbar/blueprint_canvas_toolbar.h"

#include "foundation/service_registry.h"
#include "jov_view_chart/widget/top_overlay_host.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_body.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_fixture.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_page.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_tabs.h"
#include "pages/blueprint/blueprint_canvas/toolbar/blueprint_toolbar_items.h"
#include "pages/blueprint/blueprint_canvas/toolbar/canvas_save_toast.h"
#include "pages/window/shortcuts/blueprint_toolbar_shortcut_bridge.h"
#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "pages/window/shortcuts/window_shortcuts.h"
#include "shell/shortcuts/shortcut_hint_service.h"
#include "shell/shortcuts/shortcut_service.h"
#include "support/scoped_locale.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace kw {
namespace {

using test::awaitSync;
using Mode = BlueprintConnectionDisplayMode;

const QString kSave = QStringLiteral("blueprint.toolbar.save");
const QString kZoomIn = QStringLiteral("blueprint.toolbar.zoom_in");
const QString kZoomOut = QStringLiteral("blueprint.toolbar.zoom_out");
const QString kZoomReset = QStringLiteral("blueprint.toolbar.zoom_reset");
const QString kBoard = QStringLiteral("blueprint.toolbar.background_board.toggle");

Value compositeGroup(const QString& id, const QStringList& members) {
  ValueList ids;
  for (const QString& member : members) ids.push_back(member);
  return Value::object({{"id", id},
                        {"title", "Board"},
                        {"color", "#ff5714"},
                        {"collapsed", false},
                        {"composite", true},
                        {"nodeIds", Value(std::move(ids))}});
}

class BlueprintCanvasToolbarTest : public test::BlueprintCanvasFixture {
 protected:
  void TearDown() override {
    BlueprintCanvasPage::hideCanvasSaveToast();
    page.reset();
    BlueprintCanvasFixture::TearDown();
  }

  // The documents in the workspace, all open in tabs, the first active.
  // File work runs inline; failWrites makes every write fail.
  BlueprintCanvasPage& showPage(std::vector<BlueprintDocumentPtr> documents, QSize size = QSize(1100, 600)) {
    BlueprintControllerOptions o = options();
    o.fileOffload = heldOffload();
    o.workspaceFileWriter = [fail = failWrites](QIODevice& file, const QByteArray& bytes) {
      return !*fail && file.write(bytes) == bytes.size();
    };
    make(std::move(o));
    QStringList ids;
    for (const BlueprintDocumentPtr& document : documents) ids << document->id();
    openDocuments(std::move(documents));
    for (const QString& id : ids) controller->openBlueprintTab(id);
    controller->openBlueprintTab(ids.front());
    canvas = std::make_unique<BlueprintCanvasController>(*controller);
    page = std::make_unique<BlueprintCanvasPage>(*canvas);
    page->resize(size);
    page->show();
    QApplication::processEvents();
    return *page;
  }
  BlueprintCanvasPage& showDocument() { return showPage({editorDocument(QStringLiteral("a"), {})}); }
  BlueprintCanvasToolbar& bar() { return *page->toolbar(); }
  void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    time->advance(0);  // a tap waits for a focused field to let go
    QApplication::processEvents();
  }
  void clickCommand(const QString& commandId) { click(bar().commandButton(commandId)); }
  static QRgb colorOf(TextWidget* text) { return text->textColor().rgba(); }
  QString tooltipOf(const QString& commandId) {
    return AppTooltip::of(bar().commandButton(commandId))->options().message;
  }
  // Notices removed a moment ago are deleted by now.
  static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  const test::ScopedLocale english{kLocaleEnUs};
  std::shared_ptr<bool> failWrites = std::make_shared<bool>(false);
  std::unique_ptr<BlueprintCanvasPage> page;
};

TEST_F(BlueprintCanvasToolbarTest, TheToolbarStands36HighBetweenTheTabsAndTheBody) {
  BlueprintCanvasPage& p = showDocument();
  ASSERT_NE(p.toolbar(), nullptr);
  EXPECT_TRUE(p.toolbar()->isVisible());
  EXPECT_EQ(p.toolbar()->height(), 36);
  const QPoint tabsBottom = p.tabs()->mapTo(&p, QPoint(0, p.tabs()->height()));
  const QPoint toolbarTop = p.toolbar()->mapTo(&p, QPoint(0, 0));
  const QPoint bodyTop = p.body()->mapTo(&p, QPoint(0, 0));
  EXPECT_EQ(toolbarTop.y(), tabsBottom.y());
  EXPECT_EQ(bodyTop.y(), toolbarTop.y() + 36);
  EXPECT_EQ(p.body()->height(), p.height() - bodyTop.y());
  // Separators after the scope indicator, the board button and the zoom.
  EXPECT_EQ(p.toolbar()->findChildren<QWidget*>(QStringLiteral("blueprint_toolbar_separator")).size(), 3);
}

TEST_F(BlueprintCanvasToolbarTest, TheZoomPercentFollowsTheZoomButtonsAndItsClickResets) {
  showDocument();
  EXPECT_EQ(bar().zoomText()->text(), "100%");
  clickCommand(kZoomOut);
  EXPECT_EQ(bar().zoomText()->text(), "90%");
  for (int i = 0; i < 10; ++i) clickCommand(kZoomOut);
  EXPECT_EQ(bar().zoomText()->text(), "40%") << "the lower limit";
  // Five steps up from the limit drift below 90 percent; the text rounds.
  for (int i = 0; i < 5; ++i) clickCommand(kZoomIn);
  EXPECT_EQ(bar().zoomText()->text(), blueprintToolbarZoomText(controller->state().zoom.current()));
  EXPECT_EQ(bar().zoomText()->text(), "90%");
  for (int i = 0; i < 20; ++i) clickCommand(kZoomIn);
  EXPECT_EQ(bar().zoomText()->text(), "200%") << "the upper limit";
  clickCommand(kZoomReset);
  EXPECT_EQ(controller->state().zoom.current(), 1.0);
  EXPECT_EQ(bar().zoomText()->text(), "100%");
}

TEST_F(BlueprintCanvasToolbarTest, APausedReplayOffersPlayAndTurnsDebugOff) {
  showDocument();
  EXPECT_EQ(bar().backtestLabel()->text(), "Start backtest");
  EXPECT_EQ(bar().backtestIcon()->assetPath(), "assets/svg/play.svg");
  EXPECT_TRUE(bar().commandButton("blueprint.toolbar.debug.open")->reacts());

  controller->isBacktestRunning().set(true);
  controller->isBacktestPaused().set(true);
  EXPECT_EQ(bar().backtestLabel()->text(), "Replay paused");
  EXPECT_EQ(bar().backtestIcon()->assetPath(), "assets/svg/play.svg");
  EXPECT_EQ(tooltipOf("blueprint.toolbar.backtest.toggle"), "play_label");
  EXPECT_FALSE(bar().commandButton("blueprint.toolbar.debug.open")->reacts()) << "a replay still runs";
}

TEST_F(BlueprintCanvasToolbarTest, ALaunchOffersStopAndDebugStaysOnUntilAReplayRuns) {
  showDocument();
  canvas->quickBacktestLaunching().set(true);
  EXPECT_EQ(bar().backtestLabel()->text(), "Backtesting...");
  EXPECT_EQ(bar().backtestIcon()->assetPath(), "assets/svg/stop.svg");
  EXPECT_EQ(tooltipOf("blueprint.toolbar.backtest.toggle"), "stop_backtest_action");
  ButtonWidget* debug = bar().commandButton("blueprint.toolbar.debug.open");
  EXPECT_TRUE(debug->reacts());
  controller->isDebugReplayRunning().set(true);
  EXPECT_FALSE(debug->reacts());
  controller->isDebugReplayRunning().set(false);
  canvas->quickBacktestLaunching().set(false);
  canvas->quickDebugLaunching().set(true);
  EXPECT_EQ(bar().debugLabel()->text(), "Opening...");
  EXPECT_FALSE(debug->reacts());
  EXPECT_EQ(bar().backtestLabel()->text(), "Start backtest");
}

TEST_F(BlueprintCanvasToolbarTest, TheScopeIndicatorShowsHomeOrTheExitIconThatLeavesTheGroup) {
  showPage({editorDocument(QStringLiteral("a"),
                           {placedNode("n", "logic.compare", {0, 0}), placedNode("m", "logic.compare", {0, 300})}, {},
                           Value::object({{"canvasGroups", ValueList{compositeGroup("g", {"n"})}}}))});
  auto* icon = qobject_cast<IconWidget*>(bar().scopeIcon()->icon());
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->assetPath(), "assets/svg/home.svg");
  EXPECT_EQ(bar().scopeLabel()->text(), "Main execution graph");
  EXPECT_EQ(AppTooltip::of(bar().scopeIcon()), nullptr) << "the home icon explains nothing";
  click(bar().scopeIcon());
  EXPECT_TRUE(controller->state().canvasGroupScopeStack.current().isEmpty()) << "the home icon does nothing";

  controller->enterCanvasGroup(QStringLiteral("g"));
  ASSERT_EQ(controller->state().canvasGroupScopeStack.current(), QStringList{"g"});
  EXPECT_EQ(icon->assetPath(), "assets/svg/sub_node.svg");
  EXPECT_EQ(bar().scopeLabel()->text(), "Composite node");
  EXPECT_EQ(AppTooltip::of(bar().scopeIcon())->options().message, "composite_node_label");
  click(bar().scopeIcon());
  EXPECT_TRUE(controller->state().canvasGroupScopeStack.current().isEmpty());
  EXPECT_EQ(icon->assetPath(), "assets/svg/home.svg");
}

TEST_F(BlueprintCanvasToolbarTest, TheCurrentDisplayModeAndTheBoardModeShowInOrange) {
  showDocument();
  const auto expectCurrent = [this](Mode current) {
    for (const BlueprintConnectionDisplayChoice& choice : blueprintConnectionDisplayChoices()) {
      EXPECT_EQ(colorOf(bar().displayChoiceLabel(choice.mode)),
                choice.mode == current ? kBlueprintToolbarActiveColor : kBlueprintToolbarIdleColor)
          << choice.labelKey.toStdString();
    }
  };
  expectCurrent(controller->state().connectionDisplayMode.current());
  EXPECT_EQ(bar().displayChoiceLabel(Mode::eventOnly)->text(), "Event");
  for (const Mode mode : {Mode::smart, Mode::hidden, Mode::eventOnly, Mode::all}) {
    click(bar().displayChoice(mode));
    EXPECT_EQ(controller->state().connectionDisplayMode.current(), mode);
    expectCurrent(mode);
  }

  EXPECT_EQ(colorOf(bar().boardLabel()), kBlueprintToolbarIdleColor);
  clickCommand(kBoard);
  EXPECT_TRUE(controller->state().isCanvasGroupCreateMode.current());
  EXPECT_EQ(colorOf(bar().boardLabel()), kBlueprintToolbarActiveColor);
  clickCommand(kBoard);
  EXPECT_FALSE(controller->state().isCanvasGroupCreateMode.current());
  EXPECT_EQ(colorOf(bar().boardLabel()), kBlueprintToolbarIdleColor);
}

TEST_F(BlueprintCanvasToolbarTest, TooltipsAreTheKeysWithoutAShortcutService) {
  showDocument();
  EXPECT_EQ(tooltipOf(kZoomIn), "zoom_in");
  EXPECT_EQ(AppTooltip::of(bar().commandButton(kZoomIn))->shownMessage(), "Zoom in");
  EXPECT_EQ(tooltipOf("blueprint.toolbar.new"), "new_blueprint");
  EXPECT_EQ(tooltipOf("blueprint.toolbar.debug.open"), "open_debug_window");
  // The reset text is the same in every language.
  EXPECT_EQ(AppTooltip::of(bar().commandButton(kZoomReset))->shownMessage(), "重置缩放");
}

TEST_F(BlueprintCanvasToolbarTest, TooltipsCarryTheToolbarShortcutsWhenRegistered) {
  struct RegistryReset {
    ~RegistryReset() { ServiceRegistry::instance().reset(); }
  } resetAtEnd;
  auto& shortcuts = ServiceRegistry::instance().put(std::make_unique<ShortcutService>(AppShortcutPlatform::linux));
  showDocument();
  EXPECT_EQ(tooltipOf(kZoomIn), "zoom_in") << "nothing bound yet";
  // Binding the table later reaches the shown toolbar.
  shortcuts.registerShortcuts(windowShortcutDefinitions());
  const auto withShortcut = [](const QString& text, const QString& commandId) {
    const std::optional<QString> label =
        ShortcutHintService::commandLabel(commandId, std::vector{WindowShortcutScopes::blueprintToolbar()});
    EXPECT_TRUE(label.has_value()) << commandId.toStdString();
    return text + QStringLiteral(" (") + label.value_or(QString()) + QLatin1Char(')');
  };
  EXPECT_EQ(tooltipOf(kZoomIn), withShortcut("Zoom in", kZoomIn));
  EXPECT_EQ(tooltipOf(kSave), withShortcut("Save", kSave));
  EXPECT_EQ(tooltipOf(kZoomReset), withShortcut("重置缩放", kZoomReset));
  EXPECT_EQ(tooltipOf("blueprint.toolbar.backtest.toggle"),
            withShortcut("Start backtest", "blueprint.toolbar.backtest.toggle"));
}

TEST_F(BlueprintCanvasToolbarTest, ANarrowToolbarScrollsItsLeftPartAndKeepsTheRunButtonsInView) {
  BlueprintCanvasPage& p = showDocument();
  p.resize(420, 600);
  QApplication::processEvents();
  QScrollBar* sideways = bar().leftPart()->horizontalScrollBar();
  EXPECT_GT(sideways->maximum(), 0) << "the left part overflows";
  for (ButtonWidget* run : {bar().commandButton("blueprint.toolbar.backtest.toggle"),
                            bar().commandButton("blueprint.toolbar.debug.open")}) {
    const QRect inBar(run->mapTo(&bar(), QPoint(0, 0)), run->size());
    EXPECT_TRUE(run->isVisible());
    EXPECT_TRUE(bar().rect().contains(inBar)) << run->objectName().toStdString();
  }
  EXPECT_EQ(bar().commandButton("blueprint.toolbar.debug.open")->mapTo(&bar(), QPoint(0, 0)).x() +
                bar().commandButton("blueprint.toolbar.debug.open")->width(),
            bar().width() - 10)
      << "at the right end";
  // A wheel over the left part moves it sideways.
  QWidget* viewport = bar().leftPart()->viewport();
  QWheelEvent wheel(QPointF(20, 10), viewport->mapToGlobal(QPointF(20, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  EXPECT_GT(sideways->value(), 0);
}

TEST_F(BlueprintCanvasToolbarTest, SavingWithoutADocumentOrWithAFailingWriteShowsNoNotice) {
  showDocument();
  controller->state().activeBlueprintId.set(std::nullopt);
  clickCommand(kSave);
  EXPECT_EQ(BlueprintCanvasPage::canvasSaveToast(), nullptr);

  controller->state().activeBlueprintId.set(QStringLiteral("a"));
  *failWrites = true;
  clickCommand(kSave);
  EXPECT_EQ(BlueprintCanvasPage::canvasSaveToast(), nullptr);
  QStringList logged;
  for (size_t i = 0; i < controller->logRecords().size(); ++i) logged << controller->logRecords().at(i).message;
  EXPECT_TRUE(logged.contains("Manual save failed: Doc a")) << logged.join('\n').toStdString();
}

TEST_F(BlueprintCanvasToolbarTest, ASaveShowsTheNoticeOverTheCanvasForTwoSecondsAndASecondSaveRestartsIt) {
  BlueprintCanvasPage& p = showDocument();
  clickCommand(kSave);
  QPointer<QWidget> first = BlueprintCanvasPage::canvasSaveToast();
  ASSERT_NE(first, nullptr);
  auto* toast = qobject_cast<CanvasSaveToast*>(first.data());
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->parentWidget(), TopOverlayHost::of(p.body())->root()) << "an entry of the window's overlay";
  EXPECT_TRUE(toast->isVisible());
  EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(toast->title()->text(), "Saved successfully");
  EXPECT_EQ(toast->line()->text(), "Blueprint has been saved to the local workspace");
  const QPoint corner = p.body()->mapTo(&p, QPoint(0, 0));
  const CanvasSaveToastPlace place = canvasSaveToastPlace(corner, p.body()->size(), p.size());
  EXPECT_EQ(toast->geometry().topLeft(), QPoint(corner.x() + 12, corner.y() + 8));
  EXPECT_EQ(toast->width(), place.width);
  EXPECT_EQ(toast->width(), 320) << "0.45 of the body, at most 320";

  time->advance(1000);
  clickCommand(kSave);
  flushDeletes();
  EXPECT_EQ(first, nullptr) << "the first notice goes at the second save";
  QPointer<QWidget> second = BlueprintCanvasPage::canvasSaveToast();
  ASSERT_NE(second, nullptr);
  time->advance(1999);
  flushDeletes();
  EXPECT_NE(second, nullptr) << "a fresh two seconds";
  time->advance(1);
  flushDeletes();
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(BlueprintCanvasPage::canvasSaveToast(), nullptr);
}

TEST_F(BlueprintCanvasToolbarTest, TheSaveShortcutAndTheCanvasSaveKeyShowTheNoticeToo) {
  BlueprintCanvasPage& p = showDocument();
  awaitSync(BlueprintToolbarShortcutBridge::handlers()->value(kSave)());
  EXPECT_NE(BlueprintCanvasPage::canvasSaveToast(), nullptr);
  BlueprintCanvasPage::hideCanvasSaveToast();
  EXPECT_EQ(BlueprintCanvasPage::canvasSaveToast(), nullptr);

  p.body()->setFocus();
  QTest::keyClick(p.body(), Qt::Key_S, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_NE(BlueprintCanvasPage::canvasSaveToast(), nullptr);
}

}  // namespace
}  // namespace kw
