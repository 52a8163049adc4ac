#include "services/market_data/hot_binance_frames.h"

#include "foundation/number_format.h"

#include <cstdint>
#include <string_view>
#include <vector>

// A scanner over the frame's code units (UTF-16 for text frames, bytes for
// binary ones) that accepts only the plain forms Binance sends: ASCII
// strings without escapes, integers without sign or exponent, prices as
// "-"? digits ["." digits] in strings. Whatever else it meets makes it give
// up, and the frame goes the long way through the decoder and the rules, so
// a record from here is always the rules' record.
namespace kw::market_frames {
namespace {

// The longest number text read here; longer ones take the long way.
constexpr std::ptrdiff_t kMaxNumberChars = 40;

template <class C>
struct Span {
  const C* begin = nullptr;
  const C* end = nullptr;

  std::ptrdiff_t size() const { return end - begin; }
  bool is(std::string_view text) const {
    if (size() != static_cast<std::ptrdiff_t>(text.size())) return false;
    for (std::ptrdiff_t i = 0; i < size(); ++i) {
      if (begin[i] != static_cast<unsigned char>(text[static_cast<size_t>(i)])) return false;
    }
    return true;
  }
  QString text() const {
    if constexpr (sizeof(C) == 1) {
      return QString::fromLatin1(reinterpret_cast<const char*>(begin), size());
    } else {
      return QString(reinterpret_cast<const QChar*>(begin), size());
    }
  }
  // The vocabulary's shared text, with no copy of the frame's.
  QString interval() const {
    if constexpr (sizeof(C) == 1) {
      return knownInterval(text());
    } else {
      return knownInterval(QStringView(begin, size()));
    }
  }
};

// The keys of a kline's "k" that the rules read.
enum KlineKey : std::uint32_t { kI = 1, kT = 2, kO = 4, kH = 8, kL = 16, kC = 32, kV = 64, kX = 128 };

template <class C>
struct KlineFields {
  std::uint32_t seen = 0;
  Span<C> interval;
  qint64 openTime = 0;
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  bool closed = false;
};

// The event keys the Binance rules read.
enum EventKey : std::uint32_t {
  eE = 1, eS = 2, eK = 4, eP = 8, eQ = 16, eBigT = 32, eM = 64, eBigE = 128, eBigU = 256, eU = 512,
  eB = 1024, eA = 2048, eData = 4096, ePu = 8192
};

template <class C>
struct EventFields {
  std::uint32_t seen = 0;
  Span<C> type;
  Span<C> symbol;
  double price = 0, qty = 0;
  qint64 tradeTime = 0, eventTime = 0, firstId = 0, finalId = 0, previousFinalId = 0;
  bool buyerMaker = false;
  KlineFields<C> kline;
  std::vector<DepthLevel> bids, asks;
};

template <class C>
class Scanner {
 public:
  Scanner(const C* begin, const C* end) : p_(begin), end_(end) {}

  // The whole text is one event object, or a wrapper with one in "data".
  bool frame(EventFields<C>& outer, EventFields<C>& inner) {
    if (!object(outer, &inner)) return false;
    space();
    return p_ == end_;
  }

 private:
  static bool isSpace(C c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  static bool isDigit(C c) { return c >= '0' && c <= '9'; }

  void space() {
    while (p_ != end_ && isSpace(*p_)) ++p_;
  }
  bool take(char c) {
    space();
    if (p_ == end_ || *p_ != static_cast<C>(c)) return false;
    ++p_;
    return true;
  }
  bool peek(char c) {
    space();
    return p_ != end_ && *p_ == static_cast<C>(c);
  }
  bool literal(std::string_view word) {
    for (char c : word) {
      if (p_ == end_ || *p_ != static_cast<C>(c)) return false;
      ++p_;
    }
    return true;
  }

  // A string of printable ASCII with no escape.
  bool string(Span<C>& out) {
    if (!take('"')) return false;
    out.begin = p_;
    while (p_ != end_ && *p_ != '"') {
      const C c = *p_;
      if (c < 0x20 || c > 0x7E || c == '\\') return false;
      ++p_;
    }
    if (p_ == end_) return false;
    out.end = p_++;
    return true;
  }

  // An integer in its plain form: no sign, no leading zero, at most 18
  // digits, so it fits 64 bits as the decoder would keep it.
  bool integer(qint64& out) {
    space();
    return digits(out);
  }
  bool digits(qint64& out) {
    const C* const begin = p_;
    qint64 value = 0;
    while (p_ != end_ && isDigit(*p_) && p_ - begin < 18) value = value * 10 + (*p_++ - '0');
    const std::ptrdiff_t digits = p_ - begin;
    if (digits == 0 || (digits > 1 && *begin == '0') || (p_ != end_ && isDigit(*p_))) return false;
    out = value;
    return true;
  }

  // A price or size text: "-"? digits ["." digits], read as the number
  // rule reads it.
  bool decimal(double& out) {
    Span<C> text;
    if (!string(text) || text.size() == 0 || text.size() > kMaxNumberChars) return false;
    const C* c = text.begin;
    const bool negative = *c == '-';
    if (negative) ++c;
    std::uint64_t mantissa = 0;
    int digitCount = 0;
    int fractionDigits = 0;
    const C* const digits = c;
    for (; c != text.end && isDigit(*c); ++c, ++digitCount) mantissa = mantissa * 10 + (*c - '0');
    if (c == digits) return false;
    if (c != text.end) {
      if (*c != '.') return false;
      const C* const fraction = ++c;
      for (; c != text.end && isDigit(*c); ++c, ++digitCount) mantissa = mantissa * 10 + (*c - '0');
      fractionDigits = static_cast<int>(c - fraction);
      if (fractionDigits == 0 || c != text.end) return false;
    }
    // Both the digits and the power of ten are exact doubles here, and one
    // division rounds once: the nearest double, as the number rule reads it.
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (digitCount <= 19 && mantissa <= (std::uint64_t{1} << 53) && fractionDigits <= 22) {
      const double value = static_cast<double>(mantissa) / kPowersOfTen[fractionDigits];
      out = negative ? -value : value;
      return true;
    }
    char ascii[kMaxNumberChars];
    for (std::ptrdiff_t i = 0; i < text.size(); ++i) ascii[i] = static_cast<char>(text.begin[i]);
    const std::optional<double> value =
        num::parseDecimalAscii(std::string_view(ascii, static_cast<size_t>(text.size())));
    if (!value) return false;
    out = *value;
    return true;
  }

  bool boolean(bool& out) {
    space();
    if (p_ == end_) return false;
    out = *p_ == 't';
    return literal(out ? "true" : "false");
  }

  // A number no rule reads, only checked: an integer as integer() takes
  // it, with a fraction or not. An exponent takes the long way, since the
  // decoder refuses some (too large for it) that JSON allows.
  bool plainNumber() {
    if (p_ != end_ && *p_ == '-') ++p_;
    qint64 ignored = 0;
    if (!digits(ignored)) return false;
    if (p_ != end_ && *p_ == '.') {
      const C* const fraction = ++p_;
      while (p_ != end_ && isDigit(*p_) && p_ - fraction < kMaxNumberChars) ++p_;
      if (p_ == fraction || (p_ != end_ && isDigit(*p_))) return false;
    }
    return p_ == end_ || (*p_ != 'e' && *p_ != 'E');
  }

  // A value no rule reads: any scalar, only checked.
  bool skipScalar() {
    space();
    if (p_ == end_) return false;
    switch (static_cast<char16_t>(*p_)) {
      case '"': {
        Span<C> ignored;
        return string(ignored);
      }
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: return plainNumber();
    }
  }

  // [["price", "qty"], ...]
  bool levels(std::vector<DepthLevel>& out) {
    if (!take('[')) return false;
    if (take(']')) return true;
    out.reserve(32);
    do {
      DepthLevel level;
      if (!take('[') || !decimal(level.price) || !take(',') || !decimal(level.qty) || !take(']')) return false;
      out.push_back(level);
    } while (take(','));
    return take(']');
  }

  // Marks a key read; a repeated one takes the long way (the decoder keeps
  // its last value).
  static bool once(std::uint32_t& seen, std::uint32_t key) {
    if (seen & key) return false;
    seen |= key;
    return true;
  }

  bool klineMember(const Span<C>& key, KlineFields<C>& k) {
    if (key.size() == 1) {
      switch (static_cast<char16_t>(*key.begin)) {
        case 'i': return once(k.seen, kI) && string(k.interval);
        case 't': return once(k.seen, kT) && integer(k.openTime);
        case 'o': return once(k.seen, kO) && decimal(k.open);
        case 'h': return once(k.seen, kH) && decimal(k.high);
        case 'l': return once(k.seen, kL) && decimal(k.low);
        case 'c': return once(k.seen, kC) && decimal(k.close);
        case 'v': return once(k.seen, kV) && decimal(k.volume);
        case 'x': return once(k.seen, kX) && boolean(k.closed);
        default: break;
      }
    }
    return skipScalar();
  }

  // {"key": value, ...}, each value read by member(key).
  template <class Member>
  bool members(Member&& member) {
    if (!take('{')) return false;
    if (take('}')) return true;
    do {
      Span<C> key;
      if (!string(key) || !take(':') || !member(key)) return false;
    } while (take(','));
    return take('}');
  }

  bool kline(KlineFields<C>& k) {
    return members([&](const Span<C>& key) { return klineMember(key, k); });
  }

  // "a" and "b" are books in a depth update but ids or prices elsewhere.
  bool levelsOrScalar(std::vector<DepthLevel>& out) { return peek('[') ? levels(out) : skipScalar(); }

  bool eventMember(const Span<C>& key, EventFields<C>& f, EventFields<C>* inner) {
    if (key.size() == 1) {
      switch (static_cast<char16_t>(*key.begin)) {
        case 'e': return once(f.seen, eE) && string(f.type);
        case 's': return once(f.seen, eS) && string(f.symbol);
        case 'k': return once(f.seen, eK) && kline(f.kline);
        case 'p': return once(f.seen, eP) && decimal(f.price);
        case 'q': return once(f.seen, eQ) && decimal(f.qty);
        case 'T': return once(f.seen, eBigT) && integer(f.tradeTime);
        case 'm': return once(f.seen, eM) && boolean(f.buyerMaker);
        case 'E': return once(f.seen, eBigE) && integer(f.eventTime);
        case 'U': return once(f.seen, eBigU) && integer(f.firstId);
        case 'u': return once(f.seen, eU) && integer(f.finalId);
        case 'b': return once(f.seen, eB) && levelsOrScalar(f.bids);
        case 'a': return once(f.seen, eA) && levelsOrScalar(f.asks);
        default: return skipScalar();
      }
    }
    // The wrapper's "data" holds the event; the keys the other exchanges'
    // rules look at first would let them speak.
    if (key.is("data")) return inner && once(f.seen, eData) && object(*inner, nullptr);
    if (key.is("pu")) return once(f.seen, ePu) && integer(f.previousFinalId);
    if (key.is("topic") || key.is("arg") || key.is("ch") || key.is("eventType")) return false;
    return skipScalar();
  }

  bool object(EventFields<C>& f, EventFields<C>* inner) {
    return members([&](const Span<C>& key) { return eventMember(key, f, inner); });
  }

  const C* p_;
  const C* const end_;
};

template <class C>
std::optional<CandleSocketRecord> readEvent(EventFields<C>& f, const QString& marketMode) {
  if (!(f.seen & eE)) return std::nullopt;
  if (f.type.is("kline")) {
    const KlineFields<C>& k = f.kline;
    if (!(f.seen & eS) || !(f.seen & eK) || !(k.seen & kI) || !(k.seen & kT)) return std::nullopt;
    QString interval = k.interval.interval();
    if (interval.isEmpty()) return std::nullopt;
    return KlineUpdate{{f.symbol.text(), std::move(interval), {k.open, k.high, k.low, k.close, k.volume, k.openTime}},
                       k.closed};
  }
  if (f.type.is("aggTrade")) {
    if (!(f.seen & eS) || f.symbol.size() == 0 || !(f.seen & eP) || !(f.seen & eQ) || !(f.seen & eBigT)) {
      return std::nullopt;
    }
    QString symbol = f.symbol.text();
    std::optional<QString> mode = resolveFuturesMode(symbol, marketMode);
    return AggTradePayload{std::move(symbol), std::move(mode), f.price, f.qty, f.tradeTime, f.buyerMaker};
  }
  if (f.type.is("depthUpdate")) {
    if (!(f.seen & eS) || !(f.seen & eBigE) || !(f.seen & eBigU) || !(f.seen & eU)) return std::nullopt;
    DepthPayload depth;
    depth.symbol = f.symbol.text().trimmed();
    if (depth.symbol.isEmpty()) return std::nullopt;
    depth.mode = resolveFuturesMode(depth.symbol, marketMode);
    depth.updateId = f.finalId;
    depth.previousUpdateId = (f.seen & ePu) ? f.previousFinalId : f.firstId - 1;
    depth.bids = std::move(f.bids);
    depth.asks = std::move(f.asks);
    depth.sequence = DepthUpdateSequence::binance;
    return depth;
  }
  return std::nullopt;
}

template <class C>
std::optional<CandleSocketRecord> readHot(const C* begin, const C* end, const QString& marketMode) {
  EventFields<C> outer;
  EventFields<C> inner;
  if (!Scanner<C>(begin, end).frame(outer, inner)) return std::nullopt;
  return readEvent((outer.seen & eData) ? inner : outer, marketMode);
}

}  // namespace

std::optional<CandleSocketRecord> readHotBinanceFrame(const WebSocketFrame& frame, const QString& marketMode) {
  if (const auto* text = std::get_if<QString>(&frame)) {
    const auto* units = reinterpret_cast<const char16_t*>(text->utf16());
    return readHot(units, units + text->size(), marketMode);
  }
  const QByteArray& bytes = std::get<QByteArray>(frame);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  return readHot(data, data + bytes.size(), marketMode);
}

}  // namespace kw::market_frames
