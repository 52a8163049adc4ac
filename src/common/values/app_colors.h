#pragma once

#include <QColor>

namespace kw {

class AppColors {
 public:
  // Chart panels: rgb(48, 48, 48) at opacity 0.3, i.e. alpha 76 (0.3 x 255,
  // truncated, as the colour was first defined): 0x4C303030.
  static QColor chartBackground() { return QColor(48, 48, 48, 76); }
};

}  // namespace kw
