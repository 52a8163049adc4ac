#pragma once

#include "blueprint_core/models/blueprint_document.h"

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace kw {

// The wires of one document by their input end, so the port checks that a
// pointer move asks for every card look at a port's own wires only.
class BlueprintConnectionIndex {
 public:
  // Indexes the document's wires unless that very document is indexed.
  void refresh(const BlueprintDocumentPtr& document);
  // The wires that end at the input port, in document order.
  const std::vector<const BlueprintConnection*>& into(const QString& nodeId, const QString& portKey) const;

 private:
  // Held so the wire pointers stay valid (documents never change).
  BlueprintDocumentPtr document_;
  QHash<std::pair<QString, QString>, std::vector<const BlueprintConnection*>> byInput_;
};

}  // namespace kw
