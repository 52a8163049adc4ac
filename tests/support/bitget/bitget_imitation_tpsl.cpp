#include "support/bitget/bitget_imitation.h"

// What Bitget's TP/SL changes require and do beyond overwriting fields.
namespace kw::test {

std::optional<HttpAnswer> BitgetImitation::modifyRefusal(const QString& path, const QJsonObject& body) {
  QList<const char*> required{"symbol", "productType"};
  if (path != u"/api/v2/mix/order/modify-plan-order") required << "marginCoin";
  if (path == u"/api/v2/mix/order/modify-tpsl-order") required << "triggerPrice";
  for (const char* key : required) {
    if (field(body, key).isEmpty()) {
      return error(400, QStringLiteral("400172"), QStringLiteral("Parameter verification failed"));
    }
  }
  return std::nullopt;
}

void BitgetImitation::applyPresetLegs(BitgetOrder& order, const QJsonObject& body) {
  if (order.kind != BitgetOrderKind::Futures || body.contains(QStringLiteral("newPrice")) ||
      body.contains(QStringLiteral("newSize"))) {
    return;
  }
  const bool tp = body.contains(QStringLiteral("newPresetStopSurplusPrice"));
  const bool sl = body.contains(QStringLiteral("newPresetStopLossPrice"));
  if (tp && !sl) order.fields.remove(QStringLiteral("presetStopLossPrice"));
  if (sl && !tp) order.fields.remove(QStringLiteral("presetStopSurplusPrice"));
}

bool BitgetImitation::triggerPlan(const QByteArray& apiKey, const QString& orderId) {
  BitgetOrder* order = orders_.find(apiKey, BitgetOrderKind::FuturesPlan, orderId, {});
  if (!order || order->state != u"live") return false;
  order->state = QStringLiteral("executed");
  order->updatedMs = serverTime();
  return true;
}

}  // namespace kw::test
