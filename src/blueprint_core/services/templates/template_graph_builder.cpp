/*
 * Assembles template blueprint documents in memory. A template fills a TemplateGraphBuilder with
 * nodes and wires, describes its exposed parameters with gridTemplateParameter, and passes those
 * entries to setTemplateMetadata inside its spec. templateDocument then joins the builder's lists
 * and the finished metadata into one document. The builder must therefore be complete before
 * templateDocument reads it, and the order of the calls on it decides both the order of the lists
 * and the ids of the wires.
 */
#include "blueprint_core/services/templates/template_graph_builder.h"

#include "blueprint_core/models/blueprint_json_fields.h"

namespace kw::detail {

void TemplateGraphBuilder::addNode(const QString& id, const QString& schemaId, QPointF position, const QString& note,
                                   const Value& params) {
  nodes_.push_back(BlueprintNodeInstance::create(id, schemaId, position, note, params));
}

void TemplateGraphBuilder::connectData(const QString& fromNodeId, const QString& fromPortKey, const QString& toNodeId,
                                       const QString& toPortKey) {
  addConnection(BlueprintFlowKind::data, fromNodeId, fromPortKey, toNodeId, toPortKey);
}

void TemplateGraphBuilder::connectEvent(const QString& fromNodeId, const QString& fromPortKey,
                                        const QString& toNodeId) {
  addConnection(BlueprintFlowKind::event, fromNodeId, fromPortKey, toNodeId, QStringLiteral("eventIn"));
}

void TemplateGraphBuilder::addConnection(BlueprintFlowKind flowKind, const QString& fromNodeId,
                                         const QString& fromPortKey, const QString& toNodeId,
                                         const QString& toPortKey) {
  // The counter is read and then raised, and both flow kinds share it: data, event, data gives
  // "e_1", "e_2", "e_3". Inserting a wire in the middle of a template therefore renumbers every
  // wire added after it.
  const QString id = QStringLiteral("e_") + QString::number(nextConnectionNumber_++);
  connections_.push_back({id, fromNodeId, fromPortKey, toNodeId, toPortKey, flowKind});
}

Value gridTemplateParameter(const TemplateParameterSpec& spec) {
  // For node "n1" and parameter "period" the id is "n1::period", so it is unique within a template
  // as long as no node parameter is exposed twice. "value" and "defaultValue" both start from the
  // spec's default.
  Value entry = Value::object({
      {"id", spec.nodeId + QStringLiteral("::") + spec.paramKey},
      {"label", spec.label},
      {"type", spec.type},
      {"value", spec.value},
      {"defaultValue", spec.value},
      {"description", spec.description},
      {"options", bpjson::textListValue(spec.options)},
  });
  // An absent bound leaves its key out of the map instead of storing a null, so a reader has to
  // test for the key.
  if (spec.min) entry.insert(QStringLiteral("min"), *spec.min);
  if (spec.max) entry.insert(QStringLiteral("max"), *spec.max);
  // The mapping ties the entry back to the node parameter it drives. The same four values are
  // inserted again below at the top level, so a change to one place has to be made in the other
  // too.
  entry.insert(QStringLiteral("mapping"), Value::object({{"nodeId", spec.nodeId},
                                                         {"nodeSchemaId", spec.nodeSchemaId},
                                                         {"nodeName", spec.nodeName},
                                                         {"paramKey", spec.paramKey}}));
  entry.insert(QStringLiteral("nodeId"), spec.nodeId);
  entry.insert(QStringLiteral("nodeSchemaId"), spec.nodeSchemaId);
  entry.insert(QStringLiteral("nodeName"), spec.nodeName);
  entry.insert(QStringLiteral("paramKey"), spec.paramKey);
  return entry;
}

namespace {

// A separate copy of every entry, so that the two lists never share a map.
Value copiedEntries(const ValueList& entries) {
  Value out = Value::list();
  for (const Value& entry : entries) out.append(entry.deepCopy());
  return out;
}

}  // namespace

void setTemplateMetadata(Value& metadata, const TemplateMetadataSpec& spec) {
  QString sourceFile = spec.templateId;
  // Only a leading "tpl_" is swapped, and the 4 is the length of that prefix: "tpl_grid" becomes
  // "built_in_grid", while an id without the prefix is used unchanged.
  if (sourceFile.startsWith(QLatin1String("tpl_"))) sourceFile.replace(0, 4, QStringLiteral("built_in_"));

  metadata.insert(QStringLiteral("runtimeMode"), QStringLiteral("backtest"));
  metadata.insert(QStringLiteral("author"), QStringLiteral("Kwelt"));
  metadata.insert(QStringLiteral("description"), spec.description);
  metadata.insert(QStringLiteral("sourceFile"), sourceFile);
  metadata.insert(QStringLiteral("marketType"), QStringLiteral("futures"));
  metadata.insert(QStringLiteral("contractMode"), QStringLiteral("USDT"));
  metadata.insert(QStringLiteral("mode"), QStringLiteral("USDT"));
  // With withSymbol false nothing is written, so a symbol already in the metadata stays as it was.
  // "defaultSymbols" below is set in either case.
  if (spec.withSymbol) metadata.insert(QStringLiteral("symbol"), QStringLiteral("BTCUSDT"));
  metadata.insert(QStringLiteral("interval"), QStringLiteral("15m"));
  metadata.insert(QStringLiteral("initialCapital"), 10000.0);
  metadata.insert(QStringLiteral("makerFeeBps"), 2.0);
  metadata.insert(QStringLiteral("takerFeeBps"), 5.0);
  metadata.insert(QStringLiteral("defaultSymbols"), Value(ValueList{QStringLiteral("BTCUSDT")}));
  // Both keys get the same entries but their own deep copies, so editing a value in one list
  // leaves the other as it was. With no parameters neither key is touched.
  if (!spec.parameters.empty()) {
    metadata.insert(QStringLiteral("customParameters"), copiedEntries(spec.parameters));
    metadata.insert(QStringLiteral("parameterSchema"), copiedEntries(spec.parameters));
  }
  // Unlike the parameter lists, the groups are written even when there are none, as an empty list.
  Value groups = Value::list();
  for (const BlueprintCanvasGroup& group : spec.canvasGroups) groups.append(group.toJson());
  metadata.insert(QStringLiteral("canvasGroups"), groups);
  // Repeats the market, interval, capital and fee values set above at the top level, so the two
  // sets must be changed together. Slippage is given only here.
  metadata.insert(QStringLiteral("execution"), Value::object({{"marketType", "futures"},
                                                              {"contractMode", "USDT"},
                                                              {"mode", "USDT"},
                                                              {"interval", "15m"},
                                                              {"initialCapital", 10000.0},
                                                              {"makerFeeBps", 2.0},
                                                              {"takerFeeBps", 5.0},
                                                              {"slippageBps", 3.0}}));
  metadata.insert(QStringLiteral("unsupportedFeatures"), bpjson::textListValue(spec.unsupportedFeatures));
}

BlueprintDocumentPtr templateDocument(qint64 buildMs, const QString& name, const TemplateGraphBuilder& builder,
                                      Value metadata) {
  // The build time serves as both id and update time: 1700000000000 gives "bp_1700000000000". Two
  // documents built with the same buildMs get the same id, so callers that need distinct ids must
  // pass distinct times.
  return BlueprintDocument::create({
      .id = QStringLiteral("bp_") + QString::number(buildMs),
      .name = name,
      .version = QStringLiteral("0.1.0"),
      .updatedAtMs = buildMs,
      .nodes = builder.nodes(),
      .connections = builder.connections(),
      .metadata = std::move(metadata),
  });
}

}  // namespace kw::detail
