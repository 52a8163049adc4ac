#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/menus/app_dropdown.h"

#include <QString>

#include <optional>
#include <vector>

class QGraphicsOpacityEffect;

namespace kw {

class SelectWidget;

namespace detail {

struct MountDropdownFieldOptions {
  std::optional<QString> value{};
  QString displayText{};                 // what the closed field shows, whatever the value
  std::vector<AppDropdownItem> items{};  // each item's value is a text
  KitAction<QString> onChanged{};        // a picked item's value, only while enabled
  KitFunction<QWidget*()> preview{};     // shown in place of the text when given
  bool enabled = true;

  bool operator==(const MountDropdownFieldOptions&) const = default;
};

// The mount editor's select: the kit's bordered select field, without a
// search box, always showing the display text (or the preview). A disabled
// one is faded and takes no pointer input, so its menu cannot open.
class MountDropdownField : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kDisabledOpacity = 0.62;
  static constexpr double kHeight = 34;

  explicit MountDropdownField(MountDropdownFieldOptions options, QWidget* parent = nullptr);

  void setOptions(MountDropdownFieldOptions options);
  const MountDropdownFieldOptions& options() const { return options_; }
  SelectWidget* select() const { return select_; }
  // The opacity it is drawn at.
  double opacity() const;

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply();
  void picked(const Value& value);

  MountDropdownFieldOptions options_;
  SelectWidget* select_ = nullptr;
  QGraphicsOpacityEffect* fade_ = nullptr;
};

}  // namespace detail
}  // namespace kw
