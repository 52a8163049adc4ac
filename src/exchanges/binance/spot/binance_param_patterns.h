#pragma once

#include <QString>

// The forms Binance documents for values that are copied into a signed
// query; anything else is refused before a request is built.
namespace kw::binance {

// ^[A-Z0-9-_.]{1,20}$
bool isSymbolParam(const QString& text);
// ^[.A-Z:/a-z0-9_-]{1,36}$: client order, algo and list ids.
bool isClientIdParam(const QString& text);
// An exchange id (order id, list id): 1 to 20 decimal digits.
bool isNumericIdParam(const QString& text);

}  // namespace kw::binance
