#include "pages/main/home/resources/resource_mount_nodes.h"

#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "common/i18n/translation.h"
#include "common/utils/account_key_utils.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/main/home/resources/resource_blueprint_host_ref.h"
#include "pages/main/home/resources/resource_mount_status_dot.h"
#include "pages/main/home/resources/resource_tree_host.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_chart_interval_sync.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_dialog.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_live_confirm.h"
#include "pages/window/blueprints_order/blue_prints_order_page.h"

#include <algorithm>

namespace kw {

namespace {

using resource_tree::dataTitle;
using resource_tree::hostingWindowId;
using resource_tree::HostRef;
using resource_tree::shortcutOf;
using resource_tree::svgIcon;

const QString kToggle = QStringLiteral("resource.blueprint_mount.toggle");
const QString kReload = QStringLiteral("resource.blueprint_mount.reload");
const QString kEdit = QStringLiteral("resource.blueprint_mount.edit");
const QString kDelete = QStringLiteral("resource.delete");

bool belongsToAccount(const QString& accountKey, const QString& platform, const QString& currentAccountKey,
                      const BlueprintTradeMount& mount) {
  if (!QStringView(mount.accountKey).trimmed().isEmpty()) {
    return AccountKeyUtils::keysReferToSameAccount(mount.accountKey, accountKey, mount.accountPlatform, platform);
  }
  return !QStringView(currentAccountKey).trimmed().isEmpty() &&
         AccountKeyUtils::keysReferToSameAccount(accountKey, currentAccountKey, platform);
}

QString marketTypeNameOf(const BlueprintTradeMount& mount) {
  return mount.marketType == BlueprintTradeMountMarketType::spot ? QStringLiteral("spot") : QStringLiteral("futures");
}

// ---- Actions -----------------------------------------------------------------
// Each closes the open menu first. The host lives as long as its view: the
// view is asked before the host is used and after every wait.

QCoro::Task<void> toggleMount(HostRef ref, BlueprintTradeMount mount) {
  if (!ref.view) co_return;
  ref.host->closeContextMenu();
  BlueprintController* editor = ref.host->blueprintRootOrNull();
  if (editor == nullptr) co_return;
  if (mount.status == BlueprintTradeMountStatus::running) {
    auto stop = editor->stopTradeMount(mount.id);
    co_await stop;
    co_return;
  }
  if (mount.runtimeMode == BlueprintTradeMountRuntimeMode::live && !mount.liveConfirmed()) {
    auto confirmed = confirmLiveTradeMount(ref.view, mount);
    const bool yes = co_await confirmed;
    if (!yes || !ref.view) co_return;
    editor = ref.host->blueprintRootOrNull();
    if (editor == nullptr) co_return;
    Value risk = mount.riskConfig.shallowCopy();
    risk.insert(QStringLiteral("liveConfirmed"), Value(true));
    BlueprintTradeMount::Changes changes;
    changes.lastError = QString();
    changes.riskConfig = risk;
    changes.updatedAtMs = clock().nowMs();
    auto save = editor->saveTradeMount(mount.copyWith(changes));
    const bool saved = co_await save;
    if (!saved || !ref.view) co_return;
    editor = ref.host->blueprintRootOrNull();
    if (editor == nullptr) co_return;
  }
  if (BlueprintDocumentPtr blueprint = editor->blueprintById(mount.blueprintId)) {
    auto sync = BlueprintTradeMountChartIntervalSync::syncForDocument(blueprint, marketTypeNameOf(mount), mount.symbol,
                                                                      {.allowFallbackWithoutSource = true});
    co_await sync;
    if (!ref.view) co_return;
    editor = ref.host->blueprintRootOrNull();
    if (editor == nullptr) co_return;
  }
  auto start = editor->startTradeMount(mount.id);
  const bool started = co_await start;
  if (started || !ref.view) co_return;
  editor = ref.host->blueprintRootOrNull();
  QString reason;
  if (editor != nullptr) {
    for (const BlueprintTradeMount& stored : editor->mountService().mounts().items()) {
      if (stored.id != mount.id) continue;
      reason = stored.lastError.trimmed();
      break;
    }
  }
  if (reason.isEmpty()) reason = tr(QStringLiteral("please_retry_later"));
  const QString title =
      tr(QStringLiteral("blueprint_trade_mount_start_failed_log"),
         {{QStringLiteral("blueprint"), mount.blueprintName}, {QStringLiteral("symbol"), mount.symbol}});
  auto shown = AppAlertDialog::show(ref.view, reason, AppAlertType::warning, {.title = title});
  co_await shown;
}

QCoro::Task<void> reloadMount(HostRef ref, QString mountId) {
  if (!ref.view) co_return;
  ref.host->closeContextMenu();
  BlueprintController* editor = ref.host->blueprintRootOrNull();
  if (editor == nullptr) co_return;
  auto reload = editor->reloadTradeMountBlueprint(std::move(mountId));
  co_await reload;
}

QCoro::Task<void> openMountOrders(HostRef ref, QString mountId) {
  if (!ref.view) co_return;
  ref.host->closeContextMenu();
  auto open = BluePrintsOrderPage::openWindow(std::move(mountId), hostingWindowId(ref.view));
  co_await open;
}

QCoro::Task<void> editMount(HostRef ref, BlueprintTradeMount mount) {
  if (!ref.view) co_return;
  ref.host->closeContextMenu();
  const QString blueprintId = mount.blueprintId;
  const QString symbol = mount.symbol;
  const QString marketType = marketTypeNameOf(mount);
  auto open = BlueprintTradeMountDialog::show(ref.view, {.blueprintId = blueprintId,
                                                         .initialMount = std::move(mount),
                                                         .initialTabIndex = 1,
                                                         .marketType = marketType,
                                                         .symbol = symbol});
  co_await open;
}

// Deleting stops a running strategy at once: the user confirms first.
QCoro::Task<void> deleteMount(HostRef ref, BlueprintTradeMount mount) {
  if (!ref.view) co_return;
  ref.host->closeContextMenu();
  if (ref.host->blueprintRootOrNull() == nullptr) co_return;
  QString name = mount.blueprintName.trimmed();
  if (name.isEmpty()) name = tr(QStringLiteral("blueprint"));
  const QString message = tr(QStringLiteral("confirm_delete_blueprint_mount"),
                             {{QStringLiteral("name"), name}, {QStringLiteral("symbol"), tradeMountSymbolLabel(mount)}});
  auto asked = AppAlertDialog::show(ref.view, message, AppAlertType::caution,
                                    {.title = QStringLiteral("delete_blueprint_mount"),
                                     .confirmText = QStringLiteral("delete_label"),
                                     .cancelText = QStringLiteral("cancel")});
  const std::optional<bool> answer = co_await asked;
  if (answer != true || !ref.view) co_return;
  BlueprintController* editor = ref.host->blueprintRootOrNull();
  if (editor == nullptr) co_return;
  auto remove = editor->deleteTradeMount(mount.id);
  co_await remove;
}

ShortcutBridgeHandlers::Map mountCommands(ResourceTreeHost& host, const BlueprintTradeMount& mount) {
  const HostRef ref(host);
  return {
      {kToggle, [ref, mount] { return toggleMount(ref, mount); }},
      {kReload, [ref, id = mount.id] { return reloadMount(ref, id); }},
      {kEdit, [ref, mount] { return editMount(ref, mount); }},
      {kDelete, [ref, mount] { return deleteMount(ref, mount); }},
  };
}

std::vector<ContextMenuItem> mountMenu(ResourceTreeHost& host, const BlueprintTradeMount& mount) {
  const HostRef ref(host);
  const bool running = mount.status == BlueprintTradeMountStatus::running;
  return {
      {.label = running ? QStringLiteral("stop") : QStringLiteral("start"),
       .id = running ? QStringLiteral("stop_mount") : QStringLiteral("start_mount"),
       .onTap = [ref, mount] { spawn(toggleMount(ref, mount)); },
       .icon = svgIcon(running ? "assets/svg/stop.svg" : "assets/svg/play.svg", 13),
       .shortcut = shortcutOf(kToggle)},
      {.label = QStringLiteral("reload_blueprint_mount"),
       .id = QStringLiteral("reload_mount"),
       .onTap = [ref, id = mount.id] { spawn(reloadMount(ref, id)); },
       .icon = svgIcon("assets/svg/refresh.svg", 13),
       .shortcut = shortcutOf(kReload)},
      {.label = QStringLiteral("blueprint_order_records"),
       .id = QStringLiteral("mount_order_records"),
       .onTap = [ref, id = mount.id] { spawn(openMountOrders(ref, id)); },
       .icon = svgIcon("assets/svg/order_records.svg", 13)},
      {.label = QStringLiteral("edit"),
       .id = QStringLiteral("edit_mount"),
       .onTap = [ref, mount] { spawn(editMount(ref, mount)); },
       .icon = svgIcon("assets/svg/edit.svg", 13),
       .shortcut = shortcutOf(kEdit)},
      {.label = QStringLiteral("delete"),
       .id = QStringLiteral("delete_mount"),
       .onTap = [ref, mount] { spawn(deleteMount(ref, mount)); },
       .icon = svgIcon("assets/svg/remove.svg", 13),
       .shortcut = shortcutOf(kDelete)},
  };
}

}  // namespace

AccountMountIndex::AccountMountIndex(const std::vector<BlueprintTradeMount>& mounts) : mounts_(&mounts) {
  for (int i = 0; i < int(mounts.size()); ++i) {
    if (QStringView(mounts[i].accountKey).trimmed().isEmpty()) {
      keyless_.push_back(i);
    } else {
      byBucket_[AccountKeyUtils::matchBucket(mounts[i].accountKey)].push_back(i);
    }
  }
}

std::vector<BlueprintTradeMount> AccountMountIndex::forAccount(const Value& account,
                                                               const QString& currentAccountKey) const {
  const QString accountKey = AccountKeyUtils::resolve(account);
  const QString platform = account.value(QStringLiteral("platform")).toString().trimmed();
  std::vector<int> candidates;
  if (const auto found = byBucket_.constFind(AccountKeyUtils::matchBucket(accountKey)); found != byBucket_.cend()) {
    candidates = *found;
  }
  if (!keyless_.empty() && belongsToAccount(accountKey, platform, currentAccountKey, BlueprintTradeMount{})) {
    candidates.insert(candidates.end(), keyless_.begin(), keyless_.end());
    std::sort(candidates.begin(), candidates.end());  // the list's own order, as the sort below keeps ties
  }
  std::vector<BlueprintTradeMount> mine;
  for (const int i : candidates) {
    const BlueprintTradeMount& mount = (*mounts_)[i];
    if (belongsToAccount(accountKey, platform, currentAccountKey, mount)) mine.push_back(mount);
  }
  std::stable_sort(mine.begin(), mine.end(), trade_mount::listedBefore);
  return mine;
}

std::vector<BlueprintTradeMount> mountedBlueprintsForAccount(const Value& account,
                                                             const std::vector<BlueprintTradeMount>& mounts,
                                                             const QString& currentAccountKey) {
  return AccountMountIndex(mounts).forAccount(account, currentAccountKey);
}

QString mountedBlueprintTitle(const BlueprintTradeMount& mount) {
  QString name = mount.blueprintName.trimmed();
  if (name.isEmpty()) name = tr(QStringLiteral("blueprint"));
  const QString market = tr(mount.marketType == BlueprintTradeMountMarketType::spot ? QStringLiteral("spot_label")
                                                                                    : QStringLiteral("futures_label"));
  return name + QStringLiteral("  ") + tradeMountSymbolLabel(mount) + QStringLiteral(" / ") + market;
}

CollapsibleTreeNode buildAccountMountedBlueprintNode(ResourceTreeHost& host, const BlueprintTradeMount& mount) {
  const QString title = mountedBlueprintTitle(mount);
  CollapsibleTreeNode node{
      .id = QStringLiteral("resource_account_mount_") + mount.id,
      .title = dataTitle(title, KitColorRole::secondaryText),
      .selectedTitle = dataTitle(title, KitColorRole::strongText),
      .icon = svgIcon("assets/svg/blueprint.svg", 13),
      .trailing = CollapsibleTreeView(
          [status = mount.status, error = mount.lastError]() -> QWidget* { return new MountStatusDot(status, error); },
          QString::number(int(mount.status)) + u':' + mount.lastError),
      .showToggle = false};
  node.onTap = [&host, mount] { host.bindCommands(mountCommands(host, mount)); };
  node.onDoubleTap = [&host, mount] {
    host.bindCommands(mountCommands(host, mount));
    spawn(editMount(HostRef(host), mount));
  };
  node.onSecondaryTapDown = [&host, mount](const CollapsibleTreeTapDetails& details) {
    host.bindCommands(mountCommands(host, mount));
    host.showContextMenu(details.globalPosition, mountMenu(host, mount));
  };
  return node;
}

}  // namespace kw
