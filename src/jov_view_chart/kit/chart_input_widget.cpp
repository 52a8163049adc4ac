/*
 * Wraps a frameless QLineEdit and keeps its text in step with a controller, either the caller's or
 * one owned here. Typing flows from the editor to the controller and then to onChanged; text set
 * on the controller comes back through the connection made in bind(). cachedText_ holds the last
 * text seen, so that it survives the loss of a caller's controller. The field and its hint are
 * painted here, beneath the transparent editor.
 */
#include "jov_view_chart/kit/chart_input_widget.h"

#include "jov_view_chart/kit/chart_kit_colors.h"
#include "jov_view_chart/kit/chart_text_controller.h"
#include "jov_view_chart/visuals/jov_visual_fonts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>

namespace kw {
namespace {

using namespace chart_kit;

constexpr double kTextSize = 13;

}  // namespace

ChartInputWidget::ChartInputWidget(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  editor_ = new QLineEdit(this);
  editor_->setFrame(false);
  editor_->setFont(JovVisualFonts::text(kTextSize, 400));
  editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
  editor_->setAutoFillBackground(false);
  QPalette palette = editor_->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Highlight, QColor::fromRgba(kAccent));
  palette.setColor(QPalette::HighlightedText, QColor::fromRgba(kWhite));
  palette.setColor(QPalette::Text, QColor::fromRgba(kSecondaryText));
  editor_->setPalette(palette);
  // These hints steer an input method and do not filter the text, so onChanged can still receive
  // other characters from a hardware keyboard.
  switch (params_.keyboardType) {
    case ChartKeyboardType::number:
      editor_->setInputMethodHints(Qt::ImhDigitsOnly);
      break;
    case ChartKeyboardType::decimal:
      editor_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
      break;
    case ChartKeyboardType::text:
      editor_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
      break;
  }
  editor_->installEventFilter(this);
  setCursor(Qt::IBeamCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Comes after the editor has its font, because sizeHint() measures that font.
  resize(sizeHint());

  // textEdited is sent for the user's edits and not for setText(), so text arriving from the
  // controller does not trigger onChanged.
  connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
    cachedText_ = text;
    // While this is set, the listener in bind() records the controller's text but does not write
    // it back into the editor during the edit.
    writing_ = true;
    if (ChartTextController* target = effectiveController()) target->setText(text);
    writing_ = false;
    update();
    if (params_.onChanged) params_.onChanged(text);
  });
  // The hint belongs to this widget and not to the editor, so this widget has to repaint when the
  // text becomes empty or stops being so.
  connect(editor_, &QLineEdit::textChanged, this, [this] { update(); });
  connect(editor_, &QLineEdit::selectionChanged, this, [this] { setHasSelection(editor_->hasSelectedText()); });

  caller_ = params_.controller;
  bind();
}

ChartInputWidget::~ChartInputWidget() = default;

void ChartInputWidget::setController(ChartTextController* controller) {
  params_.controller = controller;
  caller_ = controller;
  bind();
}

ChartTextController* ChartInputWidget::effectiveController() const {
  if (caller_) return caller_;
  return fallback_.get();
}

bool ChartInputWidget::usesFallback() const { return !caller_; }

// Listens to the controller in force; a caller's controller that is gone
// gives way to the own one, made with the last text seen.
void ChartInputWidget::bind() {
  // A caller's controller brings its own text and replaces what the field showed. Without one, the
  // own controller takes over the cached text, so the field keeps its content.
  ChartTextController* target = caller_;
  if (target) {
    cachedText_ = target->text();
  } else {
    if (!fallback_) fallback_ = std::make_unique<ChartTextController>(cachedText_);
    if (fallback_->text() != cachedText_) fallback_->setText(cachedText_);
    target = fallback_.get();
  }
  if (bound_ != target) {
    // Drops both the text and the destroyed connections, so the previous controller can no longer
    // change this field.
    if (bound_) disconnect(bound_, nullptr, this, nullptr);
    bound_ = target;
    connect(target, &ChartTextController::textChanged, this, [this](const QString& text) {
      cachedText_ = text;
      if (!writing_) showText(text);
    });
    if (target == caller_) {
      // By the time this arrives the caller's pointer already reads null.
      connect(target, &QObject::destroyed, this, [this] { bind(); });
    }
  }
  showText(cachedText_);
}

void ChartInputWidget::showText(const QString& text) {
  // Leaving equal text alone preserves the cursor and the selection, which setText() would reset.
  if (editor_->text() == text) return;
  editor_->setText(text);
  editor_->setCursorPosition(int(text.size()));
}

void ChartInputWidget::setHasSelection(bool selected) {
  if (selected == hasSelection_) return;
  hasSelection_ = selected;
  QPalette palette = editor_->palette();
  // The palette's Text role colours the unselected characters, so the whole text turns white while
  // a part of it is selected.
  palette.setColor(QPalette::Text, QColor::fromRgba(selected ? kWhite : kSecondaryText));
  editor_->setPalette(palette);
}

bool ChartInputWidget::eventFilter(QObject* watched, QEvent* event) {
  // Only the flag and the colour go back here; the editor's selection is not touched. Returning
  // false lets the editor handle the event as usual.
  if (watched == editor_ && event->type() == QEvent::FocusOut && hasSelection_) setHasSelection(false);
  return false;
}

QSize ChartInputWidget::sizeHint() const {
  const QFontMetrics metrics(editor_->font());
  return {120, metrics.height() + 2 * kPaddingY};
}

void ChartInputWidget::resizeEvent(QResizeEvent*) {
  editor_->setGeometry(rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY));
}

void ChartInputWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool outlined = params_.type == ChartInputWidgetType::textBorder;
  painter.setPen(outlined ? QPen(QColor::fromRgba(kFieldBorder), 1) : QPen(Qt::NoPen));
  painter.setBrush(QColor::fromRgba(kFieldFill));
  // The pen is centred on the path, so the half-pixel inset makes a 1 wide border cover whole
  // pixels inside the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  // Child widgets are painted over their parent, so the hint shows through the editor's
  // transparent base.
  if (editor_->text().isEmpty() && !params_.hint.isEmpty()) {
    painter.setFont(JovVisualFonts::text(12, 200));
    painter.setPen(QColor::fromRgba(kHintText));
    painter.drawText(editor_->geometry().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     params_.hint);
  }
}

}  // namespace kw
