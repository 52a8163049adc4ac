// The symbol catalog of ConfigService: fetched from the maker's service,
// published as the two catalog lists, mirrored into the symbols table, and
// the market-list tabs and look-ups built on it.
#include "services/settings/config_service.h"

#include "services/database/database_service.h"
#include "services/transport/http_failure.h"
#include "services/transport/http_service.h"
#include "services/transport/maker_service_address.h"
#include "services/settings/config_service_neighbours.h"
#include "services/settings/symbol_sync_group.h"
#include "common/utils/trade_platform.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QHash>
#include <QStringBuilder>

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <functional>

namespace kw {
namespace {

constexpr int kExchangeInfoAttempts = 3;
constexpr qint64 kExchangeInfoRetryStepMs = 300;
// An exchange list that could not be read is asked again, ever later, until
// it answers: without it no order of that exchange goes.
constexpr qint64 kUnreadListRetryFirstMs = 5'000;
constexpr qint64 kUnreadListRetryMaxMs = 300'000;

const QString kFutures = QStringLiteral("Futures");
const QString kSpot = QStringLiteral("Spot");

// The text form of an entry; a missing (null) entry is empty.
QString textOf(const Value& v) { return v.isNull() ? QString() : textForm(v); }

QString upperText(const Value& v) { return textOf(v).trimmed().toUpper(); }

// The snake-case entry, else the camel-case one when the first is missing
// or null.
Value eitherKey(const Value& row, const QString& snake, const QString& camel) {
  const Value first = row.value(snake);
  return first.isNull() ? row.value(camel) : first;
}

// Only A-Z and 0-9 are kept.
QString cleaned(const QString& s) {
  // Written in place: a look-up cleans several forms of a symbol.
  QString out(s.size(), Qt::Uninitialized);
  QChar* to = out.data();
  for (QChar c : s) {
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) *to++ = c;
  }
  out.truncate(to - out.constData());
  return out;
}

std::optional<QString> nonEmpty(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// The row a catalog row of the futures list (futures) or of the spot list
// is stored as; the list decides type and mode, whatever the row says.
db::SymbolsCompanion storedRow(const Value& row, bool futures, const std::optional<QString>& extraText) {
  db::SymbolsCompanion c;
  c.platform = row.value(QStringLiteral("platform")).toString().trimmed();
  c.type = futures ? kFutures : kSpot;
  c.mode = futures ? row.value(QStringLiteral("mode")).toString().trimmed().toUpper() : QString();
  c.symbol = row.value(QStringLiteral("symbol")).toString().trimmed().toUpper();
  const auto text = [&](db::Field<QString>& field, const char* key) {
    if (auto t = nonEmpty(row.value(QString::fromLatin1(key)).toString().trimmed().toUpper())) field = *t;
  };
  text(c.prefix, "prefix");
  text(c.suffix, "suffix");
  text(c.baseAsset, "base_asset");
  text(c.quoteAsset, "quote_asset");
  if (const Value place = row.value(QStringLiteral("price_place")); place.isInt()) c.pricePlace = place.toInt();
  const auto real = [&](db::Field<double>& field, const char* key) {
    if (const Value v = row.value(QString::fromLatin1(key)); v.isReal()) field = v.toDouble();
  };
  real(c.minTrade, "min_trade");
  real(c.maxTrade, "max_trade");
  real(c.minLever, "min_lever");
  real(c.maxLever, "max_lever");
  if (extraText) c.extra = *extraText;
  return c;
}

Value optionalValue(const std::optional<QString>& v) { return v ? Value(*v) : Value(); }
Value optionalValue(const std::optional<qint64>& v) { return v ? Value(*v) : Value(); }
Value optionalValue(const std::optional<double>& v) { return v ? Value(*v) : Value(); }

QStringList splitNav(const Value& row, const QString& key) {
  QStringList out;
  for (const QString& part : row.value(key).toString().split(u',')) {
    const QString t = part.trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

// The quote assets of the market-data service's current list, when it is registered.
QSet<QString> marketListSuffixes() {
  QSet<QString> out;
  const ObservableList<SymbolModel>* list = ConfigServiceNeighbourBridge::marketList();
  if (!list) return out;
  for (const SymbolModel& row : list->items()) {
    const QString suffix = row.suffix.value_or(QString()).trimmed().toUpper();
    if (!suffix.isEmpty()) out.insert(suffix);
  }
  return out;
}

using GroupTriple = std::array<QString, 3>;  // platform, type, mode as stored

// The sync again after the wait, unless the service went or a newer sync
// began meanwhile (it asks every list itself). A timer's callback rather
// than a suspended coroutine: a wait that never ends, its service gone,
// then holds nothing that outlives the timer.
void askUnreadListsAgain(ConfigService* config, LifetimeGuard guard, const quint64* generationNow,
                         quint64 generation, qint64 waitMs) {
  scheduler().singleShot(waitMs, [config, guard, generationNow, generation] {
    if (!guard || *generationNow != generation) return;
    spawn(config->syncSymbolsFromServer());
  });
}

}  // namespace

// ---- Fetching ------------------------------------------------------------------

QCoro::Task<std::optional<HttpServiceResponse<Value>>> ConfigService::requestExchangeInfoWithRetry() {
  const LifetimeGuard guard = lifetime_.guard();
  const QString platform = resolveActiveExchangePlatform();
  for (int attempt = 1; attempt <= kExchangeInfoAttempts; ++attempt) {
    QString stopLine;
    bool retry = false;
    try {
      const QUrl base = makerServiceBaseUrl();
      if (base.isEmpty()) throw Error(makerServiceNotConfigured());
      const QString url = base.toString() + QStringLiteral("/api/exchangeInfo");
      const Value query = Value::object({{QStringLiteral("platform"), platform}});
      auto request = HttpService::to().get<Value>(url, Value(), query);
      HttpServiceResponse<Value> response = co_await std::move(request);
      co_return response;
    } catch (const HttpFailure& failure) {
      const int status = failure.response() ? failure.response()->statusCode : -1;
      const HttpFailureKind kind = failure.kind();
      // Busy or briefly unreachable: worth another try; anything else is not.
      const bool transient = status == 429 || status == 502 || status == 503 || status == 504 ||
                             kind == HttpFailureKind::connectionError ||
                             kind == HttpFailureKind::connectionTimeout ||
                             kind == HttpFailureKind::receiveTimeout || kind == HttpFailureKind::sendTimeout;
      if (transient && attempt < kExchangeInfoAttempts) {
        retry = true;
      } else {
        stopLine = QStringLiteral("syncSymbolsFromServer skipped: http=") + QString::number(status) +
                   QStringLiteral(", attempt=") + QString::number(attempt) + QStringLiteral(", reason=") +
                   httpFailureKindName(kind);
      }
    } catch (...) {
      stopLine = QStringLiteral("syncSymbolsFromServer skipped: ") + describeException(std::current_exception());
    }
    if (!retry) {
      debugPrint(stopLine);
      co_return std::nullopt;
    }
    co_await scheduler().delay(kExchangeInfoRetryStepMs * attempt);
    if (!guard) co_return std::nullopt;
  }
  co_return std::nullopt;
}

// ---- Publishing ----------------------------------------------------------------

QCoro::Task<void> ConfigService::syncSymbolsFromServer() {
  const LifetimeGuard guard = lifetime_.guard();
  // A newer sync asks every source again: answers this one still waits on
  // are older than its, so they are dropped (and it refreshes the tabs).
  const quint64 generation = ++symbolSyncGeneration_;
  const auto superseded = [this, generation] { return generation != symbolSyncGeneration_; };
  QString failure;
  bool listUnread = false;
  try {
    // The rows an exchange cannot give now are kept from the table, so it
    // is read first when the start-up read has not run yet.
    if (!symbolCatalogLoaded_) {
      QString unread;
      try {
        auto load = loadSymbolCatalogFromDatabase();
        co_await std::move(load);
      } catch (...) {
        unread = describeException(std::current_exception());
      }
      if (!guard) co_return;
      // Without the table the lists still come; only keeping them is lost.
      if (!unread.isEmpty()) debugPrint(QStringLiteral("[symbols][table-unread] ") + unread);
    }
    const auto keyOf = [](const QString& platform) { return TradePlatform::normalizePlatformName(platform).toUpper(); };
    QSet<QString> sourced;
    for (const SymbolRuleSource& source : symbolRuleSources_) {
      if (source.fetch) sourced.insert(keyOf(source.platform));
    }
    // The current rows of one exchange (or of every exchange but it).
    const auto currentRows = [this](bool isFutures, const std::function<bool(const QString&)>& keep) {
      ValueList out;
      for (const Value& row : (isFutures ? futuresSymbolCatalog_ : spotSymbolCatalog_).items()) {
        if (keep(upperText(row.value(QStringLiteral("platform"))))) out.push_back(row);
      }
      return out;
    };

    auto fetch = requestExchangeInfoWithRetry();
    const std::optional<HttpServiceResponse<Value>> response = co_await std::move(fetch);
    if (!guard || superseded()) co_return;
    std::optional<ExchangeSymbolRules> served;
    if (response && response->statusCode == 200 && !response->body.isEmpty() && response->data &&
        response->data->isMap()) {
      served = serviceSymbolRows(*response->data);
    }
    QSet<QString> servedFutures;
    QSet<QString> servedSpot;
    if (served) {
      ValueList futures = std::move(*served->futures);
      ValueList spot = std::move(*served->spot);
      for (const Value& row : futures) servedFutures.insert(upperText(row.value(QStringLiteral("platform"))));
      for (const Value& row : spot) servedSpot.insert(upperText(row.value(QStringLiteral("platform"))));
      // An exchange that has its own lists keeps its rows until they answer.
      for (Value& row : currentRows(true, [&](const QString& k) { return sourced.contains(k) && !servedFutures.contains(k); }))
        futures.push_back(std::move(row));
      for (Value& row : currentRows(false, [&](const QString& k) { return sourced.contains(k) && !servedSpot.contains(k); }))
        spot.push_back(std::move(row));
      auto publish = publishSymbolRows(std::move(futures), std::move(spot));
      co_await std::move(publish);
      if (!guard || superseded()) co_return;
    }

    // Every exchange the service left out asks its own lists at once; each
    // is published as it answers, the active exchange's first, so one slow
    // exchange never holds the others' rules back.
    const QString active = keyOf(resolveActiveExchangePlatform());
    std::vector<std::pair<QString, QCoro::Task<ExchangeSymbolRules>>> asked;
    for (const bool activeOne : {true, false}) {
      for (const SymbolRuleSource& source : symbolRuleSources_) {
        const QString key = keyOf(source.platform);
        if (!source.fetch || (key == active) != activeOne) continue;
        if (servedFutures.contains(key) && servedSpot.contains(key)) continue;
        asked.emplace_back(key, source.fetch());
      }
    }
    for (auto& entry : asked) {
      const QString key = entry.first;
      ExchangeSymbolRules rules = co_await std::move(entry.second);
      if (!guard || superseded()) co_return;
      const auto merged = [&](bool isFutures, std::optional<ValueList>& given, bool& changed) {
        ValueList rows = currentRows(isFutures, [&](const QString& k) { return k != key; });
        const bool servedHere = (isFutures ? servedFutures : servedSpot).contains(key);
        if (!servedHere && !given) listUnread = true;
        ValueList fresh;
        if (!servedHere && given && !given->empty()) {
          for (Value& row : normalizeSymbolRows(Value(std::move(*given)), isFutures ? kFutures : kSpot)) {
            // A row of another exchange in this exchange's list is not its rule.
            if (upperText(row.value(QStringLiteral("platform"))) == key) fresh.push_back(std::move(row));
          }
        }
        if (fresh.empty()) {
          // Not read (or the service's): the exchange keeps what it had.
          fresh = currentRows(isFutures, [&](const QString& k) { return k == key; });
        } else {
          changed = true;
        }
        for (Value& row : fresh) rows.push_back(std::move(row));
        return rows;
      };
      bool changed = false;
      ValueList futures = merged(true, rules.futures, changed);
      ValueList spot = merged(false, rules.spot, changed);
      if (!changed) continue;
      auto publish = publishSymbolRows(std::move(futures), std::move(spot));
      co_await std::move(publish);
      if (!guard || superseded()) co_return;
    }
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!failure.isEmpty()) debugPrint(QStringLiteral("syncSymbolsFromServer skipped: ") + failure);
  if (!guard) co_return;
  if (!superseded()) {
    if (listUnread) {
      const qint64 wait = std::min(kUnreadListRetryFirstMs << std::min(unreadListAsks_, 6), kUnreadListRetryMaxMs);
      ++unreadListAsks_;
      debugPrint(QStringLiteral("[symbols][unread-list] asked again in ") + QString::number(wait) + QStringLiteral(" ms"));
      askUnreadListsAgain(this, guard, &symbolSyncGeneration_, generation, wait);
    } else {
      unreadListAsks_ = 0;
    }
  }
  auto refresh = refreshSymbolsFromDatabase();
  co_await std::move(refresh);
}

std::optional<ExchangeSymbolRules> ConfigService::serviceSymbolRows(const Value& body) {
  const Value code = toInt(body.value(QStringLiteral("code")));
  if (!code.isInt() || code.toInt() != 0) return std::nullopt;
  const Value data = body.value(QStringLiteral("data"));
  if (!data.isMap()) return std::nullopt;
  ValueList futures = normalizeSymbolRows(data.value(QStringLiteral("futures")), kFutures);
  ValueList spot = normalizeSymbolRows(data.value(QStringLiteral("spot")), kSpot);
  // A "successful" answer without a usable row says nothing about the
  // exchange's symbols.
  if (futures.empty() && spot.empty()) {
    debugPrint(QStringLiteral("syncSymbolsFromServer skipped: the answer holds no symbols"));
    return std::nullopt;
  }
  return ExchangeSymbolRules{std::move(futures), std::move(spot)};
}

QCoro::Task<void> ConfigService::publishSymbolRows(ValueList futures, ValueList spot) {
  const LifetimeGuard guard = lifetime_.guard();
  // The lists and the table's write share the rows: nothing changes a
  // catalog row in place (a look-up hands out a copy), and an exchange's
  // rows kept from one publication to the next are not copied again.
  ++symbolCatalogGeneration_;
  futuresSymbolCatalog_.assign(std::vector<Value>(futures.begin(), futures.end()));
  spotSymbolCatalog_.assign(std::vector<Value>(spot.begin(), spot.end()));
  symbolCatalogLoaded_ = true;
  // The published rules stand even when the table cannot keep them.
  QString unwritten;
  try {
    auto write = syncSymbolsToDatabase(std::move(futures), std::move(spot));
    co_await std::move(write);
  } catch (...) {
    unwritten = describeException(std::current_exception());
  }
  if (!unwritten.isEmpty()) debugPrint(QStringLiteral("[symbols][table-unwritten] ") + unwritten);
  // A table read that began during the write may hold part of it only.
  if (guard) ++symbolCatalogGeneration_;
}

// ---- Normalising ---------------------------------------------------------------

ValueList ConfigService::normalizeSymbolRows(const Value& value, const QString& defaultType) {
  ValueList out;
  if (!value.isList()) return out;
  for (const Value& item : value.asList()) {
    if (!item.isMap()) continue;
    const QString platform = TradePlatform::normalizePlatformName(textOf(item.value(QStringLiteral("platform"))));
    const QString symbol = upperText(item.value(QStringLiteral("symbol")));
    const QString type = normalizeSymbolType(item.value(QStringLiteral("type")), defaultType);
    if (platform.isEmpty() || symbol.isEmpty() || type.isEmpty()) continue;

    const QString prefix = upperText(item.value(QStringLiteral("prefix")));
    const QString suffix = upperText(item.value(QStringLiteral("suffix")));
    const Value base = eitherKey(item, QStringLiteral("base_asset"), QStringLiteral("baseAsset"));
    const Value quote = eitherKey(item, QStringLiteral("quote_asset"), QStringLiteral("quoteAsset"));
    const QString baseAsset = base.isNull() ? prefix : upperText(base);
    const QString quoteAsset = quote.isNull() ? suffix : upperText(quote);
    const QString mode = upperText(item.value(QStringLiteral("mode")));

    Value extra = item.value(QStringLiteral("extra"));
    if (extra.isString() && !extra.stringRef().trimmed().isEmpty()) {
      json::ParseResult parsed = json::parseText(extra.stringRef());
      extra = parsed.ok() ? std::move(parsed.value) : Value(extra.stringRef().trimmed());
    }

    out.push_back(Value::object({
        {QStringLiteral("id"), item.value(QStringLiteral("id"))},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("type"), type},
        {QStringLiteral("mode"), mode},
        {QStringLiteral("symbol"), symbol},
        {QStringLiteral("prefix"), prefix},
        {QStringLiteral("suffix"), suffix},
        {QStringLiteral("base_asset"), baseAsset},
        {QStringLiteral("quote_asset"), quoteAsset},
        {QStringLiteral("price_place"), toInt(eitherKey(item, QStringLiteral("price_place"), QStringLiteral("pricePlace")))},
        {QStringLiteral("min_trade"), toDouble(eitherKey(item, QStringLiteral("min_trade"), QStringLiteral("minTrade")))},
        {QStringLiteral("max_trade"), toDouble(eitherKey(item, QStringLiteral("max_trade"), QStringLiteral("maxTrade")))},
        {QStringLiteral("min_lever"), toDouble(eitherKey(item, QStringLiteral("min_lever"), QStringLiteral("minLever")))},
        {QStringLiteral("max_lever"), toDouble(eitherKey(item, QStringLiteral("max_lever"), QStringLiteral("maxLever")))},
        {QStringLiteral("extra"), extra},
        {QStringLiteral("created_at"), item.value(QStringLiteral("created_at"))},
        {QStringLiteral("updated_at"), item.value(QStringLiteral("updated_at"))},
    }));
  }
  return out;
}

QString ConfigService::normalizeSymbolType(const Value& type, const QString& defaultType) {
  if (type.isNull()) return defaultType;
  const QString t = textForm(type).trimmed().toLower();
  if (t.contains(QLatin1String("future"))) return kFutures;
  if (t.contains(QLatin1String("spot"))) return kSpot;
  return defaultType;
}

Value ConfigService::toInt(const Value& value) {
  if (value.isInt()) return value;
  if (value.isReal()) {
    const double d = std::trunc(value.toDouble());
    // Beyond the 64-bit range (or not a number) there is no integer to keep.
    if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return Value();
    return Value(static_cast<qint64>(d));
  }
  if (value.isString()) {
    if (const std::optional<qint64> parsed = num::tryParseInt(value.stringRef().trimmed())) return Value(*parsed);
  }
  return Value();
}

Value ConfigService::toDouble(const Value& value) {
  if (value.isReal()) return value;
  if (value.isInt()) return Value(static_cast<double>(value.toInt()));
  if (value.isString()) {
    if (const std::optional<double> parsed = num::tryParseDouble(value.stringRef().trimmed())) return Value(*parsed);
  }
  return Value();
}

std::optional<QString> ConfigService::encodeExtraText(const Value& extra) {
  if (extra.isNull()) return std::nullopt;
  if (extra.isString()) return nonEmpty(extra.stringRef().trimmed());
  const QString text = json::writeText(extra);
  if (!text.trimmed().isEmpty()) return text;
  return nonEmpty(textForm(extra).trimmed());
}

Value ConfigService::parseSymbolExtra(const Value& value) {
  if (value.isMap()) return value.deepCopy();
  if (value.isString()) {
    const QString text = value.stringRef().trimmed();
    if (!text.isEmpty()) {
      json::ParseResult parsed = json::parseText(text);
      if (parsed.ok() && parsed.value.isMap()) return std::move(parsed.value);
    }
  }
  return Value::map();
}

// ---- Writing the database ---------------------------------------------------------

QCoro::Task<void> ConfigService::syncSymbolsToDatabase(ValueList futuresRows, ValueList spotRows) {
  const LifetimeGuard guard = lifetime_.guard();
  std::vector<detail::SymbolSyncGroup> groups;
  QHash<QString, size_t> groupIndex;
  const auto add = [&](const Value& row, bool futures) {
    if (row.value(QStringLiteral("platform")).toString().trimmed().isEmpty() ||
        row.value(QStringLiteral("symbol")).toString().trimmed().toUpper().isEmpty()) {
      return;
    }
    db::SymbolsCompanion stored = storedRow(row, futures, encodeExtraText(row.value(QStringLiteral("extra"))));
    const QString key = detail::SymbolSyncGroup::groupKey(stored.platform.value(), stored.type.value(),
                                                          stored.mode.value());
    auto found = groupIndex.constFind(key);
    if (found == groupIndex.cend()) {
      found = groupIndex.insert(key, groups.size());
      groups.push_back({stored.platform.value(), stored.type.value(), stored.mode.value(), {}});
    }
    const QString symbol = stored.symbol.value();
    groups[*found].put(symbol, std::move(stored));
  };
  for (const Value& row : futuresRows) add(row, true);
  for (const Value& row : spotRows) add(row, false);
  if (groups.empty()) co_return;

  DatabaseService& database = find<DatabaseService>();
  for (const detail::SymbolSyncGroup& group : groups) {
    auto replace = database.replaceSymbols(group.rowList(), group.mode, group.platform, group.type);
    co_await std::move(replace);
    if (!guard) co_return;
  }

  // Groups the answer no longer holds go as a whole, so the table ends with
  // exactly the groups of the last answer.
  auto readGroups = database.database().run<std::vector<GroupTriple>>([](SQLite::Database& db) {
    SQLite::Statement st(db,
                         "SELECT platform, type, mode FROM symbols WHERE type IN ('Futures', 'Spot') "
                         "GROUP BY platform, type, mode ORDER BY MIN(id)");
    std::vector<GroupTriple> out;
    while (st.executeStep()) {
      out.push_back({QString::fromStdString(st.getColumn(0).getString()),
                     QString::fromStdString(st.getColumn(1).getString()),
                     QString::fromStdString(st.getColumn(2).getString())});
    }
    return out;
  });
  const std::vector<GroupTriple> storedGroups = co_await std::move(readGroups);
  if (!guard) co_return;
  QSet<QString> seen;
  for (const GroupTriple& g : storedGroups) {
    const QString key = detail::SymbolSyncGroup::groupKey(g[0], g[1], g[2]);
    if (groupIndex.contains(key) || seen.contains(key)) continue;
    seen.insert(key);
    auto remove = database.replaceSymbols({}, g[2], g[0], g[1]);
    co_await std::move(remove);
    if (!guard) co_return;
  }
}

// ---- Loading from the database ------------------------------------------------------

QCoro::Task<void> ConfigService::bootstrapSymbolCatalogFromDatabase() {
  const LifetimeGuard guard = lifetime_.guard();
  QString failure;
  try {
    auto load = loadSymbolCatalogFromDatabase();
    co_await std::move(load);
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!guard) co_return;
  if (!failure.isEmpty()) debugPrint(QStringLiteral("[symbols][bootstrap-failed] ") + failure);
  auto refresh = refreshSymbolsFromDatabase();
  co_await std::move(refresh);
}

QCoro::Task<void> ConfigService::loadSymbolCatalogFromDatabase() {
  const LifetimeGuard guard = lifetime_.guard();
  const quint64 generation = symbolCatalogGeneration_;
  DatabaseService& database = find<DatabaseService>();
  auto select = database.database().select(database.database().symbols(), QStringLiteral("type IN (?, ?)"),
                                           ValueList{Value(kFutures), Value(kSpot)}, QStringLiteral("ORDER BY id"));
  const std::vector<db::Symbol> rows = co_await std::move(select);
  if (!guard) co_return;
  // Lists published (or read) meanwhile are newer than these rows, which may
  // predate that publication's write.
  if (generation != symbolCatalogGeneration_) co_return;
  std::vector<Value> futures;
  std::vector<Value> spot;
  for (const db::Symbol& s : rows) {
    const QString type = normalizeSymbolType(Value(s.type), QString());
    if (type.isEmpty()) continue;
    Value row = Value::object({
        {QStringLiteral("id"), Value(s.id)},
        {QStringLiteral("platform"), s.platform},
        {QStringLiteral("type"), type},
        {QStringLiteral("mode"), s.mode},
        {QStringLiteral("symbol"), s.symbol},
        {QStringLiteral("prefix"), optionalValue(s.prefix)},
        {QStringLiteral("suffix"), optionalValue(s.suffix)},
        {QStringLiteral("base_asset"), optionalValue(s.baseAsset)},
        {QStringLiteral("quote_asset"), optionalValue(s.quoteAsset)},
        {QStringLiteral("price_place"), optionalValue(s.pricePlace)},
        {QStringLiteral("min_trade"), optionalValue(s.minTrade)},
        {QStringLiteral("max_trade"), optionalValue(s.maxTrade)},
        {QStringLiteral("min_lever"), optionalValue(s.minLever)},
        {QStringLiteral("max_lever"), optionalValue(s.maxLever)},
        {QStringLiteral("extra"), parseSymbolExtra(optionalValue(s.extra))},
    });
    (type == kFutures ? futures : spot).push_back(std::move(row));
  }
  ++symbolCatalogGeneration_;
  futuresSymbolCatalog_.assign(std::move(futures));
  spotSymbolCatalog_.assign(std::move(spot));
  symbolCatalogLoaded_ = true;
}

// ---- Market-list tabs ------------------------------------------------------------------

QCoro::Task<void> ConfigService::refreshSymbolsFromDatabase() {
  const LifetimeGuard guard = lifetime_.guard();
  QString failure;
  try {
    auto nav = getSymbolNavList();
    co_await std::move(nav);
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!failure.isEmpty()) debugPrint(QStringLiteral("[symbols][nav-list-failed] ") + failure);
  if (!guard) co_return;
  // The market list follows the table too; it sets symbolListReady.
  try {
    std::optional<QCoro::Task<void>> rows = ConfigServiceNeighbourBridge::loadMarketListRows();
    if (!rows) co_return;
    co_await std::move(*rows);
  } catch (...) {
    debugPrint(QStringLiteral("[symbols][market-list-failed] ") + describeException(std::current_exception()));
  }
}

QCoro::Task<void> ConfigService::getSymbolNavList() {
  auto compute = to().computeSymbolNavList();
  co_await std::move(compute);
}

QCoro::Task<void> ConfigService::computeSymbolNavList() {
  const LifetimeGuard guard = lifetime_.guard();
  const quint64 generation = ++symbolNavGeneration_;
  const QString platform = resolveActiveExchangePlatform();
  const QString mode = marketMode_.current();
  Value exchangeRow;
  const Value table = TradePlatform::platformRows();
  for (const Value& row : table.asList()) {
    if (row.value(QStringLiteral("name")).toString() == platform) {
      exchangeRow = row;
      break;
    }
  }

  if (mode == kSpot) {
    ValueList params;
    const QString sql = QStringLiteral("SELECT DISTINCT suffix FROM symbols WHERE platform IN ") +
                        db::inList(buildPlatformAliases(platform), params) +
                        QStringLiteral(" AND type = 'Spot' AND mode IN ('', 'Spot', 'SPOT') AND suffix IS NOT NULL");
    DatabaseService& database = find<DatabaseService>();
    auto read = database.database().run<QSet<QString>>([sql, params](SQLite::Database& db) {
      SQLite::Statement st(db, sql.toStdString());
      db::bindAll(st, params);
      QSet<QString> out;
      while (st.executeStep()) {
        const QString suffix = QString::fromStdString(st.getColumn(0).getString()).trimmed();
        if (!suffix.isEmpty()) out.insert(suffix);
      }
      return out;
    });
    QSet<QString> suffixes = co_await std::move(read);
    if (!guard) co_return;
    // A mode switch (or a newer computation) while the table was read owns
    // the tabs now; these would be another mode's.
    if (generation != symbolNavGeneration_ || marketMode_.current() != mode) co_return;
    const QStringList preferred = splitNav(exchangeRow, QStringLiteral("spot_nav"));
    // Without stored suffixes the market list's own stand in.
    if (suffixes.isEmpty()) suffixes = marketListSuffixes();
    const QStringList tabs = suffixes.isEmpty() ? preferred : sortByOrder(suffixes, preferred);
    symbolNavList_.assign(std::vector<QString>(tabs.begin(), tabs.end()));
  } else if (mode == kFutures) {
    const QStringList tabs = splitNav(exchangeRow, QStringLiteral("futures_nav"));
    symbolNavList_.assign(std::vector<QString>(tabs.begin(), tabs.end()));
  } else {
    symbolNavList_.assign({});
  }
}

QStringList ConfigService::buildPlatformAliases(const QString& platform) {
  const QString name = TradePlatform::normalizePlatformName(platform);
  if (name == QLatin1String("ByBit")) return {QStringLiteral("ByBit"), QStringLiteral("Bybit"), QStringLiteral("BYBIT")};
  return {name};
}

QStringList ConfigService::sortByOrder(const QSet<QString>& set, const QStringList& order) {
  QStringList out;
  QSet<QString> placed;
  for (const QString& entry : order) {
    if (set.contains(entry) && !placed.contains(entry)) {
      out << entry;
      placed.insert(entry);
    }
  }
  QStringList rest;
  for (const QString& entry : set) {
    if (!placed.contains(entry)) rest << entry;
  }
  std::sort(rest.begin(), rest.end());
  return out + rest;
}

// ---- The active exchange ----------------------------------------------------------------

bool ConfigService::isSupportedDataSource(const QString& name) { return TradePlatform::isExchangeName(name.trimmed()); }

QString ConfigService::resolveActiveExchangePlatform() {
  if (const std::optional<Value> stored = ConfigServiceNeighbourBridge::currentAccountPlatform()) {
    const QString platform = textOf(*stored).trimmed();
    if (isSupportedDataSource(platform)) return platform;
  }
  return QStringLiteral("Binance");
}

QCoro::Task<void> ConfigService::syncExchangePlatformWithAccount() {
  const QString platform = resolveActiveExchangePlatform();
  if (defaultDataSource_.current() != platform) defaultDataSource_.set(platform);
  co_return;
}

// ---- Look-ups ----------------------------------------------------------------------------

QStringList ConfigService::buildSymbolLookupCandidates(const QString& symbol) {
  QString s = symbol.trimmed().toUpper();
  QStringList out;
  if (s.isEmpty()) return out;
  const auto add = [&out](const QString& candidate) {
    if (!candidate.trimmed().isEmpty() && !out.contains(candidate)) out << candidate;
  };
  add(cleaned(s));
  add(s);
  if (s.endsWith(QLatin1String("-SWAP"))) {
    s.chop(5);
    add(cleaned(s));
    add(s);
  }
  if (s.endsWith(QLatin1String("SWAP"))) {
    s.chop(4);
    add(cleaned(s));
    add(s);
  }
  return out;
}

QString ConfigService::normalizeModeLookupKey(const QString& mode) {
  const QString t = mode.trimmed().toUpper();
  if (t.isEmpty()) return QString();
  const QString key = cleaned(t);
  if (key.contains(QLatin1String("USDT"))) return QStringLiteral("USDT");
  if (key.contains(QLatin1String("USDC"))) return QStringLiteral("USDC");
  if (key.contains(QLatin1String("COIN"))) return QStringLiteral("COIN");
  return key;
}

namespace {

quint64 nextCatalogRevision() {
  static std::atomic<quint64> last{0};
  return ++last;
}

QString catalogIndexKey(const QString& platformKey, const QString& form) { return platformKey % QChar(0x1f) % form; }

// The most look-up answers a catalog's index keeps (see findSymbolCatalogItem).
constexpr qsizetype kKeptCatalogAnswers = 4096;

}  // namespace

ConfigService::ConfigService() {
  const auto follow = [this](ObservableList<Value>& list, SymbolCatalogIndex& index) {
    index.revision = nextCatalogRevision();
    list.changes(
        [&index](const std::vector<Value>&) {
          index.revision = nextCatalogRevision();
          index.stale = true;
        },
        catalogIndexLifetime_);
  };
  follow(futuresSymbolCatalog_, futuresCatalogIndex_);
  follow(spotSymbolCatalog_, spotCatalogIndex_);
}

ConfigService::SymbolCatalogIndex& ConfigService::symbolCatalogIndex(bool isFutures) const {
  SymbolCatalogIndex& index = isFutures ? futuresCatalogIndex_ : spotCatalogIndex_;
  if (!index.stale) return index;
  index.rows.clear();
  index.answers.clear();
  const std::vector<Value>& rows = isFutures ? futuresSymbolCatalog_.items() : spotSymbolCatalog_.items();
  for (size_t at = 0; at < rows.size(); ++at) {
    const QString platformKey = upperText(rows[at].value(QStringLiteral("platform")));
    if (platformKey.isEmpty()) continue;
    // The forms come without repeats: a row is listed once under each.
    for (const QString& form : buildSymbolLookupCandidates(textOf(rows[at].value(QStringLiteral("symbol")))))
      index.rows[catalogIndexKey(platformKey, form)].push_back(at);
  }
  index.stale = false;
  return index;
}

std::optional<Value> ConfigService::findSymbolCatalogItem(bool isFutures, const QString& platform,
                                                         const QString& symbol, const QString& mode) const {
  // The lists are only ever replaced whole, and nothing here yields, so the
  // current vector is the snapshot of this call.
  SymbolCatalogIndex& index = symbolCatalogIndex(isFutures);
  const std::vector<Value>& rows = isFutures ? futuresSymbolCatalog_.items() : spotSymbolCatalog_.items();
  const auto position = [&]() -> std::optional<size_t> {
    const QString platformKey = platform.trimmed().toUpper();
    if (platformKey.isEmpty()) return std::nullopt;
    const QStringList candidates = buildSymbolLookupCandidates(symbol);
    if (candidates.isEmpty()) return std::nullopt;
    const QString modeKey = normalizeModeLookupKey(mode);
    // The rows sharing a form with the symbol, in list order.
    std::vector<size_t> positions;
    for (const QString& form : candidates) {
      const auto found = index.rows.constFind(catalogIndexKey(platformKey, form));
      if (found != index.rows.cend()) positions.insert(positions.end(), found->begin(), found->end());
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (const size_t at : positions) {
      if (modeKey.isEmpty()) return at;
      const QString rowKey = normalizeModeLookupKey(textOf(rows[at].value(QStringLiteral("mode"))));
      if (rowKey == modeKey || rowKey.contains(modeKey) || modeKey.contains(rowKey)) return at;
      // A row of another contract mode is a different contract: it is no
      // answer for this mode.
    }
    return std::nullopt;
  };
  const QStringList question{platform, symbol, mode};
  auto answer = index.answers.constFind(question);
  if (answer == index.answers.cend()) {
    // The questions come from orders, the exchanges' pushes and typed
    // symbols, so the answers kept are bounded: past the bound they start
    // afresh.
    if (index.answers.size() >= kKeptCatalogAnswers) index.answers.clear();
    answer = index.answers.insert(question, position());
  }
  if (!answer->has_value()) return std::nullopt;
  return rows[**answer].deepCopy();
}

bool ConfigService::hasSymbolCatalogForPlatform(const QString& platform, bool isFutures) const {
  const QString key = platform.trimmed().toUpper();
  if (key.isEmpty()) return false;
  for (const Value& row : (isFutures ? futuresSymbolCatalog_ : spotSymbolCatalog_).items()) {
    if (upperText(row.value(QStringLiteral("platform"))) == key) return true;
  }
  return false;
}

}  // namespace kw
