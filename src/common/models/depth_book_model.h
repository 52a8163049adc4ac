#pragma once

#include "common/models/depth_level_model.h"
#include "common/models/depth_payload.h"
#include "common/models/depth_update_sequence.h"
#include "foundation/value.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

// An order book, immutable once built. Snapshot lists keep the exchange's
// order until normalizedSorted(); books from applyDelta() are in book order
// (bids highest first, asks lowest first).
struct DepthBookModel {
  // At most this many levels per side survive a delta.
  static constexpr int kMaxDeltaLevels = 300;

  QString symbol;
  std::optional<qint64> lastUpdateId;
  std::vector<DepthLevelModel> bids;
  std::vector<DepthLevelModel> asks;
  // Which numbering lastUpdateId follows (see DepthUpdateSequence).
  DepthUpdateSequence sequence = DepthUpdateSequence::unknown;

  // "bids"/"asks" lists read with DepthLevelModel::fromAny; symbol from
  // "symbol", else the fallback; lastUpdateId from the given key.
  static DepthBookModel fromJson(const Value& map, const QString& fallbackSymbol, const QString& updateIdKey,
                                 DepthUpdateSequence sequence = DepthUpdateSequence::unknown);
  static DepthBookModel fromBinanceJson(const Value& map, const QString& symbol);

  DepthBookModel normalizedSorted() const;
  // {"symbol", "lastUpdateId" (null when absent), "bids", "asks"}.
  Value toJson() const;

  // The book after the update (levels keyed by price at eight decimals, each
  // side capped at the best 300; a snapshot update replaces every level), or
  // the same book when the update is for another symbol or already in the
  // book (depthContinuity). A missed stretch is the caller's to notice.
  DepthBookModel applyDelta(const DepthPayload& delta) const;

  bool operator==(const DepthBookModel&) const = default;
};

// Where an update stands against the book it is to go into, by the
// exchange's continuity rule (only within one known numbering; a full book
// always follows):
// - Binance: "u" not above the book's id is already in; a first id past
//   the book's id + 1 ("pu" past it on futures) missed some;
// - OKX: prevSeqId must be the book's seqId, whatever the seqIds do (a
//   push without changes repeats it, a reset goes back);
// - Bybit, and any other numbering with a previous id: the previous id
//   must be the book's, an id not above the book's is already in;
// - without a previous id, an id not above the book's is already in.
enum class DepthContinuity { follows, alreadyIn, missed };
DepthContinuity depthContinuity(DepthUpdateSequence sequence, std::optional<qint64> lastUpdateId,
                                const DepthPayload& update);

// Reads Binance's REST depth answer: a map, a JSON text of an object, or
// another map. Throws kw::Error("Unsupported response type: ...") otherwise.
DepthBookModel depthBookFromBinanceResponse(const Value& response, const QString& symbol);

}  // namespace kw
