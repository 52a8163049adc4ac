#pragma once

#include "jov_view_chart/kit/chart_dropdown_base.h"

#include <QString>

#include <functional>
#include <vector>

namespace kw {

template <typename T>
struct ChartDropdownItem {
  T value;
  QString text;
};

// A chart dropdown over values of T: the trigger child opens a menu of the
// items' texts, and choosing one reports its value and closes the menu.
template <typename T>
class ChartDropdown : public ChartDropdownBase {
 public:
  explicit ChartDropdown(QWidget* parent = nullptr) : ChartDropdownBase(parent) {}

  void setItems(std::vector<ChartDropdownItem<T>> items) {
    items_ = std::move(items);
    QStringList texts;
    for (const ChartDropdownItem<T>& item : items_) texts.push_back(item.text);
    setItemTexts(std::move(texts));
  }
  const std::vector<ChartDropdownItem<T>>& items() const { return items_; }
  void setOnChanged(std::function<void(const T&)> onChanged) { onChanged_ = std::move(onChanged); }

 protected:
  void chosen(int index) override {
    if (index < 0 || size_t(index) >= items_.size() || !onChanged_) return;
    // A copy: the handler may set new items.
    const T value = items_[size_t(index)].value;
    onChanged_(value);
  }

 private:
  std::vector<ChartDropdownItem<T>> items_;
  std::function<void(const T&)> onChanged_;
};

}  // namespace kw
