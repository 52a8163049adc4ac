#include "pages/main/home/resources/resource_mount_status_dot.h"

#include "kit/style/kit_color.h"
#include "kit/widgets/app_tooltip.h"

#include <QPainter>

namespace kw {

MountStatusDot::MountStatusDot(BlueprintTradeMountStatus status, const QString& lastError, QWidget* parent)
    : KitWidget(parent), status_(status) {
  setFixedSize(kSize, kSize);
  if (const QString error = lastError.trimmed(); !error.isEmpty()) {
    AppTooltip::attach(this, {.message = error, .waitDurationMs = 300, .showDurationMs = 3000});
  }
}

QColor MountStatusDot::colorOf(BlueprintTradeMountStatus status) {
  switch (status) {
    case BlueprintTradeMountStatus::running:
      return KitColor(KitColorRole::signalGood).resolve();
    case BlueprintTradeMountStatus::paused:
      return KitColor(KitColorRole::accent).resolve();
    case BlueprintTradeMountStatus::error:
      return KitColor(KitColorRole::signalBad).resolve();
    case BlueprintTradeMountStatus::stopped:
      break;
  }
  return KitColor(KitColorRole::secondaryText).resolve();
}

void MountStatusDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colorOf(status_));
  p.drawEllipse(QRectF(0, 0, kSize, kSize));
}

}  // namespace kw
