#include "pages/main/extension/extension_market_cards.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_color_mix.h"
#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/extension/extension_market_texts.h"
#include "pages/main/extension/extension_page_layout.h"
#include "pages/main/extension/extension_thumbnail.h"
#include "pages/main/extension/market_flow_layout.h"
#include "pages/main/extension/market_pills.h"
#include "pages/main/extension/market_rating_stars.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <tuple>

namespace kw {

namespace {

QHBoxLayout* row(int spacing) {
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(spacing);
  return line;
}

// The installed version when installed, else the market's; trimmed.
QString itemVersionText(const MarketExtension& extension) {
  return (extension.installed ? extension.currentVersion : extension.version).trimmed();
}

// What a card and an item draw besides their own texts: the extension
// itself and its thumbnail.
auto pictureOf(const MarketExtension& e) { return std::make_tuple(e.id, e.pid, e.effectiveThumbnailUrl(), e.type()); }

}  // namespace

// ---- MarketCardFrame -------------------------------------------------------

MarketCardFrame::MarketCardFrame(std::function<void()> onTap, QWidget* parent)
    : KitWidget(parent), onTap_(std::move(onTap)), highlight_(this, [this] { update(); }) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void MarketCardFrame::setHighlighted(bool highlighted, bool animate) {
  if (highlighted == highlighted_ && highlight_.target() == (highlighted ? 1 : 0)) return;
  highlighted_ = highlighted;
  if (animate) {
    highlight_.animateTo(highlighted ? 1 : 0, kHighlightMs, QEasingCurve::OutCubic);
  } else {
    highlight_.start(highlighted ? 1 : 0, highlighted ? 1 : 0, 0);
  }
  update();
}

void MarketCardFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double share = highlight_.value();
  const QColor accent = color(KitColorRole::accent);
  const QColor ground = color(KitColorRole::panelBackground);
  const QColor border = color(KitColorRole::raised);
  painter.setBrush(kitColorMix(ground, kitColorWithOpacity(accent, 1), 0.10 * share));
  painter.setPen(QPen(kitColorMix(border, accent, share), 1));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void MarketCardFrame::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void MarketCardFrame::mouseReleaseEvent(QMouseEvent* event) {
  const bool tapped = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (tapped && onTap_) onTap_();
}

// ---- MarketFilterChip --------------------------------------------------------

MarketFilterChip::MarketFilterChip(QString value, std::function<void(const QString&)> onTap, QWidget* parent)
    : KitWidget(parent), value_(std::move(value)), onTap_(std::move(onTap)), motion_(this, [this] { update(); }) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MarketFilterChip::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  motion_.animateTo(selected ? 1 : 0, kMotionMs);
  update();
}

QString MarketFilterChip::label() const { return extensionFilterLabel(value_); }

QSize MarketFilterChip::sizeHint() const {
  const double width = QFontMetricsF(kitFont(12, 500)).horizontalAdvance(label()) + 2 * 12;
  return {kitPixels(width), kitPixels(kHeight)};
}

void MarketFilterChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double share = motion_.value();
  const QColor accent = color(KitColorRole::accent);
  painter.setBrush(kitColorMix(color(KitColorRole::raised), kitColorWithOpacity(accent, 0.28), share));
  painter.setPen(QPen(kitColorMix(color(KitColorRole::track), accent, share), 1));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  painter.setFont(kitFont(12, 500));
  painter.setPen(kitColorMix(color(KitColorRole::secondaryText), color(KitColorRole::strongText), share));
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, label());
}

void MarketFilterChip::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void MarketFilterChip::mouseReleaseEvent(QMouseEvent* event) {
  const bool tapped = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (tapped && onTap_) onTap_(value_);
}

// ---- Shared pieces -------------------------------------------------------------

namespace detail {

TextWidget* marketPlainText(const QString& text, KitColor colour, double size, int weight, std::optional<int> maxLines,
                            std::optional<double> lineHeight) {
  return new TextWidget({.text = text,
                         .literal = true,
                         .color = colour,
                         .size = size,
                         .weight = weight,
                         .lineHeight = lineHeight,
                         .maxLines = maxLines,
                         .overflow = TextOverflow::ellipsis});
}

void addMarketAuthor(QBoxLayout* line, bool certified, const QString& name, double iconSize, double textSize,
                     std::optional<double> maxWidth) {
  if (certified) line->addWidget(IconWidget::svg(QStringLiteral("assets/svg/market_verified.svg"), {.size = iconSize}));
  TextWidget* author = detail::marketPlainText(name, KitColorRole::secondaryText, textSize);
  if (maxWidth) author->setMaximumWidth(kitPixels(*maxWidth));
  line->addWidget(author, 0);
}

TextWidget* marketSeparator(double size) {
  return marketPlainText(QStringLiteral("|"), KitColor(KitColorRole::secondaryText).withOpacity(0.4), size);
}

void addMarketDownloads(QBoxLayout* line, qint64 count, double iconSize, double textSize) {
  line->addWidget(IconWidget::svg(QStringLiteral("assets/svg/market_download.svg"), {.size = iconSize}));
  line->addWidget(detail::marketPlainText(formatExtensionDownloadText(count), KitColorRole::secondaryText, textSize));
}

}  // namespace detail

// ---- MarketExtensionCard ------------------------------------------------------------

MarketExtensionCard::MarketExtensionCard(MarketExtension extension,
                                         std::function<void(const MarketExtension&)> onSelect, QWidget* parent)
    : MarketCardFrame(
          [this] {
            if (onSelect_) onSelect_(extension_);
          },
          parent),
      extension_(std::move(extension)),
      onSelect_(std::move(onSelect)) {
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(12, 12, 12, 12);
  build();
}

// Every value build() reads.
bool MarketExtensionCard::showsAlike(const MarketExtension& a, const MarketExtension& b) {
  const auto shown = [](const MarketExtension& e) {
    return std::make_tuple(pictureOf(e), e.mode, e.name(), e.installed, e.hasUpdate(), e.authorInfo.certified,
                           e.displayAuthorName(), e.score, e.version, e.market, e.describe, e.description(),
                           e.categoryNames(), e.downloadCount);
  };
  return shown(a) == shown(b);
}

void MarketExtensionCard::setExtension(MarketExtension extension) { extension_ = std::move(extension); }

void MarketExtensionCard::resizeEvent(QResizeEvent* event) {
  MarketCardFrame::resizeEvent(event);
  const bool compact = isCompactExtensionCard(width());
  if (compact == compact_) return;
  compact_ = compact;
  build();
}

void MarketExtensionCard::build() {
  if (body_) body_->deleteLater();
  body_ = new QWidget(this);
  body_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout()->addWidget(body_);

  const bool compact = compact_;
  const double textSize = compact ? 10 : 11;
  const double thumb = compact ? 72 : 96;
  auto* columns = new QHBoxLayout(body_);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(compact ? 10 : 14);
  columns->addWidget(new ExtensionThumbnail(extension_, thumb, thumb), 0, Qt::AlignTop);

  auto* text = new QVBoxLayout;
  text->setContentsMargins(0, 0, 0, 0);
  text->setSpacing(6);
  columns->addLayout(text, 1);

  QHBoxLayout* title = row(6);
  if (!extensionModeLabelKey(extension_.mode).isEmpty()) title->addWidget(new ExtensionModePill(extension_.mode));
  title->addWidget(detail::marketPlainText(extension_.name(), KitColorRole::strongText, compact ? 13 : 14, 600), 1);
  if (extension_.installed) {
    title->addWidget(new ExtensionInstalledPill);
    if (extension_.hasUpdate()) title->addWidget(new ExtensionUpdatePill);
  }
  text->addLayout(title);

  QHBoxLayout* meta = row(6);
  detail::addMarketAuthor(meta, extension_.authorInfo.certified, extension_.displayAuthorName(), compact ? 12 : 14,
                          textSize);
  meta->addWidget(detail::marketSeparator(textSize));
  meta->addWidget(new MarketRatingStars(extension_.score, compact ? 11 : 12));
  meta->addWidget(
      detail::marketPlainText(QString::number(extension_.score, 'f', 1), KitColorRole::secondaryText, textSize));
  if (!extension_.version.trimmed().isEmpty()) {
    meta->addWidget(detail::marketSeparator(textSize));
    meta->addWidget(
        detail::marketPlainText(QStringLiteral("v") + extension_.version, KitColorRole::secondaryText, textSize));
  }
  const QStringList types = _resolveMarketExtensionMarketTypes(extension_.market);
  if (!types.isEmpty()) {
    meta->addWidget(detail::marketSeparator(textSize));
    for (const QString& type : types) meta->addWidget(new MarketTypePill(type));
  }
  meta->addStretch(1);
  text->addLayout(meta);

  const QString describe = extension_.describe.isEmpty() ? extension_.description() : extension_.describe;
  TextWidget* summary = detail::marketPlainText(describe, KitColorRole::bodyText, compact ? 11 : 12, 400, 2);
  text->addWidget(summary);

  const QStringList categories = extension_.categoryNames();
  if (!categories.isEmpty()) {
    auto* pills = new QWidget;
    auto* flow = new MarketFlowLayout(pills, 6, 6);
    for (const QString& name : categories) flow->addWidget(new MarketCategoryPill(name));
    text->addWidget(pills);
  }
  text->addStretch(1);

  auto* stats = new QWidget;
  // At least the column's width, wider when the count's text needs it.
  stats->setMinimumWidth(compact ? 72 : 88);
  QHBoxLayout* downloads = row(4);
  stats->setLayout(downloads);
  downloads->addStretch(1);
  detail::addMarketDownloads(downloads, extension_.downloadCount, compact ? 11 : 12, textSize);
  columns->addWidget(stats, 0, Qt::AlignTop);
  body_->show();
}

// ---- MyExtensionItem ---------------------------------------------------------------

MyExtensionItem::Action MyExtensionItem::actionFor(const MarketExtension& extension) {
  if (extension.hasUpdate()) return Action::upgrade;
  if (extension.installed) return Action::uninstall;
  return Action::downloadAndInstall;
}

// Every value the constructor reads but the spinner.
bool MyExtensionItem::showsAlike(const MarketExtension& a, const MarketExtension& b) {
  const auto shown = [](const MarketExtension& e) {
    return std::make_tuple(pictureOf(e), e.name(), e.hasUpdate(), e.authorInfo.certified, e.displayAuthorName(),
                           itemVersionText(e), e.downloadCount, actionFor(e));
  };
  return shown(a) == shown(b);
}

void MyExtensionItem::setExtension(MarketExtension extension) { extension_ = std::move(extension); }

MyExtensionItem::MyExtensionItem(MarketExtension extension, bool loading,
                                 std::function<void(const MarketExtension&)> onSelect,
                                 std::function<void(Action, const MarketExtension&)> onAction, QWidget* parent)
    : MarketCardFrame(
          [this] {
            if (onSelect_) onSelect_(extension_);
          },
          parent),
      extension_(std::move(extension)),
      onSelect_(std::move(onSelect)),
      loading_(loading) {
  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(10, 10, 10, 10);
  columns->setSpacing(10);
  columns->addWidget(new ExtensionThumbnail(extension_, 50, 50), 0, Qt::AlignTop);

  auto* lines = new QVBoxLayout;
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(4);
  columns->addLayout(lines, 1);

  QHBoxLayout* first = row(6);
  first->addWidget(detail::marketPlainText(extension_.name(), KitColorRole::strongText, 13, 600), 1);
  if (extension_.hasUpdate()) first->addWidget(new ExtensionUpdatePill);
  lines->addLayout(first);

  QHBoxLayout* second = row(5);
  detail::addMarketAuthor(second, extension_.authorInfo.certified, extension_.displayAuthorName(), 12, 11);
  const QString version = itemVersionText(extension_);
  if (!version.isEmpty()) {
    second->addWidget(detail::marketSeparator(11));
    second->addWidget(detail::marketPlainText(QStringLiteral("v") + version, KitColorRole::secondaryText, 11));
  }
  second->addStretch(1);
  lines->addLayout(second);

  QHBoxLayout* third = row(4);
  detail::addMarketDownloads(third, extension_.downloadCount, 12, 11);
  third->addStretch(1);
  const Action action = actionFor(extension_);
  static const QString kPictures[] = {QStringLiteral("assets/svg/refresh.svg"), QStringLiteral("assets/svg/remove.svg"),
                                      QStringLiteral("assets/svg/cloud_download.svg")};
  static const QString kTips[] = {QStringLiteral("extension_upgrade_tooltip"),
                                  QStringLiteral("extension_uninstall_tooltip"),
                                  QStringLiteral("extension_download_install_tooltip")};
  const auto index = static_cast<std::size_t>(action);
  action_ = new ButtonWidget({.type = ButtonWidgetType::icon,
                              .onTap = [this, onAction = std::move(onAction), action] { onAction(action, extension_); },
                              .icon = IconWidget::svg(kPictures[index], {.size = 13}),
                              .iconColor = KitColor(KitColorRole::secondaryText),
                              .iconHoverColor = KitColor(KitColorRole::accent),
                              .tooltip = kTips[index],
                              .width = 24,
                              .height = 24,
                              .isEnabled = !loading,
                              .loading = loading,
                              .loadingColor = KitColor(KitColorRole::accent)});
  third->addWidget(action_);
  lines->addLayout(third);
}

}  // namespace kw
