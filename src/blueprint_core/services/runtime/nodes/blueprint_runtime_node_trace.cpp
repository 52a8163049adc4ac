#include "blueprint_core/services/runtime/nodes/blueprint_runtime_node_trace.h"

#include "blueprint_core/models/blueprint_enums.h"
#include "blueprint_core/services/runtime/runtime_record_json.h"
#include "blueprint_core/services/runtime/runtime_values.h"

namespace kw::runtime {

namespace {

Value nullable(const std::optional<bool>& value) { return value ? Value(*value) : Value(); }

std::optional<bool> conditionFromOutputs(const Value& outputs) {
  if (outputs.contains(QStringLiteral("condition"))) return toNullableBool(outputs.value(QStringLiteral("condition")));
  if (outputs.contains(QStringLiteral("result"))) return toNullableBool(outputs.value(QStringLiteral("result")));
  if (outputs.contains(QStringLiteral("trueOut")) || outputs.contains(QStringLiteral("falseOut"))) {
    const bool t = toBool(outputs.value(QStringLiteral("trueOut")), false);
    const bool f = toBool(outputs.value(QStringLiteral("falseOut")), false);
    if (!t && !f) return std::nullopt;
    return t && !f;
  }
  return std::nullopt;
}

}  // namespace

Value normalizeDebugValue(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
    case Value::Kind::boolean:
    case Value::Kind::integer:
    case Value::Kind::real:
    case Value::Kind::bigInteger:
    case Value::Kind::string:
      return value;
    case Value::Kind::map: {
      ValueMap out;
      for (const auto& [key, element] : value.asMap()) out.insert({key, normalizeDebugValue(element)});
      return Value(std::move(out));
    }
    case Value::Kind::list: {
      ValueList out;
      out.reserve(value.asList().size());
      for (const auto& element : value.asList()) out.push_back(normalizeDebugValue(element));
      return Value(std::move(out));
    }
    case Value::Kind::realSeries: {
      ValueList out(value.asRealSeries().begin(), value.asRealSeries().end());
      return Value(std::move(out));
    }
    case Value::Kind::intSeries: {
      ValueList out;
      for (qint64 element : value.asIntSeries()) out.push_back(Value(element));
      return Value(std::move(out));
    }
    default:
      return jsonSafeValue(value);  // run objects and secrets: their text form, "***"
  }
}

std::optional<bool> toNullableBool(const Value& value) {
  if (value.isBool()) return value.toBool();
  if (value.isNumber()) return value.toDouble() != 0.0;
  if (value.isString()) {
    const QString text = value.stringRef().trimmed().toLower();
    if (text == QStringLiteral("true") || text == QStringLiteral("1")) return true;
    if (text == QStringLiteral("false") || text == QStringLiteral("0")) return false;
  }
  return std::nullopt;
}

BlueprintRuntimeNodeTrace buildNodeTrace(qint64 elapsedUs, bool eventActive, const Value& inputs,
                                         const BlueprintNodeInstance& node, const Value& outputs,
                                         const QString& phase, const BlueprintNodeSchema& schema) {
  BlueprintRuntimeNodeTrace trace;
  trace.conditionMatched = conditionFromOutputs(outputs);
  trace.emittedIntent = outputs.value(QStringLiteral("intent")).isMap();
  trace.sideEffectTriggered = toBool(outputs.value(QStringLiteral("eventOut")), false) ||
                              toBool(outputs.value(QStringLiteral("_visualUpdated")), false);
  trace.nodeId = node.id();
  trace.nodeName = schema.title;
  trace.schemaId = schema.id;
  trace.category = name(schema.category);
  trace.phase = phase;
  trace.eventActive = eventActive;
  trace.elapsedUs = elapsedUs;
  trace.inputs = inputs.isMap() ? normalizeDebugValue(inputs) : Value::map();
  trace.outputs = outputs.isMap() ? normalizeDebugValue(outputs) : Value::map();
  return trace;
}

Value BlueprintRuntimeNodeTrace::toJson() const {
  return Value::object({{QStringLiteral("nodeId"), nodeId},
                        {QStringLiteral("nodeName"), nodeName},
                        {QStringLiteral("schemaId"), schemaId},
                        {QStringLiteral("category"), category},
                        {QStringLiteral("phase"), phase},
                        {QStringLiteral("eventActive"), eventActive},
                        {QStringLiteral("elapsedUs"), elapsedUs},
                        {QStringLiteral("conditionMatched"), nullable(conditionMatched)},
                        {QStringLiteral("emittedIntent"), emittedIntent},
                        {QStringLiteral("sideEffectTriggered"), sideEffectTriggered},
                        {QStringLiteral("inputs"), normalizeDebugValue(inputs)},
                        {QStringLiteral("outputs"), normalizeDebugValue(outputs)}});
}

BlueprintRuntimeNodeTrace BlueprintRuntimeNodeTrace::fromJson(const Value& object) {
  using namespace record_json;
  BlueprintRuntimeNodeTrace trace;
  trace.nodeId = readText(object, QStringLiteral("nodeId"));
  trace.nodeName = readText(object, QStringLiteral("nodeName"));
  trace.schemaId = readText(object, QStringLiteral("schemaId"));
  trace.category = readText(object, QStringLiteral("category"));
  trace.phase = readText(object, QStringLiteral("phase"));
  trace.eventActive = readStrictBool(object, QStringLiteral("eventActive"));
  trace.elapsedUs = readInt(object, QStringLiteral("elapsedUs"), 0);
  if (object.contains(QStringLiteral("conditionMatched")))
    trace.conditionMatched = toNullableBool(object.value(QStringLiteral("conditionMatched")));
  trace.emittedIntent = readStrictBool(object, QStringLiteral("emittedIntent"));
  trace.sideEffectTriggered = readStrictBool(object, QStringLiteral("sideEffectTriggered"));
  trace.inputs = readMap(object, QStringLiteral("inputs"));
  trace.outputs = readMap(object, QStringLiteral("outputs"));
  return trace;
}

}  // namespace kw::runtime
