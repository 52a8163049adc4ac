#include "pages/main/controllers/market_trade_controller.h"

#include "kit/widgets/fields/input_text_controller.h"

namespace kw {

QString marketTradeEnumText(MarketTradeViewMode mode) {
  return mode == MarketTradeViewMode::list ? QStringLiteral("MarketTradeViewMode.list")
                                           : QStringLiteral("MarketTradeViewMode.grid");
}

QString marketTradeEnumText(MarketTradeSortField field) {
  switch (field) {
    case MarketTradeSortField::pair: return QStringLiteral("MarketTradeSortField.pair");
    case MarketTradeSortField::price: return QStringLiteral("MarketTradeSortField.price");
    case MarketTradeSortField::change: return QStringLiteral("MarketTradeSortField.change");
    case MarketTradeSortField::high: return QStringLiteral("MarketTradeSortField.high");
    case MarketTradeSortField::low: return QStringLiteral("MarketTradeSortField.low");
    case MarketTradeSortField::volume: return QStringLiteral("MarketTradeSortField.volume");
    case MarketTradeSortField::quoteVolume: return QStringLiteral("MarketTradeSortField.quoteVolume");
  }
  return {};
}

QString marketTradeEnumText(MarketTradeSortOrder order) {
  switch (order) {
    case MarketTradeSortOrder::none: return QStringLiteral("MarketTradeSortOrder.none");
    case MarketTradeSortOrder::asc: return QStringLiteral("MarketTradeSortOrder.asc");
    case MarketTradeSortOrder::desc: return QStringLiteral("MarketTradeSortOrder.desc");
  }
  return {};
}

MarketTradeController::MarketTradeController() : searchController_(std::make_unique<InputTextController>()) {}
MarketTradeController::~MarketTradeController() = default;

void MarketTradeController::onInit() {}
void MarketTradeController::onReady() {}
void MarketTradeController::onClose() {
  watchers_.release();
  lifetime_.release();
}

QCoro::Task<void> MarketTradeController::loadMarketQuoteData() { co_return; }
QStringList MarketTradeController::symbolNavTabs() const { return {kWatchlist}; }
int MarketTradeController::defaultSymbolNavIndex() const { return 0; }
void MarketTradeController::setActiveNavIndex(int) {}
void MarketTradeController::setViewMode(MarketTradeViewMode mode) { viewMode_.set(mode); }
void MarketTradeController::setSearchText(const QString& text) { searchText_.set(text); }
std::vector<SymbolModel> MarketTradeController::visibleMarketData() const { return {}; }
std::vector<SymbolModel> MarketTradeController::sortedVisibleMarketData() const { return {}; }
void MarketTradeController::toggleSort(MarketTradeSortField) {}
void MarketTradeController::toggleSortFromContextMenu(MarketTradeSortField) {}
bool MarketTradeController::isSortFieldActive(MarketTradeSortField) const { return false; }
std::optional<QString> MarketTradeController::sortShortcutText(MarketTradeSortField) const { return std::nullopt; }
bool MarketTradeController::isFavorite(const SymbolModel&) const { return false; }
QCoro::Task<void> MarketTradeController::toggleFavorite(SymbolModel) { co_return; }
QCoro::Task<void> MarketTradeController::reloadFavoriteSymbols() { co_return; }
QString MarketTradeController::currentMarketMode() const { return {}; }
void MarketTradeController::refreshRows() {}

QString MarketTradeController::resolveSymbolKey(const SymbolModel&) { return {}; }
QString MarketTradeController::buildSymbolPair(const SymbolModel&) { return {}; }
QString MarketTradeController::buildPriceText(const SymbolModel&) { return {}; }
QString MarketTradeController::buildHighPriceText(const SymbolModel&) { return {}; }
QString MarketTradeController::buildLowPriceText(const SymbolModel&) { return {}; }
QString MarketTradeController::buildChangeText(const SymbolModel&) { return {}; }
QString MarketTradeController::buildChangeAmountText(const SymbolModel&) { return {}; }
QString MarketTradeController::buildChangeAmountPercentText(const SymbolModel&) { return {}; }
QString MarketTradeController::buildVolumeText(const SymbolModel&) { return {}; }
QString MarketTradeController::buildQuoteVolumeText(const SymbolModel&) { return {}; }

}  // namespace kw
