#include "pages/blueprint/index/project/blueprint_param_values.h"

#include "foundation/number_format.h"
#include "pages/blueprint/index/project/blueprint_metadata.h"

#include <cmath>

namespace kw::blueprint_param_values {

std::optional<double> tryParseUserDouble(const QString& text) {
  const QString trimmed = text.trimmed();
  static const QStringList unfinished = {QString(), QStringLiteral("-"), QStringLiteral("+"), QStringLiteral("."),
                                         QStringLiteral("-."), QStringLiteral("+.")};
  if (unfinished.contains(trimmed)) return std::nullopt;
  const std::optional<double> value = num::tryParseDouble(trimmed);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

Value parseParamRawValue(const BlueprintParamSchema& param, const QString& text) {
  switch (param.type) {
    case BlueprintParamType::number:
      if (const auto value = tryParseUserDouble(text)) return *value;
      break;
    case BlueprintParamType::integer:
      if (const auto value = num::tryParseInt(text.trimmed())) return *value;
      break;
    case BlueprintParamType::boolType:
      if (text == QLatin1String("true")) return true;
      if (text == QLatin1String("false")) return false;
      break;
    case BlueprintParamType::text:
      return text;
    case BlueprintParamType::select:
      if (param.options.contains(text)) return text;
      break;
  }
  return param.defaultValue.deepCopy();
}

bool sameParamValue(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) return a.toDouble() == b.toDouble();
  return a == b;
}

std::optional<Value> metadataWithSyncedProjectParameterValue(const Value& metadata, const QString& nodeId,
                                                             const QString& key, const Value& value,
                                                             const BlueprintNodeSchemaPtr& schema) {
  const Value entries = blueprint_metadata::projectCustomParameterMapsFromMetadata(metadata);
  const QString identity = blueprint_metadata::projectCustomParameterId(nodeId, key);
  BlueprintParamSchemaPtr param;
  if (schema) {
    for (const BlueprintParamSchemaPtr& candidate : schema->params) {
      if (candidate->key == key) param = candidate;
    }
  }

  bool changed = false;
  Value updated = Value::list();
  for (const Value& stored : entries.asList()) {
    Value entry = stored.deepCopy();
    if (entry.value(QStringLiteral("id")).toString() == identity) {
      if (!sameParamValue(entry.value(QStringLiteral("value")), value) ||
          !sameParamValue(entry.value(QStringLiteral("defaultValue")), value)) {
        entry.insert(QStringLiteral("value"), value.deepCopy());
        entry.insert(QStringLiteral("defaultValue"), value.deepCopy());
        changed = true;
      }
      if (schema) {
        entry.insert(QStringLiteral("nodeSchemaId"), schema->id);
        entry.insert(QStringLiteral("nodeName"), schema->title);
        entry.insert(QStringLiteral("paramKey"), key);
        const Value previous = entry.value(QStringLiteral("mapping"));
        Value mapping = previous.isMap() ? previous.deepCopy() : Value::map();
        mapping.insert(QStringLiteral("nodeId"), nodeId);
        mapping.insert(QStringLiteral("nodeSchemaId"), schema->id);
        mapping.insert(QStringLiteral("nodeName"), schema->title);
        mapping.insert(QStringLiteral("paramKey"), key);
        entry.insert(QStringLiteral("mapping"), mapping);
      }
      if (param) {
        entry.insert(QStringLiteral("type"), name(param->type));
        Value options = Value::list();
        for (const QString& option : param->options) options.append(option);
        entry.insert(QStringLiteral("options"), options);
        if (param->min.isNull()) entry.remove(QStringLiteral("min"));
        else entry.insert(QStringLiteral("min"), param->min.deepCopy());
        if (param->max.isNull()) entry.remove(QStringLiteral("max"));
        else entry.insert(QStringLiteral("max"), param->max.deepCopy());
      }
    }
    updated.append(std::move(entry));
  }
  if (!changed) return std::nullopt;
  Value out = metadata.isMap() ? metadata.shallowCopy() : Value::map();
  out.insert(QStringLiteral("customParameters"), updated);
  out.insert(QStringLiteral("parameterSchema"), updated.deepCopy());
  return out;
}

}  // namespace kw::blueprint_param_values
