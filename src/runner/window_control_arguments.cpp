#include "runner/window_control_arguments.h"

#include <cmath>

namespace kw {

std::optional<qint64> readViewIdArgument(const Value& arguments, const QString& key) {
  if (!arguments.isMap()) return std::nullopt;
  const Value value = arguments.value(key);
  if (value.isInt()) return value.toInt();
  if (value.isReal()) {
    const double truncated = std::trunc(value.toDouble());
    // Converting a value outside the range (or NaN) would be undefined.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(truncated) || truncated < -kLimit || truncated >= kLimit) return std::nullopt;
    return static_cast<qint64>(truncated);
  }
  return std::nullopt;
}

bool flagArgumentDefault(const QString& key) { return key == QLatin1String("showSystemTitleBar"); }

bool readFlagArgument(const Value& arguments, const QString& key) {
  const Value value = arguments.isMap() ? arguments.value(key) : Value();
  return value.isBool() ? value.toBool() : flagArgumentDefault(key);
}

ChromeFlags readChromeFlags(const Value& arguments) {
  return ChromeFlags{
      readFlagArgument(arguments, QStringLiteral("fixedSize")),
      readFlagArgument(arguments, QStringLiteral("disableMaximizeButton")),
      readFlagArgument(arguments, QStringLiteral("showSystemTitleBar")),
      readFlagArgument(arguments, QStringLiteral("darkWindowTitleBar")),
  };
}

}  // namespace kw
