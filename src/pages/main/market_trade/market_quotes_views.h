#pragma once

#include <QWidget>

#include <memory>

namespace kw {

class MarketTradeController;

// The two views of the market quotes tab over its controller: the sortable
// list and the grid of cards. The page shows one at a time and makes a new
// one at each switch.
std::unique_ptr<QWidget> makeMarketQuotesListView(MarketTradeController& controller, QWidget* parent);
std::unique_ptr<QWidget> makeMarketQuotesGridView(MarketTradeController& controller, QWidget* parent);

}  // namespace kw
