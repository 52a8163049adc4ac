#include "pages/window/indicators/indicators_window_page.h"

#include "common/i18n/translation.h"
#include "kit/components/window_bar.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_color_mix.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/text_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

constexpr int kContentPadding = 20;
constexpr int kRowGap = 10;
constexpr int kRowHeight = 56;
constexpr int kScrollBarRoom = 8;
constexpr double kTabTextSize = 14;

// The "Enabled" / "Disabled" pill at a row's right end.
class StatePill : public QWidget {
 public:
  StatePill(bool active, QWidget* parent = nullptr) : QWidget(parent), active_(active) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 3, 10, 3);
    layout->addWidget(new TextWidget({.text = active ? QStringLiteral("enabled_label") : QStringLiteral("disabled_label"),
                                      .color = active ? KitColor(KitColorRole::accent) : KitColorRole::secondaryText,
                                      .size = 12,
                                      .weight = 500,
                                      .maxLines = 1,
                                      .softWrap = false}));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KitColor tone = active_ ? KitColor(KitColorRole::accent) : KitColorRole::secondaryText;
    painter.setPen(Qt::NoPen);
    painter.setBrush(tone.withOpacity(0.15).resolve());
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  }

 private:
  bool active_;
};

}  // namespace

IndicatorsWindowPage::IndicatorsWindowPage(ObservableList<ChartIndicator>& indicators,
                                           IndicatorsWindowController::Toggle toggle, QWidget* parent)
    : KitWidget(parent), controller_(std::make_unique<IndicatorsWindowController>(indicators, std::move(toggle))) {
  setObjectName(QStringLiteral("indicatorsWindowPage"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kTabColumnWidth + 1, 0, 0, 0);
  row->setSpacing(0);

  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(kContentPadding, kContentPadding, kContentPadding, kContentPadding);
  column->setSpacing(6);
  heading_ = new TextWidget({.color = KitColorRole::bodyText, .size = 16, .weight = 600, .maxLines = 1}, content);
  column->addWidget(heading_);
  hint_ = new TextWidget({.color = KitColorRole::secondaryText, .size = 12}, content);
  column->addWidget(hint_);
  column->addSpacing(10);

  auto* scroll = newKitVerticalScrollArea(content);
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  rowsLayout_ = new QVBoxLayout(list);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(kRowGap);
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
  row->addWidget(content, 1);

  band_.start(0, 0, 0);
  controller_->selectedIndex().changes(
      [this](const int& index) {
        band_.animateTo(index, kTabMs, QEasingCurve::InOutCubic);
        rebuildContent();
        update();
      },
      lifetime_);
  controller_->indicators().changes([this](const std::vector<ChartIndicator>&) { rebuildContent(); }, lifetime_);
  rebuildContent();
}

IndicatorsWindowPage::~IndicatorsWindowPage() { lifetime_.release(); }

QCoro::Task<void> IndicatorsWindowPage::show(QWidget* context, ObservableList<ChartIndicator>* indicators,
                                             IndicatorsWindowController::Toggle toggle) {
  if (indicators == nullptr) co_return;
  auto showTask =
      AppDialog::show<bool>(context, new IndicatorsWindowPage(*indicators, std::move(toggle)),
                            QStringLiteral("indicator"), kWidth, {.barrierDismissible = true, .height = kHeight});
  co_await std::move(showTask);
}

QRect IndicatorsWindowPage::tabRect(int index) const {
  return {0, kTabsTop + kTabHeight * index, kTabColumnWidth, kTabHeight};
}

QSize IndicatorsWindowPage::sizeHint() const {
  return {static_cast<int>(kWidth), static_cast<int>(kHeight) - WindowTitleBar::kHeight};
}

void IndicatorsWindowPage::rebuildContent() {
  const IndicatorsCategoryGroup& group = controller_->currentCategory();
  heading_->setSourceText(group.titleKey);
  hint_->setSourceText(kw::tr(QStringLiteral("toggle_indicator_hint"),
                          {{QStringLiteral("count"), QString::number(controller_->indicators().size())}}));
  for (ButtonWidget* old : rows_) old->deleteLater();
  rows_.clear();
  while (QLayoutItem* item = rowsLayout_->takeAt(0)) delete item;
  for (const ChartIndicatorOption& option : group.options) {
    const bool active = controller_->isIndicatorActive(option);
    auto* body = new QWidget;
    // A child button centres its content at its natural size: the row asks for the list's width.
    body->setMinimumSize(static_cast<int>(kWidth) - kTabColumnWidth - 1 - 2 * kContentPadding - kScrollBarRoom,
                         kRowHeight);
    auto* line = new QHBoxLayout(body);
    line->setContentsMargins(14, 8, 14, 8);
    line->setSpacing(12);
    line->addWidget(IconWidget::svg(active ? QStringLiteral("assets/svg/checked.svg") : QStringLiteral("assets/svg/check.svg"),
                                    {.size = 18}));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(new TextWidget(
        {.text = option.name, .color = KitColorRole::bodyText, .size = 14, .weight = 500, .maxLines = 1}));
    names->addWidget(new TextWidget({.text = option.displayName,
                                     .color = KitColorRole::secondaryText,
                                     .size = 12,
                                     .maxLines = 1,
                                     .overflow = TextOverflow::ellipsis}));
    line->addLayout(names, 1);
    line->addWidget(new StatePill(active), 0, Qt::AlignVCenter);
    auto* button = new ButtonWidget({.type = ButtonWidgetType::child,
                                     .onTap = [this, option] { controller_->toggleIndicator(option); },
                                     .child = body,
                                     .height = kRowHeight,
                                     .fullWidth = true,
                                     .borderRadius = 6,
                                     .backgroundColor = active ? KitColor(KitColorRole::accent).withOpacity(0.08)
                                                               : KitColor(KitColorRole::raised).withOpacity(0.35),
                                     .border = true,
                                     .borderColor = active ? KitColor(KitColorRole::accent).withOpacity(0.6)
                                                           : KitColor(KitColorRole::raised),
                                     .padding = QMarginsF()});
    button->setObjectName(QStringLiteral("indicatorRow_") + option.name);
    button->setCursor(Qt::PointingHandCursor);
    rowsLayout_->addWidget(button);
    rows_.push_back(button);
  }
  rowsLayout_->addStretch(1);
}

void IndicatorsWindowPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor strong = KitColor(KitColorRole::strongText).resolve();
  const QColor grey = KitColor(KitColorRole::secondaryText).resolve();
  const double at = band_.value();
  const QRectF band(8, kTabsTop + kTabHeight * at + 4, kTabColumnWidth - 16, kTabHeight - 8);
  painter.setPen(Qt::NoPen);
  painter.setBrush(KitColor(KitColorRole::accent).withOpacity(0.18).resolve());
  painter.drawRoundedRect(band, 6, 6);

  const std::vector<IndicatorsCategoryGroup>& groups = controller_->categories();
  for (int i = 0; i < static_cast<int>(groups.size()); ++i) {
    // Each label fades towards white as the band nears it.
    const double nearness = std::clamp(1.0 - std::abs(at - i), 0.0, 1.0);
    QFont font = this->font();
    font.setPixelSize(static_cast<int>(kTabTextSize));
    font.setWeight(nearness > 0.5 ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(kitColorMix(grey, strong, nearness));
    const QRect label = tabRect(i).adjusted(20, 0, -12, 0);
    const QString text = QFontMetrics(font).elidedText(kw::tr(groups[static_cast<size_t>(i)].titleKey), Qt::ElideRight,
                                                       label.width());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, text);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(KitColor(KitColorRole::raised).resolve());
  painter.drawRect(QRect(kTabColumnWidth, 0, 1, height()));
}

void IndicatorsWindowPage::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  for (int i = 0; i < static_cast<int>(controller_->categories().size()); ++i) {
    if (tabRect(i).contains(at)) {
      controller_->changeTab(i);
      return;
    }
  }
  KitWidget::mousePressEvent(event);
}

void IndicatorsWindowPage::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  if (DialogRoute* route = DialogRoute::of(this)) route->setAccessibleName(kw::tr(QStringLiteral("indicator_dialog")));
}

void IndicatorsWindowPage::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  // The hint is translated with its count, so it is made again.
  if (change == KitChange::locale) rebuildContent();
}

}  // namespace kw
