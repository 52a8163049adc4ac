#pragma once

#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "services/platform/entry_tpsl_hold.h"
#include "services/platform/futures_quantity_rule.h"
#include "services/platform/market_frame_reader.h"
#include "services/platform/order_modify_paths.h"
#include "services/settings/symbol_rule_source.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kw {

class OrderPlatformAdapter;
class TradePlatformService;

// What start-up registers for one exchange; a test registers a fake the
// same way. The services reach an exchange only through these.
struct TradePlatformRegistration {
  QString platform;  // "Binance", ...: the name accounts and settings store
  // The exchange's service registered now, or null. Asked at every call,
  // so a service a reset removed is never held.
  std::function<TradePlatformService*()> service;
  // The adapters that place its orders, made when an order service starts.
  // None, or a null answer, leaves the market's not-available adapter.
  std::function<std::shared_ptr<OrderPlatformAdapter>()> spotAdapter;
  std::function<std::shared_ptr<OrderPlatformAdapter>()> futuresAdapter;
  // Serves the spot candles the data source's exchange could not give; the
  // last registration that asks for it holds the role.
  bool fallbackCandleSource = false;
  // The exchange's public instrument lists as symbol-catalog rows, read
  // where the maker's service did not deliver them. None: it has none.
  std::function<QCoro::Task<ExchangeSymbolRules>()> symbolRules;
  // Reads the frames of the exchange's market sockets for the hub. None:
  // the hub reads nothing of its sockets.
  MarketFrameReaderFactory marketFrameReader;
  // The exchange's own check of a futures order's quantity. None: the
  // record's step and minimum.
  FuturesQuantityRule futuresQuantityRule;
  // The exchange's own modifies of open orders and TP/SL legs. None: every
  // move is cancelled and placed again, and a TP/SL change is refused.
  OrderModifyPathsFactory orderModifyPaths;
  // The exchange's hold of the TP/SL legs its futures entry orders cannot
  // carry. None: an entry's legs go with the order as the adapter sends them.
  EntryTpSlHoldFactory entryTpSlHold;
  // The exchange takes a futures symbol's leverage by a request, sent
  // before an order or a live mount trades with it.
  bool setsFuturesLeverage = false;
  // Whether a placed order reads the account's lists again at once, per
  // market; off where the exchange's own stream and answer bring the order.
  bool refreshAfterSpotSubmit = true;
  bool refreshAfterFuturesSubmit = true;

  // The registration whose service is the registry's instance of T.
  template <class T>
  static TradePlatformRegistration serviceOf(QString platform) {
    TradePlatformRegistration registration;
    registration.platform = std::move(platform);
    registration.service = []() -> TradePlatformService* { return ServiceRegistry::instance().tryFind<T>(); };
    return registration;
  }
};

// What a permission check of an API key found.
struct PermissionCheckResult {
  bool supported = false;  // false only when the exchange has no permission check
  bool spotEnabled = false;
  bool futuresEnabled = false;
  bool withdrawalsDisabled = false;
  bool spotChecked = false;
  bool futuresChecked = false;
  bool withdrawalChecked = false;
  QString spotMessage;        // why spot is not usable; "" when it is
  QString futuresMessage;     // why futures is not usable; "" when it is
  QString withdrawalMessage;  // why the withdrawal setting is not acceptable

  // The key can trade spot and futures and cannot withdraw.
  bool passes() const {
    return supported && spotEnabled && futuresEnabled && withdrawalsDisabled && spotChecked && futuresChecked &&
           withdrawalChecked;
  }
  bool operator==(const PermissionCheckResult&) const = default;
};

// From an exchange name to its exchange service, and the two key checks
// that go through it. Names are compared exactly ("ByBit", not "Bybit").
class TradePlatformRouter {
 public:
  // Registers an exchange; a later registration of the same name replaces
  // the earlier one in its place.
  static void install(TradePlatformRegistration registration);
  // Forgets a registration (tests).
  static void uninstall(const QString& platform);
  // In registration order.
  static std::vector<TradePlatformRegistration> registrations();
  // Whether an exchange of exactly this name is registered.
  static bool isRegistered(const QString& platform);
  // The registered service of exactly this name, or null.
  static TradePlatformService* installedService(const QString& platform);
  // A new market-frame reader of exactly this exchange, or null when its
  // registration installs none.
  static std::unique_ptr<MarketFrameReader> makeMarketFrameReader(const QString& platform);
  // The futures quantity rule of the exchange of this name, blanks and case
  // aside ("BYBIT" is "ByBit"); none when its registration installs none.
  static FuturesQuantityRule futuresQuantityRuleOf(const QString& platform);
  // The modify paths factory of the exchange of this name, blanks and case
  // aside; none when its registration installs none.
  static OrderModifyPathsFactory orderModifyPathsOf(const QString& platform);
  // The entry TP/SL hold factory of the exchange of this name, blanks and
  // case aside; none when its registration installs none.
  static EntryTpSlHoldFactory entryTpSlHoldOf(const QString& platform);
  // The registration's fields of that exchange, blanks and case aside; the
  // defaults above when none is registered.
  static bool setsFuturesLeverage(const QString& platform);
  static bool refreshesAfterSubmit(const QString& platform, bool futures);
  // The exchange whose spot candles stand in for an empty answer, and its
  // registered service; "" and null when none is registered.
  static QString fallbackSourcePlatform();
  static TradePlatformService* fallbackSource();

  // Throws kw::Error with the translated "unsupported_platform" for a name
  // that is neither a known nor a registered exchange, ServiceNotFound when the exchange's service is missing.
  static TradePlatformService& getService(const QString& platform);

  // The service's key answer unchanged: {"status": 0} when the key is
  // accepted, else a status and a message to show.
  static QCoro::Task<Value> verifyApiKey(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                         QString platform);
  // Never fails for an unknown name (an unsupported result); a failure of
  // the exchange service itself reaches the caller.
  static QCoro::Task<PermissionCheckResult> verifyPermissionSteps(SecretText apiKey, SecretText apiPassphrase,
                                                                  SecretText apiSecret, QString platform);
};

}  // namespace kw
