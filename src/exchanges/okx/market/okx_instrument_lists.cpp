#include "exchanges/okx/market/okx_instrument_lists.h"

#include "common/utils/value_readers.h"
#include "exchanges/okx/spot/okx_order_numbers.h"
#include "exchanges/okx/market/okx_public_get.h"
#include "exchanges/okx/futures/okx_swap_order_frame.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"

#include <cmath>
#include <exception>
#include <iterator>
#include <utility>

namespace kw::okx {

namespace {

using value_readers::valueText;

const QString kPath = QStringLiteral("/api/v5/public/instruments");

const Key kCode{"code"};
const Key kData{"data"};
const Key kInstId{"instId"};
const Key kBaseCcy{"baseCcy"};
const Key kQuoteCcy{"quoteCcy"};
const Key kInstFamily{"instFamily"};
const Key kUly{"uly"};
const Key kSettleCcy{"settleCcy"};
const Key kCtType{"ctType"};
const Key kTickSz{"tickSz"};
const Key kLever{"lever"};
const Key kState{"state"};
const Key kTradingState{"tradingState"};

QString textOf(const Value& value) { return value.isString() ? value.stringRef() : valueText(value).trimmed(); }

// The decimals of a tick size as OKX writes it ("0.10" has one); none for
// a tick that is no number above 0.
Value decimalsOf(const Value& tick) {
  const std::optional<double> number = value_readers::positiveNumber(tick);
  if (!number) return Value();
  const QString text = textOf(tick).trimmed();
  if (!text.contains(u'e') && !text.contains(u'E')) {
    const qsizetype point = text.indexOf(u'.');
    if (point < 0) return Value(qint64(0));
    qsizetype end = text.size();
    while (end > point + 1 && text[end - 1] == u'0') --end;
    return Value(qint64(end - point - 1));
  }
  // An exponent form: the fewest places that hold the tick.
  for (int places = 0; places <= 18; ++places) {
    const double scaled = *number * std::pow(10.0, places);
    if (std::abs(scaled - std::round(scaled)) <= 1e-9 * scaled) return Value(qint64(places));
  }
  return Value();
}

// The base and quote of an id's first two parts ("BTC-USDT-SWAP").
SymbolParts partsOf(const QString& id) { return splitInstId(id).value_or(SymbolParts{}); }

// The instrument's own fields the row keeps, as OKX names them: what the
// adapters, the trade lines and the order checks read, and what tells the
// instrument apart. A field OKX leaves blank for the type is left out, so a
// reader falls through to its next source.
const Key kExtraFields[] = {Key("instType"), Key("instId"),   Key("instIdCode"), Key("instFamily"), Key("baseCcy"),
                            Key("quoteCcy"), Key("settleCcy"), Key("ctType"),     Key("ctVal"),      Key("ctMult"),
                            Key("ctValCcy"), Key("tickSz"),    Key("lotSz"),      Key("minSz"),      Key("lever"),
                            Key("maxLmtSz"), Key("maxMktSz"),  Key("maxLmtAmt"),  Key("maxMktAmt"),  Key("ruleType"),
                            Key("listTime"), Key("expTime"),   Key("state")};

// The row's extra: those fields, with the trading state. A fresh map of
// only these keeps the catalog (copied on publishing, stored as text) about
// half the answer's size, and costs less than growing the answer's item.
Value extraOf(const Value& item, const QString& state) {
  ValueMap extra;
  extra.reserve(std::size(kExtraFields) + 1);
  for (const Key& key : kExtraFields) {
    const Value* found = item.find(key);
    if (!found || found->isNull() || (found->isString() && found->stringRef().isEmpty())) continue;
    extra.emplace(key.text(), *found);
  }
  extra.emplace(kTradingState.text(), tradingStateOf(state));
  return Value(std::move(extra));
}

std::optional<Value> spotRow(const Value& item) {
  const QString instId = textOf(item.get(kInstId)).trimmed().toUpper();
  if (instId.isEmpty()) return std::nullopt;
  QString base = textOf(item.get(kBaseCcy)).toUpper();
  QString quote = textOf(item.get(kQuoteCcy)).toUpper();
  if (base.isEmpty() || quote.isEmpty()) {
    SymbolParts parts = partsOf(instId);
    base = std::move(parts.base);
    quote = std::move(parts.quote);
  }
  Value places = decimalsOf(item.get(kTickSz));
  const QString state = textOf(item.get(kState));
  return Value::object({{QStringLiteral("platform"), QStringLiteral("OKX")},
                        {QStringLiteral("symbol"), instId},
                        {QStringLiteral("type"), QStringLiteral("Spot")},
                        {QStringLiteral("mode"), QString()},
                        {QStringLiteral("prefix"), base},
                        {QStringLiteral("suffix"), quote},
                        {QStringLiteral("base_asset"), base},
                        {QStringLiteral("quote_asset"), quote},
                        {QStringLiteral("price_place"), std::move(places)},
                        {QStringLiteral("extra"), extraOf(item, state)}});
}

// The contract mode the catalog's readers ask by: "COIN" for an inverse
// contract, else the settling currency ("USDT", "USDC").
QString swapMode(const Value& item, const QString& instId) {
  if (textOf(item.get(kCtType)).compare(u"inverse", Qt::CaseInsensitive) == 0) return QStringLiteral("COIN");
  const QString settle = textOf(item.get(kSettleCcy)).trimmed().toUpper();
  return settle.isEmpty() ? catalogModeOf(instId) : settle;
}

std::optional<Value> swapRow(const Value& item) {
  const QString instId = textOf(item.get(kInstId)).trimmed().toUpper();
  if (instId.isEmpty()) return std::nullopt;
  // A swap names its base and quote only in its family ("BTC-USD" of an
  // inverse contract, whose quote is USD and settling currency BTC).
  QString family = textOf(item.get(kInstFamily));
  if (family.isEmpty()) family = textOf(item.get(kUly));
  if (family.isEmpty()) family = instId;
  const SymbolParts parts = partsOf(family);
  const QString mode = swapMode(item, instId);
  Value places = decimalsOf(item.get(kTickSz));
  const std::optional<double> lever = value_readers::positiveNumber(item.get(kLever));
  const QString state = textOf(item.get(kState));
  return Value::object({{QStringLiteral("platform"), QStringLiteral("OKX")},
                        {QStringLiteral("symbol"), instId},
                        {QStringLiteral("type"), QStringLiteral("Futures")},
                        {QStringLiteral("mode"), mode},
                        {QStringLiteral("prefix"), parts.base},
                        {QStringLiteral("suffix"), parts.quote},
                        {QStringLiteral("base_asset"), parts.base},
                        {QStringLiteral("quote_asset"), parts.quote},
                        {QStringLiteral("price_place"), std::move(places)},
                        {QStringLiteral("max_lever"), lever ? Value(*lever) : Value()},
                        {QStringLiteral("extra"), extraOf(item, state)}});
}

template <class MapRow>
std::optional<ValueList> rowsOf(const Value& answer, MapRow mapRow) {
  if (!answer.isMap() || valueText(answer.get(kCode)) != u"0") return std::nullopt;
  const Value& data = answer.get(kData);
  if (!data.isList() || data.size() == 0) return std::nullopt;
  ValueList rows;
  rows.reserve(data.size());
  for (const Value& item : data.asList()) {
    if (!item.isMap()) continue;
    if (std::optional<Value> row = mapRow(item)) rows.push_back(std::move(*row));
  }
  if (rows.empty()) return std::nullopt;
  return rows;
}

// One list over the public path; none, with the reason printed, when it
// cannot be read.
QCoro::Task<std::optional<ValueList>> fetchList(QString instType) {
  const QString failureLine = QStringLiteral("OKX instruments error(%1): ").arg(instType);
  const bool swap = instType == u"SWAP";
  QString failure;
  try {
    ValueMap query;
    query[QStringLiteral("instType")] = Value(instType);
    auto asking = publicAnswer(kPath, std::move(query), failureLine);
    const std::optional<HttpServiceResponse<Value>> response = co_await std::move(asking);
    if (!response) co_return std::nullopt;
    if (response->statusCode != 200) {
      failure = QStringLiteral("status %1").arg(response->statusCode);
    } else if (std::optional<ValueList> rows = symbolRowsOfText(response->rawBody, swap)) {
      co_return rows;
    } else {
      failure = QStringLiteral("no instrument in the answer: ") + QString::fromUtf8(response->rawBody.left(200));
    }
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  debugPrint(failureLine + failure);
  co_return std::nullopt;
}

}  // namespace

const QString& tradingStateOf(const QString& given) {
  const QString state = given.trimmed().toLower();
  if (state == u"suspend" || state == u"test") return symbol_trading_state::halted;  // "test": never traded
  if (state == u"preopen") return symbol_trading_state::prelaunch;
  if (state == u"expired") return symbol_trading_state::delisted;
  // "live", and a word OKX may add: OKX judges the order itself, as it
  // does on every other venue.
  return symbol_trading_state::trading;
}

std::optional<ValueList> spotSymbolRows(const Value& answer) { return rowsOf(answer, spotRow); }

std::optional<ValueList> swapSymbolRows(const Value& answer) { return rowsOf(answer, swapRow); }

std::optional<ValueList> symbolRowsOfText(QByteArrayView text, bool swap) {
  json::ParseResult parsed = json::parse(text);
  if (!parsed.ok()) return std::nullopt;
  return swap ? swapSymbolRows(parsed.value) : spotSymbolRows(parsed.value);
}

QCoro::Task<ExchangeSymbolRules> fetchSymbolRules() {
  // Both are asked before either answer is awaited.
  auto spotList = fetchList(QStringLiteral("SPOT"));
  auto swapList = fetchList(QStringLiteral("SWAP"));
  ExchangeSymbolRules rules;
  rules.futures = co_await std::move(swapList);
  rules.spot = co_await std::move(spotList);
  co_return rules;
}

}  // namespace kw::okx
