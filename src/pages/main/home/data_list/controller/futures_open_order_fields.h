#pragma once

#include "foundation/value.h"

#include <QString>

#include <utility>

// The lenient reads that the open-order list does on every row: an absent
// value reads as "", numbers as themselves or parsed from text, flags as
// only the truth value true unless a rule says otherwise.
namespace kw {

class FuturesOpenOrderFields {
 public:
  // A number as it is; text (blanks around allowed) parsed; anything else 0.
  static double num(const Value& value);
  // True, a non-zero number, or the text "true", "1" or "yes" in any case.
  static bool truthy(const Value& value);
  // Only the truth value true.
  static bool isTrue(const Value& value) { return value.isBool() && value.toBool(); }
  // Text of a value: "" for none, numbers in their text form.
  static QString text(const Value& value);
  static QString trimmed(const Value& value) { return text(value).trimmed(); }
  static QString upper(const Value& value) { return text(value).trimmed().toUpper(); }

  // "isAlgo" or "isPlan" holds true.
  static bool isAlgo(const Value& row);
  // "reduceOnly" or "closePosition" holds true.
  static bool isProtective(const Value& row);
  // Trimmed account key and trimmed, upper-cased symbol.
  static QString accountKey(const Value& row);
  static QString symbol(const Value& row);
  // The member under a key spelled by a literal: the key's text and hash
  // are made once per literal, not on every read of every row.
  static const Value& get(const Value& row, const char* literal);
  static const Value* find(const Value& row, const char* literal);
  // A symbol, trimmed and upper-cased, as base and quote: the known quote it
  // ends with (USDT, USDC, USD, BTC, ETH), else its last four characters;
  // a symbol of four characters or fewer is all base.
  static std::pair<QString, QString> splitSymbol(const QString& symbol);
  // Within 1e-8.
  static bool near(double a, double b);
};

}  // namespace kw
