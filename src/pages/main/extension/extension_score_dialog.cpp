#include "pages/main/extension/extension_score_dialog.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/icons/icon_glyph.h"
#include "kit/widgets/kit_color_mix.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/controllers/extension_controller.h"
#include "pages/main/extension/extension_market_texts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kw {

namespace {

const QString kScoreRequired = QStringLiteral("extension_score_required");
const QString kCommentRequired = QStringLiteral("extension_comment_required");
constexpr double kLabelSize = 13;
constexpr double kScoreTextSize = 14;
constexpr double kErrorSize = 12;
constexpr int kCommentMinLines = 4;
constexpr int kCommentMaxLines = 5;

QColor scoreColour(bool lit) { return QColor::fromRgba(lit ? kMarketStarGold : kMarketStarGrey); }

TextWidget* label(const QString& key) {
  return new TextWidget({.text = key, .color = KitColorRole::bodyText, .size = kLabelSize, .weight = 600});
}

}  // namespace

ExtensionScoreDialog::ExtensionScoreDialog(ExtensionScoreActions actions, MarketExtension extension, QWidget* parent)
    : KitWidget(parent),
      actions_(std::move(actions)),
      extension_(std::move(extension)),
      commentText_(new InputTextController({}, this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(10);
  column->addWidget(label(QStringLiteral("extension_score_title")));

  auto* scoreRow = new QHBoxLayout();
  scoreRow->setSpacing(10);
  starRow_ = new QWidget(this);
  starRow_->installEventFilter(this);
  auto* stars = new QHBoxLayout(starRow_);
  stars->setContentsMargins(0, 0, 0, 0);
  stars->setSpacing(0);
  for (int score = 1; score <= 5; ++score) {
    auto* glyph = new detail::ScoreStarGlyph();
    auto* star = new ButtonWidget({.type = ButtonWidgetType::child,
                                   .onTap = [this, score] { selectScore(score); },
                                   .child = glyph,
                                   .width = kStarBox,
                                   .height = kStarBox,
                                   .defaultDialogAction = false},
                                  starRow_);
    star->setMouseTracking(true);
    star->installEventFilter(this);
    stars->addWidget(star);
    stars_[score - 1] = star;
    glyphs_[score - 1] = glyph;
  }
  scoreRow->addWidget(starRow_);
  scoreLabel_ = new detail::ScoreText(this);
  scoreRow->addWidget(scoreLabel_);
  scoreRow->addStretch(1);
  column->addLayout(scoreRow);

  column->addWidget(label(QStringLiteral("extension_comment_label")));
  comment_ = new InputWidget({.type = InputWidgetType::textBorder,
                              .controller = commentText_,
                              .onChanged = [this](const QString&) { setError({}); },
                              .hintText = QStringLiteral("extension_comment_placeholder"),
                              .maxLines = kCommentMaxLines,
                              .minLines = kCommentMinLines},
                             this);
  column->addWidget(comment_);
  error_ = new TextWidget({.color = KitColorRole::signalBad, .size = kErrorSize}, this);
  column->addWidget(error_);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(10);
  buttons->addStretch(1);
  cancel_ = new ButtonWidget(ButtonWidget::secondary(QStringLiteral("extension_cancel_action"),
                                                     [this] {
                                                       if (DialogRoute* route = DialogRoute::of(this)) route->close(false);
                                                     },
                                                     {.width = 88, .height = 32}),
                             this);
  buttons->addWidget(cancel_);
  // Not the dialog's default action: Enter in the comment is a line break.
  submit_ = new ButtonWidget(ButtonWidget::primary(QStringLiteral("extension_submit_action"),
                                                   {.onTap = [this] { spawn(submit()); },
                                                    .width = 96,
                                                    .height = 32,
                                                    .defaultDialogAction = false}),
                             this);
  buttons->addWidget(submit_);
  column->addLayout(buttons);

  refreshStarTooltips();
  refreshPreview();
  refreshButtons();
  if (actions_.isSubmitting != nullptr) actions_.isSubmitting->changes([this](bool) { refreshButtons(); }, lifetime_);
}

ExtensionScoreDialog::~ExtensionScoreDialog() { lifetime_.release(); }

ExtensionScoreActions ExtensionScoreDialog::actionsOf(ExtensionController& market) {
  return {.submit = [&market](QString comment, MarketExtension extension, int score) {
            return market.submitExtensionScore(std::move(comment), std::move(extension), score);
          },
          .isSubmitting = &market.state().isScoreSubmitting};
}

QCoro::Task<bool> ExtensionScoreDialog::show(QWidget* context, ExtensionScoreActions actions,
                                             MarketExtension extension) {
  auto* dialog = new ExtensionScoreDialog(std::move(actions), std::move(extension));
  const std::optional<bool> answer = co_await AppDialog::show<bool>(
      context, dialog, QStringLiteral("extension_score_title"), kWidth, {.barrierDismissible = false, .draggable = true});
  co_return answer.value_or(false);
}

bool ExtensionScoreDialog::submitting() const {
  return actions_.isSubmitting != nullptr && actions_.isSubmitting->current();
}

QString ExtensionScoreDialog::scoreText() const {
  const int preview = previewScore();
  if (preview > 0) return kw::tr(QStringLiteral("extension_score_value"), {{QStringLiteral("score"), QString::number(preview)}});
  return kw::tr(QStringLiteral("extension_zero_score"));
}

void ExtensionScoreDialog::selectScore(int score) {
  if (submitting()) return;
  selectedScore_ = score;
  hoverScore_.reset();
  if (errorKey_ == kScoreRequired) setError({});
  refreshPreview();
}

void ExtensionScoreDialog::updateHoverScore(std::optional<int> score) {
  if (submitting() || hoverScore_ == score) return;
  hoverScore_ = score;
  refreshPreview();
}

void ExtensionScoreDialog::refreshPreview() {
  const int preview = previewScore();
  for (int score = 1; score <= 5; ++score) glyphs_[score - 1]->setLit(preview >= score);
  scoreLabel_->setText(scoreText(), preview >= 1);
}

void ExtensionScoreDialog::refreshButtons() {
  const bool busy = submitting();
  ButtonWidgetOptions cancel = cancel_->options();
  cancel.isEnabled = !busy;
  cancel_->setOptions(std::move(cancel));
  ButtonWidgetOptions submit = submit_->options();
  submit.isEnabled = !busy;
  submit.loading = busy;
  submit_->setOptions(std::move(submit));
}

void ExtensionScoreDialog::refreshStarTooltips() {
  for (int score = 1; score <= 5; ++score) {
    ButtonWidgetOptions star = stars_[score - 1]->options();
    star.tooltip = kw::tr(QStringLiteral("extension_star_tooltip"), {{QStringLiteral("value"), QString::number(score)}});
    stars_[score - 1]->setOptions(std::move(star));
  }
}

void ExtensionScoreDialog::setError(QString key) {
  if (errorKey_ == key) return;
  errorKey_ = std::move(key);
  error_->setSourceText(errorKey_);
}

QCoro::Task<void> ExtensionScoreDialog::submit() {
  if (selectedScore_ <= 0) {
    setError(kScoreRequired);
    co_return;
  }
  const QString comment = commentText_->text().trimmed();
  if (comment.isEmpty()) {
    setError(kCommentRequired);
    co_return;
  }
  setError({});
  if (!actions_.submit) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  const bool saved = co_await actions_.submit(comment, extension_, selectedScore_);
  if (!guard || !saved) co_return;
  if (DialogRoute* route = DialogRoute::of(this)) route->close(true);
}

bool ExtensionScoreDialog::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == starRow_ && type == QEvent::Leave) {
    updateHoverScore(std::nullopt);
  } else if (type == QEvent::Enter || type == QEvent::MouseMove) {
    for (int score = 1; score <= 5; ++score) {
      if (watched == stars_[score - 1]) updateHoverScore(score);
    }
  }
  return KitWidget::eventFilter(watched, event);
}

void ExtensionScoreDialog::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  if (change != KitChange::locale) return;
  refreshStarTooltips();
  scoreLabel_->setText(scoreText(), previewScore() >= 1);
}

QSize ExtensionScoreDialog::sizeHint() const {
  const int width = static_cast<int>(kWidth);
  const int height = layout()->heightForWidth(width);
  return {width, height > 0 ? height : layout()->sizeHint().height()};
}

namespace detail {

ScoreStarGlyph::ScoreStarGlyph(QWidget* parent) : KitWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScoreStarGlyph::setLit(bool lit) {
  if (lit_ == lit) return;
  lit_ = lit;
  emphasis_.animateTo(lit ? 1 : 0, ExtensionScoreDialog::kStarMs, QEasingCurve(QEasingCurve::OutCubic));
}

QColor ScoreStarGlyph::starColour() const { return kitColorMix(scoreColour(false), scoreColour(true), emphasis()); }

QSize ScoreStarGlyph::sizeHint() const {
  const int side = kitPixels(ExtensionScoreDialog::kStarBox);
  return {side, side};
}

void ScoreStarGlyph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const double t = emphasis();
  const double size = ExtensionScoreDialog::kStarSize * (1 + 0.14 * t);
  painter.setFont(iconGlyphFont(size));
  painter.setPen(starColour());
  const QPointF centre = QRectF(rect()).center();
  painter.drawText(QRectF(centre - QPointF(size / 2, size / 2), QSizeF(size, size)), Qt::AlignCenter,
                   IconGlyph::star().text());
}

ScoreText::ScoreText(QWidget* parent) : KitWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void ScoreText::setText(const QString& text, bool lit) {
  if (text == text_ && lit == lit_) return;
  const bool first = text_.isEmpty();
  previous_ = text_;
  previousLit_ = lit_;
  text_ = text;
  lit_ = lit;
  fade_.start(first ? 1 : 0, 1, first ? 0 : ExtensionScoreDialog::kScoreTextMs);
  updateGeometry();
  update();
}

QSize ScoreText::sizeHint() const {
  const QFontMetricsF metrics(kitFont(kScoreTextSize, 700));
  const double width = std::max(metrics.horizontalAdvance(text_), metrics.horizontalAdvance(previous_));
  return {kitPixels(width) + 2, kitPixels(metrics.height())};
}

void ScoreText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(kitFont(kScoreTextSize, 700));
  const double t = fade_.value();
  const QRectF box(rect());
  if (t < 1 && !previous_.isEmpty()) {
    painter.setOpacity(1 - t);
    painter.setPen(scoreColour(previousLit_));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, previous_);
  }
  painter.setOpacity(t);
  painter.setPen(scoreColour(lit_));
  painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text_);
}

}  // namespace detail

}  // namespace kw
