#pragma once

#include "blueprint_app/models/blueprint_graph_edit_command.h"

namespace kw {

// Sets the note of the nodes with the given id.
class BlueprintSetNodeNoteCommand final : public BlueprintGraphEditCommand {
 public:
  BlueprintSetNodeNoteCommand(QString nodeId, QString note, QString label = {});

  const QString& nodeId() const { return nodeId_; }
  const QString& note() const { return note_; }
  BlueprintDocumentPtr apply(const BlueprintDocumentPtr& document) const override;

 private:
  QString nodeId_;
  QString note_;
};

}  // namespace kw
