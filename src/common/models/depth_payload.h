#pragma once

#include "common/models/depth_update_sequence.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

// One level of a depth update; a quantity of zero or less removes the price.
struct DepthLevel {
  double price = 0.0;
  double qty = 0.0;

  bool operator==(const DepthLevel&) const = default;
};

// One depth update from a market socket.
struct DepthPayload {
  QString symbol;
  // Contract mode of a futures symbol ("USDT", "COIN", ...); absent or empty for spot.
  std::optional<QString> mode;
  // The exchange's final update id, or a timestamp where it numbers its
  // depth messages by time.
  qint64 updateId = 0;
  std::vector<DepthLevel> bids;
  std::vector<DepthLevel> asks;
  // Which numbering updateId follows; unknown skips the order check.
  DepthUpdateSequence sequence = DepthUpdateSequence::unknown;
  // The id of the update this one follows on, where the exchange says it
  // (Binance: "pu", else the first id "U" less one): a book whose id is
  // older has missed what came between.
  std::optional<qint64> previousUpdateId;
  // The exchange marked this a full book (a snapshot) rather than an
  // increment; a snapshot replaces what was kept, an increment merges.
  bool snapshot = false;

  bool operator==(const DepthPayload&) const = default;
};

}  // namespace kw
