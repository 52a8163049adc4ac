// Feeds arbitrary frames to what reads Bitget's private socket: the
// account's spot and futures pushes (orders, plan orders, positions)
// written by the Bitget service into the registry's order service (fresh
// for each frame), the futures pushes' handler beside it, the balance
// pushes' rows, and the login and order replies (the login's outcome, the
// futures adapter's reply rules). A malformed frame must change nothing and
// never throw.
//
// The first byte chooses the reader (bit 0: pushes or replies), the stream
// (bit 1: futures or spot) and the frame form (bit 2: text or bytes); the
// rest is the frame.
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/account/bitget_account_readers.h"
#include "exchanges/bitget/signing/bitget_ws_login.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "exchanges/bitget/futures/bitget_futures_pushes.h"
#include "exchanges/shared/ws_payload_decoding.h"
#include "services/order/order_service.h"
#include "services/transport/web_socket_service.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "fuzz_support.h"

namespace {

using namespace kw;

const QString kAccount = QStringLiteral("id:1");

BitGetService& bitgetService() {
  static BitGetService instance;
  return instance;
}

WebSocketService& sockets() {
  static WebSocketService instance;
  return instance;
}

BitgetFuturesAdapter& futuresAdapter() {
  static BitgetFuturesAdapter adapter(sockets());
  return adapter;
}

void readReply(const Value& reply) {
  (void)bitget::isWsLoginReply(reply);
  (void)bitget::isWsLoginSuccess(reply);
  (void)futuresAdapter().extractResponseId(reply);
  (void)futuresAdapter().isSuccess(reply);
  (void)futuresAdapter().extractMessage(reply);
  (void)BitGetService::normalizeWsPayload(reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];
  const bool futures = choice & 2;
  const QByteArray bytes = kw::fuzz::bytesOf(data + 1, size - 1).toByteArray();
  const WebSocketFrame frame = (choice & 4) ? WebSocketFrame(bytes) : WebSocketFrame(QString::fromUtf8(bytes));
  kw::ScopedManualTime time;
  const exchange_shared::WsPayload payload = exchange_shared::decodeWsPayload(frame);
  const Value* message = std::get_if<Value>(&payload);
  if (choice & 1) {
    if (message) readReply(*message);
    return 0;
  }
  (void)bitgetService().parseUserBalanceList(frame);
  if (message) (void)bitget::readBalanceMessage(*message);
  ServiceRegistry& registry = ServiceRegistry::instance();
  OrderService& orders = registry.put(std::make_unique<OrderService>());
  bitgetService().handleUserWsEvent(kAccount, frame, futures);
  if (message) bitget::handleFuturesPush(kAccount, *message, orders);
  time->runPending();
  registry.remove<OrderService>();
  return 0;
}
