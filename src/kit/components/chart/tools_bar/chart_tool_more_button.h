#pragma once

#include "kit/widgets/kit_widget.h"
#include "kit/widgets/menus/app_dropdown.h"

#include <QString>

#include <functional>
#include <vector>

namespace kw {

// The flyout opener of a drawing-tool group: a 13×26 box with a down arrow
// that opens the group's menu, outlined while hovered or open.
class ChartToolMoreButton : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 13;
  static constexpr int kHeight = 26;
  static constexpr double kMenuWidth = 200;

  ChartToolMoreButton(std::vector<AppDropdownItem> items, std::function<void(const QString& toolKey)> onSelected,
                      QWidget* parent = nullptr);
  ~ChartToolMoreButton() override;

  bool isHovered() const { return hovered_; }
  bool isMenuOpen() const { return menuOpen_; }
  AppDropdown* dropdown() const { return dropdown_; }

  QSize sizeHint() const override { return {kWidth, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  AppDropdown* dropdown_;
  bool hovered_ = false;
  bool menuOpen_ = false;
};

}  // namespace kw
