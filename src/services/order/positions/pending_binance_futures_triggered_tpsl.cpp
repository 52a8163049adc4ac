#include "services/order/positions/pending_binance_futures_triggered_tpsl.h"

#include <QSet>

#include <initializer_list>

namespace kw {

namespace {

QSet<QString> nonEmptyTrimmed(std::initializer_list<const QString*> ids) {
  QSet<QString> out;
  for (const QString* id : ids) {
    const QString trimmed = id->trimmed();
    if (!trimmed.isEmpty()) out.insert(trimmed);
  }
  return out;
}

}  // namespace

bool PendingBinanceFuturesTriggeredTpSl::matchesMainOrder(const QString& algoId, const QString& clientAlgoId,
                                                          const QString& clientOrderId, const QString& orderId) const {
  const QSet<QString> own = nonEmptyTrimmed({&mainOrderId, &mainClientOrderId, &mainAlgoId, &mainClientAlgoId, &actualOrderId});
  if (own.isEmpty()) return false;
  return own.intersects(nonEmptyTrimmed({&algoId, &clientAlgoId, &clientOrderId, &orderId}));
}

}  // namespace kw
