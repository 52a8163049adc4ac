#include "jov_view_chart/visuals/jov_visual_fonts.h"

#include "foundation/diagnostics.h"

#include <QFontInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kw {

const QString& JovVisualFonts::textFamily() {
  static const QString family = QStringLiteral("Noto Sans CJK SC");
  return family;
}

const QString& JovVisualFonts::iconFamily() {
  static const QString family = QStringLiteral("Material Icons");
  return family;
}

int JovVisualFonts::textPixelSize(double pixelSize) {
  const double rounded = std::isfinite(pixelSize) ? std::round(pixelSize) : 1.0;
  return int(std::clamp(rounded, 1.0, 1000.0));
}

QFont JovVisualFonts::text(double pixelSize, int weight) {
  QFont font(textFamily());
  font.setPixelSize(textPixelSize(pixelSize));
  font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
  return font;
}

QFont JovVisualFonts::icon(int pixelSize) {
  QFont font(iconFamily());
  font.setPixelSize(std::max(pixelSize, 1));
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

bool JovVisualFonts::iconFontAvailable() {
  static const bool available = [] {
    const bool found = QFontInfo(icon(24)).family() == iconFamily();
    if (!found) {
      debugPrint(QStringLiteral("[chart][visuals] the icon font \"") + iconFamily() +
                 QStringLiteral("\" is not installed: strategy icon markers draw no glyph"));
    }
    return found;
  }();
  return available;
}

quint64 JovVisualFonts::generation() {
  static std::mutex guard;
  static const QGuiApplication* watched = nullptr;
  static quint64 generation = 0;
  const std::scoped_lock lock(guard);
  if (qGuiApp && qGuiApp != watched) {
    watched = qGuiApp;
    ++generation;
    QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] {
      const std::scoped_lock relock(guard);
      ++generation;
    });
  }
  return generation;
}

}  // namespace kw
