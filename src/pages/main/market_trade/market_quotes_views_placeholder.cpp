#include "pages/main/market_trade/market_quotes_views.h"

namespace kw {

namespace {

std::unique_ptr<QWidget> placeholder(const char* name, QWidget* parent) {
  auto view = std::make_unique<QWidget>(parent);
  view->setObjectName(QString::fromLatin1(name));
  return view;
}

}  // namespace

std::unique_ptr<QWidget> makeMarketQuotesListView(MarketTradeController&, QWidget* parent) {
  return placeholder("marketQuotesListView", parent);
}

std::unique_ptr<QWidget> makeMarketQuotesGridView(MarketTradeController&, QWidget* parent) {
  return placeholder("marketQuotesGridView", parent);
}

}  // namespace kw
