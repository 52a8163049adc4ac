#include "pages/main/home/market_price/market_price_list_model.h"

#include "common/utils/general_utils.h"
#include "common/utils/number_format_utils.h"
#include "trading/trade_lines/symbol_precision.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

QString upperTrimmed(const std::optional<QString>& text) { return text ? text->trimmed().toUpper() : QString(); }

double numberOrZero(const std::optional<double>& value) { return value.value_or(0.0); }

int compareNumbers(double a, double b) { return a < b ? -1 : (b < a ? 1 : 0); }

}  // namespace

QString MarketPriceRowFormat::resolveSymbolKey(const SymbolModel& row) {
  QString key = row.symbol.trimmed();
  if (key.isEmpty()) key = (row.prefix ? row.prefix->trimmed() : QString()) + (row.suffix ? row.suffix->trimmed() : QString());
  return key.toUpper();
}

bool MarketPriceRowFormat::isPerpetualSymbol(const QString& symbol) {
  if (symbol.isEmpty()) return false;
  if (!symbol.contains(QLatin1Char('_'))) return true;
  return symbol.section(QLatin1Char('_'), -1).toUpper() == QStringLiteral("PERP");
}

QString MarketPriceRowFormat::shortestDecimal(double value) {
  const double magnitude = std::fabs(value);
  if (value == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
  }
  return QString::number(value, 'e', QLocale::FloatingPointShortest);
}

QString MarketPriceRowFormat::formatLatestPrice(double price, std::optional<int> tickDecimals) {
  if (tickDecimals) return NumberFormatUtils::formatFigure(price, tickDecimals);
  const QString shortest = shortestDecimal(price);
  int decimals = 2;
  if (shortest.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
    decimals = 8;
  } else if (const qsizetype dot = shortest.indexOf(QLatin1Char('.')); dot >= 0) {
    decimals = std::max<int>(2, static_cast<int>(shortest.size() - dot - 1));
  }
  return NumberFormatUtils::formatFigure(price, decimals);
}

QString MarketPriceRowFormat::formatChangeText(double percent) {
  return (percent >= 0 ? QStringLiteral("+") : QString()) + GeneralUtils::formatNumber(percent) + QStringLiteral("%");
}

QString MarketPriceRowFormat::buildPairText(const SymbolModel& row) {
  const QString prefix = upperTrimmed(row.prefix);
  const QString suffix = upperTrimmed(row.suffix);
  if (!prefix.isEmpty() || !suffix.isEmpty()) return prefix + suffix;
  const QString pair = GeneralUtils::normalizeSymbolPair(Value(row.symbol.trimmed().toUpper()));
  return pair.isEmpty() ? QStringLiteral("--") : pair;
}

QStringList MarketPriceRowFormat::currentNavList(const std::vector<QString>& configured) {
  QStringList names;
  for (size_t i = 0; i < configured.size() && i < static_cast<size_t>(kMaxQuoteTabs); ++i) names << configured[i];
  if (!names.contains(kWatchlist)) names.prepend(kWatchlist);
  return names;
}

MarketPriceListModel::MarketPriceListModel(QObject* parent) : QAbstractListModel(parent) {}

int MarketPriceListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant MarketPriceListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const Shown& s = shown_[static_cast<size_t>(index.row())];
  const bool hasData = s.row.latestPrice && s.row.priceChangePercent;
  switch (role) {
    case Qt::DisplayRole:
      return MarketPriceRowFormat::buildPairText(s.row);
    case keyRole:
      return s.key;
    case priceTextRole:
      return hasData ? MarketPriceRowFormat::formatLatestPrice(
                           *s.row.latestPrice, SymbolPrecision::ofActiveMarket(s.row.symbol, s.row.mode).price)
                     : QStringLiteral("--");
    case changeTextRole:
      return hasData ? MarketPriceRowFormat::formatChangeText(*s.row.priceChangePercent) : QStringLiteral("--");
    case hasDataRole:
      return hasData;
    case risingRole:
      return hasData && *s.row.priceChangePercent >= 0;
    case favoriteRole:
      return s.favorite;
    case selectedRole:
      return s.selected;
    case contractTagRole:
      return isFutures() && contractTag_ ? contractTag_(s.row.symbol) : QString();
    default:
      return {};
  }
}

void MarketPriceListModel::setMarketData(const std::vector<SymbolModel>& rows) {
  source_ = rows;
  rebuild();
}

void MarketPriceListModel::setNavList(const std::vector<QString>& configured) {
  navList_ = MarketPriceRowFormat::currentNavList(configured);
  rebuild();
  Q_EMIT stateChanged();
}

void MarketPriceListModel::setMarketMode(const QString& mode) {
  if (mode == marketMode_) return;
  marketMode_ = mode;
  rebuild();
  Q_EMIT stateChanged();
}

void MarketPriceListModel::setSelectedPairIndex(int index) {
  if (index == selectedPairIndex_) return;
  selectedPairIndex_ = index;
  rebuild();
  Q_EMIT stateChanged();
}

void MarketPriceListModel::setKeyword(const QString& keyword) {
  const QString trimmed = keyword.trimmed();
  if (trimmed == keyword_) return;
  keyword_ = trimmed;
  rebuild();
}

void MarketPriceListModel::setFavoriteSymbols(const QSet<QString>& keys) {
  favoriteSymbols_ = keys;
  rebuild();
}

void MarketPriceListModel::setShortcutTargetKey(const std::optional<QString>& key) {
  if (key == shortcutTargetKey_) return;
  shortcutTargetKey_ = key;
  rebuild();
}

void MarketPriceListModel::setContractTagResolver(std::function<QString(const QString&)> resolver) {
  contractTag_ = std::move(resolver);
  if (!shown_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {contractTagRole});
}

void MarketPriceListModel::toggleSort(MarketPriceSortField field) {
  if (field != sortField_) {
    sortField_ = field;
    sortOrder_ = MarketPriceSortOrder::asc;
  } else {
    sortOrder_ = sortOrder_ == MarketPriceSortOrder::none  ? MarketPriceSortOrder::asc
                 : sortOrder_ == MarketPriceSortOrder::asc ? MarketPriceSortOrder::desc
                                                           : MarketPriceSortOrder::none;
  }
  rebuild();
  Q_EMIT stateChanged();
}

void MarketPriceListModel::toggleSortFromContextMenu(MarketPriceSortField field) {
  if (field == sortField_ && sortOrder_ != MarketPriceSortOrder::none) {
    sortOrder_ = sortOrder_ == MarketPriceSortOrder::asc ? MarketPriceSortOrder::desc : MarketPriceSortOrder::asc;
  } else {
    sortField_ = field;
    sortOrder_ = MarketPriceSortOrder::asc;
  }
  rebuild();
  Q_EMIT stateChanged();
}

int MarketPriceListModel::resolveActivePairIndex() const {
  if (navList_.isEmpty()) return 0;
  return std::clamp(selectedPairIndex_, 0, static_cast<int>(navList_.size()) - 1);
}

std::vector<QString> MarketPriceListModel::shownKeys() const {
  std::vector<QString> keys;
  keys.reserve(shown_.size());
  for (const Shown& s : shown_) keys.push_back(s.key);
  return keys;
}

std::vector<MarketPriceListModel::Shown> MarketPriceListModel::currentDataList() const {
  const QString keyword = keyword_.toUpper();
  const bool onlyWatchlist = navList_.size() == 1 && navList_.front() == MarketPriceRowFormat::kWatchlist;
  const QString tab = navList_.isEmpty() ? QString() : navList_.at(resolveActivePairIndex());
  const QString futuresFamily = QString(tab).remove(QStringLiteral("-M"));
  std::vector<Shown> out;
  out.reserve(source_.size());
  for (const SymbolModel& row : source_) {
    const QString key = MarketPriceRowFormat::resolveSymbolKey(row);
    const bool favorite = favoriteSymbols_.contains(key);
    bool keep = false;
    if (!keyword.isEmpty()) {
      keep = row.symbol.toUpper().contains(keyword) || upperOf(row.prefix).contains(keyword) ||
             upperOf(row.suffix).contains(keyword);
    } else if (onlyWatchlist) {
      keep = true;
    } else if (tab == MarketPriceRowFormat::kWatchlist) {
      keep = favorite;
    } else if (isFutures()) {
      keep = row.mode == futuresFamily;
    } else {
      keep = row.suffix.value_or(QString()) == tab;
    }
    if (keep) out.push_back({row, key, favorite, shortcutTargetKey_ && *shortcutTargetKey_ == key});
  }
  sortData(out);
  return out;
}

QString MarketPriceListModel::upperOf(const std::optional<QString>& text) {
  return text ? text->toUpper() : QString();
}

void MarketPriceListModel::sortData(std::vector<Shown>& rows) const {
  if (sortOrder_ == MarketPriceSortOrder::none) return;
  const bool perpetualFirst = isFutures() && sortField_ == MarketPriceSortField::price;
  const int sign = sortOrder_ == MarketPriceSortOrder::desc ? -1 : 1;
  // Each row's sort key once (a batch sorts thousands of rows), then the
  // rows moved into their order.
  struct Key {
    bool perpetual = false;
    double number = 0;
    QString text;  // the pair's base and quote
  };
  std::vector<Key> keys;
  keys.reserve(rows.size());
  for (const Shown& shown : rows) {
    const SymbolModel& row = shown.row;
    Key key;
    key.perpetual = perpetualFirst && MarketPriceRowFormat::isPerpetualSymbol(row.symbol);
    switch (sortField_) {
      case MarketPriceSortField::pair:
        key.text = row.prefix.value_or(QString()) + row.suffix.value_or(QString());
        break;
      case MarketPriceSortField::price:
        key.number = numberOrZero(row.latestPrice);
        break;
      case MarketPriceSortField::change:
        key.number = numberOrZero(row.priceChangePercent);
        break;
      case MarketPriceSortField::volume:
        key.number = numberOrZero(row.quoteVolume);
        break;
    }
    keys.push_back(std::move(key));
  }
  const bool byText = sortField_ == MarketPriceSortField::pair;
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Key& ka = keys[a];
    const Key& kb = keys[b];
    if (ka.perpetual != kb.perpetual) return ka.perpetual;
    const int compared = byText ? (ka.text.compare(kb.text) < 0 ? -1 : (ka.text == kb.text ? 0 : 1))
                                : compareNumbers(ka.number, kb.number);
    return sign * compared < 0;
  });
  std::vector<Shown> sorted;
  sorted.reserve(rows.size());
  for (size_t i : order) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

void MarketPriceListModel::rebuild() {
  std::vector<Shown> next = currentDataList();
  const bool sameRows = next.size() == shown_.size() &&
                        std::equal(next.begin(), next.end(), shown_.begin(),
                                   [](const Shown& a, const Shown& b) { return a.key == b.key; });
  if (!sameRows) {
    beginResetModel();
    shown_ = std::move(next);
    endResetModel();
    return;
  }
  // The same symbols in the same order: announce the changed runs only.
  const int count = static_cast<int>(next.size());
  int runStart = -1;
  for (int i = 0; i <= count; ++i) {
    const bool changed = i < count && !(next[static_cast<size_t>(i)] == shown_[static_cast<size_t>(i)]);
    if (changed) {
      shown_[static_cast<size_t>(i)] = std::move(next[static_cast<size_t>(i)]);
      if (runStart < 0) runStart = i;
    } else if (runStart >= 0) {
      Q_EMIT dataChanged(index(runStart), index(i - 1));
      runStart = -1;
    }
  }
}

}  // namespace kw
