#pragma once

#include "kit/widgets/kit_widget.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_request.h"

#include <QString>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;

namespace kw {

// Wraps a chart so that a blueprint dragged from the resource tree onto it
// asks for the mount window with this chart as preset. Only a drag that
// carries a blueprint is taken, and it is highlighted while over the chart.
// A blueprint whose market scope leaves out the chart's market is refused
// with an explanation. Without the editor's controller, or on a chart
// without a symbol, a drop does nothing.
class BlueprintTradeMountDropTarget : public KitWidget {
  Q_OBJECT
 public:
  BlueprintTradeMountDropTarget(QString symbol, QString marketType, QString interval, QString chartWindowKey,
                                QWidget* child, QWidget* parent = nullptr);

  // The wrapped chart (owned by the target).
  QWidget* child() const { return child_; }
  // The chart preset a drop passes on: normalised symbol and market type.
  const BlueprintMountTarget& mountTarget() const { return target_; }
  // Whether a blueprint is being dragged over the chart.
  bool isHighlighted() const;
  // Who opens the mount window; the mount dialog unless replaced.
  void setWindowOpener(BlueprintTradeMountWindowOpener opener) { opener_ = std::move(opener); }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Highlight;

  void setHighlighted(bool on);
  static QCoro::Task<void> mount(QPointer<BlueprintTradeMountDropTarget> self, QString blueprintId);

  QWidget* child_ = nullptr;
  Highlight* highlight_ = nullptr;
  BlueprintMountTarget target_;
  BlueprintTradeMountWindowOpener opener_;
};

}  // namespace kw
