#include "pages/window/blueprint_trade_mount/widgets/mount_tab_bar.h"

#include "kit/widgets/kit_color_mix.h"
#include "kit/widgets/text_widget.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kw::detail {
namespace {

constexpr double kLabelSize = 12;
constexpr double kGlowTop = 0.0;
constexpr double kGlowBottom = 0.28;
constexpr double kSideLineOpacity = 0.55;
constexpr double kHairline = 0.5;

QColor accentAt(double opacity) { return KitColor(KitColorRole::accent).withOpacity(opacity).resolve(); }

}  // namespace

MountTabButton::MountTabButton(const QString& labelKey, bool active, KitAction<> onTap, QWidget* parent)
    : KitWidget(parent), active_(active), onTap_(std::move(onTap)), fade_(this, [this] { applyColor(); }) {
  setCursor(Qt::PointingHandCursor);
  label_ = new TextWidget({.text = labelKey,
                           .size = kLabelSize,
                           .maxLines = 1,
                           .softWrap = false,
                           .overflow = TextOverflow::ellipsis,
                           .textAlign = TextAlign::center},
                          this);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  fade_.start(active ? 1 : 0, active ? 1 : 0, 0);
  applyColor();
}

void MountTabButton::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  fade_.animateTo(active ? 1 : 0, kFadeMs, QEasingCurve::InOutCubic);
  applyColor();
}

void MountTabButton::applyColor() {
  const QColor shown =
      kitColorMix(color(KitColorRole::secondaryText), color(KitColorRole::strongText), fade_.value());
  TextWidgetOptions look = label_->options();
  look.color = KitColor::fixed(shown);
  if (look != label_->options()) label_->setOptions(std::move(look));
}

void MountTabButton::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  applyColor();
}

void MountTabButton::resizeEvent(QResizeEvent*) {
  const int h = label_->resizeGetHeight(width());
  label_->setGeometry(0, (height() - h) / 2, width(), h);
}

void MountTabButton::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void MountTabButton::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (!tap) return;
  const KitAction<> action = onTap_;  // the bar may be handed new options from inside it
  action();
}

MountTabActiveIndicator::MountTabActiveIndicator(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MountTabActiveIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient glow(0, 0, 0, height());
  glow.setColorAt(0, accentAt(kGlowTop));
  glow.setColorAt(1, accentAt(kGlowBottom));
  painter.fillRect(rect(), glow);
  QLinearGradient side(0, 0, 0, height());
  side.setColorAt(0, accentAt(0));
  side.setColorAt(1, accentAt(kSideLineOpacity));
  painter.fillRect(QRectF(0, 0, 1, height()), side);
  painter.fillRect(QRectF(width() - 1, 0, 1, height()), side);
}

MountTabBottomLine::MountTabBottomLine(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MountTabBottomLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient line(0, 0, width(), 0);
  line.setColorAt(0, accentAt(0));
  line.setColorAt(0.5, accentAt(1));
  line.setColorAt(1, accentAt(0));
  painter.fillRect(rect(), line);
}

MountTabBar::MountTabBar(MountTabBarOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)), slide_(this, [this] { place(); }) {
  setObjectName(QStringLiteral("mountTabBar"));
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  indicator_ = new MountTabActiveIndicator(this);
  underline_ = new MountTabBottomLine(this);
  const int shown = shownIndex();
  for (size_t i = 0; i < labelKeys().size(); ++i) {
    const int index = static_cast<int>(i);
    auto* button = new MountTabButton(labelKeys()[i], index == shown, [this, index] { tapped(index); }, this);
    button->setObjectName(QStringLiteral("mountTab_") + labelKeys()[i]);
    buttons_.push_back(button);
  }
  slide_.start(shown, shown, 0);
  place();
}

const std::vector<QString>& MountTabBar::labelKeys() {
  static const std::vector<QString> keys{QStringLiteral("mount_info"), QStringLiteral("parameters"),
                                         QStringLiteral("risk_control"), QStringLiteral("author")};
  return keys;
}

void MountTabBar::setOptions(MountTabBarOptions options) {
  const int before = shownIndex();
  options_ = std::move(options);  // the latest closure, also when equal
  const int now = shownIndex();
  if (now == before) return;
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setActive(static_cast<int>(i) == now);
  slide_.animateTo(now, kSlideMs, QEasingCurve::InOutCubic);
  place();
}

int MountTabBar::shownIndex() const {
  return std::clamp(options_.activeIndex, 0, static_cast<int>(labelKeys().size()) - 1);
}

double MountTabBar::tabWidth() const { return width() / static_cast<double>(labelKeys().size()); }

double MountTabBar::indicatorLeft(int index) const { return index * tabWidth(); }

double MountTabBar::underlineLeft(int index) const { return (tabWidth() - kUnderlineWidth) / 2 + index * tabWidth(); }

void MountTabBar::tapped(int index) {
  const KitAction<int> change = options_.onTabChange;
  change(index);
}

void MountTabBar::resizeEvent(QResizeEvent*) { place(); }

void MountTabBar::place() {
  const double w = tabWidth();
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const int left = qRound(static_cast<double>(i) * w);
    const int right = qRound(static_cast<double>(i + 1) * w);
    buttons_[i]->setGeometry(left, 0, right - left, height());
  }
  const double at = slide_.value();
  indicator_->setGeometry(qRound(at * w), 0, qRound(w), height());
  underline_->setGeometry(qRound((w - kUnderlineWidth) / 2 + at * w), height() - kUnderlineHeight, kUnderlineWidth,
                          kUnderlineHeight);
}

void MountTabBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRectF(0, height() - kHairline, width(), kHairline),
                   KitColor(KitColorRole::shadow).withOpacity(0.5).resolve());
}

}  // namespace kw::detail
