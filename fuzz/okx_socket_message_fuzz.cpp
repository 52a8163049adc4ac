// Feeds arbitrary frames to what reads OKX's private sockets: the account's
// pushes (orders, algo orders, positions, balances) written into a fresh
// order service, the balance pushes' rows, and the trade and login replies
// (the echoed id, acceptance, the operation's answer, the login's outcome,
// the swap adapter's reply rules). A malformed message must change nothing
// and never throw.
//
// The first byte chooses the reader (bit 0: pushes or replies), the stream
// (bit 1: futures or spot) and the frame form (bit 2: text or bytes); the
// rest is the frame.
#include "exchanges/okx/account/okx_account_readers.h"
#include "exchanges/okx/futures/okx_futures_adapter.h"
#include "exchanges/okx/signing/okx_ws_login.h"
#include "exchanges/okx/user_streams/okx_trade_socket.h"
#include "exchanges/okx/user_streams/okx_user_events.h"
#include "exchanges/shared/ws_payload_decoding.h"
#include "services/order/order_service.h"
#include "services/transport/web_socket_service.h"
#include "foundation/scheduler.h"
#include "exchanges/okx/spot/okx_order_rest.h"
#include "fuzz_support.h"

namespace {

using namespace kw;

const QString kAccount = QStringLiteral("id:1");

WebSocketService& sockets() {
  static WebSocketService instance;
  return instance;
}

OkxFuturesAdapter& futuresAdapter() {
  static OkxFuturesAdapter adapter(sockets());
  return adapter;
}

void readPush(OrderService& orders, const Value& message, bool futures) {
  (void)okx::readBalanceMessage(message);
  const Value data = message.value(QStringLiteral("data"));
  if (data.isList()) (void)okx::extractBalanceAndPositionPosData(data.asList());
  okx::handleUserEvent(orders, kAccount, message, futures);
}

void readReply(const Value& reply) {
  (void)okx::tradeReplyId(reply);
  (void)okx::isAcceptedTradeReply(reply);
  {
    exchange_shared::WriteAnswer written;
    written.status = 200;
    written.body = reply;
    (void)okx::readWriteAnswer(written, QStringLiteral("failed"));
  }
  (void)okx::isWsLoginEvent(reply);
  (void)okx::isWsLoginSuccess(reply);
  (void)okx::resolveWsEventMessage(reply);
  (void)futuresAdapter().extractResponseId(reply);
  (void)futuresAdapter().isSuccess(reply);
  (void)futuresAdapter().extractMessage(reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];
  const QByteArray bytes = kw::fuzz::bytesOf(data + 1, size - 1).toByteArray();
  const WebSocketFrame frame = (choice & 4) ? WebSocketFrame(bytes) : WebSocketFrame(QString::fromUtf8(bytes));
  kw::ScopedManualTime time;
  const exchange_shared::WsPayload payload = exchange_shared::decodeWsPayload(frame);
  const Value* message = std::get_if<Value>(&payload);
  if (!message) return 0;
  OrderService orders;
  if (choice & 1) {
    readReply(*message);
  } else {
    readPush(orders, *message, choice & 2);
  }
  time->runPending();
  return 0;
}
