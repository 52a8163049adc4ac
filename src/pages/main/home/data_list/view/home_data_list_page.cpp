#include "pages/main/home/data_list/view/home_data_list_page.h"

#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/home_data_list_tab_bar.h"
#include "pages/main/home/data_list/view/runtime_log_list.h"
#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "services/settings/config_service.h"
#include "shell/shortcuts/app_shortcut_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVBoxLayout>

namespace kw {

HomeDataListPage::HomeDataListPage(QWidget* parent) : QWidget(parent) {
  ServiceRegistry& registry = ServiceRegistry::instance();
  if (registry.isRegistered<HomeDataListController>()) {
    controller_ = &registry.find<HomeDataListController>();
  } else {
    controller_ = &registry.put(std::make_unique<HomeDataListController>());
    ownsController_ = true;
  }

  body_ = new QWidget();
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  tabBar_ = new HomeDataListTabBar(*controller_, body_);
  column->addWidget(tabBar_);
  positionMenuHost_ =
      new ContextMenuHost(body_, {.menuWidth = kPositionMenuWidth, .menuOffset = kMenuOffset, .showIcons = true});
  menuHost_ =
      new ContextMenuHost(positionMenuHost_, {.menuWidth = kMenuWidth, .menuOffset = kMenuOffset, .showIcons = true});
  // The position commands run in the page scope while the panel holds the keyboard.
  auto* shortcuts = new AppShortcutHost(menuHost_, WindowShortcutScopes::withGlobal(WindowShortcutScopes::page()),
                                        Value::map(), this);
  shortcuts->setAutofocus(false);
  shortcutHost_ = shortcuts;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(shortcuts);

  const auto again = [this](auto&&...) { rebuildTabsContent(); };
  controller_->currentTabIndex().changes(again, lifetime_);
  controller_->updateRequests().subscribe([this](const QString&) { rebuildTabsContent(); }, lifetime_);
  if (auto* config = tryFind<ConfigService>()) config->marketMode().changes(again, lifetime_);
  rebuildTabsContent();
}

HomeDataListPage::~HomeDataListPage() {
  lifetime_.release();
  // The views go before the controller they read.
  delete shortcutHost_;
  if (ownsController_) ServiceRegistry::instance().remove<HomeDataListController>();
}

void HomeDataListPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (readied_) return;
  readied_ = true;
  controller_->onReady();
}

RuntimeLogList* HomeDataListPage::runtimeLogList() const { return qobject_cast<RuntimeLogList*>(content_); }

void HomeDataListPage::rebuildTabsContent() {
  const QStringList& tabs = controller_->currentTabs();
  const int index = std::clamp(controller_->currentTabIndex().current(), 0, static_cast<int>(tabs.size()) - 1);
  const bool log = index == tabs.size() - 1;
  // The lists differ by mode under tabs of the same name.
  const QString kind = log ? QStringLiteral("log") : controller_->configuredMarketMode() + u':' + tabs.at(index);
  if (content_ && kind == contentKind_) return;
  contentKind_ = kind;
  delete content_;
  if (log) {
    content_ = new RuntimeLogList(
        *controller_,
        [this](const std::vector<RuntimeLogEntry>& entries, QPoint at) { showRuntimeLogContextMenu(entries, at); },
        body_);
  } else if (controller_->isFuturesMode()) {
    content_ = buildFuturesOrderList();
    content_->setParent(body_);
  } else {
    content_ = buildSpotOrderList();
    content_->setParent(body_);
  }
  static_cast<QVBoxLayout*>(body_->layout())->addWidget(content_, 1);
  content_->show();
}

AppTableColumn HomeDataListPage::textColumn() {
  return {.title = QStringLiteral("trading_pair"),
          .key = QStringLiteral("symbol"),
          .width = 110,
          .minWidth = 48,
          .alignment = Qt::AlignLeft | Qt::AlignVCenter,
          .headerAlignment = Qt::AlignLeft | Qt::AlignVCenter,
          .sortable = false};
}

void HomeDataListPage::showRuntimeLogContextMenu(const std::vector<RuntimeLogEntry>& entries, QPoint globalPosition) {
  if (!menuHost_) return;
  std::vector<ContextMenuItem> items;
  items.push_back({.label = QStringLiteral("copy"),
                   .id = QStringLiteral("copy_runtime_logs"),
                   .onTap =
                       [entries] {
                         if (entries.empty()) return;
                         QStringList lines;
                         for (const RuntimeLogEntry& e : entries) lines << RuntimeLogList::entryText(e);
                         const QString joined = lines.join(QLatin1Char('\n'));
                         if (joined.trimmed().isEmpty()) return;
                         QGuiApplication::clipboard()->setText(joined);
                       },
                   .icon = IconWidgetOptions{
                       .type = IconWidgetType::svg, .assetPath = QStringLiteral("assets/svg/copy.svg"), .size = 13}});
  items.push_back({.label = QStringLiteral("clear_label"),
                   .id = QStringLiteral("clear_runtime_logs"),
                   .onTap =
                       [] {
                         auto* log = tryFind<LogService>();
                         if (log && !log->runtimeLogs().empty()) log->clearRuntimeLogs();
                       },
                   .icon = IconWidgetOptions{
                       .type = IconWidgetType::svg, .assetPath = QStringLiteral("assets/svg/remove.svg"), .size = 13}});
  spawn(menuHost_->showAt(globalPosition, std::move(items)));
}

}  // namespace kw
