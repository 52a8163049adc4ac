// Feeds arbitrary frames to what reads HTX's private and trade sockets: the
// account's spot and swap pushes (orders, fills, positions) written by the
// HTX service into a fresh order service, the balance pushes' rows, and
// the spot and swap trade sockets' replies (the echoed cid, the auth
// answer, the ping's answer, success, the message). A malformed frame must
// change nothing and never throw.
//
// The first byte chooses the reader (bit 0: pushes or replies), the stream
// (bit 1: swap or spot), the frame form (bit 2: text or bytes) and whether
// the bytes are sent gzip-framed as HTX sends them (bit 3); the rest is the
// frame.
#include "exchanges/htx/account/htx_balance_readers.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/spot/htx_spot_trade_socket.h"
#include "exchanges/htx/spot/htx_spot_ws_rows.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/futures/htx_swap_trade_socket.h"
#include "services/order/order_service.h"
#include "foundation/gzip.h"
#include "foundation/scheduler.h"
#include "fuzz_support.h"

namespace {

using namespace kw;

const QString kAccount = QStringLiteral("id:1");

HtxService& htxService() {
  static HtxService instance;
  return instance;
}

void readReply(const WebSocketFrame& frame) {
  const Value reply = htx::decodeTradeFrame(frame);
  (void)htx::extractSpotOrderWsCid(reply);
  (void)htx::isSpotAuthAnswer(reply);
  (void)htx::isSpotAuthAccepted(reply);
  (void)htx::spotPingAnswer(reply, 1700000000000);
  (void)htx::isSpotOrderWsSuccess(reply);
  (void)htx::isSpotOpNotOffered(reply);
  (void)htx::extractSpotOrderWsMessage(reply);
  (void)htx::extractOrderWsCid(reply);
  (void)htx::isOrderWsAckForRequest(reply, QStringLiteral("kw1"));
  (void)htx::pingAnswer(reply, 1700000000000);
  (void)htx::isAuthAnswer(reply);
  (void)htx::isAuthAccepted(reply);
  (void)htx::isOrderWsSuccess(reply);
  (void)htx::isInvalidWsOpError(reply);
  (void)htx::extractOrderWsMessage(reply);
  if (reply.isMap()) (void)htx::parseIntOrNull(reply.value(QStringLiteral("err-code")));
}

void readPush(OrderService& orders, const WebSocketFrame& frame, bool futures) {
  (void)htxService().parseUserBalanceList(frame);
  const exchange_shared::WsPayload payload = htx::decodeWsPayload(frame);
  const Value* message = std::get_if<Value>(&payload);
  if (!message || !message->isMap()) return;
  (void)htx::parseBalanceMessage(*message);
  (void)htx::extractListFromWs(*message);
  for (const Value& row : htx::extractSpotWsList(*message)) {
    (void)htx::mapSpotOrderFromWs(row);
    (void)htx::mapSpotTradeFromWs(row);
  }
  (void)htx::extractOrderWsList(*message);
  (void)htx::extractPositionWsList(*message);
  if (futures) {
    htxService().handleFuturesUserWsEvent(kAccount, orders, *message);
  } else {
    htxService().handleSpotUserWsEvent(kAccount, orders, *message);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];
  QByteArray bytes = kw::fuzz::bytesOf(data + 1, size - 1).toByteArray();
  if (choice & 8) bytes = gzip(bytes);
  const WebSocketFrame frame =
      (choice & (4 | 8)) ? WebSocketFrame(bytes) : WebSocketFrame(QString::fromUtf8(bytes));
  kw::ScopedManualTime time;
  OrderService orders;
  if (choice & 1) {
    readReply(frame);
  } else {
    readPush(orders, frame, choice & 2);
  }
  time->runPending();
  return 0;
}
