#pragma once

#include "blueprint_core/models/blueprint_node_schema.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/menus/app_dropdown.h"

#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QGraphicsOpacityEffect;

namespace kw {

class TextWidget;

namespace detail {
class RuntimeDropdownFace;
}

struct RuntimeDropdownFieldOptions {
  std::optional<QString> value{};  // none: the display text shows dimmed
  QString displayText{};           // shown as written (already translated)
  std::vector<AppDropdownItem> items{};  // each item's value is its option text
  KitAction<QString> onSelected{};       // the picked option, only while enabled
  // Shown in place of the display text; built again with each update.
  KitFunction<QWidget*()> leading{};
  bool enabled = true;
};

// The panel's option list field: a 32-pixel box with the current option and
// a turning arrow that opens the kit's dropdown menu.
class RuntimeDropdownField : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 32;
  static constexpr qint64 kArrowTurnMs = 180;
  static constexpr double kDisabledOpacity = 0.62;
  static constexpr double kDisabledArrowOpacity = 0.45;

  explicit RuntimeDropdownField(RuntimeDropdownFieldOptions options, QWidget* parent = nullptr);
  ~RuntimeDropdownField() override;

  void setOptions(RuntimeDropdownFieldOptions options);
  const RuntimeDropdownFieldOptions& options() const { return options_; }
  bool isMenuOpen() const { return menuOpen_; }
  AppDropdown* dropdown() const { return dropdown_; }

  // What the box shows now: the border's colour, the arrow's turn (0 down,
  // 0.5 up), the text widget (hidden while a leading view stands) and the
  // leading view.
  KitColor borderColor() const;
  double arrowTurns() const { return 0.5 * turn_.value(); }
  TextWidget* label() const { return label_; }
  QWidget* leadingView() const { return leading_; }

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  void apply();
  void handleOpenChanged(bool open);
  void handlePicked(const Value& value);

  RuntimeDropdownFieldOptions options_;
  bool menuOpen_ = false;
  AppDropdown* dropdown_ = nullptr;
  detail::RuntimeDropdownFace* face_ = nullptr;
  TextWidget* label_ = nullptr;
  QPointer<QWidget> leading_;
  QGraphicsOpacityEffect* fade_ = nullptr;
  KitAnimation turn_;
};

// One row of a parameter's option menu: the shape icon when the option has
// one, else its shown text with its note under it.
AppDropdownItem buildBlueprintDropdownItem(const BlueprintParamSchema& param, const QString& option);

}  // namespace kw
