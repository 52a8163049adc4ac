#pragma once

#include "blueprint_core/models/blueprint_connection.h"
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_subgraph_document.h"
#include "foundation/value.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace kw {

class BlueprintDocument;
using BlueprintDocumentPtr = std::shared_ptr<const BlueprintDocument>;

// A strategy document: node instances, the wires between their ports and
// free-form metadata. Immutable and shared; a change makes a new document
// through copyWith (the edit commands do this), and "unchanged" means the
// very same object.
//
// The document-level nodes and connections are the authoritative graph; the
// single main graph in graphs() mirrors them. Graphs of a file other than the
// main one, and document-level connections that reading had to set aside for
// a graph's own, are kept as the JSON they were read from and written back
// unchanged, so that saving a document never loses them.
class BlueprintDocument {
  struct Token {};

 public:
  struct Fields {
    QString id{};
    QString name{};
    QString version{};
    qint64 updatedAtMs = 0;
    BlueprintNodeList nodes{};
    BlueprintConnectionList connections{};
    Value metadata{};  // copied; null gives an empty map
    std::optional<QString> entryGraphId{};  // trimmed; empty or absent gives "graph_main"
    BlueprintSubgraphList graphs{};         // only the entry graph's metadata is kept
    Value keptGraphs{};            // list of graph JSON objects written after the main graph
    Value replacedConnections{};  // list of connection JSON objects set aside by reading
  };

  struct Changes {
    std::optional<QString> id{};
    std::optional<QString> name{};
    std::optional<QString> version{};
    std::optional<qint64> updatedAtMs{};
    std::optional<BlueprintNodeList> nodes{};
    std::optional<BlueprintConnectionList> connections{};
    std::optional<Value> metadata{};
    std::optional<BlueprintSubgraphList> graphs{};
  };

  static inline const QString kDefaultEntryGraphId = QStringLiteral("graph_main");

  static BlueprintDocumentPtr create(Fields fields);

  BlueprintDocument(Token, Fields fields);

  const QString& id() const { return id_; }
  const QString& name() const { return name_; }
  const QString& version() const { return version_; }
  qint64 updatedAtMs() const { return updatedAtMs_; }
  const BlueprintNodeList& nodes() const { return nodes_; }
  const BlueprintConnectionList& connections() const { return connections_; }
  // Shared with this document, which never changes it: copy before editing.
  const Value& metadata() const { return metadata_; }
  const QString& entryGraphId() const { return entryGraphId_; }
  // Always exactly one graph, the main one.
  const BlueprintSubgraphList& graphs() const { return graphs_; }
  const BlueprintSubgraphPtr& entryGraph() const { return graphs_.front(); }
  // Opaque JSON carried through from the file (lists, possibly empty).
  const Value& keptGraphs() const { return keptGraphs_; }
  const Value& replacedConnections() const { return replacedConnections_; }

  // Fields not given are taken from this document; the entry graph id and
  // the kept JSON always are. The main graph follows the new name and lists.
  BlueprintDocumentPtr copyWith(const Changes& changes) const;

  // The document object with every key, in the fixed order; the kept graphs
  // follow the main graph in "graphs", and "replacedConnections" is written
  // last, only when there are any.
  Value toJson() const;
  // Compact JSON text of toJson().
  QByteArray encode() const;

  // Lenient reading: defaults for missing values, the legacy chart migration
  // on the document-level lists. Throws kw::Error, building nothing, when
  // the value is not an object or a container or number member has the
  // wrong kind.
  static BlueprintDocumentPtr fromJson(const Value& object);
  // What fromJson(toJson()) gives, with no JSON between: new nodes, every
  // map and list taken by deepCopy(), made a document as reading makes one
  // (fromTaken), and a kept graph that reading rejects throwing as it would.
  BlueprintDocumentPtr copyForWorker() const;

 private:
  struct Taken;
  // What reading makes of the members it took, from JSON or from another
  // document (copyForWorker), and of the document-level lists: the legacy
  // chart migration on the lists, the version normalized, every graph but
  // the main one kept as the object it was read from, the main graph's
  // metadata that of the first graph of the entry id.
  static BlueprintDocumentPtr fromTaken(Taken taken, const BlueprintNodeList& nodes,
                                        const BlueprintConnectionList& connections);

  QString id_;
  QString name_;
  QString version_;
  qint64 updatedAtMs_ = 0;
  BlueprintNodeList nodes_;
  BlueprintConnectionList connections_;
  Value metadata_;
  QString entryGraphId_;
  BlueprintSubgraphList graphs_;
  Value keptGraphs_;
  Value replacedConnections_;
};

}  // namespace kw
