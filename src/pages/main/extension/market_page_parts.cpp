#include "pages/main/extension/market_page_parts.h"

#include "kit/style/screen_colors.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/text_widget.h"

#include <QBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>

namespace kw {

QScrollArea* newMarketScrollArea(QWidget* content, QWidget* parent) {
  QScrollArea* scroll = newKitVerticalScrollArea(parent);
  // Cleared before the content comes in, which is then styled once.
  scroll->setStyleSheet(QString());
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  return scroll;
}

MarketPageStack::MarketPageStack(QWidget* parent) : QWidget(parent) {}

void MarketPageStack::addPage(QWidget* page) {
  page->setParent(this);
  pages_.emplace_back(page);
  if (!current_) {
    showPage(page);
  } else {
    page->hide();
    page->lower();
  }
}

void MarketPageStack::removePage(QWidget* page) {
  const auto at = std::find(pages_.begin(), pages_.end(), page);
  if (at == pages_.end()) return;
  const auto next = pages_.erase(at);
  if (current_ != page) return;
  current_ = nullptr;
  if (!pages_.empty()) showPage(next == pages_.end() ? pages_.back() : *next);
}

void MarketPageStack::showPage(QWidget* page) {
  if (!page || page == current_ || std::find(pages_.begin(), pages_.end(), page) == pages_.end()) return;
  QWidget* last = current_;
  QPointer<QWidget> focus = window()->focusWidget();
  const bool focusLeaves = focus && last && last->isAncestorOf(focus);
  if (last) {
    last->clearFocus();
    last->hide();
  }
  current_ = page;
  page->setGeometry(rect());
  page->raise();
  page->show();
  if (!focusLeaves) return;
  // Into the page: the widget that last had its focus, else the first
  // one after the old focus that takes it by tab, else the page itself.
  if (QWidget* kept = page->focusWidget()) {
    kept->setFocus();
    return;
  }
  if (focus) {
    for (QWidget* next = focus->nextInFocusChain(); next != focus; next = next->nextInFocusChain()) {
      if ((next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !next->focusProxy() && next->isVisibleTo(next) &&
          next->isEnabled() && page->isAncestorOf(next)) {
        next->setFocus();
        return;
      }
    }
  }
  page->setFocus();
}

void MarketPageStack::resizeEvent(QResizeEvent*) {
  if (current_) current_->setGeometry(rect());
}

MarketLine::MarketLine(QWidget* parent, Qt::Orientation orientation) : KitWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (orientation == Qt::Horizontal) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    setFixedWidth(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
}

void MarketLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), color(KitColorRole::raised));
}

namespace {

// Darkens the picture from the left so the texts over it read well.
class BannerShade : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient shade(0, 0, width(), 0);
    const auto shadeAt = [](int alpha) {
      QColor c(kExtensionBannerShade);
      c.setAlpha(alpha);
      return c;
    };
    shade.setColorAt(0, shadeAt(235));
    shade.setColorAt(0.45, shadeAt(170));
    shade.setColorAt(1, shadeAt(20));
    painter.fillRect(rect(), shade);
  }
};

}  // namespace

MarketBanner::MarketBanner(QWidget* parent) : KitWidget(parent) {
  setFixedHeight(static_cast<int>(kHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  picture_ = IconWidget::svg(QStringLiteral("assets/svg/market_hero.svg"),
                             {.size = kHeight, .width = 960, .height = kHeight, .fit = IconFit::cover}, this);
  picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
  shade_ = new BannerShade(this);
  shade_->setAttribute(Qt::WA_TransparentForMouseEvents);
  front_ = new QWidget(this);
  auto* column = new QVBoxLayout(front_);
  column->setContentsMargins(24, 22, 24, 22);
  column->setSpacing(8);
  column->addWidget(new TextWidget({.text = QStringLiteral("extension_market_title"),
                                    .color = KitColor(KitColorRole::strongText),
                                    .size = 22,
                                    .weight = 700,
                                    .maxLines = 1}));
  auto* subtitle = new TextWidget({.text = QStringLiteral("extension_market_subtitle"),
                                   .color = KitColor(KitColorRole::bodyText),
                                   .size = 12,
                                   .lineHeight = 1.4,
                                   .maxLines = 2,
                                   .overflow = TextOverflow::ellipsis});
  subtitle->setFixedWidth(390);
  column->addWidget(subtitle);
  column->addStretch(1);
}

void MarketBanner::setSearch(InputWidget* field, ButtonWidget* button) {
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  line->addWidget(field);
  line->addWidget(button);
  line->addStretch(1);
  static_cast<QVBoxLayout*>(front_->layout())->addLayout(line);
}

void MarketBanner::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  // The picture covers the banner at its 960 x 420 proportions.
  const double scale = std::max(width() / 960.0, height() / 420.0);
  const int pictureWidth = qCeil(960 * scale);
  const int pictureHeight = qCeil(420 * scale);
  picture_->setOptions({.type = IconWidgetType::svg,
                        .assetPath = QStringLiteral("assets/svg/market_hero.svg"),
                        .size = static_cast<double>(pictureHeight),
                        .width = static_cast<double>(pictureWidth),
                        .height = static_cast<double>(pictureHeight),
                        .fit = IconFit::cover});
  picture_->setGeometry((width() - pictureWidth) / 2, (height() - pictureHeight) / 2, pictureWidth, pictureHeight);
  shade_->setGeometry(rect());
  front_->setGeometry(rect());
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

void MarketBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color(KitColorRole::raised), 1));
  painter.setBrush(color(KitColorRole::panelBackground));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

MarketEmptyState::MarketEmptyState(const QString& assetPath, const QString& textKey, const QString& hintKey,
                                   QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 40, 0, 40);
  column->setSpacing(10);
  column->addWidget(IconWidget::svg(assetPath, {.size = 40, .color = KitColor(KitColorRole::secondaryText)}), 0,
                    Qt::AlignHCenter);
  text_ = new TextWidget(
      {.text = textKey, .color = KitColor(KitColorRole::secondaryText), .size = 12, .textAlign = TextAlign::center});
  column->addWidget(text_, 0, Qt::AlignHCenter);
  if (hintKey.isEmpty()) return;
  hint_ = new TextWidget({.text = hintKey,
                          .color = KitColor(KitColorRole::secondaryText),
                          .size = 11,
                          .textAlign = TextAlign::center});
  column->addWidget(hint_, 0, Qt::AlignHCenter);
}

TextWidget* marketSectionTitle(const QString& key, double size) {
  return new TextWidget(
      {.text = key, .color = KitColor(KitColorRole::strongText), .size = size, .weight = 600, .maxLines = 1});
}

}  // namespace kw
