#pragma once

#include "common/models/order_models.h"
#include "exchanges/htx/futures/htx_swap_payload.h"
#include "foundation/value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The REST side of placing an HTX swap order and the tests that tell
// whether an open order is the one just sent: REST paths and bodies, the
// price checks every road shares, the open-order queries that stand in for
// a missing acknowledgement, and the order id of an answer.
namespace kw::htx {

// "/linear-swap-api/v1" (USDT) or "/swap-api/v1", then "/swap_cross_order",
// "/swap_cross_tpsl_order" or "/swap_cross_trigger_order".
QString resolveOrderPath(bool trigger, bool isUsdt, bool isTpSl = false);
inline const QString kCrossOrderInfoPath = QStringLiteral("/linear-swap-api/v1/swap_cross_order_info");

// The translated failure of a request whose prices cannot be sent (a stop
// order without a trigger price, a limit order without a price, a price
// that rounds to 0 on the tick); none when they can.
std::optional<QString> checkSwapOrderPrices(const OrderRequest& request, const ContractMeta& meta);

// {"contract_code", "volume", "direction", "offset", "lever_rate",
// "order_price_type", "price" (limit), the attached legs, "reduce_only",
// "client_order_id"} of "/swap_cross_order".
Value buildNormalOrderBody(const QString& contractCode, const ContractMeta& meta, const OrderRequest& request,
                           qint64 volume, const QString& clientOrderId);
// The body of "/swap_cross_tpsl_order" (one leg, no offset, lever or
// client id) or of "/swap_cross_trigger_order" (always "trigger_type").
Value buildTriggerOrderBody(const QString& contractCode, const ContractMeta& meta, const OrderRequest& request,
                            qint64 volume, const QString& clientOrderId);

// One open-order query standing in for a missing acknowledgement.
enum class SnapshotKind { normal, trigger, tpsl };
struct SnapshotQuery {
  QString path;
  Value body;
  SnapshotKind kind = SnapshotKind::normal;
};
std::vector<SnapshotQuery> snapshotQueries(const OrderRequest& request);
// The rows of a snapshot answer, under the list keys of its kind.
ValueList snapshotRows(const Value& answer, SnapshotKind kind);

// What an open order must match to be the order just sent.
struct SubmittedOrder {
  QString contractCode;
  QString direction;
  QString offset;
  qint64 volume = 0;
  bool isTpSl = false;
  bool isStop = false;
  double price = 0;
  double triggerPrice = 0;
  qint64 earliestCreatedMs = 0;
  QString clientOrderId;  // the id sent; a row naming another is not it
};
bool isSameSubmittedOrder(const Value& row, const SubmittedOrder& order);
double priceCompareTolerance(double price);

// "data"'s "order_id" / "order_id_str" / "orderId", else its "tp_order"'s,
// else its "sl_order"'s; none when there is none.
std::optional<QString> extractOrderId(const Value& answer);
std::optional<QString> extractOrderIdFromResultRaw(const Value& raw);

// The answer's row of the order with this client id in an order-info
// answer ("data" a list, or one map); none when it holds none.
std::optional<Value> orderInfoRowOfClientId(const Value& answer, const QString& clientOrderId);

}  // namespace kw::htx
