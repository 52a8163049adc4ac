#pragma once

#include "kit/components/chart/image/chart_image_platform.h"

namespace kw {

// The desktop's chart image platform: Qt's own folder dialog (not the
// native one, whose confirm button cannot be relabelled on every desktop).
class ChartFolderDialogPlatform final : public ChartImagePlatform {
 public:
  QCoro::Task<std::optional<QString>> chooseFolder(QWidget* parent, QString confirmText) override;
};

}  // namespace kw
