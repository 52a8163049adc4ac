#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_trading.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/backtest/runtime_backtest_data.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_order_plot_references.h"
#include "blueprint_core/services/runtime/matching/runtime_order_intents.h"
#include "blueprint_core/services/runtime/matching/runtime_risk_rules.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_market.h"
#include "blueprint_core/services/runtime/nodes/runtime_schema_table.h"
#include "blueprint_core/services/runtime/runtime_placed_entry.h"
#include "blueprint_core/services/runtime/runtime_prepared_context_cache.h"
#include "blueprint_core/services/runtime/runtime_step.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace kw::runtime {
namespace {

using detail::RuntimeStep;
using Annotations = std::vector<std::pair<QString, Value>>;

const QString kIntent = QStringLiteral("intent");
const QString kExtra = QStringLiteral("extra");
const QString kMessage = QStringLiteral("_message");
const QString kDefaultSymbol = QStringLiteral("BTCUSDT");

// Parameter names the nodes read on every evaluation, made once.
namespace name {
const Key comment{"comment"};
const Key direction{"direction"};
const Key enabled{"enabled"};
const Key entryId{"entryId"};
const Key exitId{"exitId"};
const Key fromEntry{"fromEntry"};
const Key limitOffsetPct{"limitOffsetPct"};
const Key longLabel{"longLabel"};
const Key orderId{"orderId"};
const Key orderType{"orderType"};
const Key preferLongWhenBoth{"preferLongWhenBoth"};
const Key qty{"qty"};
const Key qtyMode{"qtyMode"};
const Key shortLabel{"shortLabel"};
const Key when{"when"};
const Key longCondition{"longCondition"};
const Key shortCondition{"shortCondition"};
}  // namespace name

struct TradingCall {
  RuntimeStep& step;
  BlueprintNodeCatalog& catalog;
  bool eventActive;
  const Value& map;
  const BlueprintNodeInstance& node;
  const BlueprintNodeSchema& schema;
  const RuntimeNodeInputs* read;

  // The input map (made from the view when the node reads one), and one
  // input by key.
  const Value& inputs() const { return read ? read->map() : map; }
  const Value& input(const Key& key) const { return nodeInput(map, read, key); }

  const Value& param(const Key& key) const { return node.params().get(key); }
  QString text(const Key& key, const QString& fallback = {}) const {
    const Value& value = param(key);
    return value.isNull() ? fallback : valueText(value);
  }
  double real(const Key& key, double fallback) const { return toDouble(param(key), fallback); }
  // Read at every evaluation: looked for first where it stood in the last
  // node's parameters (see placedGet), as the functions' nodes spell them in
  // one order.
  bool enabled() const {
    thread_local std::uint32_t place = 0;
    return toBool(placedGet(node.params(), name::enabled, place), true);
  }
  // An unwired "when" reads false (its port's default): such a node never acts.
  bool active() const { return enabled() && eventActive && toBool(input(name::when), true); }
  QString comment() const { return text(name::comment).trimmed(); }
  bool limitOrder() const { return normalizeRuntimeOrderType(param(name::orderType)) == u"limit"; }
  QString intentId() const { return QStringLiteral("intent_") + node.id() + u'_' + QString::number(step.nowMs); }

  Value strategyIntent(const QString& targetSchemaId, const QString& side, double qtyFallback,
                       const QString& qtyModeFallback) const {
    return buildStrategyOrderIntent(step, catalog, inputs(), node, text(name::orderType, QStringLiteral("market")),
                                    real(name::limitOffsetPct, 0.1), real(name::qty, qtyFallback),
                                    text(name::qtyMode, qtyModeFallback), targetSchemaId, side);
  }
};

// The translation of a message key spelled as a literal here, kept while
// the look-up stays: the nodes report one at every evaluation.
QString message(const char* key) { return trLiteral(key); }

// The intent after the node's annotations, its plot references and its
// risk rules; `built` is what went into the rules.
struct Finished {
  Value built;
  RuntimeRiskResult risk;

  QString rejection() const {
    return risk.message.isEmpty() ? message("blueprint_runtime_risk_rejected") : risk.message;
  }
};

// The annotations are read where they stand: a list made at every order
// would only be copied into the extra and dropped.
Finished finish(const TradingCall& c, Value intent, std::initializer_list<std::pair<QString, Value>> annotations) {
  if (!intent.isMap()) intent = Value::map();
  // The intent lets go of its extra while the annotations are written:
  // under copy-on-write a map it still held would be copied at the first.
  Value& held = intent.member(kExtra);
  Value extra = held.isMap() ? std::exchange(held, Value()).shallowCopy() : Value::map();
  for (const auto& [key, value] : annotations) extra.insert(key, value);
  intent.insert(kExtra, std::move(extra));
  intent = RuntimeOrderPlotReferences::attachOrderPlotRefsToIntent(c.inputs(), std::move(intent));
  RuntimeRiskResult risk = RuntimeRiskRules::applyAttachedRiskRules(c.inputs(), intent, c.step.nowMs, c.step.state,
                                                                    c.node.id(), &c.step.riskRateCounts);
  return {std::move(intent), std::move(risk)};
}

// An intent the node builds itself. The node's params ride along in its
// extra, but never in place of a key the engine computed.
Value ownIntent(const TradingCall& c, const QString& orderType, const QString& symbol, double price,
                const Annotations& computed) {
  // The plot keys are the engine's too: it adds them after this.
  static const QStringList addedLater{QStringLiteral("plotRefs"), QStringLiteral("plotTemplates")};
  Value extra = Value::map();
  for (const auto& [key, value] : computed) extra.insert(key, value);
  copyNodeParamsIntoExtra(extra, c.node.params(), addedLater);
  return Value::object({{QStringLiteral("intentId"), c.intentId()},
                        {QStringLiteral("sourceNodeId"), c.node.id()},
                        {QStringLiteral("orderType"), orderType},
                        {QStringLiteral("symbol"), symbol},
                        {QStringLiteral("side"), QStringLiteral("BUY")},
                        {QStringLiteral("qty"), 1.0},
                        {QStringLiteral("price"), price},
                        {kExtra, extra}});
}

Value functionOutputs(RuntimeOutputMap* output, const Finished* done, const QString& label, const QString& accepted,
                      const QString& notActive, bool withDebugIntent = false) {
  if (done && withDebugIntent && !done->risk.accepted())
    return outputMap(output, {{QStringLiteral("eventOut"), false},
                              {kIntent, Value()},
                              {QStringLiteral("triggered"), false},
                              {QStringLiteral("label"), QString()},
                              {kMessage, done->rejection()},
                              {QStringLiteral("debugIntent"), done->built}});
  if (done && done->risk.accepted())
    return outputMap(output, {{QStringLiteral("eventOut"), true},
                              {kIntent, done->risk.intent},
                              {QStringLiteral("triggered"), true},
                              {QStringLiteral("label"), label},
                              {kMessage, accepted}});
  return outputMap(output, {{QStringLiteral("eventOut"), false},
                            {kIntent, Value()},
                            {QStringLiteral("triggered"), false},
                            {QStringLiteral("label"), QString()},
                            {kMessage, done ? done->rejection() : notActive}});
}

// Why a node does not act: the blocks ask this when neither condition
// holds, and build no label or intent.
QString notActiveMessage(const TradingCall& c, const char* notTriggered, const char* disabled) {
  return message(c.enabled() ? notTriggered : disabled);
}

// Why a strategy function does not act in this step (not enabled, not
// reached or its condition false): the key of its message, or null when it
// acts. The functions ask this first: most bars end here, with the node's
// "enabled" read once and no label or intent built.
[[gnu::always_inline]] inline const char* idleReason(const TradingCall& c, const char* notTriggered,
                                                     const char* disabled) {
  const bool enabled = c.enabled();
  if (enabled && c.eventActive && toBool(c.input(name::when), true)) return nullptr;
  return enabled ? notTriggered : disabled;
}

// The outputs of a function that does not act, for one reason: the same
// five entries whatever the node. Under copy-on-write, in a step that keeps
// its outputs (an untraced one), one map per reason and text serves every
// such evaluation on the thread, where each refilled the node's own map.
// The map is kept with the version of the translations its text came from
// (see KeptTranslation), and made again once the thread's look-up is
// another: most steps find it with neither the text looked up nor compared.
[[gnu::always_inline]] inline Value idleOutputs(const TradingCall& c, const char* reason) {
  if (!c.step.output || !kw::detail::copiesOnWrite())
    return functionOutputs(c.step.output, nullptr, {}, {}, message(reason));
  struct Made {
    const char* reason;
    std::uint64_t version;
    Value outputs;
  };
  // A handful of reasons, each a literal.
  thread_local std::vector<Made> made;
  const std::uint64_t version = Translations::current().version();
  auto kept = std::find_if(made.begin(), made.end(), [&](const Made& m) { return m.reason == reason; });
  if (kept == made.end()) kept = made.insert(made.end(), Made{reason, 0, Value()});
  if (kept->version != version || !kept->outputs.isMap())
    *kept = Made{reason, version, functionOutputs(nullptr, nullptr, {}, {}, message(reason))};
  return kept->outputs;
}

Value strategyEntry(const TradingCall& c) {
  if (const char* idle = idleReason(c, "blueprint_runtime_strategy_entry_condition_not_triggered",
                                    "blueprint_runtime_strategy_entry_disabled"))
    return idleOutputs(c, idle);
  const bool sell = c.text(name::direction, QStringLiteral("long")).trimmed().toLower() == u"short";
  const QString side = sell ? QStringLiteral("SELL") : QStringLiteral("BUY");
  const QString entryId = c.text(name::entryId, QStringLiteral("Entry"));
  const QString comment = c.comment();
  const QString label = comment.isEmpty() ? entryId : comment;
  const QString kind = c.limitOrder() ? QStringLiteral("order.place_limit") : QStringLiteral("order.place_market");
  const Finished done = finish(c, c.strategyIntent(kind, side, 1.0, QStringLiteral("fixed")),
                               {{QStringLiteral("label"), label},
                                {QStringLiteral("entryId"), entryId},
                                {QStringLiteral("comment"), comment},
                                {QStringLiteral("strategyFunction"), QStringLiteral("strategy.entry")},
                                {QStringLiteral("trigger"), sell ? QStringLiteral("short") : QStringLiteral("long")}});
  // A rejected entry also shows the intent that went into the rules.
  return functionOutputs(c.step.output, &done, label, message("blueprint_runtime_strategy_entry_intent_generated"), {},
                         true);
}

Value strategyCancel(const TradingCall& c) {
  if (const char* idle = idleReason(c, "blueprint_runtime_strategy_cancel_condition_not_triggered",
                                    "blueprint_runtime_strategy_cancel_disabled"))
    return idleOutputs(c, idle);
  const QString orderId = c.text(name::orderId).trimmed();
  const QString comment = c.comment();
  const QString label = !comment.isEmpty()  ? comment
                        : orderId.isEmpty() ? QStringLiteral("Cancel")
                                            : QStringLiteral("Cancel ") + orderId;
  const BlueprintNodeSchemaPtr target = c.catalog.schemaById(QStringLiteral("order.cancel_order"));
  if (!target)
    return functionOutputs(c.step.output, nullptr, {}, {}, message("blueprint_runtime_cancel_order_schema_missing"));
  const BlueprintNodePtr cancelNode = BlueprintNodeInstance::create(
      c.node.id(), target->id, c.node.position(), c.node.note(), Value::object({{QStringLiteral("orderId"), orderId}}));
  const Finished done = finish(c, buildOrderIntent(c.step, Value::map(), *cancelNode, *target),
                               {{QStringLiteral("label"), label},
                                {QStringLiteral("comment"), comment},
                                {QStringLiteral("strategyFunction"), QStringLiteral("strategy.cancel")}});
  return functionOutputs(c.step.output, &done, label, message("blueprint_runtime_strategy_cancel_intent_generated"),
                         {});
}

Value strategyClose(const TradingCall& c) {
  if (const char* idle = idleReason(c, "blueprint_runtime_strategy_close_condition_not_triggered",
                                    "blueprint_runtime_strategy_close_disabled"))
    return idleOutputs(c, idle);
  const QString comment = c.comment();
  const QString label =
      comment.isEmpty() ? QStringLiteral("Close ") + c.text(name::entryId, QStringLiteral("Entry")) : comment;
  const Finished done =
      finish(c, c.strategyIntent(QStringLiteral("order.close_position"), {}, 100.0, QStringLiteral("all")),
             {{QStringLiteral("label"), label},
              {QStringLiteral("entryId"), c.text(name::entryId, QStringLiteral("Entry"))},
              {QStringLiteral("comment"), comment},
              {QStringLiteral("strategyFunction"), QStringLiteral("strategy.close")},
              {QStringLiteral("trigger"), QStringLiteral("close")}});
  return functionOutputs(c.step.output, &done, label, message("blueprint_runtime_strategy_close_intent_generated"), {});
}

Value strategyCloseAll(const TradingCall& c) {
  if (const char* idle = idleReason(c, "blueprint_runtime_strategy_close_all_condition_not_triggered",
                                    "blueprint_runtime_strategy_close_all_disabled"))
    return idleOutputs(c, idle);
  const QString comment = c.comment();
  const QString label = comment.isEmpty() ? QStringLiteral("Close All") : comment;
  // This node has no quantity params: it always closes the whole position.
  const Value intent = buildStrategyOrderIntent(
      c.step, c.catalog, c.inputs(), c.node, c.text(name::orderType, QStringLiteral("market")),
      c.real(name::limitOffsetPct, 0.1), 100.0, QStringLiteral("all"), QStringLiteral("order.close_position"), {});
  const Finished done = finish(c, intent,
                               {{QStringLiteral("label"), label},
                                {QStringLiteral("comment"), comment},
                                {QStringLiteral("strategyFunction"), QStringLiteral("strategy.close_all")},
                                {QStringLiteral("trigger"), QStringLiteral("close_all")}});
  return functionOutputs(c.step.output, &done, label, message("blueprint_runtime_strategy_close_all_intent_generated"),
                         {});
}

QString contextSymbol(const Value& state) {
  const QString symbol = normalizeSymbol(valueText(state.value(keys::contextSymbol)));
  return symbol.isEmpty() ? kDefaultSymbol : symbol;
}

Value strategyCancelAll(const TradingCall& c) {
  if (const char* idle = idleReason(c, "blueprint_runtime_strategy_cancel_all_condition_not_triggered",
                                    "blueprint_runtime_strategy_cancel_all_disabled"))
    return idleOutputs(c, idle);
  const QString comment = c.comment();
  const QString label = comment.isEmpty() ? QStringLiteral("Cancel All") : comment;
  const QString symbol = contextSymbol(c.step.state);
  const double price = resolveBacktestOrMockPrice(c.step.nowMs, c.step.mode, c.step.state, symbol);
  const Finished done = finish(c,
                               ownIntent(c, QStringLiteral("cancel_all"), symbol, price,
                                         {{QStringLiteral("label"), label},
                                          {QStringLiteral("comment"), comment},
                                          {QStringLiteral("strategyFunction"), QStringLiteral("strategy.cancel_all")}}),
                               {});
  return functionOutputs(c.step.output, &done, label, message("blueprint_runtime_strategy_cancel_all_intent_generated"),
                         {});
}

Value strategyExit(const TradingCall& c) {
  const QString exitId = c.text(name::exitId, QStringLiteral("Exit"));
  const QString comment = c.comment();
  const QString label = comment.isEmpty() ? exitId : comment;
  static const Key ruleKeys[] = {Key("stop"), Key("limit"),       Key("profit"),
                                 Key("loss"), Key("trailPoints"), Key("trailOffset")};
  Annotations rules;
  bool anyRule = false;
  for (const Key& key : ruleKeys) {
    // A non-finite distance is unusable: it would reach the exchange as a price.
    const double read = c.real(key, 0.0);
    const double value = std::isfinite(read) ? read : 0.0;
    anyRule = anyRule || value > 0.0;
    rules.emplace_back(key.text(), value);
  }
  if (!c.active() || !anyRule) {
    const char* key = !c.enabled()  ? "blueprint_runtime_strategy_exit_disabled"
                      : !c.active() ? "blueprint_runtime_strategy_exit_condition_not_triggered"
                                    : "blueprint_runtime_strategy_exit_no_rule_configured";
    return idleOutputs(c, key);
  }
  // A mounted strategy protects its mount's symbol, as its orders trade it.
  const bool mounted = !valueText(c.step.state.value(keys::contextMountId)).trimmed().isEmpty();
  const QString input = normalizeSymbol(valueText(c.inputs().value(QStringLiteral("symbol"))));
  const QString symbol = mounted || input.isEmpty() ? contextSymbol(c.step.state) : input;
  Annotations computed{{QStringLiteral("label"), label},
                       {QStringLiteral("exitId"), exitId},
                       {QStringLiteral("fromEntry"), c.text(name::fromEntry)},
                       {QStringLiteral("comment"), comment}};
  computed.insert(computed.end(), rules.begin(), rules.end());
  computed.emplace_back(QStringLiteral("strategyFunction"), QStringLiteral("strategy.exit"));
  const Finished done =
      finish(c, ownIntent(c, QStringLiteral("set_tpsl"), symbol, resolveNodePrice(c.step, symbol), computed), {});
  return functionOutputs(c.step.output, &done, label, message("blueprint_runtime_strategy_exit_intent_generated"), {});
}

// Both conditions count only when the block is enabled and reached.
std::pair<bool, bool> blockConditions(const TradingCall& c) {
  if (!c.enabled() || !c.eventActive) return {false, false};
  return {toBool(c.input(name::longCondition), false), toBool(c.input(name::shortCondition), false)};
}

Value blockOutputs(const TradingCall& c, Value intent, const QString& text) {
  return outputMap(c.step.output, {{kIntent, std::move(intent)}, {kMessage, text}});
}

Value entryBlock(const TradingCall& c) {
  const auto [longOn, shortOn] = blockConditions(c);
  if (!longOn && !shortOn)
    return blockOutputs(c, {},
                        notActiveMessage(c, "blueprint_runtime_entry_block_condition_not_triggered",
                                         "blueprint_runtime_entry_block_disabled"));
  const bool buy = longOn && shortOn ? toBool(c.param(name::preferLongWhenBoth), true) : longOn;
  const QString label =
      buy ? c.text(name::longLabel, QStringLiteral("Long")) : c.text(name::shortLabel, QStringLiteral("Short"));
  const QString kind = c.limitOrder() ? QStringLiteral("order.place_limit") : QStringLiteral("order.place_market");
  const Finished done = finish(
      c, c.strategyIntent(kind, buy ? QStringLiteral("BUY") : QStringLiteral("SELL"), 1.0, QStringLiteral("fixed")),
      {{QStringLiteral("label"), label},
       {QStringLiteral("trigger"), buy ? QStringLiteral("long") : QStringLiteral("short")}});
  if (!done.risk.accepted()) return blockOutputs(c, {}, done.rejection());
  return blockOutputs(c, done.risk.intent, message("blueprint_runtime_entry_block_intent_generated"));
}

Value exitBlock(const TradingCall& c) {
  const auto [longOn, shortOn] = blockConditions(c);
  if (!longOn && !shortOn)
    return blockOutputs(c, {},
                        notActiveMessage(c, "blueprint_runtime_exit_block_condition_not_triggered",
                                         "blueprint_runtime_exit_block_disabled"));
  const QString label =
      longOn ? c.text(name::longLabel, QStringLiteral("Exit Long")) : c.text(name::shortLabel, QStringLiteral("Exit Short"));
  const Finished done =
      finish(c, c.strategyIntent(QStringLiteral("order.close_position"), {}, 100.0, QStringLiteral("all")),
             {{QStringLiteral("label"), label},
              {QStringLiteral("trigger"), longOn ? QStringLiteral("exit_long") : QStringLiteral("exit_short")}});
  if (!done.risk.accepted()) return blockOutputs(c, {}, done.rejection());
  return blockOutputs(c, done.risk.intent, message("blueprint_runtime_exit_block_intent_generated"));
}

Value orderNode(const TradingCall& c) {
  if (!c.eventActive) return blockOutputs(c, {}, message("blueprint_runtime_order_node_skipped_no_event"));
  const Value intent = buildOrderIntent(c.step, c.inputs(), c.node, c.schema);
  RuntimeRiskResult risk = RuntimeRiskRules::applyAttachedRiskRules(c.inputs(), intent, c.step.nowMs, c.step.state,
                                                                    c.node.id(), &c.step.riskRateCounts);
  if (!risk.accepted()) return blockOutputs(c, {}, risk.message);
  return blockOutputs(c, std::move(risk.intent), message("blueprint_runtime_order_intent_generated"));
}

Value riskNode(const TradingCall& c) {
  // Read here and handed on as a copy where an output holds it: the kept
  // descriptor itself when the node's inputs stayed.
  Value made;
  const Value& descriptor = c.read ? RuntimeRiskRules::riskDescriptor(*c.read, c.node, c.schema, made)
                                   : (made = RuntimeRiskRules::buildRiskDescriptor(c.map, c.node, c.schema));
  static const char* const kMounted = "blueprint_runtime_risk_node_mounted";
  if (!c.step.output || !kw::detail::copiesOnWrite()) return blockOutputs(c, descriptor, message(kMounted));
  // A node whose inputs stay gets its kept descriptor again, the very map:
  // its outputs are then the same two entries as the last time, so under
  // copy-on-write, in a step that keeps its outputs, they are kept beside
  // the last descriptors seen and serve again, where each evaluation
  // refilled the node's own map. A descriptor is first only noted, and its
  // map made when it comes again, so a node whose descriptor changes at
  // every step makes no map more than before. The descriptors are held, so
  // none is freed and its block taken by another. The message is told by
  // the version of the translations it came from (see KeptTranslation).
  struct Seen {
    Value descriptor;
    std::uint64_t version = 0;
    QString text;
    Value outputs;  // null until the descriptor comes again
  };
  constexpr std::size_t kKept = 16;
  thread_local std::array<Seen, kKept> seen;
  thread_local std::size_t next = 0;
  const std::uint64_t version = Translations::current().version();
  // The descriptor is a map, known by its address: the kept ones are held.
  const ValueMap* described = &descriptor.asMap();
  for (std::size_t i = 0; i < kKept; ++i) {
    Seen& s = seen[(next + kKept - 1 - i) % kKept];  // the newest first
    if (!s.descriptor.isMap() || &s.descriptor.asMap() != described || s.version != version) continue;
    if (s.outputs.isNull()) s.outputs = Value::object({{kIntent, descriptor}, {kMessage, s.text}});
    return s.outputs;
  }
  const QString text = message(kMounted);
  seen[next] = Seen{descriptor, version, text, Value()};
  next = (next + 1) % kKept;
  return blockOutputs(c, descriptor, text);
}

using Evaluator = Value (*)(const TradingCall&);

// Every trading evaluator with its schema id; a node's place in this list
// is what tradingNodeEvaluator answers.
const std::array<std::pair<QString, Evaluator>, 20>& tradingEvaluators() {
  static const std::array<std::pair<QString, Evaluator>, 20> evaluators{{
      {QStringLiteral("strategy.entry"), &strategyEntry},
      {QStringLiteral("strategy.cancel"), &strategyCancel},
      {QStringLiteral("strategy.close"), &strategyClose},
      {QStringLiteral("strategy.cancel_all"), &strategyCancelAll},
      {QStringLiteral("strategy.close_all"), &strategyCloseAll},
      {QStringLiteral("strategy.exit"), &strategyExit},
      {QStringLiteral("strategy.entry_block"), &entryBlock},
      {QStringLiteral("strategy.exit_block"), &exitBlock},
      {QStringLiteral("order.place_market"), &orderNode},
      {QStringLiteral("order.place_limit"), &orderNode},
      {QStringLiteral("order.cancel_order"), &orderNode},
      {QStringLiteral("order.close_position"), &orderNode},
      {QStringLiteral("order.set_tpsl"), &orderNode},
      {QStringLiteral("risk.max_order_rate"), &riskNode},
      {QStringLiteral("risk.kill_switch"), &riskNode},
      {QStringLiteral("risk.order_validation"), &riskNode},
      {QStringLiteral("risk.max_position_size"), &riskNode},
      {QStringLiteral("risk.cooldown_after_loss"), &riskNode},
      {QStringLiteral("risk.stop_take_rule"), &riskNode},
      {QStringLiteral("strategy.atr_stop_block"), &riskNode},
  }};
  return evaluators;
}

}  // namespace

int tradingNodeEvaluator(const QString& schemaId) { return schemaPlace(tradingEvaluators(), schemaId); }

std::optional<Value> evaluateTradingNode(RuntimeStep& step, BlueprintNodeCatalog& catalog, bool eventActive,
                                         const Value& inputs, const BlueprintNodeInstance& node,
                                         const BlueprintNodeSchema& schema, const RuntimeNodeInputs* read,
                                         int evaluator) {
  if (evaluator < -1) evaluator = tradingNodeEvaluator(node.schemaId());
  if (evaluator < 0) return std::nullopt;
  return evaluateTradingNodeWith(evaluator, step, catalog, eventActive, inputs, node, schema, read);
}

Value evaluateTradingNodeWith(int evaluator, RuntimeStep& step, BlueprintNodeCatalog& catalog, bool eventActive,
                              const Value& inputs, const BlueprintNodeInstance& node, const BlueprintNodeSchema& schema,
                              const RuntimeNodeInputs* read) {
  return tradingEvaluators()[static_cast<size_t>(evaluator)].second(
      TradingCall{step, catalog, eventActive, inputs, node, schema, read});
}

bool tradingEvaluatorDescribesRisk(int evaluator) {
  return evaluator >= 0 && static_cast<size_t>(evaluator) < tradingEvaluators().size() &&
         tradingEvaluators()[static_cast<size_t>(evaluator)].second == &riskNode;
}

bool tradingEvaluatorIdleWithoutEvent(int evaluator) {
  if (evaluator < 0 || static_cast<size_t>(evaluator) >= tradingEvaluators().size()) return false;
  // Without an event each answers why it does not act from its params
  // alone, before it builds an intent or reads the run's state.
  const Evaluator e = tradingEvaluators()[static_cast<size_t>(evaluator)].second;
  return e == &strategyEntry || e == &strategyCancel || e == &strategyClose || e == &strategyCloseAll ||
         e == &strategyCancelAll || e == &strategyExit || e == &entryBlock || e == &exitBlock || e == &orderNode;
}

bool tradingNodeReadsInputsByKey(const QString& schemaId) { return tradingNodeEvaluator(schemaId) >= 0; }

}  // namespace kw::runtime
