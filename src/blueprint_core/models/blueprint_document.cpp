#include "blueprint_core/models/blueprint_document.h"

#include "blueprint_core/models/blueprint_graph_json.h"
#include "blueprint_core/models/blueprint_json_fields.h"
#include "blueprint_core/models/blueprint_legacy_chart_migration.h"
#include "blueprint_core/models/blueprint_sem_ver.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"

namespace kw {
namespace {

constexpr const char* kWhere = "blueprint document";

QString normalizeEntryGraphId(const std::optional<QString>& given) {
  const QString trimmed = given.value_or(QString()).trimmed();
  return trimmed.isEmpty() ? BlueprintDocument::kDefaultEntryGraphId : trimmed;
}

// The single main graph: the document's lists under the entry id and name,
// with the metadata of the first given graph of that id.
BlueprintSubgraphList normalizeGraphs(const BlueprintConnectionList& connections, const QString& entryId,
                                      const QString& name, const BlueprintSubgraphList& given,
                                      const BlueprintNodeList& nodes) {
  Value metadata = Value::map();
  for (const BlueprintSubgraphPtr& graph : given) {
    if (graph->id() == entryId) {
      metadata = graph->metadata();  // immutable in its graph: safe to share
      break;
    }
  }
  return {BlueprintSubgraphDocument::create(entryId, name, BlueprintGraphKind::main, nodes, connections,
                                            metadata)};
}

Value ownList(const Value& list) { return list.isList() ? list.deepCopy() : Value::list(); }

// The object entries of a raw list member, for comparing what reading set
// aside with what took its place.
ValueList objectEntries(const Value& object, const QString& key) {
  ValueList out;
  const Value list = object.value(key);  // const: the mutable asList() would make a list
  for (const Value& entry : list.asList()) {
    if (entry.isMap()) out.push_back(entry);
  }
  return out;
}

// Each object entry of a list of graphs read as a graph, beside the object
// it was read from; other entries are skipped. A graph that fails to read
// fails the document.
void readGraphs(const ValueList& list, BlueprintSubgraphList& graphs, ValueList& raw) {
  for (const Value& entry : list) {
    if (!entry.isMap()) continue;
    graphs.push_back(BlueprintSubgraphDocument::fromJson(entry));
    raw.push_back(entry);
  }
}

}  // namespace

// A document's members as reading takes them, but for its lists, before it
// makes them a document (fromTaken).
struct BlueprintDocument::Taken {
  QString id;
  QString name;
  Value version;  // as given
  qint64 updatedAtMs = 0;
  Value metadata;                // a map of its own
  QString entryGraphId;          // as given
  BlueprintSubgraphList graphs;  // read by readGraphs
  ValueList rawGraphs;           // the object each of graphs was read from
  Value replacedConnections;     // a list of its own
};

BlueprintDocument::BlueprintDocument(Token, Fields f)
    : id_(std::move(f.id)),
      name_(std::move(f.name)),
      version_(std::move(f.version)),
      updatedAtMs_(f.updatedAtMs),
      nodes_(std::move(f.nodes)),
      connections_(std::move(f.connections)),
      metadata_(f.metadata.isMap() ? std::move(f.metadata) : Value::map()),
      entryGraphId_(normalizeEntryGraphId(f.entryGraphId)),
      keptGraphs_(f.keptGraphs.isList() ? std::move(f.keptGraphs) : Value::list()),
      replacedConnections_(f.replacedConnections.isList() ? std::move(f.replacedConnections) : Value::list()) {
  graphs_ = normalizeGraphs(connections_, entryGraphId_, name_, f.graphs, nodes_);
}

BlueprintDocumentPtr BlueprintDocument::create(Fields fields) {
  fields.metadata = fields.metadata.isMap() ? fields.metadata.deepCopy() : Value::map();
  fields.keptGraphs = ownList(fields.keptGraphs);
  fields.replacedConnections = ownList(fields.replacedConnections);
  return std::make_shared<const BlueprintDocument>(Token{}, std::move(fields));
}

BlueprintDocumentPtr BlueprintDocument::copyWith(const Changes& c) const {
  Fields f{
      .id = c.id.value_or(id_),
      .name = c.name.value_or(name_),
      .version = c.version.value_or(version_),
      .updatedAtMs = c.updatedAtMs.value_or(updatedAtMs_),
      .nodes = c.nodes.value_or(nodes_),
      .connections = c.connections.value_or(connections_),
      // This document never changes its own maps, so untouched ones are shared.
      .metadata = c.metadata ? (c.metadata->isMap() ? c.metadata->deepCopy() : Value::map()) : metadata_,
      .entryGraphId = entryGraphId_,
      .graphs = c.graphs.value_or(graphs_),
      .keptGraphs = keptGraphs_,
      .replacedConnections = replacedConnections_,
  };
  return std::make_shared<const BlueprintDocument>(Token{}, std::move(f));
}

Value BlueprintDocument::toJson() const {
  ValueList graphs;
  graphs.reserve(1 + static_cast<size_t>(keptGraphs_.size()));
  graphs.push_back(entryGraph()->toJson());
  for (const Value& kept : keptGraphs_.asList()) graphs.push_back(kept.deepCopy());

  Value out = Value::object({{"id", id_},
                             {"name", name_},
                             {"version", version_},
                             {"updatedAtMs", updatedAtMs_},
                             {"nodes", bpjson::nodesToJson(nodes_)},
                             {"connections", bpjson::connectionsToJson(connections_)},
                             {"metadata", metadata_.deepCopy()},
                             {"entryGraphId", entryGraphId_},
                             {"graphs", Value(std::move(graphs))}});
  if (replacedConnections_.size() > 0) {
    out.insert(QStringLiteral("replacedConnections"), replacedConnections_.deepCopy());
  }
  return out;
}

BlueprintDocumentPtr BlueprintDocument::copyForWorker() const {
  // The members as reading takes them from toJson(): new nodes, values of
  // its own (deepCopy(), which under copy-on-write shares until either side
  // writes), the main graph first and the kept graphs after it. The
  // document's own lists are never only inside "graphs" (its main graph
  // mirrors them), so reading takes them as they stand.
  Taken taken{
      .id = id_,
      .name = name_,
      .version = Value(version_),
      .updatedAtMs = updatedAtMs_,
      .metadata = metadata_.deepCopy(),
      .entryGraphId = entryGraphId_,
      .graphs = {entryGraph()->copyWith({}, BlueprintConnectionList{}, entryGraph()->metadata())},
      .rawGraphs = {Value()},  // never kept: the main graph's
      .replacedConnections = replacedConnections_.deepCopy(),
  };
  readGraphs(keptGraphs_.asList(), taken.graphs, taken.rawGraphs);
  BlueprintNodeList nodes;
  nodes.reserve(nodes_.size());
  for (const BlueprintNodePtr& node : nodes_) {
    nodes.push_back(
        BlueprintNodeInstance::create(node->id(), node->schemaId(), node->position(), node->note(), node->params()));
  }
  return fromTaken(std::move(taken), nodes, connections_);
}

QByteArray BlueprintDocument::encode() const { return json::write(toJson()); }

BlueprintDocumentPtr BlueprintDocument::fromJson(const Value& object) {
  if (!object.isMap()) throw Error(QStringLiteral("blueprint document: not an object"));
  // 1-2: the lists, the raw entry id and the graphs, each graph with the raw
  // object it came from.
  Taken taken;
  BlueprintNodeList nodes = bpjson::readNodes(object, kWhere);
  BlueprintConnectionList connections = bpjson::readConnections(object, kWhere);
  if (const ValueList* list = bpjson::readList(object, QStringLiteral("graphs"), kWhere))
    readGraphs(*list, taken.graphs, taken.rawGraphs);
  Value entryRaw = object.value(QStringLiteral("entryGraphId"));
  if (entryRaw.isNull()) entryRaw = object.value(QStringLiteral("mainGraphId"));
  taken.entryGraphId = entryRaw.isNull() ? kDefaultEntryGraphId : bpjson::textOf(entryRaw);

  // Set aside by an earlier read; anything but a list is an unknown key.
  const Value earlier = object.value(QStringLiteral("replacedConnections"));
  taken.replacedConnections = earlier.isList() ? earlier.deepCopy() : Value::list();

  // 3: a file may hold its graph only inside "graphs".
  const BlueprintSubgraphList& graphs = taken.graphs;
  if (nodes.empty() && !graphs.empty()) {
    size_t chosen = 0;
    for (size_t i = 0; i < graphs.size(); ++i) {
      if (graphs[i]->id() == taken.entryGraphId) {
        chosen = i;
        break;
      }
    }
    // The graph's wires take the place of the document-level ones; keep
    // those that differ instead of dropping them.
    const ValueList documentWires = objectEntries(object, QStringLiteral("connections"));
    if (!documentWires.empty() &&
        documentWires != objectEntries(taken.rawGraphs[chosen], QStringLiteral("connections"))) {
      for (const Value& wire : documentWires) taken.replacedConnections.append(wire.deepCopy());
    }
    nodes = graphs[chosen]->nodes();
    connections = graphs[chosen]->connections();
  }

  const std::optional<qint64> updatedAt = bpjson::readTruncatedInt(object, QStringLiteral("updatedAtMs"), kWhere);
  taken.updatedAtMs = updatedAt ? *updatedAt : clock().nowMs();
  taken.metadata = bpjson::readMapCopy(object, QStringLiteral("metadata"), kWhere);
  taken.id = bpjson::readText(object, QStringLiteral("id"));
  taken.name = bpjson::readText(object, QStringLiteral("name"), QStringLiteral("未命名蓝图"));
  taken.version = object.value(QStringLiteral("version"));
  return fromTaken(std::move(taken), nodes, connections);
}

BlueprintDocumentPtr BlueprintDocument::fromTaken(Taken taken, const BlueprintNodeList& nodes,
                                                  const BlueprintConnectionList& connections) {
  // 4: only the document-level lists are migrated.
  BlueprintLegacyChartMigration::Result migrated = BlueprintLegacyChartMigration::migrate(nodes, connections);

  // 5: every graph other than the one the main graph takes its metadata
  // from is kept as it was read.
  const QString entryId = normalizeEntryGraphId(taken.entryGraphId);
  Value kept = Value::list();
  bool mainFound = false;
  for (size_t i = 0; i < taken.graphs.size(); ++i) {
    if (!mainFound && taken.graphs[i]->id() == entryId) {
      mainFound = true;
      continue;
    }
    kept.append(taken.rawGraphs[i].deepCopy());
  }

  Fields f{
      .id = std::move(taken.id),
      .name = std::move(taken.name),
      .version = BlueprintSemVer::normalize(taken.version),
      .updatedAtMs = taken.updatedAtMs,
      .nodes = std::move(migrated.nodes),
      .connections = std::move(migrated.connections),
      .metadata = std::move(taken.metadata),
      .entryGraphId = std::move(taken.entryGraphId),
      .graphs = std::move(taken.graphs),
      .keptGraphs = std::move(kept),
      .replacedConnections = std::move(taken.replacedConnections),
  };
  return std::make_shared<const BlueprintDocument>(Token{}, std::move(f));
}

}  // namespace kw
