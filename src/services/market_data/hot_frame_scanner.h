#pragma once

#include "common/models/depth_payload.h"
#include "foundation/number_format.h"
#include "services/market_data/market_frame_rules.h"
#include "services/transport/web_socket_frame.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The pieces the hub's tree-free frame readers share: a scanner over a
// frame's code units (UTF-16 for text frames, bytes for binary ones) that
// accepts only plain forms: ASCII strings without escapes, integers without
// sign or exponent, prices as "-"? digits ["." digits] in strings. Whatever
// else it meets makes it give up, and the frame goes the long way through
// the decoder and the rules, so a record from a reader is always the rules'
// record.
namespace kw::market_frames::hot {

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

// The few texts a socket names in frame after frame (its symbols), kept so
// that a frame naming one again shares the kept text instead of a copy of
// its own. Past a few dozen it starts again.
class RepeatedTexts {
 public:
  template <class C>
  QString of(const Span<C>& span) {
    for (const QString& kept : texts_) {
      if (same(kept, span)) return kept;
    }
    if (texts_.size() >= kMaxTexts) texts_.clear();
    return texts_.emplace_back(span.text());
  }

 private:
  static constexpr std::size_t kMaxTexts = 64;

  template <class C>
  static bool same(const QString& kept, const Span<C>& span) {
    if (kept.size() != span.size()) return false;
    const char16_t* units = reinterpret_cast<const char16_t*>(kept.utf16());
    for (std::ptrdiff_t i = 0; i < span.size(); ++i) {
      if (units[i] != static_cast<char16_t>(span.begin[i])) return false;
    }
    return true;
  }

  std::vector<QString> texts_;
};

template <class C>
class Scanner {
 public:
  Scanner(const C* begin, const C* end) : p_(begin), end_(end) {}

  // Nothing but blanks is left.
  bool atEnd() {
    space();
    return p_ == end_;
  }

 protected:
  static bool isSpace(C c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  static bool isDigit(C c) { return c >= '0' && c <= '9'; }

  // Blanks seldom stand between tokens: one compare passes a token's start.
  void space() {
    while (p_ != end_ && *p_ <= ' ' && isSpace(*p_)) ++p_;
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
    const C* p = p_;
    while (p != end_ && *p != '"') {
      const C c = *p;
      if (static_cast<unsigned>(c) - 0x20u > 0x5Eu || c == '\\') {
        p_ = p;
        return false;
      }
      ++p;
    }
    p_ = p;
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

  // "digits", as OKX writes its time stamps.
  bool quotedInteger(qint64& out) { return take('"') && digits(out) && literal("\""); }

  // A price or size text: "-"? digits ["." digits], read as the number
  // rule reads it.
  bool decimal(double& out) {
    Span<C> text;
    return string(text) && decimalText(text, out);
  }

  // A number as JSON writes it, digits ["." digits] with no sign or
  // exponent, read as the decoder reads it and the number rule takes it:
  // an integer of up to 18 digits, or a real.
  bool number(double& out) {
    space();
    Span<C> text{p_, p_};
    while (p_ != end_ && (isDigit(*p_) || *p_ == '.')) ++p_;
    text.end = p_;
    if (text.size() == 0 || (p_ != end_ && (*p_ == 'e' || *p_ == 'E' || *p_ == '-' || *p_ == '+'))) return false;
    if (text.size() > 1 && *text.begin == '0' && text.begin[1] != '.') return false;
    bool fraction = false;
    for (const C* c = text.begin; c != text.end; ++c) fraction = fraction || *c == '.';
    if (!fraction && text.size() > 18) return false;
    return decimalText(text, out);
  }

  // A number no rule reads, of any length (the decoder keeps a wide integer
  // as its digits), only checked; an exponent takes the long way.
  bool skipNumber() {
    space();
    if (p_ != end_ && *p_ == '-') ++p_;
    const C* const digits = p_;
    while (p_ != end_ && isDigit(*p_)) ++p_;
    if (p_ == digits || (p_ - digits > 1 && *digits == '0')) return false;
    if (p_ != end_ && *p_ == '.') {
      const C* const fraction = ++p_;
      while (p_ != end_ && isDigit(*p_)) ++p_;
      if (p_ == fraction) return false;
    }
    return p_ == end_ || (*p_ != 'e' && *p_ != 'E');
  }

  // "-"? digits ["." digits] of at most kMaxNumberChars, read as the number
  // rule reads the same text.
  static bool decimalText(const Span<C>& text, double& out) {
    if (text.size() == 0 || text.size() > kMaxNumberChars) return false;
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

  // [["price", "qty"], ...]; with `tail`, a level may go on with scalars
  // no rule reads (OKX's [px, sz, "0", count]).
  bool levels(std::vector<DepthLevel>& out, bool tail = false) {
    if (!take('[')) return false;
    if (take(']')) return true;
    out.reserve(32);
    do {
      DepthLevel level;
      if (!take('[') || !decimal(level.price) || !take(',') || !decimal(level.qty)) return false;
      while (tail && take(',')) {
        if (!skipScalar()) return false;
      }
      if (!take(']')) return false;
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

  // [item, ...]: one item or more, each read whole by item().
  template <class Item>
  bool items(Item&& item) {
    if (!take('[')) return false;
    do {
      if (!item()) return false;
    } while (take(','));
    return take(']');
  }

  // A trade's side in the two words its exchange sends; the rules read any
  // text, so others go their way.
  bool sideWord(bool& sold, std::string_view sell, std::string_view buy) {
    Span<C> text;
    if (!string(text)) return false;
    sold = text.is(sell);
    return sold || text.is(buy);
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


 protected:
  const C* p_;
  const C* const end_;
};

// The names of an {"arg": {"channel", "instId", ...}, "data": [trade, ...]}
// push, as OKX ("trades") and Bitget ("trade") send their trades: the
// channel, the keys of a trade that the rule reads, and the top-level keys
// that hold scalars no rule reads.
struct ArgTradeForm {
  std::string_view channel;
  std::string_view price, size, time, side;
  // The rule reads another key when "side" is missing: then the frame goes
  // the long way.
  bool sideNeeded = false;
  std::string_view skipped[2] = {};
};

// The last trade of such a push.
template <class C>
struct ArgTrade {
  Span<C> instId;
  double price = 0, qty = 0;
  qint64 time = 0;
  // "side" said "sell"; without "side", a buy.
  bool sold = false;
};

template <class C>
class ArgTradeScanner : public Scanner<C> {
  using Base = Scanner<C>;
  using Base::decimal;
  using Base::members;
  using Base::once;
  using Base::quotedInteger;
  using Base::skipScalar;
  using Base::string;
  using Base::take;

 public:
  ArgTradeScanner(const C* begin, const C* end, const ArgTradeForm& form) : Base(begin, end), form_(form) {}

  // The whole frame in the plain form, with the channel, the instrument
  // and, in its last trade, a price, a size and a time (and a side where
  // the form needs one).
  bool frame(ArgTrade<C>& out) {
    const bool read = members([&](const Span<C>& key) {
      if (key.is("arg")) return once(seen_, kArg) && arg(out);
      if (key.is("data")) return once(seen_, kData) && data(out);
      for (std::string_view skipped : form_.skipped) {
        if (!skipped.empty() && key.is(skipped)) return skipScalar();
      }
      // A key another exchange's rule reads, or one of no known form.
      return false;
    });
    if (!read || !this->atEnd()) return false;
    const std::uint32_t needed = kArg | kData | kChannel | kInstId;
    const std::uint32_t trade = kPrice | kSize | kTime | (form_.sideNeeded ? std::uint32_t{kSide} : 0u);
    return (seen_ & needed) == needed && (last_ & trade) == trade;
  }

 private:
  enum Key : std::uint32_t { kArg = 1, kData = 2, kChannel = 4, kInstId = 8 };
  enum Member : std::uint32_t { kPrice = 1, kSize = 2, kTime = 4, kSide = 8 };

  // Another channel gives up here.
  bool arg(ArgTrade<C>& out) {
    return members([&](const Span<C>& key) {
      if (key.is("channel")) {
        Span<C> channel;
        return once(seen_, kChannel) && string(channel) && channel.is(form_.channel);
      }
      if (key.is("instId")) return once(seen_, kInstId) && string(out.instId);
      return skipScalar();
    });
  }

  // One trade or more; each is read whole, the last one is kept.
  bool data(ArgTrade<C>& out) {
    return this->items([&] {
      last_ = 0;
      out.sold = false;
      return trade(out);
    });
  }

  bool trade(ArgTrade<C>& out) {
    return members([&](const Span<C>& key) {
      if (key.is(form_.price)) return once(last_, kPrice) && decimal(out.price);
      if (key.is(form_.size)) return once(last_, kSize) && decimal(out.qty);
      if (key.is(form_.time)) return once(last_, kTime) && quotedInteger(out.time);
      if (key.is(form_.side)) return once(last_, kSide) && this->sideWord(out.sold, "sell", "buy");
      return skipScalar();
    });
  }

  const ArgTradeForm& form_;
  std::uint32_t seen_ = 0;
  std::uint32_t last_ = 0;
};

// read(begin, end) over the frame's code units: UTF-16 for a text frame,
// bytes for a binary one.
template <class Read>
auto readUnits(const WebSocketFrame& frame, Read&& read) {
  if (const auto* text = std::get_if<QString>(&frame)) {
    const auto* units = reinterpret_cast<const char16_t*>(text->utf16());
    return read(units, units + text->size());
  }
  const QByteArray& bytes = std::get<QByteArray>(frame);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  return read(data, data + bytes.size());
}

}  // namespace kw::market_frames::hot
