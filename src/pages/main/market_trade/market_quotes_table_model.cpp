#include "pages/main/market_trade/market_quotes_table_model.h"

#include "pages/main/controllers/market_trade_controller.h"
#include "pages/main/market_trade/market_quotes_look.h"

#include <algorithm>

namespace kw {

MarketQuotesTableModel::MarketQuotesTableModel(MarketTradeController& controller, QObject* parent)
    : QAbstractTableModel(parent), controller_(controller), shownRows_(int(controller.rows().size())) {
  controller_.rowsChanged().subscribe(
      [this](MarketTradeRowsChange change) {
        // Rows of one height in a new order: every cell's content changed,
        // and the view repaints the visible ones.
        if (change == MarketTradeRowsChange::order && int(controller_.rows().size()) == shownRows_) {
          if (shownRows_ > 0) Q_EMIT dataChanged(index(0, 0), index(shownRows_ - 1, MarketQuotesLook::kColumnCount - 1));
          return;
        }
        beginResetModel();
        shownRows_ = int(controller_.rows().size());
        endResetModel();
      },
      lifetime_);
  controller_.rowValuesChanged().subscribe([this](const std::vector<int>& rows) { valuesChanged(rows); }, lifetime_);
  // A star changes without the shown rows changing (outside the watchlist).
  controller_.favoriteSymbols().changes(
      [this](const QSet<QString>&) {
        if (shownRows_ > 0) Q_EMIT dataChanged(index(0, 0), index(shownRows_ - 1, 0), {favoriteRole});
      },
      lifetime_);
}

MarketQuotesTableModel::~MarketQuotesTableModel() { lifetime_.release(); }

int MarketQuotesTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }

int MarketQuotesTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : MarketQuotesLook::kColumnCount;
}

const SymbolModel& MarketQuotesTableModel::rowAt(int row) const { return controller_.rows().at(size_t(row)); }

QString MarketQuotesTableModel::cellText(const SymbolModel& row, int column) {
  switch (column) {
    case 0: return MarketTradeController::buildSymbolPair(row);
    case 1: return MarketTradeController::buildPriceText(row);
    case 2: return MarketTradeController::buildChangeAmountPercentText(row);
    case 3: return MarketTradeController::buildHighPriceText(row);
    case 4: return MarketTradeController::buildLowPriceText(row);
    case 5: return MarketTradeController::buildVolumeText(row);
    case 6: return MarketTradeController::buildQuoteVolumeText(row);
    default: return {};
  }
}

QVariant MarketQuotesTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shownRows_ || size_t(index.row()) >= controller_.rows().size()) return {};
  const SymbolModel& row = rowAt(index.row());
  switch (role) {
    case Qt::DisplayRole: return cellText(row, index.column());
    case changePercentRole: return row.priceChangePercent ? QVariant(*row.priceChangePercent) : QVariant();
    case favoriteRole: return controller_.isFavorite(row);
    case symbolKeyRole: return MarketTradeController::resolveSymbolKey(row);
    default: return {};
  }
}

void MarketQuotesTableModel::valuesChanged(const std::vector<int>& rows) {
  if (rows.empty() || shownRows_ == 0) return;
  // One span over the changed rows: the view repaints only what of it shows.
  const auto [low, high] = std::minmax_element(rows.begin(), rows.end());
  const int first = std::clamp(*low, 0, shownRows_ - 1);
  const int last = std::clamp(*high, 0, shownRows_ - 1);
  Q_EMIT dataChanged(index(first, 0), index(last, MarketQuotesLook::kColumnCount - 1));
}

}  // namespace kw
