#pragma once

#include "foundation/observable.h"
#include "pages/main/controllers/market_trade_controller.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <array>

class QTableView;

namespace kw {

class MarketQuotesTableModel;
class MarketQuotesView;

// The list form of the market quotes: a 32-high header of sortable column
// titles over a table of 32-high rows with 4 between them. A press on a row
// selects it (on its star it also stars it), a secondary press opens its
// menu, a double click opens its chart window.
class MarketQuotesListBody : public QWidget {
  Q_OBJECT
 public:
  class Header;

  MarketQuotesListBody(MarketQuotesView& view, QWidget* parent = nullptr);
  ~MarketQuotesListBody() override;

  static constexpr std::array<MarketTradeSortField, 7> kFields{
      MarketTradeSortField::pair, MarketTradeSortField::price,  MarketTradeSortField::change,
      MarketTradeSortField::high, MarketTradeSortField::low,    MarketTradeSortField::volume,
      MarketTradeSortField::quoteVolume};
  static const std::array<QString, 7>& titleKeys();

  QWidget* header() const;
  QTableView* table() const { return table_; }
  MarketQuotesTableModel& model() const { return *model_; }
  // The header's sort icon of a field.
  QString sortIconAsset(MarketTradeSortField field) const;
  // The header title's clickable box of a column, in header coordinates.
  QRect titleRect(int column) const;
  // The star's box in a row's cell rectangle (viewport coordinates).
  static QRect starRect(const QRect& pairCell);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class RowDelegate;
  void layoutColumns();

  MarketQuotesView& view_;
  MarketQuotesTableModel* model_ = nullptr;
  Header* header_ = nullptr;
  QTableView* table_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace kw
