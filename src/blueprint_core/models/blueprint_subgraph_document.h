#pragma once

#include "blueprint_core/models/blueprint_connection.h"
#include "blueprint_core/models/blueprint_enums.h"
#include "blueprint_core/models/blueprint_node_instance.h"
#include "foundation/value.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kw {

class BlueprintSubgraphDocument;
using BlueprintSubgraphPtr = std::shared_ptr<const BlueprintSubgraphDocument>;
using BlueprintSubgraphList = std::vector<BlueprintSubgraphPtr>;

// One graph layer of a document. A document holds exactly one, its main
// graph, which mirrors the document's own nodes and connections.
class BlueprintSubgraphDocument {
  struct Token {};

 public:
  // `metadata` is copied (null gives an empty map).
  static BlueprintSubgraphPtr create(QString id, QString name, BlueprintGraphKind kind, BlueprintNodeList nodes,
                                     BlueprintConnectionList connections, const Value& metadata = {});

  BlueprintSubgraphDocument(Token, QString id, QString name, BlueprintGraphKind kind, BlueprintNodeList nodes,
                            BlueprintConnectionList connections, Value metadata);

  const QString& id() const { return id_; }
  const QString& name() const { return name_; }
  BlueprintGraphKind kind() const { return kind_; }
  const BlueprintNodeList& nodes() const { return nodes_; }
  const BlueprintConnectionList& connections() const { return connections_; }
  // Shared with this graph, which never changes it: copy before editing.
  const Value& metadata() const { return metadata_; }

  // Keeps id, name and kind.
  BlueprintSubgraphPtr copyWith(BlueprintNodeList nodes, std::optional<BlueprintConnectionList> connections = {},
                                std::optional<Value> metadata = {}) const;

  // {"id", "name", "kind", "nodes", "connections", "metadata"}.
  Value toJson() const;
  // Throws kw::Error when "nodes" or "connections" is not a list, "metadata"
  // is not an object, or a node fails to read. Nodes are read as they stand.
  static BlueprintSubgraphPtr fromJson(const Value& object);

 private:
  QString id_;
  QString name_;
  BlueprintGraphKind kind_;
  BlueprintNodeList nodes_;
  BlueprintConnectionList connections_;
  Value metadata_;
};

}  // namespace kw
