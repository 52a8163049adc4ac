#pragma once

#include <QString>

#include <optional>

namespace kw {

// The quick-trade amount's text rules. The field always shows the amount in
// force: its own decimals (up to MathUtils::kMaxValueDecimals), never a
// rounded stand-in, and text that does not read never changes the amount.
class QuickTradeAmount {
 public:
  // One press of an arrow button.
  static constexpr double kStep = 0.01;

  // Thousands grouped with ",", "." as the point, no trailing zeros:
  // 0.0005 gives "0.0005", 1234.5 "1,234.5", 2 "2". Not finite gives "0".
  static QString format(double amount);

  // A plain decimal number ("12", "-0.5", ".5", "3."), optionally with ","
  // between whole groups of three digits ("1,000.5"). Anything else, "1,5"
  // and "1e3" included, is no number. Surrounding spaces are ignored.
  static std::optional<double> parse(const QString& text);

  // What may be held: negative and not-finite values become 0.
  static double accepted(double amount);

  // The amount a typed text sets: 0 for an empty text, the accepted number
  // for a readable one, none (nothing changes) otherwise.
  static std::optional<double> typed(const QString& text);

  // The arrow buttons: one step up or down from the amount, as computed.
  static double stepped(double amount, int direction);

  // The amount left in force when the field loses focus: what the text
  // reads (accepted), else the amount last in force.
  static double settled(const QString& text, double inForce);
};

}  // namespace kw
