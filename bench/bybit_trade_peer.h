#pragma once
// Bybit's trade socket "/v5/trade" on a thread of its own, as the adapters
// meet it: logins accepted, pings answered, and every "order.create" noted
// on its arrival and answered after that.
#include "order_socket_peer.h"
#include "support/bare_websocket_peer.h"

#include <atomic>

namespace kw::bench {

class BybitTradePeerThread : public TextFramePeerThread {
 public:
  BybitTradePeerThread() : TextFramePeerThread(QStringLiteral("/v5/trade")) {}
  std::atomic<int> logins{0};

 protected:
  void answer(kw::test::BareWebSocketPeer& peer, const QByteArray& text) override {
    if (text.contains(R"("op":"order.create")")) {
      noteArrival();
      peer.sendText(R"({"reqId":")" + quotedFieldOf(text, "reqId") +
                    R"(","retCode":0,"retMsg":"OK","op":"order.create","data":{"orderId":"1","orderLinkId":"b"},)"
                    R"("retExtInfo":{},"header":{},"connId":"b1"})");
    } else if (text.contains(R"("op":"auth")")) {
      logins.fetch_add(1);
      peer.sendText(R"({"retCode":0,"retMsg":"OK","op":"auth","connId":"b1"})");
    } else if (text.contains(R"("op":"ping")")) {
      peer.sendText(R"({"retCode":0,"retMsg":"OK","op":"pong","connId":"b1"})");
    }
  }
};

}  // namespace kw::bench
