#include "trading/trade_line_entity.h"

#include "services/order/order_rows.h"

namespace kw {

// Identities read as text, blank ones as "".
QString TradeLineEntity::accountKey() const { return OrderRows::text(row.value(QStringLiteral("accountKey"))).trimmed(); }

QString TradeLineEntity::platform() const { return OrderRows::upperText(row.value(QStringLiteral("platform"))); }

}  // namespace kw
