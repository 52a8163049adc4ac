#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"
#include "kit/widgets/tables/app_table.h"
#include "kit/widgets/tables/app_table_column.h"
#include "pages/main/home/data_list/controller/futures_position_state.h"
#include "pages/main/home/data_list/view/futures_position_units.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "pages/main/home/data_list/widgets/inline_tp_sl_cell_store.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace kw {

class HomeDataListController;
class TextWidget;

// What the rows of the positions list do. The page's row actions unless a
// test records them.
struct FuturesPositionListActions {
  std::function<void(QWidget* context, const AppTableTap& tap, const Value& row)> showContextMenu;
  std::function<void(QWidget* context, const Value& row)> partialClose;
  // "Close all" from the row: the page asks first.
  std::function<void(QWidget* context, const Value& row)> closeAll;
  std::function<QCoro::Task<bool>(Value row, HomeDataListPage::PositionTpSlChange change)> submitTpSl;
  std::function<void(const QString& message)> showError;

  static FuturesPositionListActions ofPage(HomeDataListPage& page);
};

// The bar under the positions table: four label / value pairs (balance,
// unrealized PnL, total position size, total margin) on one 24 px line that
// scrolls sideways when the panel is narrower.
class FuturesPositionSummaryBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 24;
  static constexpr int kItemGap = 24;
  static constexpr int kLabelGap = 6;
  static constexpr int kValueMinWidth = 120;

  struct Item {
    QString labelKey;
    QString value;
    KitColor color = KitColorRole::strongText;
  };

  // The balance as the bar writes it: every entry as its amount and asset
  // (the asset left out when empty) joined by " / "; without entries the
  // balance and, when not empty, the asset.
  static QString balanceText(const std::vector<FuturesPositionBalance>& entries, double balance,
                             const QString& assetLabel);
  // The unrealized PnL's colour: green above 0, red below, white at 0.
  static KitColor pnlColor(double pnl);

  // The four items: balance, unrealized PnL, total position size (followed
  // by its unit when one is given), total margin.
  static std::vector<Item> itemsFor(const std::vector<FuturesPositionBalance>& entries, const QString& assetLabel,
                                    double balance, double unrealizedPnl, double totalMargin,
                                    double totalPositionSize, const QString& sizeUnit = {});

  explicit FuturesPositionSummaryBar(std::vector<Item> items, QWidget* parent = nullptr);

  const std::vector<Item>& items() const { return items_; }
  // New values under the same labels, shown in place; false (nothing
  // changed) when the labels differ.
  bool setItems(std::vector<Item> items);
  TextWidget* valueWidget(int index) const;
  QScrollArea* scrollArea() const { return scroll_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<Item> items_;
  std::vector<TextWidget*> values_;
  QScrollArea* scroll_ = nullptr;
};

// The positions tab of the panel: the logged-in account's futures positions
// (keyword and account filter applied) in a table over the summary bar. It
// rebuilds its rows at most once per event-loop turn when what it reads
// changes: the futures snapshot, the keyword, the pending TP/SL, the account
// list (balances) or the language; the action cells follow the close state
// themselves. The table makes display rows (buildDisplayRow) only of the
// positions in view. An edit in a TP/SL cell lives in the list's cell store,
// so a rebuild or a scroll keeps it.
class FuturesPositionListView : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kColumnMinWidth = 48;
  static constexpr double kCellSpacing = 12;

  FuturesPositionListView(HomeDataListPage& page, FuturesPositionListActions actions, QWidget* parent = nullptr);
  ~FuturesPositionListView() override;

  // A position as the table shows it: exactly the table's keys, numbers
  // read leniently, tp / sl as the controller resolves them for display.
  static Value buildDisplayRow(const Value& source, FuturesPositionState& state);
  // A position's identity: account key, symbol, position side and side.
  static QString positionKey(const Value& row);
  // The cell identity of a row's take-profit ("tp") or stop-loss ("sl").
  static QString cellIdentity(const QString& leg, const Value& row);
  // The thirteen columns, their cells acting on this list.
  std::vector<AppTableColumn> buildColumns();

  AppTable* table() const { return table_; }
  FuturesPositionSummaryBar* summaryBar() const { return summary_; }
  InlineTpSlCellStore& cellStore() { return store_; }
  // The positions shown, as display rows (each made now if not yet).
  ValueList displayRows() const { return table_->shownRows(); }
  bool isRebuildScheduled() const { return rebuildScheduled_; }

  // Rebuilds now / at the end of the current turn (once however often asked).
  void rebuild();
  void scheduleRebuild();

 private:
  struct SummaryInputs {
    QString asset;
    double balance = 0;
    double pnl = 0;
    double margin = 0;
    double size = 0;
    QString balanceText;
    QString sizeUnit;
    bool operator==(const SummaryInputs&) const = default;
  };

  HomeDataListPage& page_;
  HomeDataListController& controller_;
  FuturesPositionListActions actions_;
  InlineTpSlCellStore store_;
  AppTable* table_ = nullptr;
  QPointer<QWidget> emptyState_;
  FuturesPositionSummaryBar* summary_ = nullptr;
  std::optional<SummaryInputs> summaryInputs_;
  futures_position_units::UnitsMemo units_;  // read by the cells' texts too
  ValueList rows_;                           // the positions shown, as the order service has them
  quint64 displayRevision_ = 0;
  // The TP/SL cell identities of the rows shown, made when first asked.
  const QSet<QString>& currentIdentities();
  std::optional<QSet<QString>> identities_;
  bool rebuildScheduled_ = false;
  Lifetime lifetime_;
};

}  // namespace kw
