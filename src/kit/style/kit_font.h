#pragma once

#include <QFont>
#include <QString>

namespace kw {

// The kit's one font family; it holds the Latin and the Chinese glyphs.
inline const QString kKitFontFamily = QStringLiteral("Noto Sans CJK SC");

// The family at a size in logical pixels and a weight (100 ... 900). A
// weight the system does not have installed takes the nearest installed
// one (Debian ships 400 and 700, so 500 draws as 400 and 600 as 700),
// the lighter on a tie.
QFont kitFont(double pixelSize, int weight);

// The installed weight kitFont uses for a weight; the weight itself when
// the family is missing.
int kitInstalledWeight(int weight);

}  // namespace kw
