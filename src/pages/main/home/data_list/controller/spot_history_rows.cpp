#include "pages/main/home/data_list/controller/spot_history_rows.h"

// Stubs until the readers land.
namespace kw {
SpotHistoryRows::TradeOrderLookup SpotHistoryRows::buildTradeOrderLookup(const ValueList&, const ValueList&) {
  return {};
}
QString SpotHistoryRows::tradeLookupKey(const Value&, const Value&, const Value&) { return {}; }
std::optional<Value> SpotHistoryRows::findTradeOrder(const Value&, const TradeOrderLookup&) { return {}; }
Value SpotHistoryRows::buildTradeRow(const Value& trade, const TradeOrderLookup&) { return trade; }
QString SpotHistoryRows::tradeTypeValue(const Value&, const std::optional<Value>&) { return {}; }
QString SpotHistoryRows::tradeTypeLabel(const Value&, const std::optional<Value>&) { return {}; }
double SpotHistoryRows::tradePrice(const Value&, const std::optional<Value>&) { return 0; }
double SpotHistoryRows::tradeQty(const Value&, const std::optional<Value>&) { return 0; }
double SpotHistoryRows::tradeQuoteQty(const Value&, const std::optional<Value>&, double, double) { return 0; }
std::optional<double> SpotHistoryRows::tradeFee(const Value&) { return {}; }
std::optional<double> SpotHistoryRows::parseFlexibleFee(const Value&) { return {}; }
QString SpotHistoryRows::tradeFeeAsset(const Value&) { return QStringLiteral("--"); }
QString SpotHistoryRows::decimal8(double) { return {}; }
QString SpotHistoryRows::tradeFeeText(const Value&) { return QStringLiteral("--"); }
QString SpotHistoryRows::tradeQtyText(const Value&) { return QStringLiteral("--"); }
QString SpotHistoryRows::tradeQuoteText(const Value&) { return QStringLiteral("--"); }
std::vector<SpotHistoryRows::BalanceEntry> SpotHistoryRows::resolveAllBalanceInfos(const Value&) { return {}; }
ValueList SpotHistoryRows::assetRows(const Value&) { return {}; }
ValueList SpotHistoryRows::filterAssetRowsByKeyword(const ValueList& rows, const QString&) { return rows; }
}  // namespace kw
