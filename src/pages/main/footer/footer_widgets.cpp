#include "pages/main/footer/footer_widgets.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/time_format_utils.h"
#include "common/utils/time_zone_utils.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/menus/app_dropdown.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/footer/footer_latency_level.h"
#include "pages/main/footer/footer_separator.h"
#include "pages/main/footer/main_footer_style.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kw {
namespace {

int px(double length) { return static_cast<int>(std::ceil(length)); }

QHBoxLayout* rowLayout(QWidget* owner, double spacing = 0) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(px(spacing));
  return layout;
}

// A section of the right group, width wide, with its layout.
std::pair<QWidget*, QHBoxLayout*> newSection(double width) {
  auto* section = new QWidget;
  section->setFixedWidth(px(width));
  return {section, rowLayout(section)};
}

// The section's 12-pixel picture and the gap after it.
void addSectionIcon(QHBoxLayout* layout, const QString& path) {
  const MainFooterStyle& st = kMainFooterStyle;
  layout->addWidget(IconWidget::svg(path, {.size = st.sectionIconSize, .color = st.icon}), 0, Qt::AlignVCenter);
  layout->addSpacing(px(st.sectionIconGap));
}

QString flagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

TextWidgetOptions oneLine(QString text, KitColor color, double size) {
  return {.text = std::move(text), .color = color, .size = size, .maxLines = 1, .softWrap = false,
          .overflow = TextOverflow::ellipsis};
}

}  // namespace

FooterWidgets::FooterWidgets(FooterSources sources, QWidget* parent)
    : KitWidget(parent),
      sources_(std::move(sources)),
      ownTimeZoneId_(AppTimeZoneUtils::kDefaultId),
      ownTimeFormatId_(AppTimeFormatUtils::kDefaultId),
      ownVersion_(QStringLiteral("--")),
      nowMs_(clock().nowMs()) {
  if (!sources_.latencyMs) sources_.latencyMs = &ownLatency_;
  if (!sources_.timeZoneId) sources_.timeZoneId = &ownTimeZoneId_;
  if (!sources_.timeFormatId) sources_.timeFormatId = &ownTimeFormatId_;
  if (!sources_.version) sources_.version = &ownVersion_;
  if (!sources_.updateAvailable) sources_.updateAvailable = &ownUpdateAvailable_;
  if (!sources_.availableVersion) sources_.availableVersion = &ownAvailableVersion_;
  if (!sources_.updateMandatory) sources_.updateMandatory = &ownUpdateMandatory_;
  if (!sources_.chooseTimeZone) sources_.chooseTimeZone = [this](const QString& id) { ownTimeZoneId_.set(id); };

  const MainFooterStyle& st = kMainFooterStyle;
  setFixedHeight(px(st.rowHeight) + 1);  // the divider above the row
  auto* row = rowLayout(this);
  row->setContentsMargins(px(st.sidePadding), 1, px(st.sidePadding), 0);

  latencyIcon_ = IconWidget::svg(FooterLatencyLevel::of(sources_.latencyMs->current()).iconPath,
                                 {.size = st.latencyIconSize});
  latencyText_ = new TextWidget(oneLine(QString(), st.latencyNone, st.latencyTextSize));
  row->addWidget(latencyIcon_, 0, Qt::AlignVCenter);
  row->addSpacing(px(st.latencyGap));
  row->addWidget(latencyText_, 0, Qt::AlignVCenter);
  row->addStretch(1);

  for (QWidget* section : {buildTimeZoneSection(), buildClockSection(), buildFeedbackSection(), buildVersionSection()}) {
    row->addSpacing(px(st.separatorSpace));
    row->addWidget(new FooterSeparator, 0, Qt::AlignVCenter);
    row->addSpacing(px(st.separatorSpace));
    row->addWidget(section);
  }

  sources_.latencyMs->value([this](const std::optional<qint64>& ms) { showLatency(ms); }, lifetime());
  sources_.timeZoneId->value([this](const QString&) { showTimeZone(); }, lifetime());
  sources_.timeFormatId->changes([this](const QString&) { showClock(); }, lifetime());
  sources_.version->value([this](const QString& version) { versionText_->setSourceText(version); }, lifetime());
  sources_.updateAvailable->value([this](bool) { showVersionOrUpdate(); }, lifetime());
  clockTimer_ = scheduler().periodic(1000, [this] { tick(); });
}

FooterWidgets::~FooterWidgets() {
  clockTimer_.cancel();
  lifetime().release();  // before the stand-in values go
}

QString FooterWidgets::resolveTimeZoneLabel(const QString& timeZoneId) {
  for (const AppTimeZoneOption& option : AppTimeZoneUtils::supportedOptions()) {
    if (option.id == timeZoneId) return option.label;
  }
  return timeZoneId;
}

QWidget* FooterWidgets::buildTimeZoneSection() {
  const MainFooterStyle& st = kMainFooterStyle;
  auto [section, layout] = newSection(st.timeZoneWidth);
  addSectionIcon(layout, QStringLiteral("assets/svg/time_zone.svg"));

  auto* face = new QWidget;
  auto* faceLayout = rowLayout(face, 2);
  timeZoneLabel_ = new TextWidget(oneLine(QString(), st.text, st.textSize));
  faceLayout->addWidget(timeZoneLabel_, 1, Qt::AlignVCenter);
  faceLayout->addWidget(IconWidget::glyph(IconGlyph::arrowDropDown(), 14, st.icon), 0, Qt::AlignVCenter);

  std::vector<AppDropdownItem> items;
  for (const AppTimeZoneOption& option : AppTimeZoneUtils::supportedOptions()) {
    items.push_back({.value = Value(option.id), .text = option.label});
  }
  timeZoneDropdown_ = new AppDropdown({.items = std::move(items),
                                       .onChanged =
                                           [this](const Value& value) {
                                             const QString id = value.toString();
                                             if (!id.isEmpty()) sources_.chooseTimeZone(id);
                                           },
                                       .menuWidth = st.timeZoneMenuWidth,
                                       .maxHeight = st.timeZoneMenuMaxHeight},
                                      face);
  timeZoneDropdown_->setCursor(Qt::PointingHandCursor);
  layout->addWidget(timeZoneDropdown_, 1, Qt::AlignVCenter);
  return section;
}

QWidget* FooterWidgets::buildClockSection() {
  const MainFooterStyle& st = kMainFooterStyle;
  auto [section, layout] = newSection(st.clockWidth);
  addSectionIcon(layout, QStringLiteral("assets/svg/time.svg"));
  clockText_ = new TextWidget(oneLine(QString(), st.text, st.textSize));
  layout->addWidget(clockText_, 1, Qt::AlignVCenter);
  return section;
}

QWidget* FooterWidgets::buildFeedbackSection() {
  const MainFooterStyle& st = kMainFooterStyle;
  auto [section, layout] = newSection(st.feedbackWidth);

  auto* content = new QWidget;
  auto* contentLayout = rowLayout(content);
  addSectionIcon(contentLayout, QStringLiteral("assets/svg/feedback.svg"));
  contentLayout->addWidget(new TextWidget(oneLine(QStringLiteral("feedback"), st.text, st.textSize)), 0,
                           Qt::AlignVCenter);
  feedbackButton_ = new ButtonWidget({.type = ButtonWidgetType::child,
                                      .onTap =
                                          [this] {
                                            if (sources_.openFeedback) sources_.openFeedback(this);
                                          },
                                      .child = content});
  layout->addWidget(feedbackButton_, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  return section;
}

QWidget* FooterWidgets::buildVersionSection() {
  const MainFooterStyle& st = kMainFooterStyle;
  auto [section, layout] = newSection(st.versionWidth);
  versionSection_ = section;
  versionText_ = new TextWidget(oneLine(QString(), st.mutedText, st.textSize));
  layout->addWidget(versionText_, 1, Qt::AlignVCenter);
  updateText_ = new TextWidget(oneLine(QStringLiteral("update_available_short"), st.update, st.textSize));
  updateButton_ = new ButtonWidget(
      {.type = ButtonWidgetType::child, .onTap = [this] { spawn(handleUpdateTap()); }, .child = updateText_});
  layout->addWidget(updateButton_, 1, Qt::AlignVCenter);
  fitVersionSection();
  return section;
}

// The version keeps its 80 pixels; the update button's words can be wider
// in a language (the English), and while it shows the section grows to say
// them whole.
void FooterWidgets::fitVersionSection() {
  const MainFooterStyle& st = kMainFooterStyle;
  // Measured from the key: the text widget may hear of a new language after
  // this footer does.
  const QString words = kw::tr(updateText_->options().text);
  const int need =
      sources_.updateAvailable->current() ? px(QFontMetricsF(updateText_->textFont()).horizontalAdvance(words)) : 0;
  versionSection_->setFixedWidth(std::max(px(st.versionWidth), need));
}

void FooterWidgets::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  if (change == KitChange::locale) fitVersionSection();
}

void FooterWidgets::showVersionOrUpdate() {
  const bool available = sources_.updateAvailable->current();
  versionText_->setVisible(!available);
  updateButton_->setVisible(available);
  fitVersionSection();
}

QCoro::Task<void> FooterWidgets::handleUpdateTap() {
  const bool available = sources_.updateAvailable->current();
  const bool canOpen = sources_.canOpenUpdateFlow && sources_.canOpenUpdateFlow();
  debugPrint(QStringLiteral("[Updater][footer][tap] availableVersion=") + sources_.availableVersion->current() +
             QStringLiteral(" updateAvailable=") + flagText(available) + QStringLiteral(" canOpenUpdateFlow=") +
             flagText(canOpen));
  if (!available) co_return;
  const LifetimeGuard guard = lifetime().guard();
  const QString title = kw::tr(QStringLiteral("update_available_short"));
  if (canOpen) {
    // A mandatory update offers no way to decline.
    const bool mandatory = sources_.updateMandatory->current();
    const auto openFlow = sources_.openUpdateFlow;
    auto asked = AppAlertDialog::show(this, kw::tr(QStringLiteral("update_open_native_flow_message")),
                                      AppAlertType::caution,
                                      {.title = title,
                                       .confirmText = kw::tr(QStringLiteral("confirm")),
                                       .cancelText = kw::tr(QStringLiteral("cancel")),
                                       .showCancelButton = !mandatory,
                                       .showCloseButton = !mandatory});
    const std::optional<bool> answer = co_await std::move(asked);
    debugPrint(QStringLiteral("[Updater][footer][dialog-result] confirmed=") +
               (answer ? flagText(*answer) : QStringLiteral("null")));
    if (answer != true || !guard) co_return;
    bool opened = false;
    if (openFlow) {
      auto opening = openFlow();
      opened = co_await std::move(opening);
    }
    if (opened || !guard) co_return;
  }
  auto told = AppAlertDialog::show(this, kw::tr(QStringLiteral("update_feed_unavailable_message")), AppAlertType::warning,
                                   {.title = title,
                                    .confirmText = kw::tr(QStringLiteral("close_label")),
                                    .showCancelButton = false});
  co_await std::move(told);
}

void FooterWidgets::showLatency(std::optional<qint64> latencyMs) {
  const MainFooterStyle& st = kMainFooterStyle;
  const FooterLatencyLevel level = FooterLatencyLevel::of(latencyMs);
  // A new path makes a new picture; the same path keeps the drawn one.
  IconWidgetOptions icon = latencyIcon_->options();
  icon.assetPath = level.iconPath;
  latencyIcon_->setOptions(std::move(icon));
  latencyText_->setOptions(oneLine(level.text, level.color, st.latencyTextSize));
}

void FooterWidgets::showTimeZone() {
  timeZoneLabel_->setSourceText(resolveTimeZoneLabel(sources_.timeZoneId->current()));
  showClock();
}

void FooterWidgets::showClock() {
  clockText_->setSourceText(AppTimeFormatUtils::formatTimestamp(nowMs_, kClockPattern, sources_.timeFormatId->current(),
                                                                sources_.timeZoneId->current()));
}

void FooterWidgets::tick() {
  nowMs_ = clock().nowMs();
  showClock();
}

QSize FooterWidgets::sizeHint() const { return {QWidget::sizeHint().width(), px(kMainFooterStyle.rowHeight) + 1}; }

QSize FooterWidgets::minimumSizeHint() const {
  return {QWidget::minimumSizeHint().width(), px(kMainFooterStyle.rowHeight) + 1};
}

void FooterWidgets::paintEvent(QPaintEvent*) {
  const MainFooterStyle& st = kMainFooterStyle;
  QPainter painter(this);
  painter.fillRect(rect(), color(st.background));
  painter.fillRect(QRect(0, 0, width(), 1), color(st.divider));
}

}  // namespace kw
