#include "common/utils/trade_platform.h"

#include "common/i18n/translation.h"
#include "common/utils/utility_service_bridge.h"
#include "common/utils/value_readers.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace kw {
namespace {

struct Hosts {
  // Where a role has no address the row holds an empty text.
  const char* spotHttp;
  const char* spotWs;
  const char* spotKlineWs;
  const char* spotUserWs;
  const char* spotOrderWs;  // nullptr: the row has no such key
  const char* futuresUsdtHttp;
  const char* futuresCoinHttp;
  const char* futuresUsdtWs;
  const char* futuresCoinWs;
  const char* futuresKlineUsdtWs;
  const char* futuresKlineCoinWs;
  const char* futuresUserWs;
  const char* futuresOrderWs;  // nullptr: the row has no such key
};

Value namedList(std::initializer_list<std::pair<const char*, const char*>> entries) {
  ValueList list;
  for (const auto& [name, value] : entries) {
    list.push_back(Value::object({{QStringLiteral("name"), QString::fromLatin1(name)},
                                  {QStringLiteral("value"), QString::fromLatin1(value)}}));
  }
  return Value(std::move(list));
}

Value orderTypes(bool conditionalLabels) {
  if (conditionalLabels) {
    return namedList({{"market_price", "MARKET"},
                      {"limit_label", "LIMIT"},
                      {"conditional_market_order_label", "MARKET_STOP_LOSS"},
                      {"conditional_limit_order_label", "LIMIT_STOP_LOSS"}});
  }
  return namedList({{"market_price", "MARKET"},
                    {"limit_label", "LIMIT"},
                    {"market_take_profit_stop_loss_label", "MARKET_STOP_LOSS"},
                    {"limit_take_profit_stop_loss_label", "LIMIT_STOP_LOSS"}});
}

Value intervals() {
  return namedList({{"M1", "1m"},   {"M3", "3m"},   {"M5", "5m"},   {"M15", "15m"}, {"M30", "30m"},
                    {"H1", "1h"},   {"H2", "2h"},   {"H4", "4h"},   {"H6", "6h"},   {"H8", "8h"},
                    {"H12", "12h"}, {"D1", "1d"},   {"D3", "3d"},   {"W1", "1w"},   {"1M", "1M"}});
}

Value makeRow(const char* name, const char* color, const char* logo, const char* futuresNav, bool htxFuturesLabels,
              const Hosts& h) {
  const auto text = [](const char* s) { return QString::fromLatin1(s); };
  Value row = Value::object({
      {QStringLiteral("name"), text(name)},
      {QStringLiteral("value"), text(name)},
      {QStringLiteral("color"), text(color)},
      {QStringLiteral("logo"), text(logo)},
      {QStringLiteral("spot_nav"), QStringLiteral("USDT,USDC,USD1,FDUSD,USD,BNB,BTC,ALTS,FITA")},
      {QStringLiteral("futures_nav"), text(futuresNav)},
      {QStringLiteral("spot_order_type"), orderTypes(false)},
      {QStringLiteral("futures_order_type"), orderTypes(htxFuturesLabels)},
      {QStringLiteral("time_in_force"), Value(ValueList{QStringLiteral("GTC"), QStringLiteral("IOC"), QStringLiteral("FOK")})},
      {QStringLiteral("futures_max_lever"), 50},
      {QStringLiteral("interval"), intervals()},
      {QStringLiteral("spot_http"), text(h.spotHttp)},
      {QStringLiteral("spot_ws"), text(h.spotWs)},
      {QStringLiteral("spot_kline_ws"), text(h.spotKlineWs)},
      {QStringLiteral("spot_user_ws"), text(h.spotUserWs)},
  });
  if (h.spotOrderWs) row.insert(QStringLiteral("spot_order_ws"), text(h.spotOrderWs));
  row.insert(QStringLiteral("futures_usdt_http"), text(h.futuresUsdtHttp));
  row.insert(QStringLiteral("futures_coin_http"), text(h.futuresCoinHttp));
  row.insert(QStringLiteral("futures_usdt_ws"), text(h.futuresUsdtWs));
  row.insert(QStringLiteral("futures_coin_ws"), text(h.futuresCoinWs));
  row.insert(QStringLiteral("futures_kline_usdt_ws"), text(h.futuresKlineUsdtWs));
  row.insert(QStringLiteral("futures_kline_coin_ws"), text(h.futuresKlineCoinWs));
  row.insert(QStringLiteral("futures_user_ws"), text(h.futuresUserWs));
  if (h.futuresOrderWs) row.insert(QStringLiteral("futures_order_ws"), text(h.futuresOrderWs));
  return row;
}

const ValueList& table() {
  static const ValueList rows{
      makeRow("Binance", "0xFFF0B90B", "assets/svg/binance_logo.svg", "USDT,USDC", false,
              {"https://api.binance.com", "wss://stream.binance.com:9443/ws/!miniTicker@arr",
               "wss://stream.binance.com:9443/ws", "wss://ws-api.binance.com:443/ws-api/v3", nullptr,
               "https://fapi.binance.com", "https://dapi.binance.com",
               "wss://fstream.binance.com/market/stream?streams=!ticker@arr",
               "wss://dstream.binance.com/market/stream?streams=!ticker@arr", "wss://fstream.binance.com/market/ws",
               "wss://dstream.binance.com/market/ws", "", nullptr}),
      makeRow("ByBit", "0xFFF7A60F", "assets/svg/bybit_logo.svg", "USDT,USDC", false,
              {"https://api.bybit.com", "wss://stream.bybit.com/v5/public/spot", "wss://stream.bybit.com/v5/public/spot",
               "wss://stream.bybit.com/v5/private", nullptr, "https://api.bybit.com", "https://api.bybit.com",
               "wss://stream.bybit.com/v5/public/linear", "wss://stream.bybit.com/v5/public/inverse",
               "wss://stream.bybit.com/v5/public/linear", "wss://stream.bybit.com/v5/public/inverse",
               "wss://stream.bybit.com/v5/private", nullptr}),
      makeRow("OKX", "0xFF000000", "assets/svg/okx_logo.svg", "USDT", false,
              {"https://www.okx.com", "wss://ws.okx.com:8443/ws/v5/public", "wss://ws.okx.com:8443/ws/v5/business", "",
               nullptr, "https://www.okx.com", "https://www.okx.com", "wss://ws.okx.com:8443/ws/v5/public",
               "wss://ws.okx.com:8443/ws/v5/public", "wss://ws.okx.com:8443/ws/v5/business",
               "wss://ws.okx.com:8443/ws/v5/business", "wss://ws.okx.com:8443/ws/v5/private", nullptr}),
      // Bitget sends every REST request, futures included, to spot_http.
      makeRow("Bitget", "0xFF00F0FF", "assets/svg/bitget_logo.svg", "USDT,USDC", false,
              {"https://api.bitget.com", "wss://ws.bitget.com/v2/ws/public", "wss://ws.bitget.com/v2/ws/public", "",
               nullptr, "https://api.bitget.com", "https://api.bitget.com", "wss://ws.bitget.com/v2/ws/public",
               "wss://ws.bitget.com/v2/ws/public", "wss://ws.bitget.com/v2/ws/public",
               "wss://ws.bitget.com/v2/ws/public", "", nullptr}),
      makeRow("HTX", "0xFF0E78CC", "assets/svg/htx_logo.svg", "USDT", true,
              {"https://api.huobi.pro", "wss://api.huobi.pro/ws", "wss://api.huobi.pro/ws", "",
               "wss://api.huobi.pro/ws/trade", "https://api.hbdm.com", "https://api.hbdm.com",
               "wss://api.hbdm.com/linear-swap-ws", "wss://api.hbdm.com/swap-ws", "wss://api.hbdm.com/linear-swap-ws",
               "wss://api.hbdm.com/swap-ws", "wss://api.hbdm.com/linear-swap-notification",
               "wss://api.hbdm.com/linear-swap-trade"}),
  };
  return rows;
}

bool isEndpointKey(const QString& key) {
  static const QSet<QString> keys{
      QStringLiteral("spot_http"),          QStringLiteral("spot_ws"),
      QStringLiteral("spot_kline_ws"),      QStringLiteral("spot_user_ws"),
      QStringLiteral("spot_order_ws"),      QStringLiteral("futures_usdt_http"),
      QStringLiteral("futures_coin_http"),  QStringLiteral("futures_usdt_ws"),
      QStringLiteral("futures_coin_ws"),    QStringLiteral("futures_kline_usdt_ws"),
      QStringLiteral("futures_kline_coin_ws"), QStringLiteral("futures_user_ws"),
      QStringLiteral("futures_order_ws")};
  return keys.contains(key);
}

// Replaces scheme://HOST[:PORT] of an address, keeping the rest as written.
QString withHost(const QString& address, const QString& hostAndPort) {
  const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
  if (schemeEnd < 0) return address;
  const qsizetype authorityStart = schemeEnd + 3;
  qsizetype authorityEnd = address.size();
  for (qsizetype i = authorityStart; i < address.size(); ++i) {
    if (address.at(i) == u'/' || address.at(i) == u'?') {
      authorityEnd = i;
      break;
    }
  }
  return address.left(authorityStart) + hostAndPort + address.mid(authorityEnd);
}

// The environment variables that replace a row's endpoint: the whole
// address, and its host. Named once per exchange and key, as every request
// reads its endpoint again.
struct EndpointVariables {
  QByteArray whole;
  QByteArray host;
};

const EndpointVariables* endpointVariables(const Value& row, const QString& key) {
  if (!isEndpointKey(key)) return nullptr;
  static thread_local QHash<QString, EndpointVariables> named;
  const QString exchange = row.value(QStringLiteral("name")).toString().toUpper();
  const QString id = exchange + QLatin1Char('_') + key.toUpper();
  auto it = named.constFind(id);
  if (it == named.cend()) {
    it = named.insert(id, {QByteArrayLiteral("KWELT_ENDPOINT_") + id.toLatin1(),
                           QByteArrayLiteral("KWELT_ENDPOINT_") + exchange.toLatin1() + QByteArrayLiteral("_HOST")});
  }
  return &*it;
}

QString environment(const QByteArray& name) { return qEnvironmentVariable(name.constData()).trimmed(); }

// The row's text under `key` with the environment's replacements; an empty
// text when the row has none. Throws std::logic_error for a non-text column.
QString readText(const Value& row, const QString& key) {
  const EndpointVariables* variables = endpointVariables(row, key);
  if (variables) {
    const QString whole = environment(variables->whole);
    if (!whole.isEmpty()) return whole;
  }
  const Value& value = row.get(key);
  if (value.isNull()) return {};
  if (!value.isString()) {
    throw std::logic_error(QStringLiteral("Exchange table column %1 is not a text").arg(key).toStdString());
  }
  QString text = value.stringRef();
  if (variables && !text.isEmpty()) {
    const QString host = environment(variables->host);
    if (!host.isEmpty()) text = withHost(text, host);
  }
  return text;
}

// A number, or numeric text, above 0, floored.
std::optional<qint64> positiveLever(const Value& value) {
  const std::optional<double> number = value_readers::positiveNumber(value);
  if (!number) return std::nullopt;
  return qint64(std::floor(*number));
}

const Value* findRow(const QString& platform, bool matchValue) {
  // The table never changes: its rows' names are normalised once.
  struct Named {
    QString name;
    QString value;
  };
  static const std::vector<Named> names = [] {
    std::vector<Named> out;
    for (const Value& row : table()) {
      out.push_back({TradePlatform::normalizePlatformName(row.value(QStringLiteral("name")).toString()),
                     TradePlatform::normalizePlatformName(row.value(QStringLiteral("value")).toString())});
    }
    return out;
  }();
  const QString wanted = TradePlatform::normalizePlatformName(platform);
  const ValueList& rows = table();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (names[i].name == wanted || (matchValue && names[i].value == wanted)) return &rows[i];
  }
  return nullptr;
}

}  // namespace

QString TradePlatform::normalizePlatformName(const QString& name) {
  const QString trimmed = name.trimmed();
  const QString upper = trimmed.toUpper();
  if (upper == QLatin1String("BINANCE")) return QStringLiteral("Binance");
  if (upper == QLatin1String("BYBIT")) return QStringLiteral("ByBit");
  if (upper == QLatin1String("OKX")) return QStringLiteral("OKX");
  if (upper == QLatin1String("BITGET")) return QStringLiteral("Bitget");
  if (upper == QLatin1String("HTX")) return QStringLiteral("HTX");
  return trimmed;
}

QString TradePlatform::dataSourceSetting() {
  return UtilityServiceBridge::defaultDataSource().value_or(QStringLiteral("Binance"));
}

QString TradePlatform::futuresMarginFamily(const QString& symbolOrQuote) {
  const QString text = symbolOrQuote.trimmed();
  if (text.isEmpty()) return {};
  if (text.contains(QLatin1String("USDT"), Qt::CaseInsensitive)) return QStringLiteral("USDT");
  if (text.contains(QLatin1String("USDC"), Qt::CaseInsensitive)) return QStringLiteral("USDC");
  if (text.endsWith(QLatin1String("PERP"), Qt::CaseInsensitive) && !text.contains(u'_')) return QStringLiteral("USDC");
  return QStringLiteral("COIN");
}

std::optional<qint64> TradePlatform::symbolMaxLever(const Value& row, const QString& platform) {
  for (const char* key : {"max_lever", "maxLever"}) {
    if (const auto lever = positiveLever(row.value(QString::fromLatin1(key)))) return lever;
  }
  const QString wanted = platform.trimmed().toUpper();
  for (const Value& exchange : table()) {
    if (exchange.value(QStringLiteral("name")).toString().trimmed().toUpper() != wanted) continue;
    return positiveLever(exchange.value(QStringLiteral("futures_max_lever")));
  }
  return std::nullopt;
}

Value TradePlatform::platformRows() { return Value(table()).deepCopy(); }

Value TradePlatform::platformRow(const QString& platform) {
  const Value* row = findRow(platform, true);
  return row ? row->deepCopy() : Value();
}

QString TradePlatform::getPlatformValue(const QString& key, const QString& platform) {
  if (const Value* row = findRow(platform, true)) {
    const QString text = readText(*row, key);
    if (!text.isEmpty()) return text;
  }
  throw Error(tr(QStringLiteral("trade_platform_platform_key_config_missing"),
                 {{QStringLiteral("platform"), platform}, {QStringLiteral("key"), key}}));
}

QString TradePlatform::getTradePlatformUrl(const QString& key) {
  if (const Value* row = findRow(dataSourceSetting(), false)) {
    const QString text = readText(*row, key);
    if (!text.isEmpty()) return text;
  }
  throw Error(tr(QStringLiteral("trade_platform_config_missing"), {{QStringLiteral("key"), key}}));
}

bool TradePlatform::isSupportedDataSource(const QString& name) { return isExchangeName(normalizePlatformName(name)); }

bool TradePlatform::isExchangeName(const QString& name) {
  if (name.isEmpty()) return false;
  // The table never changes: its names are read once.
  static const QStringList names = [] {
    QStringList out;
    for (const Value& row : table()) out.append(row.value(QStringLiteral("name")).toString());
    return out;
  }();
  return names.contains(name) || UtilityServiceBridge::registeredExchange(name);
}

TradePlatformService& TradePlatform::getTradePlatformService() {
  const QString stored = dataSourceSetting();
  const QString name = normalizePlatformName(stored);
  if (!isSupportedDataSource(name)) {
    throw Error(tr(QStringLiteral("trade_platform_service_unsupported"), {{QStringLiteral("platform"), stored}}));
  }
  TradePlatformService* service = UtilityServiceBridge::tradePlatformService(name);
  if (!service) throw ServiceNotFound(("Service not found: exchange service " + name).toStdString());
  return *service;
}

}  // namespace kw
