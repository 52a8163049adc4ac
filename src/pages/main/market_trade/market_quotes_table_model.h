#pragma once

#include "common/models/symbol_model.h"
#include "foundation/observable.h"

#include <QAbstractTableModel>

#include <vector>

namespace kw {

class MarketTradeController;

// The controller's shown rows as a table, one column per list column (pair,
// price, change, high, low, volume, turnover). It keeps no copy: texts are
// made from the controller's rows when a cell is painted, so only visible
// rows cost anything. A batch that keeps the rows in place announces only
// the changed rows; other changes reset the table.
class MarketQuotesTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Role {
    changePercentRole = Qt::UserRole + 1,  // the row's change, invalid when absent
    favoriteRole,
    symbolKeyRole,
  };

  explicit MarketQuotesTableModel(MarketTradeController& controller, QObject* parent = nullptr);
  ~MarketQuotesTableModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  const SymbolModel& rowAt(int row) const;
  // The display text of one cell.
  static QString cellText(const SymbolModel& row, int column);

 private:
  void valuesChanged(const std::vector<int>& rows);

  MarketTradeController& controller_;
  int shownRows_ = 0;
  Lifetime lifetime_;
};

}  // namespace kw
