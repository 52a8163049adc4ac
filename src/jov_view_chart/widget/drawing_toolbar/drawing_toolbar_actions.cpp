/*
 * Builds the toolbar's controls and applies what the user picks in them to the drawing. defaults
 * maps each action to a builder that reads the drawing's value once and paints from that copy, so
 * a control shows a new value only after it is built again. Width, font size and line style share
 * menuControl, while lock and delete act on a tap. The setters change the drawing first and notify
 * last, so listeners read the new value; removal is left to the controller.
 */
#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar_actions.h"

#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/drawing/text/editable_text_object.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/drawing_toolbar_dropdown.h"
#include "jov_view_chart/renderer/chart_text_painter.h"
#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar_control.h"
#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar_icons.h"
#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar_menu.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kw {

namespace {

using Context = DrawingToolbarActionContext;
using Entry = DrawingToolbarMenu::Entry;

QColor tint() { return QColor::fromRgba(DrawingToolbarActions::kTint); }

void paintText(QPainter& painter, QRectF box, const QString& text, Qt::Alignment align) {
  painter.setFont(ChartTextPainter::chartFont(DrawingToolbarActions::kTextSize));
  painter.setPen(tint());
  painter.drawText(box, align | Qt::AlignVCenter, text);
}

double textWidth(const QString& text) {
  // Rounded up, so a fraction of a pixel is not cut off at the edge of a control sized by it.
  return std::ceil(
      QFontMetricsF(ChartTextPainter::chartFont(DrawingToolbarActions::kTextSize)).horizontalAdvance(text));
}

double textHeight() {
  return std::ceil(QFontMetricsF(ChartTextPainter::chartFont(DrawingToolbarActions::kTextSize)).height());
}

void fillRounded(QPainter& painter, QRectF box, double radius, QColor color) {
  QPainterPath path;
  path.addRoundedRect(box, radius, radius);
  painter.fillPath(path, color);
}

// The control as the trigger of a toolbar dropdown holding a menu of
// `count` entries, made when it opens; a chosen entry applies, then closes
// the menu.
QWidget* menuControl(DrawingToolbarControl* trigger, const Context& context, size_t count,
                     std::function<Entry(const JovChartLocalizations& texts, size_t index)> entry, bool centred,
                     std::function<void(size_t index)> apply) {
  // Becomes null when the trigger is deleted, so a later builder call returns null rather than a
  // dead widget.
  QPointer<DrawingToolbarControl> kept(trigger);
  auto* dropdown = new DrawingToolbarDropdown(
      {.builder = [kept](const DrawingToolbarDropdown::Toggle& toggle, bool) -> QWidget* {
         // The trigger has no tap action until the dropdown hands over its toggle here.
         if (kept) kept->setOnTap(toggle);
         return kept;
       },
       .popupBuilder = [style = context.style, count, entry = std::move(entry), centred,
                        apply = std::move(apply)](const DrawingToolbarDropdown::Close& close) -> QWidget* {
         std::vector<Entry> list;
         // The texts are references into the style, which the captured shared pointer keeps alive.
         // An entry's place in the list is the index the menu reports back.
         for (size_t i = 0; i < count; ++i) list.push_back(entry(DrawingToolbarActions::texts(style), i));
         return new DrawingToolbarMenu(std::move(list), centred, [apply, close](int index) {
           // Applying notifies the controller's listeners, and the toolbar may then replace this
           // very control. It deletes old controls with deleteLater, so the closing that follows
           // still has its widgets.
           apply(size_t(index));
           close(true);
         });
       },
       .offset = QPointF(0, 8),
       .targetAnchor = Qt::AlignBottom | Qt::AlignLeft,
       .followerAnchor = Qt::AlignTop | Qt::AlignLeft,
       .screenMargin = 8});
  // Pins the size, so the row's layout can neither stretch nor squeeze the control.
  dropdown->setFixedSize(dropdown->sizeHint());
  return dropdown;
}

QWidget* colorControl(const Context& context) {
  // The pen, a 3 px gap, and the colour as a 16 x 2 bar in a 4 px box; the
  // picker's trigger takes the taps.
  const QColor color = context.drawing->color;
  auto* pen = new DrawingToolbarControl(QSizeF(16, 16 + 3 + 4), [color](QPainter& painter, QRectF box) {
    DrawingToolbarControl::paintIcon(painter, DrawingToolbarIcons::path("pen"), QRectF(box.topLeft(), QSizeF(16, 16)));
    // The 4 px box starts 19 px down and the bar is centred in it, from 20 to 22.
    fillRounded(painter, QRectF(box.left(), box.top() + 16 + 3 + 1, 16, 2), 2, color);
  });
  // Without this the pen, a child of the picker, would swallow the press meant to open it.
  pen->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* picker = new ChartColorPickerDropdown(
      {.color = color,
       .onChanged = [controller = context.controller, drawing = context.drawing](
                        QColor picked) { DrawingToolbarActions::setColor(*controller, *drawing, picked); },
       .style = context.style,
       .child = pen,
       .panelWidth = 360,
       .panelHeight = 520});
  picker->setFixedSize(picker->sizeHint());
  return picker;
}

QWidget* widthControl(const Context& context) {
  const double stroke = context.drawing->strokeWidth();
  const QString text = DrawingToolbarActions::widthText(DrawingToolbarActions::texts(context.style), stroke);
  // The line picture is 10 px high, so a smaller font must not make the control lower than that.
  const double height = std::max(10.0, textHeight());
  auto* control = new DrawingToolbarControl(
      QSizeF(24 + 3 + textWidth(text), height), [stroke, text](QPainter& painter, QRectF box) {
        const QRectF picture(box.left(), box.center().y() - 5, 24, 10);
        // The bar has the stroke's real thickness within 0.5 to 10: a stroke of 0.2 is drawn as
        // 0.5 and one of 30 as 10. Non-finite values are replaced first, because clamp would let
        // NaN through.
        const double bar = std::clamp(std::isfinite(stroke) ? stroke : 1.0, 0.5, picture.height());
        fillRounded(painter, QRectF(picture.center().x() - 8, picture.center().y() - bar / 2, 16, bar), 2, tint());
        paintText(painter, QRectF(picture.right() + 3, box.top(), box.right() - picture.right() - 3, box.height()),
                  text, Qt::AlignLeft);
      });
  using A = DrawingToolbarActions;
  return menuControl(
      control, context, A::kWidths.size(),
      [](const JovChartLocalizations& texts, size_t i) {
        return Entry{A::widthIcon(A::kWidths[i]), QSizeF(24, 24), A::widthText(texts, A::kWidths[i])};
      },
      true, [context](size_t i) { A::setStrokeWidth(*context.controller, *context.drawing, A::kWidths[i]); });
}

QWidget* fontSizeControl(const Context& context) {
  const std::optional<double> size = DrawingToolbarActions::fontSizeOf(*context.drawing);
  // A drawing without a font size gets no control: buildControls skips an action whose builder
  // returns null.
  if (!size) return nullptr;
  // Rounded for display only: 13.6 reads "14" while the drawing keeps 13.6.
  const QString text = QString::number(std::llround(*size));
  auto* control = new DrawingToolbarControl(QSizeF(22, textHeight()), [text](QPainter& painter, QRectF box) {
    paintText(painter, box, text, Qt::AlignHCenter);
  });
  using A = DrawingToolbarActions;
  return menuControl(
      control, context, A::kFontSizes.size(),
      [](const JovChartLocalizations&, size_t i) {
        // No icon and no icon size: these entries are text only.
        return Entry{{}, {}, QString::number(A::kFontSizes[i])};
      },
      false, [context](size_t i) { A::setFontSize(*context.controller, *context.drawing, A::kFontSizes[i]); });
}

QWidget* dashedControl(const Context& context) {
  const QString icon = DrawingToolbarActions::lineStyleIcon(context.drawing->lineStyle);
  auto* control = new DrawingToolbarControl(
      QSizeF(24, 16), [icon](QPainter& painter, QRectF box) { DrawingToolbarControl::paintIcon(painter, icon, box); });
  using A = DrawingToolbarActions;
  return menuControl(
      control, context, A::kLineStyles.size(),
      [](const JovChartLocalizations& texts, size_t i) {
        return Entry{A::lineStyleIcon(A::kLineStyles[i]), QSizeF(24, 16), A::lineStyleText(texts, A::kLineStyles[i])};
      },
      false, [context](size_t i) { A::setLineStyle(*context.controller, *context.drawing, A::kLineStyles[i]); });
}

QWidget* iconControl(const QString& icon, std::function<void()> onTap) {
  auto* control = new DrawingToolbarControl(
      QSizeF(20, 20), [icon](QPainter& painter, QRectF box) { DrawingToolbarControl::paintIcon(painter, icon, box); });
  control->setOnTap(std::move(onTap));
  return control;
}

QWidget* lockControl(const Context& context) {
  // The icon shows the present state, not what a tap would do.
  const QString icon = DrawingToolbarIcons::path(context.drawing->locked ? "lock" : "lock_open");
  return iconControl(icon, [context] { DrawingToolbarActions::toggleLock(*context.controller, *context.drawing); });
}

// Passes the shared pointer itself, where the setters take a reference, because removeObject asks
// for it.
QWidget* deleteControl(const Context& context) {
  return iconControl(DrawingToolbarIcons::path("trash"),
                     [context] { DrawingToolbarActions::remove(*context.controller, context.drawing); });
}

}  // namespace

const DrawingToolbarActionMap& DrawingToolbarActions::defaults() {
  using enum DrawingToolbarActionId;
  // Made on the first call and shared from then on, so the returned reference stays valid. The
  // order here does not matter: the toolbar follows the order of the drawing's own list and only
  // looks up builders in this table.
  static const DrawingToolbarActionMap actions{
      {color, {colorControl}},   {width, {widthControl}}, {fontSize, {fontSizeControl}},
      {dashed, {dashedControl}}, {lock, {lockControl}},   {remove, {deleteControl}},
  };
  return actions;
}

void DrawingToolbarActions::setColor(DrawingController& controller, DrawingObject& drawing, QColor color) {
  drawing.color = color;
  // The controller takes over the style before listeners run, so none of them sees the drawing
  // changed and the controller behind. The width and line style setters keep the same order.
  controller.rememberStyleFromObject(drawing);
  controller.notifyListeners();
}

void DrawingToolbarActions::setStrokeWidth(DrawingController& controller, DrawingObject& drawing, double width) {
  drawing.setStrokeWidth(width);
  controller.rememberStyleFromObject(drawing);
  controller.notifyListeners();
}

void DrawingToolbarActions::setLineStyle(DrawingController& controller, DrawingObject& drawing, LineStyle style) {
  drawing.lineStyle = style;
  controller.rememberStyleFromObject(drawing);
  controller.notifyListeners();
}

// Returns false, changing and notifying nothing, when the drawing is not a text. Unlike the
// colour, width and line style, the size is not passed to rememberStyleFromObject.
bool DrawingToolbarActions::setFontSize(DrawingController& controller, DrawingObject& drawing, double size) {
  auto* text = dynamic_cast<EditableTextObject*>(&drawing);
  if (!text) return false;
  text->fontSize = size;
  controller.notifyListeners();
  return true;
}

void DrawingToolbarActions::toggleLock(DrawingController& controller, DrawingObject& drawing) {
  drawing.locked = !drawing.locked;
  // The lock is among the values the toolbar compares, so its rebuild on this notification swaps
  // the icon.
  controller.notifyListeners();
}

void DrawingToolbarActions::remove(DrawingController& controller, const DrawingObject::Ptr& drawing) {
  controller.removeObject(drawing);
}

QString DrawingToolbarActions::widthText(const JovChartLocalizations& texts, double strokeWidth) {
  // Fractions are dropped, not rounded: 2.9 reads as 2 and 0.5 as 0. Non-finite and huge values
  // are tamed before the cast, since converting a double outside the range of int is undefined.
  const double whole = std::isfinite(strokeWidth) ? std::trunc(strokeWidth) : 0;
  return texts.lineWidthValue(int(std::clamp(whole, -1e6, 1e6)));
}

QString DrawingToolbarActions::lineStyleText(const JovChartLocalizations& texts, LineStyle style) {
  // Solid leaves the switch for the common return, which also serves a value outside the enum.
  // With no default label, compilers can warn when a style is added.
  switch (style) {
    case LineStyle::dashed:
      return texts.lineStyleDashed;
    case LineStyle::dotted:
      return texts.lineStyleDotted;
    case LineStyle::solid:
      break;
  }
  return texts.lineStyleSolid;
}

QString DrawingToolbarActions::lineStyleIcon(LineStyle style) {
  switch (style) {
    case LineStyle::dashed:
      return DrawingToolbarIcons::path("dashed");
    case LineStyle::dotted:
      return DrawingToolbarIcons::path("dotted");
    case LineStyle::solid:
      break;
  }
  return DrawingToolbarIcons::path("solid");
}

QString DrawingToolbarActions::widthIcon(int width) {
  // Widths beyond the four icons use the nearest one: 0 shows "line_1" and 6 shows "line_4", while
  // the text beside it keeps the real number.
  const int n = std::clamp(width, 1, 4);
  return DrawingToolbarIcons::path(n == 1 ? "line_1" : n == 2 ? "line_2" : n == 3 ? "line_3" : "line_4");
}

const JovChartLocalizations& DrawingToolbarActions::texts(const std::shared_ptr<const JovChartStyle>& style) {
  // The result may point into the style, so it must not be kept longer than the style lives.
  return style && style->localizations ? *style->localizations : JovChartLocalizations::english();
}

std::optional<double> DrawingToolbarActions::fontSizeOf(const DrawingObject& drawing) {
  const auto* text = dynamic_cast<const EditableTextObject*>(&drawing);
  // An empty result, unlike a size of 0, says that the drawing has no font size at all.
  if (!text) return std::nullopt;
  return text->fontSize;
}

}  // namespace kw
