#pragma once

#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/models/blueprint_enums.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_node_schema.h"

#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kw {

// Everything a port check reads besides the document.
struct BlueprintPortCheck {
  BlueprintFlowKind flowKind;
  QString sourceNodeId;
  QString sourcePortKey;
  QString targetNodeId;
  QString targetPortKey;
  BlueprintValueType sourceValueType;
  QString ignoreConnectionId;

  bool operator==(const BlueprintPortCheck&) const = default;
};

// The nodes of one document by id and its wires by their input end, so the
// port checks that a pointer move asks for every card are look-ups, never
// walks over the nodes, the wires or the catalog; and the answers already
// given on that document, since the next move asks again.
class BlueprintConnectionIndex {
 public:
  // Indexes the document unless that very document is indexed; the
  // catalog's schemas are read by id from its list of the time.
  void refresh(const BlueprintDocumentPtr& document, BlueprintNodeCatalog& catalog);
  // The first node with the id, as a walk over the nodes finds it.
  BlueprintNodePtr node(const QString& nodeId) const;
  // The wires that end at the input port, in document order.
  const std::vector<const BlueprintConnection*>& into(const QString& nodeId, const QString& portKey) const;
  // The node's schema as first read on this document: its ports follow the
  // document alone, whatever the language of the titles.
  BlueprintNodeSchemaPtr schemaOf(const QString& nodeId) const;

  std::optional<bool> knownAnswer(const BlueprintPortCheck& check) const;
  void rememberAnswer(const BlueprintPortCheck& check, bool answer) const;

 private:
  // Held so the wire pointers stay valid (documents never change).
  BlueprintDocumentPtr document_;
  BlueprintNodeCatalog* catalog_ = nullptr;
  // The catalog's list the table by id was made from: a language switch
  // brings a new list.
  BlueprintNodeCatalog::SchemaListPtr catalogList_;
  QHash<QString, BlueprintNodeSchemaPtr> catalogById_;
  QHash<QString, BlueprintNodePtr> nodes_;
  QHash<std::pair<QString, QString>, std::vector<const BlueprintConnection*>> byInput_;
  // One end of a checked wire, with the kind and type the wire carries.
  struct End {
    QString nodeId;
    QString portKey;
    BlueprintFlowKind flowKind;
    BlueprintValueType valueType;
    bool operator==(const End&) const = default;
  };
  friend size_t qHash(const End& end, size_t seed) { return qHashMulti(seed, end.nodeId, end.portKey); }
  // The answers of one gesture: its fixed end with the wire it moves, and
  // each answer by the other end. Every pointer move asks of every card
  // against the same fixed end again; another gesture starts them over.
  struct Answers {
    std::optional<std::pair<End, QString>> fixed;
    QHash<End, bool> byOtherEnd;
    bool isFixed(const QString& nodeId, const QString& portKey, const BlueprintPortCheck& check) const {
      return fixed && fixed->first.flowKind == check.flowKind && fixed->first.valueType == check.sourceValueType &&
             fixed->first.nodeId == nodeId && fixed->first.portKey == portKey && fixed->second == check.ignoreConnectionId;
    }
  };
  static End sourceOf(const BlueprintPortCheck& check);
  static End targetOf(const BlueprintPortCheck& check);
  mutable Answers bySource_;  // a wire drawn from an output, answered by input
  mutable Answers byTarget_;  // a wire drawn from an input, answered by output
  mutable QHash<QString, BlueprintNodeSchemaPtr> schemas_;
};

}  // namespace kw
