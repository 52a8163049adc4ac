// Documents of earlier editor versions are read through fixed rewrites
// instead of being rejected. None of them changes the stored document.

#include "blueprint_core/models/blueprint_json_fields.h"
#include "blueprint_core/services/blueprint_compiler_service.h"

#include <QSet>

namespace kw {
namespace {

using Incoming = QHash<QString, std::vector<const BlueprintConnection*>>;

const QString kIntent = QStringLiteral("intent");
const QString kRiskInputs = QStringLiteral("riskInputs");

bool isOrderLike(const BlueprintNodeSchema& schema) {
  return schema.category == BlueprintNodeCategory::order || schema.category == BlueprintNodeCategory::function;
}

bool isIntentToIntent(const BlueprintConnection& c) { return c.fromPortKey == kIntent && c.toPortKey == kIntent; }

BlueprintConnection riskIntoOrder(const QString& id, const QString& riskNodeId, const QString& orderNodeId) {
  return {id, riskNodeId, kIntent, orderNodeId, kRiskInputs, BlueprintFlowKind::data};
}

QString signatureOf(const BlueprintConnection& c) {
  const QChar sep = u':';
  return name(c.flowKind) + sep + c.fromNodeId + sep + c.fromPortKey + sep + c.toNodeId + sep + c.toPortKey;
}

bool isOneOf(const QString& text, std::initializer_list<const char16_t*> options) {
  for (const char16_t* option : options) {
    if (text == QStringView(option)) return true;
  }
  return false;
}

}  // namespace

BlueprintConnectionList BlueprintCompilerService::normalizeLegacyOrderRiskConnections(
    const BlueprintConnectionList& connections, const SchemaTable& schemas) {
  Incoming incoming;
  for (const BlueprintConnection& c : connections) {
    if (c.flowKind == BlueprintFlowKind::data) incoming[c.toNodeId].push_back(&c);
  }
  BlueprintConnectionList out;
  out.reserve(connections.size());
  QSet<QString> seen;
  seen.reserve(static_cast<qsizetype>(connections.size()));
  for (const BlueprintConnection& c : connections) {
    std::optional<BlueprintConnection> rewritten;
    if (c.flowKind == BlueprintFlowKind::data) {
      const BlueprintNodeSchemaPtr source = schemas.value(c.fromNodeId);
      const BlueprintNodeSchemaPtr target = schemas.value(c.toNodeId);
      if (source && target) rewritten = normalizeLegacyOrderRiskEdge(c, *source, incoming, schemas, *target);
    }
    const BlueprintConnection& kept = rewritten ? *rewritten : c;
    const QString signature = signatureOf(kept);
    if (seen.contains(signature)) continue;
    seen.insert(signature);
    out.push_back(kept);
  }
  return out;
}

std::optional<BlueprintConnection> BlueprintCompilerService::normalizeLegacyOrderRiskEdge(
    const BlueprintConnection& connection, const BlueprintNodeSchema& source, const Incoming& incoming,
    const SchemaTable& schemas, const BlueprintNodeSchema& target) {
  if (!isIntentToIntent(connection)) return std::nullopt;
  if (isOrderLike(source) && target.isRiskNode) {
    return riskIntoOrder(connection.id, connection.toNodeId, connection.fromNodeId);
  }
  if (source.isRiskNode && target.isRiskNode) {
    QSet<QString> visited;
    if (const std::optional<QString> order =
            findLegacySourceOrderNodeId(incoming, connection.fromNodeId, schemas, visited)) {
      return riskIntoOrder(connection.id, connection.toNodeId, *order);
    }
  }
  return std::nullopt;
}

// The visited set ends the search on loops among risk nodes.
std::optional<QString> BlueprintCompilerService::findLegacySourceOrderNodeId(const Incoming& incoming,
                                                                            const QString& riskNodeId,
                                                                            const SchemaTable& schemas,
                                                                            QSet<QString>& visited) {
  if (visited.contains(riskNodeId)) return std::nullopt;
  visited.insert(riskNodeId);
  const auto it = incoming.constFind(riskNodeId);
  if (it == incoming.constEnd()) return std::nullopt;
  for (const BlueprintConnection* c : *it) {
    if (c->flowKind != BlueprintFlowKind::data || !isIntentToIntent(*c)) continue;
    const BlueprintNodeSchemaPtr candidate = schemas.value(c->fromNodeId);
    if (!candidate) continue;
    if (isOrderLike(*candidate)) return c->fromNodeId;
    if (candidate->isRiskNode) {
      if (std::optional<QString> found = findLegacySourceOrderNodeId(incoming, c->fromNodeId, schemas, visited)) {
        return found;
      }
    }
  }
  return std::nullopt;
}

QString BlueprintCompilerService::normalizeLegacyInputPort(const QString& targetSchemaId, const QString& portKey) {
  if (targetSchemaId == u"chart.shapes") {
    if (portKey == u"condition") return QStringLiteral("series");
  } else if (targetSchemaId == u"logic.compare") {
    if (isOneOf(portKey, {u"a", u"compareValue1", u"value1"})) return QStringLiteral("left");
    if (isOneOf(portKey, {u"b", u"compareValue2", u"value2"})) return QStringLiteral("right");
  }
  return portKey;
}

bool BlueprintCompilerService::isLegacyChartVisualConnection(const BlueprintConnection& c,
                                                             const BlueprintNodeSchema& source,
                                                             const BlueprintNodeSchema& target) {
  if (source.category == BlueprintNodeCategory::chart && isOneOf(c.fromPortKey, {u"eventOut", u"uiOut"})) return true;
  if (target.category == BlueprintNodeCategory::chart && c.toPortKey == u"uiIn") return true;
  if (isOneOf(target.id, {u"chart.plotchar", u"chart.shapes", u"chart.plots", u"chart.text"}) &&
      c.toPortKey == u"eventIn") {
    return true;
  }
  return target.id == u"chart.text" && c.toPortKey == u"text";
}

bool BlueprintCompilerService::isLegacyRemovedChartParam(const QString& paramKey, const QString& schemaId) {
  if (schemaId == u"chart.plotchar") return isOneOf(paramKey, {u"char", u"textColor", u"size"});
  if (schemaId == u"chart.shapes") return isOneOf(paramKey, {u"text", u"textColor"});
  return false;
}

std::optional<QString> BlueprintCompilerService::normalizeLegacyChartMarkerLocationForSchema(const QString& schemaId,
                                                                                            const QString& paramKey,
                                                                                            const Value& value) {
  if (!isOneOf(schemaId, {u"chart.plotchar", u"chart.shapes"}) || paramKey != u"location" || value.isNull()) {
    return std::nullopt;
  }
  QString text = bpjson::textOf(value).trimmed().toLower();
  text.removeIf([](QChar ch) { return ch.isSpace(); });
  if (isOneOf(text, {u"top", u"up", u"above", u"abovebar", u"upper"})) return QStringLiteral("abovebar");
  if (isOneOf(text, {u"bottom", u"down", u"below", u"belowbar", u"lower"})) return QStringLiteral("belowbar");
  if (isOneOf(text, {u"absolute", u"value", u"price"})) return QStringLiteral("absolute");
  return std::nullopt;
}

std::optional<QString> BlueprintCompilerService::normalizeLegacyChartShapeForSchema(const QString& schemaId,
                                                                                   const QString& paramKey,
                                                                                   const Value& value) {
  if (schemaId != u"chart.shapes" || paramKey != u"shape" || value.isNull()) return std::nullopt;
  const QString text = bpjson::textOf(value).trimmed().toLower();
  if (text == u"flag") return QStringLiteral("flag_sharp");
  if (text == u"circle") return QStringLiteral("circle_sharp");
  if (text == u"square") return QStringLiteral("square_sharp");
  if (text == u"diamond") return QStringLiteral("favorite_sharp");
  if (isOneOf(text, {u"triangleup", u"arrowup", u"arrow_circle_up", u"arrow_circle_up_sharp", u"up", u"north"})) {
    return QStringLiteral("north_sharp");
  }
  if (isOneOf(text,
              {u"triangledown", u"arrowdown", u"arrow_circle_down", u"arrow_circle_down_sharp", u"down", u"south"})) {
    return QStringLiteral("south_sharp");
  }
  if (isOneOf(text, {u"labelup", u"labeldown"})) return QStringLiteral("label_sharp");
  if (isOneOf(text, {u"text", u"close"})) return QStringLiteral("close_sharp");
  if (isOneOf(text, {u"arrowdropup", u"arrowdrop_up"})) return QStringLiteral("arrow_drop_up_sharp");
  if (isOneOf(text, {u"arrowdropdown", u"arrowdrop_down"})) return QStringLiteral("arrow_drop_down_sharp");
  // The current names, in any letter case and with surrounding blanks.
  if (isOneOf(text, {u"north_sharp", u"close_sharp", u"add_sharp", u"arrow_drop_down_sharp", u"arrow_drop_up_sharp",
                     u"arrow_left_sharp", u"arrow_right_sharp", u"favorite_sharp", u"grade_sharp", u"label_sharp",
                     u"alarm_sharp", u"south_sharp"})) {
    return text;
  }
  return std::nullopt;
}

}  // namespace kw
