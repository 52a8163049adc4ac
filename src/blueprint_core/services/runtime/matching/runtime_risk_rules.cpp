#include "blueprint_core/services/runtime/matching/runtime_risk_rules.h"

#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/matching/runtime_position_book.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_inputs.h"
#include "blueprint_core/services/runtime/runtime_execution_config.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"
#include "foundation/kept_map.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>
#include <vector>

namespace kw::runtime {
namespace {

const QString kDescriptorMark = QStringLiteral("__riskDescriptor");
const QString kConnectedPorts = QStringLiteral("__connectedPorts");
const QString kIntent = QStringLiteral("intent");
const QString kExtra = QStringLiteral("extra");
constexpr qint64 kMinuteMs = 60000;

// A rule's param name as a key kept with its hash, made once per thread
// for each literal (known by its address): the rules read their params at
// every order. A deque: the keys handed out stay where they are.
const Key& paramKey(const char* literal) {
  thread_local std::deque<std::pair<const char*, Key>> made;
  for (const auto& [name, key] : made)
    if (name == literal) return key;
  return made.emplace_back(literal, Key(QString::fromLatin1(literal))).second;
}

struct RuleCall {
  const Value& inputs;
  const Value& intent;
  qint64 nowMs;
  const Value& params;
  const QString& riskNodeId;
  Value& state;
  const QString& orderNodeId;
  RuntimeRiskStepCounts* stepCounts;

  // A real parameter; absent, unreadable or non-finite gives the default.
  // `key` is a literal.
  double real(const char* key, double fallback) const {
    const double v = toDouble(params.get(paramKey(key)), fallback);
    return std::isfinite(v) ? v : fallback;
  }
  qint64 integer(const char* key, qint64 fallback, qint64 low, qint64 high) const {
    return std::clamp<qint64>(toInt(params.get(paramKey(key)), fallback), low, high);
  }
};

RuntimeRiskResult passed(const Value& intent, const char* key = "blueprint_runtime_risk_passed") {
  return {intent, trLiteral(key)};
}
RuntimeRiskResult refused(const char* key) { return {Value(), trLiteral(key)}; }

// The intent's quantity; unusable or non-finite counts as 0.
double intentQuantity(const Value& intent) {
  static const Key kQty{QStringLiteral("qty")};
  const double q = toDouble(intent.get(kQty), 0.0);
  return std::isfinite(q) ? q : 0.0;
}

QString lowerTrimmed(const Value& value) { return valueText(value).trimmed().toLower(); }

// A copy of the intent with the given keys at its top level and the same
// keys in a copy of its extra, where the live protection request and the
// order log read them.
Value withAttachedKeys(const Value& intent, std::initializer_list<std::pair<QString, Value>> topLevel,
                       std::initializer_list<std::pair<QString, Value>> extraOnly = {}) {
  Value copy = intent.shallowCopy();
  const Value oldExtra = intent.value(kExtra);
  Value extra = oldExtra.isMap() ? oldExtra.shallowCopy() : Value::map();
  for (const auto& [key, value] : extraOnly) extra.insert(key, value);
  for (const auto& [key, value] : topLevel) {
    copy.insert(key, value);
    extra.insert(key, value);
  }
  copy.insert(kExtra, extra);
  return copy;
}

// Counters of a rate rule's earlier minutes. Only scanned when a minute
// starts counting, so the state holds one counter per rate rule.
void dropStaleRateCounters(Value& state, const QString& riskNodeId, qint64 minute) {
  const QString prefix = QStringLiteral("risk.rate.") + riskNodeId + u'.';
  const QString current = QString::number(minute);
  QStringList stale;
  for (const auto& [key, value] : state.asMap()) {
    if (!key.startsWith(prefix)) continue;
    const QStringView rest = QStringView(key).mid(prefix.size());
    bool digits = !rest.isEmpty();
    for (qsizetype i = 0; digits && i < rest.size(); ++i)
      digits = rest[i].isDigit() || (i == 0 && rest[i] == u'-' && rest.size() > 1);
    if (digits && rest != current) stale << key;
  }
  for (const QString& key : stale) state.remove(key);
}

RuntimeRiskResult orderRate(const RuleCall& c) {
  const qint64 maxPerMinute = c.integer("maxPerMinute", 3, 1, 100);
  const qint64 minute = c.nowMs / kMinuteMs;
  const QString key = keys::riskRate(c.riskNodeId, minute);
  if (!c.state.contains(key)) dropStaleRateCounters(c.state, c.riskNodeId, minute);
  // Counted before the test: a refused intent counts too. An order node
  // that another event walk of the step reaches again is the same order.
  bool counted = false;
  if (c.stepCounts && !c.orderNodeId.isEmpty()) {
    const QString pair = c.riskNodeId + u'\n' + c.orderNodeId;
    counted = c.stepCounts->contains(pair);
    c.stepCounts->insert(pair);
  }
  const qint64 count = toInt(c.state.value(key), 0) + (counted ? 0 : 1);
  c.state.insert(key, count);
  if (count > maxPerMinute) return refused("blueprint_runtime_risk_reject_order_rate_exceeded");
  return passed(c.intent);
}

RuntimeRiskResult killSwitch(const RuleCall& c) {
  if (toBool(c.params.value(QStringLiteral("enabled")), false))
    return refused("blueprint_runtime_risk_reject_kill_switch_enabled");
  return passed(c.intent);
}

RuntimeRiskResult orderValidation(const RuleCall& c) {
  const double minQty = c.real("minQty", 0.001);
  const double q = intentQuantity(c.intent);
  if (q <= 0.0 && RuntimeRiskRules::shouldBypassMinQtyForLiveCloseAll(c.intent, c.state)) return passed(c.intent);
  if (q < minQty) return refused("blueprint_runtime_risk_reject_qty_below_min");
  return passed(c.intent);
}

// The position after the intent fills, against the limit. Closes, cancels
// and protection updates never add to a position; an order that leaves the
// position smaller than it is passes whatever the limit.
RuntimeRiskResult maxPositionSize(const RuleCall& c) {
  const double limit = c.real("maxPositionQty", 1.0);
  const QString kind = lowerTrimmed(c.intent.value(QStringLiteral("orderType")));
  static const QStringList nonOpening{"close_position", "cancel_order", "cancel_all", "set_tpsl"};
  if (nonOpening.contains(kind)) return passed(c.intent);
  const QString symbol = normalizeSymbol(valueText(c.intent.value(QStringLiteral("symbol"))));
  const double current = RuntimePositionBook::positionQuantity(c.state, symbol);
  const bool buy = valueText(c.intent.value(QStringLiteral("side"))).trimmed().toUpper() == QStringLiteral("BUY");
  const double q = std::abs(intentQuantity(c.intent));
  double after = current + (buy ? q : -q);
  if (RuntimeExecutionConfig::isSpotRuntimeMarket(c.state)) after = std::max(after, 0.0);
  if (std::abs(after) <= limit + RuntimeRiskRules::kQuantityEpsilon || std::abs(after) < std::abs(current))
    return passed(c.intent);
  return refused("blueprint_runtime_risk_reject_position_limit");
}

RuntimeRiskResult cooldownAfterLoss(const RuleCall& c) {
  const qint64 cooldownSec = c.integer("cooldownSec", 300, 1, 86400);
  const qint64 lastLossMs = toInt(c.state.value(keys::riskLastLossMs), 0);
  if (lastLossMs <= 0 || c.nowMs - lastLossMs >= cooldownSec * 1000) return passed(c.intent);
  return refused("blueprint_runtime_risk_reject_loss_cooldown");
}

RuntimeRiskResult stopTakeRule(const RuleCall& c) {
  const double stopLossPct = c.real("stopLossPct", 1.0);
  const double takeProfitPct = c.real("takeProfitPct", 2.0);
  return passed(withAttachedKeys(c.intent, {{QStringLiteral("stopLossPct"), stopLossPct},
                                            {QStringLiteral("takeProfitPct"), takeProfitPct}}),
                "blueprint_runtime_risk_attach_tpsl_rule");
}

RuntimeRiskResult atrStopBlock(const RuleCall& c) {
  const double atr = toDouble(c.inputs.value(QStringLiteral("atr")), 0.0);
  if (!(atr > 0.0) || !std::isfinite(atr)) return passed(c.intent, "blueprint_runtime_risk_atr_invalid_ignored");
  const double stopAtr = c.real("stopAtr", 2.0);
  const double trailAtr = c.real("trailAtr", 1.0);
  const double trailOffsetAtr = c.real("trailOffsetAtr", trailAtr);
  return passed(withAttachedKeys(c.intent,
                                 {{QStringLiteral("stopLossOffset"), atr * stopAtr},
                                  {QStringLiteral("trailPoints"), trailAtr * atr},
                                  {QStringLiteral("trailOffset"), atr * trailOffsetAtr}},
                                 {{QStringLiteral("atr"), atr},
                                  {QStringLiteral("stopAtr"), stopAtr},
                                  {QStringLiteral("trailAtr"), trailAtr},
                                  {QStringLiteral("trailOffsetAtr"), trailOffsetAtr}}),
                "blueprint_runtime_risk_attach_atr_params");
}

using Rule = RuntimeRiskResult (*)(const RuleCall&);
const QHash<QString, Rule>& rules() {
  static const QHash<QString, Rule> table{
      {QStringLiteral("risk.max_order_rate"), &orderRate},
      {QStringLiteral("risk.kill_switch"), &killSwitch},
      {QStringLiteral("risk.order_validation"), &orderValidation},
      {QStringLiteral("risk.max_position_size"), &maxPositionSize},
      {QStringLiteral("risk.cooldown_after_loss"), &cooldownAfterLoss},
      {QStringLiteral("risk.stop_take_rule"), &stopTakeRule},
      {QStringLiteral("strategy.atr_stop_block"), &atrStopBlock},
  };
  return table;
}

bool isDescriptor(const Value& value) {
  static const Key kMark{kDescriptorMark};
  return value.isMap() && toBool(value.get(kMark), false);
}

}  // namespace

bool RuntimeRiskRules::implementsRule(const QString& riskSchemaId) { return rules().contains(riskSchemaId); }

Value RuntimeRiskRules::extractRiskDescriptors(const Value& value) {
  Value out = Value::list();
  if (value.isList()) {
    for (const Value& element : value.asList())
      if (isDescriptor(element)) out.append(element);
  } else if (isDescriptor(value)) {
    out.append(value);
  }
  return out;
}

namespace {

// The entries a risk descriptor copies from its node's inputs (all but
// "__connectedPorts" and "intent"), in the input map's order: the map's
// own, or a view's values under the keys of its layout.
class DescribedInputs {
 public:
  explicit DescribedInputs(const Value& inputs) : map_(inputs.isMap() ? &inputs.asMap() : nullptr) {}
  DescribedInputs(const ValueMap& layout, const RuntimeNodeInputs& view) : map_(&layout), view_(&view) {}

  // Calls `take(key, value)` for each in turn while it answers true; false
  // when one did not.
  template <typename Take>
  bool each(Take&& take) const {
    if (!map_) return true;
    for (const auto& [key, value] : *map_) {
      if (key == kConnectedPorts || key == kIntent) continue;
      if (!take(key, view_ ? view_->get(Key(key)) : value)) return false;
    }
    return true;
  }
  qsizetype sizeHint() const { return map_ ? static_cast<qsizetype>(map_->size()) : 0; }

 private:
  const ValueMap* map_ = nullptr;
  const RuntimeNodeInputs* view_ = nullptr;
};

// A risk node's inputs rarely change from step to step (often they are all
// unwired): the last descriptors are kept, each with the node's params map
// (held, so its block cannot be another node's) and the entries it copied,
// and a node whose entries are the same to the bit gets the same descriptor
// again. Shared only under copy-on-write, where a later write into it copies
// it first.
struct MadeDescriptor {
  Value params;
  QString nodeId;
  QString schemaId;
  Value descriptor;
};
constexpr std::size_t kKeptDescriptors = 16;
std::vector<MadeDescriptor>& madeDescriptors() {
  thread_local std::vector<MadeDescriptor> made;
  return made;
}

// describe() past the kept descriptors: `out` filled with a new one, which
// replaces `kept` (the node's, whose entries changed) or is kept beside the
// others when `memo`. Out of line, so that a node whose descriptor is kept
// pays for none of this.
[[gnu::noinline]] const Value& describeAnew(const DescribedInputs& inputs, const BlueprintNodeInstance& node,
                                            const BlueprintNodeSchema& schema, Value& out, MadeDescriptor* kept,
                                            bool memo) {
  // Every descriptor has these keys in this order: a risk node makes one at
  // each evaluation, and a copy of this map hashes none of them.
  static const ValueMap shape = [] {
    const Value made = Value::object({{kDescriptorMark, true},
                                      {QStringLiteral("riskNodeId"), Value()},
                                      {QStringLiteral("riskSchemaId"), Value()},
                                      {QStringLiteral("params"), Value()},
                                      {QStringLiteral("inputs"), Value()}});
    return made.asMap();
  }();
  const Value& params = node.params();
  ValueMap copied;
  copied.reserve(static_cast<size_t>(inputs.sizeHint()));
  inputs.each([&](const QString& key, const Value& value) {
    copied.insert({key, value});
    return true;
  });
  ValueMap descriptor(shape);
  descriptor.nth(1).value() = node.id();
  descriptor.nth(2).value() = schema.id;
  descriptor.nth(3).value() = params.isMap() ? params.shallowCopy() : Value::map();
  descriptor.nth(4).value() = Value(std::move(copied));
  out = Value(std::move(descriptor));
  if (kept) {
    kept->descriptor = out;
  } else if (memo) {
    std::vector<MadeDescriptor>& made = madeDescriptors();
    if (made.size() >= kKeptDescriptors) made.erase(made.begin());
    made.push_back(MadeDescriptor{params, node.id(), schema.id, out});
  }
  return out;
}

// The node's descriptor: the kept one when its entries are the same as at
// its last call (valid until the next descriptor is built), else `out`
// filled with a new one.
const Value& describe(const DescribedInputs& inputs, const BlueprintNodeInstance& node,
                      const BlueprintNodeSchema& schema, Value& out) {
  const Value& params = node.params();
  const bool memo = kw::detail::copiesOnWrite() && params.isMap();
  if (!memo) return describeAnew(inputs, node, schema, out, nullptr, false);
  // The newest first: a run's nodes are, and the older ones are often
  // another plan's nodes of the same ids. The params map by its address (a
  // kept one is held, so its block is no other map's), the ids first by
  // their texts' blocks: a kept id shares the node's.
  std::vector<MadeDescriptor>& made = madeDescriptors();
  const ValueMap* paramsMap = &params.asMap();
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    if (&it->params.asMap() != paramsMap || !sameKeyText(it->nodeId, node.id()) ||
        !sameKeyText(it->schemaId, schema.id))
      continue;
    // The described entries against those the kept descriptor copied.
    const ValueMap& copied = it->descriptor.asMap().nth(4)->second.asMap();
    size_t i = 0;
    const bool same = inputs.each([&](const QString& key, const Value& value) {
      if (i >= copied.size() || copied.nth(i)->first != key || !sameValueBits(copied.nth(i)->second, value))
        return false;
      ++i;
      return true;
    });
    if (same && i == copied.size()) return it->descriptor;
    return describeAnew(inputs, node, schema, out, &*it, true);
  }
  return describeAnew(inputs, node, schema, out, nullptr, true);
}

// A copy of what describe() answered, the new one moved.
Value ownDescriptor(const Value& descriptor, Value& made) {
  if (&descriptor == &made) return std::move(made);
  return descriptor;
}

}  // namespace

Value RuntimeRiskRules::buildRiskDescriptor(const Value& inputs, const BlueprintNodeInstance& node,
                                            const BlueprintNodeSchema& schema) {
  Value made;
  return ownDescriptor(describe(DescribedInputs(inputs), node, schema, made), made);
}

Value RuntimeRiskRules::buildRiskDescriptor(const RuntimeNodeInputs& inputs, const BlueprintNodeInstance& node,
                                            const BlueprintNodeSchema& schema) {
  Value made;
  return ownDescriptor(riskDescriptor(inputs, node, schema, made), made);
}

const Value& RuntimeRiskRules::riskDescriptor(const RuntimeNodeInputs& inputs, const BlueprintNodeInstance& node,
                                              const BlueprintNodeSchema& schema, Value& made) {
  const ValueMap* layout = inputs.layout();
  return layout ? describe(DescribedInputs(*layout, inputs), node, schema, made)
                : describe(DescribedInputs(inputs.map()), node, schema, made);
}

bool RuntimeRiskRules::shouldBypassMinQtyForLiveCloseAll(const Value& intent, const Value& state) {
  if (lowerTrimmed(state.value(keys::contextRuntimeMode)) != QStringLiteral("live")) return false;
  if (lowerTrimmed(intent.value(QStringLiteral("orderType"))) != QStringLiteral("close_position")) return false;
  const Value extra = intent.value(kExtra);
  const Value qtyMode = extra.value(QStringLiteral("qtyMode"));
  if (!qtyMode.isNull() && lowerTrimmed(qtyMode) != QStringLiteral("all")) return false;
  // Only "limit" is a limit order; every other order type is a market one.
  return lowerTrimmed(extra.value(QStringLiteral("orderType"))) != QStringLiteral("limit");
}

RuntimeRiskResult RuntimeRiskRules::applyRiskRuleWithConfig(const Value& riskInputs, const Value& intent, qint64 nowMs,
                                                            const Value& params, const QString& riskNodeId,
                                                            Value& state, const QString& riskSchemaId,
                                                            const QString& orderNodeId,
                                                            RuntimeRiskStepCounts* stepCounts) {
  const auto it = rules().constFind(riskSchemaId);
  if (it == rules().cend()) return passed(intent);
  return (*it)(RuleCall{riskInputs, intent, nowMs, params, riskNodeId, state, orderNodeId, stepCounts});
}

RuntimeRiskResult RuntimeRiskRules::applyAttachedRiskRules(const Value& inputs, const Value& intent, qint64 nowMs,
                                                           Value& state, const QString& orderNodeId,
                                                           RuntimeRiskStepCounts* stepCounts) {
  // Read at every order a node with rules makes: the keys are kept with
  // their hashes.
  static const Key kRiskInputs{QStringLiteral("riskInputs")};
  static const Key kInputs{QStringLiteral("inputs")};
  static const Key kParams{QStringLiteral("params")};
  static const Key kRiskNodeId{QStringLiteral("riskNodeId")};
  static const Key kRiskSchemaId{QStringLiteral("riskSchemaId")};
  RuntimeRiskResult result{intent.isMap() ? intent.shallowCopy() : intent, trLiteral("blueprint_runtime_risk_passed")};
  const Value descriptors = extractRiskDescriptors(inputs.get(kRiskInputs));
  for (const Value& descriptor : descriptors.asList()) {
    const Value& riskInputs = descriptor.get(kInputs);
    const Value& params = descriptor.get(kParams);
    RuntimeRiskResult rule =
        applyRiskRuleWithConfig(riskInputs.isMap() ? riskInputs : Value::map(), result.intent, nowMs,
                                params.isMap() ? params : Value::map(), valueText(descriptor.get(kRiskNodeId)), state,
                                valueText(descriptor.get(kRiskSchemaId)), orderNodeId, stepCounts);
    if (!rule.message.isEmpty()) result.message = rule.message;
    if (!rule.intent.isMap()) {
      result.intent = Value();
      break;
    }
    result.intent = std::move(rule.intent);
  }
  return result;
}

}  // namespace kw::runtime
