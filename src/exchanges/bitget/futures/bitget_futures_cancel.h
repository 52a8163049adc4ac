#pragma once

#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// Cancels of Bitget futures orders by the order road: normal orders by
// cancel-order, plan and TP/SL orders by cancel-plan-order under the plan
// types that may hold them. An answer that is lost, held or unreadable (and
// a normal order's "does not exist", 40768) is settled by the order's own
// state: cancelled is a success marked "cancelSettled", open or filled a
// failure. Every cancel answers a map and never throws: {} when nothing
// could be sent, {"success": false, "message", "raw"?} for a refusal or a
// failure, else the exchange's data with "success" true.
namespace kw::bitget {

struct CancelKeys {
  SecretText apiKey, apiSecret, apiPassphrase;
};

// The row's normal or plan path ("isPlan" or "isAlgo").
QCoro::Task<Value> cancelFuturesOrderByMap(CancelKeys keys, Value row);
QCoro::Task<Value> cancelFuturesOrder(CancelKeys keys, QString symbol, QString productType, QString marginCoin,
                                      QString orderId, QString clientOrderId);
// A strict cancel answers once the order has left the pending plan lists
// (up to 20 checks 400 ms apart) and fails while it is still listed; one
// every plan type refused succeeds when the plan history says the order
// was cancelled. Any other checks in the background (up to 8 checks 500 ms
// apart) and only reports.
QCoro::Task<Value> cancelFuturesPlanOrder(CancelKeys keys, QString clientOrderId, QString marginCoin, QString orderId,
                                          QString planType, QString productType, bool strictVerify, QString symbol);

// The plan types a cancel tries, in order, the last one empty (no
// "planType" sent).
QStringList buildCancelPlanTypeCandidates(const QString& detected, const QString& requested);
// The pending-list plan types an order of this plan type is looked for in.
QStringList buildVerifyPlanTypeCandidates(const QString& planType);
// The failure an accepted cancel's data carries: the first entry of its
// failure list (a map), or the first failed element (a list).
std::optional<QString> cancelFailureMessage(const Value& data);
std::optional<QString> cancelFailureMessageFromList(const Value& list);

}  // namespace kw::bitget
