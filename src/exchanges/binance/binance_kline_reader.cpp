#include "exchanges/binance/binance_kline_reader.h"

#include "exchanges/binance/binance_payload_decoding.h"
#include "foundation/json_reader.h"
#include "foundation/number_format.h"

#include <QStringDecoder>

#include <boost/json/basic_parser_impl.hpp>

#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <string_view>

namespace kw::binance {

std::optional<std::vector<KLineEntity>> candlesFromRows(const ValueList& rows, QString& failure) {
  std::vector<KLineEntity> candles;
  candles.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Value& row = rows[i];
    if (!row.isList()) {
      failure = QStringLiteral("row %1 is not an array").arg(i);
      return std::nullopt;
    }
    const ValueList& cells = row.asList();
    if (cells.empty() || !cells[0].isInt()) {
      failure = QStringLiteral("row %1 has no integer open time").arg(i);
      return std::nullopt;
    }
    const auto cell = [&](size_t at) { return at < cells.size() ? parseDouble(cells[at]).value_or(0.0) : 0.0; };
    KLineEntity candle;
    candle.timestamp = cells[0].toInt();
    candle.open = cell(1);
    candle.high = cell(2);
    candle.low = cell(3);
    candle.close = cell(4);
    candle.volume = cell(5);
    candles.push_back(candle);
  }
  return candles;
}

namespace {

namespace bj = boost::json;

// The cells a candle takes: the open time, then open, high, low, close and
// volume. Later cells are skipped whatever they hold.
constexpr int kReadCells = 6;

// Fills the candles from the parser's events. Each event outside the plain
// form ends the parse, and the answer goes to the tree.
class CandleHandler {
 public:
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  explicit CandleHandler(std::size_t expectedRows) { candles_.reserve(expectedRows); }

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }

  bool on_array_begin(bj::error_code& ec) {
    if (skipped_ > 0 || (depth_ == kRowDepth && cell_ >= kReadCells)) return enterSkipped();
    if (depth_ == kRowDepth) return giveUp(ec);
    if (++depth_ == kRowDepth) {
      cell_ = 0;
      candle_ = {};
    }
    return true;
  }
  bool on_array_end(std::size_t, bj::error_code& ec) {
    if (skipped_ > 0) return leaveSkipped();
    if (depth_ == kRowDepth) {
      if (cell_ == 0) return giveUp(ec);  // no open time
      candles_.push_back(candle_);
    }
    --depth_;
    return true;
  }
  bool on_object_begin(bj::error_code& ec) {
    if (skipped_ > 0 || (depth_ == kRowDepth && cell_ >= kReadCells)) return enterSkipped();
    return giveUp(ec);  // an error object, a row or a price that is an object
  }
  bool on_object_end(std::size_t, bj::error_code&) { return leaveSkipped(); }

  bool on_key_part(bj::string_view, std::size_t, bj::error_code&) { return true; }
  bool on_key(bj::string_view, std::size_t, bj::error_code&) { return true; }

  bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
    if (readsCell()) text_.append(s.data(), s.size());
    return true;
  }
  bool on_string(bj::string_view s, std::size_t, bj::error_code& ec) {
    if (skipped_ > 0) return true;
    if (depth_ != kRowDepth || cell_ == 0) return giveUp(ec);
    if (cell_ < kReadCells) {
      std::string_view whole(s.data(), s.size());
      if (!text_.empty()) {
        text_.append(s.data(), s.size());
        whole = text_;
      }
      price() = textNumber(whole);
      text_.clear();
    }
    ++cell_;
    return true;
  }

  bool on_number_part(bj::string_view s, bj::error_code&) {
    if (readsCell()) number_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, bj::string_view, bj::error_code& ec) {
    number_.clear();
    return integer(i, ec);
  }
  bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code& ec) {
    number_.clear();
    if (skipped_ > 0 || (depth_ == kRowDepth && cell_ >= kReadCells)) return skipCell();
    // Wider ones are the tree's big integers.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return giveUp(ec);
    return integer(static_cast<qint64>(u), ec);
  }
  // Read again from the text, as the tree does; an integer beyond the
  // 64-bit range comes here too and stays the tree's.
  bool on_double(double, bj::string_view s, bj::error_code& ec) {
    if (skipped_ > 0 || (depth_ == kRowDepth && cell_ >= kReadCells)) return skipCell();
    std::string_view whole(s.data(), s.size());
    if (!number_.empty()) {
      number_.append(s.data(), s.size());
      whole = number_;
    }
    double real = 0.0;
    const bool read = depth_ == kRowDepth && cell_ > 0 && whole.find_first_of(".eE") != std::string_view::npos &&
                      num::readDecimalAscii(whole, real);
    number_.clear();
    if (!read) return giveUp(ec);
    price() = real;
    ++cell_;
    return true;
  }

  // true, false and null read as 0 where a price stands.
  bool on_bool(bool, bj::error_code& ec) { return zeroCell(ec); }
  bool on_null(bj::error_code& ec) { return zeroCell(ec); }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

  std::vector<KLineEntity> take() { return std::move(candles_); }

 private:
  static constexpr int kRowDepth = 2;

  bool giveUp(bj::error_code& ec) {
    ec = bj::error::extra_data;
    return false;
  }
  bool readsCell() const { return skipped_ == 0 && depth_ == kRowDepth && cell_ > 0 && cell_ < kReadCells; }
  bool enterSkipped() {
    ++skipped_;
    return true;
  }
  bool leaveSkipped() {
    if (--skipped_ == 0) ++cell_;
    return true;
  }
  bool skipCell() {
    if (skipped_ == 0) ++cell_;
    return true;
  }
  double& price() {
    switch (cell_) {
      case 1: return candle_.open;
      case 2: return candle_.high;
      case 3: return candle_.low;
      case 4: return candle_.close;
      default: return candle_.volume;
    }
  }

  bool integer(qint64 i, bj::error_code& ec) {
    if (skipped_ > 0 || (depth_ == kRowDepth && cell_ >= kReadCells)) return skipCell();
    if (depth_ != kRowDepth) return giveUp(ec);
    if (cell_ == 0) candle_.timestamp = i;
    else price() = static_cast<double>(i);
    ++cell_;
    return true;
  }
  bool zeroCell(bj::error_code& ec) {
    if (skipped_ > 0 || (depth_ == kRowDepth && cell_ >= kReadCells)) return skipCell();
    if (depth_ != kRowDepth || cell_ == 0) return giveUp(ec);
    price() = 0.0;
    ++cell_;
    return true;
  }

  // A price text as the tree's reader of numbers takes it: the plain
  // decimal form at once, anything else (blanks, "+", "NaN", "n/a") through
  // the same text reader the tree uses.
  static double textNumber(std::string_view utf8) {
    double plain = 0.0;
    if (num::readDecimalAscii(utf8, plain)) return plain;
    // The JSON reader keeps a leading byte order mark as text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    return num::tryParseDouble(text).value_or(0.0);
  }

  std::vector<KLineEntity> candles_;
  KLineEntity candle_;
  int depth_ = 0;      // 1 in the answer's array, 2 in a row
  int cell_ = 0;       // the row's cell being read
  int skipped_ = 0;    // levels open inside a skipped cell
  std::string text_;   // a string's pieces before its end
  std::string number_;
};

// Rows of the exchange's form take about 150 bytes.
constexpr qsizetype kBytesPerRow = 128;

}  // namespace

std::optional<std::vector<KLineEntity>> readPlainCandles(QByteArrayView utf8) {
  try {
    bj::parse_options options;
    options.max_depth = json::kMaxDepth;
    bj::basic_parser<CandleHandler> parser(options, static_cast<std::size_t>(utf8.size() / kBytesPerRow));
    bj::error_code ec;
    const std::size_t size = static_cast<std::size_t>(utf8.size());
    const char* data = utf8.data() ? utf8.data() : "";
    const std::size_t used = parser.write_some(false, data, size, ec);
    if (ec || used != size) return std::nullopt;
    return parser.handler().take();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kw::binance
