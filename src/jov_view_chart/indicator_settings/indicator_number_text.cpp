/*
 * Reads typed numbers in two passes and prints reals back as text. A strict character filter
 * settles which shapes are allowed, then std::from_chars converts what is left, whatever the
 * locale. An empty optional stands for each refusal, so a caller cannot tell malformed text from a
 * value out of range.
 */
#include "jov_view_chart/indicator_settings/indicator_number_text.h"

#include "foundation/number_format.h"
#include "jov_view_chart/indicators/indicator_period.h"

#include <charconv>
#include <cmath>
#include <string>

namespace kw {
namespace {

// The trimmed text as ASCII when it is digits with at most `points` points
// and at least one digit; else empty.
std::string plainNumber(const QString& text, int points) {
  const QString trimmed = text.trimmed();
  std::string out;
  int digits = 0;
  for (QChar c : trimmed) {
    if (c >= u'0' && c <= u'9') {
      ++digits;
    } else if (c == u'.' && points > 0) {
      // Each point uses up the allowance: with points = 1, "1.2.3" fails at its second point, and
      // with 0 a period such as "14.0" fails at its first.
      --points;
    } else {
      return {};
    }
    out.push_back(char(c.unicode()));
  }
  // A lone "." gets through the loop but holds no digit.
  return digits > 0 ? out : std::string();
}

}  // namespace

std::optional<int> IndicatorNumberText::period(const QString& text) {
  const std::string digits = plainNumber(text, 0);
  if (digits.empty()) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // More digits than an int can hold end as an error here, not as a wrapped value. Leading zeros
  // pass, so "014" converts to 14.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (!IndicatorPeriod::isValid(value)) return std::nullopt;
  return value;
}

std::optional<double> IndicatorNumberText::real(const QString& text) {
  const std::string number = plainNumber(text, 1);
  if (number.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

QString IndicatorNumberText::formatReal(double value) { return num::formatDouble(value); }

}  // namespace kw
