#include "services/market_data/stream_service.h"

#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "services/database/database_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"
#include "services/settings/config_service.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace kw {
namespace {

const QString kSpot = QStringLiteral("Spot");
const QString kFutures = QStringLiteral("Futures");

// Tried in this order when a symbol has to be split into base and quote.
const std::array<QString, 9> kQuoteAssets = {
    QStringLiteral("USDT"), QStringLiteral("USDC"), QStringLiteral("USD"), QStringLiteral("BTC"), QStringLiteral("ETH"),
    QStringLiteral("EUR"),  QStringLiteral("BRL"),  QStringLiteral("AUD"), QStringLiteral("AED")};

// The wait between two candle attempts: the scheduler's delay, or less when
// the lifetime is released first, so that no fetch stays suspended past its
// service's close (a timer of a closing program never fires).
class RetryWait {
 public:
  RetryWait(Lifetime& lifetime, qint64 ms) : lifetime_(lifetime), ms_(ms) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    const auto resume = [over = over_, handle] {
      if (std::exchange(*over, true)) return;
      handle.resume();
    };
    TimerHandle timer = scheduler().singleShot(ms_, resume);
    lifetime_.add([resume, timer]() mutable {
      timer.cancel();
      resume();
    });
  }
  void await_resume() const noexcept {}

 private:
  Lifetime& lifetime_;
  qint64 ms_;
  std::shared_ptr<bool> over_ = std::make_shared<bool>(false);
};

// Any market mode but "Futures" is spot.
bool isSpotMarket(const QString& marketMode) { return marketMode != kFutures; }

QString compactSymbol(const QString& symbol) { return GeneralUtils::normalizeSymbolPair(Value(symbol)); }

QString normalizeMarketMode(const QString& mode) {
  const QString lower = mode.trimmed().toLower();
  if (lower.isEmpty() || lower == QLatin1String("spot")) return kSpot;
  if (lower.startsWith(QLatin1String("future"))) return kFutures;
  return lower.left(1).toUpper() + lower.mid(1);
}

QString normalizePlatformName(const QString& platform) {
  const QString name = platform.trimmed();
  return name.isEmpty() ? QStringLiteral("BINANCE") : name.toUpper();
}

QStringList buildPlatformAliases(const QString& platform) {
  const QString name = normalizePlatformName(platform);
  if (name == QLatin1String("BYBIT")) {
    return {QStringLiteral("BYBIT"), QStringLiteral("ByBit"), QStringLiteral("Bybit"), QStringLiteral("bybit")};
  }
  QStringList aliases{name};
  const QString given = platform.trimmed();
  if (!given.isEmpty() && given != name) aliases << given;
  return aliases;
}

bool hasText(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

// Base and quote: the row's own when it has both; else the compact symbol
// split at the first known quote; else a short symbol is all base and a
// longer one ends in a four-character quote.
std::pair<QString, QString> resolveSymbolParts(const SymbolModel* row, const QString& symbol) {
  if (row && hasText(row->prefix) && hasText(row->suffix)) {
    return {row->prefix->trimmed().toUpper(), row->suffix->trimmed().toUpper()};
  }
  const QString compact = compactSymbol(symbol).trimmed().toUpper();
  if (compact.isEmpty()) return {};
  for (const QString& quote : kQuoteAssets) {
    if (quote.size() < compact.size() && compact.endsWith(quote)) return {compact.chopped(quote.size()), quote};
  }
  if (compact.size() <= 4) return {compact, QString()};
  return {compact.chopped(4), compact.right(4)};
}

// Rows by upper-cased and by compact symbol; a later row wins a shared key.
template <class Target, class Make>
QHash<QString, Target> indexRows(const std::vector<SymbolModel>& rows, Make make) {
  QHash<QString, Target> index;
  for (size_t i = 0; i < rows.size(); ++i) {
    const QString& symbol = rows[i].symbol;
    if (symbol.isEmpty()) continue;
    index.insert(symbol.toUpper(), make(i));
    const QString compact = compactSymbol(symbol);
    if (!compact.isEmpty()) index.insert(compact, make(i));
  }
  return index;
}

const SymbolModel* findExistingRow(const QHash<QString, const SymbolModel*>& index, const QString& symbol) {
  if (symbol.trimmed().isEmpty()) return nullptr;
  if (const SymbolModel* row = index.value(symbol.toUpper())) return row;
  const QString compact = compactSymbol(symbol);
  return compact.isEmpty() ? nullptr : index.value(compact);
}

SymbolModel mapSymbolToModel(const db::Symbol& entry, const SymbolModel* old) {
  SymbolModel row;
  row.symbol = entry.symbol;
  const bool ownPrefix = hasText(entry.prefix);
  const bool ownSuffix = hasText(entry.suffix);
  const auto [prefix, suffix] =
      ownPrefix && ownSuffix ? std::pair<QString, QString>() : resolveSymbolParts(old, entry.symbol);
  row.prefix = ownPrefix ? *entry.prefix : prefix;
  row.suffix = ownSuffix ? *entry.suffix : suffix;
  row.mode = entry.mode;
  if (old) {
    row.priceChangePercent = old->priceChangePercent;
    row.highPrice = old->highPrice;
    row.lowPrice = old->lowPrice;
    row.volume = old->volume;
    row.quoteVolume = old->quoteVolume;
    row.latestPrice = old->latestPrice;
  }
  return row;
}

// ---- REST ticker maps ---------------------------------------------------------------

std::optional<QString> optionalText(const Value& row, const QString& key) {
  const Value v = row.value(key);
  if (v.isNull()) return std::nullopt;
  if (!v.isString()) throw Error(QStringLiteral("[market-list][ticker] \"") + key + QStringLiteral("\" is not text"));
  return v.stringRef();
}

std::optional<double> optionalNumber(const Value& v, const QString& key) {
  if (v.isNumber()) return v.toDouble();
  if (!v.isString()) return std::nullopt;
  if (const std::optional<double> parsed = num::tryParseDouble(v.stringRef())) return parsed;
  throw Error(QStringLiteral("[market-list][ticker] \"") + key + QStringLiteral("\" is not a number: ") +
              v.stringRef());
}

std::optional<double> optionalNumber(const Value& row, const char* key) {
  const QString name = QString::fromLatin1(key);
  return optionalNumber(row.value(name), name);
}

// One ticker map; throws on a number text that does not parse or a symbol or
// mode that is not text.
std::optional<SymbolTickerPayload> mapMarketPriceRow(const Value& row) {
  if (!row.isMap()) return std::nullopt;
  const std::optional<QString> symbol = optionalText(row, QStringLiteral("symbol"));
  if (!symbol || symbol->isEmpty()) return std::nullopt;
  SymbolTickerPayload ticker;
  ticker.symbol = *symbol;
  ticker.mode = optionalText(row, QStringLiteral("mode"));
  ticker.priceChangePercent = optionalNumber(row, "priceChangePercent");
  ticker.highPrice = optionalNumber(row, "highPrice");
  ticker.lowPrice = optionalNumber(row, "lowPrice");
  ticker.volume = optionalNumber(row, "volume");
  ticker.quoteVolume = optionalNumber(row, "quoteVolume");
  const bool hasLast = !row.value(QStringLiteral("lastPrice")).isNull();
  ticker.latestPrice = optionalNumber(row, hasLast ? "lastPrice" : "latestPrice");
  return ticker;
}

// A row the exchange filled badly (an empty volume text, say) is dropped on
// its own, so the other symbols still get their prices; one line tells how
// many rows went and why the first did.
std::vector<SymbolTickerPayload> mapMarketPriceToPayloads(const ValueList& rows) {
  std::vector<SymbolTickerPayload> tickers;
  tickers.reserve(rows.size());
  qsizetype dropped = 0;
  QString firstReason;
  for (const Value& row : rows) {
    try {
      if (std::optional<SymbolTickerPayload> ticker = mapMarketPriceRow(row)) tickers.push_back(std::move(*ticker));
    } catch (...) {
      if (dropped++ == 0) firstReason = describeException(std::current_exception());
    }
  }
  if (dropped > 0) {
    debugPrint(QStringLiteral("[market-list][ticker] dropped %1 of %2 rows, first: %3")
                   .arg(dropped)
                   .arg(rows.size())
                   .arg(firstReason));
  }
  return tickers;
}

}  // namespace

// ---- The market list ------------------------------------------------------------------

QCoro::Task<void> StreamService::getSymbolListData() {
  const LifetimeGuard guard = lifetime_.guard();
  const QString platform = ConfigService::resolveActiveExchangePlatform();
  const QString mode = normalizeMarketMode(ConfigService::to().marketMode().current());

  // The aliases come from account data: every value is bound, none spliced.
  ValueList params;
  QString where = QStringLiteral("platform IN ") + db::inList(buildPlatformAliases(platform), params) +
                  QStringLiteral(" AND type = ?");
  params.push_back(mode);
  if (mode == kSpot) {
    where += QStringLiteral(" AND mode IN ") + db::inList({QString(), kSpot, QStringLiteral("SPOT")}, params);
  }
  DatabaseService& database = find<DatabaseService>();
  auto select = database.database().select(database.database().symbols(), where, std::move(params));
  const std::vector<db::Symbol> entries = co_await std::move(select);
  if (!guard) co_return;

  ObservableValue<bool>& ready = ConfigService::to().symbolListReady();
  if (entries.empty()) {
    // An empty answer keeps the rows the user sees.
    if (marketData_.empty()) marketData_.assign({});
    ready.set(!marketData_.empty());
    co_return;
  }
  const auto index =
      indexRows<const SymbolModel*>(marketData_.items(), [this](size_t i) { return &marketData_.items()[i]; });
  std::vector<SymbolModel> rows;
  rows.reserve(entries.size());
  for (const db::Symbol& entry : entries) rows.push_back(mapSymbolToModel(entry, findExistingRow(index, entry.symbol)));
  marketData_.assign(std::move(rows));
  ready.set(true);
}

QCoro::Task<bool> StreamService::getSymbolList() {
  const LifetimeGuard guard = lifetime_.guard();
  ConfigService& config = ConfigService::to();
  const QString platform = ConfigService::resolveActiveExchangePlatform();
  const QString mode = normalizeMarketMode(config.marketMode().current());
  auto fetch = TradePlatform::getTradePlatformService().getMarketPrice();
  const ValueList answer = co_await std::move(fetch);
  if (!guard) co_return true;
  if (answer.empty()) co_return true;
  // The exchange or the market mode changed during the fetch: these tickers
  // are another market's and would join the list shown now as rows of their
  // own. The change's own load fetches the new market's.
  if (platform != ConfigService::resolveActiveExchangePlatform() ||
      mode != normalizeMarketMode(config.marketMode().current())) {
    co_return true;
  }

  const auto lacksParts = [](const SymbolModel& row) { return !row.prefix || !row.suffix; };
  if (marketData_.empty() || std::any_of(marketData_.items().begin(), marketData_.items().end(), lacksParts)) {
    auto rebuild = getSymbolListData();
    co_await std::move(rebuild);
    if (!guard) co_return true;
    if (isSpotMarket(config.marketMode().current())) spawn(ConfigService::getSymbolNavList());
  }

  const std::vector<SymbolTickerPayload> tickers = mapMarketPriceToPayloads(answer);
  if (!tickers.empty()) {
    upsertMarketTickers(tickers);
    if (isSpotMarket(config.marketMode().current())) {
      auto nav = ConfigService::getSymbolNavList();
      co_await std::move(nav);
      if (!guard) co_return true;
    }
  }
  config.symbolListReady().set(true);
  co_return true;
}

void StreamService::upsertMarketTickers(const std::vector<SymbolTickerPayload>& tickers) {
  if (tickers.empty()) return;
  marketData_.update([&tickers](std::vector<SymbolModel>& rows) {
    QHash<QString, size_t> index = indexRows<size_t>(rows, [](size_t i) { return i; });
    for (const SymbolTickerPayload& ticker : tickers) {
      const QString upper = ticker.symbol.toUpper();
      const QString compact = ticker.symbol.isEmpty() ? QString() : compactSymbol(ticker.symbol).toUpper();
      auto found = index.constFind(compact.isEmpty() ? upper : compact);
      if (found == index.constEnd()) found = index.constFind(upper);
      const SymbolModel* old = found == index.constEnd() ? nullptr : &rows[*found];

      SymbolModel row;
      row.symbol = old ? old->symbol : ticker.symbol;
      const auto [prefix, suffix] = resolveSymbolParts(old, row.symbol);
      row.prefix = prefix;
      row.suffix = suffix;
      row.mode = old ? old->mode : ticker.mode.value_or(QString());
      const auto pick = [](const std::optional<double>& fresh, const std::optional<double>& kept) {
        return fresh ? fresh : kept;
      };
      row.priceChangePercent = pick(ticker.priceChangePercent, old ? old->priceChangePercent : std::nullopt);
      row.highPrice = pick(ticker.highPrice, old ? old->highPrice : std::nullopt);
      row.lowPrice = pick(ticker.lowPrice, old ? old->lowPrice : std::nullopt);
      row.volume = pick(ticker.volume, old ? old->volume : std::nullopt);
      row.quoteVolume = pick(ticker.quoteVolume, old ? old->quoteVolume : std::nullopt);
      row.latestPrice = pick(ticker.latestPrice, old ? old->latestPrice : std::nullopt);

      if (old) {
        rows[*found] = std::move(row);
        continue;
      }
      rows.push_back(std::move(row));
      index.insert(upper, rows.size() - 1);
      if (!compact.isEmpty()) index.insert(compact, rows.size() - 1);
    }
  });
}

// ---- Candle history -------------------------------------------------------------------

QCoro::Task<KlineHistoryResult> StreamService::fetchKlineWithRetry(QString symbol, std::optional<qint64> endTime,
                                                                   QString interval, QString mode, QString marketMode) {
  const LifetimeGuard guard = lifetime_.guard();
  TradePlatformService* current = nullptr;
  const QString exchange = TradePlatform::normalizePlatformName(TradePlatform::dataSourceSetting());
  const KlineHistoryResult unanswered{{}, exchange, false, true};
  try {
    current = &TradePlatform::getTradePlatformService();
  } catch (...) {
    debugPrint(QStringLiteral("[kline-history][no-service] ") + describeException(std::current_exception()));
    co_return unanswered;
  }
  auto first = fetchKlineFromServiceWithRetry(*current, symbol, endTime, interval, mode, marketMode);
  KlinePage page = co_await std::move(first);
  if (!guard) co_return unanswered;

  // The exchange start-up names as the fallback source stands in for an
  // empty spot answer of another.
  TradePlatformService* fallbackSource = TradePlatformRouter::fallbackSource();
  if (isSpotMarket(marketMode) && page.klines.empty() && fallbackSource && fallbackSource != current) {
    const QString fallbackPlatform = TradePlatformRouter::fallbackSourcePlatform();
    auto fallback = fetchKlineFromServiceWithRetry(*fallbackSource, symbol, endTime, interval, mode, marketMode);
    KlinePage fromFallback = co_await std::move(fallback);
    if (!guard) co_return unanswered;
    if (!fromFallback.klines.empty()) co_return KlineHistoryResult{std::move(fromFallback.klines), fallbackPlatform, true};
    // Either may be the one that serves this chart: only both saying
    // "none" ends its history.
    page.failed = page.failed || fromFallback.failed;
  }
  co_return KlineHistoryResult{std::move(page.klines), exchange, false, page.failed};
}

QCoro::Task<KlinePage> StreamService::fetchKlineFromServiceWithRetry(TradePlatformService& service, QString symbol,
                                                                     std::optional<qint64> endTime, QString interval,
                                                                     QString mode, QString marketMode) {
  const LifetimeGuard guard = lifetime_.guard();
  const KlinePage unanswered{{}, true};
  for (int attempt = 1;; ++attempt) {
    KlinePage page = unanswered;
    try {
      auto fetch = service.fetchKlinePage(symbol, interval, kKlineLimit, mode, marketMode, std::nullopt, endTime);
      page = co_await std::move(fetch);
    } catch (...) {
      // The exchange services answer failures with a failed page; an error
      // that still escapes counts as one.
      debugPrint(QStringLiteral("[kline-history][attempt-failed] symbol=") + symbol + QStringLiteral(" attempt=") +
                 QString::number(attempt) + QStringLiteral(" error=") + describeException(std::current_exception()));
    }
    if (!guard) co_return unanswered;
    if (!page.klines.empty() || attempt == kKlineAttempts) co_return page;
    RetryWait wait(lifetime_, attempt * kKlineRetryStepMs);
    co_await wait;
    if (!guard) co_return unanswered;
  }
}

}  // namespace kw
