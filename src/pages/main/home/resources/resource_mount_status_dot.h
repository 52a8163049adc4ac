#pragma once

#include "blueprint_app/models/blueprint_trade_mount.h"
#include "kit/widgets/kit_widget.h"

#include <QColor>

namespace kw {

// The 7 px dot that shows a mounted strategy's status; a mount with an
// error text carries it as the dot's tooltip.
class MountStatusDot : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 7;

  MountStatusDot(BlueprintTradeMountStatus status, const QString& lastError, QWidget* parent = nullptr);

  static QColor colorOf(BlueprintTradeMountStatus status);
  BlueprintTradeMountStatus status() const { return status_; }
  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BlueprintTradeMountStatus status_;
};

}  // namespace kw
