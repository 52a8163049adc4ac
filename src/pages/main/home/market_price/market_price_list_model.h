#pragma once

#include "common/models/symbol_model.h"

#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

// Declaration order matters: the sort commands step through it.
enum class MarketPriceSortField { pair, price, change, volume };
enum class MarketPriceSortOrder { none, asc, desc };

// Texts and rules of one market list row.
struct MarketPriceRowFormat {
  static inline const QString kWatchlist = QStringLiteral("watchlist_label");
  static constexpr int kMaxQuoteTabs = 8;

  // The trimmed symbol, or the trimmed prefix and suffix when it is empty;
  // upper-cased. Favourites, selection and the star use it.
  static QString resolveSymbolKey(const SymbolModel& row);
  // Empty: no; without "_": yes; else whether the last "_" part is PERP.
  static bool isPerpetualSymbol(const QString& symbol);
  // Plain digits from 1e-6 up to below 1e21, the exponent form outside.
  static QString shortestDecimal(double value);
  // At the tick's decimals when the catalog gives them; else the shortest
  // form's decimals (at least 2), 8 for an exponent form: 65000.1 gives
  // 65,000.10, 1e-7 gives 0.00000010.
  static QString formatLatestPrice(double price, std::optional<int> tickDecimals = {});
  // "+1.5%", "+0%", "-2.125%".
  static QString formatChangeText(double percent);
  // PREFIXSUFFIX, else the normalised symbol, else "--".
  static QString buildPairText(const SymbolModel& row);
  // The configured quote names, at most eight, behind the watchlist.
  static QStringList currentNavList(const std::vector<QString>& configured);
};

// The market list's state and its shown rows: the quote tab, the search
// text, the sort, the favourites and the selected row over the whole
// market list. Each new market list (a ticker batch) is filtered and sorted
// once; when the shown symbols stay the same, only the rows whose values
// changed are announced, so the view repaints them in place.
class MarketPriceListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role {
    keyRole = Qt::UserRole + 1,
    priceTextRole,
    changeTextRole,
    hasDataRole,      // both the price and the change are present
    risingRole,       // change >= 0
    favoriteRole,
    selectedRole,
    contractTagRole,  // futures: the second line under the pair
  };

  explicit MarketPriceListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Inputs; each one filters and sorts again.
  void setMarketData(const std::vector<SymbolModel>& rows);
  void setNavList(const std::vector<QString>& configured);
  void setMarketMode(const QString& mode);
  void setSelectedPairIndex(int index);
  void setKeyword(const QString& keyword);  // trimmed here
  void setFavoriteSymbols(const QSet<QString>& keys);
  void setShortcutTargetKey(const std::optional<QString>& key);
  // The futures contract tag of a symbol; none in spot.
  void setContractTagResolver(std::function<QString(const QString&)> resolver);

  // Header tap: another field becomes active ascending; the active one
  // steps none, asc, desc, none.
  void toggleSort(MarketPriceSortField field);
  // Menu and commands: the active sorted field flips; else the field
  // becomes active ascending.
  void toggleSortFromContextMenu(MarketPriceSortField field);

  QStringList currentNavList() const { return navList_; }
  int resolveActivePairIndex() const;
  int selectedPairIndex() const { return selectedPairIndex_; }
  const QString& keyword() const { return keyword_; }
  const QString& marketMode() const { return marketMode_; }
  bool isFutures() const { return marketMode_ == QStringLiteral("Futures"); }
  MarketPriceSortField sortField() const { return sortField_; }
  MarketPriceSortOrder sortOrder() const { return sortOrder_; }
  const QSet<QString>& favoriteSymbols() const { return favoriteSymbols_; }
  const std::optional<QString>& shortcutTargetKey() const { return shortcutTargetKey_; }

  // The shown rows, in order.
  const SymbolModel& rowAt(int row) const { return shown_.at(static_cast<size_t>(row)).row; }
  std::vector<QString> shownKeys() const;

 Q_SIGNALS:
  void stateChanged();

 private:
  struct Shown {
    SymbolModel row;
    QString key;
    bool favorite = false;
    bool selected = false;
    bool operator==(const Shown&) const = default;
  };

  std::vector<Shown> currentDataList() const;
  void sortData(std::vector<Shown>& rows) const;
  static QString upperOf(const std::optional<QString>& text);
  void rebuild();

  std::vector<SymbolModel> source_;
  QStringList navList_ = {MarketPriceRowFormat::kWatchlist};
  QString marketMode_ = QStringLiteral("Spot");
  int selectedPairIndex_ = 1;
  QString keyword_;
  MarketPriceSortField sortField_ = MarketPriceSortField::price;
  MarketPriceSortOrder sortOrder_ = MarketPriceSortOrder::desc;
  QSet<QString> favoriteSymbols_;
  std::optional<QString> shortcutTargetKey_;
  std::function<QString(const QString&)> contractTag_;
  std::vector<Shown> shown_;
};

}  // namespace kw
