#include "blueprint_core/services/runtime/matching/runtime_order_intents.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_order_plot_references.h"
#include "blueprint_core/services/runtime/matching/runtime_kept_shape.h"
#include "blueprint_core/services/runtime/matching/runtime_position_book.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_market.h"
#include "blueprint_core/services/runtime/runtime_execution_config.h"
#include "blueprint_core/services/runtime/runtime_node_keys.h"
#include "blueprint_core/services/runtime/runtime_placed_entry.h"
#include "blueprint_core/services/runtime/runtime_prepared_context_cache.h"  // the plan pointer the step holds
#include "blueprint_core/services/runtime/runtime_step.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>

namespace kw::runtime {

using detail::RuntimeStep;

namespace {

const QString kDefaultSymbol = QStringLiteral("BTCUSDT");
const QString kBuy = QStringLiteral("BUY");
const QString kSell = QStringLiteral("SELL");
const QString kIntent = QStringLiteral("intent");
const QString kIntentId = QStringLiteral("intentId");
const QString kExtra = QStringLiteral("extra");
const QString kClosePosition = QStringLiteral("close_position");
const QString kPlaceLimit = QStringLiteral("place_limit");
const QString kClosePositionSchema = QStringLiteral("order.close_position");

// Keys the engine adds to `extra` after the parameters.
const QStringList& laterExtraKeys() {
  static const QStringList keys{QStringLiteral("plotRefs"), QStringLiteral("plotTemplates")};
  return keys;
}
const QStringList& futuresLeverageKeys() {
  static const QStringList keys{QStringLiteral("runtimeLeverage"), QStringLiteral("mountLeverage"),
                                QStringLiteral("leverage"), QStringLiteral("lever")};
  return keys;
}
// Both lists, which a futures order's params may not fill in: joined once,
// not at every order.
const QStringList& laterAndLeverageKeys() {
  static const QStringList keys = laterExtraKeys() + futuresLeverageKeys();
  return keys;
}

// "intent_<node id>_<time>". The id is put in as an argument (so a "%2" in
// it takes the time as well); an id without a '%' is simply joined, which
// gives the same text without parsing the pattern twice.
QString orderIntentId(const QString& nodeId, qint64 nowMs) {
  if (nodeId.contains(u'%')) return QStringLiteral("intent_%1_%2").arg(nodeId).arg(nowMs);
  // Written into one block: the time's digits as QString::number spells
  // them, with no text of their own.
  char digits[24];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), nowMs).ptr;
  const QLatin1StringView time(digits, written - digits);
  QString id;
  id.reserve(8 + nodeId.size() + time.size());
  id.append(u"intent_").append(nodeId).append(u'_').append(time);
  return id;
}

// A real that is unusable when unreadable or non-finite.
double finiteReal(const Value& value, double fallback) {
  const double real = toDouble(value, fallback);
  return std::isfinite(real) ? real : fallback;
}

// The first of the keys whose value is present, else null.
Value firstPresent(const Value& map, std::initializer_list<QString> keys) {
  for (const QString& key : keys) {
    const Value found = map.value(key);
    if (!found.isNull()) return found;
  }
  return {};
}

// The same for keys kept with their hashes: a node's params read at
// every order it sizes.
const Value& firstPresent(const Value& map, std::initializer_list<const Key*> keys) {
  for (const Key* key : keys) {
    const Value& found = map.get(*key);
    if (!found.isNull()) return found;
  }
  static const Value none;
  return none;
}

// The params the sizing reads.
namespace param {
const Key qtyMode{QStringLiteral("qtyMode")};
const Key closeMode{QStringLiteral("closeMode")};
const Key qty{QStringLiteral("qty")};
const Key closeQty{QStringLiteral("closeQty")};
const Key priceOffsetPct{QStringLiteral("priceOffsetPct")};
const Key limitOffsetPct{QStringLiteral("limitOffsetPct")};
const Key orderType{QStringLiteral("orderType")};
}  // namespace param

bool isPercentMode(const QString& mode) {
  return mode == QStringLiteral("percent") || mode == QStringLiteral("percentage");
}

double percentOf(double base, double percent) { return base * std::clamp(percent, 0.0, 100.0) / 100.0; }

// A buy is priced below the reference, a sell above it.
double offsetPrice(double reference, const QString& side, double offsetPct) {
  return reference * (side == kBuy ? 1.0 - offsetPct / 100.0 : 1.0 + offsetPct / 100.0);
}

QString resolveRuntimeOrderSymbol(const Value& inputs, const Value& state) {
  // Read at every order: each entry looked for first where it stood the
  // last time on the thread (see placedGet).
  thread_local std::uint32_t symbolPlace = 0;
  thread_local std::uint32_t mountPlace = 0;
  const QString mountSymbol = normalizeSymbol(valueText(placedGet(state, keys::contextSymbol, symbolPlace)));
  // A mounted strategy always trades its mount's symbol.
  if (!valueText(placedGet(state, keys::contextMountId, mountPlace)).trimmed().isEmpty() && !mountSymbol.isEmpty())
    return mountSymbol;
  static const Key kSymbol{QStringLiteral("symbol")};
  const QString input = normalizeSymbol(valueText(inputs.get(kSymbol)));
  if (!input.isEmpty()) return input;
  return mountSymbol.isEmpty() ? kDefaultSymbol : mountSymbol;
}

QString configuredOrderSide(const BlueprintNodeInstance& node, const BlueprintNodeSchema& schema) {
  static const Key key{QStringLiteral("side")};
  Value side = node.params().get(key);
  if (side.isNull()) {
    const auto param = std::find_if(schema.params.begin(), schema.params.end(),
                                    [&](const BlueprintParamSchemaPtr& p) { return p->key == key; });
    if (param != schema.params.end()) side = (*param)->defaultValue;
  }
  return side.isNull() ? QStringLiteral("AUTO") : valueText(side).toUpper();
}

QString resolveAutoSideByTrend(Value& state, const QString& symbol) {
  const Value closes = stateSeries(state, nodeKey(&keys::backtestSeries, symbol));
  const RealSeries& series = closes.asRealSeries();
  if (series.size() > 1) {
    const qint64 last = static_cast<qint64>(series.size()) - 1;
    const auto i = static_cast<size_t>(std::clamp<qint64>(toInt(state.value(keys::backtestIndex), last), 1, last));
    if (series[i] > series[i - 1]) return kBuy;
    if (series[i] < series[i - 1]) return kSell;
  }
  const double lastPrice =
      toDouble(firstPresent(state, {keys::marketSymbolLastPrice(symbol), keys::price(symbol)}), 0.0);
  const double prevPrice =
      toDouble(firstPresent(state, {keys::marketSymbolPrevPrice(symbol), keys::pricePrev(symbol)}), 0.0);
  if (!(lastPrice > 0.0) || !(prevPrice > 0.0)) return {};
  if (lastPrice > prevPrice) return kBuy;
  if (lastPrice < prevPrice) return kSell;
  return {};
}

QString resolveOrderSide(const QString& configured, const Value& inputs, const QString& kind, Value& state,
                         const QString& symbol, double position) {
  if (kind == kClosePosition) return position < 0.0 ? kBuy : kSell;
  if (configured == kBuy || configured == kSell) return configured;
  const QString wired = normalizeInputSide(
      firstPresent(inputs, {QStringLiteral("sideInput"), QStringLiteral("side"), QStringLiteral("direction")}));
  if (!wired.isEmpty()) return wired;
  const QString trend = resolveAutoSideByTrend(state, symbol);
  if (!trend.isEmpty()) return trend;
  return position >= 0.0 ? kBuy : kSell;
}

// A futures backtest's margin: the configured margin plus the realised and
// open pnl. Recorded with the liquidation flag each time it is resolved.
double resolveBacktestFuturesMarginBalance(Value& state) {
  return RuntimeExecutionConfig::resolveBacktestConfiguredMargin(state) +
         RuntimeExecutionConfig::stateReal(state, keys::statsRealizedPnl, 0.0) +
         RuntimeExecutionConfig::stateReal(state, keys::statsUnrealizedPnl, 0.0);
}

double resolveOrderAvailableCapital(bool percent, RuntimeStep& step) {
  Value& state = step.state;
  const bool spot = RuntimeExecutionConfig::isSpotRuntimeMarket(state);
  if (step.isBacktest() && spot) {
    RuntimeExecutionConfig::ensureBacktestSpotCashState(state);
    const QString& key = state.value(keys::balanceUsdt).isNull() ? keys::balanceUSDT : keys::balanceUsdt;
    const double cash = RuntimeExecutionConfig::stateReal(
        state, key,
        RuntimeExecutionConfig::stateReal(state, keys::backtestInitialCapital, RuntimeExecutionConfig::kDefaultCapital));
    return std::max(cash, 0.0);
  }
  if (step.isBacktest()) {
    const double margin = resolveBacktestFuturesMarginBalance(state);
    const bool liquidated = !(margin > RuntimePositionBook::kFlatEpsilon);
    state.insert(keys::statsMarginBalance, margin);
    state.insert(keys::statsLiquidated, liquidated);
    if (liquidated) return 0.0;
    return std::max(margin, 0.0) * (percent ? RuntimeExecutionConfig::resolveBacktestFuturesLeverage(state) : 1.0);
  }
  const Value balance = step.snapshot.account.value(QStringLiteral("balance"));
  Value held = firstPresent(balance, {QStringLiteral("usdt"), QStringLiteral("USDT")});
  if (held.isNull()) held = firstPresent(state, {keys::balanceUsdt, keys::balanceUSDT});
  const double total = finiteReal(held, RuntimeExecutionConfig::kDefaultCapital);
  if (!spot && percent) {
    Value available = firstPresent(
        balance, {QStringLiteral("availableUsdt"), QStringLiteral("availableUSDT"), QStringLiteral("available")});
    if (available.isNull()) available = firstPresent(state, {keys::balanceAvailableUsdt, keys::balanceAvailableUSDT});
    const double amount = finiteReal(available, total);
    return amount > 0.0 ? amount * RuntimeExecutionConfig::resolveRuntimeFuturesLeverage(state) : 0.0;
  }
  return std::max(total, 0.0);
}

// In the modes "fixed", "amount" and "quantity" the amount is already the
// order's value in the quote currency.
double resolveOpenOrderValueByMode(const QString& mode, double capital, double amount) {
  return isPercentMode(mode) ? percentOf(capital, amount) : amount;
}

// The base quantity a quote value buys at a price; 0 at no usable price.
double quantityAt(double value, double price) {
  if (!(price > 0.0)) return 0.0;
  const double quantity = value / price;
  return quantity == 0.0 ? 0.0 : std::abs(quantity);
}

// What sizing decided, before it is written into the intent.
struct Sizing {
  double quantity = 0.0;
  double price = 0.0;
  Value qtyMode;
  double baseValue = 0.0;
  double openPrice = 0.0;
  double openAmount = 0.0;
  double closePrice = 0.0;
  double closeAmount = 0.0;
  qint64 openTimeMs = 0;
  qint64 closeTimeMs = 0;
};

Sizing sizeClosePosition(const RuntimeStep& step, const Value& params, const QString& symbol, const QString& side,
                         double reference, double position) {
  Sizing s;
  s.quantity = std::abs(position);
  const double offset = finiteReal(firstPresent(params, {&param::priceOffsetPct, &param::limitOffsetPct}), 0.1);
  s.qtyMode = firstPresent(params, {&param::qtyMode, &param::closeMode});
  s.qtyMode = s.qtyMode.isNull() ? Value(QStringLiteral("all")) : s.qtyMode.deepCopy();
  const QString mode = valueText(s.qtyMode).toLower();
  s.baseValue = std::abs(toDouble(firstPresent(params, {&param::qty, &param::closeQty}), 100.0));
  if (mode == QStringLiteral("quantity")) {
    s.quantity = std::min(s.quantity, s.baseValue);
  } else if (isPercentMode(mode)) {
    s.quantity = percentOf(s.quantity, s.baseValue);
  }
  const bool limit = normalizeRuntimeOrderType(params.get(param::orderType)) == QStringLiteral("limit");
  s.price = limit ? offsetPrice(reference, side, offset) : reference;
  const double averagePrice =
      RuntimeExecutionConfig::stateReal(step.state, nodeKey(&keys::positionAvgPrice, symbol), 0.0);
  s.openPrice = averagePrice;
  s.openAmount = s.quantity * averagePrice;
  s.closePrice = s.price;
  s.closeAmount = s.quantity * s.price;
  s.openTimeMs = toInt(step.state.value(nodeKey(&keys::positionOpenTimeMs, symbol)), 0);
  s.closeTimeMs = step.nowMs;
  return s;
}

Sizing sizeOpenOrder(const Value& params, const QString& kind, const QString& side, double reference,
                     double position, double capital) {
  Sizing s;
  const Value& modeParam = params.get(param::qtyMode);
  const QString mode = modeParam.isNull() ? QStringLiteral("fixed") : valueText(modeParam).toLower();
  s.qtyMode = mode;
  s.baseValue = std::abs(toDouble(params.get(param::qty), 1.0));
  s.price =
      kind == kPlaceLimit ? offsetPrice(reference, side, toDouble(params.get(param::priceOffsetPct), 0.1)) : reference;
  double value = resolveOpenOrderValueByMode(mode, capital, s.baseValue);
  const bool reduces = (position > 0.0 && side == kSell) || (position < 0.0 && side == kBuy);
  if (isPercentMode(mode) && reduces && std::abs(position) > RuntimePositionBook::kFlatEpsilon) {
    // A percentage that reduces the position applies to the position, not
    // to the capital.
    s.quantity = percentOf(std::abs(position), s.baseValue);
    value = s.quantity * s.price;
  } else {
    s.quantity = quantityAt(value, s.price);
  }
  s.openPrice = s.price;
  s.openAmount = value;
  return s;
}

}  // namespace

QString normalizeRuntimeOrderType(const Value& value) {
  return valueText(value).trimmed().toLower() == QStringLiteral("limit") ? QStringLiteral("limit")
                                                                         : QStringLiteral("market");
}

void copyNodeParamsIntoExtra(Value& extra, const Value& params, const QStringList& reserved) {
  for (auto it = params.asMap().begin(); it != params.asMap().end(); ++it) {
    if (extra.contains(it->first) || reserved.contains(it->first)) continue;
    extra.insert(it->first, it->second.deepCopy());
  }
}

QString normalizeInputSide(const Value& value) {
  if (value.isBool()) return value.toBool() ? kBuy : kSell;
  if (value.isNumber()) {
    const double number = value.toDouble();
    if (number > 0.0) return kBuy;
    if (number < 0.0) return kSell;
    return {};
  }
  const QString text = valueText(value).trimmed().toLower();
  if (text == QStringLiteral("buy") || text == QStringLiteral("long") || text == QStringLiteral("多")) return kBuy;
  if (text == QStringLiteral("sell") || text == QStringLiteral("short") || text == QStringLiteral("空")) return kSell;
  return {};
}

int resolveStrategyTrendCode(const Value& value) {
  if (value.isNumber()) {
    const double number = value.toDouble();
    return number > 0.0 ? 1 : (number < 0.0 ? -1 : 0);
  }
  if (value.isBool()) return value.toBool() ? 1 : 0;
  if (value.isNull()) return 0;
  static const QSet<QString> up{QStringLiteral("B"), QStringLiteral("BUY"), QStringLiteral("LONG"),
                                QStringLiteral("UP"), QStringLiteral("BULL")};
  static const QSet<QString> down{QStringLiteral("S"), QStringLiteral("SELL"), QStringLiteral("SHORT"),
                                  QStringLiteral("DOWN"), QStringLiteral("BEAR")};
  const QString text = valueText(value).trimmed().toUpper();
  if (up.contains(text)) return 1;
  if (down.contains(text)) return -1;
  return 0;
}

namespace {

// Room in an extra map past its sizing entries and params: the leverage,
// a strategy node's annotations, the plot references and templates and
// what the matcher writes.
constexpr size_t kExtraRoom = 24;

// The intent of buildOrderIntent before the plot references on "plot".
Value sizedOrderIntent(RuntimeStep& step, const Value& inputs, const BlueprintNodeInstance& node,
                       const BlueprintNodeSchema& schema) {
  Value& state = step.state;
  const Value& params = node.params();
  const QString symbol = resolveRuntimeOrderSymbol(inputs, state);
  const QString configured = configuredOrderSide(node, schema);
  QString kind = node.schemaId();
  if (const auto at = kind.indexOf(QStringLiteral("order.")); at >= 0) kind.remove(at, 6);

  static const Key kPrice{QStringLiteral("price")};
  const Value& wiredPrice = inputs.get(kPrice);
  double reference = wiredPrice.isNull() ? NAN : toDouble(wiredPrice, NAN);
  if (!std::isfinite(reference)) reference = resolveNodePrice(step, symbol);

  const double position = RuntimePositionBook::positionQuantity(state, symbol);
  const QString side = resolveOrderSide(configured, inputs, kind, state, symbol, position);
  const Value& modeParam = params.get(param::qtyMode);
  const double capital =
      resolveOrderAvailableCapital(isPercentMode(modeParam.isNull() ? QString() : valueText(modeParam).toLower()), step);
  Sizing s = kind == kClosePosition ? sizeClosePosition(step, params, symbol, side, reference, position)
                                    : sizeOpenOrder(params, kind, side, reference, position, capital);
  // A non-finite size or price would be booked and poison the statistics
  // for the rest of the run: such an order asks for nothing.
  if (!std::isfinite(s.price) || !std::isfinite(s.quantity)) s.quantity = 0.0;
  for (double* real : {&s.price, &s.baseValue, &s.openPrice, &s.openAmount, &s.closePrice, &s.closeAmount})
    if (!std::isfinite(*real)) *real = 0.0;

  // The sizing entries under their keys in this order, the map made with
  // room for what follows (the params, the leverage and the entries a
  // strategy node and the matcher add): none of its writes grows it.
  static const ValueMap sizingShape =
      keptShape({QStringLiteral("configuredSide"), QStringLiteral("resolvedSide"), QStringLiteral("qtyMode"),
                 QStringLiteral("baseValue"), QStringLiteral("openPrice"), QStringLiteral("openAmount"),
                 QStringLiteral("closePrice"), QStringLiteral("closeAmount"), QStringLiteral("openTimeMs"),
                 QStringLiteral("closeTimeMs"), QStringLiteral("availableCapital")},
                kExtraRoom);
  ValueMap sized = filledShape(sizingShape, configured, side, s.qtyMode, s.baseValue, s.openPrice, s.openAmount,
                               s.closePrice, s.closeAmount, s.openTimeMs, s.closeTimeMs, capital);
  sized.reserve(sized.size() + params.asMap().size() + kExtraRoom);
  Value extra(std::move(sized));
  const bool spot = RuntimeExecutionConfig::isSpotRuntimeMarket(state);
  copyNodeParamsIntoExtra(extra, params, spot ? laterExtraKeys() : laterAndLeverageKeys());
  if (!spot) {
    const double leverage = RuntimeExecutionConfig::resolveRuntimeFuturesLeverage(state);
    const QStringList& leverageKeys = futuresLeverageKeys();
    for (qsizetype i = 0; i < 3; ++i) extra.insert(leverageKeys[i], leverage);
    extra.insert(leverageKeys.last(), static_cast<qint64>(std::llround(leverage)));
  }

  // Every intent has these keys in this order: a copy of the shape hashes
  // none of them.
  static const ValueMap shape =
      keptShape({kIntentId, QStringLiteral("sourceNodeId"), QStringLiteral("orderType"), QStringLiteral("symbol"),
                 QStringLiteral("side"), QStringLiteral("qty"), QStringLiteral("price"), kExtra});
  return Value(filledShape(shape, orderIntentId(node.id(), step.nowMs), node.id(), kind, symbol, side, s.quantity,
                           s.price, std::move(extra)));
}

}  // namespace

Value buildOrderIntent(RuntimeStep& step, const Value& inputs, const BlueprintNodeInstance& node,
                       const BlueprintNodeSchema& schema) {
  return RuntimeOrderPlotReferences::attachOrderPlotRefsToIntent(inputs, sizedOrderIntent(step, inputs, node, schema));
}

namespace {

// What a strategy node's order node is made of besides its id and schema.
struct DerivedSettings {
  QString qtyMode;
  double qty;
  double priceOffsetPct;
  QString orderType;
  QString side;

  // The same to the bit: 0.0 and -0.0 are other params.
  bool operator==(const DerivedSettings& other) const {
    return qtyMode == other.qtyMode && std::bit_cast<quint64>(qty) == std::bit_cast<quint64>(other.qty) &&
           std::bit_cast<quint64>(priceOffsetPct) == std::bit_cast<quint64>(other.priceOffsetPct) &&
           orderType == other.orderType && side == other.side;
  }
};

BlueprintNodePtr makeDerivedOrderNode(const BlueprintNodeInstance& node, const QString& targetSchemaId,
                                      const DerivedSettings& settings) {
  Value params = Value::object({{QStringLiteral("qtyMode"), settings.qtyMode},
                                {QStringLiteral("qty"), settings.qty},
                                {QStringLiteral("priceOffsetPct"), settings.priceOffsetPct}});
  if (targetSchemaId == kClosePositionSchema) {
    params.insert(QStringLiteral("orderType"), normalizeRuntimeOrderType(settings.orderType));
  } else {
    params.insert(QStringLiteral("side"), settings.side.toLower());
  }
  return BlueprintNodeInstance::create(node.id(), targetSchemaId, node.position(), node.note(), params);
}

// The order node a strategy node's settings map onto. A strategy function
// sizes every order it makes through the same one (its settings are its
// params), so the last few made on the thread are kept by what they were
// made of and handed out again; the sizing reads only the node's id,
// schema id and params, all of which tell a kept one apart.
BlueprintNodePtr derivedOrderNode(const BlueprintNodeInstance& node, const QString& targetSchemaId,
                                  const DerivedSettings& settings) {
  struct Made {
    QString nodeId;
    QString schemaId;
    DerivedSettings settings;
    BlueprintNodePtr derived;
  };
  constexpr std::size_t kKept = 8;
  thread_local std::array<std::optional<Made>, kKept> made;
  thread_local std::size_t next = 0;
  for (std::size_t i = 0; i < kKept; ++i) {
    const std::optional<Made>& m = made[(next + kKept - 1 - i) % kKept];  // the newest first
    if (m && m->nodeId == node.id() && m->schemaId == targetSchemaId && m->settings == settings) return m->derived;
  }
  BlueprintNodePtr derived = makeDerivedOrderNode(node, targetSchemaId, settings);
  made[next] = Made{node.id(), targetSchemaId, settings, derived};
  next = (next + 1) % kKept;
  return derived;
}

}  // namespace

Value buildStrategyOrderIntent(RuntimeStep& step, BlueprintNodeCatalog& catalog, const Value& inputs,
                               const BlueprintNodeInstance& node, const QString& orderType, double priceOffsetPct,
                               double qty, const QString& qtyMode, const QString& targetSchemaId,
                               const QString& side) {
  const BlueprintNodeSchemaPtr schema = catalog.schemaById(targetSchemaId);
  if (!schema) return Value::map();
  const BlueprintNodePtr derived =
      derivedOrderNode(node, targetSchemaId, DerivedSettings{qtyMode, qty, priceOffsetPct, orderType, side});
  // At most three entries: the map is made with room for them, the wired
  // inputs read with their keys' kept hashes.
  static const Key kWiredKeys[] = {Key(QStringLiteral("symbol")), Key(QStringLiteral("price"))};
  ValueMap made;
  made.reserve(3);
  for (const Key& key : kWiredKeys) {
    const Value& wired = inputs.get(key);
    if (BlueprintRuntimeChartExtension::hasUsableInputValue(wired)) made.insert({key.text(), wired});
  }
  if (!side.isEmpty()) made.insert({QStringLiteral("sideInput"), Value(side)});
  const Value derivedInputs(std::move(made));
  // The derived inputs carry no "plot": there are no references to attach
  // (the strategy node attaches those on its own inputs).
  return sizedOrderIntent(step, derivedInputs, *derived, *schema);
}

void keepLatestNodeIntent(RuntimeStep& step, const QString& nodeId, const Value& outputs, std::uint32_t* place) {
  static const Key kIntentKey{kIntent};
  const Value& intent = place ? placedGet(outputs, kIntentKey, *place) : outputs.get(kIntentKey);
  if (intent.isMap()) step.nodeIntents.insert(nodeId, intent);
}

const std::vector<Key>& intentNodeOrder(const RuntimePreparedContext& prepared) {
  std::call_once(prepared.intentOrder.made, [&] {
    // The node schemas of all graphs in map order: each id where it first
    // appears, the schema of the last graph that has it; read from the
    // last, whose intent wins a shared id.
    QStringList order;
    QSet<QString> listed;
    for (const RuntimeGraphContext& graph : prepared.graphContexts)
      for (const QString& id : graph.schemaOrder)
        if (!listed.contains(id)) {
          listed.insert(id);
          order << id;
        }
    std::vector<Key>& ids = prepared.intentOrder.ids;
    for (auto id = order.crbegin(); id != order.crend(); ++id) {
      const BlueprintNodeSchemaPtr schema = prepared.schemasByNodeId.value(*id);
      if (schema &&
          (schema->category == BlueprintNodeCategory::order || schema->category == BlueprintNodeCategory::function))
        ids.emplace_back(*id);
    }
  });
  return prepared.intentOrder.ids;
}

namespace {

// The step's outputs of the nodes that an intent's plot references name, by
// node id: all that filling in its plot templates reads of them.
Value referencedOutputs(const RuntimeStep& step, const Value& intent) {
  static const Key kExtraKey{QStringLiteral("extra")};
  static const Key kPlotRefs{QStringLiteral("plotRefs")};
  static const Key kNodeId{QStringLiteral("nodeId")};
  const Value& refs = intent.get(kExtraKey).get(kPlotRefs);
  ValueMap outputs;
  const auto take = [&](const Value& ref) {
    if (!ref.isMap()) return;
    const QString id = valueText(ref.value(kNodeId));
    if (id.isEmpty() || outputs.contains(id)) return;
    const Value& produced = step.outputOf(id);
    if (!produced.isNull()) outputs.insert_or_assign(id, produced);
  };
  if (refs.isList()) {
    for (const Value& ref : refs.asList()) take(ref);
  } else {
    take(refs);
  }
  return Value(std::move(outputs));
}

}  // namespace

std::vector<BlueprintRuntimeOrderIntent> collectOrderIntents(const RuntimeStep& step) {
  std::vector<BlueprintRuntimeOrderIntent> intents;
  if (step.nodeIntents.size() == 0 || !step.prepared) return intents;
  static const Key kIntentIdKey{kIntentId};
  static const Key kSourceNodeId{QStringLiteral("sourceNodeId")};
  static const Key kSymbol{QStringLiteral("symbol")};
  static const Key kSide{QStringLiteral("side")};
  static const Key kQty{QStringLiteral("qty")};
  static const Key kPrice{QStringLiteral("price")};
  static const Key kOrderType{QStringLiteral("orderType")};
  // A step brings a few intents: the ids taken are compared in turn.
  std::vector<QString> taken;
  for (const Key& nodeId : intentNodeOrder(*step.prepared)) {
    const Value& produced = step.nodeIntents.get(nodeId);
    if (!produced.isMap()) continue;
    const QString* id = &nodeId.text();
    const Value& intent = produced;  // its fields as produced; only its extra is hydrated
    const auto text = [&](const Key& key, const QString& fallback) {
      const Value& found = intent.get(key);
      return found.isNull() ? fallback : valueText(found);
    };
    // The fallback id is made only for an intent without one.
    const Value& ownId = intent.get(kIntentIdKey);
    const QString intentId = ownId.isNull() ? QStringLiteral("intent_") + *id : valueText(ownId);
    // Of two intents with one id, the later node's survives.
    if (std::find(taken.begin(), taken.end(), intentId) != taken.end()) continue;
    taken.push_back(intentId);

    BlueprintRuntimeOrderIntent record;
    record.intentId = intentId;
    record.sourceNodeId = text(kSourceNodeId, *id);
    record.symbol = text(kSymbol, kDefaultSymbol);
    record.side = text(kSide, kBuy);
    record.qty = toDouble(intent.get(kQty), 0.0);
    const double price = toDouble(intent.get(kPrice), 0.0);
    record.requestedPrice = std::isfinite(price) ? price : 0.0;
    record.fillPrice = record.requestedPrice;
    // Whatever built the intent, a non-finite size or price never trades.
    if (!std::isfinite(record.qty) || !std::isfinite(price)) record.qty = 0.0;
    record.orderType = text(kOrderType, QStringLiteral("market"));
    record.status = QStringLiteral("INTENT");
    record.extra = RuntimeOrderPlotReferences::hydratedOrderPlotExtra(produced, referencedOutputs(step, produced));
    intents.push_back(std::move(record));
  }
  return intents;
}

}  // namespace kw::runtime
