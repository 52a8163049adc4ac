/*
 * Defines shared lookup keys for the fields of order and position rows, so a read by key does not
 * build it from text again. The constants are inline, so all sources including the header use the
 * same objects, and tables can hold their addresses, as the key lists in order_rows.cpp do. The
 * quoted text is what a row is searched by: a changed spelling no longer finds the field in rows
 * written under the old one.
 */
#pragma once

#include "foundation/value.h"

// The fields of the neutral order and position rows, made once with their
// hash: the lists read them on every row of every replacement.
namespace kw::order_keys {

inline const Key kAccountKey{"accountKey"};
inline const Key kAccount{"account"};
inline const Key kAccountName{"accountName"};
inline const Key kPlatform{"platform"};
inline const Key kSymbol{"symbol"};
inline const Key kSide{"side"};
inline const Key kPositionSide{"positionSide"};
inline const Key kType{"type"};
inline const Key kTypeLabel{"typeLabel"};
inline const Key kStatus{"status"};
inline const Key kStatusLabel{"statusLabel"};
inline const Key kPrice{"price"};
inline const Key kQty{"qty"};
inline const Key kBaseQty{"baseQty"};
inline const Key kExecutedQty{"executedQty"};
inline const Key kFilledQty{"filledQty"};
inline const Key kTimeInForce{"timeInForce"};
inline const Key kStopPrice{"stopPrice"};
inline const Key kTakeProfitPrice{"takeProfitPrice"};
inline const Key kStopLossPrice{"stopLossPrice"};
inline const Key kReduceOnly{"reduceOnly"};
inline const Key kClosePosition{"closePosition"};
inline const Key kIsPerpetual{"isPerpetual"};
inline const Key kLeverage{"leverage"};
inline const Key kMarginType{"marginType"};

// The row key takes the first non-empty of these four ids in this order.
inline const Key kOrderId{"orderId"};
inline const Key kClientOrderId{"clientOrderId"};
inline const Key kAlgoId{"algoId"};
inline const Key kClientAlgoId{"clientAlgoId"};
inline const Key kGroupKey{"groupKey"};

// resolveTimeValue tries these eight in this order, while updateTimeValue asks for kUpdateTime
// before kUTime.
inline const Key kOpenTime{"openTime"};
inline const Key kTime{"time"};
inline const Key kUTime{"uTime"};
inline const Key kUpdateTime{"updateTime"};
inline const Key kCTime{"cTime"};
inline const Key kCreateTime{"createTime"};
inline const Key kCreatedTime{"createdTime"};
inline const Key kTimestamp{"timestamp"};

inline const Key kLocalOptimisticSubmit{"__localOptimisticSubmit"};
inline const Key kLocalOptimisticSubmitAt{"__localOptimisticSubmitAt"};
inline const Key kLocalOptimisticAmend{"__localOptimisticAmend"};
inline const Key kLocalOptimisticAmendAt{"__localOptimisticAmendAt"};
inline const Key kIsPendingModify{"isPendingModify"};
inline const Key kPreserveDuringTradeLineResubmit{"__preserveDuringTradeLineResubmit"};

}  // namespace kw::order_keys
