#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace kw {
class OrderService;
}

// Finding, telling apart, amending and cancelling the take-profit and
// stop-loss orders that protect one futures position. Stateless: every scan
// reads the order service's futures open orders as they are at that moment,
// as copies, and the rows handed on for cancelling are fresh copies.
//
// The asynchronous operations fail by throwing kw::Error with a translated
// message; requests go strictly one after another.
namespace kw {

class FuturesTradeProtectionSupport {
 public:
  using Cancel = std::function<QCoro::Task<OrderResult>(QString accountKey, Value order)>;
  using AmendAlgoOrder = std::function<QCoro::Task<OrderResult>(
      QString accountKey, std::optional<QString> algoId, std::optional<QString> clientAlgoId,
      std::optional<double> stopLossPrice, QString symbol, std::optional<double> takeProfitPrice)>;
  // The account's futures open orders as the exchange lists them at this
  // moment, in the order service's row shape; throws kw::Error when the read
  // fails.
  using ReadOpenOrders = std::function<QCoro::Task<ValueList>(QString accountKey)>;
  // Where the operations read rows and send requests.
  struct Ports {
    std::function<ValueList()> futuresOpenOrders;
    ReadOpenOrders exchangeFuturesOpenOrders;
    Cancel cancelFuturesOrder;
    AmendAlgoOrder amendOkxFuturesAlgoOrder;
  };
  // The order service registered at the time of each call; without one the
  // lists read empty and every request fails.
  static Ports orderServicePorts();
  // The given order service's lists and requests; it must outlive the ports.
  static Ports portsOf(OrderService& service);

  static constexpr const char* kGroupPrefix = "jv_otsl_";

  // "LONG" gives "BUY", "SHORT" "SELL"; any other position side (empty,
  // "BOTH", a net mode) the trimmed, upper-cased side.
  static QString resolvePositionKeySide(const QString& positionSide, const QString& side);
  // Leg tests by type, plan type, the "_tp"/"_sl" client id suffix and
  // finally by which price the row carries; used for every exchange.
  static bool isBinanceTpAlgoOrder(const Value& row);
  static bool isBinanceSlAlgoOrder(const Value& row);
  // Whether the account's current Binance futures open orders still list the
  // target: by any shared id, else (an id-less target) by kind and side.
  static bool isBinanceTargetOrderStillOpen(const QString& accountKey, const QString& sideKey, const QString& symbol,
                                            const Value& target, const Ports& ports = orderServicePorts());
  // "algo:", "client:" or "order:" and the id; a row without ids is known by
  // its contents.
  static QString resolveAlgoOrderIdentity(const Value& row);
  // The "jv_otsl_<ms>" group of the legs (take profit first), else a new one.
  static QString resolveBinanceTpSlGroupId(const QString& slClientAlgoId, const QString& tpClientAlgoId);
  // The id without its "_tp"/"_sl" when it is one of our group's legs; else "".
  static QString groupStemOf(const QString& clientAlgoId);
  // Whether an OKX or HTX position row counts its "qty" in contracts: only
  // when it says so ("quantityInContract", HTX's "htxQuantityInContract",
  // or "qtyUnit" "contract"), never guessed from the size. Other exchanges
  // count in base units.
  static bool isPositionQuantityInContracts(const Value& position);

  // Whether a failed cancel's answer says the exchange no longer holds the
  // order (unknown to it, or found cancelled or done by a query). Our own
  // list is never taken as that word: it may simply be stale.
  static bool isCancelFailureForGoneOrder(const OrderResult& cancel);

  struct AlgoLegCancel {
    QString accountKey;
    bool cancelStopLoss = false;
    bool cancelTakeProfit = false;
    QString positionSide;
    QString side;
    QString slAlgoId;
    QString slClientAlgoId;
    bool failOnOpenLeg = false;
    QString symbol;
    QString tpAlgoId;
    QString tpClientAlgoId;
  };
  // The position's named legs, and for a leg without ids the reduce-only
  // orders of its kind and side with their group siblings; one at a time,
  // each alone (never its whole group). A refused cancel of a leg the
  // exchange says is gone is passed over; any other refusal throws with
  // `failOnOpenLeg`, else is logged and skipped.
  static QCoro::Task<void> cancelBinancePositionTpSlOrders(AlgoLegCancel request, Ports ports = orderServicePorts());
  // The same, answering the legs whose cancel was refused while the exchange
  // still holds them (never those it says are gone); with `failOnOpenLeg`
  // the first of them throws instead.
  static QCoro::Task<ValueList> cancelBinancePositionTpSlOrdersLeavingOpen(AlgoLegCancel request,
                                                                          Ports ports = orderServicePorts());

  struct GenericCancel {
    QString accountKey;
    bool cancelStopLoss = false;
    bool cancelTakeProfit = false;
    QString platform;
    QString positionSide;
    QString side;
    QString symbol;
  };
  // The protective or conditional orders of the position's exchange, symbol
  // and side of the wanted kinds; the first refusal throws.
  static QCoro::Task<void> cancelPositionTpSlOrdersGeneric(GenericCancel request, Ports ports = orderServicePorts());

  struct AlgoLegAmend {
    QString accountKey;
    QString algoId;
    QString clientAlgoId;
    bool isTakeProfit = false;
    QString positionSide;
    QString side;
    double newTriggerPrice = 0;
    QString symbol;
  };
  // Moves the position's OKX leg of that kind to the new trigger: by its ids,
  // else the first such order found on the position's side (duplicates
  // cancelled after). False when there was nothing to amend.
  static QCoro::Task<bool> amendOkxPositionTpSlOrderIfPossible(AlgoLegAmend request, Ports ports = orderServicePorts());
};

}  // namespace kw
