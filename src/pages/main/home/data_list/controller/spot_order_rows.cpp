#include "pages/main/home/data_list/controller/spot_order_rows.h"

// Stubs until the readers land.
namespace kw {
QString SpotOrderRows::clientOrderId(const Value&) { return {}; }
QString SpotOrderRows::orderListId(const Value&) { return {}; }
QString SpotOrderRows::typeValue(const Value&) { return {}; }
qint64 SpotOrderRows::orderTime(const Value&) { return 0; }
double SpotOrderRows::qty(const Value&) { return 0; }
double SpotOrderRows::executedQty(const Value&) { return 0; }
double SpotOrderRows::valuePrice(const Value&) { return 0; }
double SpotOrderRows::orderValue(const Value&) { return 0; }
QString SpotOrderRows::normalizeSide(const Value&) { return {}; }
SpotOrderRows::SymbolParts SpotOrderRows::symbolParts(const QString&) { return {"--", "--"}; }
QString SpotOrderRows::typeLabel(const Value&) { return {}; }
Value SpotOrderRows::buildDisplayRow(const Value& source) { return source; }
QString SpotOrderRows::qtyText(const Value&, bool) { return QStringLiteral("--"); }
QString SpotOrderRows::orderValueText(const Value&) { return QStringLiteral("--"); }
QString SpotOrderRows::orderTimeText(const Value&) { return QStringLiteral("--"); }
}  // namespace kw
