#include "exchanges/bitget/market/bitget_book_checksum.h"

#include "common/models/depth_book_model.h"
#include "foundation/number_format.h"
#include "services/market_data/market_frame_rules.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kw::market_frames {
namespace {

// The push's checksum; none when it gives none to go by.
std::optional<qint32> checksumOf(const Value& book) {
  const std::optional<qint64> given = readInteger(book.value(QStringLiteral("checksum")));
  if (!given || *given == 0) return std::nullopt;
  return static_cast<qint32>(*given);
}

void append(std::string& out, const QString& text) {
  for (const QChar c : text) out.push_back(static_cast<char>(c.unicode()));
}

}  // namespace

bool BitgetBookChecksum::merge(std::vector<Level>& side, const Value& rows, bool bids) {
  if (!rows.isList()) return true;
  const auto better = [bids](const Level& level, double price) {
    return bids ? level.price > price : level.price < price;
  };
  for (const Value& row : rows.asList()) {
    // The rows the book rule skips are skipped here too.
    if (!row.isList() || row.size() < 2) continue;
    const ValueList& texts = row.asList();
    const Value& priceText = texts[0];
    const Value& amountText = texts[1];
    if (!priceText.isString() || !amountText.isString()) return false;
    const std::optional<double> price = num::tryParseDouble(priceText.stringRef());
    const std::optional<double> amount = num::tryParseDouble(amountText.stringRef());
    if (!price || !amount || !std::isfinite(*price) || !std::isfinite(*amount)) return false;
    const auto at = std::lower_bound(side.begin(), side.end(), *price, better);
    const bool known = at != side.end() && at->price == *price;
    if (*amount == 0) {
      if (known) side.erase(at);
    } else if (known) {
      // The latest texts are the ones the exchange joins.
      at->priceText = priceText.stringRef();
      at->amountText = amountText.stringRef();
    } else {
      side.insert(at, Level{*price, priceText.stringRef(), amountText.stringRef()});
    }
  }
  // Kept as deep as the numeric book keeps its sides.
  if (side.size() > size_t(DepthBookModel::kMaxDeltaLevels)) side.resize(DepthBookModel::kMaxDeltaLevels);
  return true;
}

bool BitgetBookChecksum::matches(const Book& book, qint32 checksum) {
  joined_.clear();
  const auto add = [this](const Level& level) {
    if (!joined_.empty()) joined_.push_back(':');
    append(joined_, level.priceText);
    joined_.push_back(':');
    append(joined_, level.amountText);
  };
  for (size_t i = 0; i < size_t(kCheckedLevels); ++i) {
    if (i < book.bids.size()) add(book.bids[i]);
    if (i < book.asks.size()) add(book.asks[i]);
  }
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(joined_.data()), uInt(joined_.size()));
  return static_cast<qint32>(static_cast<quint32>(crc)) == checksum;
}

void BitgetBookChecksum::check(const Value& frame, DepthPayload& depth) {
  if (depth.sequence != DepthUpdateSequence::bitget) return;
  const Value arg = frame.value(QStringLiteral("arg"));
  // books1, books5 and books15 push their whole depth every time.
  if (!arg.isMap() || arg.value(QStringLiteral("channel")).stringRef() != QStringLiteral("books")) return;
  const Value data = frame.value(QStringLiteral("data"));
  if (!data.isList() || data.size() == 0) return;
  const Value pushed = data.asList().front();
  if (!pushed.isMap()) return;
  const QString key =
      arg.value(QStringLiteral("instType")).stringRef() + u'\x1f' + arg.value(QStringLiteral("instId")).stringRef();
  const Value bids = pushed.value(QStringLiteral("bids"));
  const Value asks = pushed.value(QStringLiteral("asks"));
  if (depth.snapshot) {
    Book& book = books_[key];
    book.bids.clear();
    book.asks.clear();
    const bool readable = merge(book.bids, bids, true) && merge(book.asks, asks, false);
    const std::optional<qint32> checksum = checksumOf(pushed);
    book.state = readable && (!checksum || matches(book, *checksum)) ? State::checked : State::unchecked;
    book.lastUpdateId = depth.updateId;
    return;
  }
  const auto it = books_.find(key);
  if (it == books_.end()) return;
  Book& book = it->second;
  if (book.state == State::unchecked) return;
  if (book.state == State::checked) {
    if (!merge(book.bids, bids, true) || !merge(book.asks, asks, false)) {
      book.state = State::unchecked;
      return;
    }
    const std::optional<qint32> checksum = checksumOf(pushed);
    if (!checksum || matches(book, *checksum)) {
      depth.previousUpdateId = book.lastUpdateId;
      book.lastUpdateId = depth.updateId;
      return;
    }
    book.state = State::broken;
  }
  depth.previousUpdateId = 0;
}

}  // namespace kw::market_frames
