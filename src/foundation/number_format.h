#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>

// The system's number text forms: parsing and printing as the original
// runtime does it, so stored, shown and signed numbers read the same.
namespace kw::num {

// Full match only: optional surrounding white space, optional sign, decimal
// digits or "0x"/"0X" hexadecimal digits. Out of the 64-bit range gives nullopt.
std::optional<qint64> tryParseInt(QStringView text);

// Full match only: optional surrounding white space, then [+-]"NaN",
// [+-]"Infinity" or [+-] digits ["." [digits]] [exponent] / "." digits [exponent].
// The value is the exactly rounded nearest double.
std::optional<double> tryParseDouble(QStringView text);

// Shortest text that reads back to the same double; whole values keep ".0";
// exponent form ("1e+21", "1.5e-7") for magnitudes >= 1e21 or < 1e-6.
QString formatDouble(double value);

// Fixed notation with `digits` (0..20) fraction digits, rounding the exact
// binary value with ties away from zero. Magnitudes >= 1e21 use formatDouble.
QString toStringAsFixed(double value, int digits);

QString formatInt(qint64 value);

// ASCII forms for writers that build bytes directly.
inline constexpr int kMaxDoubleChars = 32;
// Writes formatDouble's text into `out` (at least kMaxDoubleChars bytes) and
// returns its length.
int formatDoubleAscii(double value, char* out);

// Exact parse of a plain decimal number in ASCII ("-12.5e-3": no sign "+",
// no white space, no "NaN"/"Infinity"). Values beyond the double range become
// +-Infinity, values below the smallest subnormal become +-0.0, as the runtime
// reads them. false (out untouched) when the text is not such a number.
bool readDecimalAscii(std::string_view text, double& out);

// The same as an optional; nullopt when the text is not such a number.
inline std::optional<double> parseDecimalAscii(std::string_view text) {
  double value = 0.0;
  if (!readDecimalAscii(text, value)) return std::nullopt;
  return value;
}

}  // namespace kw::num
