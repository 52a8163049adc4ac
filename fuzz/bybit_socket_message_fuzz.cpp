// Feeds arbitrary frames to what reads Bybit's private and trade sockets:
// the account's pushes (orders, positions, fills, wallet) written into a
// fresh order service by the Bybit service, the wallet pushes' balance
// rows, and the trade and auth replies (the echoed id, success, the
// message, the refusal of an operation, the spot and futures adapters'
// reply rules). A malformed frame must change nothing and never throw.
//
// The first byte chooses the reader (bit 0: pushes or replies), the stream
// (bit 1: futures or spot) and the frame form (bit 2: text or bytes); the
// rest is the frame.
#include "exchanges/bybit/account/bybit_account_readers.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/futures/bybit_futures_adapter.h"
#include "exchanges/bybit/futures/bybit_value_readers.h"
#include "exchanges/bybit/signing/bybit_ws_auth.h"
#include "exchanges/bybit/spot/bybit_spot_adapter.h"
#include "exchanges/bybit/spot/bybit_spot_order_frame.h"
#include "exchanges/bybit/user_streams/bybit_trade_socket.h"
#include "services/order/order_service.h"
#include "services/transport/web_socket_service.h"
#include "foundation/scheduler.h"
#include "fuzz_support.h"

namespace {

using namespace kw;

const QString kAccount = QStringLiteral("id:1");

ByBitService& bybitService() {
  static ByBitService instance;
  return instance;
}

WebSocketService& sockets() {
  static WebSocketService instance;
  return instance;
}

BybitSpotAdapter& spotAdapter() {
  static BybitSpotAdapter adapter(sockets());
  return adapter;
}

BybitFuturesAdapter& futuresAdapter() {
  static BybitFuturesAdapter adapter(sockets());
  return adapter;
}

void readReply(const Value& reply, const OrderWsAdapterBase& adapter) {
  (void)adapter.extractResponseId(reply);
  (void)adapter.isSuccess(reply);
  (void)adapter.extractMessage(reply);
}

void readReplies(const WebSocketFrame& frame) {
  const bybit::WsPayload payload = bybit::decodeWsPayload(frame);
  const Value* reply = std::get_if<Value>(&payload);
  if (!reply) return;
  (void)bybit::tradeReplyId(*reply);
  (void)bybit::isTradeReplySuccess(*reply);
  (void)bybit::tradeReplyMessage(*reply);
  (void)bybit::refusesTradeOperation(*reply);
  (void)bybit::spotReplyMessage(*reply);
  (void)bybit::spotRetCode(*reply);
  (void)bybit::isWsAuthReply(*reply);
  (void)bybit::isWsAuthSuccess(*reply);
  (void)bybit::isWsAuthParamsError(*reply);
  readReply(*reply, spotAdapter());
  readReply(*reply, futuresAdapter());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];
  const bool futures = choice & 2;
  const QByteArray bytes = kw::fuzz::bytesOf(data + 1, size - 1).toByteArray();
  const WebSocketFrame frame = (choice & 4) ? WebSocketFrame(bytes) : WebSocketFrame(QString::fromUtf8(bytes));
  kw::ScopedManualTime time;
  if (choice & 1) {
    readReplies(frame);
    return 0;
  }
  const bybit::WsPayload payload = bybit::decodeWsPayload(frame);
  if (const Value* message = std::get_if<Value>(&payload)) (void)bybit::readWalletMessage(*message);
  (void)bybitService().parseUserBalanceList(frame);
  OrderService orders;
  bybitService().handleUserWsEvent(orders, kAccount, frame, futures);
  // A fill without a position push asks for positions after a few waits;
  // they run out here, while the order service they write to still lives.
  qint64 waits = 0;
  for (const qint64 wait : ByBitService::kPositionFallbackWaitsMs) waits += wait;
  time->advance(waits);
  return 0;
}
