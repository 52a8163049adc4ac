#pragma once

#include "foundation/value.h"
#include "services/transport/web_socket_frame.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

// How the user-data sessions read pushed frames: decoding, the HTX
// heartbeats, and the tests that decide which fast sync a frame starts. All
// take the decoded frame (null when it did not decode) and never throw; a
// value of the wrong shape reads as "no".
class AccountUserEvents {
 public:
  // Text or UTF-8 bytes parsed as JSON; none when that fails.
  static std::optional<Value> decodeWsPayload(const WebSocketFrame& frame);
  // The same, bytes gunzipped first when they are gzip.
  static std::optional<Value> decodeHtxWsPayload(const WebSocketFrame& frame);

  // The HTX heartbeat answer to a ping ({"ping"}, {"op": "ping"},
  // {"action": "ping"}), or none for any other frame.
  static std::optional<Value> htxHeartbeatReply(const Value& decoded, qint64 nowMs);

  // The map itself, or its "event" map where the exchange wraps it; none
  // for a non-map.
  static std::optional<Value> binanceUserEventPayload(const Value& decoded);
  static bool isBinanceSpotOrderPayload(const Value& decoded);
  static bool isBinanceBalanceAffectingPayload(const Value& decoded, bool isFutures);
  // An expiry naming another listen key than the session's does not count.
  static bool isBinanceListenKeyExpiredEvent(const Value& decoded, const QString& sessionListenKey);
  // The sum of "up" over the positions of an ACCOUNT_UPDATE; none for any
  // other frame.
  static std::optional<double> parseBinanceFuturesFloatingPnl(const Value& decoded);

  static bool isOkxSpotOrderPayload(const Value& decoded);
  static bool isBitgetSpotOrderPayload(const Value& decoded);
  static bool isBybitSpotOrderOrExecPayload(const Value& decoded);
  static bool isHtxSpotOrderOrTradePayload(const Value& decoded);

  static std::vector<Value> extractBitgetSpotOrderRows(const Value& decoded);
  static bool isBitgetSpotOpenLikeStatus(const Value& row);
  // Whether the order service's spot open orders hold the row for the
  // account: by id, client id, or for a local amend not yet confirmed (and
  // for rows without ids) by symbol, side, type, price and size.
  static bool existsBitgetSpotOpenOrderRecord(const QString& accountKey, const Value& row,
                                              const std::vector<Value>& openOrders);
  // A Bitget spot order frame with an open row the order service lacks.
  static bool hasMissingBitgetSpotOpenOrder(const QString& accountKey, const Value& decoded,
                                            const std::vector<Value>& openOrders);
};

}  // namespace kw
