#pragma once

#include "blueprint_core/models/blueprint_connection.h"
#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "blueprint_core/models/blueprint_subgraph_document.h"
#include "blueprint_core/services/blueprint_compile_result.h"
#include "foundation/value.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

class BlueprintNodeCatalog;
class BlueprintNodeInstance;

// Checks a blueprint document against the node catalog and, when it finds no
// error, builds the compiled plan the runtime executes. Every check runs on
// every document, so that the editor can show all problems at once; a
// problem is an issue with a translated message, never a thrown error.
//
// Holds only the catalog; compile() leaves document and catalog unchanged.
// Every owner builds its own instance on the thread that owns the catalog.
// compile() is virtual so that tests of its callers can give a fixed answer.
class BlueprintCompilerService {
 public:
  using Issues = std::vector<BlueprintCompileIssue>;
  // Node id to schema, for the legacy rewrites.
  using SchemaTable = QHash<QString, BlueprintNodeSchemaPtr>;

  static constexpr int kMaxNodes = 300;
  static constexpr int kMaxConnections = 800;

  explicit BlueprintCompilerService(BlueprintNodeCatalog& catalog);
  virtual ~BlueprintCompilerService() = default;

  // The plan refers to the given document (not copied); the caller owns the
  // result. The document must not be null.
  virtual BlueprintCompileResult compile(const BlueprintDocumentPtr& document);

  // --- single checks, as compile() runs them ---

  // Layer ids unique, the entry id among them, exactly one main layer. A
  // document always has one main layer, so compile() never reports these
  // for a document built by the model; the check stands for layer lists
  // read from elsewhere.
  static void validateGraphLayers(const BlueprintSubgraphList& layers, const QString& entryGraphId, Issues& issues);
  // Unknown keys, type and range of one node's parameters; `connections` is
  // the document's list as stored.
  static void validateNodeParams(const BlueprintConnectionList& connections, Issues& issues,
                                 const BlueprintNodeInstance& node, const BlueprintNodeSchema& schema);
  // Whether a data wire may carry an output of type `source` into an input
  // of type `target` (not symmetric).
  static bool isValueTypeCompatible(BlueprintValueType source, BlueprintValueType target);

  // The project-parameter entries of a metadata map: "customParameters",
  // else "parameterSchema"; maps naming a node and a key, first of each,
  // with "id", "nodeId" and "paramKey" set.
  static ValueList projectCustomParameterMaps(const Value& metadata);

  // --- legacy wiring and values (shared with the runtime's graph preparation) ---

  // Order "intent" -> risk "intent" wires (and chains of risk nodes) become
  // risk "intent" -> order "riskInputs" wires keeping their ids; repeated
  // wires (same kind, ends and ports) are dropped, the first one stays.
  // Applying it to its own result changes nothing.
  static BlueprintConnectionList normalizeLegacyOrderRiskConnections(const BlueprintConnectionList& connections,
                                                                     const SchemaTable& schemas);
  // The input key to look a stored target port key up by.
  static QString normalizeLegacyInputPort(const QString& targetSchemaId, const QString& portKey);
  // A wire of an older chart model that is ignored with a warning instead of
  // failing; tested with the target port key as stored.
  static bool isLegacyChartVisualConnection(const BlueprintConnection& connection, const BlueprintNodeSchema& source,
                                            const BlueprintNodeSchema& target);
  static bool isLegacyRemovedChartParam(const QString& paramKey, const QString& schemaId);
  // The current option a legacy marker location or shape name stands for;
  // nothing when the value is not one (or the node or key does not apply).
  static std::optional<QString> normalizeLegacyChartMarkerLocationForSchema(const QString& schemaId,
                                                                           const QString& paramKey,
                                                                           const Value& value);
  static std::optional<QString> normalizeLegacyChartShapeForSchema(const QString& schemaId, const QString& paramKey,
                                                                  const Value& value);

 protected:
  // Over this thread's catalog: for stand-ins that answer on their own.
  BlueprintCompilerService();

 private:
  static std::optional<BlueprintConnection> normalizeLegacyOrderRiskEdge(
      const BlueprintConnection& connection, const BlueprintNodeSchema& source,
      const QHash<QString, std::vector<const BlueprintConnection*>>& incoming, const SchemaTable& schemas,
      const BlueprintNodeSchema& target);
  static std::optional<QString> findLegacySourceOrderNodeId(
      const QHash<QString, std::vector<const BlueprintConnection*>>& incoming, const QString& riskNodeId,
      const SchemaTable& schemas, QSet<QString>& visited);

  BlueprintNodeCatalog& catalog_;
};

}  // namespace kw
