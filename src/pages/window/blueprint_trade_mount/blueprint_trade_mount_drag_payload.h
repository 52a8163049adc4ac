#pragma once

#include "blueprint_core/models/blueprint_document.h"

#include <QString>

#include <memory>
#include <optional>

class QMimeData;

namespace kw {

// What a blueprint dragged from the resource tree carries: its id. A chart's
// mount drop target accepts it.
struct BlueprintTradeMountDragPayload {
  static inline const QString kMimeType = QStringLiteral("application/x-kwelt-blueprint-mount");

  QString blueprintId;

  static BlueprintTradeMountDragPayload fromDocument(const BlueprintDocument& document);
  std::unique_ptr<QMimeData> toMimeData() const;
  // None when the data carries no blueprint.
  static std::optional<BlueprintTradeMountDragPayload> fromMimeData(const QMimeData* data);

  bool operator==(const BlueprintTradeMountDragPayload&) const = default;
};

}  // namespace kw
