/*
 * Builds an alert card with a title bar, a body and a row of buttons, and lays them out by hand
 * inside a margin kept for the painted shadow. The body is either a widget supplied by the caller
 * or an icon beside a message. Height calculation and placement share one body measurement, so the
 * card's size and its parts agree. The buttons all end in one method that closes the surrounding
 * dialog route with true or false.
 */
#include "kit/widgets/dialogs/app_alert_card.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>

namespace kw {
namespace {

inline const QString kCloseIcon = QStringLiteral("assets/svg/close.svg");
constexpr double kTitleSize = 14;
constexpr int kTitleWeight = 500;
constexpr double kMessageSize = 13;
constexpr int kTitlePaddingLeft = 15;
// Also the gap between the title and the close button.
constexpr int kTitlePaddingRight = 6;

}  // namespace

QString AppAlertCard::iconPath(AppAlertType type) {
  switch (type) {
    case AppAlertType::success: return QStringLiteral("assets/svg/success_alert.svg");
    case AppAlertType::error: return QStringLiteral("assets/svg/error_alert.svg");
    case AppAlertType::warning: return QStringLiteral("assets/svg/warning_alert.svg");
    case AppAlertType::caution: return QStringLiteral("assets/svg/caution_alert.svg");
  }
  // Reached only by a value outside the four cases; the path is then empty.
  return {};
}

AppAlertCard::AppAlertCard(AppAlert alert, QWidget* parent) : KitWidget(parent), alert_(std::move(alert)) {
  setObjectName(QStringLiteral("app_alert"));
  title_ = new TextWidget(TextWidgetOptions{.text = alert_.resolvedTitle(),
                                            .style = {.color = KitColorRole::strongText,
                                                      .size = kTitleSize,
                                                      .weight = kTitleWeight},
                                            .maxLines = 1,
                                            .softWrap = false,
                                            .overflow = TextOverflow::ellipsis},
                          this);
  if (alert_.options.showCloseButton) {
    close_ = new ButtonWidget(
        ButtonWidgetOptions{.type = ButtonWidgetType::icon,
                            .onTap = [this] { finish(false); },
                            .icon = IconWidget::svg(kCloseIcon, IconWidgetSvgOptions{.size = kCloseIconSize}),
                            .iconColor = KitColorRole::bodyText,
                            .iconHoverColor = KitColorRole::strongText,
                            .tooltip = QStringLiteral("close_label"),
                            .width = kCloseButtonSize,
                            .height = kCloseButtonSize},
        this);
  }

  // The option is cleared as the pointer is taken, because the object is then either reparented to
  // this card or deleted, and alert_ must not keep pointing at it. With no content given, the cast
  // yields null and the delete below does nothing, so the message is built.
  QObject* given = std::exchange(alert_.options.content, nullptr);
  content_ = qobject_cast<QWidget*>(given);
  if (content_) {
    content_->setParent(this);
  } else {
    delete given;  // not a view: the alert shows its message instead
    icon_ = IconWidget::svg(iconPath(alert_.type), IconWidgetSvgOptions{.size = kIconSize}, this);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("app_alert_message"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Selectable by the pointer only, so the keyboard focus stays with the buttons' dialog.
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    applyMessageLook();
  }

  if (alert_.showsCancelButton()) {
    cancel_ = new ButtonWidget(ButtonWidget::secondary(alert_.options.cancelText, [this] { finish(false); },
                                                       {.height = kButtonHeight}),
                               this);
  }
  confirm_ = new ButtonWidget(ButtonWidget::primary(alert_.options.confirmText,
                                                    {.onTap = [this] { finish(true); },
                                                     .height = kButtonHeight,
                                                     .defaultDialogAction = true}),
                              this);
  setHeightForWidth(true);
  // Comes last because the size hint depends on which body was built, and placeParts() uses
  // confirm_ without testing it.
  resize(sizeHint());
}

// Confirming runs the caller's callback before closing; cancelling and the close button skip it.
// The callback is copied so that it outlives alert_ if it destroys the card while running, and the
// guard then stops the method before it touches this again. Without a surrounding route nothing is
// closed.
void AppAlertCard::finish(bool confirmed) {
  if (confirmed) {
    const std::function<void()> confirm = alert_.options.onConfirm;  // it may close this alert itself
    const LifetimeGuard guard = lifetime().guard();
    if (confirm) confirm();
    if (!guard) return;
  }
  if (DialogRoute* route = DialogRoute::of(this)) route->close(confirmed);
}

void AppAlertCard::applyMessageLook() {
  if (!message_) return;
  message_->setFont(kitFont(kMessageSize, 400));
  QPalette palette = message_->palette();
  palette.setColor(QPalette::WindowText, color(KitColorRole::bodyText));
  palette.setColor(QPalette::Highlight, color(KitColorRole::accent));
  palette.setColor(QPalette::HighlightedText, color(KitColorRole::strongText));
  message_->setPalette(palette);
  // alert_ keeps the untranslated message, so running this again after a locale change shows the
  // new language.
  message_->setText(kw::tr(alert_.message));
  // Measured text widths are at least 1, so -1 matches none and forces a new measurement.
  messageMeasure_ = {-1, 0};
}

// Any change refreshes colours and text, but only a new locale repeats the layout.
void AppAlertCard::kitChanged(KitChange change) {
  applyMessageLook();
  if (change == KitChange::locale) {
    updateGeometry();
    placeParts();
    // The new texts may need another height: the route centres the card again.
    if (DialogRoute* route = DialogRoute::of(this)) route->setOffset(route->offset());
  }
}

// Never narrower than the icon with padding on both sides, however small the requested width.
int AppAlertCard::cardWidth() const { return std::max(kitPixels(alert_.options.width), 2 * kPadding + kIconSize); }

// Takes the card's width without the shadow margins. Supplied content without height-for-width
// uses its size hint, and a negative answer counts as zero.
int AppAlertCard::bodyHeight(int card) const {
  const int inner = std::max(0, card - 2 * kPadding);
  if (content_) {
    const int h = content_->hasHeightForWidth() ? content_->heightForWidth(inner) : content_->sizeHint().height();
    return std::max(0, h);
  }
  if (!message_) return 0;
  // A wrapping label lays its text out again for every height asked.
  const int textWidth = std::max(1, inner - kIconSize - kIconGap);
  if (messageMeasure_.first != textWidth) messageMeasure_ = {textWidth, message_->heightForWidth(textWidth)};
  // A message shorter than the icon still gets the icon's height, so its vertical centring lines
  // it up with the icon.
  return std::max(kIconSize, messageMeasure_.second);
}

// The width includes the shadow margins, which are taken off for measuring and added back to the
// result. The minimum height therefore applies to the card alone.
int AppAlertCard::resizeGetHeight(int width) const {
  const int card = std::max(0, width - 2 * kShadowMargin);
  const int natural = kTitleBarHeight + kPadding + bodyHeight(card) + kPadding + kButtonHeight + kPadding;
  return std::max(natural, kitPixels(alert_.options.minHeight)) + 2 * kShadowMargin;
}

QSize AppAlertCard::sizeHint() const {
  const int w = cardWidth() + 2 * kShadowMargin;
  return {w, resizeGetHeight(w)};
}

QRect AppAlertCard::cardRect() const {
  return rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

void AppAlertCard::resizeEvent(QResizeEvent*) { placeParts(); }

void AppAlertCard::placeParts() {
  const QRect card = cardRect();
  // QRect::right() is the last pixel inside: a card at 0 that is 100 wide gives 99, so 1 is added
  // to get the edge.
  int titleRight = card.right() + 1 - kTitlePaddingRight;
  if (close_) {
    close_->setGeometry(titleRight - kCloseButtonSize, card.top() + (kTitleBarHeight - kCloseButtonSize) / 2,
                        kCloseButtonSize, kCloseButtonSize);
    titleRight -= kCloseButtonSize + kTitlePaddingRight;
  } else {
    // Without a close button the title gets the same padding on both sides.
    titleRight = card.right() + 1 - kTitlePaddingLeft;
  }
  const int titleLeft = card.left() + kTitlePaddingLeft;
  const int titleWidth = std::max(0, titleRight - titleLeft);
  const int titleHeight = title_->resizeGetHeight(titleWidth);
  title_->setGeometry(titleLeft, card.top() + (kTitleBarHeight - titleHeight) / 2, titleWidth, titleHeight);

  const int left = card.left() + kPadding;
  const int inner = std::max(0, card.width() - 2 * kPadding);
  const int top = card.top() + kTitleBarHeight + kPadding;
  const int body = bodyHeight(card.width());
  if (content_) {
    content_->setGeometry(left, top, inner, body);
  } else if (message_) {
    icon_->setGeometry(left, top, kIconSize, kIconSize);
    const int textLeft = left + kIconSize + kIconGap;
    // This is the same text width bodyHeight() measured with, so the label's height fits its
    // wrapped lines.
    message_->setGeometry(textLeft, top, std::max(1, left + inner - textLeft), body);
  }

  // Counted from the bottom edge, so extra height from the minimum falls between body and buttons.
  const int row = card.bottom() + 1 - kPadding - kButtonHeight;
  if (cancel_) {
    // Halves round down and the confirm button is set from the right, so an odd pixel widens the
    // gap: with 301 to share and a gap of 10, each half is 145 and the gap becomes 11.
    const int half = std::max(0, (inner - kButtonGap) / 2);
    cancel_->setGeometry(left, row, half, kButtonHeight);
    confirm_->setGeometry(left + inner - half, row, half, kButtonHeight);
  } else {
    confirm_->setGeometry(left, row, inner, kButtonHeight);
  }
}

void AppAlertCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const qreal ratio = painter.device()->devicePixelRatioF();
  const QColor shadow = color(KitColorRole::shadow);
  const QColor fill = color(KitColorRole::panelBackground);
  const QColor bar = color(KitColorRole::titleBar);
  const QColor border = color(KitColorRole::frameBorder);
  // Antialiased shapes this large are rasterised on a thread pool each
  // time; every alert of one size and look shares one picture of its frame.
  const QString key = QStringLiteral("kw_alert_frame/%1x%2@%3/%4/%5/%6/%7")
                          .arg(width())
                          .arg(height())
                          .arg(ratio)
                          .arg(shadow.rgba())
                          .arg(fill.rgba())
                          .arg(bar.rgba())
                          .arg(border.rgba());
  QPixmap frame;
  if (!QPixmapCache::find(key, &frame)) {
    // Allocated in device pixels, then drawn in logical ones: 400 by 200 at a ratio of 1.5 is 600
    // by 300.
    frame = QPixmap(size() * ratio);
    frame.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, and the area around the card must stay see-through.
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect());
    // A soft shadow, a little lower than the card: rings fading outwards.
    for (int i = 1; i <= kShadowMargin - 2; ++i) {
      QPainterPath ring;
      ring.addRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), kRadius + i, kRadius + i);
      QColor tone = shadow;
      tone.setAlphaF(tone.alphaF() * 14 / 255.0);
      p.fillPath(ring, tone);
    }
    QPainterPath shape;
    // The half-pixel inset puts the one-pixel outline on whole pixels.
    shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(shape, fill);
    p.save();
    // Filling the card's own shape under a clip gives the bar rounded top corners and a straight
    // lower edge.
    p.setClipRect(QRectF(card.left(), card.top(), card.width(), kTitleBarHeight));
    p.fillPath(shape, bar);
    p.restore();
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
    // Painting ends before the pixmap is handed to the cache.
    p.end();
    QPixmapCache::insert(key, frame);
  }
  painter.drawPixmap(0, 0, frame);
}

}  // namespace kw
