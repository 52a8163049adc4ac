/*
 * Binds a single-line or multi-line Qt editor to a controller and a focus node, and draws a title,
 * filled box, hint, prefix and suffix around it. Edits go from the editor's signals through the
 * formatters to the controller; the controller's changed() writes the value back to the editor,
 * and showingValue_ keeps that write from counting as a new edit. setOptions() rebuilds what
 * differs and then checks the bindings again, since a given controller or node can be swapped or
 * deleted between calls. The measuring methods derive sizes from the options and the text, and
 * placeParts() and paintBox() share those measures, so both must change together.
 */
#include "kit/widgets/fields/input_widget.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "kit/style/context_menu_style.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/fields/input_field_box.h"
#include "kit/widgets/fields/input_line_edit.h"
#include "kit/widgets/fields/input_plain_text_edit.h"
#include "kit/widgets/kit_color_mix.h"
#include "kit/widgets/menus/context_menu_host.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace kw {
namespace {

QMarginsF safeMargins(const QMarginsF& m) {
  return {kitExtent(m.left()), kitExtent(m.top()), kitExtent(m.right()), kitExtent(m.bottom())};
}

// A font size: NaN, infinite or not above 0 gives the default, and nothing
// draws larger than kMaxFontSize.
double safeFontSize(double size, double fallback) {
  if (!std::isfinite(size) || size <= 0) return fallback;
  return std::min(size, InputWidget::kMaxFontSize);
}

// start and end stay logical: Qt mirrors the leading and trailing flags in a right-to-left field.
// left and right carry AlignAbsolute, which stops that mirroring.
Qt::Alignment alignmentOf(TextAlign align) {
  switch (align) {
    case TextAlign::start: return Qt::AlignLeading;
    case TextAlign::end: return Qt::AlignTrailing;
    case TextAlign::left: return Qt::AlignLeft | Qt::AlignAbsolute;
    case TextAlign::right: return Qt::AlignRight | Qt::AlignAbsolute;
    case TextAlign::center: return Qt::AlignHCenter;
  }
  return Qt::AlignLeading;
}

// The keyboard type is told to the input method and filters nothing.
Qt::InputMethodHints hintsOf(const InputKeyboardType& type) {
  using K = InputKeyboardType::Kind;
  switch (type.kind) {
    case K::text: return Qt::ImhNone;
    case K::multiline: return Qt::ImhMultiLine;
    case K::number:
      // A decimal point or a sign is not a digit, so either option needs the wider formatted hint;
      // whole unsigned numbers get the digits-only one.
      return type.decimal || type.signedNumber ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly;
    case K::phone: return Qt::ImhDialableCharactersOnly;
    case K::datetime: return Qt::ImhDate | Qt::ImhTime;
    case K::emailAddress: return Qt::ImhEmailCharactersOnly;
    case K::url: return Qt::ImhUrlCharactersOnly;
    // The text can be read on screen, but the input method is still asked not to store it and not
    // to capitalise it.
    case K::visiblePassword: return Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase;
    case K::name: return Qt::ImhNone;
  }
  return Qt::ImhNone;
}

// Writes the role into all three groups, so the editor keeps its colours when its window is
// inactive or the editor is disabled.
void setAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& color) {
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, role, color);
  }
}

}  // namespace

// The order matters: build() parents the parts to box_, and refreshBindings() needs an editor to
// show the controller's value in. handleControllerChanged() comes last because only it derives
// hasSelection_ from the value.
InputWidget::InputWidget(InputWidgetOptions options, QWidget* parent) : KitWidget(parent), options_(std::move(options)) {
  box_ = new detail::InputFieldBox(this);
  box_->paint = [this](QPainter& painter) { paintBox(painter); };
  box_->onHover = [this](bool hovering) { setHovering(hovering); };
  box_->onResize = [this] { placeParts(); };
  // The application's notice comes after the focus events are delivered,
  // so a focus listener that rebuilds or deletes the field is safe.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    QWidget* own = editor();
    // A focus move between two other widgets is none of this field's business.
    if (!own || (old != own && now != own)) return;
    // While the edit menu opens, the focus leaves and comes back, so the node is not told here;
    // showEditMenu() reports the final state itself.
    if (boundFocusNode_ && editMenuOpenings_ == 0) boundFocusNode_->setHasFocus(own->hasFocus());
    box_->update();
  });
  // No previous options means a first build, so adoptSuffix() takes the suffix without comparing
  // it.
  build(nullptr);
  refreshBindings();
  handleControllerChanged();
}

InputWidget::~InputWidget() {
  // The field's own controller and node are destroyed with its members, while the QObject base
  // still accepts signals. With these links left, their destroyed() would run refreshBindings() on
  // a half-destroyed field.
  for (const QMetaObject::Connection& link : controllerLinks_) disconnect(link);
  for (const QMetaObject::Connection& link : focusLinks_) disconnect(link);
  // A caller's node outlives the field: it no longer has the focus here.
  if (boundFocusNode_) boundFocusNode_->setHasFocus(false, false);
  if (QWidget* own = editor()) {
    disconnect(own, nullptr, this, nullptr);
  }
  // Deleting a focused editor makes the application report a focus change; the handler must not
  // run on an editor that is being destroyed.
  disconnect(qApp, nullptr, this, nullptr);
  delete box_;  // the editor, prefix and suffix go with it, before the state they report to
  box_ = nullptr;
  lineEditor_ = nullptr;
  plainEditor_ = nullptr;
}

// Preset for a single-line field with an icon in front. The search type makes hasOutline() true,
// which is what puts borderColor to use; the icon's size and colour are fixed here, while the
// width of its slot is the caller's.
InputWidgetOptions InputWidget::search(KitColor borderColor, QMarginsF contentPadding, KitColor fillColor,
                                       QString hintText, double borderRadius, double prefixIconWidth,
                                       InputWidgetSearchOptions named) {
  return {.type = InputWidgetType::search,
          .controller = named.controller,
          .onChanged = std::move(named.onChanged),
          .onSubmitted = std::move(named.onSubmitted),
          .textInputAction = named.textInputAction,
          .hintText = std::move(hintText),
          .obscureText = false,
          .readOnly = false,
          .maxLines = 1,
          .prefixIcon = IconWidgetOptions{.type = IconWidgetType::svg,
                                          .assetPath = QStringLiteral("assets/svg/search.svg"),
                                          .size = 12,
                                          .color = KitColorRole::secondaryText},
          .prefixIconWidth = prefixIconWidth,
          .iconPadding = named.iconPadding,
          .fillColor = fillColor,
          .enableHoverHighlight = named.enableHoverHighlight,
          .borderColor = borderColor,
          .borderRadius = borderRadius,
          .contentPadding = contentPadding};
}

// Preset whose type draws no outline, so it sets no border colour. With the hover highlight off,
// hoverShare() stays 0 and the fill never changes under the pointer.
InputWidgetOptions InputWidget::suffixTextFilled(InputWidgetSuffixTextFilledOptions named) {
  return {.type = InputWidgetType::suffixTextFilled,
          .controller = named.controller,
          .onSubmitted = std::move(named.onSubmitted),
          .textInputAction = TextInputAction::done,
          .title = std::move(named.title),
          .obscureText = false,
          .readOnly = false,
          .maxLines = 1,
          .suffixText = std::move(named.suffixText),
          .fillColor = KitColorRole::inputFill,
          .enableHoverHighlight = false};
}

void InputWidget::setOptions(InputWidgetOptions options) {
  // Copied before options_ is replaced: build() needs the old suffix action to tell whether the
  // new one differs.
  const InputWidgetOptions previous = options_;
  options_ = std::move(options);  // the latest closures even when the look is unchanged
  // Bindings are checked on every configuration: a caller's controller can be
  // a new one where a deleted one was.
  if (!(previous == options_)) build(&previous);
  refreshBindings();
  // handleControllerChanged() derives hasSelection_ from the value without looking at the focus;
  // handleFocusChanged() then clears it for an unfocused field, so it has to come second.
  handleControllerChanged();
  handleFocusChanged();
}

// --- controller and focus node ----------------------------------------------

InputTextController* InputWidget::effectiveController() {
  if (InputTextController* given = options_.controller.data()) {
    // Remembered on every call, so that the fallback below can carry on with the last text seen
    // once the given controller is gone.
    cachedText_ = given->text();
    return given;
  }
  if (!ownController_) {
    ownController_ = std::make_unique<InputTextController>(cachedText_);
  } else if (ownController_->text() != cachedText_) {
    // The field's own controller goes stale while a caller's one is in use. If it holds "ab" and
    // the caller's one ended with "abc", it gets "abc" here, with the caret at the end.
    ownController_->setValue(InputTextValue::atEnd(cachedText_));
  }
  return ownController_.get();
}

// A node has no content to hand over as the controller has: refreshBindings() sets its focus state
// from the editor after a switch.
InputFocusNode* InputWidget::effectiveFocusNode() {
  if (InputFocusNode* given = options_.focusNode.data()) return given;
  if (!ownFocusNode_) ownFocusNode_ = std::make_unique<InputFocusNode>();
  return ownFocusNode_.get();
}

// Moves the links to the controller and node that apply now. A binding that has not changed is
// left alone, so this may be called at any time.
void InputWidget::refreshBindings() {
  InputTextController* controller = effectiveController();
  // A deleted controller leaves boundController_ null, so one test covers both replacement and
  // deletion, even when the new controller sits at the old one's address.
  if (controller != boundController_) {
    for (const QMetaObject::Connection& link : controllerLinks_) disconnect(link);
    boundController_ = controller;
    // A deleted controller is let go at once (the pointer is already clear
    // when destroyed() arrives; nothing of the old one is touched).
    controllerLinks_ = {connect(controller, &InputTextController::changed, this, &InputWidget::handleControllerChanged),
                        connect(controller, &QObject::destroyed, this, [this] {
                          refreshBindings();
                          handleControllerChanged();
                        })};
    // Binding copies from the controller to the editor, never back: a controller that arrives with
    // text replaces what the field showed.
    showValue(controller->value());
  }
  InputFocusNode* node = effectiveFocusNode();
  if (node != boundFocusNode_) {
    for (const QMetaObject::Connection& link : focusLinks_) disconnect(link);
    // The old node is released after its links are cut, so its focusChanged() no longer reaches
    // this field.
    if (boundFocusNode_) boundFocusNode_->setHasFocus(false);
    boundFocusNode_ = node;
    focusLinks_ = {connect(node, &InputFocusNode::focusChanged, this, &InputWidget::handleFocusChanged),
                   connect(node, &InputFocusNode::focusRequested, this, &InputWidget::handleFocusRequest),
                   connect(node, &QObject::destroyed, this, [this] {
                     refreshBindings();
                     handleFocusChanged();
                   })};
    // The new node starts from the editor's real state: one swapped in while the user is typing is
    // told of the focus at once.
    node->setHasFocus(editorHasFocus());
  }
}

void InputWidget::handleControllerChanged() {
  InputTextController* controller = boundController_ ? boundController_.data() : effectiveController();
  if (!controller) return;
  // Kept in step with each change, so that a controller deleted later can be replaced without
  // losing the text.
  cachedText_ = controller->text();
  const InputTextValue value = controller->value();
  // After an edit made in the editor, the value is already there and showValue() returns at once,
  // which ends the round trip.
  showValue(value);
  const bool selection = value.hasSelection();
  if (selection != hasSelection_) {
    hasSelection_ = selection;
    update();
  }
  if (isMultiLine()) updateGeometry();  // the lines shown follow the text
  box_->update();                       // the hint shows while the text is empty
}

void InputWidget::handleFocusChanged() {
  InputFocusNode* node = boundFocusNode_ ? boundFocusNode_.data() : effectiveFocusNode();
  // Only the field's selection mark is dropped when the focus goes; the selection in the
  // controller stays as it is.
  if (node && !node->hasFocus() && hasSelection_) {
    hasSelection_ = false;
    update();
  }
}

void InputWidget::handleFocusRequest(bool focus) {
  QWidget* own = editor();
  if (!own) return;
  if (focus) {
    own->setFocus(Qt::OtherFocusReason);
  } else if (own->hasFocus()) {
    // A release asked for while another widget has the focus must not disturb that widget.
    own->clearFocus();
  }
}

// --- edits --------------------------------------------------------------------

void InputWidget::handleEditorEdited() {
  // The editor's signals also fire while showValue() writes to it. That is the controller's value
  // arriving, not an edit.
  if (showingValue_) return;
  if (!boundController_) refreshBindings();
  const QPointer<InputTextController> controller = boundController_;
  const InputTextValue before = controller->value();
  const InputTextValue typed = editorValue();
  // One key press raises several editor signals that lead here. The first one stores the value,
  // and the later ones find it equal and stop.
  if (typed == before) return;
  const InputTextValue kept = applyTextInputFormatters(options_.inputFormatters, before, typed);
  // Puts a formatter's correction back on screen. If "12" becomes "12a" and the formatters return
  // "12", the editor is reset to "12", the controller sees no change and onChanged is not called.
  if (kept != typed) showValue(kept);
  // Set before the controller reports: if a listener deletes it, the replacement controller starts
  // from this text.
  cachedText_ = kept.text;
  const LifetimeGuard guard = lifetime().guard();
  controller->setValue(kept);  // its listeners may delete it, or set another value
  // A listener may have deleted the field, in which case no member may be read. A change of the
  // selection alone is not reported to onChanged.
  if (!guard || kept.text == before.text) return;
  const KitAction<QString> changed = options_.onChanged;  // the owner may hand new options from inside it
  changed(kept.text);
}

// Stores a caret or selection move without running the formatters. The signals' order is not
// relied on: when the text differs too, the call goes on to handleEditorEdited(), so a text change
// gets its formatters and onChanged whichever signal comes first.
void InputWidget::handleEditorCursor() {
  if (showingValue_) return;
  if (!boundController_) refreshBindings();
  const InputTextValue value = editorValue();
  if (value.text != boundController_->text()) return handleEditorEdited();
  boundController_->setValue(value);
}

void InputWidget::submit() {
  const LifetimeGuard guard = lifetime().guard();
  // A copy, because the callback may call setOptions() and replace the closure that is running.
  const KitAction<QString> submitted = options_.onSubmitted;
  submitted(text());
  if (!guard) return;
  // Read after the callback, so options handed over inside it already apply. Only next and
  // previous move the focus; with any other action, or none, it stays in the field.
  const TextInputAction action = options_.textInputAction.value_or(TextInputAction::done);
  if (action != TextInputAction::next && action != TextInputAction::previous) return;
  const bool next = action == TextInputAction::next;
  if (lineEditor_) lineEditor_->moveFocus(next);
  if (plainEditor_) plainEditor_->moveFocus(next);
}

QString InputWidget::text() const { return boundController_ ? boundController_->text() : cachedText_; }

// Reads the editor back as base and extent, where the extent is the end that holds the caret.
InputTextValue InputWidget::editorValue() const {
  if (lineEditor_) {
    const int cursor = lineEditor_->cursorPosition();
    if (!lineEditor_->hasSelectedText()) return {lineEditor_->text(), cursor, cursor};
    const int start = lineEditor_->selectionStart();
    const int end = lineEditor_->selectionEnd();
    // QLineEdit gives only the two ends, so the caret tells the direction. With characters 1 to 4
    // of "hello" selected, a caret at 1 gives base 4 and extent 1, and a caret at 4 gives base 1
    // and extent 4.
    return cursor == start ? InputTextValue{lineEditor_->text(), end, start}
                           : InputTextValue{lineEditor_->text(), start, end};
  }
  if (plainEditor_) {
    const QTextCursor cursor = plainEditor_->textCursor();
    return {plainEditor_->toPlainText(), cursor.anchor(), cursor.position()};
  }
  return InputTextValue::atEnd(cachedText_);
}

void InputWidget::showValue(const InputTextValue& value) {
  if (!editor() || editorValue() == value) return;
  // The earlier state is restored at the end rather than set to false, so a nested call does not
  // let signals through while an outer one is still writing.
  const bool wasShowing = std::exchange(showingValue_, true);
  const auto size = static_cast<int>(value.text.size());
  // A negative position means the end of the text: -1 in "abc" becomes 3.
  const int base = value.selectionBase < 0 ? size : value.selectionBase;
  const int extent = value.selectionExtent < 0 ? size : value.selectionExtent;
  if (lineEditor_) {
    // The text is written only when it differs, here and for the multi-line editor: setting it
    // drops the undo history, which a mere caret move must not do.
    if (lineEditor_->text() != value.text) lineEditor_->setText(value.text);
    if (base == extent) {
      lineEditor_->setCursorPosition(extent);
    } else {
      // The length may be negative, which keeps the direction: base 4 and extent 1 select from 4
      // with length -3 and leave the caret at 1.
      lineEditor_->setSelection(base, extent - base);
    }
  } else if (plainEditor_) {
    if (plainEditor_->toPlainText() != value.text) plainEditor_->setPlainText(value.text);
    QTextCursor cursor = plainEditor_->textCursor();
    // The first call sets the anchor, and the second moves only the caret. Both are capped because
    // QTextCursor refuses a position past the end of the document.
    cursor.setPosition(std::min(base, size));
    cursor.setPosition(std::min(extent, size), QTextCursor::KeepAnchor);
    plainEditor_->setTextCursor(cursor);
  }
  showingValue_ = wasShowing;
  box_->update();
}

// --- the edit menu ------------------------------------------------------------

std::vector<ContextMenuItem> InputWidget::editMenuItems() {
  const bool selection = lineEditor_ ? lineEditor_->hasSelectedText()
                                     : plainEditor_ && plainEditor_->textCursor().hasSelection();
  const bool editable = !options_.readOnly;
  // An obscured field offers neither cut nor copy, since both would put the hidden text on the
  // clipboard; paste and delete remain available.
  const bool hidden = lineEditor_ && lineEditor_->isObscured();
  const QClipboard* clipboard = QGuiApplication::clipboard();
  // Only text counts: a clipboard holding just an image leaves the paste row disabled.
  const bool pasteable = clipboard && !clipboard->text().isEmpty();
  // Each action checks again when it runs: a disabled row's is refused too.
  const auto row = [this](const char* key, bool enabled, void (InputWidget::*run)()) {
    return ContextMenuItem{.label = QString::fromLatin1(key),
                           .id = QString::fromLatin1(key),
                           .onTap = [this, run, guard = lifetime().guard()] {
                             // The row may be tapped after the field is gone, so the guard is
                             // tested before this is used.
                             if (guard) (this->*run)();
                           },
                           .isEnabled = enabled};
  };
  // In a read-only field only copy can be enabled, as the other three change the text.
  return {row("cut", editable && selection && !hidden, &InputWidget::cut),
          row("copy", selection && !hidden, &InputWidget::copy),
          row("paste", editable && pasteable, &InputWidget::paste),
          row("delete", editable && selection, &InputWidget::deleteSelection)};
}

// Starts the task without waiting for it, because the editor's callback cannot wait;
// showEditMenu() therefore has to watch the field's lifetime itself.
void InputWidget::openEditMenu(QPoint globalPosition) { spawn(showEditMenu(globalPosition)); }

// Before it opens, the menu's host has the window's view focused, which
// takes the focus from the field; the field takes it back once the menu is
// open, its selection kept, and its focus node never sees it go.
QCoro::Task<void> InputWidget::showEditMenu(QPoint globalPosition) {
  // The host is made on the first request and kept for later ones, so a field whose menu is never
  // opened does not pay for it.
  if (!menuHost_) {
    menuHost_ = new ContextMenuHost(nullptr, {.menuWidth = st::contextMenu.minWidth, .showIcons = false}, this);
    menuHost_->hide();
  }
  const LifetimeGuard guard = lifetime().guard();
  const bool hadFocus = editorHasFocus();
  // A count rather than a flag: a second request may come while the first still waits, and focus
  // reports resume only when both are through.
  ++editMenuOpenings_;
  auto showAtTask = menuHost_->showAt(globalPosition, editMenuItems());
  co_await std::move(showAtTask);
  // The field may have been deleted during the wait. The counter is a member too, so nothing is
  // touched before this test.
  if (!guard) co_return;
  --editMenuOpenings_;
  // Fetched after the wait, since new options may meanwhile have replaced the editor with one of
  // the other kind.
  QWidget* own = editor();
  if (!own) co_return;
  // Only a focus the view took is given back: a press on another field meanwhile keeps its own.
  const QWidget* now = QApplication::focusWidget();
  if (hadFocus && !own->hasFocus() && now && now->isAncestorOf(this)) own->setFocus(Qt::PopupFocusReason);
  // Makes up for the reports held back while the menu opened; with another opening still pending,
  // that one does it.
  if (boundFocusNode_ && editMenuOpenings_ == 0) boundFocusNode_->setHasFocus(own->hasFocus());
}

void InputWidget::cut() {
  if (options_.readOnly) return;
  if (lineEditor_ && !lineEditor_->isObscured()) lineEditor_->cut();
  if (plainEditor_) plainEditor_->cut();
}

void InputWidget::copy() {
  if (lineEditor_ && !lineEditor_->isObscured()) lineEditor_->copy();
  if (plainEditor_) plainEditor_->copy();
}

// Pasted text comes back through the editor's signals, so the formatters and onChanged apply to it
// as they do to typing.
void InputWidget::paste() {
  if (options_.readOnly) return;
  if (lineEditor_) lineEditor_->paste();
  if (plainEditor_) plainEditor_->paste();
}

void InputWidget::deleteSelection() {
  if (options_.readOnly) return;
  // Without a selection del() would remove the character after the caret, so the line editor is
  // asked first; removeSelectedText() does nothing when nothing is selected.
  if (lineEditor_ && lineEditor_->hasSelectedText()) lineEditor_->del();
  if (plainEditor_) plainEditor_->textCursor().removeSelectedText();
}

// --- building -----------------------------------------------------------------

bool InputWidget::wantsMultiLine() const { return options_.maxLines != 1 && !options_.obscureText; }

// Brings the parts in line with options_, reusing those that exist. A part whose option has gone
// is deleted and its pointer cleared, because the measuring methods take a set pointer to mean
// that the part takes up room.
void InputWidget::build(const InputWidgetOptions* previous) {
  // The editor is replaced only when the field changes between one line and several; otherwise its
  // undo history, caret and focus survive new options.
  if (!editor() || wantsMultiLine() != isMultiLine()) buildEditor();
  applyEditorLook();

  if (!options_.title.isEmpty()) {
    const TextWidgetOptions title{.text = options_.title,
                                  .style = {.color = options_.titleColor, .size = kTitleSize, .weight = 400},
                                  .maxLines = 1,
                                  .softWrap = false,
                                  .overflow = TextOverflow::ellipsis};
    if (!title_) {
      title_ = new TextWidget(title, this);
    } else {
      title_->setOptions(title);
    }
  } else if (title_) {
    delete title_;
    title_ = nullptr;
  }

  if (options_.prefixIcon) {
    if (!prefix_) {
      prefix_ = new IconWidget(*options_.prefixIcon, box_);
      // A press on the icon reaches the box behind it as if the icon were not there.
      prefix_->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
      prefix_->setOptions(*options_.prefixIcon);
    }
  } else if (prefix_) {
    delete prefix_;
    prefix_ = nullptr;
  }

  adoptSuffix(previous);
  // Ended here because setHovering() ignores every call once the highlight is off, so the
  // pointer's leaving would not reset the state.
  if (!options_.enableHoverHighlight && hovering_) {
    hovering_ = false;
    box_->hover().start(0, 0, 0);
  }
  // One line of text needs a fixed height, while the height of several depends on how they wrap,
  // hence the height-for-width of a multi-line field.
  setSizePolicy(QSizePolicy::Expanding, isMultiLine() ? QSizePolicy::Preferred : QSizePolicy::Fixed);
  setHeightForWidth(isMultiLine());
  relayout();
  // New options can move the parts without changing the field's size, and then no resize event
  // would place them.
  placeParts();
  // Shown once placed: a part shown unplaced in a box without a layout is
  // first sized to its hint, a text layout of its own for a title.
  if (title_) title_->show();
  if (prefix_) prefix_->show();
}

void InputWidget::buildEditor() {
  // Cleared first: deleting a focused editor moves the focus, which is reported here.
  QWidget* old = editor();
  const bool hadFocus = old && old->hasFocus();
  lineEditor_ = nullptr;
  plainEditor_ = nullptr;
  if (old) {
    disconnect(old, nullptr, this, nullptr);
    delete old;
  }
  if (wantsMultiLine()) {
    plainEditor_ = new detail::InputPlainTextEdit(box_);
    plainEditor_->onSubmit = [this] { submit(); };
    plainEditor_->openEditMenu = [this](QPoint at) { openEditMenu(at); };
    // QPlainTextEdit has no signal for user edits alone, so showingValue_ is what tells them from
    // text written by showValue().
    connect(plainEditor_, &QPlainTextEdit::textChanged, this, &InputWidget::handleEditorEdited);
    connect(plainEditor_, &QPlainTextEdit::cursorPositionChanged, this, &InputWidget::handleEditorCursor);
    connect(plainEditor_, &QPlainTextEdit::selectionChanged, this, &InputWidget::handleEditorCursor);
  } else {
    lineEditor_ = new detail::InputLineEdit(box_);
    lineEditor_->openEditMenu = [this](QPoint at) { openEditMenu(at); };
    // Answers true only while the edit menu opens, the time in which the focus leaves the field
    // just to come back.
    lineEditor_->keepsSelectionOnFocusOut = [this] { return editMenuOpenings_ > 0; };
    connect(lineEditor_, &QLineEdit::textEdited, this, &InputWidget::handleEditorEdited);
    // textEdited() is not sent for text set by code, such as a setText() on the editor; this link
    // brings that text to the controller as well.
    connect(lineEditor_, &QLineEdit::textChanged, this, &InputWidget::handleEditorCursor);
    connect(lineEditor_, &QLineEdit::cursorPositionChanged, this, &InputWidget::handleEditorCursor);
    connect(lineEditor_, &QLineEdit::selectionChanged, this, &InputWidget::handleEditorCursor);
    connect(lineEditor_, &QLineEdit::returnPressed, this, &InputWidget::submit);
  }
  editor()->show();
  // Focus given to the field itself goes to its editor. A replaced editor needs the proxy set
  // again.
  setFocusProxy(editor());
  // Nothing is bound yet on the first build, and refreshBindings() shows the value later. After a
  // change of kind, the new editor takes its text and selection from here.
  if (boundController_) showValue(boundController_->value());
  if (hadFocus) editor()->setFocus(Qt::OtherFocusReason);  // a field that changes its kind keeps the focus
}

// Pushes options and kit colours into the editor. Everything is set again on each call, so it
// serves new options and a kit change alike and keeps nothing from an earlier look.
void InputWidget::applyEditorLook() {
  QWidget* own = editor();
  const KitPalette& kit = kitPalette().current();
  QPalette palette = own->palette();
  setAllGroups(palette, QPalette::Text, KitColor(KitColorRole::strongText).resolve(kit));
  // The fill, the outline and the hint are painted by the box underneath, and an opaque editor
  // would cover them.
  setAllGroups(palette, QPalette::Base, Qt::transparent);
  setAllGroups(palette, QPalette::Window, Qt::transparent);
  setAllGroups(palette, QPalette::Highlight, KitColor(KitColorRole::accent).resolve(kit));
  setAllGroups(palette, QPalette::HighlightedText, KitColor(KitColorRole::strongText).resolve(kit));
  setAllGroups(palette, QPalette::PlaceholderText, KitColor(KitColorRole::secondaryText).resolve(kit));
  own->setPalette(palette);
  own->setFont(textFont());

  const bool multi = isMultiLine();
  const InputKeyboardType keyboard = options_.keyboardType.value_or(
      InputKeyboardType{multi ? InputKeyboardType::Kind::multiline : InputKeyboardType::Kind::text});
  // With no action given, Enter breaks the line in a multi-line field, and a single-line one uses
  // done.
  const TextInputAction action =
      options_.textInputAction.value_or(multi ? TextInputAction::newline : TextInputAction::done);
  // Autocorrection stays off in every field.
  Qt::InputMethodHints hints = hintsOf(keyboard) | Qt::ImhNoPredictiveText;
  const Qt::CursorShape pointer = options_.readOnly ? Qt::ForbiddenCursor : Qt::IBeamCursor;
  box_->setCursor(pointer);
  if (lineEditor_) {
    lineEditor_->setReadOnly(options_.readOnly);
    lineEditor_->setObscured(options_.obscureText);
    lineEditor_->setSelectionBlocked(options_.readOnly && options_.obscureText);
    lineEditor_->setAlignment(alignmentOf(options_.textAlign) | Qt::AlignVCenter);
    if (options_.obscureText) hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase;
    lineEditor_->setInputMethodHints(hints);
    lineEditor_->setCursor(pointer);
  } else {
    plainEditor_->setReadOnly(options_.readOnly);
    // Any action but newline turns a plain Enter into a submit, so a multi-line field given done
    // no longer breaks the line on it.
    plainEditor_->submitOnEnter = action != TextInputAction::newline;
    QTextOption textOption = plainEditor_->document()->defaultTextOption();
    textOption.setAlignment(alignmentOf(options_.textAlign));
    // shownLines() measures with this same wrap mode. If the two differed, the field's height
    // would not fit the lines the editor draws.
    textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    plainEditor_->document()->setDefaultTextOption(textOption);
    plainEditor_->setInputMethodHints(hints);
    // The pointer over the text is over the viewport, a widget of its own, so the shape is set
    // there.
    plainEditor_->viewport()->setCursor(pointer);
  }
  const int maxLines = multi ? std::max(2, options_.maxLines) : 1;
  setEditableTextTraits(own, {.maxLines = maxLines,
                              .multilineKeyboard = keyboard.kind == InputKeyboardType::Kind::multiline,
                              .action = action});
}

void InputWidget::adoptSuffix(const InputWidgetOptions* previous) {
  if (previous && previous->suffixAction == options_.suffixAction) return;
  // The old suffix is deleted only while it still sits in the box; one that has been moved to
  // another parent is left to that parent.
  if (suffixAction_ && suffixAction_ != options_.suffixAction && suffixAction_->parentWidget() == box_) {
    delete suffixAction_.data();
  }
  suffixAction_ = options_.suffixAction;
  if (suffixAction_) {
    suffixAction_->setParent(box_);
    // Changing a widget's parent hides it, so it has to be shown again.
    suffixAction_->show();
  }
}

// A language switch changes the suffix's width and with it the editor's room.
void InputWidget::kitChanged(KitChange) {
  // The editor holds resolved colours and a font, which go stale when the kit changes; paintBox()
  // resolves its own colours on every paint.
  if (editor()) applyEditorLook();
  placeParts();
}

void InputWidget::setHovering(bool hovering) {
  // A repeated report of the same state is dropped, so it does not restart the animation.
  if (!options_.enableHoverHighlight || hovering_ == hovering) return;
  hovering_ = hovering;
  box_->hover().animateTo(hovering ? 1 : 0, hovering ? kHoverInMs : kHoverOutMs,
                          QEasingCurve(QEasingCurve::OutCubic));
  box_->update();
}

// --- measures -----------------------------------------------------------------

QFont InputWidget::textFont() const { return kitFont(safeFontSize(options_.fontSize, 13), 400); }

// Rounded up so that stacked lines are not cut: three lines of 15.6 reserve 48 pixels, not 46.8.
double InputWidget::lineHeight() const { return std::ceil(QFontMetricsF(textFont()).height()); }

double InputWidget::prefixExtent() const {
  if (!prefix_) return 0;
  const QMarginsF pad = safeMargins(options_.iconPadding);
  // The slot is as wide as the option says, or as the icon if that is wider. Paddings of 8 and 4
  // around a 20-pixel slot with a 12-pixel icon give 32.
  return pad.left() + std::max(kitExtent(options_.prefixIconWidth), prefix_->boxSize().width()) + pad.right();
}

QString InputWidget::shownSuffix() const { return options_.suffixText.isEmpty() ? QString() : kw::tr(options_.suffixText); }

// A view with no size hint of its own (a fixed-size one) is as large as it is.
QSize InputWidget::suffixActionSize() const {
  if (!suffixAction_) return {};
  const QSize hint = suffixAction_->sizeHint();
  // A hint smaller than the view's minimum size is raised to that minimum.
  return hint.isValid() ? hint.expandedTo(suffixAction_->minimumSize()) : suffixAction_->size();
}

// Size of the whole area at the trailing edge, margins included; it is empty when there is neither
// an action nor a text, and callers use that to fall back to the content padding.
QSizeF InputWidget::suffixSize() const {
  const bool action = suffixAction_ != nullptr;
  const QString suffix = shownSuffix();
  if (!action && suffix.isEmpty()) return {};
  double content = 0;
  if (action) content += suffixActionSize().width();
  if (!suffix.isEmpty()) {
    if (action) content += kSuffixGap;
    content += QFontMetricsF(kitFont(safeFontSize(options_.suffixTextSize, 12), 400)).horizontalAdvance(suffix);
  }
  double width = kSuffixBefore + content + kSuffixAfter;
  double height = kSuffixRowHeight;
  // With a text the area is capped, and paintBox() elides what does not fit. An action alone has a
  // lower bound instead.
  if (!suffix.isEmpty()) {
    width = std::min(width, kSuffixTextMaxWidth);
    height = std::min(height, kSuffixTextMaxHeight);
  } else {
    width = std::max(width, kSuffixActionMinExtent);
    height = std::max(height, kSuffixActionMinExtent);
  }
  return {width, height};
}

QRectF InputWidget::suffixRect() const {
  const QSizeF size = suffixSize();
  if (size.isEmpty()) return {};
  const double boxWidth = box_->width();
  // Flush with the right edge and centred in height: 60 wide in a box of 200 starts at 140. In a
  // box narrower than the suffix it starts at 0 and runs past the right edge.
  return {std::max(0.0, boxWidth - size.width()), (box_->height() - size.height()) / 2, size.width(), size.height()};
}

// A prefix or suffix replaces the content padding on its side, as its own extent already includes
// margins. In a box 200 wide with a left padding of 10, no prefix and a suffix of 60, the text
// runs from 10 to 140.
QRectF InputWidget::textRect() const {
  const QMarginsF pad = safeMargins(options_.contentPadding);
  const double left = prefix_ ? prefixExtent() : pad.left();
  const QRectF suffix = suffixRect();
  const double right = suffix.isEmpty() ? box_->width() - pad.right() : suffix.left();
  return {left, pad.top(), std::max(0.0, right - left), std::max(0.0, box_->height() - pad.top() - pad.bottom())};
}

// Counts the rows by laying the text out at the width asked about. The sides are worked out as in
// textRect() but from that width, since the box may still have another size.
int InputWidget::shownLines(int width) const {
  if (!isMultiLine()) return 1;
  const int most = std::max(1, options_.maxLines);
  // The minimum gives way to the maximum: 5 and 3 give 3. std::clamp() below needs this order.
  const int least = std::min(std::max(1, options_.minLines), most);
  const QMarginsF pad = safeMargins(options_.contentPadding);
  const double left = prefix_ ? prefixExtent() : pad.left();
  const QSizeF suffix = suffixSize();
  const double right = suffix.isEmpty() ? pad.right() : suffix.width();
  // Kept at 1 or more, so lines still get a positive width when the sides take up the whole field.
  const double textWidth = std::max(1.0, width - left - right);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  const QFont font = textFont();
  int lines = 0;
  for (const QString& paragraph : text().split(u'\n')) {
    QTextLayout layout(paragraph, font);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(textWidth);
      ++count;
      if (lines + count >= most) break;  // no need to lay out what is not shown
    }
    layout.endLayout();
    // A paragraph takes at least one row even when it is empty: "a", an empty line and "b" make
    // three.
    lines += std::max(1, count);
    if (lines >= most) break;
  }
  // With a minimum of 2 and a maximum of 5, a single row gives 2, and a longer text stops the
  // count at 5.
  return std::clamp(lines, least, most);
}

// The tallest part decides. Paddings of 8 and 8 with one line of 16 make 32, but a 12-pixel icon
// with 12 above and below it makes 36, and the field takes 36.
int InputWidget::fieldHeight(int width) const {
  const QMarginsF pad = safeMargins(options_.contentPadding);
  double height = pad.top() + pad.bottom() + shownLines(width) * lineHeight();
  if (prefix_) {
    const QMarginsF iconPad = safeMargins(options_.iconPadding);
    height = std::max(height, iconPad.top() + prefix_->boxSize().height() + iconPad.bottom());
  }
  height = std::max(height, suffixSize().height());
  return kitPixels(height);
}

int InputWidget::titleHeight(int width) const {
  if (!title_) return 0;
  // placeParts() puts the box at this same offset; change both together, or the box gets more or
  // less than fieldHeight().
  return title_->resizeGetHeight(std::max(0, width - static_cast<int>(kTitleRight))) + static_cast<int>(kTitleGap);
}

int InputWidget::resizeGetHeight(int width) const { return titleHeight(width) + fieldHeight(width); }

QSize InputWidget::sizeHint() const {
  const int width = 200;
  return {width, resizeGetHeight(width)};
}

QSize InputWidget::minimumSizeHint() const {
  const QMarginsF pad = safeMargins(options_.contentPadding);
  // The text itself is given no width here, so a layout may shrink the field down to its paddings,
  // prefix and suffix.
  const double least = (prefix_ ? prefixExtent() : pad.left()) + (suffixSize().isEmpty() ? pad.right() : suffixSize().width());
  return {kitPixels(least), resizeGetHeight(kitPixels(least))};
}

void InputWidget::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  placeParts();
}

// Works in two passes when the size changes: the first sets the box's geometry and returns, and
// the box's resize calls back here, where the geometry matches and the inner parts are placed.
void InputWidget::placeParts() {
  if (!box_) return;
  const int width = this->width();
  int top = 0;
  if (title_) {
    const int titleWidth = std::max(0, width - static_cast<int>(kTitleRight));
    const int height = title_->resizeGetHeight(titleWidth);
    title_->setGeometry(0, 0, titleWidth, height);
    top = height + static_cast<int>(kTitleGap);
  }
  const QRect boxRect(0, top, width, std::max(0, this->height() - top));
  if (box_->geometry() != boxRect) return box_->setGeometry(boxRect);  // the box's resize places the rest

  const QRectF text = textRect();
  if (lineEditor_) {
    // QLineEdit keeps 2 pixels of its own on each side of its text.
    lineEditor_->setGeometry(QRectF(text.left() - 2, text.top(), text.width() + 4, text.height()).toAlignedRect());
  } else if (plainEditor_) {
    // QPlainTextEdit scrolls unless its lines fit with a pixel to spare.
    plainEditor_->setGeometry(text.adjusted(0, 0, 0, 1).toAlignedRect());
  }
  if (prefix_) {
    const QMarginsF pad = safeMargins(options_.iconPadding);
    const double boxWidth = std::max(kitExtent(options_.prefixIconWidth), prefix_->boxSize().width());
    const QSizeF icon = prefix_->boxSize();
    const double inner = box_->height() - pad.top() - pad.bottom();
    // Centres the icon in its slot: a padding of 8, a slot of 20 and an icon of 12 put it at x =
    // 12.
    prefix_->move(qRound(pad.left() + (boxWidth - icon.width()) / 2), qRound(pad.top() + (inner - icon.height()) / 2));
  }
  if (suffixAction_) {
    const QRectF suffix = suffixRect();
    // An action wider than the suffix area less its margins is cut down to fit, which can happen
    // when a text beside it caps the whole area.
    QSize action = suffixActionSize().boundedTo(
        QSize(std::max(0, qFloor(suffix.width() - kSuffixBefore - kSuffixAfter)), box_->height()));
    action = action.expandedTo(QSize(0, 0));
    suffixAction_->setGeometry(qRound(suffix.left() + kSuffixBefore), qRound(suffix.center().y() - action.height() / 2.0),
                               action.width(), action.height());
  }
  box_->update();
}

// --- painting -------------------------------------------------------------------

double InputWidget::hoverShare() const {
  if (!options_.enableHoverHighlight) return 0;
  return kitClamp(box_->hover().value(), 0, 1);
}

QColor InputWidget::baseFill() const {
  // A read-only field ignores the caller's fill and uses the standard one.
  if (options_.readOnly || !options_.fillColor) return KitColor(KitColorRole::inputFill).resolve();
  return options_.fillColor->resolve();
}

QColor InputWidget::backgroundColor() const {
  // The share follows the animation: half way through, half of kHoverShare is mixed in.
  return kitColorMix(baseFill(), KitColor(KitColorRole::strongText).resolve(), kHoverShare * hoverShare());
}

bool InputWidget::hasOutline() const {
  return options_.type == InputWidgetType::textBorder || options_.type == InputWidgetType::search;
}

void InputWidget::paintBox(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = box_->rect();
  // Limited to half the shorter side: a radius of 40 in a box of 200 by 32 becomes 16, which gives
  // round ends.
  const double radius = std::min(kitExtent(options_.borderRadius), std::min(box.width(), box.height()) / 2);
  painter.setPen(Qt::NoPen);
  painter.setBrush(backgroundColor());
  painter.drawRoundedRect(box, radius, radius);
  if (hasOutline()) {
    painter.setPen(QPen(options_.borderColor.resolve(), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen of 1 is centred on its path, so the path moves in by half a pixel to keep the stroke
    // inside the box, and the radius shrinks with it.
    const double inner = std::max(0.0, radius - 0.5);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
  }

  const QRectF text = textRect();
  // The box paints the hint itself, so it asks the editor whether there is text; a controller
  // change repaints the box.
  const bool empty = lineEditor_ ? lineEditor_->text().isEmpty() : plainEditor_ && plainEditor_->document()->isEmpty();
  if (empty && !options_.hintText.isEmpty()) {
    const QFont hintFont = kitFont(kHintSize, 400);
    painter.setFont(hintFont);
    painter.setPen(KitColor(KitColorRole::secondaryText).resolve());
    const QFontMetricsF metrics(hintFont);
    // Start and end are resolved against the field's layout direction, so the hint stands on the
    // side where typed text will appear.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignmentOf(options_.textAlign));
    if (isMultiLine()) {
      painter.drawText(text, align | Qt::AlignTop | Qt::TextWordWrap, kw::tr(options_.hintText));
    } else {
      const QString shown = metrics.elidedText(kw::tr(options_.hintText), Qt::ElideRight, text.width());
      painter.drawText(text, align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
  }

  const QString suffix = shownSuffix();
  if (!suffix.isEmpty()) {
    const QRectF area = suffixRect();
    const double action = suffixAction_ ? suffixActionSize().width() + kSuffixGap : 0;
    // The text follows the action and the gap, in the order in which suffixSize() adds them up;
    // both must count the same pieces, or the text would be elided too early.
    const QRectF room(area.left() + kSuffixBefore + action, area.top(),
                      std::max(0.0, area.width() - kSuffixBefore - kSuffixAfter - action), area.height());
    const QFont suffixFont = kitFont(safeFontSize(options_.suffixTextSize, 12), 400);
    painter.setFont(suffixFont);
    painter.setPen(options_.suffixTextColor.resolve());
    const QString shown = QFontMetricsF(suffixFont).elidedText(suffix, Qt::ElideRight, room.width());
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  }
}

// --- parts ------------------------------------------------------------------------

QWidget* InputWidget::editor() const {
  // At most one of the two editors exists, and buildEditor() clears both before making the next,
  // so callers must expect null in between.
  if (lineEditor_) return lineEditor_;
  return plainEditor_;
}

QLineEdit* InputWidget::lineEditor() const { return lineEditor_; }
QPlainTextEdit* InputWidget::multiLineEditor() const { return plainEditor_; }
QWidget* InputWidget::fieldBox() const { return box_; }

bool InputWidget::editorHasFocus() const { return editor() && editor()->hasFocus(); }

bool InputWidget::isCaretShown() const {
  // Focus is checked as well as the caret's own state, so an editor without the focus never
  // reports a caret.
  if (lineEditor_) return lineEditor_->hasFocus() && lineEditor_->caret().isShown();
  return plainEditor_ && plainEditor_->hasFocus() && plainEditor_->caret().isShown();
}

}  // namespace kw
