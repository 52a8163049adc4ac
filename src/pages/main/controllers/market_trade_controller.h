#pragma once

#include "common/models/symbol_model.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "pages/main/market_favorite_writes.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kw {

class InputTextController;

enum class MarketTradeViewMode { list, grid };
// Declaration order matters: the views' columns follow it.
enum class MarketTradeSortField { pair, price, change, high, low, volume, quoteVolume };
enum class MarketTradeSortOrder { none, asc, desc };

// "MarketTradeViewMode.list", "MarketTradeSortField.quoteVolume", ...
QString marketTradeEnumText(MarketTradeViewMode mode);
QString marketTradeEnumText(MarketTradeSortField field);
QString marketTradeEnumText(MarketTradeSortOrder order);

// How the shown rows changed since the views last read them.
enum class MarketTradeRowsChange {
  members,  // other rows (tab, search, favourites, a load): read them all again
  order,    // the same rows in another order (a sort, or a batch that moved rows)
};

// The market quotes tab's state: the search, the quote-asset tab, the view
// mode, the user's sort and the favourites of the current market mode. It
// owns no market data: the rows are the stream service's market list, which
// the hub keeps current. Each change of an input (a ticker batch included)
// filters and sorts the list once into rows(); the views then learn either
// that the rows changed as a whole (rowsChanged) or, when the same rows stay
// in the same order, which of them got new values (rowValuesChanged).
// Everything runs on the UI event loop; results that arrive after the
// controller is closed are dropped.
class MarketTradeController : public Service {
 public:
  static inline const QString kWatchlist = QStringLiteral("watchlist_label");

  MarketTradeController();
  ~MarketTradeController() override;
  static MarketTradeController& to() { return find<MarketTradeController>(); }

  // Follows the market mode and the data source (each change reloads), the
  // quote-asset tabs and the market list.
  void onInit() override;
  // The first load; the page calls it once it is built. Once only.
  void onReady();
  void onClose() override;

  // ---- Observable state ----------------------------------------------------
  // Backs the page's search field; none once the controller is closed.
  InputTextController* searchController() const { return searchController_.get(); }
  // The search input as the page stored it (trimmed there).
  ObservableValue<QString>& searchText() { return searchText_; }
  ObservableValue<int>& activeNavIndex() { return activeNavIndex_; }
  ObservableValue<MarketTradeViewMode>& viewMode() { return viewMode_; }
  ObservableValue<std::optional<MarketTradeSortField>>& sortField() { return sortField_; }
  ObservableValue<MarketTradeSortOrder>& sortOrder() { return sortOrder_; }
  ObservableValue<bool>& isLoading() { return isLoading_; }
  // Upper-cased symbol keys of the current market mode's favourites.
  ObservableValue<QSet<QString>>& favoriteSymbols() { return favoriteSymbols_; }
  // symbolNavTabs() may read differently.
  Signal<>& navTabsChanged() { return navTabsChanged_; }

  // ---- Shown rows ----------------------------------------------------------
  // sortedVisibleMarketData() as of the last change of an input.
  const std::vector<SymbolModel>& rows() const { return rows_; }
  Signal<MarketTradeRowsChange>& rowsChanged() { return rowsChanged_; }
  // The same rows in the same order; these indices of rows() have new values.
  Signal<std::vector<int>>& rowValuesChanged() { return rowValuesChanged_; }

  // ---- Operations ----------------------------------------------------------
  // Tabs, market list and favourites again; back to the default tab.
  QCoro::Task<void> loadMarketQuoteData();
  // "watchlist_label", then the configured quote assets (trimmed, non-empty).
  QStringList symbolNavTabs() const;
  // The first quote-asset tab, or the watchlist when there is none.
  int defaultSymbolNavIndex() const;
  void setActiveNavIndex(int index);
  void setViewMode(MarketTradeViewMode mode);
  void setSearchText(const QString& text);

  // The market list filtered by the search or the selected tab, in the
  // default order (turnover, then price, both descending).
  std::vector<SymbolModel> visibleMarketData() const;
  // visibleMarketData() with the user's sort; rows equal under it keep
  // their default order.
  std::vector<SymbolModel> sortedVisibleMarketData() const;

  // Header click: another field starts ascending; the same one steps
  // none, asc, desc, none.
  void toggleSort(MarketTradeSortField field);
  // Menu entry or key: the active sorted field flips; else it starts
  // ascending. Never turns the sort off.
  void toggleSortFromContextMenu(MarketTradeSortField field);
  bool isSortFieldActive(MarketTradeSortField field) const;
  // "↑", "↓" for the active field; none otherwise.
  std::optional<QString> sortShortcutText(MarketTradeSortField field) const;

  bool isFavorite(const SymbolModel& row) const;
  // Stars or unstars the row in the current market mode once the database
  // has it; nothing for an empty key or mode. A tap while the row's last
  // write still runs toggles what that write asked for.
  QCoro::Task<void> toggleFavorite(SymbolModel row);

  // ---- Row texts -------------------------------------------------------------
  // The trimmed, upper-cased symbol, else prefix and suffix; may be empty.
  static QString resolveSymbolKey(const SymbolModel& row);
  // The normalised symbol (BTCUSDT for btc-usdt-swap), else PREFIXSUFFIX.
  static QString buildSymbolPair(const SymbolModel& row);
  static QString buildPriceText(const SymbolModel& row);
  static QString buildHighPriceText(const SymbolModel& row);
  static QString buildLowPriceText(const SymbolModel& row);
  static QString buildChangeText(const SymbolModel& row);
  static QString buildChangeAmountText(const SymbolModel& row);
  static QString buildChangeAmountPercentText(const SymbolModel& row);
  static QString buildVolumeText(const SymbolModel& row);
  static QString buildQuoteVolumeText(const SymbolModel& row);

 private:
  QCoro::Task<void> reloadFavoriteSymbols();
  QString currentMarketMode() const;
  // Indices into the market list: filtered in the default order, then with
  // the user's sort.
  std::vector<int> visibleIndices() const;
  std::vector<int> sortedVisibleIndices() const;
  std::vector<SymbolModel> rowsAt(const std::vector<int>& indices) const;
  void setSort(std::optional<MarketTradeSortField> field, MarketTradeSortOrder order);
  // Filters and sorts again and tells the views what changed.
  void refreshRows();

  std::unique_ptr<InputTextController> searchController_;
  ObservableValue<QString> searchText_;
  ObservableValue<int> activeNavIndex_{0};
  ObservableValue<MarketTradeViewMode> viewMode_{MarketTradeViewMode::grid};
  ObservableValue<std::optional<MarketTradeSortField>> sortField_;
  ObservableValue<MarketTradeSortOrder> sortOrder_{MarketTradeSortOrder::none};
  ObservableValue<bool> isLoading_{false};
  ObservableValue<QSet<QString>> favoriteSymbols_;
  MarketFavoriteWrites favoriteWrites_;
  int loadGeneration_ = 0;
  bool readied_ = false;
  bool sortUpdating_ = false;
  Signal<> navTabsChanged_;
  std::vector<SymbolModel> rows_;
  std::vector<QString> rowKeys_;  // resolveSymbolKey of rows_, in order
  Signal<MarketTradeRowsChange> rowsChanged_;
  Signal<std::vector<int>> rowValuesChanged_;
  // The market-mode and data-source watchers and the list subscriptions.
  Lifetime watchers_;
  Lifetime lifetime_;
};

}  // namespace kw
