/*
 * Ties the panel's scroll position to one slider at a time. Attaching connects the slider's
 * signals and keeps the matching disconnects in a lifetime that detach releases; reads give 0
 * while none is held.
 */
#include "pages/main/home/data_list/controller/runtime_log_scroll_controller.h"

#include <QAbstractSlider>

#include <cmath>

namespace kw {

RuntimeLogScrollController::~RuntimeLogScrollController() { dispose(); }

void RuntimeLogScrollController::attach(QAbstractSlider* slider) {
  // Re-attaching the held slider changes nothing, so its signals are not connected twice.
  if (disposed_ || slider == slider_) return;
  detach();
  slider_ = slider;
  if (!slider) return;
  const QMetaObject::Connection moved =
      QObject::connect(slider, &QAbstractSlider::valueChanged, [this] { scrolled_.emit(); });
  const QMetaObject::Connection gone = QObject::connect(slider, &QObject::destroyed, [this] { slider_ = nullptr; });
  sliderLifetime_.add([moved, gone] {
    QObject::disconnect(moved);
    QObject::disconnect(gone);
  });
}

void RuntimeLogScrollController::detach() {
  sliderLifetime_.release();
  slider_ = nullptr;
}

double RuntimeLogScrollController::offset() const { return slider_ ? slider_->value() : 0; }

double RuntimeLogScrollController::minScrollExtent() const { return slider_ ? slider_->minimum() : 0; }

void RuntimeLogScrollController::jumpTo(double offset) {
  if (slider_) slider_->setValue(static_cast<int>(std::lround(offset)));
}

void RuntimeLogScrollController::dispose() {
  if (disposed_) return;
  // Set before detaching, so any later attach returns at once.
  disposed_ = true;
  detach();
}

}  // namespace kw
