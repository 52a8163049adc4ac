#include "pages/blueprint/index/runs/blueprint_order_record_reducer.h"

#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

const QString kAddPositionKey = QStringLiteral("order_record_add_position_remark");
const QString kBuy = QStringLiteral("BUY");
const QString kSell = QStringLiteral("SELL");
const QString kClose = QStringLiteral("CLOSE");
constexpr double kQtyEpsilon = 1e-7;

using backtest_replay::toDouble;
using backtest_replay::toInt;

Value extraOf(const Value& extra, const char* key) { return extra.value(QString::fromLatin1(key)); }

QString addPositionText() { return tr(kAddPositionKey); }

// The position cycle an open record belongs to.
qint64 ownCycleOf(const BlueprintOrderRecord& record) {
  return record.cycleOpenTimeMs >= 1 ? record.cycleOpenTimeMs : record.openTimeMs;
}

}  // namespace

BlueprintOrderRecordContext BlueprintOrderRecordContext::fromRuntimeState(const Value& state) {
  BlueprintOrderRecordContext context;
  context.marketType =
      BlueprintOrderRecordReducer::normalizeMarketType(state.value(QStringLiteral("context.marketType")));
  context.leverage = BlueprintOrderRecordReducer::normalizeLeverage(state.value(QStringLiteral("backtest.leverage")));
  return context;
}

const BlueprintOrderRecordReducer& BlueprintOrderRecordReducer::shared() {
  static const BlueprintOrderRecordReducer reducer;
  return reducer;
}

void BlueprintOrderRecordReducer::appendOrderRecord(const runtime::BlueprintRuntimeOrderIntent& intent,
                                                    qint64 barTimeMs, BlueprintOrderRecordList& records,
                                                    const BlueprintOrderRecordContext& context) const {
  append(intent, barTimeMs, records, context, nullptr);
}

void BlueprintOrderRecordReducer::appendOrderRecord(const runtime::BlueprintRuntimeOrderIntent& intent,
                                                    qint64 barTimeMs, BlueprintOrderRecordList& records,
                                                    const BlueprintOrderRecordContext& context,
                                                    BlueprintOpenOrderIndex& index) const {
  append(intent, barTimeMs, records, context, &index);
}

void BlueprintOrderRecordReducer::append(const runtime::BlueprintRuntimeOrderIntent& intent, qint64 barTimeMs,
                                         BlueprintOrderRecordList& records, const BlueprintOrderRecordContext& context,
                                         BlueprintOpenOrderIndex* index) const {
  if (!shouldRecordOrderIntent(intent)) return;
  BlueprintOrderRecord record = buildOrderRecord(intent, barTimeMs, context);
  if (index) index->sync(records.items());
  if (record.side == kClose) {
    appendCloseRecord(intent, record, records, index);
    return;
  }
  if (index) index->addOpen(record, records.size());
  records.prepend(std::move(record));
  if (index) index->seen_ = records.size();
}

bool BlueprintOrderRecordReducer::shouldRecordOrderIntent(const runtime::BlueprintRuntimeOrderIntent& intent) const {
  if (!(std::abs(intent.qty) > kQtyEpsilon)) return false;
  const QString status = intent.status.trimmed().toUpper();
  return !status.isEmpty() && status.startsWith(QStringLiteral("FILLED"));
}

BlueprintOrderRecord BlueprintOrderRecordReducer::buildOrderRecord(const runtime::BlueprintRuntimeOrderIntent& intent,
                                                                   qint64 barTimeMs,
                                                                   const BlueprintOrderRecordContext& context) const {
  const Value& extra = intent.extra;
  const double price = intent.fillPrice > 0 ? intent.fillPrice : intent.requestedPrice;
  const double qty = intent.qty;
  const double notional = std::abs(qty * price);
  const bool closing = intent.orderType.toLower() == u"close_position";

  const qint64 openTime = closing ? toInt(extraOf(extra, "openTimeMs"), 0) : barTimeMs;
  const qint64 closeTime = closing ? toInt(extraOf(extra, "closeTimeMs"), barTimeMs) : 0;
  const double openPrice = closing ? toDouble(extraOf(extra, "openPrice"), 0) : price;
  const double closePrice = closing ? toDouble(extraOf(extra, "closePrice"), price) : 0;
  double amountFallback = 0;
  if (openPrice > 0) {
    amountFallback = std::abs(qty) * openPrice;
  } else if (!closing) {
    amountFallback = notional;
  }
  const double openAmount = toDouble(extraOf(extra, "openAmount"), amountFallback);
  const qint64 cycle = resolveCycleOpenTimeMs(extra, closing, openTime, barTimeMs);

  BlueprintOrderRecord record;
  record.openTimeMs = openTime >= 1 ? openTime : barTimeMs;
  record.symbol = intent.symbol;
  record.side = closing ? kClose : intent.side.toUpper();
  record.qty = qty;
  record.price = price;
  record.status = intent.status;
  record.openAmount = openAmount;
  record.openPrice = openPrice;
  record.closePrice = closePrice;
  record.closeTimeMs = closeTime;
  record.profit = intent.realizedPnl;
  record.fee = toDouble(extraOf(extra, "fee"), intent.fee);
  record.balance = toDouble(extraOf(extra, "balance"), toDouble(extraOf(extra, "equity"), 0));
  // The worker drops both members from the intents it delivers: the run's.
  const Value market = extraOf(extra, "marketType");
  record.marketType = runtime::valueText(market).trimmed().isEmpty() ? context.marketType : normalizeMarketType(market);
  const Value leverage = extraOf(extra, "leverage");
  record.leverage = leverage.isNull() ? context.leverage : normalizeLeverage(leverage);
  record.remark = resolveRemark(cycle, extra, closing, openTime);
  record.cycleOpenTimeMs = cycle;
  return record;
}

void BlueprintOrderRecordReducer::appendCloseRecord(const runtime::BlueprintRuntimeOrderIntent& intent,
                                                    const BlueprintOrderRecord& close,
                                                    BlueprintOrderRecordList& records,
                                                    BlueprintOpenOrderIndex* index) const {
  // A buying close closes sells; any other close closes buys.
  const QString soughtSide = intent.side.toUpper() == kBuy ? kSell : kBuy;
  std::vector<size_t> indexes;
  if (index) {
    const std::vector<size_t> serials = index->matching(close.symbol, soughtSide, close.cycleOpenTimeMs);
    // Newest first, as the list holds them.
    for (auto it = serials.rbegin(); it != serials.rend(); ++it) indexes.push_back(records.size() - 1 - *it);
  } else {
    indexes = findOpenIndexes(close.cycleOpenTimeMs, records.items(), soughtSide, close.symbol);
  }
  if (indexes.empty()) return;

  const double closePrice = close.closePrice > 0 ? close.closePrice : close.price;
  const qint64 closeTime = close.closeTimeMs >= 1 ? close.closeTimeMs : close.openTimeMs;
  double total = 0;
  for (const size_t at : indexes) total += std::abs(records.at(at).qty);
  const double closingFee = std::abs(close.fee);

  for (const size_t at : indexes) {
    const BlueprintOrderRecord& open = records.at(at);
    const double q = std::abs(open.qty);
    const double feeShare = total > kQtyEpsilon ? q / total * closingFee : 0;
    const double entry = open.openPrice > 0 ? open.openPrice : open.price;
    const double gross = resolveGrossPnl(open.side, closePrice, entry, q);
    BlueprintOrderRecord closed = open;
    closed.price = entry;
    closed.status = close.status;
    closed.closePrice = closePrice;
    closed.closeTimeMs = closeTime;
    closed.profit = gross - open.fee - feeShare;
    closed.fee = open.fee + feeShare;
    closed.balance = close.balance > 0 ? close.balance : open.balance;
    records.replaceAt(at, std::move(closed));
  }
  if (index) {
    std::vector<size_t> serials;
    for (const size_t at : indexes) serials.push_back(records.size() - 1 - at);
    index->removeClosed(close.symbol, soughtSide, serials, records.items());
  }
}

std::vector<size_t> BlueprintOrderRecordReducer::findOpenIndexes(qint64 cycleOpenTimeMs,
                                                                 const BlueprintOrderRecordList::Items& records,
                                                                 const QString& side, const QString& symbol) {
  const QString wantedSide = side.toUpper();
  std::vector<size_t> sameCycle;
  std::vector<size_t> anyCycle;
  for (size_t i = 0; i < records.size(); ++i) {
    const BlueprintOrderRecord& record = records[i];
    if (record.symbol != symbol || record.side.toUpper() != wantedSide || record.closeTimeMs >= 1) continue;
    anyCycle.push_back(i);
    if (cycleOpenTimeMs < 1 || ownCycleOf(record) == cycleOpenTimeMs) sameCycle.push_back(i);
  }
  // A cycle that matches no open record falls back to every open record.
  return !sameCycle.empty() || cycleOpenTimeMs < 1 ? sameCycle : anyCycle;
}

double BlueprintOrderRecordReducer::resolveGrossPnl(const QString& side, double closePrice, double entryPrice,
                                                    double qty) {
  if (!(entryPrice > 0) || !(closePrice > 0) || !(qty > 0)) return 0;
  const QString normalized = side.trimmed().toUpper();
  if (normalized == kBuy) return (closePrice - entryPrice) * qty;
  if (normalized == kSell) return (entryPrice - closePrice) * qty;
  return 0;
}

QString BlueprintOrderRecordReducer::resolveRemark(qint64 cycleOpenTimeMs, const Value& extra, bool closing,
                                                   qint64 openTimeMs) {
  if (closing) return {};
  // Opened before this order: the order adds to a standing position.
  if (cycleOpenTimeMs >= 1 && openTimeMs >= 1 && cycleOpenTimeMs < openTimeMs) return addPositionText();
  const Value label = extraOf(extra, "label");
  return matchesAddPositionLabel(runtime::valueText(label).trimmed()) ? addPositionText() : QString();
}

bool BlueprintOrderRecordReducer::matchesAddPositionLabel(const QString& label) {
  if (label.isEmpty()) return false;
  static const QRegularExpression addWord(QStringLiteral("(^|[\\s_-])add($|[\\s_-])"));
  if (addWord.match(label.toLower()).hasMatch()) return true;
  const QString candidates[] = {addPositionText(), localeZhCn().value(kAddPositionKey),
                                localeUsEn().value(kAddPositionKey)};
  for (const QString& candidate : candidates) {
    if (candidate.isEmpty() || candidate == kAddPositionKey) continue;
    if (label.contains(candidate)) return true;
  }
  return false;
}

qint64 BlueprintOrderRecordReducer::resolveCycleOpenTimeMs(const Value& extra, bool closing, qint64 openTimeMs,
                                                           qint64 barTimeMs) {
  const qint64 fallback = closing ? openTimeMs : barTimeMs;
  return toInt(extraOf(extra, "positionOpenTimeMs"), toInt(extraOf(extra, "openTimeMs"), fallback));
}

double BlueprintOrderRecordReducer::normalizeLeverage(const Value& value) {
  return std::clamp(toDouble(value, 1.0), 1.0, 125.0);
}

QString BlueprintOrderRecordReducer::normalizeMarketType(const Value& value) {
  const QString text = runtime::valueText(value).trimmed().toLower();
  const bool futures = text == u"futures" || text == u"future" || text == u"contract";
  return futures ? QStringLiteral("futures") : QStringLiteral("spot");
}

// ---- Open-record index -----------------------------------------------------

namespace {

QString sideKey(const QString& symbol, const QString& side) { return symbol + u'\n' + side.toUpper(); }

}  // namespace

void BlueprintOpenOrderIndex::sync(const BlueprintOrderRecordList::Items& records) {
  if (records.size() == seen_) return;
  sides_.clear();
  for (size_t serial = 0; serial < records.size(); ++serial) {
    const BlueprintOrderRecord& record = records[records.size() - 1 - serial];
    if (record.closeTimeMs < 1 && record.side.toUpper() != kClose) addOpen(record, serial);
  }
  seen_ = records.size();
}

void BlueprintOpenOrderIndex::addOpen(const BlueprintOrderRecord& record, size_t serial) {
  Side& side = sides_[sideKey(record.symbol, record.side)];
  side.open.insert(serial);
  side.byCycle[ownCycleOf(record)].push_back(serial);
}

std::vector<size_t> BlueprintOpenOrderIndex::matching(const QString& symbol, const QString& side,
                                                      qint64 cycleOpenTimeMs) const {
  const auto found = sides_.constFind(sideKey(symbol, side));
  if (found == sides_.constEnd()) return {};
  if (cycleOpenTimeMs >= 1) {
    const auto cycle = found->byCycle.constFind(cycleOpenTimeMs);
    if (cycle != found->byCycle.constEnd() && !cycle->empty()) return *cycle;
  }
  return {found->open.begin(), found->open.end()};
}

void BlueprintOpenOrderIndex::removeClosed(const QString& symbol, const QString& side,
                                           const std::vector<size_t>& serials,
                                           const BlueprintOrderRecordList::Items& records) {
  const auto found = sides_.find(sideKey(symbol, side));
  if (found == sides_.end()) return;
  std::vector<size_t> closed = serials;
  std::sort(closed.begin(), closed.end());
  std::vector<qint64> cycles;
  for (const size_t serial : closed) {
    found->open.erase(serial);
    cycles.push_back(ownCycleOf(records[records.size() - 1 - serial]));
  }
  std::sort(cycles.begin(), cycles.end());
  cycles.erase(std::unique(cycles.begin(), cycles.end()), cycles.end());
  for (const qint64 cycle : cycles) {
    const auto slot = found->byCycle.find(cycle);
    if (slot == found->byCycle.end()) continue;
    std::erase_if(*slot, [&](size_t serial) { return std::binary_search(closed.begin(), closed.end(), serial); });
    if (slot->empty()) found->byCycle.erase(slot);
  }
  if (found->open.empty()) sides_.erase(found);
}

}  // namespace kw
