#include "pages/main/home/data_list/controller/spot_open_order_merge.h"

// Stubs until the merge lands.
namespace kw {
ValueList SpotOpenOrderMerge::mergeForUi(const ValueList& rows) { return rows; }
Value SpotOpenOrderMerge::buildMergedRow(const QString&, const ValueList& legs) {
  return legs.empty() ? Value() : legs.front();
}
QString SpotOpenOrderMerge::groupKey(const Value&) { return {}; }
QString SpotOpenOrderMerge::tpSlGroupKey(const QString&) { return {}; }
QString SpotOpenOrderMerge::mergeKey(const Value&) { return {}; }
QString SpotOpenOrderMerge::protectiveLegKind(const Value&, const Value&, const QString&, double) { return {}; }
bool SpotOpenOrderMerge::isTpOrder(const Value&) { return false; }
bool SpotOpenOrderMerge::isSlOrder(const Value&) { return false; }
double SpotOpenOrderMerge::firstPositivePrice(const Value&, std::initializer_list<const char*>) { return 0; }
}  // namespace kw
