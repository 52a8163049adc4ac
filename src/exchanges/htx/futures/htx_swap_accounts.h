#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

// What every HTX swap operation shares: the user's HTX account by its key
// or its credentials, its OrderAccount, the small text forms, the margin
// kind of a request and the swap REST base. Nothing here keeps state; the
// account list (AppConstants::apiAccount) is read anew on every call.
namespace kw::htx {

// An HTX account: "platform" trimmed and upper-cased is "HTX".
bool isHtxAccount(const Value& account);
// The first HTX account whose trimmed "apiKey" and "apiSecret" equal the
// trimmed ones given; none when either is blank or nothing matches.
std::optional<Value> findAccountByApiCredential(const QString& apiKey, const QString& apiSecret);
// The account's key in the system's form (AccountKeyUtils::resolve:
// "<platform>:id:<id>", else "<platform>::<name>").
QString resolveAccountKey(const Value& account);
// The first HTX account the key names (AccountKeyUtils::matchesAccount,
// which also reads the older "id:<id>" form).
std::optional<Value> findAccountByKey(const QString& accountKey);
// Platform "HTX", the account's trimmed key, secret and passphrase, and the
// key given; none when the account is missing or its key or secret blank.
std::optional<OrderAccount> resolveOrderAccountByKey(const QString& accountKey);

// Trimmed, upper-cased, only A-Z and 0-9 kept: "btc-usdt" is "BTCUSDT".
QString normalizeSymbolKey(const QString& text);
// "LONG" for long/buy, "SHORT" for short/sell (any case, trimmed), else
// the text trimmed and upper-cased.
QString normalizePositionSide(const Value& value);
QString normalizePositionSide(const QString& text);
// Eight decimals, trailing zeros and a bare point dropped: 1.5 "1.5",
// 2 "2", 0 "0".
QString formatNumber(double value);
// The request's mode (else extra "mode") names USDT or USDC: true; COIN:
// false; otherwise the symbol names USDT or USDC.
bool isUsdtContract(const QString& symbol, const QString& mode);
bool isUsdtContract(const OrderRequest& request);
// The exchange table's "futures_usdt_http" or "futures_coin_http" of HTX;
// a missing entry raises the table's error.
QString resolveFuturesBase(bool isUsdt);

}  // namespace kw::htx
