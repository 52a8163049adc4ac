#include "pages/main/controllers/market_trade_controller.h"

#include "common/utils/general_utils.h"
#include "common/utils/number_format_utils.h"
#include "foundation/async.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/tables/app_table_sort.h"
#include "pages/main/home/market_price/market_price_list_model.h"
#include "services/database/database_service.h"
#include "services/market_data/stream_service.h"
#include "services/settings/config_service.h"
#include "trading/trade_lines/symbol_precision.h"

#include <QHash>

#include <algorithm>

namespace kw {

namespace {

const QString kFutures = QStringLiteral("Futures");
const QString kAbsent = QStringLiteral("--");

QString upperTrimmed(const std::optional<QString>& text) { return text ? text->trimmed().toUpper() : QString(); }

QString upperOf(const std::optional<QString>& text) { return text ? text->toUpper() : QString(); }

// The futures tab a text belongs to: its letters and digits upper-cased,
// folded to the USDT, USDC or COIN family when it names one.
QString modeLookupKey(const QString& text) {
  const QString upper = text.trimmed().toUpper();
  QString kept;
  kept.reserve(upper.size());
  for (const QChar c : upper) {
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) kept.append(c);
  }
  for (const QString& family : {QStringLiteral("USDT"), QStringLiteral("USDC"), QStringLiteral("COIN")}) {
    if (kept.contains(family)) return family;
  }
  return kept;
}

// A price of the row (or a change of it) at its symbol's tick, grouped as
// every figure is; 6 decimals without trailing zeros where the catalog
// knows no tick.
QString priceText(const SymbolModel& row, double value) {
  return NumberFormatUtils::formatFigure(value, SymbolPrecision::ofActiveMarket(row.symbol, row.mode).price);
}

QString priceTextOrAbsent(const SymbolModel& row, const std::optional<double>& value) {
  return value ? priceText(row, *value) : kAbsent;
}

QString compactOrAbsent(const std::optional<double>& value) {
  const double v = value.value_or(0.0);
  return v > 0 ? NumberFormatUtils::formatCompact(v) : kAbsent;
}

// The 24-hour change of the price, when both parts are there and the
// change is not -100 %.
std::optional<double> changeAmount(const SymbolModel& row) {
  if (!row.latestPrice || !row.priceChangePercent) return std::nullopt;
  const double base = 1 + *row.priceChangePercent / 100;
  if (base == 0) return std::nullopt;
  const double price = *row.latestPrice;
  return price - price / base;
}

int compareNumbers(double a, double b) { return a < b ? -1 : (b < a ? 1 : 0); }

double sortNumber(const SymbolModel& row, MarketTradeSortField field) {
  switch (field) {
    case MarketTradeSortField::price:
      return row.latestPrice.value_or(0.0);
    case MarketTradeSortField::change:
      return row.priceChangePercent.value_or(0.0);
    case MarketTradeSortField::high:
      return row.highPrice.value_or(0.0);
    case MarketTradeSortField::low:
      return row.lowPrice.value_or(0.0);
    case MarketTradeSortField::volume:
      return row.volume.value_or(0.0);
    case MarketTradeSortField::quoteVolume:
      return row.quoteVolume.value_or(0.0);
    case MarketTradeSortField::pair:
      break;
  }
  return 0.0;
}

}  // namespace

QString marketTradeEnumText(MarketTradeViewMode mode) {
  return mode == MarketTradeViewMode::list ? QStringLiteral("MarketTradeViewMode.list")
                                           : QStringLiteral("MarketTradeViewMode.grid");
}

QString marketTradeEnumText(MarketTradeSortField field) {
  switch (field) {
    case MarketTradeSortField::pair:
      return QStringLiteral("MarketTradeSortField.pair");
    case MarketTradeSortField::price:
      return QStringLiteral("MarketTradeSortField.price");
    case MarketTradeSortField::change:
      return QStringLiteral("MarketTradeSortField.change");
    case MarketTradeSortField::high:
      return QStringLiteral("MarketTradeSortField.high");
    case MarketTradeSortField::low:
      return QStringLiteral("MarketTradeSortField.low");
    case MarketTradeSortField::volume:
      return QStringLiteral("MarketTradeSortField.volume");
    case MarketTradeSortField::quoteVolume:
      return QStringLiteral("MarketTradeSortField.quoteVolume");
  }
  return {};
}

QString marketTradeEnumText(MarketTradeSortOrder order) {
  switch (order) {
    case MarketTradeSortOrder::none:
      return QStringLiteral("MarketTradeSortOrder.none");
    case MarketTradeSortOrder::asc:
      return QStringLiteral("MarketTradeSortOrder.asc");
    case MarketTradeSortOrder::desc:
      return QStringLiteral("MarketTradeSortOrder.desc");
  }
  return {};
}

MarketTradeController::MarketTradeController() : searchController_(std::make_unique<InputTextController>()) {}

MarketTradeController::~MarketTradeController() {
  watchers_.release();
  lifetime_.release();
}

void MarketTradeController::onInit() {
  const auto refresh = [this](const auto&) { refreshRows(); };
  searchText_.changes(refresh, lifetime_);
  activeNavIndex_.changes(refresh, lifetime_);
  sortField_.changes(refresh, lifetime_);
  sortOrder_.changes(refresh, lifetime_);
  favoriteSymbols_.changes(refresh, lifetime_);
  if (ConfigService* config = tryFind<ConfigService>()) {
    const auto reload = [this](const QString&) { spawn(loadMarketQuoteData()); };
    config->marketMode().changes(reload, watchers_);
    // The futures tabs filter by contract mode, the others by quote asset.
    config->marketMode().changes(refresh, lifetime_);
    config->defaultDataSource().changes(reload, watchers_);
    config->symbolNavList().changes(
        [this](const std::vector<QString>&) {
          navTabsChanged_.emit();
          refreshRows();
        },
        lifetime_);
  }
  if (StreamService* stream = tryFind<StreamService>()) {
    stream->marketData().changes([this](const std::vector<SymbolModel>&) { refreshRows(); }, lifetime_);
  }
  refreshRows();
}

void MarketTradeController::onReady() {
  if (readied_) return;
  readied_ = true;
  spawn(loadMarketQuoteData());
}

void MarketTradeController::onClose() {
  watchers_.release();
  lifetime_.release();
  searchController_.reset();
}

QString MarketTradeController::currentMarketMode() const {
  ConfigService* config = tryFind<ConfigService>();
  return config ? config->marketMode().current().trimmed() : QString();
}

QCoro::Task<void> MarketTradeController::loadMarketQuoteData() {
  const LifetimeGuard guard = lifetime_.guard();
  const int generation = ++loadGeneration_;
  isLoading_.set(true);
  std::exception_ptr failure;
  try {
    if (tryFind<ConfigService>()) {
      auto nav = ConfigService::getSymbolNavList();
      co_await std::move(nav);
      if (!guard) co_return;
    }
    StreamService* stream = tryFind<StreamService>();
    if (stream) {
      auto rows = stream->getSymbolListData();
      co_await std::move(rows);
      if (!guard) co_return;
    }
    auto favorites = reloadFavoriteSymbols();
    co_await std::move(favorites);
    if (!guard) co_return;
    setActiveNavIndex(defaultSymbolNavIndex());
    stream = tryFind<StreamService>();
    if (stream && !stream->marketData().empty()) {
      const auto& rows = stream->marketData().items();
      const bool priced =
          std::any_of(rows.begin(), rows.end(), [](const SymbolModel& row) { return row.latestPrice.has_value(); });
      if (!priced) spawn(stream->getSymbolList());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard) co_return;
  if (generation == loadGeneration_) isLoading_.set(false);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> MarketTradeController::reloadFavoriteSymbols() {
  const LifetimeGuard guard = lifetime_.guard();
  const QString mode = currentMarketMode();
  QSet<QString> next;
  if (!mode.isEmpty()) {
    if (DatabaseService* database = tryFind<DatabaseService>()) {
      auto read = database->getFavoriteSymbols(mode);
      const QStringList keys = co_await std::move(read);
      if (!guard) co_return;
      for (const QString& key : keys) next.insert(key.toUpper());
    }
  }
  // Listeners hear of it even when the set stays the same.
  favoriteSymbols_.update([&next](QSet<QString>& set) { set = std::move(next); });
}

QStringList MarketTradeController::symbolNavTabs() const {
  QStringList tabs{kWatchlist};
  if (ConfigService* config = tryFind<ConfigService>()) {
    for (const QString& entry : config->symbolNavList().items()) {
      const QString trimmed = entry.trimmed();
      if (!trimmed.isEmpty()) tabs << trimmed;
    }
  }
  return tabs;
}

int MarketTradeController::defaultSymbolNavIndex() const { return symbolNavTabs().size() > 1 ? 1 : 0; }

void MarketTradeController::setActiveNavIndex(int index) {
  const int count = static_cast<int>(symbolNavTabs().size());
  activeNavIndex_.set(count > 0 ? std::clamp(index, 0, count - 1) : 0);
}

void MarketTradeController::setViewMode(MarketTradeViewMode mode) { viewMode_.set(mode); }

void MarketTradeController::setSearchText(const QString& text) { searchText_.set(text); }

std::vector<int> MarketTradeController::visibleIndices() const {
  std::vector<int> kept;
  StreamService* stream = tryFind<StreamService>();
  if (!stream || stream->marketData().empty()) return kept;
  const std::vector<SymbolModel>& rows = stream->marketData().items();
  kept.reserve(rows.size());
  const QString query = searchText_.current().trimmed().toUpper();
  if (!query.isEmpty()) {
    for (size_t i = 0; i < rows.size(); ++i) {
      const SymbolModel& row = rows[i];
      if (row.symbol.toUpper().contains(query) || upperOf(row.prefix).contains(query) ||
          upperOf(row.suffix).contains(query)) {
        kept.push_back(static_cast<int>(i));
      }
    }
  } else {
    const QStringList tabs = symbolNavTabs();
    const int selected = std::clamp(activeNavIndex_.current(), 0, static_cast<int>(tabs.size()) - 1);
    const QString tab = tabs.at(selected);
    const bool futures = currentMarketMode() == kFutures;
    const QString tabKey = futures ? modeLookupKey(tab) : tab.toUpper();
    for (size_t i = 0; i < rows.size(); ++i) {
      const SymbolModel& row = rows[i];
      bool keep = false;
      if (tab == kWatchlist) {
        keep = favoriteSymbols_.current().contains(resolveSymbolKey(row));
      } else if (futures) {
        keep = modeLookupKey(row.mode) == tabKey;
      } else {
        keep = upperTrimmed(row.suffix) == tabKey;
      }
      if (keep) kept.push_back(static_cast<int>(i));
    }
  }
  // Default order: turnover, then price, both descending; ties keep the
  // market list's order.
  std::vector<std::pair<double, double>> keys(kept.size());
  for (size_t k = 0; k < kept.size(); ++k) {
    const SymbolModel& row = rows[static_cast<size_t>(kept[k])];
    keys[k] = {row.quoteVolume.value_or(0.0), row.latestPrice.value_or(0.0)};
  }
  const std::vector<int> order = AppTableSort::stableIndexSort(static_cast<int>(kept.size()), [&keys](int a, int b) {
    const int byVolume = compareNumbers(keys[static_cast<size_t>(b)].first, keys[static_cast<size_t>(a)].first);
    return byVolume != 0 ? byVolume
                         : compareNumbers(keys[static_cast<size_t>(b)].second, keys[static_cast<size_t>(a)].second);
  });
  std::vector<int> sorted;
  sorted.reserve(order.size());
  for (int k : order) sorted.push_back(kept[static_cast<size_t>(k)]);
  return sorted;
}

std::vector<int> MarketTradeController::sortedVisibleIndices() const {
  std::vector<int> visible = visibleIndices();
  const std::optional<MarketTradeSortField> field = sortField_.current();
  const MarketTradeSortOrder order = sortOrder_.current();
  if (!field || order == MarketTradeSortOrder::none || visible.empty()) return visible;
  const std::vector<SymbolModel>& rows = find<StreamService>().marketData().items();
  const int sign = order == MarketTradeSortOrder::desc ? -1 : 1;
  std::vector<int> sortedOrder;
  if (*field == MarketTradeSortField::pair) {
    std::vector<QString> pairs;
    pairs.reserve(visible.size());
    for (int i : visible) pairs.push_back(buildSymbolPair(rows[static_cast<size_t>(i)]).toUpper());
    sortedOrder = AppTableSort::stableIndexSort(static_cast<int>(visible.size()), [&pairs, sign](int a, int b) {
      const int compared = pairs[static_cast<size_t>(a)].compare(pairs[static_cast<size_t>(b)]);
      return sign * (compared < 0 ? -1 : (compared > 0 ? 1 : 0));
    });
  } else {
    std::vector<double> numbers;
    numbers.reserve(visible.size());
    for (int i : visible) numbers.push_back(sortNumber(rows[static_cast<size_t>(i)], *field));
    sortedOrder = AppTableSort::stableIndexSort(static_cast<int>(visible.size()), [&numbers, sign](int a, int b) {
      return sign * compareNumbers(numbers[static_cast<size_t>(a)], numbers[static_cast<size_t>(b)]);
    });
  }
  std::vector<int> sorted;
  sorted.reserve(sortedOrder.size());
  for (int k : sortedOrder) sorted.push_back(visible[static_cast<size_t>(k)]);
  return sorted;
}

std::vector<SymbolModel> MarketTradeController::rowsAt(const std::vector<int>& indices) const {
  std::vector<SymbolModel> out;
  if (indices.empty()) return out;
  const std::vector<SymbolModel>& rows = find<StreamService>().marketData().items();
  out.reserve(indices.size());
  for (int i : indices) out.push_back(rows[static_cast<size_t>(i)]);
  return out;
}

std::vector<SymbolModel> MarketTradeController::visibleMarketData() const { return rowsAt(visibleIndices()); }

std::vector<SymbolModel> MarketTradeController::sortedVisibleMarketData() const {
  return rowsAt(sortedVisibleIndices());
}

void MarketTradeController::refreshRows() {
  if (sortUpdating_) return;
  std::vector<SymbolModel> next = sortedVisibleMarketData();
  std::vector<QString> keys;
  keys.reserve(next.size());
  for (const SymbolModel& row : next) keys.push_back(resolveSymbolKey(row));
  if (keys == rowKeys_) {
    std::vector<int> changed;
    for (size_t i = 0; i < next.size(); ++i) {
      if (!(next[i] == rows_[i])) changed.push_back(static_cast<int>(i));
    }
    rows_ = std::move(next);
    if (!changed.empty()) rowValuesChanged_.emit(changed);
    return;
  }
  std::vector<QString> before = rowKeys_;
  std::vector<QString> after = keys;
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  const MarketTradeRowsChange change = before == after ? MarketTradeRowsChange::order : MarketTradeRowsChange::members;
  rows_ = std::move(next);
  rowKeys_ = std::move(keys);
  rowsChanged_.emit(change);
}

void MarketTradeController::setSort(std::optional<MarketTradeSortField> field, MarketTradeSortOrder order) {
  // One refresh for both values.
  sortUpdating_ = true;
  sortField_.set(field);
  sortOrder_.set(order);
  sortUpdating_ = false;
  refreshRows();
}

void MarketTradeController::toggleSort(MarketTradeSortField field) {
  if (sortField_.current() != field) {
    setSort(field, MarketTradeSortOrder::asc);
    return;
  }
  switch (sortOrder_.current()) {
    case MarketTradeSortOrder::none:
      setSort(field, MarketTradeSortOrder::asc);
      break;
    case MarketTradeSortOrder::asc:
      setSort(field, MarketTradeSortOrder::desc);
      break;
    case MarketTradeSortOrder::desc:
      setSort(field, MarketTradeSortOrder::none);
      break;
  }
}

void MarketTradeController::toggleSortFromContextMenu(MarketTradeSortField field) {
  if (isSortFieldActive(field)) {
    setSort(field,
            sortOrder_.current() == MarketTradeSortOrder::asc ? MarketTradeSortOrder::desc : MarketTradeSortOrder::asc);
  } else {
    setSort(field, MarketTradeSortOrder::asc);
  }
}

bool MarketTradeController::isSortFieldActive(MarketTradeSortField field) const {
  return sortField_.current() == field && sortOrder_.current() != MarketTradeSortOrder::none;
}

std::optional<QString> MarketTradeController::sortShortcutText(MarketTradeSortField field) const {
  if (!isSortFieldActive(field)) return std::nullopt;
  return sortOrder_.current() == MarketTradeSortOrder::asc ? QStringLiteral("↑") : QStringLiteral("↓");
}

bool MarketTradeController::isFavorite(const SymbolModel& row) const {
  return favoriteSymbols_.current().contains(resolveSymbolKey(row));
}

QCoro::Task<void> MarketTradeController::toggleFavorite(SymbolModel row) {
  const QString key = resolveSymbolKey(row);
  const QString mode = currentMarketMode();
  if (key.isEmpty() || mode.isEmpty()) co_return;
  DatabaseService& database = find<DatabaseService>();
  const LifetimeGuard guard = lifetime_.guard();
  const bool starred = favoriteWrites_.begin(mode, key, favoriteSymbols_.current().contains(key));
  try {
    if (starred) {
      auto write = database.removeFavoriteSymbol(mode, key);
      co_await std::move(write);
    } else {
      auto write = database.addFavoriteSymbol(mode, key);
      co_await std::move(write);
    }
  } catch (...) {
    if (guard) favoriteWrites_.end(mode, key, starred, false);
    throw;
  }
  if (!guard) co_return;
  favoriteWrites_.end(mode, key, starred, true);
  favoriteSymbols_.update([&key, starred](QSet<QString>& set) {
    if (starred) {
      set.remove(key);
    } else {
      set.insert(key);
    }
  });
}

QString MarketTradeController::resolveSymbolKey(const SymbolModel& row) {
  return MarketPriceRowFormat::resolveSymbolKey(row);
}

QString MarketTradeController::buildSymbolPair(const SymbolModel& row) {
  const QString symbol = row.symbol.trimmed();
  if (!symbol.isEmpty()) {
    const QString pair = GeneralUtils::normalizeSymbolPair(Value(symbol));
    if (!pair.isEmpty()) return pair;
  }
  return (row.prefix.value_or(QString()) + row.suffix.value_or(QString())).toUpper();
}

QString MarketTradeController::buildPriceText(const SymbolModel& row) {
  return priceTextOrAbsent(row, row.latestPrice);
}

QString MarketTradeController::buildHighPriceText(const SymbolModel& row) {
  return priceTextOrAbsent(row, row.highPrice);
}

QString MarketTradeController::buildLowPriceText(const SymbolModel& row) {
  return priceTextOrAbsent(row, row.lowPrice);
}

QString MarketTradeController::buildChangeText(const SymbolModel& row) {
  if (!row.priceChangePercent) return kAbsent;
  const double percent = *row.priceChangePercent;
  return MarketPriceRowFormat::formatChangeText(percent);
}

QString MarketTradeController::buildChangeAmountText(const SymbolModel& row) {
  const std::optional<double> amount = changeAmount(row);
  if (!amount) return kAbsent;
  return (*amount >= 0 ? QStringLiteral("+") : QString()) + priceText(row, *amount);
}

QString MarketTradeController::buildChangeAmountPercentText(const SymbolModel& row) {
  if (!changeAmount(row)) return kAbsent;
  return buildChangeAmountText(row) + u'(' + GeneralUtils::formatNumber(*row.priceChangePercent) + QStringLiteral("%)");
}

QString MarketTradeController::buildVolumeText(const SymbolModel& row) { return compactOrAbsent(row.volume); }

QString MarketTradeController::buildQuoteVolumeText(const SymbolModel& row) { return compactOrAbsent(row.quoteVolume); }

}  // namespace kw
