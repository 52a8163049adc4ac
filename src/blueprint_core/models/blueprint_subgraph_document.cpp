/*
 * Holds one graph layer as a value that does not change after it is built, and carries it to and
 * from JSON. The factory, the edited copy and the JSON reader all end in one make_shared of a
 * const object, so a change gives a new graph. Node and connection lists are moved in, while
 * metadata is deep-copied on its way in and again on its way out to JSON.
 */
#include "blueprint_core/models/blueprint_subgraph_document.h"

#include "blueprint_core/models/blueprint_graph_json.h"
#include "blueprint_core/models/blueprint_json_fields.h"

namespace kw {
namespace {

// Null, a list or a text becomes a new empty map without an error; fromJson() is stricter and
// throws.
Value ownMap(const Value& map) { return map.isMap() ? map.deepCopy() : Value::map(); }

}  // namespace

// Public only so that make_shared can reach it; the private Token keeps outside code from calling
// it. The metadata is stored as given, so the caller must pass its own copy.
BlueprintSubgraphDocument::BlueprintSubgraphDocument(Token, QString id, QString name, BlueprintGraphKind kind,
                                                     BlueprintNodeList nodes, BlueprintConnectionList connections,
                                                     Value metadata)
    : id_(std::move(id)),
      name_(std::move(name)),
      kind_(kind),
      nodes_(std::move(nodes)),
      connections_(std::move(connections)),
      metadata_(std::move(metadata)) {}

BlueprintSubgraphPtr BlueprintSubgraphDocument::create(QString id, QString name, BlueprintGraphKind kind,
                                                       BlueprintNodeList nodes, BlueprintConnectionList connections,
                                                       const Value& metadata) {
  return std::make_shared<const BlueprintSubgraphDocument>(Token{}, std::move(id), std::move(name), kind,
                                                           std::move(nodes), std::move(connections),
                                                           ownMap(metadata));
}

// An absent argument keeps the current value, and kept metadata is passed on without a deep copy.
// A present but null metadata gives an empty map.
BlueprintSubgraphPtr BlueprintSubgraphDocument::copyWith(BlueprintNodeList nodes,
                                                         std::optional<BlueprintConnectionList> connections,
                                                         std::optional<Value> metadata) const {
  return std::make_shared<const BlueprintSubgraphDocument>(
      Token{}, id_, name_, kind_, std::move(nodes), connections ? std::move(*connections) : connections_,
      metadata ? ownMap(*metadata) : metadata_);
}

Value BlueprintSubgraphDocument::toJson() const {
  return Value::object({{"id", id_},
                        {"name", name_},
                        {"kind", kw::name(kind_)},
                        {"nodes", bpjson::nodesToJson(nodes_)},
                        {"connections", bpjson::connectionsToJson(connections_)},
                        {"metadata", metadata_.deepCopy()}});
}

BlueprintSubgraphPtr BlueprintSubgraphDocument::fromJson(const Value& object) {
  constexpr const char* kWhere = "blueprint graph";
  BlueprintNodeList nodes = bpjson::readNodes(object, kWhere);
  BlueprintConnectionList connections = bpjson::readConnections(object, kWhere);
  Value metadata = bpjson::readMapCopy(object, QStringLiteral("metadata"), kWhere);
  // The kind has a single member: every value reads as main.
  return std::make_shared<const BlueprintSubgraphDocument>(
      Token{}, bpjson::readText(object, QStringLiteral("id")),
      bpjson::readText(object, QStringLiteral("name"), QStringLiteral("未命名图")), BlueprintGraphKind::main,
      std::move(nodes), std::move(connections), std::move(metadata));
}

}  // namespace kw
