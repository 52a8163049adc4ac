#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/tables/app_table_column.h"
#include "pages/main/home/data_list/widgets/coalesced_rebuild.h"

#include <QRgb>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// The two read-only history tables of the futures section: their columns,
// display rows and cell texts, kept apart from the widgets so that the
// panel's rebuild can be measured and the rules checked on plain rows.
namespace kw {

class HomeDataListController;

// Meaningful colours of the futures tables.
namespace futures_colors {
inline constexpr QRgb kGreen = kitDarkRgb(KitColorRole::rise);
inline constexpr QRgb kRed = kitDarkRgb(KitColorRole::fall);
inline constexpr QRgb kBlue = kitDarkRgb(KitColorRole::buySide);
inline constexpr QRgb kGrey = kitDarkRgb(KitColorRole::secondaryText);
}  // namespace futures_colors

// Cells both history tables show.
class FuturesHistoryCells {
 public:
  // A column of the history tables: left-aligned, 48 minimum, 12 inside,
  // not sortable; cell builds from the row and its value under the key.
  using Cell = std::function<QWidget*(const Value& row, const Value& value)>;
  static AppTableColumn column(const char* title, const char* key, double width, Cell cell);
  // One line of data text, cut with an ellipsis; the body colour when none
  // is given.
  static QWidget* text(const QString& text, std::optional<QRgb> color = {});
  // The normalised symbol above a small Perpetual or Delivery tag.
  static QWidget* symbol(const Value& symbol);
  // The side as given: blue for exactly "BUY", red otherwise.
  static QWidget* side(const Value& side);
  static QRgb sideColor(const Value& side);
};

// The order-history table: one column set per open-order sub-tab (0 market
// and limit, 1 take-profit and stop-loss, 2 conditional).
class FuturesOrderHistoryTable {
 public:
  static int clampSubTab(int index);
  static std::vector<AppTableColumn> columns(int subTab);
  // The rows of the sub-tab, each as its history display row, order kept.
  static ValueList displayRows(const ValueList& filtered, int subTab);
  // At the row's tick (four decimals for a symbol the catalog does not
  // tell) with the sign kept; "--" for exactly 0 (absent reads 0).
  static QString triggerText(const Value& value, const Value& row = {});
  // The average price: "--" for the text "--", else at the row's tick.
  static QString averagePriceText(const Value& value, const Value& row);
  // The status label as the table shows it (OKX and Bybit cancels revoked).
  static QString statusText(const Value& row);
  // Green for a status of exactly "FILLED", grey for any other.
  static QRgb statusColor(const Value& row);
};

// The position-history table: eleven columns over display rows of fixed keys.
class FuturesPositionHistoryTable {
 public:
  static std::vector<AppTableColumn> columns();
  static Value buildDisplayRow(const Value& row);
  static ValueList displayRows(const ValueList& filtered);

  static QString buildFuturesPositionHistoryQtyText(const Value& row);
  static QString resolveFuturesPositionHistoryQtyAsset(const Value& row);
  static QString buildFuturesPositionHistoryPnlText(const Value& row);
  static QString resolveFuturesPositionHistoryPnlAsset(const Value& row);
  static QRgb pnlColor(const Value& value);
  static QString returnRateText(const Value& row);
  static QRgb returnRateColor(const Value& row);
  static QRgb resolveFuturesPositionHistoryStatusColor(const QString& status);
};

}  // namespace kw
