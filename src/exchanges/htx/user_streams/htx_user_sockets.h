#pragma once

#include "foundation/value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>

// The pieces of HTX's two private user sockets: the spot user socket
// ("/ws/v2", signature version 2.1, "action"/"ch" messages) and the swap
// notification socket ("/linear-swap-notification", signature version 2,
// "op"/"topic" messages): their keys and addresses, the authentication
// frames and answers, and the spot channels of the chart symbols.
namespace kw::htx {

inline constexpr qint64 kUserWsAnswerWaitMs = 5000;

// The account key and "_htx_futures_user" or "_htx_spot_user".
QString userWsKey(const QString& accountKey, bool isFutures);
// The exchange table's "futures_user_ws" or "spot_user_ws" of HTX, else
// HTX's own address of that socket (the table leaves the spot one empty).
QString userWsUrl(bool isFutures);

// The spot trade socket's version-2.1 "auth" request, signed over this
// socket's own host and path ("/ws/v2" when it has none); its answer reads
// as the trade socket's (isSpotAuthAnswer, isSpotAuthAccepted).
Value spotUserAuthFrame(const SecretText& apiKey, const SecretText& apiSecret, const QString& url);
// The swap socket's {"op": "auth", "type": "api", ...} (version 2), signed
// over the socket's host and path ("/linear-swap-notification" without one).
Value swapNotificationAuthFrame(const SecretText& apiKey, const SecretText& apiSecret, const QString& url);

// The acknowledgement of {"action": "sub", "ch": channel}, and its success.
bool isSpotSubAnswer(const Value& message, const QString& channel);
bool isSpotSubSuccess(const Value& answer);
// The swap socket's answer to "auth", and its success ("err-code" 0).
bool isSwapAuthAnswer(const Value& message);
bool isSwapAuthSuccess(const Value& answer);
// The refusal's text of an answer, for the log and the session's error.
QString userWsAnswerMessage(const Value& answer);

// The spot socket's symbol of a chart symbol: the HTX spot catalog row's
// symbol found by `catalogSymbol` (in the chart symbol's look-up forms),
// else the chart symbol itself, upper-cased with everything but A-Z and
// 0-9 dropped.
using SpotCatalogSymbol = std::function<std::optional<QString>(const QString& candidate)>;
QString spotWsSymbolOf(const QString& chartSymbol, const SpotCatalogSymbol& catalogSymbol);
// "orders#<symbol>" and "trade.clearing#<symbol>#1", lower-cased symbols,
// one per symbol.
std::set<QString> spotOrderChannels(const QStringList& chartSymbols, const SpotCatalogSymbol& catalogSymbol);
std::set<QString> spotTradeClearingChannels(const QStringList& chartSymbols, const SpotCatalogSymbol& catalogSymbol);

// The four swap notification topics in the order they are subscribed,
// each with the suffix of its "cid".
struct SwapNotificationTopic {
  const char* topic;
  const char* cidSuffix;
};
inline constexpr SwapNotificationTopic kSwapNotificationTopics[] = {
    {"accounts_unify.USDT", "_account"},
    {"trigger_order_cross.*", "_trigger_order_cross"},
    {"positions_cross.*", "_positions_cross"},
    {"orders_cross.*", "_orders_cross"},
};

}  // namespace kw::htx
