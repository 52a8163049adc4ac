#pragma once

#include "kit/style/kit_color.h"
#include "kit/widgets/dialogs/default_dialog_action_scope.h"
#include "kit/widgets/fields/input_focus_node.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/text_input_formatters.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/menus/context_menu_item.h"
#include "kit/widgets/text_widget.h"

#include <QCoro/QCoroTask>
#include <QMarginsF>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QPlainTextEdit;

namespace kw {

class ContextMenuHost;

namespace detail {
class InputFieldBox;
class InputLineEdit;
class InputPlainTextEdit;
}  // namespace detail

// The kinds of field: plain, outlined (most screens), outlined with the
// search icon in front, and filled with a title and a suffix text.
enum class InputWidgetType { text, textBorder, search, suffixTextFilled };

// What kind of text is entered. It is a hint to the input method only:
// nothing typed or pasted is filtered by it (formatters do that).
struct InputKeyboardType {
  enum class Kind : quint8 { text, multiline, number, phone, datetime, emailAddress, url, visiblePassword, name };
  Kind kind = Kind::text;
  bool signedNumber = false;  // number: a sign may be entered
  bool decimal = false;       // number: a decimal point may be entered

  static InputKeyboardType number(bool signedNumber = false, bool decimal = false) {
    return {Kind::number, signedNumber, decimal};
  }
  bool operator==(const InputKeyboardType&) const = default;
};

struct InputWidgetOptions {
  InputWidgetType type = InputWidgetType::text;
  // The caller's; the field makes its own when absent or once deleted.
  QPointer<InputTextController> controller{};
  QPointer<InputFocusNode> focusNode{};
  KitAction<QString> onChanged{};    // each edit by the user that changes the text
  KitAction<QString> onSubmitted{};  // Enter (or the keyboard action)
  std::optional<TextInputAction> textInputAction{};  // done for one line, newline for more when absent
  QString hintText{};  // a translation key; shown while the field is empty
  QString title{};     // a translation key; a row above the field when not empty
  KitColor titleColor = KitColorRole::bodyText;
  std::optional<InputKeyboardType> keyboardType{};  // text for one line, multiline for more when absent
  bool obscureText = false;  // the characters show as "•"; the field is then one line
  bool readOnly = false;
  int maxLines = 1;
  int minLines = 1;
  double fontSize = 13;
  TextAlign textAlign = TextAlign::start;
  std::vector<TextInputFormatter> inputFormatters{};  // on every edit by the user
  std::optional<IconWidgetOptions> prefixIcon{};
  double prefixIconWidth = 30;  // the prefix icon's box, also its least width
  QMarginsF iconPadding{8, 0, 3, 0};
  QWidget* suffixAction = nullptr;  // taken over by the field
  QString suffixText{};             // a translation key
  double suffixTextSize = 12;
  KitColor suffixTextColor = KitColorRole::bodyText;
  std::optional<KitColor> fillColor = KitColorRole::inputFill;  // an editable field's ground
  bool enableHoverHighlight = true;
  KitColor borderColor = KitColorRole::panelBackground;  // the outlined kinds
  double borderRadius = 5;
  QMarginsF contentPadding{5, 9, 5, 9};

  bool operator==(const InputWidgetOptions&) const = default;
};

// The named arguments of InputWidget::search.
struct InputWidgetSearchOptions {
  QPointer<InputTextController> controller{};
  bool enableHoverHighlight = true;
  QMarginsF iconPadding{8, 0, 3, 0};
  KitAction<QString> onChanged{};
  KitAction<QString> onSubmitted{};
  std::optional<TextInputAction> textInputAction{};
};

// The named arguments of InputWidget::suffixTextFilled.
struct InputWidgetSuffixTextFilledOptions {
  QPointer<InputTextController> controller{};
  KitAction<QString> onSubmitted{};
  QString suffixText{};
  QString title{};
};

// The application's text field, one line (QLineEdit) or more
// (QPlainTextEdit): an optional title, a rounded ground that lightens under
// the pointer, an outline for the outlined kinds, an optional prefix icon
// and suffix (an action view and a text), and the translated hint. The text
// lives in a controller (the caller's, else the field's own) and the focus
// in a focus node (likewise); a caller's one that is deleted is replaced by
// the field's own at once, holding the last text seen with the caret at its
// end. Edits by the user (typing, pasting, dropping) pass the formatters
// before the controller and onChanged see them. Hidden text can be selected
// but never copied, cut, dragged out or read by accessibility. An owner may
// hand new options or delete its controller from inside onChanged and
// onSubmitted; the field itself goes there with deleteLater(), as its editor
// is still in the middle of the key press.
class InputWidget : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kTitleSize = 12;
  static constexpr double kTitleGap = 6;    // under the title
  static constexpr double kTitleRight = 10;
  static constexpr double kHintSize = 12;
  static constexpr double kHoverShare = 0.06;  // of white in the ground at full hover
  static constexpr qint64 kHoverInMs = 160;
  static constexpr qint64 kHoverOutMs = 220;
  static constexpr double kSuffixBefore = 3;
  static constexpr double kSuffixAfter = 10;
  static constexpr double kSuffixGap = 8;  // between the action and the text
  static constexpr double kSuffixRowHeight = 16;
  static constexpr double kSuffixTextMaxWidth = 120;
  static constexpr double kSuffixTextMaxHeight = 20;
  static constexpr double kSuffixActionMinExtent = 20;
  static constexpr double kMaxFontSize = 200;  // larger sizes draw at this
  static constexpr double kOutlineRadius = 5;

  explicit InputWidget(InputWidgetOptions options, QWidget* parent = nullptr);
  ~InputWidget() override;

  // The search kind: one line, editable, not hidden, the search icon at 12
  // in the secondary text colour in front.
  static InputWidgetOptions search(KitColor borderColor, QMarginsF contentPadding, KitColor fillColor,
                                   QString hintText, double borderRadius, double prefixIconWidth,
                                   InputWidgetSearchOptions named = {});
  // The filled kind with a title and a suffix text: one line, editable, not
  // hidden, no hover highlight, the keyboard action done.
  static InputWidgetOptions suffixTextFilled(InputWidgetSuffixTextFilledOptions named);

  void setOptions(InputWidgetOptions options);
  const InputWidgetOptions& options() const { return options_; }

  // The controller and focus node the field works with now.
  InputTextController* controller() const { return boundController_; }
  InputFocusNode* focusNode() const { return boundFocusNode_; }
  bool usesOwnController() const { return ownController_ && boundController_ == ownController_.get(); }
  bool usesOwnFocusNode() const { return ownFocusNode_ && boundFocusNode_ == ownFocusNode_.get(); }
  QString text() const;

  bool isHovering() const { return hovering_; }
  bool hasSelection() const { return hasSelection_; }
  // 0 ... 1: how far the ground has lightened.
  double hoverShare() const;
  QColor backgroundColor() const;
  bool hasOutline() const;
  bool isMultiLine() const { return plainEditor_ != nullptr; }

  // The editor (a QLineEdit or a QPlainTextEdit) and its parts.
  QWidget* editor() const;
  QLineEdit* lineEditor() const;
  QPlainTextEdit* multiLineEditor() const;
  TextWidget* titleWidget() const { return title_; }
  IconWidget* prefixIconWidget() const { return prefix_; }
  QWidget* suffixActionWidget() const { return suffixAction_; }
  QWidget* fieldBox() const;
  QRectF suffixRect() const;
  QRectF textRect() const;  // in the box
  // The caret as drawn now (shown and blinking while focused).
  bool isCaretShown() const;

  // The field's edit menu: cut, copy, paste and delete, each enabled when it
  // can act (copy and cut never for hidden text).
  std::vector<ContextMenuItem> editMenuItems();
  // Opens the edit menu at a global position, as a right click on the field
  // does: the kit's context menu, an entry of the window's top overlay.
  void openEditMenu(QPoint globalPosition);
  // The host of the edit menu; null until the menu first opens.
  ContextMenuHost* editMenuHost() const { return menuHost_; }
  // What the menu and the keys do.
  void cut();
  void copy();
  void paste();
  void deleteSelection();

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  InputTextController* effectiveController();
  InputFocusNode* effectiveFocusNode();
  void refreshBindings();
  void handleControllerChanged();
  void handleFocusChanged();
  void handleFocusRequest(bool focus);
  void handleEditorEdited();
  void handleEditorCursor();
  void submit();
  void setHovering(bool hovering);
  QCoro::Task<void> showEditMenu(QPoint globalPosition);

  void build(const InputWidgetOptions* previous);
  void buildEditor();
  void applyEditorLook();
  void adoptSuffix(const InputWidgetOptions* previous);
  void placeParts();
  void paintBox(QPainter& painter);

  InputTextValue editorValue() const;
  void showValue(const InputTextValue& value);
  bool editorHasFocus() const;
  bool wantsMultiLine() const;
  int shownLines(int width) const;
  double lineHeight() const;
  int fieldHeight(int width) const;
  int titleHeight(int width) const;
  QFont textFont() const;
  QColor baseFill() const;
  double prefixExtent() const;
  QSizeF suffixSize() const;
  QSize suffixActionSize() const;
  QString shownSuffix() const;

  InputWidgetOptions options_;
  bool hovering_ = false;
  bool hasSelection_ = false;
  QString cachedText_;  // the last text of a usable controller; never logged
  std::unique_ptr<InputTextController> ownController_;
  std::unique_ptr<InputFocusNode> ownFocusNode_;
  QPointer<InputTextController> boundController_;
  QPointer<InputFocusNode> boundFocusNode_;
  std::vector<QMetaObject::Connection> controllerLinks_;
  std::vector<QMetaObject::Connection> focusLinks_;
  bool showingValue_ = false;  // the editor is being set from the controller
  // Edit menus being opened: the focus the menu's window takes meanwhile is
  // given back, unseen by the focus node.
  int editMenuOpenings_ = 0;

  detail::InputFieldBox* box_ = nullptr;
  detail::InputLineEdit* lineEditor_ = nullptr;
  detail::InputPlainTextEdit* plainEditor_ = nullptr;
  TextWidget* title_ = nullptr;
  IconWidget* prefix_ = nullptr;
  QPointer<QWidget> suffixAction_;
  ContextMenuHost* menuHost_ = nullptr;  // a hidden child, made on first use
};

}  // namespace kw
