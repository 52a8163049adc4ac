// HtxService: spot open orders, the spot account id and the spot symbols'
// precision.
#include "common/utils/value_readers.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/spot/htx_spot_list_request.h"
#include "exchanges/htx/spot/htx_spot_rows.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"

#include <QRegularExpression>

namespace kw {

namespace {

using htx::fetchSpotRows;
using htx::SpotRows;
using Silence = htx::SpotListSilence;

const QString kOpenOrdersPath = QStringLiteral("/v1/order/openOrders");
const QString kAlgoOpeningPath = QStringLiteral("/v2/algo-orders/opening");
constexpr int kSymbolLimit = 40;

QString reduced(const QString& text) {
  static const QRegularExpression other(QStringLiteral("[^A-Z0-9]"));
  return text.trimmed().toUpper().remove(other);
}

}  // namespace

QCoro::Task<std::optional<QString>> HtxService::fetchSpotOrderAccountId(SecretText apiKey, SecretText apiSecret,
                                                                         CallContext context) {
  const QString cacheKey = apiKey.reveal().trimmed();
  if (const auto held = spotAccountIdCache_.find(cacheKey); held != spotAccountIdCache_.end() && !held->second.isEmpty()) {
    const QString id = held->second;
    co_return id;
  }
  const LifetimeGuard alive = tradeLifetime_.guard();
  HttpServiceResponse<Value> response;
  try {
    auto getting = signedGet(apiKey, apiSecret, {}, QStringLiteral("/v1/account/accounts"), std::move(context));
    response = co_await std::move(getting);
  } catch (...) {
    throw Error(QStringLiteral("HTX spot account could not be read: ") + describeException(std::current_exception()));
  }
  if (!alive) co_return std::nullopt;
  const Value answer = response.data.value_or(Value());
  if (response.statusCode != 200 || !answer.isMap() || !htx::isOkResponse(answer))
    throw Error(QStringLiteral("HTX spot account could not be read: ") + htx::resolveApiError(answer));
  const std::optional<QString> id = htx::pickSpotAccountId(answer);
  if (id) spotAccountIdCache_[cacheKey] = *id;
  co_return id;
}

std::optional<htx::SpotSymbolMeta> HtxService::resolveSpotMeta(const QString& symbol) {
  const QString key = symbol.trimmed().toUpper();
  if (key.isEmpty()) return std::nullopt;
  if (const auto held = spotSymbolMetaCache_.find(key); held != spotSymbolMetaCache_.end()) return held->second;
  const ConfigService* config = tryFind<ConfigService>();
  if (!config) return std::nullopt;
  for (const QString& candidate : ConfigService::buildSymbolLookupCandidates(symbol)) {
    if (const std::optional<Value> row = config->findSymbolCatalogItem(false, kPlatformName, candidate)) {
      const htx::SpotSymbolMeta meta = htx::readSpotSymbolMeta(*row);
      spotSymbolMetaCache_[key] = meta;
      return meta;
    }
  }
  return std::nullopt;
}

QStringList HtxService::resolveSpotSymbolsForQueries(int limit) {
  ConfigService* config = tryFind<ConfigService>();
  if (!config) return {};
  QStringList symbols;
  for (const QString& raw : config->chartSymbols().items()) {
    const QString symbol = raw.trimmed();
    if (symbol.isEmpty()) continue;
    std::optional<Value> row;
    for (const QString& candidate : ConfigService::buildSymbolLookupCandidates(symbol)) {
      row = config->findSymbolCatalogItem(false, kPlatformName, candidate);
      if (row) break;
    }
    const QString normalised = reduced(symbol);
    if (!row) {
      for (const char* quote : {"USDT", "USDC", "BTC", "ETH", "HT"}) {
        const QString q = QLatin1String(quote);
        if (normalised.endsWith(q) && normalised.size() > q.size()) {
          row = config->findSymbolCatalogItem(false, kPlatformName, normalised, q);
          if (row) break;
        }
      }
    }
    QString key = row ? reduced(value_readers::valueText(row->get(QStringLiteral("symbol")))) : QString();
    if (key.isEmpty()) key = normalised;
    if (!key.isEmpty() && !symbols.contains(key)) symbols.append(key);
    if (symbols.size() >= limit) break;
  }
  return symbols;
}

QCoro::Task<ValueList> HtxService::fetchSpotOpenOrders(SecretText apiKey, SecretText, SecretText apiSecret,
                                                       CallContext context) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  auto resolving = fetchSpotOrderAccountId(apiKey, apiSecret, context);
  const std::optional<QString> accountId = co_await std::move(resolving);
  if (!alive || !accountId || accountId->isEmpty()) co_return {};

  ValueList rows;
  auto ordinary = fetchSpotRows(this, apiKey, apiSecret, context, QStringLiteral("fetch spot openOrders"), kOpenOrdersPath,
                       {{QStringLiteral("account-id"), *accountId}, {QStringLiteral("size"), QStringLiteral("100")}}, {});
  const SpotRows plain = co_await std::move(ordinary);
  if (!alive) co_return {};
  if (plain.failed) throw Error(QStringLiteral("HTX spot open orders could not be read"));
  for (const Value& record : plain.records) rows.push_back(htx::mapSpotOrder(record));

  const Silence algoSilence{{404, 405}, {QStringLiteral("require-symbol"), QStringLiteral("required symbol"),
                                         QStringLiteral("invalid constraints required symbol")}};
  auto accountWide = fetchSpotRows(this, apiKey, apiSecret, context, QStringLiteral("fetch spot algo openOrders"),
                                   kAlgoOpeningPath,
                          {{QStringLiteral("accountId"), *accountId}, {QStringLiteral("size"), QStringLiteral("100")}},
                          algoSilence);
  SpotRows algo = co_await std::move(accountWide);
  if (!alive) co_return {};
  if (algo.failed) throw Error(QStringLiteral("HTX spot conditional open orders could not be read"));
  if (algo.records.empty()) {
    for (const QString& symbol : resolveSpotSymbolsForQueries(kSymbolLimit)) {
      auto bySymbol = fetchSpotRows(this, apiKey, apiSecret, context,
                                    QStringLiteral("fetch spot algo openOrders by symbol(") + symbol + u')',
                                    kAlgoOpeningPath,
                           {{QStringLiteral("accountId"), *accountId},
                            {QStringLiteral("symbol"), symbol.toLower()},
                            {QStringLiteral("size"), QStringLiteral("50")}},
                           Silence{{404, 405}, {}});
      const SpotRows found = co_await std::move(bySymbol);
      if (!alive) co_return {};
      if (found.failed) throw Error(QStringLiteral("HTX spot conditional open orders could not be read"));
      algo.records.insert(algo.records.end(), found.records.begin(), found.records.end());
    }
  }
  for (const Value& record : algo.records)
    rows.push_back(htx::mapSpotOrder(record, {.typeTab = htx::resolveSpotTypeTab(record), .conditional = true}));

  ValueList open;
  for (const Value& row : htx::dedupeSpotOrders(rows)) {
    if (htx::isSpotActiveStatus(value_readers::valueText(row.get(QStringLiteral("status"))))) open.push_back(row);
  }
  co_return open;
}

}  // namespace kw
