#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The OKX order changes as the order-modification paths reach them: each
// finds the adapter the order service holds for OKX swaps or spot (a fresh
// one for this call when it holds none) and hands it the change. Every
// answer is a map with "success" and, on a failure, "message"; none throws.
// Credentials travel as an OrderAccount, so keys stay secret texts.
namespace kw {

class TradePlatformService;

namespace okx {

// "amend-order" of a resting swap limit order's price over the account's
// trade socket; no other road. {"success", "id", "raw"} or a failure.
QCoro::Task<Value> amendOkxFuturesLimitOrder(QString accountKey, QString clientOrderId, double newPrice,
                                             QString orderId, QString symbol);
// The swap adapter's cancel of an open-order row: plain orders over the
// socket, REST when it does not settle them; algo orders over REST. The
// socket is the credentials' account's, else the row's.
QCoro::Task<Value> cancelOkxFuturesOrderByContext(OrderAccount credentials, Value row, TradePlatformService& service);
// The legs attached to a swap order, amended over REST.
QCoro::Task<Value> amendOkxFuturesAttachedTpSlOrderByContext(OrderAccount account, QString clientOrderId, Value order,
                                                            QString orderId, TradePlatformService& service,
                                                            std::optional<double> stopLossPrice, QString symbol,
                                                            std::optional<double> takeProfitPrice);

// A spot algo order's trigger prices, over REST with the spot adapter's
// instrument precision.
QCoro::Task<Value> amendOkxSpotAlgoTpSlOrder(OrderAccount account, QString algoId, QString clientAlgoId, Value order,
                                             std::optional<double> stopLossPrice, QString symbol,
                                             std::optional<double> takeProfitPrice);
// "amend-order" of a resting spot limit order's price, floored to the
// tick, over the account's spot trade socket only.
QCoro::Task<Value> amendOkxSpotLimitOrder(OrderAccount account, QString clientOrderId, QString orderId,
                                          double newPrice, QString symbol);
// The spot adapter's cancel of an open-order row.
QCoro::Task<Value> cancelOkxSpotOrderByContext(OrderAccount credentials, Value row, TradePlatformService& service);

}  // namespace okx
}  // namespace kw
