#pragma once

#include "kit/widgets/kit_widget.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_drag_payload.h"

#include <QString>

class QWidget;

namespace kw {

// The card that follows the pointer while a blueprint is dragged to a chart.
class BlueprintDragCard : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 230;
  static constexpr int kHeight = 36;

  explicit BlueprintDragCard(const QString& displayName, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Makes a tree row a drag source of the payload: a press and a move past
// the drag distance starts the drag; the row stays in place, dimmed, while
// the card follows the pointer. Returns the row.
QWidget* makeBlueprintDragSource(QWidget* row, BlueprintTradeMountDragPayload payload, QString displayName);

}  // namespace kw
