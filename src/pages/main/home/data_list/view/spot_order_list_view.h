#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"
#include "kit/widgets/tables/app_table.h"
#include "kit/widgets/tables/app_table_column.h"
#include "pages/main/home/data_list/controller/spot_history_rows.h"
#include "pages/main/home/data_list/controller/spot_open_order_merge.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "pages/main/home/data_list/widgets/coalesced_rebuild.h"
#include "pages/main/home/data_list/widgets/inline_tp_sl_cell_store.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

class HomeDataListController;

// Where the spot tables take their rows: the controller and the order
// service unless a test gives fixed rows.
struct SpotOrderListSources {
  // The logged-in account's open orders, unfiltered.
  std::function<ValueList()> openOrders;
  // The order service's spot order and trade histories, every account's.
  std::function<ValueList()> historyOrders;
  std::function<ValueList()> historyTrades;
  // The logged-in account's balances as asset rows, before the keyword.
  std::function<ValueList()> assetRows;

  static SpotOrderListSources ofController(HomeDataListController& controller);
};

// What the open-order rows do: the page's row actions unless a test records
// them.
struct SpotOrderListActions {
  std::function<void(QWidget* context, const AppTableTap& tap, const Value& row)> showContextMenu;
  std::function<void(QWidget* context, const Value& row)> cancel;
  std::function<QCoro::Task<bool>(Value row, HomeDataListPage::SpotTpSlChange change)> submitTpSl;
  std::function<void(const QString& message)> showError;

  static SpotOrderListActions ofPage(HomeDataListPage& page);
};

// The column sets of the spot tables.
class SpotOrderColumns {
 public:
  // The open-order table's keys a row adds for its TP/SL cells while
  // changes travel: the price each shows (the pending one, else the live
  // one). Without them the cells show "takeProfitPrice" / "stopLossPrice".
  static inline const QString kShownTp = QStringLiteral("shownTakeProfitPrice");
  static inline const QString kShownSl = QStringLiteral("shownStopLossPrice");

  // "spot_open_tp_…" / "spot_open_sl_…": account key, symbol, order id and
  // client order id, so an edit stays with its order across pushes.
  static QString tpSlCellIdentity(bool takeProfit, const Value& row);
  // A row's identity across pushes: account|symbol|order|client order|group.
  static QString openOrderRowKey(const Value& row);

  // The combined "TP / SL" text of an order-history row: take profit in
  // green, a grey slash, stop loss in red; plain "--" when neither is set.
  struct Piece {
    QString text;
    QRgb color;
    bool operator==(const Piece&) const = default;
  };
  static std::vector<Piece> tpSlPieces(const Value& row);

  static std::vector<AppTableColumn> historyOrderColumns();
  static std::vector<AppTableColumn> tradeColumns();
  static std::vector<AppTableColumn> assetColumns();
};

// The body of the panel's spot tabs: open orders (TP/SL legs merged into
// their order's row), order history, trade history and assets, one table
// for the selected tab (the page builds a new body for another tab). It
// builds its rows again at most once per turn of the event loop when what
// they come from changes: the keyword, the account list, the spot lists of the order service, the pending TP/SL
// changes or the language. An open order's cells follow it across pushes
// by its row key, and its display row is made only while it is in view; the
// edits of its TP/SL cells live in the view's store.
class SpotOrderListView : public QWidget {
  Q_OBJECT
 public:
  enum Tab { kOpenOrders = 0, kOrderHistory = 1, kTradeHistory = 2, kAssets = 3 };

  SpotOrderListView(HomeDataListController& controller, SpotOrderListSources sources, SpotOrderListActions actions,
                    QWidget* parent = nullptr);
  ~SpotOrderListView() override;

  // The selected main tab, clamped to the spot tabs.
  int tab() const;
  AppTable* table() const { return table_; }
  // The rows the table shows now, in their given order (each made now if
  // not yet).
  ValueList rows() const { return table_->shownRows(); }
  InlineTpSlCellStore& cellStore() { return store_; }
  bool isRebuildScheduled() const { return rebuild_.isScheduled(); }

  // Builds now / at the end of the current turn (once however often asked).
  void rebuild();
  void scheduleRebuild() { rebuild_.request(); }

  // The display row of one merged open order, with the pending TP/SL it
  // shows.
  Value openOrderRow(const Value& merged) const;
  std::vector<AppTableColumn> openOrderColumns();

 private:
  QWidget* tpSlCell(bool takeProfit, const Value& row);
  void showRows(std::vector<AppTableColumn> columns, const QString& emptyText, ValueList rows, bool keyed);

  HomeDataListController& controller_;
  SpotOrderListSources sources_;
  SpotOrderListActions actions_;
  InlineTpSlCellStore store_;
  AppTable* table_ = nullptr;
  QPointer<QWidget> empty_;
  QString emptyText_;
  // The open orders shown, before display: a group of legs as
  // SpotOpenOrderMerge::pendingForUi leaves it.
  ValueList openOrders_;
  // How the last open orders were grouped, for a push that reads the same.
  SpotOpenOrderMerge::GroupingMemo grouping_;
  quint64 displayRevision_ = 0;
  // The TP/SL cell identities of the open orders shown, made when first asked.
  const QSet<QString>& currentIdentities();
  std::optional<QSet<QString>> identities_;
  // The trade tab's rows by trade, so a refresh builds only what changed.
  SpotTradeRowCache tradeRows_;
  int shownTab_ = -1;
  bool languageChanged_ = false;
  CoalescedRebuild rebuild_;
};

}  // namespace kw
