#pragma once

#include "blueprint_app/models/blueprint_trade_mount.h"
#include "foundation/observable.h"
#include "foundation/value.h"
#include "kit/widgets/tables/collapsible_tree_node.h"
#include "pages/main/home/resources/resource_tree_host.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;

namespace kw {

class AccountMountIndex;
class ApiAccountService;
class AppShortcutHost;
class CollapsibleTree;
class ContextMenuHost;
class ResourceManagementController;

// The home tab's resource tree: the exchange accounts with the strategies
// mounted on them, and the local and market blueprints. It registers its
// controller while it lives (unless one is registered already) and
// rebuilds the tree whenever the accounts, the running checks, the mounts
// or the workspace documents change.
class ResourceManagementPage : public QWidget, public ResourceTreeHost {
  Q_OBJECT
 public:
  static inline const QString kAccountsRootId = QStringLiteral("resource_accounts_root");
  static inline const QString kAccountsEmptyId = QStringLiteral("resource_accounts_empty");
  static inline const QString kBlueprintsRootId = QStringLiteral("resource_blueprints_root");
  static inline const QString kAccountNodePrefix = QStringLiteral("resource_account_");
  static constexpr double kMenuWidth = 240;

  explicit ResourceManagementPage(QWidget* parent = nullptr);
  ~ResourceManagementPage() override;

  // ResourceTreeHost
  BlueprintController* blueprintRootOrNull() override;
  void bindCommands(ShortcutBridgeHandlers::Map handlers) override;
  void showContextMenu(QPointF globalPosition, std::vector<ContextMenuItem> items) override;
  void closeContextMenu() override;
  QWidget* view() override { return this; }

  ResourceManagementController& controller() const { return *controller_; }
  CollapsibleTree* tree() const { return tree_; }
  ContextMenuHost* menuHost() const { return menuHost_; }
  AppShortcutHost* shortcutHost() const { return shortcutHost_; }
  // The focus node the page's shortcut scope is active under.
  QWidget* focusNode() const { return body_; }

  // The account maps of the list, in the tree's order: by numeric id where
  // both have one, else by platform, then by name.
  static std::vector<Value> orderedAccounts(const std::vector<Value>& items);
  // The login precheck's reading of a message: whether it names a missing
  // permission (exact-case keywords of both languages, lower-case English
  // words) rather than a network problem.
  static bool isLoginPermissionIssueMessage(const QString& message);

  // The account actions (also the menu's).
  QCoro::Task<void> loginAccount(Value account);
  QCoro::Task<void> editAccount(Value account);
  QCoro::Task<void> deleteAccount(Value account);
  // Answers a reason to refuse the login, or none; records the verdict.
  QCoro::Task<std::optional<QString>> validateAccountBeforeLogin(Value account);
  std::vector<ContextMenuItem> accountMenuItems(const Value& account);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuildTree();
  void observeSources();
  std::vector<CollapsibleTreeNode> accountNodes();
  // logos: the platforms' logos looked up so far, by platform.
  CollapsibleTreeNode accountNode(const Value& account, const AccountMountIndex& mounts,
                                  const std::optional<Value>& current, QHash<QString, QString>& logos);
  QWidget* accountBadges(bool current, bool verified, bool checking, const QString& message) const;
  bool isCurrentAccount(const Value& account, const std::optional<Value>& current) const;

  ApiAccountService* accounts_;  // none in a bare registry: then nothing acts
  ResourceManagementController* controller_ = nullptr;
  bool ownsController_ = false;
  AppShortcutHost* shortcutHost_ = nullptr;
  ContextMenuHost* menuHost_ = nullptr;
  QWidget* body_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  CollapsibleTree* tree_ = nullptr;
  bool readied_ = false;
  Lifetime lifetime_;
};

}  // namespace kw
