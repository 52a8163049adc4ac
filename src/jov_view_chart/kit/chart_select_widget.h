#pragma once

#include "jov_view_chart/kit/chart_dropdown.h"
#include "jov_view_chart/kit/chart_select_box.h"

#include <functional>
#include <optional>

namespace kw {

// A chart select: a field showing the text of the current value over a
// chart dropdown of the items. Choosing only reports: the caller sets the
// new value.
template <typename T>
class ChartSelectWidget : public ChartDropdown<T> {
 public:
  explicit ChartSelectWidget(std::function<QString(const std::optional<T>&)> displayText, QWidget* parent = nullptr)
      : ChartDropdown<T>(parent), displayText_(std::move(displayText)) {
    box_ = new ChartSelectBox;
    this->setChild(box_);
    refresh();
  }

  void setValue(std::optional<T> value) {
    value_ = std::move(value);
    refresh();
  }
  const std::optional<T>& value() const { return value_; }
  ChartSelectBox* box() const { return box_; }

 protected:
  void openChanged(bool open) override { box_->setOpen(open); }

 private:
  void refresh() { box_->setText(displayText_ ? displayText_(value_) : QString()); }

  std::function<QString(const std::optional<T>&)> displayText_;
  std::optional<T> value_;
  ChartSelectBox* box_ = nullptr;
};

}  // namespace kw
