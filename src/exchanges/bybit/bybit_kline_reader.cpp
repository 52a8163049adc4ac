#include "exchanges/bybit/bybit_kline_reader.h"

#include "foundation/json_reader.h"
#include "foundation/number_format.h"

#include <QString>

#include <boost/json/basic_parser_impl.hpp>

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <string_view>

namespace kw::bybit {

namespace {

namespace bj = boost::json;

// The cells a candle takes: the open time, then open, high, low, close and
// volume; later cells are counted and skipped.
constexpr int kReadCells = 6;

// Where the parser stands: depth 1 is the answer object, 2 the "result"
// object, 3 its "list", 4 a row. Anything outside that road is skipped
// whole; anything inside a row other than a text or a number ends the
// parse, and the answer goes to the tree.
class CandleHandler {
 public:
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  explicit CandleHandler(std::size_t expectedRows) { candles_.reserve(expectedRows); }

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }

  bool on_object_begin(bj::error_code& ec) {
    if (skipped_ > 0) return enter();
    if (depth_ == 0) return descend();
    if (depth_ == 1 && key_ == "result") return descend();
    if (depth_ == 4 && cell_ >= kReadCells) return enter();  // a later cell
    if (depth_ >= 3) return giveUp(ec);                      // a row that is an object, or a candle cell that is one
    return enter();
  }
  bool on_object_end(std::size_t, bj::error_code&) { return leave(); }

  bool on_array_begin(bj::error_code& ec) {
    if (skipped_ > 0) return enter();
    if (depth_ == 2 && key_ == "list") {
      sawList_ = true;
      return descend();
    }
    if (depth_ == 3) {
      cell_ = 0;
      openTime_.reset();
      candle_ = {};
      return descend();
    }
    if (depth_ == 4) return cell_ >= kReadCells ? enter() : giveUp(ec);  // a later cell, or a candle cell
    if (depth_ == 0) return giveUp(ec);                                  // not the envelope
    return enter();
  }
  bool on_array_end(std::size_t, bj::error_code&) {
    if (skipped_ > 0) return leave();
    if (depth_ == 4 && cell_ >= kReadCells && openTime_ && *openTime_ > 0) {
      candle_.timestamp = *openTime_;
      candles_.push_back(candle_);
    }
    --depth_;
    return true;
  }

  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    if (skipped_ == 0) keyText_.append(s.data(), s.size());
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
    if (skipped_ > 0) return true;
    keyText_.append(s.data(), s.size());
    key_ = keyText_;
    keyText_.clear();
    return true;
  }

  bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
    if (skipped_ == 0) text_.append(s.data(), s.size());
    return true;
  }
  bool on_string(bj::string_view s, std::size_t, bj::error_code& ec) {
    if (skipped_ > 0) return true;
    std::string_view whole(s.data(), s.size());
    if (!text_.empty()) {
      text_.append(s.data(), s.size());
      whole = text_;
    }
    const TextDone done{text_};
    if (depth_ == 1 && key_ == "retCode") return code(whole == "0", ec);
    if (depth_ == 3) return giveUp(ec);  // a row that is a text
    if (depth_ != 4) return true;
    if (cell_ == 0)
      openTime_ = integerText(whole);
    else if (cell_ < kReadCells)
      price() = textNumber(whole);
    ++cell_;
    return true;
  }

  bool on_number_part(bj::string_view s, bj::error_code&) {
    if (skipped_ == 0) number_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, bj::string_view, bj::error_code& ec) {
    number_.clear();
    return integer(i, ec);
  }
  bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code& ec) {
    number_.clear();
    // Wider ones are the tree's big integers.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return inRoad() ? giveUp(ec) : true;
    return integer(static_cast<qint64>(u), ec);
  }
  bool on_double(double d, bj::string_view s, bj::error_code& ec) {
    if (skipped_ > 0) return true;
    std::string whole = std::move(number_);
    whole.append(s.data(), s.size());
    number_.clear();
    if (depth_ == 1 && key_ == "retCode") return code(d == 0, ec);
    if (depth_ == 3) return giveUp(ec);
    if (depth_ != 4) return true;
    double real = 0.0;
    // Read again from the text, as the tree does.
    if (!num::readDecimalAscii(whole, real)) return giveUp(ec);
    if (cell_ == 0)
      openTime_ = static_cast<qint64>(real);
    else if (cell_ < kReadCells)
      price() = real;
    ++cell_;
    return true;
  }

  // true, false and null read as 0 where a price stands; as an open time
  // they drop the row.
  bool on_bool(bool, bj::error_code& ec) { return zero(ec); }
  bool on_null(bj::error_code& ec) { return zero(ec); }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

  bool complete() const { return codeOk_ && sawList_; }
  std::vector<KLineEntity> take() { return std::move(candles_); }

 private:
  bool giveUp(bj::error_code& ec) {
    ec = bj::error::extra_data;
    return false;
  }
  bool inRoad() const { return skipped_ == 0 && depth_ >= 3; }
  bool descend() {
    ++depth_;
    key_.clear();
    return true;
  }
  bool enter() {
    ++skipped_;
    return true;
  }
  bool leave() {
    if (skipped_ > 0) {
      if (--skipped_ == 0 && depth_ == 4) ++cell_;
      return true;
    }
    --depth_;
    return true;
  }
  bool code(bool ok, bj::error_code& ec) {
    if (!ok) return giveUp(ec);  // a refusal: the tree reads its message
    codeOk_ = true;
    return true;
  }
  double& price() {
    switch (cell_) {
      case 1:
        return candle_.open;
      case 2:
        return candle_.high;
      case 3:
        return candle_.low;
      case 4:
        return candle_.close;
      default:
        return candle_.volume;
    }
  }
  bool integer(qint64 i, bj::error_code& ec) {
    if (skipped_ > 0) return true;
    if (depth_ == 1 && key_ == "retCode") return code(i == 0, ec);
    if (depth_ == 3) return giveUp(ec);
    if (depth_ != 4) return true;
    if (cell_ == 0)
      openTime_ = i;
    else if (cell_ < kReadCells)
      price() = static_cast<double>(i);
    ++cell_;
    return true;
  }
  bool zero(bj::error_code& ec) {
    if (skipped_ > 0) return true;
    if (depth_ == 1 && key_ == "retCode") return giveUp(ec);
    if (depth_ == 3) return giveUp(ec);
    if (depth_ != 4) return true;
    if (cell_ > 0 && cell_ < kReadCells) price() = 0.0;
    ++cell_;
    return true;
  }

  // An open time text as the lenient integer reader takes it: digits with
  // an optional sign; anything else through the same reader the tree uses.
  static std::optional<qint64> integerText(std::string_view utf8) {
    bool ok = false;
    const qint64 value = QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
  }
  // A price text: the plain decimal form at once, anything else through
  // the text reader the tree's lenient reader uses (0 when it reads none).
  static double textNumber(std::string_view utf8) {
    double plain = 0.0;
    if (num::readDecimalAscii(utf8, plain)) return plain;
    const double read =
        num::tryParseDouble(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))).value_or(0.0);
    return std::isfinite(read) ? read : 0.0;
  }

  // Clears a string's pieces once its value is read.
  struct TextDone {
    std::string& text;
    ~TextDone() { text.clear(); }
  };

  std::vector<KLineEntity> candles_;
  KLineEntity candle_;
  std::optional<qint64> openTime_;
  int depth_ = 0;
  int cell_ = 0;
  int skipped_ = 0;
  bool codeOk_ = false;
  bool sawList_ = false;
  std::string key_;
  std::string keyText_;
  std::string text_;
  std::string number_;
};

// A row of Bybit's form takes about 90 bytes.
constexpr qsizetype kBytesPerRow = 96;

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
    if (ec || used != size || !parser.handler().complete()) return std::nullopt;
    return parser.handler().take();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kw::bybit
