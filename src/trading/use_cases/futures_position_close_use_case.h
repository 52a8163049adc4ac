#pragma once

#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kw {

class OrderService;

// One close of a futures position from the positions panel.
struct FuturesPositionCloseIntent {
  Value row;  // the position row as the order service lists it
  bool closeAll = false;
  // The quantity to close (its magnitude); absent: the whole position. A
  // full close always takes the whole position.
  std::optional<double> quantityOverride{};
  bool fromPartialAction = false;  // the panel shows the row as partially closing
};

// What the positions panel lends a close while it runs.
struct FuturesPositionClosePanel {
  // Whether the panel already closes that position.
  std::function<bool(const Value& row)> isClosing;
  std::function<void(const Value& row, bool closing, bool partial)> setClosing;
  // Shows a failure; completes once it has been dismissed.
  std::function<QCoro::Task<void>(QString title, QString message)> onFailure;
  // Shows a warning without waiting for it; unset, the application's alert
  // opens it.
  std::function<void(QString title, QString message)> onWarning;
};

// Closes a futures position in whole or in part with a reduce-only market
// order; after a full Binance close the position's take-profit and
// stop-loss orders are cancelled too. The panel's closing mark keeps a
// second close of the same row out while one runs.
class FuturesPositionCloseUseCase {
 public:
  explicit FuturesPositionCloseUseCase(OrderService& orderService) : orderService_(orderService) {}

  // True when the exchange accepted the close. Raised errors of the order
  // service reach the caller, the mark taken down first.
  QCoro::Task<bool> execute(FuturesPositionCloseIntent intent, FuturesPositionClosePanel panel);

  // The refusal of the figures before anything is sent, or none: no
  // account or symbol, nothing to close, more than the position holds, or
  // a quantity counted in contracts that is no whole number of them.
  static std::optional<QString> validateClose(const Value& row, double closeQuantity);

 private:
  OrderService& orderService_;
};

}  // namespace kw
