#include "blueprint_core/services/runtime/expressions/blueprint_expression_variables.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kw::expression {
namespace {

QStringList variableKeys(const BlueprintNodeInstance& node) {
  if (BlueprintNodeCatalog::isDynamicExpressionNode(node.schemaId())) {
    return BlueprintNodeCatalog::resolveDynamicExpressionVariableKeys(node.params(), node.schemaId());
  }
  return BlueprintNodeCatalog::expressionVariableKeysForCount(8);
}

BlueprintExpressionProgramPtr programOf(const BlueprintNodeInstance& node, BlueprintExpressionCache* cache) {
  const QString formula = runtime::valueText(node.params().value(QStringLiteral("expression")));
  return cache ? cache->program(formula) : BlueprintExpressionProgram::compile(formula);
}

std::optional<RealSeries> finiteReals(const Value& list) {
  RealSeries out;
  const size_t n = static_cast<size_t>(list.size());
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const double d = runtime::toDouble(runtime::listElement(list, i), std::numeric_limits<double>::quiet_NaN());
    if (std::isfinite(d)) out.push_back(d);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

bool isNonEmptyList(const Value& v) { return runtime::isListLike(v) && v.size() > 0; }

}  // namespace

bool isReservedIdentifier(const QString& name) {
  static const QStringList kReserved = {"true", "false", "pi", "e", "and", "or", "not"};
  return kReserved.contains(name.trimmed().toLower());
}

VariableAliases variableAliases(const BlueprintNodeInstance& node) {
  VariableAliases aliases;
  for (const QString& key : variableKeys(node)) {
    QString alias =
        runtime::valueText(node.params().value(BlueprintNodeCatalog::expressionAliasParamKeyForInputKey(key))).trimmed();
    if (alias.isEmpty() || isReservedIdentifier(alias)) continue;
    aliases.emplace_back(key, std::move(alias));
  }
  return aliases;
}

ValueMap buildVariables(const Value& inputs, const VariableAliases& aliases) {
  ValueMap variables = inputs.asMap();
  for (const auto& [key, alias] : aliases) {
    const auto input = inputs.asMap().find(key);
    if (input == inputs.asMap().end()) continue;
    variables[alias] = input->second;
  }
  return variables;
}

ValueMap buildVariables(const Value& inputs, const BlueprintNodeInstance& node) {
  return buildVariables(inputs, variableAliases(node));
}

std::optional<PreparedFormula> prepareFormula(const BlueprintNodeInstance& node) {
  if (!node.params().contains(QStringLiteral("expression"))) return std::nullopt;
  PreparedFormula prepared{programOf(node, nullptr), variableAliases(node), {}};
  for (const QString& name : prepared.program->names()) {
    std::vector<Key>& keys = prepared.aliasedKeys.emplace_back();
    for (auto alias = prepared.aliases.crbegin(); alias != prepared.aliases.crend(); ++alias)
      if (alias->second == name) keys.emplace_back(alias->first);
  }
  return prepared;
}

namespace {

// The variables of a prepared formula read from its inputs without the
// copy buildVariables() makes: an alias reads the input of its key, every
// other name the input of its own; the copy is made only for a look-up
// that needs the whole map.
class AliasedInputs : public BlueprintExpressionProgram::Variables {
 public:
  AliasedInputs(const Value& inputs, const PreparedFormula& prepared) : inputs_(inputs), prepared_(prepared) {}
  const Value* exact(int name) const override {
    const ValueMap& map = inputs_.asMap();
    for (const Key& key : prepared_.aliasedKeys[static_cast<size_t>(name)])
      if (const auto it = map.find(key.text(), key.hash()); it != map.end()) return &it->second;
    const BlueprintExpressionProgram& program = *prepared_.program;
    const auto it = map.find(program.names()[static_cast<size_t>(name)], program.nameHash(name));
    return it == map.end() ? nullptr : &it->second;
  }
  const ValueMap& whole() const override {
    if (!whole_) whole_ = buildVariables(inputs_, prepared_.aliases);
    return *whole_;
  }

 private:
  const Value& inputs_;
  const PreparedFormula& prepared_;
  mutable std::optional<ValueMap> whole_;
};

}  // namespace

BlueprintExpressionResult evaluate(const Value& inputs, const BlueprintNodeInstance& node,
                                   BlueprintExpressionCache* cache, const PreparedFormula* prepared) {
  if (!prepared) return programOf(node, cache)->evaluate(buildVariables(inputs, node));
  return prepared->program->evaluate(AliasedInputs(inputs, *prepared));
}

std::optional<RealSeries> extractNumericSeries(const Value& value) {
  if (runtime::isListLike(value)) return finiteReals(value);
  if (!value.isMap()) return std::nullopt;
  const ValueMap& map = value.asMap();
  for (const char* key : {"series", "close", "items", "open", "high", "low", "value"}) {
    const auto it = map.find(QString::fromLatin1(key));
    if (it != map.end() && isNonEmptyList(it->second)) return finiteReals(it->second);
  }
  const Value ohlcv = value.value(QStringLiteral("ohlcv"));
  const Value close = ohlcv.isMap() ? ohlcv.value(QStringLiteral("close")) : Value();
  return isNonEmptyList(close) ? finiteReals(close) : std::nullopt;
}

std::optional<Value> evaluateNumericSeries(const Value& inputs, const BlueprintNodeInstance& node,
                                           BlueprintExpressionCache* cache) {
  ValueMap variables = buildVariables(inputs, node);
  struct Series {
    QString name;
    RealSeries values;
  };
  std::vector<Series> table;
  size_t shortest = std::numeric_limits<size_t>::max();
  for (const auto& [name, value] : variables) {
    std::optional<RealSeries> series = extractNumericSeries(value);
    if (!series) continue;
    shortest = std::min(shortest, series->size());
    table.push_back({name, std::move(*series)});
  }
  if (table.empty() || shortest < 2) return std::nullopt;
  const size_t bars = std::min<size_t>(shortest, kMaxSeriesBars);
  const BlueprintExpressionProgramPtr program = programOf(node, cache);

  // One working map whose series variables are set per bar: the program
  // only reads it, so this equals a fresh copy per bar.
  std::vector<Value*> slots;
  slots.reserve(table.size());
  for (const Series& s : table) slots.push_back(&variables.find(s.name).value());
  RealSeries out;
  out.reserve(bars);
  for (size_t i = 0; i < bars; ++i) {
    for (size_t k = 0; k < table.size(); ++k) {
      const RealSeries& values = table[k].values;
      *slots[k] = values[i + values.size() - bars];
    }
    const BlueprintExpressionResult result = program->evaluate(variables);
    if (!result.ok()) return std::nullopt;
    const double d = toDouble(result.value);
    if (std::isfinite(d)) out.push_back(d);
  }
  if (out.size() < 2) return std::nullopt;
  const double last = out.back();
  return Value::object({{QStringLiteral("value"), last}, {QStringLiteral("series"), Value(std::move(out))}});
}

}  // namespace kw::expression
