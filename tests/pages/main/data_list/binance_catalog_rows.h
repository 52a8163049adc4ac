#pragma once

#include "foundation/value.h"

#include <QString>

namespace kw::test {

// A catalog row of Binance's symbol rules: its tick and its lot step.
inline Value binanceCatalogRow(const char* symbol, const char* tick, const char* step) {
  return Value::object(
      {{"platform", Value("Binance")},
       {"symbol", Value(symbol)},
       {"mode", Value("USDT")},
       {"extra", Value(QStringLiteral(R"({"PRICE_FILTER":{"tickSize":"%1"},"LOT_SIZE":{"stepSize":"%2"}})")
                           .arg(QString::fromLatin1(tick), QString::fromLatin1(step)))}});
}

}  // namespace kw::test
