#include "exchanges/htx/futures/htx_swap_accounts.h"

#include "common/utils/account_key_utils.h"
#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "common/values/app_constants.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"

namespace kw::htx {

namespace {

const QString kHtx = QStringLiteral("HTX");

// Credentials are secret values in the application's account list.
QString trimmedField(const Value& account, const char* key) {
  const Value& field = account.get(literalKey(key));
  return (field.isSecret() ? field.revealSecret() : value_readers::valueText(field)).trimmed();
}

}  // namespace

bool isHtxAccount(const Value& account) { return trimmedField(account, "platform").toUpper() == kHtx; }

std::optional<Value> findAccountByApiCredential(const QString& apiKey, const QString& apiSecret) {
  const QString key = apiKey.trimmed();
  const QString secret = apiSecret.trimmed();
  if (key.isEmpty() || secret.isEmpty()) return std::nullopt;
  for (const Value& account : AppConstants::apiAccount().items()) {
    if (isHtxAccount(account) && trimmedField(account, "apiKey") == key && trimmedField(account, "apiSecret") == secret)
      return account;
  }
  return std::nullopt;
}

QString resolveAccountKey(const Value& account) { return AccountKeyUtils::resolve(account); }

std::optional<Value> findAccountByKey(const QString& accountKey) {
  for (const Value& account : AppConstants::apiAccount().items()) {
    if (isHtxAccount(account) && AccountKeyUtils::matchesAccount(account, accountKey, kHtx)) return account;
  }
  return std::nullopt;
}

std::optional<OrderAccount> resolveOrderAccountByKey(const QString& accountKey) {
  const std::optional<Value> account = findAccountByKey(accountKey);
  if (!account) return std::nullopt;
  const QString key = trimmedField(*account, "apiKey");
  const QString secret = trimmedField(*account, "apiSecret");
  if (key.isEmpty() || secret.isEmpty()) return std::nullopt;
  return OrderAccount{kHtx, SecretText(key), SecretText(secret), SecretText(trimmedField(*account, "apiPassphrase")),
                      accountKey};
}

QString normalizeSymbolKey(const QString& text) {
  QString out;
  const QString upper = text.trimmed().toUpper();
  out.reserve(upper.size());
  for (const QChar c : upper)
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) out.append(c);
  return out;
}

QString normalizePositionSide(const QString& text) {
  const QString side = text.trimmed().toUpper();
  if (side == u"LONG" || side == u"BUY") return QStringLiteral("LONG");
  if (side == u"SHORT" || side == u"SELL") return QStringLiteral("SHORT");
  return side;
}

QString normalizePositionSide(const Value& value) { return normalizePositionSide(value_readers::valueText(value)); }

QString formatNumber(double value) {
  QString text = num::toStringAsFixed(value, 8);
  if (!text.contains(QLatin1Char('.'))) return text;
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  if (text == u"-0") return QStringLiteral("0");
  return text;
}

bool isUsdtContract(const QString& symbol, const QString& mode) {
  const QString upper = mode.toUpper();
  if (upper.contains(u"USDT") || upper.contains(u"USDC")) return true;
  if (upper.contains(u"COIN")) return false;
  return isUsdtSymbol(symbol);
}

bool isUsdtContract(const OrderRequest& request) {
  return isUsdtContract(request.symbol, request.mode ? *request.mode
                                                     : value_readers::valueText(request.extra.get(QStringLiteral("mode"))));
}

QString resolveFuturesBase(bool isUsdt) {
  return TradePlatform::getPlatformValue(
      isUsdt ? QStringLiteral("futures_usdt_http") : QStringLiteral("futures_coin_http"), kHtx);
}

}  // namespace kw::htx
