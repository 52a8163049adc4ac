/*
 * Shows a trigger and opens a colour panel anchored to it. A left press and release inside the
 * widget goes to toggle(), which either closes the panel or builds a new one for this opening. The
 * panel's actions lead back here, where they are passed to the owner's actions, and closing comes
 * back through onClosed, which clears the open state. The confirmed colour isn't stored here: the
 * trigger shows it once the owner passes it to setOptions().
 */
#include "kit/widgets/pickers/color_picker_dropdown.h"

#include "kit/widgets/pickers/color_picker_dropdown_color_box.h"

#include <QMouseEvent>


namespace kw {

ColorPickerDropdown::ColorPickerDropdown(ColorPickerDropdownOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  box_ = new detail::ColorPickerColorBox(ColorPickerPanel::keptColor(options_.color), this);
  // The box lets mouse events through, so presses on it reach the dropdown, which does the tap
  // handling.
  box_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setCursor(Qt::PointingHandCursor);
  panel_.onClosed = [this](AnchoredPanelClose) { setOpen(false); };
  adoptTrigger(nullptr);
}

ColorPickerDropdown::~ColorPickerDropdown() = default;  // the panel closes unreported with its member

void ColorPickerDropdown::setOptions(ColorPickerDropdownOptions next) {
  // The old child is read before assign() overwrites options_, because adoptTrigger() compares the
  // two.
  QWidget* previous = options_.child;
  if (!assign(options_, std::move(next))) return;
  box_->setColor(ColorPickerPanel::keptColor(options_.color));
  adoptTrigger(previous);
  updateGeometry();
}

void ColorPickerDropdown::adoptTrigger(QWidget* previous) {
  // A trigger handed over before and not any more goes (later: it may be
  // the one delivering the event that led here).
  if (previous && previous != options_.child) {
    previous->hide();
    previous->deleteLater();
  }
  if (options_.child && options_.child->parentWidget() != this) {
    options_.child->setParent(this);
    // The dropdown takes every press on its trigger.
    options_.child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // setParent() hides a widget, so the adopted trigger must be shown again.
    options_.child->show();
  }
  box_->setVisible(!options_.child);
  // A new trigger brings no resize of the dropdown, so the layout is run by hand. The handler
  // ignores its argument, which makes null fine here.
  resizeEvent(nullptr);
}

QWidget* ColorPickerDropdown::trigger() const { return options_.child ? options_.child : box_; }

ColorPickerPanel* ColorPickerDropdown::panel() const { return qobject_cast<ColorPickerPanel*>(panel_.content()); }

QSize ColorPickerDropdown::sizeHint() const {
  return options_.child ? options_.child->sizeHint() : box_->sizeHint();
}

void ColorPickerDropdown::resizeEvent(QResizeEvent*) {
  if (options_.child) options_.child->setGeometry(rect());
  box_->move(0, 0);
}

void ColorPickerDropdown::mousePressEvent(QMouseEvent* event) { pressed_ = event->button() == Qt::LeftButton; }

void ColorPickerDropdown::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (tap) toggle();
}

void ColorPickerDropdown::toggle() {
  if (panel_.takeTriggerPress()) return;  // that press closed the panel
  if (isOpen_) {
    closePanel();
  } else {
    showOverlayPanel();
  }
}

void ColorPickerDropdown::showOverlayPanel() {
  const QRect anchor = AnchoredOverlayPanel::anchorRect(this);
  if (anchor.isNull()) return;  // not laid out yet
  triggerRect_ = anchor;
  // Colour and title are taken at opening, so a later setOptions() doesn't reach the open panel.
  // The callbacks read options_ when they fire and so use the owner's latest actions.
  auto* content = new ColorPickerPanel({
      .color = options_.color,
      .title = options_.title,
      .onCancel = [this] { closePanel(); },
      .onConfirm =
          [this](QColor chosen) {
            const KitAction<QColor> onChanged = options_.onChanged;
            // The guard is a local, so it can still be asked after onChanged has destroyed the
            // dropdown.
            const LifetimeGuard alive = lifetime().guard();
            onChanged(chosen);
            if (alive) closePanel();  // the owner may have let the dropdown go
          },
      .onColorChanged =
          [this](QColor touched) {
            const KitAction<QColor> onColorChanged = options_.onColorChanged;
            onColorChanged(touched);
          },
  });
  content->fitTo(AnchoredOverlayPanel::windowSize(this));
  const bool opened = panel_.open(this, content,
                                  {.side = AnchoredPlacement::Side::below,
                                   .align = AnchoredPlacement::Align::centre,
                                   .gap = kPanelGap,
                                   .margin = AnchoredOverlayPanel::kWindowMargin,
                                   .followAnchor = false});
  // The state turns open only when open() succeeds, so a failed attempt leaves the next tap free
  // to try again.
  if (opened) setOpen(true);
}

void ColorPickerDropdown::closePanel() { panel_.close(); }

void ColorPickerDropdown::setOpen(bool open) { isOpen_ = open; }

}  // namespace kw
