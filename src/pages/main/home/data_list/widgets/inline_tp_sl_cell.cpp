/*
 * Shows a price as dashed-underlined text that turns into a text field with confirm and cancel
 * buttons when tapped. The edit itself (text, selection, submitting, focus) lives in a session
 * that a store can hold by identity, so an edit outlives the cell that began it and a later cell
 * with the same identity takes it up. Changes go into the session first, and syncParts then makes
 * or removes the child widgets to match. Confirming awaits the caller's submit or clear action,
 * during which the cell may be destroyed. At rest the cell is drawn through paintCell; during an
 * edit it stands as a real widget.
 */
#include "pages/main/home/data_list/widgets/inline_tp_sl_cell.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "jov_view_chart/widget/top_overlay_host.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/loaders/loading_spinner.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QRgba64>

#include <cmath>

namespace kw {

namespace {

// Prices no further apart than this count as the same: 100 and 100.000000005 are no change.
constexpr double kPriceEpsilon = 1e-8;
constexpr double kUnderlineGap = 2;
constexpr double kDashLength = 3;
// Three pixels of dash and two of gap. Both lengths must stay whole numbers, as the pattern in
// fillUnderlineDashes is built from their integer parts.
constexpr double kDashPitch = 5;
constexpr double kButtonGap = 4;
constexpr double kUnderlineOpacity = 0.7;
const QColor kNeutralUnderline = KitColor(KitColorRole::secondaryText).resolve();

const QString kConfirmIcon = QStringLiteral("assets/svg/check_2.svg");
const QString kCancelIcon = QStringLiteral("assets/svg/close.svg");

// A finite number, or none for text that is not one.
std::optional<double> parsePrice(const QString& text) {
  const std::optional<double> parsed = num::tryParseDouble(text);
  if (!parsed || !std::isfinite(*parsed)) return std::nullopt;
  return parsed;
}

// The shortest plain decimal text that reads back as value.
QString shortestDecimal(double value) {
  // Magnitudes from 1e21 up skip the search for a fixed form.
  if (std::fabs(value) >= 1e21) return num::formatDouble(value);
  // Tries ever more decimals until the text parses back to exactly the same double: 1.5 gives "2",
  // which differs, then "1.5", which is returned.
  for (int digits = 0; digits <= 20; ++digits) {
    const QString text = num::toStringAsFixed(value, digits);
    if (num::tryParseDouble(text) == value) return text;
  }
  // No text of up to 20 decimals read back exactly, so the longest one has to do; 1e-25 ends here.
  return num::toStringAsFixed(value, 20);
}

}  // namespace

// The store may be null: the guard is then empty and bindSession falls back to a session of the
// cell's own. The session has to be bound before syncParts, which reads it at once.
InlineTpSlCell::InlineTpSlCell(InlineTpSlCellOptions options, InlineTpSlCellStore* store, QWidget* parent)
    : KitWidget(parent),
      AppTablePaintedCell(Pixels::keptWhileUnchanged, Input::pointer),
      options_(std::move(options)),
      store_(store),
      storeGuard_(store != nullptr ? store->guard() : LifetimeGuard()) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setObjectName(QStringLiteral("inline_tp_sl_cell"));
  bindSession();
  syncParts();
}

// Leaves an edit as it is rather than cancelling it, so that a session kept by the store can be
// taken up again.
InlineTpSlCell::~InlineTpSlCell() {
  watchPresses(false);
  unbindSession();
}

// Cells with the same non-empty identity share one session from the store. Without a live store or
// an identity the session is private and goes when its last holder lets go.
void InlineTpSlCell::bindSession() {
  if (storeGuard_ && !options_.identity.isEmpty()) {
    session_ = store_->session(options_.identity);
  } else {
    session_ = std::make_shared<InlineTpSlCellSession>();
  }
  // Counts the cells showing this session; unbindSession and confirmEditing ask the store to
  // release it when none is left.
  ++session_->bound;
  session_->changed.subscribe([this] { syncParts(); }, sessionLifetime_);
}

// Needs the identity the session was bound under, so it must run before options_ is replaced.
void InlineTpSlCell::unbindSession() {
  sessionLifetime_.release();
  if (!session_) return;
  --session_->bound;
  if (storeGuard_ && !options_.identity.isEmpty() && session_->bound <= 0) {
    store_->releaseIdle(options_.identity);
  }
}

void InlineTpSlCell::setOptions(InlineTpSlCellOptions next) {
  // Both comparisons need the old options, so they come before the move. A new identity means
  // another session: the old one is unbound first, under its old identity.
  const bool otherCell = next.identity != options_.identity;
  const bool newText = next.displayText != options_.displayText;
  if (otherCell) {
    unbindSession();
    options_ = std::move(next);
    bindSession();
    syncParts();
    update();
    return;
  }
  // Tells the table that its kept pixels are out of date; a change in neither text nor colour
  // leaves them in use.
  if (newText || next.color != options_.color) lookChanged();
  options_ = std::move(next);
  // An edit in progress keeps what was typed; otherwise the field starts
  // from the new price next time.
  if (!session_->editing && newText) {
    session_->text = initialText();
    if (field_) field_->setText(session_->text);
  }
  if (field_) field_->setPlaceholderText(kw::tr(options_.labelKey));
  update();
}

// The text an edit starts from. The displayed price is preferred, without its grouping commas, so
// "1,234.50" becomes "1234.50" with its trailing zero kept. An empty or "--" display falls back to
// the number itself.
QString InlineTpSlCell::initialText() const {
  // Written as a negated comparison so that NaN, like zero and negatives, gives an empty field.
  if (!options_.initialValue || !(*options_.initialValue > 0)) return {};
  const QString shown = options_.displayText.trimmed();
  if (!shown.isEmpty() && shown != QLatin1String("--")) return QString(shown).remove(u',');
  return shortestDecimal(*options_.initialValue);
}

std::optional<double> InlineTpSlCell::initialNumber() const {
  if (options_.initialValue && *options_.initialValue > 0) return options_.initialValue;
  return std::nullopt;
}

QString InlineTpSlCell::currentText() const { return field_ ? field_->text() : session_->text; }

// Decides whether a tap outside confirms or cancels. Emptying a field that had a price is a
// change, and so is unreadable text, which confirmEditing then refuses. With no price before, "0"
// is no change; with 100 before, "100.0" is none either.
bool InlineTpSlCell::hasChangedValue() const {
  const QString t = currentText().trimmed();
  const std::optional<double> initial = initialNumber();
  if (t.isEmpty()) return initial.has_value();
  const std::optional<double> v = parsePrice(t);
  if (!v) return true;
  if (!initial) return *v > 0;
  return std::fabs(*v - *initial) > kPriceEpsilon;
}

// The session is filled before syncParts because the new field takes its text and selection from
// it. All the text starts selected: for "1234.5" the cursor is 6 and the selection runs from 0 for
// 6 characters.
void InlineTpSlCell::startEditing() {
  if (session_->submitting) return;
  session_->editing = true;
  session_->text = initialText();
  session_->cursor = static_cast<int>(session_->text.size());
  session_->selectionStart = 0;
  session_->selectionLength = static_cast<int>(session_->text.size());
  syncParts();
  // Focus once the field has been laid out and shown.
  const LifetimeGuard guard = lifetime().guard();
  // By the time this runs the cell may have been destroyed, hidden or cancelled, hence the three
  // checks.
  scheduler().post([this, guard] {
    if (!guard || !isVisible() || !session_->editing) return;
    focusField(true);
  });
}

// Has no effect during a submit, whose result decides whether the edit ends.
void InlineTpSlCell::cancelEditing() {
  if (session_->submitting) return;
  session_->editing = false;
  session_->text = initialText();
  syncParts();
}

// Text submits a price, an empty field clears it. A refused input leaves the edit open. The
// session is held by a local pointer because the cell may be gone when the awaited action returns.
QCoro::Task<void> InlineTpSlCell::confirmEditing() {
  const std::shared_ptr<InlineTpSlCellSession> session = session_;
  if (session->submitting) co_return;
  const QString t = currentText().trimmed();
  std::function<QCoro::Task<bool>()> action;
  if (!t.isEmpty()) {
    // Unreadable text becomes 0 and so is refused by the same check as zero and negative prices.
    const double v = parsePrice(t).value_or(0);
    if (!(v > 0) || !options_.onSubmit) {
      reportRefusal();
      co_return;
    }
    // The callback is copied, since options_ may be replaced or destroyed with the cell while it
    // runs.
    action = [submit = options_.onSubmit, v] { return submit(v); };
  } else {
    if (!options_.onClear) {
      reportRefusal();
      co_return;
    }
    action = options_.onClear;
  }
  // Stores the typed text before the state changes, so a cell made during the submit shows it. The
  // submitting flag then blocks a second confirm, a cancel and a new start.
  saveFieldState();
  session->submitting = true;
  syncParts();

  // Whatever is needed after the await is copied here; past that point members may be read only if
  // the cell is known to be alive.
  const LifetimeGuard cellGuard = lifetime().guard();
  InlineTpSlCellStore* const store = store_;
  const LifetimeGuard storeGuard = store != nullptr ? store->guard() : LifetimeGuard();
  const QString identity = options_.identity;
  // The edit is still shown by this cell, or kept for the next one.
  const auto reachable = [&] { return cellGuard.alive() || (storeGuard.alive() && store->contains(identity)); };
  bool done = false;
  try {
    auto running = action();
    done = co_await running;
  } catch (...) {
    // A throwing action ends the submit but not the edit: the typed text stays for another try and
    // the exception goes on to the caller.
    if (reachable()) {
      session->submitting = false;
      session->changed.emit();
    }
    throw;
  }
  if (!reachable()) co_return;
  session->submitting = false;
  // A result of false keeps the field open with what was typed.
  if (done) session->editing = false;
  // Reaches the cell now bound to the session, which need not be the one that began the submit.
  session->changed.emit();
  // The destroyed cell asked for the release while the submit was still running, so the request is
  // made again now that it has ended, unless another cell has bound the session.
  if (!cellGuard && session->bound <= 0) store->releaseIdle(identity);
}

// Confirms a changed price and cancels an unchanged one. The tapOutside flag keeps further presses
// from starting this again while the confirm is awaited, and is cleared on the throwing path too.
// After the await only the local session is touched, not the cell.
QCoro::Task<void> InlineTpSlCell::handleTapOutside() {
  const std::shared_ptr<InlineTpSlCellSession> session = session_;
  if (!session->editing || session->submitting || session->tapOutside) co_return;
  session->tapOutside = true;
  if (hasChangedValue()) {
    try {
      auto confirming = confirmEditing();
      co_await confirming;
    } catch (...) {
      session->tapOutside = false;
      throw;
    }
  } else {
    cancelEditing();
  }
  session->tapOutside = false;
}

// Without an onError callback the refusal is silent.
void InlineTpSlCell::reportRefusal() {
  if (!options_.onError) return;
  options_.onError(kw::tr(QStringLiteral("enter_price_greater_than_zero"),
                          {{QStringLiteral("label"), kw::tr(options_.labelKey)}}));
}

// A hidden field is skipped, so that hiding or building one does not overwrite the state kept in
// the session. Without a selection, selectionStart is -1, which the code restoring it checks for.
void InlineTpSlCell::saveFieldState() {
  if (!field_ || !field_->isVisible()) return;
  session_->text = field_->text();
  session_->cursor = field_->cursorPosition();
  session_->selectionStart = field_->selectionStart();
  session_->selectionLength = static_cast<int>(field_->selectedText().size());
}

void InlineTpSlCell::focusField(bool selectAll) {
  if (!field_) return;
  field_->setFocus(Qt::OtherFocusReason);
  if (selectAll) {
    field_->selectAll();
  } else if (session_->selectionStart >= 0 && session_->selectionLength > 0) {
    field_->setSelection(session_->selectionStart, session_->selectionLength);
  } else {
    // Reached only when there is no selection to restore, as setting the cursor position would
    // drop one.
    field_->setCursorPosition(session_->cursor);
  }
}

// Brings the child widgets in line with the session. It may be called at any time: parts already
// there are kept and missing ones are made.
void InlineTpSlCell::syncParts() {
  const bool editing = session_->editing;
  if (!editing) {
    watchPresses(false);
    // The keyboard stays with the cell: hiding a focused field would hand it
    // to the next field of the window, an order quantity as like as not.
    if (field_ && field_->hasFocus()) {
      // Keeps showsAsWidget true after the edit, so the cell can hold the focus; focusOutEvent
      // clears it. The focus moves while the field is still visible, so eventFilter also marks the
      // session as unfocused.
      keepsKeyboard_ = true;
      setFocus(Qt::OtherFocusReason);
    }
    // Later, not now: the key or tap that led here may still be inside them.
    for (QWidget* part : {static_cast<QWidget*>(field_.data()), confirm_.data(), cancel_.data(),
                          static_cast<QWidget*>(spinner_.data())}) {
      if (part == nullptr) continue;
      part->hide();
      part->deleteLater();
    }
    // Emptied at once although deletion comes later: currentText then reads the session, and the
    // next edit builds new parts.
    field_.clear();
    confirm_.clear();
    cancel_.clear();
    spinner_.clear();
    setCursor(Qt::PointingHandCursor);
    update();
    formChanged();
    return;
  }
  setCursor(Qt::ArrowCursor);
  // Shown before its parts are watched and placed.
  formChanged();
  if (!field_) {
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("inline_tp_sl_field"));
    field->setFrame(false);
    field->setFont(kitFont(kTextSize, 400));
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, color(KitColorRole::bodyText));
    palette.setColor(QPalette::PlaceholderText, color(KitColorRole::secondaryText));
    field->setPalette(palette);
    field->setPlaceholderText(kw::tr(options_.labelKey));
    // Text and selection are set before the signals are connected, so filling the field does not
    // write back into the session.
    field->setText(session_->text);
    if (session_->selectionStart >= 0 && session_->selectionLength > 0) {
      field->setSelection(session_->selectionStart, session_->selectionLength);
    } else {
      field->setCursorPosition(session_->cursor);
    }
    field->installEventFilter(this);
    connect(field, &QLineEdit::textEdited, this, [this] { saveFieldState(); });
    connect(field, &QLineEdit::cursorPositionChanged, this, [this] { saveFieldState(); });
    connect(field, &QLineEdit::selectionChanged, this, [this] { saveFieldState(); });
    field_ = field;
    field->show();
  } else if (field_->text() != session_->text) {
    // Done only when the texts differ, because setText moves the cursor to the end.
    field_->setText(session_->text);
  }
  // The typed text stays readable during the submit but cannot be changed.
  field_->setReadOnly(session_->submitting);
  if (session_->submitting) {
    // The spinner takes the place of both buttons; if the submit fails, the branch below makes
    // them anew.
    for (QWidget* part : {confirm_.data(), cancel_.data()}) {
      if (part == nullptr) continue;
      part->hide();
      part->deleteLater();
    }
    confirm_.clear();
    cancel_.clear();
    if (!spinner_) {
      spinner_ = new LoadingSpinner({.size = kButtonSize, .strokeWidth = 1.5, .color = KitColorRole::secondaryText},
                                    this);
      spinner_->show();
    }
  } else {
    if (spinner_) {
      spinner_->hide();
      spinner_->deleteLater();
      spinner_.clear();
    }
    const auto button = [this](const QString& icon, const QString& tooltip, KitAction<> onTap, const char* name) {
      auto* made = new ButtonWidget({.type = ButtonWidgetType::icon,
                                     .onTap = std::move(onTap),
                                     .icon = IconWidget::svg(icon, {.size = kButtonSize}),
                                     .tooltip = tooltip,
                                     .width = kButtonSize,
                                     .height = kButtonSize},
                                    this);
      made->setObjectName(QString::fromLatin1(name));
      made->show();
      return made;
    };
    if (!confirm_) {
      confirm_ = button(kConfirmIcon, QStringLiteral("confirm"), [this] { spawn(confirmEditing()); },
                        "inline_tp_sl_confirm");
    }
    if (!cancel_) {
      cancel_ = button(kCancelIcon, QStringLiteral("cancel"), [this] { cancelEditing(); }, "inline_tp_sl_cancel");
    }
  }
  // A cell not yet visible starts watching in showEvent instead.
  watchPresses(isVisible());
  layoutParts();
  update();
}

// The field gets the width left after one trailing slot for the spinner or two for the buttons,
// each slot with a gap of 4 before it, and never less than zero.
void InlineTpSlCell::layoutParts() {
  if (!field_) return;
  const double trailing = spinner_ ? kButtonGap + kButtonSize : 2 * (kButtonGap + kButtonSize);
  const double fieldWidth = std::max(0.0, width() - trailing);
  const double top = (height() - kFieldHeight) / 2;
  // One pixel less than the full height leaves a row for the line that paintEvent draws under the
  // field.
  field_->setGeometry(QRectF(0, top, fieldWidth, kFieldHeight - 1).toAlignedRect());
  // Spinner and confirm button share the first slot, as syncParts never leaves both in place.
  double x = fieldWidth + kButtonGap;
  const double buttonTop = (height() - kButtonSize) / 2;
  if (spinner_) spinner_->setGeometry(QRectF(x, buttonTop, kButtonSize, kButtonSize).toAlignedRect());
  if (confirm_) {
    confirm_->setGeometry(QRectF(x, buttonTop, kButtonSize, kButtonSize).toAlignedRect());
    x += kButtonSize + kButtonGap;
  }
  if (cancel_) cancel_->setGeometry(QRectF(x, buttonTop, kButtonSize, kButtonSize).toAlignedRect());
}

QColor InlineTpSlCell::textColor() const { return color(options_.color.value_or(KitColorRole::bodyText)); }

const ElidedTextLine& InlineTpSlCell::shownLine() const {
  // Made once: a paint asks for the line twice and a layout twice more.
  static const QFont font = kitFont(kTextSize, 400);
  // Translated at each call, so the line follows a change of language.
  shownLine_.setText(kw::tr(options_.displayText), font);
  return shownLine_;
}

// As wide as the text shown, cut to the cell; an empty text still gets 10 pixels of underline.
double InlineTpSlCell::underlineWidth() const {
  const double available = std::max(0.0, double(width()));
  const double w = std::min(shownLine().shownWidth(available), available);
  return w > 0 ? w : 10;
}

// The height covers both the field and the text with its underline, so starting an edit asks for
// no other height.
QSize InlineTpSlCell::sizeHint() const {
  const QFontMetricsF metrics(shownLine().font());
  const double textHeight = metrics.height() + kUnderlineGap + 1;
  return {static_cast<int>(std::ceil(shownLine().naturalWidth())) + 1,
          static_cast<int>(std::ceil(std::max(kFieldHeight, textHeight))) + 2};
}

// At rest the table can paint the cell itself; during an edit, or while the cell holds the
// keyboard after one, it must be a real widget.
bool InlineTpSlCell::showsAsWidget() const { return session_->editing || keepsKeyboard_; }

void InlineTpSlCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (session_->editing) {
    // The field's own line along its bottom.
    if (field_) {
      const QRect box = field_->geometry();
      // QRect's bottom is the last row inside the box, so one more is the row just beneath: a box
      // at 5 with height 20 has bottom 24 and its line at 25.
      painter.fillRect(QRectF(box.left(), box.bottom() + 1, box.width(), 1), color(KitColorRole::raised));
    }
    return;
  }
  paintCell(painter);
}

void InlineTpSlCell::paintCell(QPainter& painter) const {
  const ElidedTextLine& line = shownLine();
  const QFontMetricsF metrics(line.font());
  const double lineWidth = underlineWidth();
  // Centres text, gap and line together on a whole pixel: a height of 30 with a font height of 15
  // gives (30 - 18) / 2 = 6.
  const double top = std::round((height() - (metrics.height() + kUnderlineGap + 1)) / 2);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(textColor());
  line.draw(painter, QPointF(0, top), std::max(0.0, double(width())));
  QColor dash = options_.color ? color(*options_.color) : kNeutralUnderline;
  dash.setAlphaF(dash.alphaF() * kUnderlineOpacity);
  fillUnderlineDashes(painter, top + metrics.height() + kUnderlineGap, lineWidth, dash);
}

// Paints dashes from x = 0 at every fifth pixel, the last cut to the line's end: a width of 12
// gives 0 to 3, 5 to 8 and 10 to 12.
void InlineTpSlCell::fillUnderlineDashes(QPainter& painter, double y, double lineWidth, const QColor& color) {
  const auto dashAt = [&](double x) { return QRectF(x, y, std::min(kDashLength, lineWidth - x), 1); };
  const QTransform place = painter.deviceTransform();
  const double dx = place.dx();
  const double dy = place.dy();
  // The single patterned fill below matches separate fills only on the raster engine with a
  // whole-pixel shift and plain drawing. Scaling, antialiasing, opacity or another composition
  // mode takes the dash-by-dash way.
  if (painter.testRenderHint(QPainter::Antialiasing) || painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver || place.type() > QTransform::TxTranslate ||
      dx != std::trunc(dx) || dy != std::trunc(dy) || painter.paintEngine() == nullptr ||
      painter.paintEngine()->type() != QPaintEngine::Raster) {
    for (double x = 0; x < lineWidth; x += kDashPitch) painter.fillRect(dashAt(x), color);
    return;
  }
  // One fill of the whole underline with a brush of the dash pattern: each
  // dash's pixels take the colour as a fill of the dash alone would (its
  // right edge rounded where the device has it; the gaps are transparent,
  // which leaves what is beneath as it was). A fill apiece was a tenth of
  // the cell's paint.
  const QRectF line = QRectF(0, y, lineWidth, 1).translated(dx, dy);
  // Edges are rounded in device pixels, and the shift is taken off again for the fill, since the
  // painter adds it back. With a shift of 40 and a width of 12, device 40 to 52 is filled as 0 to
  // 12.
  const int left = qRound(line.left());
  const int right = qRound(line.right());
  const int upper = qRound(line.top());
  const int lower = qRound(line.bottom());
  if (right <= left || lower <= upper) return;
  // Premultiplied, as the pattern's image format requires.
  const QRgb pixel = qPremultiply(color.rgba64()).toArgb32();
  QImage pattern(int(kDashPitch), 1, QImage::Format_ARGB32_Premultiplied);
  auto* bits = reinterpret_cast<QRgb*>(pattern.scanLine(0));
  for (int x = 0; x < pattern.width(); ++x) bits[x] = x < int(kDashLength) ? pixel : 0;
  painter.save();
  // Starts the pattern at the cell's left edge, where the first dash belongs; restore gives the
  // caller's origin back.
  painter.setBrushOrigin(QPointF(0, 0));
  painter.fillRect(QRect(left - int(dx), upper - int(dy), right - left, lower - upper), QBrush(pattern));
  painter.restore();
}

void InlineTpSlCell::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton && !session_->editing;
  // Unaccepted, so the table still sees the press (it selects the row).
  event->ignore();
}

void InlineTpSlCell::mouseReleaseEvent(QMouseEvent* event) {
  // The exchange uses up the press whatever the outcome, so one press starts at most one edit, and
  // a release outside the cell starts none.
  const bool tap = std::exchange(pressed_, false) && event->button() == Qt::LeftButton &&
                   rect().contains(event->position().toPoint());
  if (tap && !session_->editing) startEditing();
}

void InlineTpSlCell::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  layoutParts();
}

void InlineTpSlCell::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  if (!session_->editing) return;
  watchPresses(true);
  // A cell made again for an edit that had the keyboard takes it back.
  if (session_->focused) focusField(false);
}

void InlineTpSlCell::hideEvent(QHideEvent* event) {
  // A hidden cell must not take presses elsewhere for taps beside its edit.
  watchPresses(false);
  KitWidget::hideEvent(event);
}

void InlineTpSlCell::focusOutEvent(QFocusEvent* event) {
  KitWidget::focusOutEvent(event);
  // The window losing the keyboard, or a popup taking it for a while, gives
  // it back here.
  if (!keepsKeyboard_ || event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
    return;
  keepsKeyboard_ = false;
  formChanged();
}

// Subscribes at most once, and only during an edit; repeated calls with the same outcome do
// nothing.
void InlineTpSlCell::watchPresses(bool on) {
  on = on && session_ && session_->editing;
  if (on == watchingPresses_) return;
  watchingPresses_ = on;
  if (!on) {
    pressWatch_.release();
    return;
  }
  TopOverlayHost::pointerPresses().subscribe(
      [this](const TopOverlayHost::PointerPress& press) { pressedSomewhere(press.target); }, pressWatch_);
}

void InlineTpSlCell::pressedSomewhere(QWidget* target) {
  // Presses on the cell or its own field and buttons are not outside it.
  if (target == nullptr || target == this || isAncestorOf(target)) return;
  // Another window, or a dialog over this one (the alert of a refused
  // price among them), is no tap beside the row.
  if (target->window() != window() || DialogRoute::of(target) != DialogRoute::of(this)) return;
  spawn(handleTapOutside());
}

bool InlineTpSlCell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_) {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        spawn(confirmEditing());
        // The key is consumed here, so the field does not handle it as well.
        return true;
      }
    } else if (event->type() == QEvent::FocusIn) {
      session_->focused = true;
    } else if (event->type() == QEvent::FocusOut && field_->isVisible()) {
      // Focus that leaves a field being hidden (a rebuild) stays with the edit.
      session_->focused = false;
    }
    return false;
  }
  return KitWidget::eventFilter(watched, event);
}

void InlineTpSlCell::kitChanged(KitChange change) {
  // The placeholder holds text already translated, so it is set again; the price line is
  // translated anew when drawn.
  if (field_) field_->setPlaceholderText(kw::tr(options_.labelKey));
  KitWidget::kitChanged(change);
  update();
}

}  // namespace kw
