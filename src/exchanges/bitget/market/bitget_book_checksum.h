#pragma once

#include "common/models/depth_payload.h"
#include "foundation/value.h"

#include <QString>

#include <string>
#include <unordered_map>
#include <vector>

namespace kw::market_frames {

// Bitget's "books" channel proves each push by its "checksum": the CRC32,
// as a signed 32-bit integer, of the book after the push, its top 25 levels
// joined as "bid1price:bid1amount:ask1price:ask1amount:bid2...", the side
// with more levels going on alone, in the exchange's own texts. The book the
// hub hands on keeps numbers only, so this keeps the texts: per channel
// (instType and instId) a book of price text and amount text per side that
// a snapshot replaces and an update merges into, an amount of 0 removing the
// price, as the numeric book does.
//
// An update whose book does not match its checksum, and every update after
// it up to the next snapshot, reads as a gap: its previousUpdateId (0) names
// no push a book had, so the subscriber takes a fresh book. An update that
// matches follows on from the push before it. Nothing is judged for a
// checksum of 0 or none (Bitget's fixed-depth books send 0), before the
// channel's first snapshot, or after a snapshot that does not match its own
// checksum or whose levels are no texts: there the check cannot be trusted,
// and a gap on every push would only resubscribe without end.
class BitgetBookChecksum {
 public:
  static constexpr int kCheckedLevels = 25;

  // `depth` is the book rule's reading of the decoded `frame`; anything but
  // a Bitget "books" push is left alone. Never throws.
  void check(const Value& frame, DepthPayload& depth);
  void clear() { books_.clear(); }

 private:
  struct Level {
    double price = 0;
    QString priceText;
    QString amountText;
  };
  enum class State { checked, unchecked, broken };
  struct Book {
    std::vector<Level> bids, asks;
    State state = State::unchecked;
    qint64 lastUpdateId = 0;
  };

  // Merges a side's ["price", "amount"] rows; false when one is no texts.
  static bool merge(std::vector<Level>& side, const Value& rows, bool bids);
  bool matches(const Book& book, qint32 checksum);

  std::unordered_map<QString, Book, QStringHasher, QStringEqual> books_;
  // The joined texts, kept between pushes so that joining allocates nothing.
  std::string joined_;
};

}  // namespace kw::market_frames
