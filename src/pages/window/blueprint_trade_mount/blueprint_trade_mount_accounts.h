#pragma once
// The exchange account a trade mount is made for, and the mounts already
// bound to an account, symbol and market. Reads the registry at each call
// and keeps no state.
#include "blueprint_app/models/blueprint_trade_mount.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

// The account's "accountKey" trimmed; when that is empty, the key
// AccountKeyUtils::resolve builds from its platform, id and name. "" for
// no account.
QString tradeMountAccountKeyFromMap(const std::optional<Value>& account);

// The first mount of the list on that account, symbol and market, skipping
// the mount `excludeMountId` names (when not blank). Symbols are compared
// normalised, markets as "spot" or "futures". A mount and a target account
// must both carry a key that refers to the same account: a mount without
// one, or a target without one, matches nothing, so a mount saved without
// an account is never replaced from an account it does not belong to.
std::optional<BlueprintTradeMount> findExistingTradeMountForTarget(const QString& accountKey,
                                                                   const QString& marketType,
                                                                   const std::vector<BlueprintTradeMount>& mounts,
                                                                   const QString& symbol,
                                                                   const QString& excludeMountId = {});

// The current account with its credentials loaded from the store when the
// cache lacks them; none without an account service or a current account.
// The credentials stay secret texts: never print the map.
QCoro::Task<std::optional<Value>> currentTradeMountAccount();
// A copy of the current account as cached; none without an account service.
std::optional<Value> tradeMountAccountSnapshot();

// The account's "platform" trimmed; when that is empty, the active exchange
// of the settings service, "" without one.
QString resolveMountAccountPlatform(const std::optional<Value>& account);

// The translated "spot_label" or "futures_label" of a market text.
QString mountMarketLabel(const QString& marketType);

}  // namespace kw
