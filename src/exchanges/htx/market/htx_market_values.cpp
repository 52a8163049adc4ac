#include "exchanges/htx/market/htx_market_values.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "foundation/gzip.h"
#include "foundation/json_reader.h"

namespace kw::htx {

namespace {

// The periods spot and swap candles share; HTX has no 3-minute, 2-, 6-, 8-
// or 12-hour or 3-day period.
constexpr std::pair<const char*, const char*> kPeriods[] = {
    {"1m", "1min"},  {"5m", "5min"},  {"15m", "15min"}, {"30m", "30min"}, {"1h", "60min"},
    {"4h", "4hour"}, {"1d", "1day"},  {"1w", "1week"},  {"1M", "1mon"}};

std::optional<QString> presentText(const Value& answer, std::initializer_list<const char*> keys) {
  const Value v = firstPresent(answer, keys);
  if (v.isNull()) return std::nullopt;
  return value_readers::valueText(v);
}

// "BTCUSDT" with suffix "USDT" is "BTC-USDT"; none when it does not end so.
std::optional<QString> hyphenBefore(const QString& code, QLatin1String suffix) {
  if (!code.endsWith(suffix)) return std::nullopt;
  return code.left(code.size() - suffix.size()) + QLatin1Char('-') + suffix;
}

}  // namespace

bool isOkResponse(const Value& answer) {
  const Value& status = answer.get(QStringLiteral("status"));
  if (status.isString() && status.stringRef() == QLatin1String("ok")) return true;
  const Value& code = answer.get(QStringLiteral("code"));
  return code.isInt() && code.toInt() == 200;
}

QString apiErrorDetail(const Value& answer) {
  const std::optional<QString> code = presentText(answer, {"code", "err_code", "err-code"});
  const std::optional<QString> message = presentText(answer, {"err-msg", "err_msg", "message", "errMessage"});
  return (code.value_or(QString()) + QLatin1Char(' ') + message.value_or(QString())).trimmed();
}

QString resolveApiError(const Value& answer) {
  const std::optional<QString> code = presentText(answer, {"code", "err_code", "err-code"});
  const std::optional<QString> message = presentText(answer, {"err-msg", "err_msg", "message", "errMessage"});
  if (!code && !message) return tr(QStringLiteral("htx_api_request_failed"));
  return tr(QStringLiteral("htx_api_error"), {{QStringLiteral("detail"), apiErrorDetail(answer)}});
}

exchange_shared::WsPayload decodeWsPayload(const WebSocketFrame& frame) {
  if (const auto* bytes = std::get_if<QByteArray>(&frame)) {
    if (const std::optional<QByteArray> plain = gunzip(*bytes)) {
      // The reader checks UTF-8 strictly: one parse covers both steps.
      json::ParseResult parsed = json::parse(*plain);
      if (parsed.ok()) return std::move(parsed.value);
    }
  }
  return exchange_shared::decodeWsPayload(frame);
}

std::optional<QString> resolvePeriod(const QString& interval) {
  for (const auto& [code, period] : kPeriods) {
    if (interval == QLatin1String(code)) return QString::fromLatin1(period);
  }
  return std::nullopt;
}

bool isUsdtSymbol(const QString& symbol) {
  const QString upper = symbol.toUpper();
  return upper.contains(QLatin1String("USDT")) || upper.contains(QLatin1String("USDC"));
}

bool isUsdtRequest(const QString& mode, const QString& symbol) {
  const QString m = mode.toUpper();
  if (m.contains(QLatin1String("USDT")) || m.contains(QLatin1String("USDC"))) return true;
  return isUsdtSymbol(symbol);
}

QString resolveContractCode(const QString& symbol, bool isUsdt) {
  const QString code = symbol.trimmed().toUpper();
  if (code.isEmpty() || code.contains(QLatin1Char('-'))) return code;
  if (auto usdt = hyphenBefore(code, QLatin1String("USDT"))) return *usdt;
  if (auto usdc = hyphenBefore(code, QLatin1String("USDC"))) return *usdc;
  if (isUsdt) return code;
  if (auto usd = hyphenBefore(code, QLatin1String("USD"))) return *usd;
  return code;
}

QString resolveWsSymbol(const QString& symbol, bool isFutures) {
  if (isFutures) return resolveContractCode(symbol, isUsdtSymbol(symbol)).toUpper();
  return GeneralUtils::normalizeSymbolPair(Value(symbol)).toLower();
}

QString resolveTickerMode(const QString& rawCode, bool isUsdt) {
  const QString upper = rawCode.toUpper();
  if (upper.contains(QLatin1String("USDT"))) return QStringLiteral("USDT");
  if (upper.contains(QLatin1String("USDC"))) return QStringLiteral("USDC");
  return isUsdt ? QStringLiteral("USDT") : QStringLiteral("COIN");
}

}  // namespace kw::htx
