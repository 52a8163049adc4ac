#include "pages/main/home/resources/resource_blueprint_nodes.h"

#include "blueprint_app/models/blueprint_trade_mount.h"
#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/main/controllers/main_controller.h"
#include "pages/main/home/resources/resource_blueprint_drag_source.h"
#include "pages/main/home/resources/resource_blueprint_host_ref.h"
#include "pages/main/home/resources/resource_tree_host.h"
#include "pages/window/backtest/back_test_page.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/presentation/home_presentation_bridge_service.h"


#include <memory>

namespace kw {

namespace {

using resource_tree::dataTitle;
using resource_tree::HostRef;
using resource_tree::shortcutOf;
using resource_tree::svgIcon;

const QString kLocalFolderId = QStringLiteral("resource_blueprints_local");
const QString kMarketFolderId = QStringLiteral("resource_blueprints_market");

const QString kImport = QStringLiteral("resource.blueprint.import");
const QString kBacktest = QStringLiteral("resource.blueprint.backtest");
const QString kMount = QStringLiteral("resource.blueprint.mount");
const QString kRename = QStringLiteral("resource.blueprint.rename");
const QString kExport = QStringLiteral("resource.blueprint.export");
const QString kDelete = QStringLiteral("resource.delete");

CollapsibleTreeView labelView(const QString& key, KitColor color, double size) {
  return CollapsibleTreeView(key, TextStyle{.color = color, .size = size});
}

QString displayNameOf(ResourceTreeHost& host, const BlueprintDocument& document) {
  BlueprintController* editor = host.blueprintRootOrNull();
  return editor != nullptr ? editor->blueprintDisplayName(document) : document.name();
}

// ---- Actions -----------------------------------------------------------------
// Each closes the open menu first; without the editor nothing more happens.
// The host lives as long as its view: after every wait the view is asked.

QCoro::Task<void> importBlueprint(HostRef ref) {
  if (!ref.view) co_return;
  ResourceTreeHost& host = *ref.host;
  host.closeContextMenu();
  BlueprintController* editor = host.blueprintRootOrNull();
  if (editor == nullptr) co_return;
  auto run = editor->importBlueprint();
  co_await run;
}

QCoro::Task<void> exportBlueprint(HostRef ref, QString blueprintId) {
  if (!ref.view) co_return;
  ResourceTreeHost& host = *ref.host;
  host.closeContextMenu();
  BlueprintController* editor = host.blueprintRootOrNull();
  if (editor == nullptr) co_return;
  auto run = editor->exportBlueprint(std::move(blueprintId));
  co_await run;
}

QCoro::Task<void> deleteBlueprint(HostRef ref, BlueprintDocumentPtr document) {
  if (!ref.view) co_return;
  ResourceTreeHost& host = *ref.host;
  host.closeContextMenu();
  BlueprintController* editor = host.blueprintRootOrNull();
  if (editor == nullptr) co_return;
  const QString message =
      tr(QStringLiteral("confirm_delete_blueprint"), {{QStringLiteral("name"), editor->blueprintDisplayName(*document)}});
  auto asked = AppAlertDialog::show(ref.view, message, AppAlertType::caution,
                                    {.title = QStringLiteral("delete_blueprint"),
                                     .confirmText = QStringLiteral("delete_label"),
                                     .cancelText = QStringLiteral("cancel")});
  const std::optional<bool> answer = co_await asked;
  if (answer != true || !ref.view) co_return;
  editor = host.blueprintRootOrNull();
  if (editor == nullptr) co_return;
  spawn(editor->deleteBlueprint(document->id()));
}

QCoro::Task<void> renameBlueprint(HostRef ref, BlueprintDocumentPtr document) {
  if (!ref.view) co_return;
  ResourceTreeHost& host = *ref.host;
  host.closeContextMenu();
  BlueprintController* editor = host.blueprintRootOrNull();
  if (editor == nullptr) co_return;
  // The field's text lives until the alert has closed.
  auto text = std::make_unique<InputTextController>(editor->blueprintDisplayName(*document));
  auto* field = new InputWidget({.type = InputWidgetType::textBorder,
                                 .controller = text.get(),
                                 .hintText = QStringLiteral("enter_blueprint_name")});
  auto asked = AppAlertDialog::show(ref.view, QString(), AppAlertType::caution,
                                    {.title = QStringLiteral("rename_blueprint"),
                                     .content = field,
                                     .confirmText = QStringLiteral("save"),
                                     .cancelText = QStringLiteral("cancel"),
                                     .width = 360});
  const std::optional<bool> answer = co_await asked;
  const QString name = text->text();
  text.reset();
  if (answer != true || !ref.view) co_return;
  editor = host.blueprintRootOrNull();
  if (editor == nullptr) co_return;
  auto rename = editor->renameBlueprint(document->id(), name);
  co_await rename;
}

QCoro::Task<void> openBlueprintTradeMount(HostRef ref, BlueprintDocumentPtr document,
                                          bool useFocusedChartSymbol) {
  if (!ref.view) co_return;
  ResourceTreeHost& host = *ref.host;
  host.closeContextMenu();
  BlueprintMountTargetResolver target;
  if (useFocusedChartSymbol) target = [document] { return focusedChartMountTarget(*document); };
  auto request =
      requestBlueprintTradeMount(ref.view, host.blueprintRootOrNull(), document->id(), std::move(target));
  co_await request;
}

QCoro::Task<void> openBlueprintBacktest(HostRef ref, BlueprintDocumentPtr document) {
  if (!ref.view) co_return;
  ResourceTreeHost& host = *ref.host;
  host.closeContextMenu();
  BlueprintController* editor = host.blueprintRootOrNull();
  if (editor == nullptr) co_return;
  if (isRegistered<MainController>()) find<MainController>().setActiveNavIndex(2);
  editor->openBlueprintTab(document->id());
  auto compiled = editor->validateBacktestLaunchCompile();
  const bool ok = co_await compiled;
  if (!ok || !ref.view) co_return;
  editor = host.blueprintRootOrNull();
  if (editor == nullptr) co_return;
  const BackTestLaunch launch = BlueprintCanvasController::quickLaunchFor(*editor, *document, clock().nowMs());
  auto open = BackTestPage::openWindow(launch);
  co_await open;
}

// ---- Nodes -------------------------------------------------------------------

ShortcutBridgeHandlers::Map folderCommands(ResourceTreeHost& host) {
  return {{kImport, [ref = HostRef(host)] { return importBlueprint(ref); }}};
}

std::vector<ContextMenuItem> folderMenu(ResourceTreeHost& host) {
  return {{.label = QStringLiteral("import_label"),
           .id = QStringLiteral("import"),
           .onTap = [ref = HostRef(host)] { spawn(importBlueprint(ref)); },
           .icon = svgIcon("assets/svg/import.svg", 13),
           .shortcut = shortcutOf(kImport)}};
}

bool isExportable(ResourceTreeHost& host, const BlueprintDocument& document, bool editable) {
  if (!editable) return false;
  BlueprintController* editor = host.blueprintRootOrNull();
  return editor != nullptr && editor->canExportBlueprint(document.id());
}

ShortcutBridgeHandlers::Map blueprintCommands(ResourceTreeHost& host, const BlueprintDocumentPtr& document,
                                              bool editable) {
  ShortcutBridgeHandlers::Map map{
      {kBacktest, [ref = HostRef(host), document] { return openBlueprintBacktest(ref, document); }},
      {kMount, [ref = HostRef(host), document] { return openBlueprintTradeMount(ref, document, false); }},
      {kRename, [ref = HostRef(host), document] { return renameBlueprint(ref, document); }},
      {kDelete, [ref = HostRef(host), document] { return deleteBlueprint(ref, document); }},
  };
  if (editable) map.insert(kImport, [ref = HostRef(host)] { return importBlueprint(ref); });
  if (isExportable(host, *document, editable)) {
    map.insert(kExport, [ref = HostRef(host), id = document->id()] { return exportBlueprint(ref, id); });
  }
  return map;
}

std::vector<ContextMenuItem> blueprintMenu(ResourceTreeHost& host, const BlueprintDocumentPtr& document,
                                           bool editable) {
  std::vector<ContextMenuItem> items{
      {.label = QStringLiteral("backtest"),
       .id = QStringLiteral("backtest"),
       .onTap = [ref = HostRef(host), document] { spawn(openBlueprintBacktest(ref, document)); },
       .icon = svgIcon("assets/svg/play.svg", 13),
       .shortcut = shortcutOf(kBacktest)},
      {.label = QStringLiteral("mount_blueprint"),
       .id = QStringLiteral("mount_blueprint"),
       .onTap = [ref = HostRef(host), document] { spawn(openBlueprintTradeMount(ref, document, false)); },
       .icon = svgIcon("assets/svg/blueprint.svg", 13),
       .shortcut = shortcutOf(kMount)},
      {.label = QStringLiteral("rename_blueprint"),
       .id = QStringLiteral("rename"),
       .onTap = [ref = HostRef(host), document] { spawn(renameBlueprint(ref, document)); },
       .icon = svgIcon("assets/svg/edit.svg", 13),
       .shortcut = shortcutOf(kRename)},
  };
  if (isExportable(host, *document, editable)) {
    items.push_back({.label = QStringLiteral("export_label"),
                     .id = QStringLiteral("export"),
                     .onTap = [ref = HostRef(host), id = document->id()] { spawn(exportBlueprint(ref, id)); },
                     .icon = svgIcon("assets/svg/export.svg", 13),
                     .shortcut = shortcutOf(kExport)});
  }
  if (editable) {
    items.push_back({.label = QStringLiteral("import_label"),
                     .id = QStringLiteral("import"),
                     .onTap = [ref = HostRef(host)] { spawn(importBlueprint(ref)); },
                     .icon = svgIcon("assets/svg/import.svg", 13),
                     .shortcut = shortcutOf(kImport)});
  }
  items.push_back({.label = QStringLiteral("delete_label"),
                   .id = QStringLiteral("delete"),
                   .onTap = [ref = HostRef(host), document] { spawn(deleteBlueprint(ref, document)); },
                   .icon = svgIcon("assets/svg/close.svg", 10, KitColor(KitColorRole::accent)),
                   .shortcut = shortcutOf(kDelete)});
  return items;
}

CollapsibleTreeNode blueprintNode(ResourceTreeHost& host, const BlueprintDocumentPtr& document, bool editable) {
  const QString name = displayNameOf(host, *document);
  CollapsibleTreeNode node{.id = QStringLiteral("resource_blueprint_") + document->id(),
                           .title = dataTitle(name, KitColorRole::secondaryText),
                           .selectedTitle = dataTitle(name, KitColorRole::strongText),
                           .icon = svgIcon("assets/svg/blueprint_box.svg", 12),
                           .showToggle = false};
  node.onTap = [&host, document, editable] { host.bindCommands(blueprintCommands(host, document, editable)); };
  node.onDoubleTap = [&host, document, editable] {
    host.bindCommands(blueprintCommands(host, document, editable));
    spawn(openBlueprintTradeMount(host, document, true));
  };
  node.onSecondaryTapDown = [&host, document, editable](const CollapsibleTreeTapDetails& details) {
    host.bindCommands(blueprintCommands(host, document, editable));
    host.showContextMenu(details.globalPosition, blueprintMenu(host, document, editable));
  };
  node.rowWrapper = [payload = BlueprintTradeMountDragPayload::fromDocument(*document), name](QWidget* row) {
    return makeBlueprintDragSource(row, payload, name);
  };
  return node;
}

CollapsibleTreeNode folderNode(ResourceTreeHost& host, const std::vector<BlueprintDocumentPtr>& documents,
                               const QString& id, const QString& label, bool editable) {
  CollapsibleTreeNode folder{.id = id,
                             .title = labelView(label, KitColorRole::secondaryText, 12),
                             .selectedTitle = labelView(label, KitColorRole::strongText, 12),
                             .icon = svgIcon("assets/svg/folders.svg", 15),
                             .expanded = true};
  for (const BlueprintDocumentPtr& document : documents) {
    folder.children.push_back(blueprintNode(host, document, editable));
  }
  if (documents.empty()) {
    folder.children.push_back({.id = id + QStringLiteral("_empty"),
                               .title = labelView(QStringLiteral("no_blueprints"), KitColorRole::secondaryText, 11),
                               .showToggle = false});
  }
  if (editable) {
    folder.onTap = [&host] { host.bindCommands(folderCommands(host)); };
    folder.onSecondaryTapDown = [&host](const CollapsibleTreeTapDetails& details) {
      host.bindCommands(folderCommands(host));
      host.showContextMenu(details.globalPosition, folderMenu(host));
    };
  }
  return folder;
}

}  // namespace

std::vector<CollapsibleTreeNode> buildBlueprintFolderNodes(ResourceTreeHost& host,
                                                           const std::vector<BlueprintDocumentPtr>& local,
                                                           const std::vector<BlueprintDocumentPtr>& market) {
  return {folderNode(host, local, kLocalFolderId, QStringLiteral("local"), true),
          folderNode(host, market, kMarketFolderId, QStringLiteral("extensions"), false)};
}

std::optional<BlueprintMountTarget> focusedChartMountTarget(const BlueprintDocument& document) {
  if (!isRegistered<HomePresentationBridgeService>()) return std::nullopt;
  const HomePresentationBridgeService& bridge = find<HomePresentationBridgeService>();
  const QString active = bridge.activeChartWindowKey().trimmed();
  if (active.isEmpty()) return std::nullopt;
  for (const ChartWindowModel* chart : bridge.chartWindowsSnapshot()) {
    if (chart == nullptr || bridge.chartWindowKey(*chart) != active) continue;
    const QString symbol = normalizeMountSymbol(chart->symbol());
    const QString marketType = normalizeMountMarketType(chart->type());
    if (symbol.isEmpty() || !blueprintSupportsMountMarket(document, marketType)) return std::nullopt;
    return BlueprintMountTarget{.chartWindowKey = bridge.chartWindowKey(*chart),
                                .interval = chart->interval(),
                                .marketType = marketType,
                                .symbol = symbol};
  }
  return std::nullopt;
}

}  // namespace kw
