// Feeds arbitrary frames to what reads Binance's spot and futures user-data
// events: the user session's tests and balance reader
// (AccountUserEvents, BinanceService::parseUserBalanceList, the balance
// merge) and the order service's handlers of the order, algo and account
// events (BinanceService::handleUserWsEvent into a fresh order service). A
// malformed event must change nothing and never throw. The order event's
// one-pass reader must give the general mapper's row whenever it reads one.
//
// The first byte chooses the stream (spot or futures) and the frame form
// (text or bytes); the rest is the frame.
#include "services/accounts/account_balance_lists.h"
#include "services/accounts/account_user_events.h"
#include "exchanges/binance/market/binance_payload_decoding.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/user_streams/binance_futures_order_reader.h"
#include "exchanges/binance/user_streams/binance_user_events_futures.h"
#include "services/order/order_service.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "fuzz_support.h"

namespace {

using namespace kw;

const QString kAccount = QStringLiteral("id:1");

BinanceService& binanceService() {
  static BinanceService instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool futures = data[0] & 1;
  const QByteArray bytes = kw::fuzz::bytesOf(data + 1, size - 1).toByteArray();
  const WebSocketFrame frame = (data[0] & 2) ? WebSocketFrame(bytes) : WebSocketFrame(QString::fromUtf8(bytes));
  kw::ScopedManualTime time;

  const Value decoded = AccountUserEvents::decodeWsPayload(frame).value_or(Value());
  (void)AccountUserEvents::binanceUserEventPayload(decoded);
  (void)AccountUserEvents::isBinanceSpotOrderPayload(decoded);
  (void)AccountUserEvents::isBinanceBalanceAffectingPayload(decoded, futures);
  (void)AccountUserEvents::isBinanceListenKeyExpiredEvent(decoded, QStringLiteral("listen-key"));
  (void)AccountUserEvents::parseBinanceFuturesFloatingPnl(decoded);

  if (const std::optional<Value> event = binance::binanceUserEventPayload(frame)) {
    const Value& order = event->get(QStringLiteral("o"));
    if (const std::optional<Value> row = binance::readFuturesOrderRow(order)) {
      if (*row != BinanceFuturesUserEvents::mapOrder(order)) {
        kw::fuzz::fail("the order reader and the mapper disagree", order.debugString());
      }
    }
  }

  ObservableList<Value> accounts;
  accounts.assign({Value::object({{QStringLiteral("id"), 1}, {QStringLiteral("platform"), QStringLiteral("Binance")}})});
  if (const std::optional<ValueList> list = binanceService().parseUserBalanceList(frame)) {
    (void)AccountBalanceLists::mergeBalanceList(accounts, kAccount, Value(*list));
  }

  OrderService orders;
  binanceService().handleUserWsEvent(orders, kAccount, frame, futures);
  time->runPending();
  return 0;
}
