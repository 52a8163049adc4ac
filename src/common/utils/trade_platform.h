#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw {

class TradePlatformService;

// The built-in table of the five exchanges (identity, colour, logo, quote
// tabs, order types, time-in-force values, leverage, intervals, endpoint
// addresses by role) and the look-ups in it. Rows in table order: Binance,
// ByBit, OKX, Bitget, HTX; every scan takes the first row that matches.
//
// Endpoint addresses can be replaced from the environment so that tests
// point them at 127.0.0.1, read at each look-up:
// - KWELT_ENDPOINT_<EXCHANGE>_<KEY> replaces one address whole
//   (KWELT_ENDPOINT_HTX_SPOT_HTTP=http://127.0.0.1:8080);
// - KWELT_ENDPOINT_<EXCHANGE>_HOST replaces the host and port of every
//   address of that exchange, keeping scheme, path and query
//   (KWELT_ENDPOINT_OKX_HOST=127.0.0.1:9443).
class TradePlatform {
 public:
  // Copies of the rows, so a reader can never change the table.
  static Value platformRows();
  // Copy of the row whose normalised name (else value) matches; null for none.
  static Value platformRow(const QString& platform);

  // The text under `key` in the row of that exchange. Throws kw::Error with
  // the translated "trade_platform_platform_key_config_missing" when there is
  // no such row or key or the text is empty; reading a non-text column
  // throws std::logic_error.
  static QString getPlatformValue(const QString& key, const QString& platform);
  // The same in the row of the data-source exchange (matched by name only);
  // a missing value throws "trade_platform_config_missing".
  static QString getTradePlatformUrl(const QString& key);
  // The registered exchange service of the data source. Throws kw::Error
  // with "trade_platform_service_unsupported" for a name that is none of the
  // five, ServiceNotFound when that service is not registered.
  static TradePlatformService& getTradePlatformService();
  // Whether getTradePlatformService knows the data source of that name (an
  // exchange of the table or a registered one, in any spelling
  // normalizePlatformName takes).
  static bool isSupportedDataSource(const QString& name);
  // Whether this is exactly the name of an exchange of the table or of a
  // registered one ("ByBit", not "bybit").
  static bool isExchangeName(const QString& name);

  // " bybit " and "BYBIT" give "ByBit"; unknown names come back trimmed.
  static QString normalizePlatformName(const QString& name);
  // The data-source setting as stored ("Binance" while no settings service answers).
  static QString dataSourceSetting();

  // The maximum leverage of a symbol-catalog row ("max_lever", else
  // "maxLever", a number or numeric text above 0, floored), else the
  // "futures_max_lever" of the row of that exchange (names compared trimmed
  // and upper-cased); none when neither is above 0.
  static std::optional<qint64> symbolMaxLever(const Value& row, const QString& platform);

  // The margin family of a futures symbol or quote, in any case: "USDT" when
  // it names USDT, else "USDC" when it names USDC or is a Bybit USDC perpetual
  // ("ETHPERP": "PERP" at the end without "_", unlike Binance's coin-margined
  // "BTCUSD_PERP"), else "COIN" (coin-margined, "BTCUSD", "BTCUSD_250328");
  // "" for an empty text.
  static QString futuresMarginFamily(const QString& symbolOrQuote);
};

}  // namespace kw
