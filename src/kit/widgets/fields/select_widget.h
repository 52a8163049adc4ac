#pragma once

#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/menus/app_dropdown.h"

#include <QMarginsF>
#include <QPointer>

#include <optional>

namespace kw {

class TextWidget;

struct SelectWidgetOptions {
  std::optional<QString> label{};  // caption above the box, a translation key
  Value value{};                   // the current value; null is none
  std::vector<AppDropdownItem> items{};
  KitAction<const Value&> onChanged{};
  std::optional<QString> placeholder{};  // "please_select" when absent
  std::optional<double> width{};         // of the box; its content's when absent
  std::optional<double> height{};
  std::optional<double> menuWidth{};
  double offset = 0;
  QMarginsF padding{10, 6, 10, 6};
  std::optional<KitColor> backgroundColor{};   // inputFill when absent
  double fontSize = 12;
  std::optional<KitColor> textColor{};         // bodyText when absent
  std::optional<KitColor> placeholderColor{};  // secondaryText when absent
  bool showBorder = false;                     // a 1-pixel panelBackground line
  double borderRadius = 6;
  KitFunction<QString(const Value&)> displayBuilder{};
  // A view shown in place of the text; a null view falls back to the text.
  KitFunction<QWidget*(const Value&)> valueBuilder{};
  bool searchable = false;
  std::optional<QString> searchHintText{};
  std::optional<QString> emptyText{};
  KitFunction<QString(const AppDropdownItem&)> searchTextBuilder{};

  bool operator==(const SelectWidgetOptions&) const = default;
};

namespace detail {

// The box of a select field: its fill, border and corners around the value
// view, a 2-pixel gap and the down arrow, which turns half a turn while the
// menu is open.
class SelectField : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kArrowSize = 16;
  static constexpr int kArrowGap = 2;
  static constexpr qint64 kTurnMs = 180;

  explicit SelectField(QWidget* parent = nullptr);

  void setLook(const SelectWidgetOptions& options);
  void setValueView(QWidget* view);
  QWidget* valueView() const { return view_; }
  void setOpen(bool open);
  // The arrow's turn, 0 (down) to 0.5 (up).
  double arrowTurns() const { return 0.5 * turn_.value(); }

  QSize sizeHint() const override;
  int resizeGetHeight(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRect arrowRect() const;

  QPointer<QWidget> view_;
  KitColor fill_ = KitColorRole::inputFill;
  bool border_ = false;
  double radius_ = 6;
  QMarginsF padding_;
  std::optional<double> width_;
  std::optional<double> height_;
  KitAnimation turn_{this};
};

}  // namespace detail

// The kit's select field: an optional caption over a box that shows the
// current value's text (or the owner's view of it) and an arrow; a press
// on the box opens the AppDropdown menu of the items under it. It keeps no
// value: the choice goes to onChanged and the owner hands the new value.
//
//   auto* type = new SelectWidget({.label = "order_type", .value = Value("limit"),
//                                  .items = {{Value("limit"), "limit_order"}, {Value("market"), "market_order"}},
//                                  .onChanged = [this](const Value& v) { setOrderType(v); }});
class SelectWidget : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kLabelGap = 6;
  static constexpr double kLabelSize = 12;
  static constexpr int kValueWeight = 500;

  explicit SelectWidget(SelectWidgetOptions options, QWidget* parent = nullptr);

  void setOptions(SelectWidgetOptions options);
  const SelectWidgetOptions& options() const { return options_; }

  // The box's text: displayBuilder's, else the value's, else the
  // placeholder. The value's own text is shown as given; the others are
  // translated when they are keys.
  QString displayText() const;
  bool isOpen() const { return isOpen_; }
  AppDropdown* dropdown() const { return dropdown_; }
  detail::SelectField* field() const { return field_; }
  TextWidget* label() const { return label_; }

  QSize sizeHint() const override;
  int resizeGetHeight(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  QString displaySource() const;  // displayText() before the translation
  bool displayIsLiteral() const;  // the source is the value's own text
  AppDropdownOptions dropdownOptions();
  int labelBlock(int width) const;

  SelectWidgetOptions options_;
  bool isOpen_ = false;
  TextWidget* label_ = nullptr;
  AppDropdown* dropdown_ = nullptr;
  detail::SelectField* field_ = nullptr;
  QPointer<TextWidget> valueText_;  // the value view while it is the text
};

}  // namespace kw
