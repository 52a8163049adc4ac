#include "jov_view_chart/visuals/jov_visual_paint_guard.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "jov_view_chart/core/visuals/jov_visual_scene_limits.h"
#include "jov_view_chart/renderer/painter_save.h"

#include <QPainter>

namespace kw {
namespace {

void report(const QString& where, const QString& what, const QString& id, std::exception_ptr error) {
  static QString lastLine;
  // Ids come from strategies: printed as plain text.
  const QString line = QStringLiteral("[chart][visuals] ") + where + QStringLiteral(" error in ") + what +
                       QStringLiteral(" \"") + JovVisualSceneLimits::plainText(id) + QStringLiteral("\": ") +
                       describeException(error);
  if (line == lastLine) return;
  lastLine = line;
  debugPrint(line);
}

}  // namespace

bool JovVisualPaintGuard::run(QPainter& canvas, const QString& where, const QString& what, const QString& id,
                              const std::function<void()>& paint) {
  const PainterSave state(canvas);
  try {
    paint();
    return true;
  } catch (...) {
    report(where, what, id, std::current_exception());
    return false;
  }
}

}  // namespace kw
