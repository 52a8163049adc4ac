#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"
#include "trading/presentation/home_data_list_presentation.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kw {

// An inline edit of a spot open order's take-profit and stop-loss cells, as
// the positions panel builds it. An absent price leaves that leg as it is;
// a clear flag removes the leg.
struct SpotOpenOrderTpSlModifyIntent {
  Value row;
  std::optional<double> tp{};
  std::optional<double> sl{};
  bool clearTp = false;
  bool clearSl = false;
};

// What the positions panel lends the use case: its readers of the row, its
// account look-up, its pending TP/SL values and its error alert. The row readers
// default to the display rules the panel uses; an absent callback does
// nothing (an absent account look-up finds no account).
struct SpotOpenOrderTpSlModifyPanel {
  std::function<bool(const Value& row)> canModifySpotOpenOrderTpSl = defaultCanModifyTpSl;
  std::function<QString(const Value& row)> resolveTpSlUnsupportedMessage = defaultUnsupportedMessage;
  std::function<double(const Value& row)> resolveExplicitTriggerPrice = defaultExplicitTriggerPrice;
  std::function<std::optional<OrderAccount>(const QString& accountKey)> resolveSpotOrderAccountByKey{};
  std::function<double(const Value& row)> resolveSpotOpenOrderRemainingQty = defaultRemainingQty;
  // The kind the order is placed again with.
  std::function<OrderTypeKind(const Value& row)> resolveSpotOpenOrderTypeKindForModify = defaultOrderTypeKindForModify;
  std::function<void(const Value& row, PendingSpotTpSl prices)> setPendingSpotOpenOrderTpSl{};
  std::function<void(const Value& row, PendingSpotTpSlClear clear)> clearPendingSpotOpenOrderTpSl{};
  // Opens the "modify_failed" error alert with the message; not awaited.
  std::function<void(const QString& message)> showTpSlModifyErrorDialog{};

  static bool defaultCanModifyTpSl(const Value& row);
  static QString defaultUnsupportedMessage(const Value& row);
  static double defaultExplicitTriggerPrice(const Value& row);
  // "qty" less "executedQty" (else "filledQty") when more than 1e-8 is
  // left; else 0: a fully filled order has nothing to place again.
  static double defaultRemainingQty(const Value& row);
  // With a trigger above 0 a stop kind, else limit or market, by whether
  // the row has a price above 0.
  static OrderTypeKind defaultOrderTypeKindForModify(const Value& row);
};

// Carries out a spot open order's TP/SL edit through the exchange's own
// change of the legs (its modify paths: a change in place, or a cancel of the
// order and a new placement with the new TP/SL attached); an exchange
// without one is told unsupported and nothing is sent. Answers true when
// nothing had to change or the change took effect, false after an alert.
// Holds no state.
class SpotOpenOrderTpSlModifyUseCase {
 public:
  static QCoro::Task<bool> execute(SpotOpenOrderTpSlModifyIntent intent, SpotOpenOrderTpSlModifyPanel panel);

  // Two prices are the same within this.
  static constexpr double kPriceTolerance = 1e-8;
};

}  // namespace kw
