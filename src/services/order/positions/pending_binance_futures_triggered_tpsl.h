#pragma once

#include "common/models/order_models.h"

#include <QString>

namespace kw {

// The take profit and stop loss chosen for a Binance futures entry order
// (market, limit or conditional), which the exchange cannot attach to it:
// they wait here until the position opens, and the entry order's row shows
// them meanwhile.
struct PendingBinanceFuturesTriggeredTpSl {
  QString accountKey;
  QString symbol;  // normalised, upper-cased
  OrderSide entrySide = OrderSide::buy;
  // The entry's client id defaults to groupId + "_main", the legs' client
  // algo ids are groupId + "_tp" and "_sl".
  QString groupId;
  QString mainOrderId;
  QString mainClientOrderId;
  QString mainAlgoId;
  QString mainClientAlgoId;
  double takeProfitPrice = 0;  // 0: none
  double stopLossPrice = 0;
  QString triggerPriceType = QStringLiteral("latest");
  QString mode;
  qint64 createdAtMs = 0;
  bool submitted = false;
  // The order a triggered conditional entry order placed.
  QString actualOrderId;
  // An update of the entry order itself reported a fill or a placed order:
  // only then may a position increase send the legs.
  bool mainFilled = false;
  // The entry was seen among the open orders: leaving them without a fill
  // and without a position on its side ends it.
  bool listed = false;
  // A look-up of the entry, no longer listed, is under way.
  bool lookingUp = false;

  // Whether any given id (of any kind) is one of the entry order's ids,
  // the order it placed included.
  bool matchesMainOrder(const QString& algoId, const QString& clientAlgoId, const QString& clientOrderId,
                        const QString& orderId) const;
  bool operator==(const PendingBinanceFuturesTriggeredTpSl&) const = default;
};

}  // namespace kw
