/*
 * Ties a trigger button, a dropdown and a colour panel together. The dropdown asks one builder for
 * the trigger and the other for a new panel, which starts from params_.color. A confirmed colour
 * goes to the owner's callback before the dropdown closes, and the owner returns the colour in use
 * through setColor().
 */
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"

#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_color_picker_panel.h"
#include "jov_view_chart/kit/drawing_toolbar_dropdown.h"
#include "jov_view_chart/widget/top_overlay_host.h"

namespace kw {

ChartColorPickerDropdown::ChartColorPickerDropdown(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  dropdown_ = new DrawingToolbarDropdown(
      {.builder =
           [this](const DrawingToolbarDropdown::Toggle& toggle, bool) -> QWidget* {
             // One trigger for every build: the caller's child, tapped anywhere.
             if (!trigger_) trigger_ = new ChartButtonWidget({.type = ButtonWidgetType::child, .child = params_.child});
             // The button is reused between builds, so it is given the current toggle each time.
             trigger_->setOnTap(toggle);
             return trigger_;
           },
       .popupBuilder =
           [this](const DrawingToolbarDropdown::Close& close) -> QWidget* {
             TopOverlayHost* host = TopOverlayHost::of(this);
             const LifetimeGuard guard = lifetime_.guard();
             // Without an overlay host the window size is an invalid QSize, and the panel then
             // takes its size from panelWidth and panelHeight alone.
             auto* panel = new ChartColorPickerPanel({.color = params_.color,
                                                      .style = params_.style,
                                                      .width = params_.panelWidth,
                                                      .height = params_.panelHeight,
                                                      .windowSize = host ? host->root()->size() : QSize(),
                                                      .onClose = [close] { close(true); },
                                                      .onConfirm =
                                                          [this, guard, close](QColor color) {
                                                            // The guard is tested before this object's members
                                                            // are read, and again afterwards because the owner's
                                                            // callback may destroy this widget.
                                                            if (guard && params_.onChanged) params_.onChanged(color);
                                                            if (guard) close(true);
                                                          }});
             panel_ = panel;
             return panel;
           },
       .offset = QPointF(0, 8),
       .targetAnchor = Qt::AlignBottom | Qt::AlignHCenter,
       .followerAnchor = Qt::AlignTop | Qt::AlignHCenter,
       .screenMargin = 8},
      this);
  resize(sizeHint());
}

ChartColorPickerDropdown::~ChartColorPickerDropdown() = default;

// The stored colour serves the next opening; a panel that still exists is updated at once.
void ChartColorPickerDropdown::setColor(QColor color) {
  params_.color = color;
  if (panel_) panel_->setColor(color);
}

// Asks the dropdown first, so a panel object that outlives its closing is not returned as open.
ChartColorPickerPanel* ChartColorPickerDropdown::panel() const { return dropdown_->isOpen() ? panel_.data() : nullptr; }

QSize ChartColorPickerDropdown::sizeHint() const { return dropdown_->sizeHint(); }

void ChartColorPickerDropdown::resizeEvent(QResizeEvent*) { dropdown_->setGeometry(rect()); }

}  // namespace kw
