#pragma once

#include "exchanges/shared/ws_payload_decoding.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kw {
class WebSocketService;
}

// The pieces of a private socket's login that the exchanges with a
// passphrase (OKX, Bitget) share: the login frame and the awaited reply.
namespace kw::exchange_shared {

// {"op": "login", "args": [{"apiKey", "passphrase", "timestamp", "sign"}]}
// as the JSON text sent. It carries the credentials in clear: it goes to
// the socket and nowhere else.
QString passphraseLoginFrame(const SecretText& apiKey, const SecretText& passphrase, const QString& timestamp,
                             const QString& sign);

// What a frame sent on a socket heard back: the first decoded message the
// caller's test took, or the socket's close; neither when the wait ran out.
struct WsReplyOutcome {
  bool noStream = false;  // the key has no socket: nothing was sent
  bool closed = false;
  std::optional<Value> reply;
};

// Listens on the socket of wsKey, then sends the frame and waits up to
// waitMs (on the injected scheduler) for a message isReply accepts. A
// socket error ends nothing: the wait runs out or the close comes. Frames
// are read with `decode` (decodeWsPayload unless given).
using WsFrameDecoder = std::function<WsPayload(const WebSocketFrame&)>;
QCoro::Task<WsReplyOutcome> sendAndAwaitReply(WebSocketService& sockets, QString wsKey, Value frame,
                                              std::function<bool(const Value&)> isReply, qint64 waitMs,
                                              WsFrameDecoder decode = {});

}  // namespace kw::exchange_shared
