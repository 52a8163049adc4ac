#include "foundation/json_reader.h"

#include "foundation/number_format.h"
#include "foundation/thread_owned.h"

#include <QStringDecoder>

#include <boost/json/basic_parser_impl.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kw::json {
namespace {

namespace bj = boost::json;

// Widens ASCII bytes to UTF-16; false when a byte is not ASCII (what it
// wrote then is of no use). Prices and ids take a round or two of eight
// bytes, the last overlapping, without a branch per byte.
bool widenAscii(const char* p, std::size_t n, char16_t* to) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const auto eight = [&](std::size_t at) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_unpacklo_epi8(bytes, zero));
    return _mm_movemask_epi8(bytes) == 0;
  };
  const auto four = [&](std::size_t at) {
    std::int32_t word;
    std::memcpy(&word, p + at, 4);
    const __m128i bytes = _mm_cvtsi32_si128(word);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + at), _mm_unpacklo_epi8(bytes, zero));
    return _mm_movemask_epi8(bytes) == 0;
  };
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      if (!eight(i)) return false;
    }
    return n % 8 == 0 || eight(n - 8);
  }
  if (n >= 4) return four(0) && four(n - 4);
#endif
  unsigned char seen = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    seen |= c;
    to[i] = c;
  }
  return seen < 0x80;
}

// The parser has checked the UTF-8 already. Payload text is mostly ASCII.
QString fromUtf8(const char* p, std::size_t n) {
  QString out(static_cast<qsizetype>(n), Qt::Uninitialized);
  if (widenAscii(p, n, reinterpret_cast<char16_t*>(out.data()))) return out;
  // QString::fromUtf8 drops a leading byte order mark, which here is text.
  if (n >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF') {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(p, static_cast<qsizetype>(n)));
  }
  return QString::fromUtf8(p, static_cast<qsizetype>(n));
}

// "", "0" and the like fill whole columns of exchange payloads: one shared
// string each instead of an allocation per cell.
class TinyStrings {
 public:
  // Empty or one ASCII character.
  static bool fits(const char* p, std::size_t n) { return n == 0 || (n == 1 && static_cast<unsigned char>(*p) < 0x80); }

  const QString& get(const char* p, std::size_t n) {
    QString& s = n == 0 ? empty_ : ascii_[static_cast<unsigned char>(*p)];
    if (s.isNull()) s = QString::fromLatin1(p, static_cast<qsizetype>(n));
    return s;
  }

 private:
  QString empty_;
  std::array<QString, 128> ascii_;
};

// Short texts share blocks of one allocation each instead of a heap block
// per text: each QString refers to its place in a block and holds a
// reference to it, so a block lives until its last text goes, and a text
// written to detaches as any shared QString does. A text kept from a
// document keeps at most one block alive.
class TextBlocks {
 public:
  // Longer texts, and texts that are not ASCII, get a block of their own.
  static constexpr std::size_t kMaxUnits = 64;

  // The next blocks are sized for this many bytes of input still to read,
  // so that a small message takes a small block.
  void expect(std::size_t bytes) { expected_ = bytes; }

  std::optional<QString> take(const char* p, std::size_t n) {
    if (n > kMaxUnits) return std::nullopt;
    if (free_ < n + 1) renew(n + 1);
    char16_t* at = next_;
    if (!widenAscii(p, n, at)) return std::nullopt;
    at[n] = u'\0';  // QString's data ends with one
    next_ += n + 1;
    free_ -= n + 1;
    QTypedArrayData<char16_t>* header = block_.data_ptr().d_ptr();
    header->ref();
    return QString(QStringPrivate(header, at, static_cast<qsizetype>(n)));
  }

 private:
  static constexpr std::size_t kMaxBlockUnits = 4096;

  void renew(std::size_t atLeast) {
    const std::size_t units = std::max(atLeast, std::min(kMaxBlockUnits, expected_ + 1));
    block_ = QString(static_cast<qsizetype>(units), Qt::Uninitialized);
    next_ = reinterpret_cast<char16_t*>(block_.data());
    free_ = units;
  }

  QString block_;
  char16_t* next_ = nullptr;
  std::size_t free_ = 0;
  std::size_t expected_ = 0;
};

// Payloads repeat the same few keys in every object and every message:
// share one QString per key instead of decoding and allocating it each time.
class KeyCache {
 public:
  static constexpr std::size_t kMaxKeyBytes = 32;

  QString get(const char* p, std::size_t n) {
    std::size_t h = 14695981039346656037u;  // FNV-1a
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211u;
    Slot& slot = slots_[h % kSlots];
    if (slot.used && slot.bytes.size() == n && std::memcmp(slot.bytes.data(), p, n) == 0) return slot.key;
    slot.used = true;
    slot.bytes.assign(p, n);
    slot.key = fromUtf8(p, n);
    return slot.key;
  }

 private:
  static constexpr std::size_t kSlots = 256;
  struct Slot {
    bool used = false;
    std::string bytes;
    QString key;
  };
  std::array<Slot, kSlots> slots_;
};

// Finished values waiting for their container. Every alternative a Value
// holds is trivially relocatable (see eraseListHead), so a closing
// container takes its values by their bytes and the stack forgets them:
// no move and no destruction, each a dispatch on the variant, per value.
class ValueStack {
 public:
  ValueStack() = default;
  ValueStack(const ValueStack&) = delete;
  ValueStack& operator=(const ValueStack&) = delete;
  ~ValueStack() { clear(); }

  template <class... Args>
  void emplace(Args&&... args) {
    if (size_ == capacity_) grow();
    std::construct_at(at(size_), std::forward<Args>(args)...);
    ++size_;
  }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  // The last n values, oldest first.
  Value* last(std::size_t n) { return at(size_ - n); }
  // Drops the last n values whose bytes a container has taken.
  void forget(std::size_t n) { size_ -= n; }
  Value takeLast() {
    Value v = std::move(*at(size_ - 1));
    std::destroy_at(at(--size_));
    return v;
  }
  void clear() {
    std::destroy(at(0), at(size_));
    size_ = 0;
  }
  void release() {
    clear();
    slots_.reset();
    capacity_ = 0;
  }

 private:
  struct Slot {
    alignas(Value) unsigned char bytes[sizeof(Value)];
  };
  // Also the end of the values (i == size) and, with no storage yet, null.
  Value* at(std::size_t i) { return reinterpret_cast<Value*>(slots_.get() + i); }
  void grow() {
    const std::size_t capacity = capacity_ == 0 ? 256 : capacity_ * 2;
    std::unique_ptr<Slot[]> slots(new Slot[capacity]);
    if (size_ > 0) std::memcpy(static_cast<void*>(slots.get()), static_cast<const void*>(slots_.get()), size_ * sizeof(Slot));
    slots_ = std::move(slots);
    capacity_ = capacity;
  }

  std::unique_ptr<Slot[]> slots_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Takes the bytes of a value the stack forgets into an empty slot.
void relocateInto(Value& empty, Value& from) {
  std::memcpy(static_cast<void*>(&empty), static_cast<const void*>(&from), sizeof(Value));
}

// The builder's stacks and caches, one set per thread kept from parse to
// parse: a large document would otherwise regrow its stacks each time,
// copying them, and each large block glibc hands out first consolidates its
// freed small ones.
struct Workspace {
  // Stacks beyond this many entries are given back after the parse.
  static constexpr std::size_t kKeptEntries = 1 << 14;

  ValueStack values;
  std::vector<QString> keys;
  std::string text;
  std::string number;
  KeyCache keyCache;
  TinyStrings tinyStrings;
  TextBlocks textBlocks;
};

// Builds kw::Value straight from the parser's events: finished values wait on
// one stack and keys on another until their container closes.
class ValueBuilder {
 public:
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  explicit ValueBuilder(Workspace& space)
      : space_(space), values_(space.values), keys_(space.keys), text_(space.text), number_(space.number) {}
  ~ValueBuilder() {
    // What a failed parse leaves on the stacks goes now, not with the next parse.
    values_.clear();
    keys_.clear();
    text_.clear();
    number_.clear();
    if (values_.capacity() > Workspace::kKeptEntries) values_.release();
    if (keys_.capacity() > Workspace::kKeptEntries) std::vector<QString>().swap(keys_);
  }
  ValueBuilder(const ValueBuilder&) = delete;
  ValueBuilder& operator=(const ValueBuilder&) = delete;

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }
  bool on_array_begin(bj::error_code&) { return true; }
  bool on_object_begin(bj::error_code&) { return true; }

  bool on_array_end(std::size_t n, bj::error_code&) {
    ValueList list(n);
    if (n > 0) std::memcpy(static_cast<void*>(list.data()), static_cast<const void*>(values_.last(n)), n * sizeof(Value));
    values_.forget(n);
    values_.emplace(std::move(list));
    return true;
  }

  // Nothing between the reservation and the end of the loop allocates, so
  // no value is ever owned by both the map and the stack when it throws.
  bool on_object_end(std::size_t n, bj::error_code&) {
    ValueMap map;
    map.reserve(n);
    Value* value = values_.last(n);
    const auto firstKey = keys_.end() - static_cast<std::ptrdiff_t>(n);
    for (auto key = firstKey; key != keys_.end(); ++key, ++value) {
      auto [slot, added] = map.try_emplace(std::move(*key));
      if (added) {
        relocateInto(slot.value(), *value);
      } else {
        slot.value() = std::move(*value);  // a repeated key takes the last value
        std::destroy_at(value);
      }
    }
    values_.forget(n);
    keys_.erase(firstKey, keys_.end());
    values_.emplace(std::move(map));
    return true;
  }

  bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  // Forgets the parts of a key that will not be built.
  void dropTextParts() { text_.clear(); }
  bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
    values_.emplace(takeText(s));
    return true;
  }
  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
    if (text_.empty() && s.size() <= KeyCache::kMaxKeyBytes) {
      keys_.push_back(space_.keyCache.get(s.data(), s.size()));
    } else {
      keys_.push_back(takeText(s));
    }
    return true;
  }

  bool on_number_part(bj::string_view s, bj::error_code&) {
    number_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, bj::string_view, bj::error_code&) {
    number_.clear();
    values_.emplace(static_cast<qint64>(i));
    return true;
  }
  bool on_uint64(std::uint64_t u, bj::string_view s, bj::error_code& ec) {
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
      number_.clear();
      values_.emplace(static_cast<qint64>(u));
      return true;
    }
    return wideNumber(s, ec);
  }
  // Boost's own double is not always the nearest one: read the text again.
  // It also comes here for integers beyond the 64-bit range.
  bool on_double(double, bj::string_view s, bj::error_code& ec) { return wideNumber(s, ec); }

  bool on_bool(bool b, bj::error_code&) {
    values_.emplace(b);
    return true;
  }
  bool on_null(bj::error_code&) {
    values_.emplace();
    return true;
  }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

  Value takeResult() { return values_.size() == 0 ? Value() : values_.takeLast(); }

 private:
  QString takeText(bj::string_view last) {
    if (text_.empty()) return textOf(last.data(), last.size());
    text_.append(last.data(), last.size());
    QString s = textOf(text_.data(), text_.size());
    text_.clear();
    return s;
  }

  QString textOf(const char* p, std::size_t n) {
    if (TinyStrings::fits(p, n)) return space_.tinyStrings.get(p, n);
    if (std::optional<QString> shared = space_.textBlocks.take(p, n)) return std::move(*shared);
    return fromUtf8(p, n);
  }

  // A real, or an integer too wide for 64 bits: that one stays an integer
  // with its own digits, so that it writes as the document has it.
  bool wideNumber(bj::string_view last, bj::error_code& ec) {
    std::string_view text(last.data(), last.size());
    if (!number_.empty()) {
      number_.append(last.data(), last.size());
      text = number_;
    }
    const bool ok = text.find_first_of(".eE") == std::string_view::npos ? bigInteger(text) : real(text);
    number_.clear();
    if (!ok) ec = bj::error::syntax;
    return ok;
  }

  bool bigInteger(std::string_view text) {
    std::optional<BigInteger> integer = BigInteger::fromDecimal(text);
    if (!integer) return real(text);
    values_.emplace(std::move(*integer));
    return true;
  }

  bool real(std::string_view text) {
    double d = 0.0;
    if (!num::readDecimalAscii(text, d)) return false;
    values_.emplace(d);
    return true;
  }

  Workspace& space_;
  ValueStack& values_;
  std::vector<QString>& keys_;
  std::string& text_;
  std::string& number_;
};

// Of a top-level object, builds only the members whose key the filter
// keeps; the others are read as strictly as any and dropped unbuilt.
class MemberFilterBuilder : public ValueBuilder {
 public:
  MemberFilterBuilder(Workspace& space, MemberFilter keep, const void* context)
      : ValueBuilder(space), keep_(keep), context_(context) {}

  bool droppedContainer() const { return droppedContainer_; }

  bool on_object_begin(bj::error_code& ec) {
    if (opens()) return true;
    if (depth_ == 1) topIsObject_ = true;
    return ValueBuilder::on_object_begin(ec);
  }
  bool on_array_begin(bj::error_code& ec) { return opens() || ValueBuilder::on_array_begin(ec); }
  bool on_object_end(std::size_t n, bj::error_code& ec) {
    if (closes()) return true;
    return ValueBuilder::on_object_end(depth_ == 0 && topIsObject_ ? kept_ : n, ec);
  }
  bool on_array_end(std::size_t n, bj::error_code& ec) { return closes() || ValueBuilder::on_array_end(n, ec); }

  bool on_key_part(bj::string_view s, std::size_t n, bj::error_code& ec) {
    if (dropFrom_ != 0) return true;
    if (isMemberKey()) key_.append(s.data(), s.size());
    return ValueBuilder::on_key_part(s, n, ec);
  }
  bool on_key(bj::string_view s, std::size_t n, bj::error_code& ec) {
    if (dropFrom_ != 0) return true;
    if (isMemberKey()) {
      key_.append(s.data(), s.size());
      const bool keep = keep_(key_, context_);
      key_.clear();
      if (!keep) {
        dropTextParts();
        dropNext_ = true;
        return true;
      }
      ++kept_;
    }
    return ValueBuilder::on_key(s, n, ec);
  }

  bool on_string_part(bj::string_view s, std::size_t n, bj::error_code& ec) {
    return dropping() || ValueBuilder::on_string_part(s, n, ec);
  }
  bool on_string(bj::string_view s, std::size_t n, bj::error_code& ec) {
    return dropsScalar() || ValueBuilder::on_string(s, n, ec);
  }
  bool on_number_part(bj::string_view s, bj::error_code& ec) {
    return dropping() || ValueBuilder::on_number_part(s, ec);
  }
  bool on_int64(std::int64_t i, bj::string_view s, bj::error_code& ec) {
    return dropsScalar() || ValueBuilder::on_int64(i, s, ec);
  }
  bool on_uint64(std::uint64_t u, bj::string_view s, bj::error_code& ec) {
    return dropsScalar() || ValueBuilder::on_uint64(u, s, ec);
  }
  bool on_double(double d, bj::string_view s, bj::error_code& ec) {
    return dropsScalar() || ValueBuilder::on_double(d, s, ec);
  }
  bool on_bool(bool b, bj::error_code& ec) { return dropsScalar() || ValueBuilder::on_bool(b, ec); }
  bool on_null(bj::error_code& ec) { return dropsScalar() || ValueBuilder::on_null(ec); }

 private:
  bool isMemberKey() const { return depth_ == 1 && topIsObject_; }
  bool dropping() const { return dropFrom_ != 0 || dropNext_; }
  // A dropped member's scalar value: true when it is one.
  bool dropsScalar() {
    if (dropFrom_ != 0) return true;
    return std::exchange(dropNext_, false);
  }
  // A container opens: true when it is dropped.
  bool opens() {
    ++depth_;
    if (dropFrom_ == 0 && dropNext_) {
      dropNext_ = false;
      dropFrom_ = depth_;
      droppedContainer_ = true;
    }
    return dropFrom_ != 0;
  }
  // A container closes: true when it was dropped.
  bool closes() {
    const bool dropped = dropFrom_ != 0;
    if (dropFrom_ == depth_) dropFrom_ = 0;
    --depth_;
    return dropped;
  }

  MemberFilter keep_;
  const void* context_;
  std::string key_;
  std::size_t depth_ = 0;     // containers open
  std::size_t dropFrom_ = 0;  // depth of the dropped container being read, 0 when none
  std::size_t kept_ = 0;      // members of the top-level object kept
  bool topIsObject_ = false;
  bool dropNext_ = false;  // the next value is a dropped member's
  bool droppedContainer_ = false;
};

bool isUtf8Lead(unsigned char c) { return c >= 0x80; }

// Some editors save one before the text; JSON has no place for it.
bool startsWithByteOrderMark(QByteArrayView in) { return in.startsWith("\xEF\xBB\xBF"); }

// "\ud800" followed by a quote fails as plain syntax in Boost; name it.
bool followsSurrogateEscape(QByteArrayView in, qsizetype at) {
  if (at < 6) return false;
  const QByteArrayView esc = in.sliced(at - 6, 6);
  if (esc[0] != '\\' || esc[1] != 'u' || (esc[2] != 'd' && esc[2] != 'D')) return false;
  const char c = esc[3];
  return (c >= '8' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

QString describe(const bj::error_code& ec, QByteArrayView in, qsizetype at) {
  const bool atEnd = at >= in.size();
  if (ec == bj::error::incomplete || (ec == bj::error::syntax && atEnd)) {
    return QStringLiteral("unexpected end of input");
  }
  if (ec == bj::error::too_deep) return QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth);
  if (ec == bj::error::illegal_leading_surrogate || ec == bj::error::illegal_trailing_surrogate ||
      ec == bj::error::expected_utf16_escape || (ec == bj::error::syntax && followsSurrogateEscape(in, at))) {
    return QStringLiteral("unpaired surrogate escape");
  }
  if (ec == bj::error::expected_hex_digit) return QStringLiteral("invalid \\u escape");
  if (ec == bj::error::exponent_overflow) return QStringLiteral("number exponent too large");
  if (ec == bj::error::syntax && at == 0 && startsWithByteOrderMark(in)) {
    return QStringLiteral("byte-order mark (save the file as UTF-8 without BOM)");
  }
  if (ec == bj::error::syntax && !atEnd && isUtf8Lead(static_cast<unsigned char>(in[at]))) {
    return QStringLiteral("invalid UTF-8");
  }
  if (ec == bj::error::syntax && !atEnd) {
    const char c = in[at];
    if (c >= 0x20 && c < 0x7F) return QStringLiteral("unexpected character '%1'").arg(QLatin1Char(c));
    return QStringLiteral("unexpected byte 0x%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
  }
  return QString::fromStdString(ec.message());
}

ParseResult failure(QString message, qsizetype offset) {
  ParseResult r;
  r.error = QStringLiteral("%1 at byte %2").arg(message).arg(offset);
  r.offset = offset;
  return r;
}

// Runs the parser with a builder over the whole input; `finish` takes the
// result from the builder.
template <typename Builder, typename... Args>
ParseResult parseWith(QByteArrayView utf8, const std::function<void(Builder&)>& finish, Args... args) {
  try {
    bj::parse_options options;
    options.max_depth = kMaxDepth;
    static thread_local ThreadOwned<Workspace> space;
    space->textBlocks.expect(static_cast<std::size_t>(utf8.size()));
    bj::basic_parser<Builder> parser(options, *space, args...);
    bj::error_code ec;
    const std::size_t size = static_cast<std::size_t>(utf8.size());
    // A view of nothing may have no data pointer; the parser wants one.
    const char* data = utf8.data() ? utf8.data() : "";
    const std::size_t used = parser.write_some(false, data, size, ec);
    const auto at = static_cast<qsizetype>(used);
    if (ec) return failure(describe(ec, utf8, at), at);
    if (used != size) return failure(QStringLiteral("unexpected text after the value"), at);
    ParseResult r;
    r.value = parser.handler().takeResult();
    if (finish) finish(parser.handler());
    return r;
  } catch (const std::bad_alloc&) {
    return failure(QStringLiteral("out of memory"), 0);
  } catch (const std::exception& e) {
    return failure(QString::fromUtf8(e.what()), 0);
  }
}

}  // namespace

ParseResult parse(QByteArrayView utf8) { return parseWith<ValueBuilder>(utf8, {}); }

ParseResult parseMembers(QByteArrayView utf8, MemberFilter keep, const void* context, bool* droppedContainer) {
  if (droppedContainer) *droppedContainer = false;
  return parseWith<MemberFilterBuilder>(
      utf8,
      [droppedContainer](MemberFilterBuilder& builder) {
        if (droppedContainer) *droppedContainer = builder.droppedContainer();
      },
      keep, context);
}

ParseResult parseText(const QString& text) { return parse(text.toUtf8()); }

}  // namespace kw::json
