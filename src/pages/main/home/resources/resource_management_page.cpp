#include "pages/main/home/resources/resource_management_page.h"

#include "blueprint_app/services/blueprint_workspace_service.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "common/values/app_constants.h"
#include "foundation/async.h"
#include "foundation/number_format.h"
#include "foundation/service_registry.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/tables/collapsible_tree.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/main/controllers/main_controller.h"
#include "pages/main/home/resources/resource_blueprint_nodes.h"
#include "pages/main/home/resources/resource_management_controller.h"
#include "pages/window/account/account_add_dialog.h"
#include "pages/window/shortcuts/resource_management_shortcut_bridge.h"
#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "services/accounts/api_account_service.h"
#include "shell/shortcuts/app_shortcut_host.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kw {

namespace {

constexpr int kHeaderHeight = 36;
constexpr int kHeaderInset = 15;
constexpr double kRootIconSize = 14;
constexpr int kBlueprintEditorTab = 2;

qint64 idOf(const Value& account) {
  const Value id = account.value(ApiAccountService::kId);
  if (id.isInt()) return id.toInt();
  if (id.isNull()) return 0;
  return num::tryParseInt(textForm(id).trimmed()).value_or(0);
}

QString trimmedText(const Value& account, const QString& key) {
  const Value v = account.value(key);
  return v.isNull() ? QString() : textForm(v).trimmed();
}

// A root's text button at the row's right end.
QWidget* rootButton(const QString& label, std::function<void()> onTap) {
  auto* text = new TextWidget({.text = label, .color = KitColorRole::accent, .size = 12, .maxLines = 1});
  return new ButtonWidget({.type = ButtonWidgetType::child, .onTap = std::move(onTap), .child = text});
}

IconWidgetOptions rootIcon(const char* path) {
  return {.type = IconWidgetType::svg, .assetPath = QString::fromLatin1(path), .size = kRootIconSize};
}

}  // namespace

ResourceManagementPage::ResourceManagementPage(QWidget* parent)
    : QWidget(parent), accounts_(kw::tryFind<ApiAccountService>()) {
  ServiceRegistry& registry = ServiceRegistry::instance();
  if (registry.isRegistered<ResourceManagementController>()) {
    controller_ = &registry.find<ResourceManagementController>();
  } else {
    controller_ = &registry.put(std::make_unique<ResourceManagementController>(accounts_));
    ownsController_ = true;
  }
  controller_->setAlertContext(this);

  body_ = new QWidget();
  // The focus node: a press in the tree puts the keyboard here, so the
  // page's scope is active.
  body_->setFocusPolicy(Qt::ClickFocus);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(body_);
  header->setFixedHeight(kHeaderHeight);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(kHeaderInset, 0, kHeaderInset, 0);
  headerRow->addWidget(new TextWidget({.text = QStringLiteral("resource_management"),
                                       .color = KitColorRole::bodyText,
                                       .size = 13,
                                       .weight = 600,
                                       .maxLines = 1},
                                      header),
                       1, Qt::AlignVCenter);
  column->addWidget(header);

  auto* holder = new QWidget();
  auto* holderColumn = new QVBoxLayout(holder);
  holderColumn->setContentsMargins(0, 0, 0, 0);
  holderColumn->setSpacing(0);
  tree_ = new CollapsibleTree({}, holder);
  holderColumn->addWidget(tree_);
  holderColumn->addStretch(1);
  // The tree's rows paint themselves: transparent without a style sheet.
  scroll_ = newKitVerticalListArea(body_, holder);
  // The scroll view takes no keyboard focus of its own: the tree's focus
  // node does, and only on a press.
  scroll_->setFocusPolicy(Qt::NoFocus);
  column->addWidget(scroll_, 1);

  menuHost_ = new ContextMenuHost(body_, {.menuWidth = kMenuWidth, .showIcons = true});
  shortcutHost_ = new AppShortcutHost(menuHost_,
                                      WindowShortcutScopes::withGlobal(WindowShortcutScopes::resourceManagement()),
                                      Value::map(), this);
  shortcutHost_->setAutofocus(false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(shortcutHost_);

  observeSources();
  rebuildTree();
}

ResourceManagementPage::~ResourceManagementPage() {
  lifetime_.release();
  if (ownsController_) ServiceRegistry::instance().remove<ResourceManagementController>();
}

void ResourceManagementPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (readied_) return;
  readied_ = true;
  controller_->onReady();
}

void ResourceManagementPage::observeSources() {
  const auto rebuild = [this](auto&&...) { rebuildTree(); };
  AppConstants::apiAccount().changes(rebuild, lifetime_);
  controller_->checkingAccountKeys().changes(rebuild, lifetime_);
  controller_->rebuildRequests().subscribe(rebuild, lifetime_);
  if (BlueprintController* root = controller_->blueprintRootOrNull(false)) {
    root->mountService().mounts().changes(rebuild, lifetime_);
  }
  if (BlueprintWorkspaceService* workspace = controller_->blueprintWorkspaceOrNull()) {
    // A rescan counts a change; an edit replaces its document in place.
    workspace->versionValue().changes(rebuild, lifetime_);
    workspace->documents().changes(rebuild, lifetime_);
  }
}

BlueprintController* ResourceManagementPage::blueprintRootOrNull() { return controller_->blueprintRootOrNull(); }

void ResourceManagementPage::bindCommands(ShortcutBridgeHandlers::Map handlers) {
  body_->setFocus(Qt::MouseFocusReason);
  ResourceManagementShortcutBridge::setHandlers(std::move(handlers));
}

void ResourceManagementPage::showContextMenu(QPointF globalPosition, std::vector<ContextMenuItem> items) {
  spawn(menuHost_->showAt(globalPosition.toPoint(), std::move(items)));
}

void ResourceManagementPage::closeContextMenu() { menuHost_->close(); }

std::vector<Value> ResourceManagementPage::orderedAccounts(const std::vector<Value>& items) {
  std::vector<Value> accounts;
  for (const Value& item : items) {
    if (item.isMap()) accounts.push_back(item.shallowCopy());
  }
  std::stable_sort(accounts.begin(), accounts.end(), [](const Value& a, const Value& b) {
    const qint64 ia = idOf(a);
    const qint64 ib = idOf(b);
    if (ia > 0 && ib > 0 && ia != ib) return ia < ib;
    const QString pa = trimmedText(a, ApiAccountService::kPlatform);
    const QString pb = trimmedText(b, ApiAccountService::kPlatform);
    if (pa != pb) return pa < pb;
    return trimmedText(a, ApiAccountService::kName) < trimmedText(b, ApiAccountService::kName);
  });
  return accounts;
}

void ResourceManagementPage::rebuildTree() {
  CollapsibleTreeNode accountsRoot{
      .id = kAccountsRootId,
      .title = QStringLiteral("account"),
      .icon = rootIcon("assets/svg/account.svg"),
      .trailing = CollapsibleTreeView(
          [guard = lifetime_.guard(), this]() -> QWidget* {
            return rootButton(QStringLiteral("add"), [guard, this] {
              if (guard) spawn(AccountAddDialog::show(this));
            });
          },
          QStringLiteral("add")),
      .children = accountNodes(),
      .expanded = true,
  };
  if (accountsRoot.children.empty()) {
    accountsRoot.placeholderChild = std::make_shared<const CollapsibleTreeNode>(CollapsibleTreeNode{
        .id = kAccountsEmptyId,
        .title = CollapsibleTreeView(QStringLiteral("no_accounts"),
                                     TextStyle{.color = KitColor(KitColorRole::secondaryText)}),
        .showToggle = false,
    });
  }
  CollapsibleTreeNode blueprintsRoot{
      .id = kBlueprintsRootId,
      .title = QStringLiteral("blueprint"),
      .icon = rootIcon("assets/svg/blueprint_box.svg"),
      .trailing = CollapsibleTreeView(
          []() -> QWidget* {
            return rootButton(QStringLiteral("create"), [] {
              if (kw::isRegistered<MainController>()) kw::find<MainController>().setActiveNavIndex(kBlueprintEditorTab);
            });
          },
          QStringLiteral("create")),
      .children = buildBlueprintFolderNodes(*this, controller_->localBlueprintDocuments(),
                                            controller_->marketBlueprintDocuments()),
      .expanded = true,
  };
  std::vector<CollapsibleTreeNode> roots;
  roots.push_back(std::move(accountsRoot));
  roots.push_back(std::move(blueprintsRoot));
  tree_->setOptions({.nodes = std::move(roots), .rootSpacing = 8});
}

}  // namespace kw
