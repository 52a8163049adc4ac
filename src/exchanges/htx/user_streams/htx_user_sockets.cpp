#include "exchanges/htx/user_streams/htx_user_sockets.h"

#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_trade_socket.h"
#include "exchanges/htx/spot/htx_spot_trade_socket.h"
#include "exchanges/shared/answer_fields.h"
#include "services/settings/config_service.h"

#include <QUrl>

namespace kw::htx {

namespace {

using value_readers::valueText;

const QString kSpotUserPath = QStringLiteral("/ws/v2");
const QString kSwapUserPath = QStringLiteral("/linear-swap-notification");
// HTX's own addresses, used when the exchange table names none.
const QString kSpotUserUrl = QStringLiteral("wss://api.huobi.pro/ws/v2");
const QString kSwapUserUrl = QStringLiteral("wss://api.hbdm.com/linear-swap-notification");

QString lowerText(const Value& value) { return value.isNull() ? QString() : valueText(value).trimmed().toLower(); }

// "code" as an integer, -1 when missing or unreadable.
qint64 codeOf(const Value& answer) {
  const Value& code = answer.get(QStringLiteral("code"));
  if (code.isNull()) return -1;
  return value_readers::toInt(Value(valueText(code))).value_or(-1);
}

bool okCodeOrStatus(const Value& answer) {
  const qint64 code = codeOf(answer);
  return code == 200 || code == 0 || lowerText(answer.get(QStringLiteral("status"))) == u"ok";
}

QString withDefaultPath(const QString& url, const QString& path) {
  QUrl parsed(url);
  if (parsed.path().isEmpty()) parsed.setPath(path);
  return parsed.toString();
}

QString cleaned(const QString& symbol) {
  QString out;
  for (const QChar c : symbol.trimmed().toUpper())
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) out.append(c);
  return out;
}

std::set<QString> channels(const QStringList& chartSymbols, const SpotCatalogSymbol& catalogSymbol,
                           const QString& prefix, const QString& suffix) {
  std::set<QString> out;
  for (const QString& chart : chartSymbols) {
    const QString symbol = spotWsSymbolOf(chart, catalogSymbol);
    if (!symbol.isEmpty()) out.insert(prefix + symbol.toLower() + suffix);
  }
  return out;
}

}  // namespace

QString userWsKey(const QString& accountKey, bool isFutures) {
  return accountKey + (isFutures ? QStringLiteral("_htx_futures_user") : QStringLiteral("_htx_spot_user"));
}

QString userWsUrl(bool isFutures) {
  try {
    const QString url = TradePlatform::getPlatformValue(
        isFutures ? QStringLiteral("futures_user_ws") : QStringLiteral("spot_user_ws"), QStringLiteral("HTX"));
    if (!url.trimmed().isEmpty()) return url.trimmed();
  } catch (...) {
    // No entry: HTX's own address.
  }
  return isFutures ? kSwapUserUrl : kSpotUserUrl;
}

Value spotUserAuthFrame(const SecretText& apiKey, const SecretText& apiSecret, const QString& url) {
  return buildSpotOrderWsAuthPayload(apiKey, apiSecret, withDefaultPath(url, kSpotUserPath));
}

Value swapNotificationAuthFrame(const SecretText& apiKey, const SecretText& apiSecret, const QString& url) {
  // The trade socket's frame, the same version-2 form over this address.
  return buildOrderWsAuthPayload(apiKey, apiSecret, withDefaultPath(url, kSwapUserPath));
}

bool isSpotSubAnswer(const Value& message, const QString& channel) {
  return message.isMap() && lowerText(message.get(QStringLiteral("action"))) == u"sub" &&
         valueText(message.get(QStringLiteral("ch"))).trimmed() == channel;
}

bool isSpotSubSuccess(const Value& answer) { return okCodeOrStatus(answer); }

bool isSwapAuthAnswer(const Value& message) {
  return message.isMap() && lowerText(message.get(QStringLiteral("op"))) == u"auth";
}

bool isSwapAuthSuccess(const Value& answer) {
  const Value& code = answer.get(QStringLiteral("err-code"));
  return !code.isNull() && value_readers::toInt(Value(valueText(code))) == 0;
}

QString userWsAnswerMessage(const Value& answer) {
  const Value message = exchange_shared::firstPresent(answer, {"err-msg", "err_msg", "message", "msg"});
  const Value code = exchange_shared::firstPresent(answer, {"err-code", "code"});
  return (valueText(code) + QLatin1Char(' ') + valueText(message)).trimmed();
}

QString spotWsSymbolOf(const QString& chartSymbol, const SpotCatalogSymbol& catalogSymbol) {
  if (catalogSymbol) {
    for (const QString& candidate : ConfigService::buildSymbolLookupCandidates(chartSymbol)) {
      if (const std::optional<QString> found = catalogSymbol(candidate)) {
        const QString symbol = cleaned(*found);
        if (!symbol.isEmpty()) return symbol;
      }
    }
  }
  return cleaned(chartSymbol);
}

std::set<QString> spotOrderChannels(const QStringList& chartSymbols, const SpotCatalogSymbol& catalogSymbol) {
  return channels(chartSymbols, catalogSymbol, QStringLiteral("orders#"), QString());
}

std::set<QString> spotTradeClearingChannels(const QStringList& chartSymbols, const SpotCatalogSymbol& catalogSymbol) {
  return channels(chartSymbols, catalogSymbol, QStringLiteral("trade.clearing#"), QStringLiteral("#1"));
}

}  // namespace kw::htx
