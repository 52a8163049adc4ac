#include "pages/main/market_trade/market_quotes_view.h"

#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/menus/context_menu_item.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/controllers/market_trade_controller.h"
#include "pages/main/market_trade/market_quotes_look.h"
#include "pages/window/chart/chart_window_page.h"
#include "pages/window/depth/depth_page.h"
#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "services/settings/config_service.h"
#include "shell/shortcuts/app_shortcut_host.h"

#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kw {

namespace {

QCoro::Task<void> finished() { co_return; }

IconWidgetOptions menuIcon(const QString& path) {
  return IconWidgetOptions{.type = IconWidgetType::svg, .assetPath = path, .size = 13};
}

QString upperTrimmed(const std::optional<QString>& text) { return text.value_or(QString()).trimmed().toUpper(); }

}  // namespace

MarketQuotesView::MarketQuotesView(MarketTradeController& controller, QWidget* parent)
    : KitWidget(parent), controller_(controller) {
  auto* content = new QWidget();
  stack_ = new QStackedLayout(content);
  stack_->setContentsMargins(0, 0, 0, 0);
  empty_ = new TextWidget(TextWidgetOptions{.text = QStringLiteral("no_data"),
                                            .color = KitColorRole::secondaryText,
                                            .size = 13,
                                            .textAlign = TextAlign::center},
                          content);
  auto* emptyBox = new QWidget(content);
  auto* emptyColumn = new QVBoxLayout(emptyBox);
  emptyColumn->addStretch(1);
  emptyColumn->addWidget(empty_, 0, Qt::AlignHCenter);
  emptyColumn->addStretch(1);
  stack_->addWidget(emptyBox);

  menuHost_ = new ContextMenuHost(content, {.menuWidth = kMenuWidth, .menuOffset = QPointF(5, -20), .showIcons = true});
  shortcutHost_ = new AppShortcutHost(menuHost_, WindowShortcutScopes::withGlobal(WindowShortcutScopes::marketPrice()),
                                      Value::map(), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(shortcutHost_);

  controller_.rowsChanged().subscribe([this](MarketTradeRowsChange) { rowsChanged(); }, lifetime_);
}

MarketQuotesView::~MarketQuotesView() {
  shortcutTarget_.clear();
  lifetime_.release();
}

void MarketQuotesView::setBody(QWidget* body) {
  if (body_) {
    stack_->removeWidget(body_);
    delete body_;
  }
  body_ = body;
  stack_->addWidget(body_);
  rowsChanged();
}

void MarketQuotesView::rowsChanged() {
  const bool empty = controller_.rows().empty() || !body_;
  stack_->setCurrentIndex(empty ? 0 : 1);
}

void MarketQuotesView::kitChanged(KitChange change) {
  if (change != KitChange::locale || !body_) return;
  // The header's titles follow the language.
  body_->update();
  for (QWidget* part : body_->findChildren<QWidget*>()) part->update();
}

const SymbolModel* MarketQuotesView::itemAt(int row) const {
  const auto& rows = controller_.rows();
  if (row < 0 || size_t(row) >= rows.size()) return nullptr;
  return &rows[size_t(row)];
}

void MarketQuotesView::pressItem(int row, bool onStar) {
  const SymbolModel* item = itemAt(row);
  if (!item) return;
  const SymbolModel copy = *item;
  setMarketPriceShortcutTarget(copy);
  if (onStar) spawn(controller_.toggleFavorite(copy));
}

void MarketQuotesView::showItemContextMenu(int row, QPoint globalPosition) {
  const SymbolModel* item = itemAt(row);
  if (!item) return;
  const SymbolModel copy = *item;
  if (!setMarketPriceShortcutTarget(copy) || !menuHost_) return;
  spawn(menuHost_->showAt(globalPosition, menuItems(copy)));
}

void MarketQuotesView::activateItem(int row) {
  const SymbolModel* item = itemAt(row);
  if (!item || !hasValidShortcutTarget(*item)) return;
  spawn(openChartWindowForItem(*item));
}

bool MarketQuotesView::hasValidShortcutTarget(const SymbolModel& item) {
  return !MarketTradeController::resolveSymbolKey(item).isEmpty();
}

std::optional<QString> MarketQuotesView::resolveMode(const SymbolModel& item) {
  const QString mode = item.mode.trimmed();
  if (mode.isEmpty()) return std::nullopt;
  return mode;
}

QString MarketQuotesView::marketType() {
  ConfigService* config = tryFind<ConfigService>();
  return config ? config->marketMode().current().trimmed() : QString();
}

bool MarketQuotesView::setMarketPriceShortcutTarget(const SymbolModel& item) {
  if (!hasValidShortcutTarget(item)) return false;
  shortcutHost_->setFocus(Qt::MouseFocusReason);
  const auto sortBy = [this](MarketTradeSortField field) -> MarketPriceShortcutTarget::Action {
    return [this, field]() {
      controller_.toggleSortFromContextMenu(field);
      return finished();
    };
  };
  shortcutTarget_.install(
      {
          {kChartOpen, [this, item]() { return openChartWindowForItem(item); }},
          {kDepthOpen,
           [this, item]() {
             openDepthForItem(item);
             return finished();
           }},
          {kSortPrice, sortBy(MarketTradeSortField::price)},
          {kSortChange, sortBy(MarketTradeSortField::change)},
          {kSortVolume, sortBy(MarketTradeSortField::quoteVolume)},
      },
      [this] { menuHost_->close(); });
  return true;
}

std::vector<ContextMenuItem> MarketQuotesView::menuItems(const SymbolModel& item) {
  const auto label = [](const QString& commandId) { return marketPriceShortcutLabel(commandId).value_or(QString()); };
  const auto sortItem = [this](const QString& key, const QString& id, MarketTradeSortField field,
                               const QString& commandId) {
    return ContextMenuItem{
        .label = key,
        .id = id,
        .onTap = [this, field] { controller_.toggleSortFromContextMenu(field); },
        .icon = menuIcon(QStringLiteral("assets/svg/check.svg")),
        .checkedIcon = menuIcon(QStringLiteral("assets/svg/checked.svg")),
        .isChecked = controller_.isSortFieldActive(field),
        .shortcut = marketPriceSortShortcutText(commandId, controller_.sortShortcutText(field)),
    };
  };
  // Menu rows may outlive the view by a turn: they hold it guarded.
  QPointer<MarketQuotesView> self(this);
  std::vector<ContextMenuItem> items;
  items.push_back({.label = QStringLiteral("chart_window"),
                   .id = QStringLiteral("chart_window"),
                   .onTap =
                       [self, item] {
                         if (self) spawn(self->openChartWindowForItem(item));
                       },
                   .icon = menuIcon(QStringLiteral("assets/svg/chart_window.svg")),
                   .shortcut = label(kChartOpen)});
  items.push_back({.label = QStringLiteral("trading_depth"),
                   .id = QStringLiteral("market_depth"),
                   .onTap =
                       [self, item] {
                         if (self) self->openDepthForItem(item);
                       },
                   .icon = menuIcon(QStringLiteral("assets/svg/depth.svg")),
                   .shortcut = label(kDepthOpen)});
  items.push_back(ContextMenuItem::divider());
  items.push_back(sortItem(QStringLiteral("latest_price"), QStringLiteral("sort_price"), MarketTradeSortField::price,
                           kSortPrice));
  items.push_back(sortItem(QStringLiteral("price_change"), QStringLiteral("sort_change"), MarketTradeSortField::change,
                           kSortChange));
  items.push_back(sortItem(QStringLiteral("turnover"), QStringLiteral("sort_quote_volume"),
                           MarketTradeSortField::quoteVolume, kSortVolume));
  return items;
}

QCoro::Task<void> MarketQuotesView::openChartWindowForItem(SymbolModel item) {
  const QString key = MarketTradeController::resolveSymbolKey(item);
  if (key.isEmpty()) co_return;
  ConfigService* config = tryFind<ConfigService>();
  QString interval = config ? config->defaultInterval().current().trimmed() : QString();
  if (interval.isEmpty()) interval = QStringLiteral("15m");
  // Only the start reads the view: the window manager takes it from there.
  auto open = ChartWindowPage::openWindowFromContext(this, interval, resolveMode(item), upperTrimmed(item.prefix),
                                                     upperTrimmed(item.suffix), key, marketType());
  co_await std::move(open);
}

void MarketQuotesView::openDepthForItem(const SymbolModel& item) {
  const QString key = MarketTradeController::resolveSymbolKey(item);
  if (key.isEmpty()) return;
  spawn(DepthPage::show(this, resolveMode(item), key, marketType()));
}

}  // namespace kw
