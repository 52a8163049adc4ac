#pragma once

#include "common/models/order_models.h"
#include "exchanges/shared/order_settle.h"
#include "foundation/value.h"

#include <QString>

#include <functional>
#include <optional>

namespace kw::exchange_shared {

// What tells one order from another that reuses its client id: the order
// as the venue sent it (after its own rounding), or as the exchange's row
// shows it. A field the order sent leaves empty (or none) is not
// compared: a market order has no price, a quote-sized one no base
// quantity, a venue's TP/SL order no side.
struct OrderShape {
  QString symbol;
  QString side;
  QString type;
  std::optional<double> quantity;
  std::optional<double> price;
};

// Where a venue's order body or row holds each field of the shape.
struct ShapeKeys {
  QString symbol;
  QString side;
  QString type;
  QString quantity;
  QString price;
};
// The shape read off a body sent or a row found: texts as they stand,
// numbers (or number texts) read as decimals; a field absent, empty or not
// a number is none.
OrderShape shapeOf(const Value& map, const ShapeKeys& keys);

// The venue's rounding of what it sent; 0 when unknown (then the numbers
// must agree to a billionth of their size).
struct OrderSteps {
  double quantityStep = 0;
  double priceTick = 0;
};

// The first field ("symbol", "side", "type", "quantity", "price") the found
// order differs in from the one sent, none when it is the same order.
// Texts agree whatever their letter case; numbers within half a step.
std::optional<QString> shapeDifference(const OrderShape& sent, const OrderShape& found, OrderSteps steps = {});

// The reading of a placement's look-up row: an exchange that refused a
// client id another order holds lets the look-up find that other order, so
// a row that is not the order sent is a refusal, never a placement.
// `placed` reads the row when it is the order sent (null: success with the
// row).
struct PlacedIfSame {
  OrderShape sent;
  OrderSteps steps;
  std::function<OrderShape(const Value& row)> shapeOf;
  FoundRow placed;
  QString platform;
  QString clientOrderId;
};
FoundRow placedIfSame(PlacedIfSame check);
// The same for a venue whose order body and look-up row name the fields
// alike; `rowField` names where a row wrapped by the look-up holds the
// exchange's own record (empty: the row is the record).
FoundRow placedIfSent(const Value& body, const ShapeKeys& keys, QString platform, QString clientOrderId,
                      FoundRow placed = {}, QString rowField = {});

}  // namespace kw::exchange_shared
