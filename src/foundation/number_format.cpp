/*
 * Parses and prints 64-bit integers and doubles, leaving the hard conversions to to_chars and
 * from_chars. Double parsing trims the text, handles the sign and the named values, then hands
 * plain ASCII to readDecimalAscii, which tries an exact one-step path before from_chars. Printing
 * takes the shortest round-trip digits and lays them out itself. Fixed notation goes through
 * fixedDigits, which corrects ties, and falls back to formatDouble for huge or non-finite values.
 */
#include "foundation/number_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace kw::num {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 2^53: every integer up to it is a double.
constexpr std::uint64_t kMaxExactInteger = std::uint64_t{1} << 53;
// 10^22 is the largest power of ten that a double holds exactly: 5^22 is below 2^53 and 5^23 above
// it, while the factor 2^22 only moves the exponent.
constexpr int kMaxExactPowerOfTen = 22;
constexpr double kExactPowersOfTen[kMaxExactPowerOfTen + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The runtime's trim set: Unicode White_Space plus the byte order mark.
bool isTrimSpace(char16_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

QStringView trimmed(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isTrimSpace(text[begin].unicode())) ++begin;
  while (end > begin && isTrimSpace(text[end - 1].unicode())) --end;
  return text.sliced(begin, end - begin);
}

int hexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal text of value >= 0 with `digits` fraction digits; ties on the exact
// binary value round away from zero (to_chars alone rounds them to even).
std::string fixedDigits(double value, int digits) {
  char buf[64];
  bool tie = false;
  if (value != 0.0) {
    // value = m * 2^e; value * 10^digits lies exactly halfway between two
    // integers iff value * 2 * 10^digits is an odd integer.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // Needs value >= 0: with the sign bit clear, the top bits are the biased exponent alone. Zero
    // there means a subnormal, which has no implicit leading bit and keeps the exponent -1074.
    const int biased = static_cast<int>(bits >> 52);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int e = -1074;
    if (biased != 0) {
      m |= std::uint64_t{1} << 52;
      e = biased - 1075;
    }
    // 10^digits is 5^digits * 2^digits and the first factor is odd, so only the lowest set bit of
    // value counts. For 0.125 with 2 digits, m = 2^52 and e = -55, and 52 - 55 + 2 + 1 = 0: a tie.
    tie = std::countr_zero(m) + e + digits + 1 == 0;
  }
  if (!tie) {
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
    return std::string(buf, r.ptr);
  }
  // One more digit is exact here and ends in '5': drop it and round up.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits + 1);
  std::string s(buf, r.ptr - 1);
  // With digits = 0 the cut leaves a bare point: 2.5 prints as "2.5", is cut to "2." and then "2",
  // and rounds up to "3".
  if (!s.empty() && s.back() == '.') s.pop_back();
  qsizetype i = static_cast<qsizetype>(s.size()) - 1;
  for (; i >= 0; --i) {
    if (s[i] == '.') continue;
    if (s[i] == '9') {
      s[i] = '0';
      continue;
    }
    ++s[i];
    break;
  }
  // The carry ran through a row of nines and needs a new leading digit: 9.5 goes from "9" to "0"
  // to "10".
  if (i < 0) s.insert(s.begin(), '1');
  return s;
}

}  // namespace

std::optional<qint64> tryParseInt(QStringView text) {
  const QStringView t = trimmed(text);
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
    negative = t[i] == u'-';
    ++i;
  }
  int base = 10;
  if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // Catches empty text, a lone sign and a bare "0x".
  if (i >= t.size()) return std::nullopt;
  // Accumulate the magnitude; -2^63 is the one value whose magnitude is 2^63.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t magnitude = 0;
  for (; i < t.size(); ++i) {
    const int d = hexValue(t[i].unicode());
    if (d < 0 || d >= base) return std::nullopt;
    // Tests magnitude * base + d <= limit without overflowing. For a positive decimal,
    // 922337203685477580 may still take a 7, since (limit - 7) / 10 equals it, but with an 8 the
    // quotient is one less and the text is refused.
    if (magnitude > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) {
      return std::nullopt;
    }
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  // Negated as unsigned, where 2^63 maps to itself and converts to -2^63; negating a signed value
  // could not reach it.
  if (negative) return static_cast<qint64>(0 - magnitude);
  return static_cast<qint64>(magnitude);
}

bool readDecimalAscii(std::string_view text, double& out) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  bool negative = false;
  if (p != end && *p == '-') {
    negative = true;
    ++p;
  }
  // The digits as one integer while it stays exact in a double.
  std::uint64_t digitsValue = 0;
  bool digitsExact = true;
  // The loops below stop calling this once digitsExact is false, so at most one digit is added
  // past 2^53 and digitsValue cannot wrap.
  const auto addDigit = [&](char c) {
    digitsValue = digitsValue * 10 + static_cast<std::uint64_t>(c - '0');
    digitsExact = digitsExact && digitsValue <= kMaxExactInteger;
  };
  const char* const intBegin = p;
  for (; p != end && isDigit(*p); ++p) {
    if (digitsExact) addDigit(*p);
  }
  const char* const intEnd = p;
  const char* fracBegin = p;
  const char* fracEnd = p;
  if (p != end && *p == '.') {
    fracBegin = ++p;
    for (; p != end && isDigit(*p); ++p) {
      if (digitsExact) addDigit(*p);
    }
    fracEnd = p;
  }
  if (intBegin == intEnd && fracBegin == fracEnd) return false;
  long long exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool expNegative = false;
    if (p != end && (*p == '+' || *p == '-')) {
      expNegative = *p == '-';
      ++p;
    }
    const char* const expBegin = p;
    for (; p != end && isDigit(*p); ++p) {
      // Stops growing below ten billion, so a long exponent cannot overflow; from_chars reads the
      // exponent from the text itself.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
    }
    if (p == expBegin) return false;
    if (expNegative) exponent = -exponent;
  }
  if (p != end) return false;

  // Prices and sizes: the digits and the power of ten are both exact
  // doubles, so one multiplication or division rounds to the nearest double,
  // the value from_chars finds the long way.
  const long long scale = exponent - (fracEnd - fracBegin);
  // "-12.5e-3" gives digits 125 and scale -3 - 1 = -4, so 125 / 10^4 = 0.0125, then the sign.
  // Negative scales divide because 10^-4 is no exact double, and multiplying by it would round
  // twice.
  if (digitsExact && scale >= -kMaxExactPowerOfTen && scale <= kMaxExactPowerOfTen) {
    const double digits = static_cast<double>(digitsValue);
    const double exact = scale < 0 ? digits / kExactPowersOfTen[-scale] : digits * kExactPowersOfTen[scale];
    out = negative ? -exact : exact;
    return true;
  }

  double value = 0.0;
  const auto r = std::from_chars(begin, end, value, std::chars_format::general);
  if (r.ec == std::errc() && r.ptr == end) {
    out = value;
    return true;
  }
  if (r.ec != std::errc::result_out_of_range) return false;
  // Out of range: decide between overflow and underflow by the decimal
  // position of the first significant digit.
  long long magnitude = 0;
  const char* q = std::find_if(intBegin, intEnd, [](char c) { return c != '0'; });
  if (q != intEnd) {
    magnitude = intEnd - q;
  } else {
    q = std::find_if(fracBegin, fracEnd, [](char c) { return c != '0'; });
    magnitude = -(q - fracBegin);
  }
  // "1e400" gives 1 + 400 = 401, hence infinity; "0.001e-400" gives -2 - 400 = -402, hence zero.
  magnitude += exponent;
  const double limit = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  out = negative ? -limit : limit;
  return true;
}

std::optional<double> tryParseDouble(QStringView text) {
  QStringView t = trimmed(text);
  bool negative = false;
  if (!t.isEmpty() && (t[0] == u'+' || t[0] == u'-')) {
    negative = t[0] == u'-';
    t = t.sliced(1);
  }
  if (t == u"NaN") return std::numeric_limits<double>::quiet_NaN();
  if (t == u"Infinity") {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  // A second sign must stop here: with the first one stripped, "+-5" would otherwise be read as
  // -5.
  if (t.isEmpty() || t[0] == u'+' || t[0] == u'-') return std::nullopt;
  std::string ascii;
  ascii.reserve(static_cast<size_t>(t.size()) + 1);
  if (negative) ascii.push_back('-');
  for (QChar c : t) {
    // Checked before the narrowing cast, which would turn U+0131 into '1'.
    if (c.unicode() > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c.unicode()));
  }
  return parseDecimalAscii(ascii);
}

int formatDoubleAscii(double value, char* out) {
  char* o = out;
  auto put = [&o](std::string_view s) {
    std::memcpy(o, s.data(), s.size());
    o += s.size();
  };
  // NaN is handled before the sign, so it prints no minus; zero is handled after it, so negative
  // zero prints as "-0.0".
  if (std::isnan(value)) {
    put("NaN");
    return static_cast<int>(o - out);
  }
  if (std::signbit(value)) {
    *o++ = '-';
    value = -value;
  }
  if (std::isinf(value)) {
    put("Infinity");
    return static_cast<int>(o - out);
  }
  if (value == 0.0) {
    put("0.0");
    return static_cast<int>(o - out);
  }
  // Shortest round-trip digits from to_chars' scientific form "d.ddde-07".
  char sci[32];
  const auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  char digits[20];
  int n = 0;
  const char* p = sci;
  for (; p != r.ptr && *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  int exponent = 0;
  // from_chars accepts no leading plus, so "e+03" is read from after the '+', while "e-07" keeps
  // its minus.
  std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, r.ptr, exponent);

  if (exponent >= -6 && exponent < 21) {
    // The point's place picks the layout: 0.00012 has digits "12" and point -3, giving "0." "000"
    // "12"; 1500 has "15" and point 4, giving "15" "00" ".0"; 12.5 has "125" and point 2, giving
    // "12" "." "5".
    const int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
      put("0.");
      for (int i = 0; i < -point; ++i) *o++ = '0';
      put({digits, static_cast<size_t>(n)});
    } else if (point >= n) {
      put({digits, static_cast<size_t>(n)});
      for (int i = n; i < point; ++i) *o++ = '0';
      put(".0");
    } else {
      put({digits, static_cast<size_t>(point)});
      *o++ = '.';
      put({digits + point, static_cast<size_t>(n - point)});
    }
  } else {
    *o++ = digits[0];
    if (n > 1) {
      *o++ = '.';
      put({digits + 1, static_cast<size_t>(n - 1)});
    }
    *o++ = 'e';
    *o++ = exponent < 0 ? '-' : '+';
    const auto e = std::to_chars(o, out + kMaxDoubleChars, exponent < 0 ? -exponent : exponent);
    o = e.ptr;
  }
  return static_cast<int>(o - out);
}

QString formatDouble(double value) {
  char buf[kMaxDoubleChars];
  const int n = formatDoubleAscii(value, buf);
  return QString::fromLatin1(buf, n);
}

QString toStringAsFixed(double value, int digits) {
  // The 1e21 bound and the clamp also keep fixedDigits within its 64-byte buffer: at most 21
  // integer digits, the point and, in a tie, 21 fraction digits.
  if (!std::isfinite(value) || std::fabs(value) >= 1e21) return formatDouble(value);
  digits = std::clamp(digits, 0, 20);
  std::string text = fixedDigits(std::fabs(value), digits);
  // The sign stays even when the digits round to zero ("-0.00").
  if (std::signbit(value)) text.insert(text.begin(), '-');
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString formatInt(qint64 value) { return QString::number(value); }

}  // namespace kw::num
