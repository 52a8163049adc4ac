#include "exchanges/shared/order_match.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "foundation/diagnostics.h"

#include <algorithm>
#include <cmath>

namespace kw::exchange_shared {

namespace {

bool sameNumber(double sent, double found, double step) {
  if (!std::isfinite(sent) || !std::isfinite(found)) return false;
  const double tolerance = step > 0 ? step / 2 : std::max(std::abs(sent), std::abs(found)) * 1e-9;
  return std::abs(sent - found) <= tolerance;
}

bool sameText(const QString& sent, const QString& found) {
  return sent.trimmed().isEmpty() || sent.trimmed().compare(found.trimmed(), Qt::CaseInsensitive) == 0;
}

}  // namespace

OrderShape shapeOf(const Value& map, const ShapeKeys& keys) {
  const auto text = [&](const QString& key) { return value_readers::valueText(map.get(key)).trimmed(); };
  const auto number = [&](const QString& key) -> std::optional<double> {
    const Value value = map.get(key);
    if (value.isNull() || (value.isString() && value.stringRef().trimmed().isEmpty())) return std::nullopt;
    return value_readers::toDouble(value);
  };
  return {.symbol = text(keys.symbol),
          .side = text(keys.side),
          .type = text(keys.type),
          .quantity = number(keys.quantity),
          .price = number(keys.price)};
}

std::optional<QString> shapeDifference(const OrderShape& sent, const OrderShape& found, OrderSteps steps) {
  if (!sameText(sent.symbol, found.symbol)) return QStringLiteral("symbol");
  if (!sameText(sent.side, found.side)) return QStringLiteral("side");
  if (!sameText(sent.type, found.type)) return QStringLiteral("type");
  if (sent.quantity && !sameNumber(*sent.quantity, found.quantity.value_or(NAN), steps.quantityStep)) {
    return QStringLiteral("quantity");
  }
  if (sent.price && !sameNumber(*sent.price, found.price.value_or(NAN), steps.priceTick))
    return QStringLiteral("price");
  return std::nullopt;
}

FoundRow placedIfSame(PlacedIfSame check) {
  return [check = std::move(check)](const Value& row) {
    const std::optional<QString> differs = shapeDifference(check.sent, check.shapeOf(row), check.steps);
    if (!differs) return check.placed ? check.placed(row) : OrderResult::ok(check.platform, row, QString());
    debugPrint(QStringLiteral("[%1][settle] clientOrderId=%2 is held by another order (%3 differs): not placed")
                   .arg(check.platform, check.clientOrderId, *differs));
    return OrderResult::fail(tr(QStringLiteral("order_client_id_held_by_another_order"),
                                {{QStringLiteral("clientOrderId"), check.clientOrderId}}),
                             check.platform, QString());
  };
}

FoundRow placedIfSent(const Value& body, const ShapeKeys& keys, QString platform, QString clientOrderId,
                      FoundRow placed, QString rowField) {
  const auto shapeOfRow = [keys, rowField](const Value& row) {
    return shapeOf(rowField.isEmpty() ? row : row.get(rowField), keys);
  };
  return placedIfSame({.sent = shapeOf(body, keys),
                       .steps = {},
                       .shapeOf = shapeOfRow,
                       .placed = std::move(placed),
                       .platform = std::move(platform),
                       .clientOrderId = std::move(clientOrderId)});
}

}  // namespace kw::exchange_shared
