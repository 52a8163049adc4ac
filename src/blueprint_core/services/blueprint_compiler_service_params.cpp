// Checks of one node's parameters: unknown keys, value types and ranges.

#include "blueprint_core/models/blueprint_json_fields.h"
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/blueprint_compiler_service_internal.h"
#include "foundation/number_format.h"

#include <cmath>
#include <variant>

namespace kw {
namespace {

using detail::compileIssue;
using Severity = BlueprintIssueSeverity;

// The input port a parameter stands in for while the port is not wired.
std::optional<QString> inlineConstInputPort(const QString& schemaId, const QString& paramKey) {
  if (schemaId == u"logic.compare") {
    if (paramKey == u"rightConst") return QStringLiteral("right");
  } else if (schemaId == u"logic.cross_over" || schemaId == u"signal.cross_over" || schemaId == u"logic.cross_under" ||
             schemaId == u"signal.cross_under") {
    if (paramKey == u"constValue") return QStringLiteral("b");
  } else if (schemaId == u"signal.enter_range" || schemaId == u"signal.leave_range") {
    if (paramKey == u"lowerConst") return QStringLiteral("lower");
    if (paramKey == u"upperConst") return QStringLiteral("upper");
  } else if (schemaId == u"signal.breakout" || schemaId == u"signal.breakdown") {
    if (paramKey == u"levelConst") return QStringLiteral("level");
  }
  return std::nullopt;
}

// First stored wire into the parameter's inline-constant port.
std::optional<QString> findInlineConstConnectionId(const BlueprintConnectionList& connections, const QString& nodeId,
                                                   const std::optional<QString>& port) {
  if (!port) return std::nullopt;
  for (const BlueprintConnection& c : connections) {
    if (c.toNodeId == nodeId && c.toPortKey == *port) return c.id;
  }
  return std::nullopt;
}

// A number as the messages write it: whole numbers read from text or truth
// values keep their whole form, stored numbers are reals ("5.0").
using Numeric = std::variant<qint64, double>;

double realOf(const Numeric& n) {
  return std::holds_alternative<qint64>(n) ? static_cast<double>(std::get<qint64>(n)) : std::get<double>(n);
}

QString textOfNumeric(const Numeric& n) {
  return std::holds_alternative<qint64>(n) ? num::formatInt(std::get<qint64>(n)) : num::formatDouble(std::get<double>(n));
}

std::optional<Numeric> parseNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  if (const std::optional<qint64> i = num::tryParseInt(trimmed)) return Numeric(*i);
  if (const std::optional<double> d = num::tryParseDouble(trimmed)) return Numeric(*d);
  return std::nullopt;
}

std::optional<Numeric> asNum(const Value& value, BlueprintParamType type) {
  switch (value.kind()) {
    case Value::Kind::null:
      return std::nullopt;
    case Value::Kind::integer:
    case Value::Kind::real:
    case Value::Kind::bigInteger:
      return Numeric(value.toDouble());
    case Value::Kind::string:
      return parseNumber(value.stringRef());
    case Value::Kind::boolean:
      return Numeric(qint64(value.toBool() ? 1 : 0));
    default:
      if (type == BlueprintParamType::number || type == BlueprintParamType::integer) {
        return parseNumber(bpjson::textOf(value));
      }
      return std::nullopt;
  }
}

bool matchesParamType(const Value& value, const BlueprintParamSchema& param) {
  switch (param.type) {
    case BlueprintParamType::number:
      return asNum(value, param.type).has_value();
    case BlueprintParamType::integer: {
      const std::optional<Numeric> n = asNum(value, param.type);
      if (!n) return false;
      const double d = realOf(*n);
      return std::isfinite(d) && d == std::round(d);
    }
    case BlueprintParamType::boolType: {
      if (value.isBool() || value.isNumber()) return true;
      if (!value.isString()) return false;
      const QString t = value.stringRef().trimmed().toLower();
      return t == u"true" || t == u"false" || t == u"1" || t == u"0";
    }
    case BlueprintParamType::text:
      return !value.isNull();
    case BlueprintParamType::select:
      return param.options.isEmpty() || param.options.contains(value.isNull() ? QString() : bpjson::textOf(value));
  }
  return false;
}

bool isBlankText(const Value& value) { return value.isString() && value.stringRef().trimmed().isEmpty(); }

}  // namespace

void BlueprintCompilerService::validateNodeParams(const BlueprintConnectionList& connections, Issues& issues,
                                                  const BlueprintNodeInstance& node,
                                                  const BlueprintNodeSchema& schema) {
  const Value& params = node.params();
  const auto declared = [&](const QString& key) {
    for (const BlueprintParamSchemaPtr& p : schema.params) {
      if (p->key == key) return true;
    }
    return false;
  };
  for (const auto& [key, value] : params.asMap()) {
    if (declared(key) || key.startsWith(QStringLiteral("__")) || isLegacyRemovedChartParam(key, schema.id)) continue;
    issues.push_back(compileIssue(Severity::warning, QStringLiteral("compiler_unknown_node_param"),
                                  {{"nodeName", schema.title}, {"paramKey", key}}, node.id()));
  }

  for (const BlueprintParamSchemaPtr& paramPtr : schema.params) {
    const BlueprintParamSchema& param = *paramPtr;
    const Value raw = params.contains(param.key) ? params.value(param.key) : param.defaultValue;
    Value tested = raw;
    if (std::optional<QString> mapped = normalizeLegacyChartMarkerLocationForSchema(schema.id, param.key, tested)) {
      tested = *mapped;
    }
    if (std::optional<QString> mapped = normalizeLegacyChartShapeForSchema(schema.id, param.key, tested)) {
      tested = *mapped;
    }
    const std::optional<QString> inlinePort = inlineConstInputPort(schema.id, param.key);
    // An empty constant leaves the value to the wired port.
    if (inlinePort && isBlankText(raw) &&
        (param.type == BlueprintParamType::number || param.type == BlueprintParamType::integer)) {
      continue;
    }
    if (!matchesParamType(tested, param)) {
      issues.push_back(compileIssue(Severity::error, QStringLiteral("compiler_param_type_invalid"),
                                    {{"nodeName", schema.title}, {"paramKey", param.key}, {"expectedType", name(param.type)}},
                                    node.id(), findInlineConstConnectionId(connections, node.id(), inlinePort)));
      continue;
    }
    const std::optional<Numeric> n = asNum(tested, param.type);
    if (!n) continue;
    const double v = realOf(*n);
    if (param.min.isNumber() && v < param.min.toDouble()) {
      issues.push_back(compileIssue(Severity::error, QStringLiteral("compiler_param_below_min"),
                                    {{"nodeName", schema.title},
                                     {"paramKey", param.key},
                                     {"value", textOfNumeric(*n)},
                                     {"min", bpjson::textOf(param.min)}},
                                    node.id()));
    }
    if (param.max.isNumber() && v > param.max.toDouble()) {
      issues.push_back(compileIssue(Severity::error, QStringLiteral("compiler_param_above_max"),
                                    {{"nodeName", schema.title},
                                     {"paramKey", param.key},
                                     {"value", textOfNumeric(*n)},
                                     {"max", bpjson::textOf(param.max)}},
                                    node.id(), findInlineConstConnectionId(connections, node.id(), inlinePort)));
    }
  }
}

}  // namespace kw
