#include "exchanges/shared/candle_answer_reader.h"

#include "foundation/json_reader.h"
#include "foundation/number_format.h"

#include <QString>
#include <QStringDecoder>

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <system_error>

namespace kw::exchange_shared {

namespace {

namespace bj = boost::json;

// The cells a candle takes: the open time, then open, high, low, close and
// volume; later cells are counted and skipped.
constexpr int kReadCells = 6;

// The price a row's cell 1 to 5 holds: open, high, low, close, volume.
double& priceOf(KLineEntity& candle, int cell) {
  switch (cell) {
    case 1:
      return candle.open;
    case 2:
      return candle.high;
    case 3:
      return candle.low;
    case 4:
      return candle.close;
    default:
      return candle.volume;
  }
}

// Where the parser stands: depth 1 is the answer object, then the result
// object when the envelope has one, then the rows array, then a row.
// Anything outside that road is skipped whole; anything inside a row's
// first cells other than a text, a number, a boolean or null ends the
// parse, and the answer goes to the tree.
class CandleHandler {
 public:
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  CandleHandler(const CandleEnvelope& envelope, std::size_t expectedRows)
      : envelope_(envelope),
        rowsDepth_(envelope.rowsKey.empty()     ? 1
                   : envelope.resultKey.empty() ? 2
                                                : 3),
        rowDepth_(rowsDepth_ + 1),
        fields_(envelope.objectRows) {
    candles_.reserve(expectedRows);
  }

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }

  bool on_object_begin(bj::error_code& ec) {
    if (skipped_ > 0) return enter();
    if (depth_ == 0) return rowsDepth_ == 1 ? giveUp(ec) : descend();  // an error object, or the envelope
    if (depth_ == 1 && rowsDepth_ == 3 && key_ == envelope_.resultKey) return descend();
    if (fields_ && depth_ == rowsDepth_) return beginObjectRow();
    if (fields_ && depth_ == rowDepth_) return named() ? giveUp(ec) : enter();  // a member of no candle cell
    if (depth_ == rowDepth_ && cell_ >= kReadCells) return enter();  // a later cell
    if (depth_ >= rowsDepth_) return giveUp(ec);  // a row that is an object, or a candle cell that is one
    return enter();
  }
  bool on_object_end(std::size_t, bj::error_code&) {
    if (skipped_ == 0 && fields_ && depth_ == rowDepth_) endObjectRow();
    return leave();
  }

  bool on_array_begin(bj::error_code& ec) {
    if (skipped_ > 0) return enter();
    // The rows: the answer itself, or the envelope's member.
    if (depth_ == rowsDepth_ - 1 && key_ == envelope_.rowsKey) {
      sawRows_ = true;
      return descend();
    }
    if (fields_ && depth_ == rowsDepth_) return giveUp(ec);  // a row that is an array
    if (fields_ && depth_ == rowDepth_) return named() ? giveUp(ec) : enter();
    if (depth_ == rowsDepth_) {
      cell_ = 0;
      openTime_.reset();
      candle_ = {};
      return descend();
    }
    if (depth_ == rowDepth_) return cell_ >= kReadCells ? enter() : giveUp(ec);  // a later cell, or a candle cell
    if (depth_ == 0) return giveUp(ec);                                          // not the envelope
    return enter();
  }
  bool on_array_end(std::size_t, bj::error_code& ec) {
    if (skipped_ > 0) return leave();
    if (depth_ == rowDepth_ && envelope_.strictRows) {
      if (!openTime_) return giveUp(ec);  // an empty row
      candle_.timestamp = *openTime_;
      candles_.push_back(candle_);
    } else if (depth_ == rowDepth_ && cell_ >= kReadCells && openTime_ && *openTime_ > 0) {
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
    if (fields_ && depth_ == rowDepth_) slot_ = slotOf(key_);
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
    if (atCode()) return code(whole == envelope_.okCode, ec);
    if (depth_ == rowsDepth_) return giveUp(ec);  // a row that is a text
    if (depth_ != rowDepth_) return true;
    if (fields_) {
      if (!named()) return true;
      return slot_.kind == Slot::openTime ? namedCell(integerText(whole), 0.0, ec)
                                          : namedCell(std::nullopt, textNumber(whole), ec);
    }
    if (cell_ == 0 && envelope_.strictRows) return giveUp(ec);
    if (cell_ == 0)
      openTime_ = integerText(whole);
    else if (cell_ < kReadCells)
      price() = finite(textNumber(whole));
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
    if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
      if (laterCell() || unnamedMember()) return skipCell();
      return inRoad() ? giveUp(ec) : true;
    }
    return integer(static_cast<qint64>(u), ec);
  }
  bool on_double(double d, bj::string_view s, bj::error_code& ec) {
    if (skipped_ > 0) return true;
    std::string whole = std::move(number_);
    whole.append(s.data(), s.size());
    number_.clear();
    if (atCode()) return code(envelope_.numericCode && d == 0, ec);
    if (depth_ == rowsDepth_) return giveUp(ec);
    if (depth_ != rowDepth_) return true;
    if (fields_ && !named()) return true;
    if (!fields_ && cell_ >= kReadCells) return skipCell();
    double real = 0.0;
    // Read again from the text, as the tree does; an integer beyond the
    // 64-bit range comes here too and stays the tree's big integer, and an
    // open time out of the integers' range is the tree's to judge.
    if (whole.find_first_of(".eE") == std::string::npos || !num::readDecimalAscii(whole, real)) return giveUp(ec);
    // A real open time in a named cell is the tree's to judge.
    if (fields_) return slot_.kind == Slot::openTime ? giveUp(ec) : namedCell(std::nullopt, real, ec);
    if (cell_ == 0) {
      if (envelope_.strictRows) return giveUp(ec);
      if (!std::isfinite(real) || std::fabs(real) >= 9.2e18) return giveUp(ec);
      openTime_ = static_cast<qint64>(std::trunc(real));
    } else if (cell_ < kReadCells) {
      price() = finite(real);
    }
    ++cell_;
    return true;
  }

  // true, false and null read as 0 where a price stands; as an open time
  // they drop the row.
  bool on_bool(bool, bj::error_code& ec) { return zero(ec); }
  bool on_null(bj::error_code& ec) { return zero(ec); }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

  bool complete() const { return (envelope_.codeKey.empty() || codeOk_) && sawRows_; }
  std::vector<KLineEntity> take() { return std::move(candles_); }

 private:
  bool giveUp(bj::error_code& ec) {
    ec = bj::error::extra_data;
    return false;
  }
  bool atCode() const { return depth_ == 1 && !envelope_.codeKey.empty() && key_ == envelope_.codeKey; }
  bool laterCell() const { return skipped_ == 0 && depth_ == rowDepth_ && cell_ >= kReadCells; }
  bool skipCell() {
    ++cell_;
    return true;
  }
  bool inRoad() const { return skipped_ == 0 && depth_ >= rowsDepth_; }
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
      if (--skipped_ == 0 && depth_ == rowDepth_) ++cell_;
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
  double& price() { return priceOf(candle_, cell_); }
  double finite(double read) const { return envelope_.keepsNonFinite || std::isfinite(read) ? read : 0.0; }
  bool integer(qint64 i, bj::error_code& ec) {
    if (skipped_ > 0) return true;
    if (atCode()) return code(envelope_.numericCode && i == 0, ec);
    if (depth_ == rowsDepth_) return giveUp(ec);
    if (depth_ != rowDepth_) return true;
    if (fields_) return namedCell(i, static_cast<double>(i), ec);
    if (cell_ == 0)
      openTime_ = i;
    else if (cell_ < kReadCells)
      price() = static_cast<double>(i);
    ++cell_;
    return true;
  }
  bool zero(bj::error_code& ec) {
    if (skipped_ > 0) return true;
    if (atCode()) return giveUp(ec);
    if (depth_ == rowsDepth_) return giveUp(ec);
    if (depth_ != rowDepth_) return true;
    if (fields_) return named() ? giveUp(ec) : true;
    if (cell_ == 0 && envelope_.strictRows) return giveUp(ec);
    if (cell_ > 0 && cell_ < kReadCells) price() = 0.0;
    ++cell_;
    return true;
  }

  // The candle cell a member of an object row names, and the rank of the
  // name among the cell's names (0 first).
  enum class Slot { none, openTime, open, high, low, close, volume };
  struct NamedSlot {
    Slot kind = Slot::none;
    int rank = 0;
  };
  NamedSlot slotOf(std::string_view key) const {
    for (int i = 0; i < static_cast<int>(fields_->openTime.size()); ++i)
      if (!fields_->openTime[i].empty() && key == fields_->openTime[i]) return {Slot::openTime, i};
    for (int i = 0; i < static_cast<int>(fields_->volume.size()); ++i)
      if (!fields_->volume[i].empty() && key == fields_->volume[i]) return {Slot::volume, i};
    if (key == fields_->open) return {Slot::open, 0};
    if (key == fields_->high) return {Slot::high, 0};
    if (key == fields_->low) return {Slot::low, 0};
    if (key == fields_->close) return {Slot::close, 0};
    return {};
  }
  bool named() const { return slot_.kind != Slot::none; }
  bool unnamedMember() const { return skipped_ == 0 && fields_ && depth_ == rowDepth_ && !named(); }
  bool beginObjectRow() {
    candle_ = {};
    openTime_.reset();
    timeRank_ = kUnranked;
    volumeRank_ = kUnranked;
    seen_ = 0;
    slot_ = {};
    return descend();
  }
  // One named cell's value: as an integer where the cell is the open time,
  // as a price otherwise.
  bool namedCell(std::optional<qint64> integer, double real, bj::error_code& ec) {
    const NamedSlot slot = slot_;
    slot_ = {};
    if (slot.kind == Slot::none) return true;
    const unsigned bit = 1u << (static_cast<unsigned>(slot.kind) * 3 + static_cast<unsigned>(slot.rank));
    if (seen_ & bit) return giveUp(ec);  // which of the two the tree keeps is its to say
    seen_ |= bit;
    switch (slot.kind) {
      case Slot::openTime:
        if (slot.rank < timeRank_) {
          timeRank_ = slot.rank;
          openTime_ = integer;
        }
        break;
      case Slot::volume:
        if (slot.rank < volumeRank_) {
          volumeRank_ = slot.rank;
          candle_.volume = finite(real);
        }
        break;
      case Slot::open:
        candle_.open = finite(real);
        break;
      case Slot::high:
        candle_.high = finite(real);
        break;
      case Slot::low:
        candle_.low = finite(real);
        break;
      case Slot::close:
        candle_.close = finite(real);
        break;
      case Slot::none:
        break;
    }
    return true;
  }
  void endObjectRow() {
    if (!openTime_ || *openTime_ < 1) return;
    qint64 time = *openTime_;
    if (fields_->tenDigitSeconds && time >= 1'000'000'000 && time <= 9'999'999'999) time *= 1000;
    candle_.timestamp = time;
    candles_.push_back(candle_);
  }

  // A text as the tree holds it: the JSON reader keeps a leading byte
  // order mark.
  static QString treeText(std::string_view utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
  }
  // An open time text as the lenient integer reader takes it: digits with
  // an optional sign and blanks around. The usual form, bare digits after
  // at most a minus, is read where it stands; only another goes through the
  // text reader.
  static std::optional<qint64> integerText(std::string_view utf8) {
    const std::size_t digitsFrom = !utf8.empty() && utf8.front() == '-' ? 1 : 0;
    if (utf8.size() > digitsFrom && utf8.find_first_not_of("0123456789", digitsFrom) == std::string_view::npos) {
      qint64 value = 0;
      const char* const end = utf8.data() + utf8.size();
      if (const auto read = std::from_chars(utf8.data(), end, value); read.ec == std::errc() && read.ptr == end)
        return value;
    }
    bool ok = false;
    const qint64 value = treeText(utf8).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
  }
  // A price text: the plain decimal form at once, anything else through
  // the text reader the tree's lenient reader uses (0 when it reads none).
  static double textNumber(std::string_view utf8) {
    double plain = 0.0;
    if (num::readDecimalAscii(utf8, plain)) return plain;
    return num::tryParseDouble(treeText(utf8)).value_or(0.0);
  }

  // Clears a string's pieces once its value is read.
  struct TextDone {
    std::string& text;
    ~TextDone() { text.clear(); }
  };

  const CandleEnvelope& envelope_;
  const int rowsDepth_;
  const int rowDepth_;
  const CandleRowFields* const fields_;
  static constexpr int kUnranked = 1 << 10;
  NamedSlot slot_;
  int timeRank_ = kUnranked;
  int volumeRank_ = kUnranked;
  unsigned seen_ = 0;
  std::vector<KLineEntity> candles_;
  KLineEntity candle_;
  std::optional<qint64> openTime_;
  int depth_ = 0;
  int cell_ = 0;
  int skipped_ = 0;
  bool codeOk_ = false;
  bool sawRows_ = false;
  std::string key_;
  std::string keyText_;
  std::string text_;
  std::string number_;
};

// A row of these forms takes about 90 bytes.
constexpr qsizetype kBytesPerRow = 96;

// The usual answer of the exchanges that send every cell as a text, read in
// one pass over its bytes: an object with the code and the rows where the
// envelope says, every row an array of plain texts (printable ASCII without
// escapes), the open time bare digits after at most a minus, the prices
// plain decimals. Members off the road may hold any JSON of that plain
// kind. Whatever else it meets (an escape, a byte outside ASCII, a number
// with a fraction or more than 18 digits, a key of the road given twice, a
// cell of another kind, deep nesting) ends the scan without an answer, and
// the parser above reads the answer as ever; where the scan answers, the
// parser gives the same candles.
class PlainTextRows {
 public:
  static bool applies(const CandleEnvelope& envelope) {
    return !envelope.objectRows && !envelope.strictRows && !envelope.rowsKey.empty() && !envelope.codeKey.empty();
  }

  PlainTextRows(QByteArrayView utf8, const CandleEnvelope& envelope)
      : p_(utf8.data()), end_(utf8.data() + utf8.size()), envelope_(envelope) {}

  std::optional<std::vector<KLineEntity>> read() {
    if (!p_) return std::nullopt;
    candles_.reserve(static_cast<std::size_t>((end_ - p_) / kBytesPerRow));
    space();
    if (!answer()) return std::nullopt;
    space();
    if (p_ != end_ || !codeOk_ || !sawRows_) return std::nullopt;
    return std::move(candles_);
  }

 private:
  static constexpr int kMaxSkipDepth = 16;
  static constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // The bytes a plain text holds: printable ASCII but the quote and the
  // backslash.
  static constexpr std::array<bool, 256> kPlainByte = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return plain;
  }();

  void space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool take(char c) {
    space();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  // A plain text's bytes between its quotes, the quotes taken.
  bool text(std::string_view& out) {
    space();
    if (p_ == end_ || *p_ != '"') return false;
    const char* const from = p_ + 1;
    const char* q = from;
    while (q != end_ && kPlainByte[static_cast<unsigned char>(*q)]) ++q;
    if (q == end_ || *q != '"') return false;  // an escape, a control or a byte outside ASCII
    out = std::string_view(from, static_cast<std::size_t>(q - from));
    p_ = q + 1;
    return true;
  }
  // A price cell. Its usual form, at most fifteen digits with a minus and a
  // point, is read where it stands and as readDecimalAscii reads it (the
  // digits exact, one division by an exact power of ten); any other text
  // goes through readDecimalAscii itself.
  bool price(double& out) {
    space();
    if (p_ == end_ || *p_ != '"') return false;
    const char* q = p_ + 1;
    const bool negative = q != end_ && *q == '-';
    if (negative) ++q;
    std::uint64_t digits = 0;
    int count = 0;
    const char* const whole = q;
    for (; q != end_ && *q >= '0' && *q <= '9'; ++q, ++count) digits = digits * 10 + static_cast<unsigned>(*q - '0');
    bool any = q != whole;
    int fraction = 0;
    if (q != end_ && *q == '.') {
      const char* const from = ++q;
      for (; q != end_ && *q >= '0' && *q <= '9'; ++q, ++count) digits = digits * 10 + static_cast<unsigned>(*q - '0');
      fraction = static_cast<int>(q - from);
      any = any || fraction > 0;
    }
    if (q != end_ && *q == '"' && any && count <= 15) {
      const double exact =
          fraction > 0 ? static_cast<double>(digits) / kPowersOfTen[fraction] : static_cast<double>(digits);
      out = negative ? -exact : exact;
      p_ = q + 1;
      return true;
    }
    std::string_view cell;
    return text(cell) && num::readDecimalAscii(cell, out);
  }
  // A whole number of at most 18 digits, its bytes.
  bool wholeNumber(std::string_view& out) {
    space();
    const char* const from = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    const char* const digits = p_;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    const std::ptrdiff_t count = p_ - digits;
    if (count < 1 || count > 18 || (count > 1 && *digits == '0')) return false;
    if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;
    out = std::string_view(from, static_cast<std::size_t>(p_ - from));
    return true;
  }
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }
  // The items of a list or object whose opening is taken, up to `close`,
  // each read by `item`.
  template <class Item>
  bool items(char close, Item item) {
    if (take(close)) return true;
    do {
      if (!item()) return false;
    } while (take(','));
    return take(close);
  }
  // Any plain value off the road.
  bool skip(int depth) {
    space();
    if (p_ == end_) return false;
    std::string_view ignored;
    switch (*p_) {
      case '"':
        return text(ignored);
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      case '{':
        if (depth >= kMaxSkipDepth) return false;
        ++p_;
        return items('}', [&] { return text(ignored) && take(':') && skip(depth + 1); });
      case '[':
        if (depth >= kMaxSkipDepth) return false;
        ++p_;
        return items(']', [&] { return skip(depth + 1); });
      default:
        return wholeNumber(ignored);
    }
  }
  // The members of an object whose opening brace is taken; `member` reads
  // the value of a key it knows and answers false for any other, which is
  // skipped.
  template <class Member>
  bool members(Member member, int depth) {
    return items('}', [&] {
      std::string_view key;
      bool known = false;
      return text(key) && take(':') && member(key, known) && (known || skip(depth + 1));
    });
  }
  bool answer() {
    if (!take('{')) return false;
    const bool wrapped = !envelope_.resultKey.empty();
    return members(
        [&](std::string_view key, bool& known) {
          if (key == envelope_.codeKey) {
            known = true;
            return code();
          }
          if (wrapped && key == envelope_.resultKey) {
            known = true;
            if (sawResult_ || !take('{')) return false;
            sawResult_ = true;
            return members(
                [&](std::string_view inner, bool& innerKnown) {
                  if (inner != envelope_.rowsKey) return true;
                  innerKnown = true;
                  return rows();
                },
                1);
          }
          if (!wrapped && key == envelope_.rowsKey) {
            known = true;
            return rows();
          }
          return true;
        },
        0);
  }
  bool code() {
    if (codeOk_) return false;
    space();
    if (p_ != end_ && *p_ == '"') {
      std::string_view value;
      if (!text(value) || value != envelope_.okCode) return false;
    } else {
      std::string_view value;
      if (!envelope_.numericCode || !wholeNumber(value) || value != "0") return false;
    }
    codeOk_ = true;
    return true;
  }
  bool rows() {
    if (sawRows_ || !take('[')) return false;
    sawRows_ = true;
    return items(']', [&] { return row(); });
  }
  bool row() {
    if (!take('[')) return false;
    KLineEntity candle{};
    qint64 openTime = 0;
    int cells = 0;
    const bool read = items(']', [&] {
      if (cells == 0) {
        std::string_view cell;
        if (!text(cell) || !openTimeOf(cell, openTime)) return false;
      } else if (cells < kReadCells) {
        double value = 0.0;
        if (!price(value)) return false;
        if (!envelope_.keepsNonFinite && !std::isfinite(value)) value = 0.0;
        priceOf(candle, cells) = value;
      } else {
        std::string_view ignored;
        if (!text(ignored)) return false;
      }
      ++cells;
      return true;
    });
    if (!read) return false;
    // Rows the tree drops: too short, or no open time above 0.
    if (cells >= kReadCells && openTime > 0) {
      candle.timestamp = openTime;
      candles_.push_back(candle);
    }
    return true;
  }
  static bool openTimeOf(std::string_view cell, qint64& out) {
    const bool negative = !cell.empty() && cell.front() == '-';
    const std::string_view digits = cell.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > 18) return false;
    std::int64_t value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    out = negative ? -value : value;
    return true;
  }

  const char* p_;
  const char* const end_;
  const CandleEnvelope& envelope_;
  std::vector<KLineEntity> candles_;
  bool codeOk_ = false;
  bool sawRows_ = false;
  bool sawResult_ = false;
};

std::optional<std::vector<KLineEntity>> readWithTheParser(QByteArrayView utf8, const CandleEnvelope& envelope) {
  try {
    bj::parse_options options;
    options.max_depth = json::kMaxDepth;
    bj::basic_parser<CandleHandler> parser(options, envelope, static_cast<std::size_t>(utf8.size() / kBytesPerRow));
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

}  // namespace

std::optional<std::vector<KLineEntity>> readPlainTextCandleRows(QByteArrayView utf8, const CandleEnvelope& envelope) {
  if (!PlainTextRows::applies(envelope)) return std::nullopt;
  try {
    return PlainTextRows(utf8, envelope).read();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::vector<KLineEntity>> readEnvelopedCandlesWithTheParser(QByteArrayView utf8,
                                                                          const CandleEnvelope& envelope) {
  return readWithTheParser(utf8, envelope);
}

std::optional<std::vector<KLineEntity>> readEnvelopedCandles(QByteArrayView utf8, const CandleEnvelope& envelope) {
  if (std::optional<std::vector<KLineEntity>> plain = readPlainTextCandleRows(utf8, envelope)) return plain;
  return readWithTheParser(utf8, envelope);
}

void sortByOpenTime(std::vector<KLineEntity>& candles) {
  const auto earlier = [](const KLineEntity& a, const KLineEntity& b) { return a.timestamp < b.timestamp; };
  if (std::is_sorted(candles.begin(), candles.end(), earlier)) return;
  const auto notLater = [](const KLineEntity& a, const KLineEntity& b) { return a.timestamp <= b.timestamp; };
  if (std::adjacent_find(candles.begin(), candles.end(), notLater) == candles.end()) {
    std::reverse(candles.begin(), candles.end());
    return;
  }
  std::stable_sort(candles.begin(), candles.end(), earlier);
}

}  // namespace kw::exchange_shared
