#pragma once

#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/models/blueprint_enums.h"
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
size_t qHash(const BlueprintPortCheck& check, size_t seed = 0);

// The wires of one document by their input end, so the port checks that a
// pointer move asks for every card look at a port's own wires only; and the
// answers already given on that document, since the next move asks again.
class BlueprintConnectionIndex {
 public:
  // Indexes the document's wires unless that very document is indexed.
  void refresh(const BlueprintDocumentPtr& document);
  // The wires that end at the input port, in document order.
  const std::vector<const BlueprintConnection*>& into(const QString& nodeId, const QString& portKey) const;

  // The node's schema as first read on this document (`read` gives it):
  // its ports follow the document alone.
  template <typename Read>
  BlueprintNodeSchemaPtr schemaOf(const QString& nodeId, Read read) const {
    const auto found = schemas_.constFind(nodeId);
    return found != schemas_.cend() ? *found : *schemas_.insert(nodeId, read());
  }

  std::optional<bool> knownAnswer(const BlueprintPortCheck& check) const;
  void rememberAnswer(const BlueprintPortCheck& check, bool answer) const;

 private:
  // Held so the wire pointers stay valid (documents never change).
  BlueprintDocumentPtr document_;
  QHash<std::pair<QString, QString>, std::vector<const BlueprintConnection*>> byInput_;
  mutable QHash<BlueprintPortCheck, bool> answers_;
  mutable QHash<QString, BlueprintNodeSchemaPtr> schemas_;
};

}  // namespace kw
