#include "pages/window/backtest/view/back_test_result_rows.h"

#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/backtest/view/back_test_figures.h"

#include <cmath>

namespace kw {

namespace {

constexpr double kEpsilon = BackTestFigures::kEpsilon;
const QString kNone = QStringLiteral("--");
const QString kLongTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kShortTime = QStringLiteral("MM-dd HH:mm:ss");
const QString kUsdt = QStringLiteral(" USDT");

int sideRank(const Value& value) {
  const QString side = value.isString() ? value.stringRef().trimmed().toUpper() : QString();
  if (side == QLatin1String("BUY")) return 0;
  if (side == QLatin1String("SELL")) return 1;
  return 2;
}

template <class T>
int compareOrdered(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

QString formatTime(qint64 ms, const QString& pattern) {
  return GeneralUtils::formatTimestamp(Value(static_cast<long long>(ms)), pattern);
}

// The row's text under key, "--" when there is none.
QString shownText(const Value& row, const QString& key) {
  const Value value = row.isMap() ? row.value(key) : Value();
  return value.isNull() ? kNone : value_readers::valueText(value);
}

double numberUnder(const Value& row, const QString& key) {
  return row.isMap() ? value_readers::asDouble(row.value(key)) : 0;
}

AppTableColumn column(const char* title, const char* key, double width, AppTableComparator comparator = {},
                      AppTableCellBuilder cell = {}) {
  AppTableColumn out{.title = QString::fromLatin1(title), .key = QString::fromLatin1(key), .width = width};
  out.minWidth = 48;
  out.sortable = static_cast<bool>(comparator);
  out.comparator = std::move(comparator);
  out.cellBuilder = std::move(cell);
  return out;
}

// A cell showing the row's text under key, "--" when missing.
AppTableCellBuilder textCell(const char* key) {
  const QString k = QString::fromLatin1(key);
  return [k](QWidget*, const Value& row, const Value&) { return buildBacktestTableText(shownText(row, k)); };
}

AppTableCellBuilder sideCell() {
  return [](QWidget*, const Value&, const Value& value) {
    const QString side = value.isNull() ? kNone : value_readers::valueText(value).toUpper();
    return buildBacktestTableText(side, BackTestFigures::sideColor(side), 700);
  };
}

// Bold text under textKey in the sign colour of the number under rawKey.
AppTableCellBuilder signedCell(const char* textKey, const char* rawKey) {
  const QString text = QString::fromLatin1(textKey);
  const QString raw = QString::fromLatin1(rawKey);
  return [text, raw](QWidget*, const Value& row, const Value&) {
    return buildBacktestTableText(shownText(row, text), BackTestFigures::signColor(numberUnder(row, raw)), 700);
  };
}

AppTableComparator whole() { return &detail::TradeHistoryTable::compareWhole; }
AppTableComparator real() { return &detail::TradeHistoryTable::compareReal; }
AppTableComparator side() { return &detail::TradeHistoryTable::compareSideValue; }

}  // namespace

int detail::TradeHistoryTable::compareSideValue(const Value& a, const Value& b) {
  return compareOrdered(sideRank(a), sideRank(b));
}

int detail::TradeHistoryTable::compareWhole(const Value& a, const Value& b) {
  const auto whole = [](const Value& v) -> qint64 { return v.isInt() ? value_readers::toInt(v).value_or(0) : 0; };
  return compareOrdered(whole(a), whole(b));
}

int detail::TradeHistoryTable::compareReal(const Value& a, const Value& b) {
  const auto real = [](const Value& v) { return v.isNumber() ? value_readers::asDouble(v) : 0.0; };
  const double x = real(a);
  const double y = real(b);
  const bool xNan = std::isnan(x);
  const bool yNan = std::isnan(y);
  if (xNan || yNan) return compareOrdered(xNan, yNan);
  return compareOrdered(x, y);  // -0 == 0
}

QWidget* buildBacktestTableText(const QString& text, std::optional<QRgb> color, std::optional<int> weight) {
  return new TextWidget({.text = text,
                         .literal = true,
                         .color = KitColor::fixed(QColor::fromRgba(color.value_or(back_test_colors::kBodyText))),
                         .size = 11,
                         .weight = weight,
                         .maxLines = 1,
                         .softWrap = false,
                         .overflow = TextOverflow::ellipsis});
}

// ---- Trade tab ------------------------------------------------------------------

detail::TradeTabState::TradeTabState(BlueprintBacktestRuntimeSnapshot snapshot, QString symbol,
                                     const OrderRecords* records, QString marketType, double leverage)
    : snapshot_(std::move(snapshot)),
      symbol_(std::move(symbol)),
      records_(records),
      marketType_(std::move(marketType)),
      leverage_(leverage) {}

bool detail::TradeTabState::isFutures() const {
  const QString type = marketType_.trimmed().toLower();
  return type == QLatin1String("futures") || type == QLatin1String("future") || type == QLatin1String("contract");
}

double detail::TradeTabState::effectiveLeverage() const { return BackTestFigures::clampLeverage(leverage_); }

const BlueprintOrderRecord* detail::TradeTabState::resolveActiveOrderRecord() const {
  if (records_ == nullptr || records_->empty() || !(std::abs(snapshot_.positionQty) > kEpsilon)) return nullptr;
  const QString symbol = symbol_.trimmed().toUpper();
  for (const BlueprintOrderRecord& record : *records_) {
    const QString side = record.side.trimmed().toUpper();
    if ((side == QLatin1String("BUY") || side == QLatin1String("SELL")) &&
        record.symbol.trimmed().toUpper() == symbol && record.closeTimeMs < 1) {
      return &record;
    }
  }
  return nullptr;
}

qint64 detail::TradeTabState::resolveOrderOpenTimeMs() const {
  const BlueprintOrderRecord* record = resolveActiveOrderRecord();
  return record != nullptr && record->openTimeMs > 0 ? record->openTimeMs : snapshot_.openTimeMs;
}

QString detail::TradeTabState::resolveOrderSymbol() const {
  const BlueprintOrderRecord* record = resolveActiveOrderRecord();
  const QString symbol = record != nullptr ? record->symbol.trimmed().toUpper() : QString();
  return symbol.isEmpty() ? symbol_ : symbol;
}

QString detail::TradeTabState::resolveOrderSide() const {
  if (const BlueprintOrderRecord* record = resolveActiveOrderRecord()) {
    const QString side = record->side.trimmed().toUpper();
    if (side == QLatin1String("BUY") || side == QLatin1String("SELL")) return side;
  }
  return resolveTradeSide();
}

QString detail::TradeTabState::resolveTradeSide() const {
  const QString side = snapshot_.positionSide.trimmed().toUpper();
  if (side == QLatin1String("LONG")) return QStringLiteral("BUY");
  if (side == QLatin1String("SHORT")) return QStringLiteral("SELL");
  return side.isEmpty() ? kNone : side;
}

double detail::TradeTabState::resolveOrderOpenPrice() const {
  const BlueprintOrderRecord* record = resolveActiveOrderRecord();
  return record != nullptr && record->openPrice > 0 ? record->openPrice : snapshot_.avgPrice;
}

double detail::TradeTabState::resolveOrderOpenAmount() const {
  if (const BlueprintOrderRecord* record = resolveActiveOrderRecord()) {
    const double amount = detail::TradeHistoryTable::resolveOpenAmount(*record);
    if (amount > 0) return amount;
  }
  const double qty = std::abs(snapshot_.positionQty);
  return qty > kEpsilon && snapshot_.avgPrice > kEpsilon ? qty * snapshot_.avgPrice : 0;
}

double detail::TradeTabState::resolveOrderProfit() const { return snapshot_.positionUnrealizedPnl; }

double detail::TradeTabState::resolveOrderFee() const {
  const BlueprintOrderRecord* record = resolveActiveOrderRecord();
  return record != nullptr ? record->fee : 0;
}

double detail::TradeTabState::resolveProfitRate() const {
  const BlueprintOrderRecord* record = resolveActiveOrderRecord();
  double base = record != nullptr && record->openAmount > 0 ? record->openAmount
                                                            : std::abs(snapshot_.positionQty) * snapshot_.avgPrice;
  if (isFutures()) base /= effectiveLeverage();
  return base > 0 ? resolveOrderProfit() / base * 100 : 0;
}

std::vector<AppTableColumn> detail::TradeTabState::buildPositionColumns() {
  return {
      column("open_time", "openTimeRaw", 180, whole(), textCell("openTime")),
      column("trading_pair", "symbol", 120),
      column("direction", "side", 90, side(), sideCell()),
      column("open_quantity_usdt", "openQtyRaw", 130, real(), textCell("openQty")),
      column("open_price", "openPriceRaw", 110, real(), textCell("openPrice")),
      column("profit", "profitRaw", 110, real(), signedCell("profit", "profitRaw")),
      column("return_rate", "profitRate", 110, {}, signedCell("profitRate", "profitRateRaw")),
      column("fee", "fee", 100),
  };
}

ValueList detail::TradeTabState::buildPositionRows() const {
  ValueList rows;
  if (!snapshot_.hasPosition()) return rows;
  const qint64 openTime = resolveOrderOpenTimeMs();
  const double amount = resolveOrderOpenAmount();
  const double price = resolveOrderOpenPrice();
  const double profit = resolveOrderProfit();
  const double rate = resolveProfitRate();
  ValueMap row;
  row[QStringLiteral("openTime")] = openTime < 1 ? kNone : formatTime(openTime, kLongTime);
  row[QStringLiteral("openTimeRaw")] = Value(static_cast<long long>(openTime));
  row[QStringLiteral("symbol")] = resolveOrderSymbol();
  row[QStringLiteral("side")] = resolveOrderSide();
  row[QStringLiteral("openQty")] = BackTestFigures::formatNumber(amount, kUsdt);
  row[QStringLiteral("openQtyRaw")] = amount;
  row[QStringLiteral("openPrice")] = BackTestFigures::formatPrice(price);
  row[QStringLiteral("openPriceRaw")] = price;
  row[QStringLiteral("profit")] = BackTestFigures::formatNumber(profit, kUsdt);
  row[QStringLiteral("profitRaw")] = profit;
  row[QStringLiteral("profitRate")] = BackTestFigures::formatPercent(rate);
  row[QStringLiteral("profitRateRaw")] = rate;
  row[QStringLiteral("fee")] = BackTestFigures::formatNumber(resolveOrderFee(), kUsdt);
  rows.push_back(Value(std::move(row)));
  return rows;
}

std::vector<BackTestTradeMetric> detail::TradeTabState::metrics() const {
  const auto formatNumber = [](double value, const QString& suffix) {
    return BackTestFigures::formatNumber(value, suffix);
  };
  const auto& s = snapshot_;
  return {
      {QStringLiteral("current_time"), s.timeMs < 1 ? kNone : formatTime(s.timeMs, kLongTime),
       back_test_colors::kWhite},
      {QStringLiteral("current_price"), s.price > 0 ? BackTestFigures::formatPrice(s.price) : kNone,
       back_test_colors::kWhite},
      {QStringLiteral("balance"), formatNumber(s.balance, kUsdt), back_test_colors::kWhite},
      {QStringLiteral("realized_pnl"), formatNumber(s.realizedPnl, kUsdt), BackTestFigures::signColor(s.realizedPnl)},
      {QStringLiteral("unrealized_pnl"), formatNumber(s.unrealizedPnl, kUsdt),
       BackTestFigures::signColor(s.unrealizedPnl)},
      {QStringLiteral("total_pnl"), formatNumber(s.netPnl, kUsdt), BackTestFigures::signColor(s.netPnl)},
      {QStringLiteral("cumulative_fee"), formatNumber(s.totalFees, kUsdt), back_test_colors::kWhite},
  };
}

// ---- History ----------------------------------------------------------------------

double detail::TradeHistoryTable::resolveOpenAmount(const BlueprintOrderRecord& record) {
  const double amount = std::abs(record.openAmount);
  if (amount > kEpsilon) return amount;
  const double qty = std::abs(record.qty);
  const double price = record.openPrice > 0 ? record.openPrice : record.price;
  return qty > kEpsilon && price > kEpsilon ? qty * price : 0;
}

Value detail::TradeHistoryTable::buildRow(const BlueprintOrderRecord& record) {
  const QString dash = QStringLiteral("-");
  const double amount = resolveOpenAmount(record);
  const QString remark = record.remark.trimmed();
  ValueMap row;
  row[QStringLiteral("time")] = record.openTimeMs > 0 ? formatTime(record.openTimeMs, kShortTime) : QString();
  row[QStringLiteral("timeRaw")] = Value(static_cast<long long>(record.openTimeMs));
  row[QStringLiteral("symbol")] = record.symbol;
  row[QStringLiteral("side")] = record.side;
  row[QStringLiteral("openQty")] = BackTestFigures::formatNumber(amount, kUsdt);
  row[QStringLiteral("openQtyRaw")] = amount;
  row[QStringLiteral("openPrice")] = record.openPrice > 0 ? BackTestFigures::formatPrice(record.openPrice) : dash;
  row[QStringLiteral("openPriceRaw")] = record.openPrice > 0 ? record.openPrice : 0.0;
  row[QStringLiteral("closePrice")] = record.closePrice > 0 ? BackTestFigures::formatPrice(record.closePrice) : dash;
  row[QStringLiteral("closePriceRaw")] = record.closePrice > 0 ? record.closePrice : 0.0;
  row[QStringLiteral("closeTime")] = record.closeTimeMs < 1 ? dash : formatTime(record.closeTimeMs, kShortTime);
  row[QStringLiteral("closeTimeRaw")] = Value(static_cast<long long>(record.closeTimeMs));
  row[QStringLiteral("remark")] = remark.isEmpty() ? dash : remark;
  row[QStringLiteral("profit")] = BackTestFigures::formatPrice(record.profit);
  row[QStringLiteral("profitRaw")] = record.profit;
  row[QStringLiteral("fee")] = BackTestFigures::formatPrice(record.fee);
  row[QStringLiteral("balance")] = record.balance > 0 ? BackTestFigures::formatPrice(record.balance) : dash;
  return Value(std::move(row));
}

ValueList detail::TradeHistoryTable::buildRows(const std::deque<BlueprintOrderRecord>& records) {
  ValueList rows;
  for (const BlueprintOrderRecord& record : records) rows.push_back(buildRow(record));
  return rows;
}

std::vector<AppTableColumn> detail::TradeHistoryTable::buildColumns() {
  return {
      column("time", "timeRaw", 150, whole(), textCell("time")),
      column("trading_pair", "symbol", 110),
      column("direction", "side", 90, side(), sideCell()),
      column("open_quantity_usdt", "openQtyRaw", 130, real(), textCell("openQty")),
      column("open_price", "openPriceRaw", 100, real(), textCell("openPrice")),
      column("close_price", "closePriceRaw", 100, real(), textCell("closePrice")),
      column("close_time", "closeTimeRaw", 150, whole(), textCell("closeTime")),
      column("remark", "remark", 90),
      column("profit", "profitRaw", 90, real(), signedCell("profit", "profitRaw")),
      column("fee", "fee", 90),
      column("balance", "balance", 110),
  };
}

}  // namespace kw
