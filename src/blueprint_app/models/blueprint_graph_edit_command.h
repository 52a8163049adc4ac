#pragma once

#include "blueprint_core/models/blueprint_document.h"

#include <QString>

#include <memory>

namespace kw {

// An edit of a blueprint document as a value: applied to a document it gives
// the next one. apply never changes the given document; when nothing would
// change it gives back that very object, otherwise a new document stamped
// with the current time. Identity of the result is the only signal of change.
class BlueprintGraphEditCommand {
 public:
  explicit BlueprintGraphEditCommand(QString label) : label_(std::move(label)) {}
  virtual ~BlueprintGraphEditCommand() = default;

  virtual BlueprintDocumentPtr apply(const BlueprintDocumentPtr& document) const = 0;

  // Display text given by the caller; commands never read it.
  const QString& label() const { return label_; }

 private:
  QString label_;
};

using BlueprintGraphEditCommandPtr = std::shared_ptr<const BlueprintGraphEditCommand>;

}  // namespace kw
