/*
 * Builds the canvas column and switches it between the blank canvas and the work area as tabs open
 * and close. Changes of the open tabs or the workspace version lead to syncMainArea, which makes
 * the toolbar and body on first need and asks for a new frame. Toolbar buttons and shortcuts run
 * the same handlers, which hold the page weakly and so do nothing once it is gone. Saving ends in
 * a notice whose widget and timer are static, shared by all pages.
 */
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_page.h"

#include "blueprint_app/services/blueprint_workspace_service.h"
#include "foundation/scheduler.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_blank.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_body.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_tabs.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_connection_lines.h"
#include "pages/blueprint/blueprint_canvas/canvas_pan_cursor.h"
#include "pages/blueprint/blueprint_canvas/toolbar/blueprint_canvas_toolbar.h"
#include "pages/blueprint/blueprint_canvas/toolbar/blueprint_toolbar_items.h"
#include "pages/blueprint/blueprint_canvas/toolbar/canvas_save_toast.h"
#include "jov_view_chart/widget/top_overlay_host.h"
#include "pages/window/shortcuts/blueprint_toolbar_shortcut_bridge.h"
#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "shell/shortcuts/app_shortcut_host.h"

#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kw {

namespace {

// The time of the moment: the process-wide ticker outlives any one
// scheduler a test installs, so it asks for the current one at each use.
class CurrentTime final : public Clock, public Scheduler {
 public:
  qint64 nowMs() const override { return clock().nowMs(); }
  qint64 nowUs() const override { return clock().nowUs(); }
  TimerHandle singleShot(qint64 ms, std::function<void()> callback) override {
    // Only the choice of scheduler is made at the call: a timer already set stays with the
    // scheduler that made it.
    return scheduler().singleShot(ms, std::move(callback));
  }
  TimerHandle periodic(qint64 ms, std::function<void()> callback) override {
    return scheduler().periodic(ms, std::move(callback));
  }
};

// A task that is already complete, so that plain calls fit the asynchronous action type.
QCoro::Task<void> finished() { co_return; }

// A toolbar action of the page, or nothing once the page has gone.
ShortcutBridgeHandlers::Action onPage(QPointer<BlueprintCanvasPage> page,
                                      std::function<QCoro::Task<void>(BlueprintCanvasPage&)> run) {
  return [page, run = std::move(run)]() -> QCoro::Task<void> {
    // Tested at each call, since the shortcut bridge can hold an action longer than the page
    // lives. The lambda is no coroutine itself; it hands on the task that run returns, so its
    // captures are not needed after the call.
    if (!page) return finished();
    return run(*page);
  };
}

// A plain call of the page's controller.
ShortcutBridgeHandlers::Action onCanvas(QPointer<BlueprintCanvasPage> page,
                                        std::function<void(BlueprintCanvasController&)> run) {
  // Goes through onPage, so the test for a page that has gone stays in one place.
  return onPage(std::move(page), [run = std::move(run)](BlueprintCanvasPage& p) {
    run(p.canvas());
    return finished();
  });
}

}  // namespace

DashFlowTicker& BlueprintCanvasPage::dashFlowTicker() {
  // The time source comes first because the ticker takes it as both clock and scheduler. Both are
  // plain pointers, so no destructor runs for them at exit.
  static CurrentTime* time = new CurrentTime();
  static DashFlowTicker* ticker = new DashFlowTicker(*time, *time);
  return *ticker;
}

BlueprintCanvasPage::BlueprintCanvasPage(BlueprintCanvasController& canvas, QWidget* parent)
    : QWidget(parent), canvas_(&canvas) {
  setObjectName(QStringLiteral("blueprint_canvas_page"));
  ensureCanvasPanKeyboardHookInstalled();
  registerBlueprintToolbarShortcutHandlers();

  auto* content = new QWidget();
  content->setAutoFillBackground(true);
  QPalette pal = content->palette();
  pal.setColor(QPalette::Window, KitColor(KitColorRole::pageBackground).resolve());
  content->setPalette(pal);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addSpacing(kTopGap);
  tabs_ = new BlueprintCanvasTabs(canvas, content);
  column->addWidget(tabs_);
  mainArea_ = new QWidget(content);
  mainStack_ = new QStackedLayout(mainArea_);
  mainStack_->setContentsMargins(0, 0, 0, 0);
  blank_ = new BlueprintCanvasBlank(canvas.editor(), mainArea_);
  mainStack_->addWidget(blank_);
  column->addWidget(mainArea_, 1);

  // The content is handed to the menu host, that to the shortcut host, and the page's own layout
  // holds only the last. menuHost_ is kept because the body is given it later.
  menuHost_ = new ContextMenuHost(content, {.menuWidth = kMenuWidth});
  shortcutHost_ = new AppShortcutHost(menuHost_, WindowShortcutScopes::withGlobal(WindowShortcutScopes::blueprintToolbar()),
                                      Value::map(), this);
  shortcutHost_->setAutofocus(false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(shortcutHost_);

  // Takes a value of any type because the two observables differ in theirs; it ignores the value
  // and reads the state afresh from the controller.
  const auto sync = [this](const auto&) { syncMainArea(); };
  canvas.editor().state().openedBlueprintIds.changes(sync, lifetime_);
  canvas.editor().workspaceService().versionValue().changes(sync, lifetime_);
  // Comes last: with tabs already open it builds the work area at once, which needs the stack, the
  // blank canvas and the menu host in place.
  syncMainArea();
}

// Releases the subscriptions before the child widgets are destroyed, so that a change during
// teardown does not reach syncMainArea.
BlueprintCanvasPage::~BlueprintCanvasPage() { lifetime_.release(); }

// The work area stays in the stack after the last tab closes, so its existence alone does not mean
// that it shows.
bool BlueprintCanvasPage::showsBody() const { return work_ != nullptr && mainStack_->currentWidget() == work_; }

void BlueprintCanvasPage::syncMainArea() {
  if (canvas_->openedBlueprints().empty()) {
    // The ticker serves the whole process, not just this page.
    dashFlowTicker().setActive(false);
    mainStack_->setCurrentWidget(blank_);
    return;
  }
  // Made once and then kept: closing every tab only switches to the blank canvas, and the next tab
  // finds the same toolbar and body.
  if (work_ == nullptr) {
    work_ = new QWidget(mainArea_);
    auto* column = new QVBoxLayout(work_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toolbar_ = new BlueprintCanvasToolbar(*canvas_, toolbarShortcutHandlers(), work_);
    column->addWidget(toolbar_);
    body_ = new BlueprintCanvasBody(*canvas_, dashFlowTicker(), menuHost_, work_);
    column->addWidget(body_, 1);
    mainStack_->addWidget(work_);
  }
  mainStack_->setCurrentWidget(work_);
  // body_ is made together with work_, so it is set here. The mark is needed even when the body
  // already shows, since the workspace version can change while the tabs stay the same.
  body_->markFrameDirty();
}

void BlueprintCanvasPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The page shown last owns the toolbar commands.
  registerBlueprintToolbarShortcutHandlers();
}

void BlueprintCanvasPage::registerBlueprintToolbarShortcutHandlers() {
  // Registered by the constructor and again at each show. Handlers left behind by a destroyed page
  // are harmless to call, as their page pointer has become null.
  BlueprintToolbarShortcutBridge::setHandlers(toolbarShortcutHandlers());
}

ShortcutBridgeHandlers::Map BlueprintCanvasPage::toolbarShortcutHandlers() {
  // A weak pointer, copied into every handler in place of a bare this.
  const QPointer<BlueprintCanvasPage> page = this;
  return {
      {QStringLiteral("blueprint.toolbar.new"),
       onPage(page, [](BlueprintCanvasPage& p) { return showCreateBlueprintDialog(&p.canvas().editor(), &p); })},
      {QStringLiteral("blueprint.toolbar.open"),
       onPage(page, [](BlueprintCanvasPage& p) { return p.canvas().editor().importBlueprint(&p); })},
      {QStringLiteral("blueprint.toolbar.save"),
       onPage(page, [](BlueprintCanvasPage& p) { return p.saveActiveBlueprintFromToolbar(); })},
      {QStringLiteral("blueprint.toolbar.background_board.toggle"),
       onCanvas(page, [](BlueprintCanvasController& c) { c.toggleCanvasGroupCreateMode(); })},
      {QStringLiteral("blueprint.toolbar.zoom_in"), onCanvas(page, [](BlueprintCanvasController& c) { c.zoomIn(); })},
      {QStringLiteral("blueprint.toolbar.zoom_reset"),
       onCanvas(page, [](BlueprintCanvasController& c) { c.resetZoom(); })},
      {QStringLiteral("blueprint.toolbar.zoom_out"), onCanvas(page, [](BlueprintCanvasController& c) { c.zoomOut(); })},
      {QStringLiteral("blueprint.toolbar.backtest.toggle"),
       onPage(page, [](BlueprintCanvasPage& p) { return p.toggleToolbarBacktest(); })},
      {QStringLiteral("blueprint.toolbar.debug.open"),
       onPage(page, [](BlueprintCanvasPage& p) { return p.openToolbarDebugWindow(); })},
      {QStringLiteral("blueprint.toolbar.group.exit"),
       onCanvas(page, [](BlueprintCanvasController& c) { c.editor().exitCanvasGroupView(); })},
  };
}

QCoro::Task<void> BlueprintCanvasPage::toggleToolbarBacktest() {
  BlueprintCanvasController* canvas = canvas_;
  // The run state decides what the one command does: resume is a plain call, stop is awaited, and
  // start leaves the switch for the launch below. A start while another is still launching ends
  // inside runQuickLaunch.
  switch (resolveBlueprintToolbarBacktestButton(blueprintToolbarRunState(*canvas)).action) {
    case BlueprintToolbarBacktestAction::resume:
      canvas->resumeQuickBacktestWindow();
      co_return;
    case BlueprintToolbarBacktestAction::stop: {
      auto stopping = canvas->stopQuickBacktestWindow();
      co_await std::move(stopping);
      co_return;
    }
    case BlueprintToolbarBacktestAction::start:
      break;
  }
  auto opening = canvas->openQuickBacktestWindow(this);
  co_await std::move(opening);
}

QCoro::Task<void> BlueprintCanvasPage::openToolbarDebugWindow() {
  BlueprintCanvasController* canvas = canvas_;
  // The shortcut comes here without passing through the button, so the button's enabled rule is
  // applied again.
  if (!resolveBlueprintToolbarDebugButton(blueprintToolbarRunState(*canvas)).enabled) co_return;
  auto opening = canvas->openQuickDebugWindow(this);
  co_await std::move(opening);
}

// ---- Save and its notice ------------------------------------------------------------------

QCoro::Task<void> BlueprintCanvasPage::saveActiveBlueprintFromToolbar() {
  // Passes on the editor and the body but not the page, so the page may go while the file is
  // written. Before the first tab opens body_ is null, and a save then shows no notice.
  return saveActiveBlueprintFromToolbar(&canvas_->editor(), QPointer<QWidget>(body_));
}

QCoro::Task<void> BlueprintCanvasPage::saveActiveBlueprintFromToolbar(BlueprintController* editor,
                                                                      QPointer<QWidget> viewport) {
  // The editor is the application's and outlives its screens; the viewport may go meanwhile.
  auto saving = editor->saveActiveBlueprintToDisk();
  const bool saved = co_await std::move(saving);
  // The weak pointer is tested after the await, as the viewport may have been destroyed during the
  // write.
  if (saved && viewport) showCanvasSaveToast(viewport);
}

void BlueprintCanvasPage::showCanvasSaveToast(QWidget* viewport) {
  // Runs before the checks, so the old notice goes even when the new one cannot be shown.
  hideCanvasSaveToast();
  if (viewport == nullptr || !viewport->isVisible() || viewport->width() <= 0 || viewport->height() <= 0) return;
  TopOverlayHost* host = TopOverlayHost::of(viewport);
  if (host == nullptr || host->root() == nullptr) return;
  // The viewport's top left corner is mapped into the overlay host, because the notice is placed
  // there and not inside the viewport.
  const CanvasSaveToastPlace place =
      canvasSaveToastPlace(host->mapFromAnchor(viewport, QPoint(0, 0)), viewport->size(), host->root()->size());
  auto* toast = new CanvasSaveToast();
  // The height depends on the width, so the width is settled first.
  toast->setGeometry(place.left, place.top, place.width, toast->resizeGetHeight(place.width));
  host->add(toast);
  saveToast_ = toast;
  // The handle is kept so that a later notice can cancel this timer. With saves at 0 and 1.5
  // seconds, the first timer would otherwise remove the second notice at 2 seconds; cancelled, it
  // leaves that notice up until 3.5.
  saveToastTimer_ = scheduler().singleShot(CanvasSaveToast::kShowMs, [] { hideCanvasSaveToast(); });
}

// May be called with nothing shown: the pointer is then null and only the timer is reset. It is
// null as well if the notice was destroyed along with its host.
void BlueprintCanvasPage::hideCanvasSaveToast() {
  saveToastTimer_.cancel();
  saveToastTimer_ = {};
  if (QWidget* toast = saveToast_) {
    // deleteLater waits for the event loop, so the notice is hidden first to vanish at once.
    toast->hide();
    toast->deleteLater();
  }
  // Cleared by hand, because the widget still exists until the deferred delete and
  // canvasSaveToast() would go on returning it.
  saveToast_ = nullptr;
}

}  // namespace kw
