#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/tables/app_table.h"
#include "kit/widgets/tables/app_table_column.h"
#include "services/system/log_service.h"

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace kw {

class HomeDataListController;
class HomeDataListTabBar;
class RuntimeLogList;

// The positions and orders panel at the bottom of the home tab: the tab bar
// over the selected tab's content. It registers the panel's controller when
// none is registered (and removes it again when it goes), and readies it
// when first shown. In Futures mode the tabs show the positions, open
// orders, order history and position history; in Spot mode the open orders
// (TP/SL legs merged into their order's row), order history, trade history
// and assets.
class HomeDataListPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMenuWidth = 150;
  static constexpr double kPositionMenuWidth = 200;
  static inline const QPointF kMenuOffset{5, -20};

  explicit HomeDataListPage(QWidget* parent = nullptr);
  ~HomeDataListPage() override;

  HomeDataListController& controller() const { return *controller_; }
  HomeDataListTabBar* tabBar() const { return tabBar_; }
  // The general menu host (the log and spot menus) and the position menu's.
  ContextMenuHost* contextMenuHost() const { return menuHost_; }
  ContextMenuHost* positionContextMenuHost() const { return positionMenuHost_; }
  // The content under the tab bar; the log list while the log tab is shown.
  QWidget* tabsContent() const { return content_; }
  RuntimeLogList* runtimeLogList() const;

  // The "trading pair" column of the panel's tables: the row's symbol as
  // text, left-aligned, not sortable.
  static AppTableColumn textColumn();

  // The log list's menu: Copy puts the shown entries' lines on the
  // clipboard, Clear empties the log service's runtime entries. Nothing
  // when the menu host is gone.
  void showRuntimeLogContextMenu(const std::vector<RuntimeLogEntry>& entries, QPoint globalPosition);

  // ---- Building blocks of the lists -----------------------------------------
  using RowSecondaryTap = KitAction<QWidget*, const Value&, const AppTableTap&>;
  static constexpr double kGridHeaderHeight = 26;
  static constexpr double kGridRowHeight = 36;
  // A panel table's options: the columns and rows, a 26 px header, 36 px
  // rows, the placeholder while there are no rows (the table takes it over).
  static AppTableOptions buildGridOptions(std::vector<AppTableColumn> columns, QWidget* emptyState, ValueList rows,
                                          RowSecondaryTap onRowSecondaryTapDown = {},
                                          bool showHeaderLoadingBar = false);
  static AppTable* buildGrid(AppTableOptions options, QWidget* parent = nullptr);
  // The placeholder of an empty table: the text (translated when it is a
  // key) centred, grey, 12 px.
  static QWidget* buildEmptyState(const QString& text);
  // The exchange's logo (13 px, then a 6 px gap) and the account name on
  // one line ("--" when empty), in accountColor when given.
  static QWidget* buildAccountCell(const Value& row, std::optional<KitColor> accountColor = {});
  // A deep copy of a nested row value: maps and lists copied all the way down.
  static Value cloneOpenOrderRawValue(const Value& value);
  static double asNum(const Value& value);
  // The bar under the positions table: balance, unrealized PnL, total
  // position size and total margin.
  QWidget* buildFuturesPositionSummaryBar(const QString& assetLabel, double balance, double unrealizedPnl,
                                          double totalMargin, double totalPositionSize) const;

  // ---- The futures lists ----------------------------------------------------
  // The body of the selected futures tab; the log tab never comes here.
  QWidget* buildFuturesOrderList();
  QWidget* buildFuturesPositionList();
  QWidget* buildFuturesLimitList();
  QWidget* buildFuturesLimitHistoryList();
  QWidget* buildFuturesPositionHistoryList();
  // The vertical strip of the open-order sub-tabs (130 px wide in the lists):
  // one chip per label, a tap hands the chip's index to onSelect.
  static QWidget* buildFuturesOpenOrderTypeTabs(int selected, std::function<void(int)> onSelect,
                                                const QStringList& labels);
  // An open order as its table's cells, cancel and inline edits read it.
  static Value buildFuturesOpenOrderRow(const Value& row);

  // ---- The spot lists -------------------------------------------------------
  // The body of the selected spot tab (open orders, order history, trade
  // history, assets); the log tab never comes here.
  QWidget* buildSpotOrderList();
  // The columns both spot order tables show, by the key of their values:
  // "account", "symbol", "type", "side", "triggerPrice", "price",
  // "executedQty", "qty", "orderValue", "status", "time".
  static AppTableColumn buildSpotSharedColumn(const QString& key);

  // ---- Spot row actions -------------------------------------------------------
  struct SpotTpSlChange {
    std::optional<double> tp{};
    std::optional<double> sl{};
    bool clearTp = false;
    bool clearSl = false;
  };
  // TP/SL (when the row's can be changed), cancel, chart and depth, at the
  // tap on the general menu host.
  void showSpotOpenOrderContextMenu(QWidget* context, const AppTableTap& tap, const Value& row);
  QCoro::Task<void> cancelSpotOrder(QWidget* context, Value row);
  QCoro::Task<void> showSpotOpenOrderTpSlDialog(QWidget* context, Value row);
  QCoro::Task<bool> submitSpotOpenOrderInlineModify(Value row, SpotTpSlChange change);
  void openDepthWindowBySpotOrderRow(QWidget* context, const Value& row);

  // ---- Row actions ------------------------------------------------------------
  // Binds the five position commands to the row, then opens the position
  // menu at the pointer when its host is mounted.
  void showFuturesPositionContextMenu(QWidget* context, const AppTableTap& tap, const Value& row);
  void setFuturesPositionShortcutTarget(QWidget* context, const Value& row);
  void openChartWindowByPositionRow(const Value& row);
  void openDepthWindowByPositionRow(QWidget* context, const Value& row);
  QCoro::Task<void> cancelFuturesOrder(QWidget* context, Value row);
  // Closes the position; a full close asked from a row (its button or the
  // command) goes through confirmFuturesPositionCloseAll first.
  QCoro::Task<void> closeFuturesPosition(QWidget* context, Value row, bool fullClose,
                                         std::optional<double> quantityOverride = {}, bool fromPartialAction = false);
  // "Close all" from a row: a caution alert naming symbol, side and size,
  // then the position read again by its close key; refused when it is gone
  // or changed.
  QCoro::Task<void> confirmFuturesPositionCloseAll(QWidget* context, Value row);
  void showTpSlModifyErrorDialog(const QString& message);

  // ---- Dialogs and inline edits -----------------------------------------------
  struct PositionTpSlChange {
    std::optional<double> tp{};
    std::optional<double> sl{};
    bool clearTp = false;
    bool clearSl = false;
  };
  struct OpenOrderInlineModify {
    std::optional<double> price{};
    std::optional<double> tp{};
    std::optional<double> sl{};
    bool clearTp = false;
    bool clearSl = false;
  };
  QCoro::Task<void> showPositionTpSlDialog(QWidget* context, Value row);
  QCoro::Task<bool> submitPositionTpSlChange(Value row, PositionTpSlChange change);
  QCoro::Task<void> showFuturesPartialCloseDialog(QWidget* context, Value row);
  QCoro::Task<bool> submitFuturesOpenOrderInlineModify(Value row, OpenOrderInlineModify change);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuildTabsContent();

  HomeDataListController* controller_ = nullptr;
  bool ownsController_ = false;
  bool readied_ = false;
  HomeDataListTabBar* tabBar_ = nullptr;
  QPointer<ContextMenuHost> menuHost_;
  QPointer<ContextMenuHost> positionMenuHost_;
  QPointer<QWidget> shortcutHost_;
  QWidget* body_ = nullptr;
  QWidget* content_ = nullptr;
  QString contentKind_;
  Lifetime lifetime_;
};

}  // namespace kw
