#include "kit/widgets/buttons/button_widget.h"

#include "foundation/scheduler.h"
#include "kit/style/kit_styles.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/dialogs/default_dialog_action_scope.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/text_widget.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsEffect>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>
#include <limits>

namespace kw {
namespace {

// Labels a primary button may carry and still be its dialog's default action.
const QStringList kDefaultActionLabels{
    QStringLiteral("confirm"), QStringLiteral("confirm_label"), QStringLiteral("save"),
    QStringLiteral("确认"),     QStringLiteral("确定"),          QStringLiteral("保存"),
    QStringLiteral("Confirm"), QStringLiteral("OK"),            QStringLiteral("Save")};

const st::ButtonKindStyle& kindStyle(ButtonWidgetType type) {
  switch (type) {
    case ButtonWidgetType::primary: return st::primaryButton;
    case ButtonWidgetType::secondary: return st::secondaryButton;
    case ButtonWidgetType::icon: return st::iconButton;
    case ButtonWidgetType::child: return st::childButton;
    case ButtonWidgetType::custom: return st::customButton;
  }
  return st::childButton;
}

bool isTextKind(ButtonWidgetType type) {
  return type == ButtonWidgetType::primary || type == ButtonWidgetType::secondary ||
         type == ButtonWidgetType::custom;
}

QSize naturalSizeOf(const QWidget* part) {
  return part->sizeHint().expandedTo(part->minimumSize()).boundedTo(part->maximumSize()).expandedTo(QSize(0, 0));
}

QPainterPath roundedShape(const QRectF& box, double radius) {
  QPainterPath path;
  const double r = std::max(0.0, std::min(radius, std::min(box.width(), box.height()) / 2));
  path.addRoundedRect(box, r, r);
  return path;
}

// The content drawn in one colour where it covers (source-in).
class SourceInTint : public QGraphicsEffect {
 public:
  using QGraphicsEffect::QGraphicsEffect;
  void setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
  }

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) return;
    {
      QPainter tint(&pixmap);
      tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tint.fillRect(QRect(QPoint(0, 0), pixmap.size()), color_);
    }
    const QTransform saved = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, pixmap);
    painter->setWorldTransform(saved);
  }

 private:
  QColor color_;
};

// The white veil over a button that does not react, above its content.
class ButtonVeil : public KitWidget {
 public:
  explicit ButtonVeil(QWidget* parent) : KitWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void setRadius(double radius) {
    radius_ = radius;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedShape(QRectF(rect()), radius_), color(KitColorRole::disabledVeil));
  }

 private:
  double radius_ = ButtonWidget::kDefaultRadius;
};

}  // namespace

// The options a text kind takes from its named arguments: everything but
// the icon, child and gradient looks.
static ButtonWidgetOptions textKind(ButtonWidgetType type, QString text, ButtonWidgetOptions named) {
  ButtonWidgetOptions o = std::move(named);
  o.type = type;
  o.text = std::move(text);
  o.child = nullptr;
  o.icon = nullptr;
  o.iconColor.reset();
  o.iconHoverColor.reset();
  o.hoverBackgroundColor.reset();
  o.gradient.reset();
  o.boxShadows.reset();
  o.tapOnPointerDown = false;
  return o;
}

ButtonWidgetOptions ButtonWidget::primary(QString text, ButtonWidgetOptions named) {
  ButtonWidgetOptions o = textKind(ButtonWidgetType::primary, std::move(text), std::move(named));
  o.loadingColor.reset();  // the spinner is white
  o.loadingSize = 12;
  return o;
}

ButtonWidgetOptions ButtonWidget::secondary(QString text, KitAction<> onTap, ButtonWidgetOptions named) {
  ButtonWidgetOptions o = textKind(ButtonWidgetType::secondary, std::move(text), std::move(named));
  o.onTap = std::move(onTap);
  o.fullWidth = false;
  o.defaultDialogAction.reset();
  o.textColor.reset();  // the label is bodyText
  return o;
}

ButtonWidgetOptions ButtonWidget::custom(QString text, KitGradient gradient, KitAction<> onTap) {
  ButtonWidgetOptions o;
  o.type = ButtonWidgetType::custom;
  o.text = std::move(text);
  o.gradient = gradient;
  o.onTap = std::move(onTap);
  o.height = 36;
  o.fullWidth = true;
  o.boxShadows = st::bevelShadows;
  return o;
}

ButtonWidget::ButtonWidget(ButtonWidgetOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  setFocusPolicy(Qt::NoFocus);
  build(nullptr);
  if (isFreeStanding()) resize(sizeHint());
}

ButtonWidget::~ButtonWidget() {
  if (registered_ && liveScope()) liveScope()->unregisterDefaultAction(this);
}

void ButtonWidget::setOptions(ButtonWidgetOptions options) {
  const ButtonWidgetOptions previous = options_;
  options_ = std::move(options);
  build(&previous);
}

// Building, in the order the button's rules give: what reacts, the
// dialog registration, the size, then the parts and the look.
void ButtonWidget::build(const ButtonWidgetOptions* previous) {
  syncDefaultDialogActionRegistration();
  if (previous && *previous == options_) return;  // the same look: nothing to redo

  adoptContent(previous);

  const bool fixedWidth = options_.width && !options_.fullWidth;
  const bool infiniteHeight = options_.height && std::isinf(*options_.height);
  const bool fixedHeight = options_.height && !infiniteHeight;
  setMinimumSize(fixedWidth ? kitPixels(*options_.width) : 0, fixedHeight ? kitPixels(*options_.height) : 0);
  setMaximumSize(fixedWidth ? kitPixels(*options_.width) : QWIDGETSIZE_MAX,
                 fixedHeight ? kitPixels(*options_.height) : QWIDGETSIZE_MAX);
  setSizePolicy(options_.fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                infiniteHeight ? QSizePolicy::Expanding : QSizePolicy::Fixed);

  if (!reacts()) setHovering(false);
  setCursor(reacts() ? Qt::PointingHandCursor : Qt::ForbiddenCursor);

  if (options_.tooltip) {
    AppTooltip::attach(this, AppTooltipOptions{.message = *options_.tooltip});
  } else {
    AppTooltip::detach(this);
  }

  if (options_.loading) {
    const LoadingSpinnerOptions look{.size = options_.loadingSize,
                                     .color = options_.loadingColor.value_or(KitColorRole::strongText)};
    if (!spinner_) {
      spinner_ = new LoadingSpinner(look, this);
      spinner_->show();
    } else {
      spinner_->setOptions(look);
    }
  } else if (spinner_) {
    delete spinner_;
    spinner_ = nullptr;
  }
  // Loading keeps the content's place but hides it.
  if (QWidget* shown = content()) shown->setVisible(!options_.loading);

  const bool veiled = !reacts() && options_.showDisabledOverlay;
  if (veiled && !veil_) {
    veil_ = new ButtonVeil(this);
    veil_->show();
  } else if (!veiled && veil_) {
    delete veil_;
    veil_ = nullptr;
  }
  if (veil_) static_cast<ButtonVeil*>(veil_)->setRadius(options_.borderRadius.value_or(kDefaultRadius));

  applyTint();
  placeParts();
  relayout();
  if (previous && isFreeStanding()) resize(sizeHint());
}

// No layout places the button: it sizes itself.
bool ButtonWidget::isFreeStanding() const {
  if (options_.fullWidth || (options_.height && std::isinf(*options_.height))) return false;
  const QWidget* parent = parentWidget();
  return !parent || !parent->layout() || parent->layout()->indexOf(const_cast<ButtonWidget*>(this)) < 0;
}

void ButtonWidget::adoptContent(const ButtonWidgetOptions* previous) {
  // Content handed over before and not any more goes (later: it may be
  // the one delivering the event that led here).
  if (previous) {
    for (QWidget* old : {previous->icon, previous->child}) {
      if (old && old != options_.icon && old != options_.child) {
        old->hide();
        old->deleteLater();
      }
    }
  }
  if (options_.icon && options_.icon->parentWidget() != this) {
    tint_ = nullptr;
    options_.icon->setParent(this);
    // The button takes every press, wherever on it.
    options_.icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    options_.icon->show();
  }
  if (options_.child && options_.child->parentWidget() != this) {
    options_.child->setParent(this);
    options_.child->show();
  }
  if (isTextKind(options_.type)) {
    const st::ButtonKindStyle& kind = kindStyle(options_.type);
    KitColor textColor = kind.labelColor;
    double textSize = kind.labelSize;
    if (options_.type == ButtonWidgetType::primary) {
      textColor = options_.textColor.value_or(kind.labelColor);
      textSize = options_.textSize.value_or(kind.labelSize);
    } else if (options_.type == ButtonWidgetType::secondary) {
      textSize = options_.textSize.value_or(kind.labelSize);
    }
    TextWidgetOptions look = TextWidget::button(textColor, options_.text.value_or(QString()), textSize);
    if (!label_) {
      label_ = new TextWidget(std::move(look), this);
      label_->setAttribute(Qt::WA_TransparentForMouseEvents);
      label_->show();
    } else {
      label_->setOptions(std::move(look));
    }
  } else if (label_) {
    delete label_;
    label_ = nullptr;
  }
}

QWidget* ButtonWidget::content() const {
  switch (options_.type) {
    case ButtonWidgetType::primary:
    case ButtonWidgetType::secondary:
    case ButtonWidgetType::custom: return label_;
    case ButtonWidgetType::icon: return options_.icon ? options_.icon : options_.child;
    case ButtonWidgetType::child: return options_.child;
  }
  return nullptr;
}

bool ButtonWidget::isDefaultDialogActionCandidate() const {
  if (options_.defaultDialogAction) return *options_.defaultDialogAction;
  return options_.type == ButtonWidgetType::primary &&
         kDefaultActionLabels.contains(options_.text.value_or(QString()).trimmed());
}

int ButtonWidget::defaultDialogActionPriority() const {
  if (options_.defaultDialogAction == true) return 100;
  return options_.type == ButtonWidgetType::primary ? 50 : 0;
}

void ButtonWidget::syncDefaultDialogActionRegistration() {
  DefaultDialogActionScope* scope = DefaultDialogActionScope::maybeOf(this);
  // A button hidden inside its scope (another page of a stack) is no
  // button of the dialog for now.
  const bool qualifies = scope && reacts() && isDefaultDialogActionCandidate() && isVisibleTo(scope);
  if (scope != liveScope()) {
    if (registered_ && liveScope()) liveScope()->unregisterDefaultAction(this);
    scope_ = scope;
    scopeAlive_ = scope ? scope->lifetime().guard() : LifetimeGuard();
    registered_ = false;
  }
  if (qualifies) {
    scope->registerDefaultAction(this, true, [this, guard = lifetime().guard()] {
      if (guard) invokeTap();
    }, defaultDialogActionPriority());
    registered_ = true;
  } else if (registered_) {
    if (liveScope()) liveScope()->unregisterDefaultAction(this);
    registered_ = false;
  }
}

bool ButtonWidget::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::LayoutRequest:  // the content's size changed (a new language, a new text)
      placeParts();
      updateGeometry();
      if (isFreeStanding()) resize(sizeHint());
      break;
    case QEvent::Show:
      placeParts();
      syncDefaultDialogActionRegistration();
      break;
    case QEvent::ParentChange:
    case QEvent::ShowToParent:
    case QEvent::HideToParent: syncDefaultDialogActionRegistration(); break;
    case QEvent::Hide:
      setHovering(false);
      pressed_ = false;
      syncDefaultDialogActionRegistration();
      break;
    default: break;
  }
  return KitWidget::event(event);
}

void ButtonWidget::invokeTap() {
  if (!options_.onTap) return;
  if (QWidget* focused = QApplication::focusWidget()) {
    // The focused field finishes its edit before the action reads it.
    focused->clearFocus();
    scheduler().post([this, guard = lifetime().guard()] {
      if (!guard) return;
      const KitAction<> tap = options_.onTap;
      tap();
    });
    return;
  }
  const KitAction<> tap = options_.onTap;  // the action may hand this button new options
  tap();
}

bool ButtonWidget::firesOnPointerDown() const {
  return reacts() && options_.type == ButtonWidgetType::child && options_.tapOnPointerDown;
}

QMarginsF ButtonWidget::padding() const { return options_.padding.value_or(kindStyle(options_.type).padding); }

QSize ButtonWidget::contentSize() const {
  const QWidget* shown = content();
  return shown ? naturalSizeOf(shown) : QSize(0, 0);
}

QSize ButtonWidget::sizeHint() const {
  const QMarginsF pad = padding();
  const QSize inner = contentSize();
  int w = qCeil(inner.width() + pad.left() + pad.right() - 1e-9);
  int h = qCeil(inner.height() + pad.top() + pad.bottom() - 1e-9);
  if (options_.width && !options_.fullWidth) w = kitPixels(*options_.width);
  if (options_.height && !std::isinf(*options_.height)) h = kitPixels(*options_.height);
  return {w, h};
}

QSize ButtonWidget::minimumSizeHint() const {
  return {options_.width && !options_.fullWidth ? kitPixels(*options_.width) : 0,
          options_.height && !std::isinf(*options_.height) ? kitPixels(*options_.height) : 0};
}

int ButtonWidget::resizeGetHeight(int width) const {
  if (options_.height && !std::isinf(*options_.height)) return kitPixels(*options_.height);
  const QMarginsF pad = padding();
  const QWidget* shown = content();
  if (shown && shown->hasHeightForWidth()) {
    const int inner = std::max(0, width - qCeil(pad.left() + pad.right()));
    return shown->heightForWidth(inner) + qCeil(pad.top() + pad.bottom());
  }
  return sizeHint().height();
}

void ButtonWidget::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  placeParts();
}

void ButtonWidget::placeParts() {
  const QMarginsF pad = padding();
  const QRectF inner = QRectF(rect()).marginsRemoved(pad);
  const QPointF centre = inner.center();
  if (QWidget* shown = content()) {
    // The padding gives way before the content does: a fixed height below
    // content and padding still shows the content, centred.
    QSize size = naturalSizeOf(shown);
    size = size.boundedTo(QSize(std::max(0, qFloor(inner.width())), height()));
    if (shown == label_ && label_) size.setHeight(std::min(label_->resizeGetHeight(size.width()), height()));
    shown->setGeometry(QRect(QPoint(qRound(centre.x() - size.width() / 2.0), qRound(centre.y() - size.height() / 2.0)),
                             size));
  }
  if (spinner_) {
    const QSize side = spinner_->size();
    spinner_->move(qRound(centre.x() - side.width() / 2.0), qRound(centre.y() - side.height() / 2.0));
    spinner_->raise();
  }
  if (veil_) {
    veil_->setGeometry(rect());
    veil_->raise();
  }
}

std::optional<KitColor> ButtonWidget::iconTint() const {
  if (options_.type != ButtonWidgetType::icon) return std::nullopt;
  return hovering_ ? options_.iconHoverColor : options_.iconColor;
}

void ButtonWidget::applyTint() {
  QWidget* icon = options_.type == ButtonWidgetType::icon ? content() : nullptr;
  const std::optional<KitColor> tint = iconTint();
  // An SVG picture without a shadow takes the tint as its own colour, drawn
  // in the same source-in way: the effect renders its source anew on every
  // paint, and each such render first walks every widget of the window.
  auto* picture = qobject_cast<IconWidget*>(icon);
  if (picture && (picture->options().type != IconWidgetType::svg || picture->options().enableShadow)) {
    picture = nullptr;
  }
  if (recoloured_ && (recoloured_ != picture || !tint)) {
    IconWidgetOptions own = recoloured_->options();
    own.color = ownColour_;
    recoloured_->setOptions(std::move(own));
    recoloured_ = nullptr;
  }
  if (!icon || !tint) {
    if (tint_) tint_->setEnabled(false);
    return;
  }
  if (picture) {
    if (recoloured_ != picture) {
      recoloured_ = picture;
      ownColour_ = picture->options().color;
    }
    IconWidgetOptions tinted = picture->options();
    tinted.color = *tint;
    picture->setOptions(std::move(tinted));
    if (tint_) tint_->setEnabled(false);
    return;
  }
  if (!tint_ || icon->graphicsEffect() != tint_) {
    tint_ = new SourceInTint(icon);
    icon->setGraphicsEffect(tint_);
  }
  static_cast<SourceInTint*>(tint_.data())->setColor(tint->resolve());
  tint_->setEnabled(true);
}

void ButtonWidget::setHovering(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  applyTint();
  update();
}

void ButtonWidget::enterEvent(QEnterEvent* event) {
  KitWidget::enterEvent(event);
  if (reacts()) setHovering(true);
}

void ButtonWidget::leaveEvent(QEvent* event) {
  KitWidget::leaveEvent(event);
  setHovering(false);
}

void ButtonWidget::mousePressEvent(QMouseEvent* event) {
  if (!reacts()) {
    event->ignore();
    return;
  }
  if (firesOnPointerDown()) {
    // Touch and stylus arrive as a primary press too.
    if (event->buttons() == Qt::LeftButton) invokeTap();
    return;
  }
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressed_ = true;
  update();
}

void ButtonWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) {
    event->ignore();
    return;
  }
  pressed_ = false;
  update();
  if (reacts() && rect().contains(event->position().toPoint())) invokeTap();
}

void ButtonWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const st::ButtonKindStyle& kind = kindStyle(options_.type);
  const QRectF box(rect());
  const double radius = options_.borderRadius.value_or(kDefaultRadius);
  const QPainterPath shape = roundedShape(box, radius);
  const bool hoverLook = hovering_ && reacts();

  std::optional<KitGradient> gradient = options_.gradient;
  if (!gradient && !options_.backgroundColor) gradient = kind.gradient;
  if (gradient) {
    painter.fillPath(shape, gradient->brush(box));
    if (options_.hoverBackgroundColor && hoverLook) painter.fillPath(shape, color(*options_.hoverBackgroundColor));
  } else if (options_.hoverBackgroundColor && hoverLook) {
    painter.fillPath(shape, color(*options_.hoverBackgroundColor));
  } else if (options_.backgroundColor) {
    painter.fillPath(shape, color(*options_.backgroundColor));
  }

  // Hard shadows fall outside the box, where a widget cannot paint; the
  // sliver each would show is folded onto the box's own edge instead.
  for (const KitBoxShadow& shadow : options_.boxShadows.value_or(kind.shadows)) {
    const QRectF inner = box.translated(-shadow.offset).adjusted(shadow.spread, shadow.spread, -shadow.spread,
                                                                 -shadow.spread);
    painter.fillPath(shape.subtracted(roundedShape(inner, std::max(0.0, radius - shadow.spread))),
                     color(shadow.color));
  }

  // Press and hover feedback; a button given its own hover colour has none.
  if (!options_.hoverBackgroundColor && reacts()) {
    const std::optional<KitColor>& overlay = pressed_ ? kind.pressOverlay : hovering_ ? kind.hoverOverlay : std::nullopt;
    if (overlay) painter.fillPath(shape, color(*overlay));
  }

  if (options_.border) {
    painter.setPen(QPen(color(options_.borderColor.value_or(KitColorRole::accent)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedShape(box.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5)));
  }
}

}  // namespace kw
