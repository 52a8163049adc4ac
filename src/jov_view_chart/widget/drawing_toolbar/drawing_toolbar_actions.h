#pragma once

#include "jov_view_chart/core/drawing/drawing_object.h"
#include "jov_view_chart/core/jov_chart_localizations.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/kit/chart_kit_colors.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kw {

class DrawingController;

// What one control of the toolbar is built for; it keeps these and reads
// the values it shows when it is built.
struct DrawingToolbarActionContext {
  DrawingController* controller = nullptr;
  DrawingObject::Ptr drawing{};
  std::shared_ptr<const JovChartStyle> style{};
};

struct DrawingToolbarAction {
  // A new parentless control; null shows nothing for this drawing.
  std::function<QWidget*(const DrawingToolbarActionContext&)> builder{};
};

// Ordered as the ids are: color, width, fontSize, dashed, lock, delete.
using DrawingToolbarActionMap = std::map<DrawingToolbarActionId, DrawingToolbarAction>;

// The six actions of the floating drawing toolbar: their controls, and
// their effects as plain operations on the drawing controller. Each effect
// ends with the controller telling its listeners once; colour, width and
// line style also become the style the drawing's kind starts with.
class DrawingToolbarActions {
 public:
  static constexpr QRgb kTint = chart_kit::kSecondaryText;
  static constexpr double kTextSize = 12;
  static constexpr std::array<int, 4> kWidths{1, 2, 3, 4};
  static constexpr std::array<LineStyle, 3> kLineStyles{LineStyle::solid, LineStyle::dashed, LineStyle::dotted};
  static constexpr std::array<int, 10> kFontSizes{10, 12, 14, 16, 18, 20, 24, 28, 32, 42};

  // One action per id, made on first use.
  static const DrawingToolbarActionMap& defaults();

  static void setColor(DrawingController& controller, DrawingObject& drawing, QColor color);
  static void setStrokeWidth(DrawingController& controller, DrawingObject& drawing, double width);
  static void setLineStyle(DrawingController& controller, DrawingObject& drawing, LineStyle style);
  // Not remembered. False (and nothing told) for a drawing without text.
  static bool setFontSize(DrawingController& controller, DrawingObject& drawing, double size);
  // Not remembered.
  static void toggleLock(DrawingController& controller, DrawingObject& drawing);
  // Also clears the selection when it was this drawing.
  static void remove(DrawingController& controller, const DrawingObject::Ptr& drawing);

  // "3px" for a stroke of 3.7: the width truncated to whole pixels.
  static QString widthText(const JovChartLocalizations& texts, double strokeWidth);
  static QString lineStyleText(const JovChartLocalizations& texts, LineStyle style);
  static QString lineStyleIcon(LineStyle style);
  static QString widthIcon(int width);
  static const JovChartLocalizations& texts(const std::shared_ptr<const JovChartStyle>& style);

  // The font size of a text drawing, none for every other kind.
  static std::optional<double> fontSizeOf(const DrawingObject& drawing);
};

}  // namespace kw
