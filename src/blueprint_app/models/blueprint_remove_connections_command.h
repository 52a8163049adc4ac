/*
 * Declares an edit command that carries a set of connection ids; apply is const and takes one
 * document pointer to return another, so the command keeps its ids unchanged.
 */
#pragma once

#include "blueprint_app/models/blueprint_graph_edit_command.h"

#include <QSet>

namespace kw {

// Removes the connections with the given ids.
class BlueprintRemoveConnectionsCommand final : public BlueprintGraphEditCommand {
 public:
  explicit BlueprintRemoveConnectionsCommand(QSet<QString> connectionIds, QString label = {});

  const QSet<QString>& connectionIds() const { return connectionIds_; }
  BlueprintDocumentPtr apply(const BlueprintDocumentPtr& document) const override;

 private:
  QSet<QString> connectionIds_;
};

}  // namespace kw
