#pragma once

#include "common/models/order_models.h"
#include "common/models/order_stream_updates.h"
#include "foundation/value.h"
#include "services/transport/web_socket_frame.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class EntryTpSlHold;
class OrderPlatformAdapter;

// What a refresh request asks for besides its market.
struct RefreshOptions {
  bool skipOpenOrders = false;       // futures: the current rows stand in
  bool skipPositions = false;        // futures: the current rows stand in
  bool allowEmptyOpenOrders = false;
  bool allowEmptyPositions = false;  // futures only
  bool includeHistory = true;
  bool bypassGlobalLimiter = false;  // runs outside the limit of three
  bool operator==(const RefreshOptions&) const = default;
};

// What the account streams and the exchanges' push decoders hand the order
// service: refreshes, the order connection's warm-up, the private frames,
// the records a push or a submit answer writes and the few reads they need.
// The order service implements it and installs how the streams find it, so
// neither the streams nor the exchanges name the order service.
class UserStreamOrderPort {
 public:
  virtual ~UserStreamOrderPort() = default;

  // Completes when the refresh has run.
  virtual QCoro::Task<void> refreshOrdersForAccount(OrderAccount account, bool isFutures,
                                                    RefreshOptions options = {}) = 0;
  // The key of the order connection the market's adapter opened, or none.
  virtual QCoro::Task<std::optional<QString>> warmupOrderWs(OrderAccount account, OrderMarketType marketType) = 0;
  virtual void ingestUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures,
                                 const QString& platform) = 0;
  // A copy of the spot open-order rows.
  virtual std::vector<Value> spotOpenOrderRows() = 0;

  // Writes one record at once, as the list's one writer writes it.
  virtual void apply(const OrderStreamUpdate& update) = 0;
  // The rows of a list, all accounts', until its next write.
  virtual const std::vector<Value>& rowsOf(OrderRowList list) const = 0;
  // Copies with "platform", "accountKey", "account" and "accountName" set
  // (the account's label, else its key).
  virtual ValueList decorateRows(const ValueList& rows, const QString& accountKey, const QString& platform) const = 0;
  // "marginRatio" of a position row from the account's balance, in place.
  virtual void setEquityMarginRatio(Value& row, const QString& accountKey) const = 0;
  // The symbol's last candle close, else its last price known here.
  virtual std::optional<double> lastCandleClose(const QString& symbol) const = 0;
  // The symbol's candles subscribed once so its positions keep a mark.
  virtual void subscribePositionCandles(const QString& platform, const QString& symbol) = 0;
  // Whether a zero-quantity push may leave the row this terminal inserted
  // after an opening order.
  virtual bool keepsRecentOptimisticPositionOnZero(const QString& accountKey, const std::optional<Value>& row) = 0;
  // The adapter registered for exactly that platform and market, or none.
  virtual std::shared_ptr<OrderPlatformAdapter> registeredAdapter(const QString& platform,
                                                                  OrderMarketType marketType) const = 0;
  // The exchange's hold of the legs its futures entries wait to place (its
  // pushes arm or place them), made on first use; null when the exchange's
  // registration installs none.
  virtual EntryTpSlHold* entryTpSlHold(const QString& platform) = 0;

  // The lookup asked at every call, so a port a reset removed is never held.
  static void install(std::function<UserStreamOrderPort*()> lookup);
  // The port the installed lookup finds now; null without one.
  static UserStreamOrderPort* installed();
};

}  // namespace kw
