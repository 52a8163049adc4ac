#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_drag_payload.h"

#include <QMimeData>

namespace kw {

BlueprintTradeMountDragPayload BlueprintTradeMountDragPayload::fromDocument(const BlueprintDocument& document) {
  return {.blueprintId = document.id()};
}

std::unique_ptr<QMimeData> BlueprintTradeMountDragPayload::toMimeData() const {
  auto data = std::make_unique<QMimeData>();
  data->setData(kMimeType, blueprintId.toUtf8());
  return data;
}

std::optional<BlueprintTradeMountDragPayload> BlueprintTradeMountDragPayload::fromMimeData(const QMimeData* data) {
  if (data == nullptr || !data->hasFormat(kMimeType)) return std::nullopt;
  const QString id = QString::fromUtf8(data->data(kMimeType)).trimmed();
  if (id.isEmpty()) return std::nullopt;
  return BlueprintTradeMountDragPayload{.blueprintId = id};
}

}  // namespace kw
