#pragma once

#include <QMarginsF>
#include <QtGlobal>

namespace kw {

struct JovVisualTextStyle {
  quint32 color = 0xFFFFFFFF;
  double fontSize = 10.0;
  int fontWeight = 400;  // CSS-style weight: 400 regular, 700 bold
};

// The look shared by level labels, box and marker texts and the tables.
struct JovVisualStyle {
  // Level labels, box texts and marker texts start from it.
  JovVisualTextStyle labelTextStyle{0xFFFFFFFF, 10.0, 500};
  // Table titles and cells.
  JovVisualTextStyle tableTextStyle{0xFFFFFFFF, 11.0, 400};
  quint32 panelColor = 0xE610172A;        // table background
  quint32 panelBorderColor = 0xFF334155;  // table border
  quint32 titleColor = 0xFF1E293B;        // table title strip
  double panelRadius = 10.0;
  QMarginsF panelPadding{8.0, 8.0, 8.0, 8.0};
  QMarginsF cellPadding{8.0, 6.0, 8.0, 6.0};

  static const JovVisualStyle& standard() {
    static const JovVisualStyle style;
    return style;
  }
};

}  // namespace kw
