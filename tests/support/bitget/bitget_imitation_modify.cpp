#include "support/bitget/bitget_imitation.h"

#include <QJsonDocument>

// Bitget v2's "modify-order" as its documentation has it: a new price or
// size cancels the order and creates a new one under "newClientOid"; a new
// preset take profit or stop loss alone changes the order in place.
namespace kw::test {

namespace {

bool isOpen(const BitgetOrder& order) { return order.state == u"live" || order.state == u"partially_filled"; }

}  // namespace

void BitgetImitation::addModifyRoutes() {
  orders_.route("POST", QStringLiteral("/api/v2/mix/order/modify-order"),
                [this](const QByteArray& key, const RecordedRequest& request) {
                  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                  BitgetOrder* order =
                      orders_.find(key, BitgetOrderKind::Futures, field(body, "orderId"), field(body, "clientOid"));
                  if (!order || !isOpen(*order)) return error(400, QStringLiteral("40768"), QStringLiteral("Order does not exist"));
                  static const std::pair<const char*, const char*> renames[] = {
                      {"newPrice", "price"},
                      {"newSize", "size"},
                      {"newPresetStopSurplusPrice", "presetStopSurplusPrice"},
                      {"newPresetStopLossPrice", "presetStopLossPrice"}};
                  QJsonObject fields = order->fields;
                  for (const auto& [sent, held] : renames) {
                    if (body.contains(QLatin1String(sent))) fields.insert(QLatin1String(held), body.value(QLatin1String(sent)));
                  }
                  const bool replaces = body.contains(QStringLiteral("newPrice")) || body.contains(QStringLiteral("newSize"));
                  const QString newClientOid = field(body, "newClientOid");
                  if (!replaces) {
                    order->fields = fields;
                    if (!newClientOid.isEmpty()) order->clientOid = newClientOid;
                    order->updatedMs = serverTime();
                    return ok(compactJson(QJsonObject{{QStringLiteral("orderId"), order->orderId},
                                                      {QStringLiteral("clientOid"), order->clientOid}}));
                  }
                  if (newClientOid.isEmpty()) {
                    return error(400, QStringLiteral("40019"), QStringLiteral("Parameter newClientOid cannot be empty"));
                  }
                  order->state = QStringLiteral("canceled");
                  order->updatedMs = serverTime();
                  fields.insert(QStringLiteral("clientOid"), newClientOid);
                  const BitgetOrder* next = orders_.place(key, BitgetOrderKind::Futures, fields, serverTime());
                  if (!next) return error(400, QStringLiteral("40786"), QStringLiteral("Duplicate clientOid"));
                  return ok(compactJson(QJsonObject{{QStringLiteral("orderId"), next->orderId},
                                                    {QStringLiteral("clientOid"), next->clientOid}}));
                });
}

void BitgetImitation::fill(const QByteArray& apiKey, BitgetOrderKind kind, const QString& orderId, const QString& size) {
  BitgetOrder* order = orders_.find(apiKey, kind, orderId, {});
  if (!order || !isOpen(*order)) return;
  const double total = field(order->fields, "size").toDouble();
  const double filled = size.isEmpty() ? total : std::min(total, order->filled.toDouble() + size.toDouble());
  order->filled = QString::number(filled, 'g', 15);
  order->state = filled + 1e-12 < total ? QStringLiteral("partially_filled") : QStringLiteral("filled");
  order->updatedMs = serverTime();
}

}  // namespace kw::test
