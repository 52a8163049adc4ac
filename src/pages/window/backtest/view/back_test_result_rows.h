#pragma once

#include "foundation/value.h"
#include "kit/style/kit_palette.h"
#include "kit/widgets/tables/app_table_column.h"
#include "pages/blueprint/index/runs/blueprint_backtest_records.h"
#include "pages/window/backtest/controller/blueprint_backtest_runtime_snapshot.h"

#include <QRgb>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

// The rows, columns and figures of the backtest result tabs, apart from
// the widgets.
namespace kw {

// One figure of the trade tab's metric strip.
struct BackTestTradeMetric {
  QString label;  // a translation key
  QString value;
  QRgb color = kitDarkRgb(KitColorRole::strongText);
  bool operator==(const BackTestTradeMetric&) const = default;
};

// A table cell: one line of 11 px text cut with an ellipsis, #B2B2B2 unless
// a colour is given. The text is shown as given.
QWidget* buildBacktestTableText(const QString& text, std::optional<QRgb> color = {}, std::optional<int> weight = {});

namespace detail {

// The trade tab over one step: the open position's row and the account
// figures.
class TradeTabState {
 public:
  using OrderRecords = std::deque<BlueprintOrderRecord>;

  TradeTabState(BlueprintBacktestRuntimeSnapshot snapshot, QString symbol, const OrderRecords* records,
                QString marketType, double leverage);

  bool isFutures() const;
  double effectiveLeverage() const;

  // The first still-open "BUY" or "SELL" record of the symbol, while the
  // snapshot holds a position.
  const BlueprintOrderRecord* resolveActiveOrderRecord() const;
  qint64 resolveOrderOpenTimeMs() const;
  QString resolveOrderSymbol() const;
  QString resolveOrderSide() const;
  QString resolveTradeSide() const;
  double resolveOrderOpenPrice() const;
  double resolveOrderOpenAmount() const;
  double resolveOrderProfit() const;
  double resolveOrderFee() const;
  double resolveProfitRate() const;

  static std::vector<AppTableColumn> buildPositionColumns();
  // No row without a position, else the position's one row.
  ValueList buildPositionRows() const;
  // The seven figures under the position table.
  std::vector<BackTestTradeMetric> metrics() const;

 private:
  BlueprintBacktestRuntimeSnapshot snapshot_;
  QString symbol_;
  const OrderRecords* records_;
  QString marketType_;
  double leverage_;
};

// The trade history table: one row per record, in the list's order.
class TradeHistoryTable {
 public:
  static std::vector<AppTableColumn> buildColumns();
  static ValueList buildRows(const std::deque<BlueprintOrderRecord>& records);
  static Value buildRow(const BlueprintOrderRecord& record);
  // The absolute open amount, else quantity times price (open price, else
  // fill price), else 0.
  static double resolveOpenAmount(const BlueprintOrderRecord& record);

  // Cell orders of both result tables.
  // "BUY" before "SELL" before anything else (also none), by the trimmed,
  // upper-cased text.
  static int compareSideValue(const Value& a, const Value& b);
  // Whole numbers; anything that is not one counts as 0.
  static int compareWhole(const Value& a, const Value& b);
  // Reals in a total order: -0 equals 0, NaN after every number, anything
  // that is not a number counts as 0.
  static int compareReal(const Value& a, const Value& b);
};

}  // namespace detail

}  // namespace kw
