#include "common/i18n/translation.h"
#include "common/values/app_constants.h"
#include "foundation/async.h"
#include "foundation/literal_key.h"
#include "foundation/service_registry.h"
#include "kit/widgets/loaders/loading_spinner.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/controller/spot_history_rows.h"
#include "pages/main/home/data_list/controller/spot_open_order_merge.h"
#include "pages/main/home/data_list/controller/spot_order_rows.h"
#include "pages/main/home/data_list/view/data_list_text_settings.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "pages/main/home/data_list/view/spot_order_column_kit.h"
#include "pages/main/home/data_list/view/spot_order_list_view.h"
#include "pages/main/home/data_list/widgets/inline_tp_sl_cell.h"
#include "pages/main/home/data_list/widgets/spot_order_cells.h"
#include "services/order/order_service.h"
#include "trading/presentation/order_display_support.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace kw {

using namespace spot_columns;

namespace {

const QString kAccountKey = QStringLiteral("accountKey");
const QString kSymbol = QStringLiteral("symbol");
const QString kOrderId = QStringLiteral("orderId");
const QString kClientOrderId = QStringLiteral("clientOrderId");
const QString kGroupKey = QStringLiteral("groupKey");
const QString kTakeProfitPrice = QStringLiteral("takeProfitPrice");
const QString kStopLossPrice = QStringLiteral("stopLossPrice");

// A submit outlives the cell that started it; the view may go meanwhile.
QCoro::Task<bool> submitChange(std::function<QCoro::Task<bool>(Value, HomeDataListPage::SpotTpSlChange)> submit,
                               Value row, HomeDataListPage::SpotTpSlChange change) {
  if (!submit) co_return false;
  auto task = submit(std::move(row), change);
  co_return co_await task;
}

QCoro::Task<bool> submitToPage(QPointer<HomeDataListPage> page, Value row, HomeDataListPage::SpotTpSlChange change) {
  if (!page) co_return false;
  auto task = page->submitSpotOpenOrderInlineModify(std::move(row), change);
  co_return co_await task;
}

}  // namespace

// ---- Sources and actions ---------------------------------------------------------

SpotOrderListSources SpotOrderListSources::ofController(HomeDataListController& controller) {
  SpotOrderListSources s;
  s.openOrders = [&controller] { return controller.buildCurrentSpotOpenOrderRows(); };
  s.historyOrders = [] {
    auto* orders = tryFind<OrderService>();
    if (!orders) return ValueList{};
    return ValueList(orders->spotHistoryOrders.items());
  };
  s.historyTrades = [] {
    auto* orders = tryFind<OrderService>();
    if (!orders) return ValueList{};
    return ValueList(orders->spotHistoryTrades.items());
  };
  s.assetRows = [&controller] { return controller.resolveCurrentLoginSpotAssetRows(); };
  return s;
}

SpotOrderListActions SpotOrderListActions::ofPage(HomeDataListPage& page) {
  const QPointer<HomeDataListPage> where(&page);
  SpotOrderListActions a;
  a.showContextMenu = [where](QWidget* context, const AppTableTap& tap, const Value& row) {
    if (where) where->showSpotOpenOrderContextMenu(context, tap, row);
  };
  // The page, not the cell: a push may release the cell meanwhile.
  a.cancel = [where](QWidget*, const Value& row) {
    if (where) spawn(where->cancelSpotOrder(where.data(), row));
  };
  a.submitTpSl = [where](Value row, HomeDataListPage::SpotTpSlChange change) {
    return submitToPage(where, std::move(row), change);
  };
  a.showError = [where](const QString& message) {
    if (where) where->showTpSlModifyErrorDialog(message);
  };
  return a;
}

QWidget* HomeDataListPage::buildSpotOrderList() {
  return new SpotOrderListView(*controller_, SpotOrderListSources::ofController(*controller_),
                               SpotOrderListActions::ofPage(*this));
}

// ---- Keys -------------------------------------------------------------------------

QString SpotOrderColumns::tpSlCellIdentity(bool takeProfit, const Value& row) {
  return (takeProfit ? QStringLiteral("spot_open_tp_") : QStringLiteral("spot_open_sl_")) + text(row, kAccountKey) +
         u'_' + text(row, kSymbol) + u'_' + text(row, kOrderId) + u'_' + text(row, kClientOrderId);
}

QString SpotOrderColumns::openOrderRowKey(const Value& row) {
  return text(row, kAccountKey) + u'|' + text(row, kSymbol) + u'|' + text(row, kOrderId) + u'|' +
         text(row, kClientOrderId) + u'|' + text(row, kGroupKey);
}

// ---- The view ---------------------------------------------------------------------

SpotOrderListView::SpotOrderListView(HomeDataListController& controller, SpotOrderListSources sources,
                                     SpotOrderListActions actions, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      sources_(std::move(sources)),
      actions_(std::move(actions)),
      rebuild_([this] { rebuild(); }) {
  setObjectName(QStringLiteral("spot_order_list"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  table_ = HomeDataListPage::buildGrid({}, this);
  layout->addWidget(table_, 1);

  Lifetime& lifetime = rebuild_.lifetime();
  const auto again = [this](auto&&...) { scheduleRebuild(); };
  // The page builds a new body for another tab.
  controller_.keyword().changes(again, lifetime);
  AppConstants::apiAccount().changes(again, lifetime);
  // The open orders' display rows show pending prices.
  const auto pendingChanged = [this](auto&&...) {
    ++displayRevision_;
    scheduleRebuild();
  };
  controller_.pendingSpotOpenOrderTpByKey().changes(pendingChanged, lifetime);
  controller_.pendingSpotOpenOrderSlByKey().changes(pendingChanged, lifetime);
  if (auto* snapshots = tryFind<TradingSnapshotBridgeService>()) {
    snapshots->versionSignalForMarketType(HomeDataListController::kSpot).changes(again, lifetime);
  }
  if (auto* orders = tryFind<OrderService>()) {
    orders->spotOpenOrders.changes(again, lifetime);
    orders->spotHistoryOrders.changes(again, lifetime);
    orders->spotHistoryTrades.changes(again, lifetime);
  }
  whenCellTextSettingsChange(
      [this] {
        // Labels, statuses and times are texts of the old setting.
        languageChanged_ = true;
        tradeRows_ = {};
        scheduleRebuild();
      },
      lifetime);
  rebuild();
}

SpotOrderListView::~SpotOrderListView() {
  rebuild_.lifetime().release();
  // The cells go while the store they report to is here.
  delete table_;
}

int SpotOrderListView::tab() const {
  const int last = static_cast<int>(controller_.spotTabs().size()) - 1;
  return std::clamp(controller_.currentTabIndex().current(), 0, std::max(last, 0));
}

Value SpotOrderListView::openOrderRow(const Value& merged) const {
  Value row = SpotOrderRows::buildDisplayRow(merged);
  // A change just sent shows until the exchange's rows confirm it; rows
  // without one show their own prices.
  if (!controller_.pendingSpotOpenOrderTpByKey().current().isEmpty()) {
    const double live = HomeDataListController::asNum(row.get(kTakeProfitPrice));
    row.insert(SpotOrderColumns::kShownTp, Value(controller_.resolveDisplayTpForSpotOpenOrder(row, live)));
  }
  if (!controller_.pendingSpotOpenOrderSlByKey().current().isEmpty()) {
    const double live = HomeDataListController::asNum(row.get(kStopLossPrice));
    row.insert(SpotOrderColumns::kShownSl, Value(controller_.resolveDisplaySlForSpotOpenOrder(row, live)));
  }
  return row;
}

void SpotOrderListView::rebuild() {
  const int selected = tab();
  switch (selected) {
    case kAssets: {
      const ValueList rows = SpotHistoryRows::filterAssetRowsByKeyword(sources_.assetRows ? sources_.assetRows() : ValueList{},
                                                                      controller_.keyword().current());
      showRows(SpotOrderColumns::assetColumns(), QStringLiteral("no_spot_assets"), rows, false);
      return;
    }
    case kOpenOrders: {
      const ValueList rows = sources_.openOrders ? sources_.openOrders() : ValueList{};
      // Settles pending TP/SL against every open order of the account, not
      // only the ones the keyword keeps.
      controller_.scheduleReconcilePendingSpotOpenOrderTpSl(rows);
      // Grouped here; the table makes the merged and display rows of the
      // orders in view as they come into it. A group unchanged since the last
      // rebuild is the same row, unless its label is of another language.
      ValueList merged = SpotOpenOrderMerge::pendingForUi(controller_.applyFilters(rows),
                                                          languageChanged_ ? ValueList{} : openOrders_, &grouping_);
      openOrders_ = merged;
      identities_.reset();
      // Edits of orders that are gone end; a submit still running stays.
      if (store_.holdsUnshownEdits()) store_.retainOnly(currentIdentities());
      showRows(openOrderColumns(), QStringLiteral("no_data"), std::move(merged), true);
      return;
    }
    case kOrderHistory: {
      const ValueList filtered =
          controller_.applyFilters(sources_.historyOrders ? sources_.historyOrders() : ValueList{});
      ValueList rows;
      rows.reserve(filtered.size());
      // Never merged: each leg of a group is a row of its own.
      for (const Value& row : filtered) rows.push_back(SpotOrderRows::buildDisplayRow(row));
      showRows(SpotOrderColumns::historyOrderColumns(), QStringLiteral("no_data"), std::move(rows), false);
      return;
    }
    case kTradeHistory: {
      const ValueList history = sources_.historyOrders ? sources_.historyOrders() : ValueList{};
      const ValueList open = sources_.openOrders ? sources_.openOrders() : ValueList{};
      const SpotHistoryRows::TradeOrderLookup lookup = tradeRows_.lookup(history, open);
      const ValueList filtered =
          controller_.applyFilters(sources_.historyTrades ? sources_.historyTrades() : ValueList{});
      ValueList rows = tradeRows_.rows(filtered, lookup);
      showRows(SpotOrderColumns::tradeColumns(), QStringLiteral("no_data"), std::move(rows), false);
      return;
    }
    default:
      showRows({}, QStringLiteral("no_data"), {}, false);
      return;
  }
}

const QSet<QString>& SpotOrderListView::currentIdentities() {
  if (!identities_) {
    QSet<QString> made;
    if (tab() == kOpenOrders) {
      made.reserve(static_cast<qsizetype>(openOrders_.size() * 2));
      for (const Value& merged : openOrders_) {
        const Value row = openOrderRow(SpotOpenOrderMerge::made(merged));
        made.insert(SpotOrderColumns::tpSlCellIdentity(true, row));
        made.insert(SpotOrderColumns::tpSlCellIdentity(false, row));
      }
    }
    identities_ = std::move(made);
  }
  return *identities_;
}

void SpotOrderListView::showRows(std::vector<AppTableColumn> columns, const QString& emptyText, ValueList rows,
                                 bool keyed) {
  if (!keyed) {
    openOrders_.clear();
    identities_.reset();
  }
  if (!empty_ || emptyText != emptyText_) {
    // The table deletes the one it held when handed another.
    empty_ = HomeDataListPage::buildEmptyState(emptyText);
    emptyText_ = emptyText;
  }
  HomeDataListPage::RowSecondaryTap onSecondary;
  if (keyed) {
    onSecondary = [this](QWidget* context, const Value& row, const AppTableTap& tap) {
      if (actions_.showContextMenu) actions_.showContextMenu(context, tap, row);
    };
  }
  AppTableOptions options =
      HomeDataListPage::buildGridOptions(std::move(columns), empty_, std::move(rows), std::move(onSecondary));
  // An open order's cells follow it across pushes, an edit included; only
  // the orders in view are made into display rows.
  if (keyed) {
    options.rowKey = &SpotOrderColumns::openOrderRowKey;
    options.displayRow = [this](const Value& merged) { return openOrderRow(SpotOpenOrderMerge::made(merged)); };
    options.displayRevision = displayRevision_;
  }
  const int selected = tab();
  if (std::exchange(languageChanged_, false) && selected == shownTab_) {
    // Equal rows would keep their cells; texts of the old language must go.
    AppTableOptions blank = options;
    blank.rows.clear();
    table_->setOptions(std::move(blank));
  }
  shownTab_ = selected;
  table_->setOptions(std::move(options));
}

// ---- Open-order columns -------------------------------------------------------------

namespace {

// The price a TP/SL cell shows: the pending one the row carries while a
// change travels, else the row's own.
double shownPrice(bool takeProfit, const Value& row) {
  const Value* pending = row.find(takeProfit ? SpotOrderColumns::kShownTp : SpotOrderColumns::kShownSl);
  if (pending && !pending->isNull()) return HomeDataListController::asNum(*pending);
  return HomeDataListController::asNum(row.get(takeProfit ? kTakeProfitPrice : kStopLossPrice));
}

KitColor legColor(bool takeProfit) { return fixed(takeProfit ? kGreen : kRed); }

// The inputs of an editable take-profit or stop-loss cell of the row;
// identity, when given, is the cell's own (see keptIdentity).
InlineTpSlCellOptions tpSlOptions(const SpotOrderListActions& actions, bool takeProfit, const Value& row,
                                  const QString* identity = nullptr) {
  const double shown = shownPrice(takeProfit, row);
  InlineTpSlCellOptions o;
  o.displayText = priceText(shown, row);
  o.labelKey = takeProfit ? QStringLiteral("take_profit") : QStringLiteral("stop_loss");
  if (shown > 0) o.initialValue = shown;
  o.identity = identity ? *identity : SpotOrderColumns::tpSlCellIdentity(takeProfit, row);
  o.color = legColor(takeProfit);
  const auto submit = actions.submitTpSl;
  o.onSubmit = [submit, row, takeProfit](double price) {
    HomeDataListPage::SpotTpSlChange change;
    (takeProfit ? change.tp : change.sl) = price;
    return submitChange(submit, row, change);
  };
  o.onClear = [submit, row, takeProfit] {
    HomeDataListPage::SpotTpSlChange change;
    change.clearTp = takeProfit;
    change.clearSl = !takeProfit;
    return submitChange(submit, row, change);
  };
  o.onError = [error = actions.showError](const QString& message) {
    if (error) error(message);
  };
  return o;
}

// The identity of a cell handed on from the kept row to the row, when it is
// the one tpSlCellIdentity makes of the row: the table hands a cell on only
// to a row of the same key, which holds the four fields the identity is made
// of, so they are nearly always equal, and comparing them costs less than
// joining them again at each push. Null when a field differs.
const QString* keptIdentity(const InlineTpSlCell& cell, const Value& kept, const Value& row) {
  for (const char* name : {"accountKey", "symbol", "orderId", "clientOrderId"}) {
    const Key& key = literalKey(name);
    if (!(kept.get(key) == row.get(key))) return nullptr;
  }
  return &cell.options().identity;
}

}  // namespace

QWidget* SpotOrderListView::tpSlCell(bool takeProfit, const Value& row) {
  if (!SpotOpenOrderDisplaySupport::canModifyTpSl(row)) {
    return new SpotTextCell(one(priceText(shownPrice(takeProfit, row), row), legColor(takeProfit)));
  }
  auto* cell = new InlineTpSlCell(tpSlOptions(actions_, takeProfit, row), &store_);
  // A released cell holds its edit until it goes (later in the turn); the
  // edit of an order that has left goes with it.
  connect(cell, &QObject::destroyed, this, [this, guard = rebuild_.lifetime().guard()] {
    if (guard && store_.holdsUnshownEdits()) store_.retainOnly(currentIdentities());
  });
  return cell;
}

std::vector<AppTableColumn> SpotOrderListView::openOrderColumns() {
  std::vector<AppTableColumn> c;
  c.reserve(14);
  for (const char* key : {"account", "symbol", "type", "side", "triggerPrice", "price", "executedQty", "qty",
                          "orderValue"}) {
    c.push_back(HomeDataListPage::buildSpotSharedColumn(QString::fromLatin1(key)));
  }
  const auto tpSl = [this](bool takeProfit) {
    return column(
        takeProfit ? QStringLiteral("take_profit") : QStringLiteral("stop_loss"),
        takeProfit ? kTakeProfitPrice : kStopLossPrice, 110,
        [this, takeProfit](QWidget*, const Value& row, const Value&) { return tpSlCell(takeProfit, row); },
        // The same order's cell takes the new price and closures (an edit
        // under way stays open); a cell that turns editable or plain is
        // made anew.
        [this, takeProfit](QWidget* cell, const Value& kept, const Value& row, const Value&) {
          const bool editable = SpotOpenOrderDisplaySupport::canModifyTpSl(row);
          if (auto* inline_ = qobject_cast<InlineTpSlCell*>(cell); inline_ && editable) {
            inline_->setOptions(tpSlOptions(actions_, takeProfit, row, keptIdentity(*inline_, kept, row)));
            return true;
          }
          if (auto* plain = qobject_cast<SpotTextCell*>(cell); plain && !editable) {
            plain->setPieces(one(priceText(shownPrice(takeProfit, row), row), legColor(takeProfit)));
            return true;
          }
          return false;
        });
  };
  c.push_back(tpSl(true));
  c.push_back(tpSl(false));
  c.push_back(HomeDataListPage::buildSpotSharedColumn(QStringLiteral("status")));
  c.push_back(HomeDataListPage::buildSpotSharedColumn(QStringLiteral("time")));
  c.push_back(column(
      QStringLiteral("action"), QStringLiteral("operate"), 110,
      [this](QWidget*, const Value& row, const Value&) -> QWidget* {
        return new SpotOpenOrderCancelCell(controller_, row, [this](const Value& r) {
          if (actions_.cancel) actions_.cancel(this, r);
        });
      },
      [](QWidget* cell, const Value&, const Value& row, const Value&) {
        auto* cancel = qobject_cast<SpotOpenOrderCancelCell*>(cell);
        if (cancel) cancel->setRow(row);
        return cancel != nullptr;
      },
      Qt::AlignRight | Qt::AlignVCenter));
  return c;
}

}  // namespace kw
