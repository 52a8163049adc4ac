#pragma once

#include "foundation/value.h"

#include <QSet>
#include <QString>
#include <QStringList>

// The pieces of reading an account's swap open orders that hold no state:
// the TP/SL paths, the merge by order id, the relation TP/SL answer and
// which rows are TP/SL rows.
namespace kw::htx {

inline const QString kCrossOpenOrdersPath = QStringLiteral("/linear-swap-api/v1/swap_cross_openorders");
inline const QString kCrossTriggerOpenOrdersPath = QStringLiteral("/linear-swap-api/v1/swap_cross_trigger_openorders");
inline const QString kCrossTpSlOpenOrdersPath = QStringLiteral("/linear-swap-api/v1/swap_cross_tpsl_openorders");
inline const QString kCrossRelationTpSlPath = QStringLiteral("/linear-swap-api/v1/swap_cross_relation_tpsl_order");

// Each trimmed, blanks and later repeats dropped, order kept.
QStringList dedupNonEmptyStrings(const QStringList& texts);
// The cross trigger path, then the isolated one.
QStringList triggerOpenOrderPaths();
// The cross TP/SL path, then the isolated one.
QStringList tpSlOpenOrderPaths();
// Appends the row unless its id ("orderId", else "clientOrderId") was
// seen; a row with neither is always kept.
void mergeOrderById(ValueList& rows, QSet<QString>& seen, Value row);
// "-USDT" or "-USDC" in the upper-cased code.
bool isUsdtContractCode(const QString& code);
// The TP/SL order rows of an okay TP/SL open-order answer, in its order.
ValueList tpSlOpenOrderRows(const Value& answer);
// {"takeProfitPrice", "stopLossPrice"} (each only when above 0) of a
// relation TP/SL answer's "data"."tpsl_order_info" legs.
Value readRelationTpSl(const Value& answer);
// An HTX TP/SL open-order row: flagged so, or showing a TP or SL price on
// an algo, plan, reduce-only or closing row; never another exchange's.
bool isHtxTpSlOpenOrderRow(const Value& row);

}  // namespace kw::htx
