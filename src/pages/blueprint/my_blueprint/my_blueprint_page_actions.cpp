// The panel's menus, shortcut targets, dialogs and launches.
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_blank.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/my_blueprint/my_blueprint_controller.h"
#include "pages/blueprint/my_blueprint/my_blueprint_page.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_dialog.h"
#include "pages/window/shortcuts/my_blueprint_shortcut_bridge.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace kw {

namespace {

const QString kCreate = QStringLiteral("my_blueprint.create");
const QString kImport = QStringLiteral("my_blueprint.import");
const QString kExport = QStringLiteral("my_blueprint.export");
const QString kBacktest = QStringLiteral("my_blueprint.backtest");
const QString kDebug = QStringLiteral("my_blueprint.debug");
const QString kMount = QStringLiteral("my_blueprint.mount");
const QString kRename = QStringLiteral("my_blueprint.rename");
const QString kDelete = QStringLiteral("my_blueprint.delete");

QCoro::Task<void> finished() { co_return; }

IconWidgetOptions menuIcon(const QString& path, double size = 13, std::optional<KitColor> color = std::nullopt) {
  return {.type = IconWidgetType::svg, .assetPath = path, .size = size, .color = color};
}

QString shortcutOf(const QString& command) { return myBlueprintShortcutLabel(command).value_or(QString()); }

// A panel action for the bridge, which may outlive the panel: nothing once
// it has gone.
using PageRun = std::function<QCoro::Task<void>(MyBlueprintPage&)>;
ShortcutBridgeHandlers::Action onPage(QPointer<MyBlueprintPage> page, PageRun run) {
  return [page, run = std::move(run)]() -> QCoro::Task<void> {
    if (!page) return finished();
    return run(*page);
  };
}

ContextMenuItem menuItem(QPointer<MyBlueprintPage> page, const QString& id, const QString& label, const QString& command,
                         IconWidgetOptions icon, PageRun run) {
  return {.label = label,
          .id = id,
          .onTap = [action = onPage(std::move(page), std::move(run))] { spawn(action()); },
          .icon = std::move(icon),
          .shortcut = shortcutOf(command)};
}

// The blueprint's mounts whose runs are live now.
int runningMountCount(const BlueprintController& editor, const QString& blueprintId) {
  int running = 0;
  for (const BlueprintTradeMount& mount : editor.mountService().mounts().items()) {
    if (mount.blueprintId == blueprintId && editor.isTradeMountRunning(mount.id)) ++running;
  }
  return running;
}

}  // namespace

// ---- Menus ------------------------------------------------------------------------

std::vector<ContextMenuItem> MyBlueprintPage::buildBlueprintNodeContextMenuItems(const BlueprintDocumentPtr& document,
                                                                                 bool isLocal) {
  const bool canExport = isLocal && controller_->editor().canExportBlueprint(document->id());
  setMyBlueprintNodeShortcutTarget(document, isLocal, canExport);
  const QPointer<MyBlueprintPage> page(this);
  std::vector<ContextMenuItem> items;
  items.push_back(menuItem(page, QStringLiteral("create"), QStringLiteral("create"), kCreate,
                           menuIcon(QStringLiteral("assets/svg/bluePrintsNew.svg")),
                           [](MyBlueprintPage& p) { return p.showCreateBlueprintDialog(); }));
  if (isLocal) {
    items.push_back(menuItem(page, QStringLiteral("import"), QStringLiteral("import_label"), kImport,
                             menuIcon(QStringLiteral("assets/svg/import.svg")),
                             [](MyBlueprintPage& p) { return p.importBlueprint(); }));
  }
  if (canExport) {
    items.push_back(menuItem(page, QStringLiteral("export"), QStringLiteral("export_label"), kExport,
                             menuIcon(QStringLiteral("assets/svg/export.svg")),
                             [id = document->id()](MyBlueprintPage& p) { return p.exportBlueprint(id); }));
  }
  items.push_back(menuItem(page, QStringLiteral("backtest"), QStringLiteral("backtest"), kBacktest,
                           menuIcon(QStringLiteral("assets/svg/play.svg")),
                           [document](MyBlueprintPage& p) { return p.openBlueprintBacktest(document); }));
  items.push_back(menuItem(page, QStringLiteral("debug"), QStringLiteral("debug_label"), kDebug,
                           menuIcon(QStringLiteral("assets/svg/breakpoint.svg")),
                           [document](MyBlueprintPage& p) { return p.openBlueprintDebug(document); }));
  items.push_back(menuItem(page, QStringLiteral("mount_blueprint"), QStringLiteral("mount_blueprint"), kMount,
                           menuIcon(QStringLiteral("assets/svg/blueprint.svg")),
                           [document](MyBlueprintPage& p) { return p.openBlueprintMount(document); }));
  items.push_back(menuItem(page, QStringLiteral("rename"), QStringLiteral("rename_blueprint"), kRename,
                           menuIcon(QStringLiteral("assets/svg/edit.svg")),
                           [document](MyBlueprintPage& p) { return p.showRenameBlueprintDialog(document); }));
  items.push_back(menuItem(page, QStringLiteral("delete"), QStringLiteral("delete_label"), kDelete,
                           menuIcon(QStringLiteral("assets/svg/close.svg"), 10, KitColor(KitColorRole::accent)),
                           [document](MyBlueprintPage& p) { return p.showDeleteBlueprintConfirmDialog(document); }));
  return items;
}

std::vector<ContextMenuItem> MyBlueprintPage::buildContextMenuItems() {
  setMyBlueprintFolderShortcutTarget();
  const QPointer<MyBlueprintPage> page(this);
  return {menuItem(page, QStringLiteral("create"), QStringLiteral("new_label"), kCreate,
                   menuIcon(QStringLiteral("assets/svg/bluePrintsNew.svg")),
                   [](MyBlueprintPage& p) { return p.showCreateBlueprintDialog(); }),
          menuItem(page, QStringLiteral("import"), QStringLiteral("import_label"), kImport,
                   menuIcon(QStringLiteral("assets/svg/import.svg")),
                   [](MyBlueprintPage& p) { return p.importBlueprint(); })};
}

// ---- Shortcut targets ------------------------------------------------------------

void MyBlueprintPage::focusShortcutScope() { body_->setFocus(Qt::OtherFocusReason); }

void MyBlueprintPage::setMyBlueprintNodeShortcutTarget(const BlueprintDocumentPtr& document, bool isLocal,
                                                       bool canExport) {
  focusShortcutScope();
  const QPointer<MyBlueprintPage> page(this);
  ShortcutBridgeHandlers::Map map{
      {kCreate, onPage(page, [](MyBlueprintPage& p) { return p.showCreateBlueprintDialog(); })},
      {kBacktest, onPage(page, [document](MyBlueprintPage& p) { return p.openBlueprintBacktest(document); })},
      {kDebug, onPage(page, [document](MyBlueprintPage& p) { return p.openBlueprintDebug(document); })},
      {kMount, onPage(page, [document](MyBlueprintPage& p) { return p.openBlueprintMount(document); })},
      {kRename, onPage(page, [document](MyBlueprintPage& p) { return p.showRenameBlueprintDialog(document); })},
      {kDelete, onPage(page, [document](MyBlueprintPage& p) { return p.showDeleteBlueprintConfirmDialog(document); })},
  };
  if (isLocal) map.insert(kImport, onPage(page, [](MyBlueprintPage& p) { return p.importBlueprint(); }));
  if (canExport) {
    map.insert(kExport, onPage(page, [id = document->id()](MyBlueprintPage& p) { return p.exportBlueprint(id); }));
  }
  MyBlueprintShortcutBridge::setHandlers(std::move(map));
}

void MyBlueprintPage::setMyBlueprintFolderShortcutTarget() {
  focusShortcutScope();
  const QPointer<MyBlueprintPage> page(this);
  MyBlueprintShortcutBridge::setHandlers({
      {kCreate, onPage(page, [](MyBlueprintPage& p) { return p.showCreateBlueprintDialog(); })},
      {kImport, onPage(page, [](MyBlueprintPage& p) { return p.importBlueprint(); })},
  });
}

// ---- Opening from the tree -----------------------------------------------------------

QCoro::Task<void> MyBlueprintPage::openBlueprintTreePath(QString blueprintId, QStringList path) {
  const LifetimeGuard guard = lifetime().guard();
  BlueprintController& editor = controller_->editor();
  const std::optional<QString> active = editor.state().activeBlueprintId.current();
  const QStringList current = editor.state().canvasGroupScopeStack.current();
  if (active == blueprintId) {
    if (current.size() == path.size() && pathStartsWith(current, path)) co_return;
    editor.exitAllCanvasGroupViews();
  } else {
    auto selecting = controller_->selectBlueprint(blueprintId);
    co_await std::move(selecting);
    if (!guard) co_return;
  }
  for (const QString& id : path) editor.enterCanvasGroup(id);
}

// ---- Dialogs ---------------------------------------------------------------------------

QCoro::Task<void> MyBlueprintPage::showCreateBlueprintDialog(std::optional<BlueprintTemplate> blueprintTemplate) {
  closeMenu();
  // The controller is the application's and outlives the panel.
  MyBlueprintController* controller = controller_;
  CreateBlueprintAction create;
  if (blueprintTemplate) {
    create = [controller, item = *blueprintTemplate](QString name) { return controller->createByTemplate(item, std::move(name)); };
  } else {
    create = [controller](QString name) { return controller->createBlankBlueprint(std::move(name)); };
  }
  auto asking = kw::showCreateBlueprintDialog(&controller->editor(), this, std::move(blueprintTemplate), std::move(create));
  co_await std::move(asking);
}

QCoro::Task<void> MyBlueprintPage::showRenameBlueprintDialog(BlueprintDocumentPtr document) {
  closeMenu();
  MyBlueprintController* controller = controller_;
  const QString name = controller->editor().blueprintDisplayName(*document);
  auto asking = askBlueprintName(this, QStringLiteral("rename_blueprint"), name, QStringLiteral("save"));
  const std::optional<QString> typed = co_await std::move(asking);
  if (!typed) co_return;
  // The rename trims, refuses an empty name and says so itself.
  auto renaming = controller->renameBlueprint(document->id(), *typed);
  co_await std::move(renaming);
}

QCoro::Task<void> MyBlueprintPage::showDeleteBlueprintConfirmDialog(BlueprintDocumentPtr document) {
  closeMenu();
  MyBlueprintController* controller = controller_;
  const BlueprintController& editor = controller->editor();
  QString message =
      kw::tr(QStringLiteral("confirm_delete_blueprint"), {{QStringLiteral("name"), editor.blueprintDisplayName(*document)}});
  // Deleting a blueprint does not stop its mounts: say so before it happens.
  if (const int running = runningMountCount(editor, document->id()); running > 0) {
    message += u'\n' + kw::tr(QStringLiteral("confirm_delete_blueprint_running_mounts"),
                          {{QStringLiteral("count"), QString::number(running)}});
  }
  auto asking = AppAlertDialog::show(this, message, AppAlertType::caution,
                                     {.title = QStringLiteral("delete_blueprint"),
                                      .confirmText = QStringLiteral("delete_label"),
                                      .cancelText = QStringLiteral("cancel")});
  const std::optional<bool> answer = co_await std::move(asking);
  if (answer != true) co_return;
  auto deleting = controller->deleteBlueprint(document->id());
  co_await std::move(deleting);
}

QCoro::Task<void> MyBlueprintPage::importBlueprint() {
  closeMenu();
  MyBlueprintController* controller = controller_;
  auto importing = controller->importBlueprint(this);
  co_await std::move(importing);
}

QCoro::Task<void> MyBlueprintPage::exportBlueprint(QString blueprintId) {
  closeMenu();
  MyBlueprintController* controller = controller_;
  auto exporting = controller->exportBlueprint(std::move(blueprintId));
  co_await std::move(exporting);
}

QCoro::Task<void> MyBlueprintPage::openBlueprintMount(BlueprintDocumentPtr document) {
  closeMenu();
  auto opening = BlueprintTradeMountDialog::show(this, {.blueprintId = document->id()});
  co_await std::move(opening);
}

// ---- Launches ----------------------------------------------------------------------------

QCoro::Task<void> MyBlueprintPage::openBlueprintBacktest(BlueprintDocumentPtr document) {
  auto launching = launch(std::move(document), false);
  co_await std::move(launching);
}

QCoro::Task<void> MyBlueprintPage::openBlueprintDebug(BlueprintDocumentPtr document) {
  auto launching = launch(std::move(document), true);
  co_await std::move(launching);
}

QCoro::Task<void> MyBlueprintPage::launch(BlueprintDocumentPtr document, bool debug) {
  closeMenu();
  BlueprintController& editor = controller_->editor();
  editor.openBlueprintTab(document->id());
  // The canvas facade's launch over the now active blueprint, with its busy
  // flags: a second request while one runs is ignored there.
  std::unique_ptr<BlueprintCanvasController> own;
  BlueprintCanvasController* canvas = nullptr;
  if (kw::isRegistered<BlueprintCanvasController>()) {
    canvas = &kw::find<BlueprintCanvasController>();
  } else {
    own = std::make_unique<BlueprintCanvasController>(editor);
    canvas = own.get();
  }
  if (debug) {
    auto opening = canvas->openQuickDebugWindow(this);
    co_await std::move(opening);
  } else {
    auto opening = canvas->openQuickBacktestWindow(this);
    co_await std::move(opening);
  }
}

}  // namespace kw
