#include "pages/main/extension/extension_details_page.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/controllers/extension_controller.h"
#include "pages/main/extension/extension_market_cards.h"
#include "pages/main/extension/extension_market_texts.h"
#include "pages/main/extension/extension_score_dialog.h"
#include "pages/main/extension/extension_thumbnail.h"
#include "pages/main/extension/market_flow_layout.h"
#include "pages/main/extension/market_markdown_view.h"
#include "pages/main/extension/market_page_parts.h"
#include "pages/main/extension/market_pills.h"
#include "pages/main/extension/market_rating_stars.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace kw {

// ---- Sidebar and tab texts -------------------------------------------------------

namespace extension_details {

namespace {

QString firstFilled(std::initializer_list<QString> texts) {
  for (const QString& text : texts) {
    if (!text.trimmed().isEmpty()) return text.trimmed();
  }
  return {};
}

}  // namespace

QString descriptionText(const MarketExtension& item) { return firstFilled({item.detail, item.describe}); }

QString versionText(const MarketExtension& item) {
  const QString version = item.version.trimmed();
  return version.isEmpty() ? QStringLiteral("-") : QStringLiteral("v") + version;
}

QString lastUpdatedText(const MarketExtension& item, const QDateTime& now) {
  const QString date = firstFilled({item.updateTime, item.latestVersion.updatedAt, item.updatedAt});
  return date.isEmpty() ? QStringLiteral("-") : formatRelativeMarketDate(date, now);
}

QString sizeText(const MarketExtension& item) {
  return formatFileSize(item.latestVersion.size >= 1 ? item.latestVersion.size : item.size);
}

QString publishedText(const MarketExtension& item, const QDateTime& now) {
  return formatMarketElapsed(item.releaseTime, now);
}

QString lastPublishedText(const MarketExtension& item, const QDateTime& now) {
  return formatRelativeMarketDate(item.releaseTime, now);
}

}  // namespace extension_details

namespace {

TextWidget* greyKey(const QString& key) {
  return new TextWidget({.text = key, .color = KitColor(KitColorRole::secondaryText), .size = 12});
}

QHBoxLayout* hrow(int spacing) {
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(spacing);
  return line;
}

QVBoxLayout* vcolumn(QWidget* owner, int spacing, QMargins margins = {}) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(margins);
  column->setSpacing(spacing);
  return column;
}

// A section of the sidebar: a bold title over a line.
QVBoxLayout* sidebarSection(QVBoxLayout* sidebar, const QString& titleKey) {
  sidebar->addWidget(marketSectionTitle(titleKey));
  sidebar->addWidget(new MarketLine(nullptr, Qt::Horizontal));
  auto* rows = new QVBoxLayout;
  rows->setContentsMargins(0, 2, 0, 10);
  rows->setSpacing(8);
  sidebar->addLayout(rows);
  return rows;
}

void addSidebarRow(QVBoxLayout* rows, const QString& labelKey, const QString& value) {
  QHBoxLayout* line = hrow(8);
  auto* label = new TextWidget({.text = labelKey,
                                .color = KitColor(KitColorRole::secondaryText),
                                .size = 12,
                                .maxLines = 1,
                                .overflow = TextOverflow::ellipsis});
  label->setFixedWidth(86);
  line->addWidget(label, 0, Qt::AlignTop);
  line->addWidget(detail::marketPlainText(value, KitColorRole::bodyText, 12, 400, 2), 1);
  rows->addLayout(line);
}

void clearColumn(QVBoxLayout* column) {
  while (QLayoutItem* entry = column->takeAt(0)) {
    if (QWidget* widget = entry->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete entry;
  }
}

}  // namespace

// ---- ExtensionCommentCard ------------------------------------------------------------

ExtensionCommentCard::ExtensionCommentCard(const MarketExtensionComment& comment, int depth, QWidget* parent)
    : KitWidget(parent), depth_(depth) {
  const bool top = depth == 0;
  const int inner = top ? 12 : 10;
  QVBoxLayout* column = vcolumn(this, 6, {inner, inner, inner, inner});

  QHBoxLayout* heading = hrow(6);
  if (comment.certified) {
    heading->addWidget(IconWidget::svg(QStringLiteral("assets/svg/market_verified.svg"), {.size = 12}));
  }
  author_ = detail::marketPlainText(comment.displayAuthorName(), KitColorRole::strongText, 12, 600);
  heading->addWidget(author_, 1);
  if (comment.score > 0) {
    heading->addWidget(new MarketRatingStars(comment.score, 13));
    heading->addWidget(
        detail::marketPlainText(QString::number(comment.score, 'f', 1), KitColorRole::secondaryText, 11));
  }
  const QString created = comment.createdAt.trimmed().isEmpty() ? comment.updatedAt : comment.createdAt;
  const QString date = formatRelativeMarketDate(created, marketNow());
  if (date != QStringLiteral("-")) {
    date_ = detail::marketPlainText(date, KitColorRole::secondaryText, 11);
    heading->addWidget(date_);
  }
  column->addLayout(heading);

  if (comment.details.trimmed().isEmpty()) {
    body_ = new TextWidget({.text = QStringLiteral("extension_empty_comment"),
                            .color = KitColor(KitColorRole::secondaryText),
                            .size = 12,
                            .lineHeight = 1.5});
  } else {
    body_ = detail::marketPlainText(comment.details, KitColorRole::bodyText, 12, 400, std::nullopt, 1.5);
  }
  column->addWidget(body_);

  if (!comment.replies.isEmpty()) {
    QHBoxLayout* nested = hrow(12);
    nested->addWidget(new MarketLine);
    auto* replies = new QVBoxLayout;
    replies->setContentsMargins(0, 0, 0, 0);
    replies->setSpacing(8);
    for (const MarketExtensionComment& reply : comment.replies) {
      auto* card = new ExtensionCommentCard(reply, depth + 1);
      replies->addWidget(card);
      replies_ << card;
    }
    nested->addLayout(replies, 1);
    column->addLayout(nested);
  }
}

void ExtensionCommentCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QColor ground = color(KitColorRole::raised);
  painter.setBrush(depth_ == 0 ? ground : color(KitColorRole::pageBackground));
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

// ---- ExtensionDetailsTab --------------------------------------------------------------

ExtensionDetailsTab::ExtensionDetailsTab(QString key, std::function<void()> onTap, QWidget* parent)
    : KitWidget(parent), key_(std::move(key)), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ExtensionDetailsTab::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

QSize ExtensionDetailsTab::sizeHint() const {
  return {kitPixels(QFontMetricsF(kitFont(14, 600)).horizontalAdvance(kw::tr(key_)) + 4), 34};
}

void ExtensionDetailsTab::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(kitFont(14, 600));
  painter.setPen(selected_ ? QColor(Qt::white) : color(KitColorRole::secondaryText));
  painter.drawText(rect().adjusted(0, 0, 0, -4), Qt::AlignLeft | Qt::AlignVCenter, kw::tr(key_));
  if (selected_) painter.fillRect(QRectF(0, height() - 2, width(), 2), color(KitColorRole::accent));
}

void ExtensionDetailsTab::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

// ---- ExtensionDetailsPage ---------------------------------------------------------------

ExtensionDetailsPage::ExtensionDetailsPage(MarketExtension item, ExtensionController& controller, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), controller_(controller) {
  QVBoxLayout* column = vcolumn(this, 0);

  auto* topBar = new QWidget;
  topBar->setFixedHeight(kTopBarHeight);
  QHBoxLayout* top = hrow(10);
  top->setContentsMargins(12, 0, 16, 0);
  topBar->setLayout(top);
  back_ = new ButtonWidget({.type = ButtonWidgetType::icon,
                            .onTap = [this] { controller_.closeDetail(); },
                            .icon = IconWidget::svg(QStringLiteral("assets/svg/arrow_left.svg"), {.size = 16}),
                            .iconColor = KitColor(KitColorRole::secondaryText),
                            .iconHoverColor = KitColor(KitColorRole::accent),
                            .tooltip = QStringLiteral("extension_back_to_market"),
                            .width = 28,
                            .height = 28});
  top->addWidget(back_);
  topTitle_ = detail::marketPlainText(item_.name(), KitColorRole::strongText, 14, 600);
  topTitle_->hide();
  top->addWidget(topTitle_, 1);
  top->addStretch(0);
  auto* loadingBox = new QWidget;
  loadingBox->setFixedWidth(120);
  auto* loadingColumn = vcolumn(loadingBox, 0);
  detailLoading_ = new LoadingBar();
  loadingColumn->addWidget(detailLoading_);
  top->addWidget(loadingBox, 0, Qt::AlignVCenter);
  column->addWidget(topBar);

  auto* body = new QWidget;
  QVBoxLayout* bodyColumn = vcolumn(body, 22, {20, 8, 20, 24});
  header_ = buildHeader();
  bodyColumn->addWidget(header_);

  QHBoxLayout* content = hrow(24);
  auto* left = new QVBoxLayout;
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(12);
  QHBoxLayout* tabs = hrow(22);
  detailsTab_ = new ExtensionDetailsTab(QStringLiteral("extension_details_tab"), [this] { selectTab(Tab::details); });
  changelogTab_ =
      new ExtensionDetailsTab(QStringLiteral("extension_changelog_tab"), [this] { selectTab(Tab::changelog); });
  tabs->addWidget(detailsTab_);
  tabs->addWidget(changelogTab_);
  tabs->addStretch(1);
  left->addLayout(tabs);
  tabColumn_ = new QVBoxLayout;
  tabColumn_->setContentsMargins(0, 0, 0, 0);
  left->addLayout(tabColumn_);

  left->addSpacing(18);
  left->addWidget(marketSectionTitle(QStringLiteral("extension_comments"), 14));
  left->addWidget(new MarketLine(nullptr, Qt::Horizontal));
  commentsColumn_ = new QVBoxLayout;
  commentsColumn_->setContentsMargins(0, 4, 0, 0);
  commentsColumn_->setSpacing(10);
  left->addLayout(commentsColumn_);
  left->addStretch(1);
  content->addLayout(left, 1);
  sidebar_ = buildSidebar();
  content->addWidget(sidebar_, 0, Qt::AlignTop);
  bodyColumn->addLayout(content, 1);
  scroll_ = newMarketScrollArea(body, this);
  column->addWidget(scroll_, 1);

  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ExtensionDetailsPage::handleScroll);

  MarketState& state = controller_.state();
  state.isDetailLoading.value([this](const bool& loading) { detailLoading_->setVisible(loading); }, lifetime_);
  state.isActionLoading.changes([this](const bool&) { rebuildActions(); }, lifetime_);
  state.isScoreSubmitting.changes([this](const bool&) { rebuildActions(); }, lifetime_);
  state.comments.changes([this](const auto&) { rebuildComments(); }, lifetime_);
  state.isCommentsLoading.changes([this](const bool&) { rebuildComments(); }, lifetime_);
  rebuildActions();
  selectTab(Tab::details);
  rebuildTab();
  rebuildComments();
}

ExtensionDetailsPage::~ExtensionDetailsPage() = default;

void ExtensionDetailsPage::setItem(MarketExtension item) {
  item_ = std::move(item);
  topTitle_->setSourceText(item_.name());
  const auto replace = [](QWidget*& shown, QWidget* next) {
    QWidget* old = shown;
    delete old->parentWidget()->layout()->replaceWidget(old, next);
    old->hide();
    old->deleteLater();
    shown = next;
  };
  replace(header_, buildHeader());
  replace(sidebar_, buildSidebar());
  rebuildActions();
  rebuildTab();
}

QWidget* ExtensionDetailsPage::buildHeader() {
  auto* header = new QWidget;
  QHBoxLayout* columns = hrow(18);
  header->setLayout(columns);
  columns->addWidget(new ExtensionThumbnail(item_, 128, 128), 0, Qt::AlignTop);

  auto* text = new QVBoxLayout;
  text->setContentsMargins(0, 0, 0, 0);
  text->setSpacing(10);
  QHBoxLayout* title = hrow(8);
  if (!extensionModeLabelKey(item_.mode).isEmpty())
    title->addWidget(new ExtensionModePill(item_.mode), 0, Qt::AlignTop);
  TextWidget* name = detail::marketPlainText(item_.name(), KitColorRole::strongText, 20, 700, 2);
  title->addWidget(name, 1);
  actionsBox_ = new QWidget;
  QHBoxLayout* actions = hrow(12);
  actionsBox_->setLayout(actions);
  title->addWidget(actionsBox_, 0, Qt::AlignTop);
  text->addLayout(title);

  auto* meta = new QWidget;
  auto* flow = new MarketFlowLayout(meta, 8, 6);
  auto* author = new QWidget;
  QHBoxLayout* authorLine = hrow(5);
  author->setLayout(authorLine);
  detail::addMarketAuthor(authorLine, item_.authorInfo.certified, item_.displayAuthorName(), 14, 12, 180);
  flow->addWidget(author);
  flow->addWidget(detail::marketSeparator(12));
  auto* rating = new QWidget;
  QHBoxLayout* ratingLine = hrow(5);
  rating->setLayout(ratingLine);
  ratingLine->addWidget(new MarketRatingStars(item_.score, 14));
  ratingLine->addWidget(detail::marketPlainText(QString::number(item_.score, 'f', 1), KitColorRole::secondaryText, 12));
  flow->addWidget(rating);
  flow->addWidget(detail::marketSeparator(12));
  flow->addWidget(
      detail::marketPlainText(formatExtensionDownloadText(item_.downloadCount), KitColorRole::secondaryText, 12));
  const QStringList types = _resolveMarketExtensionMarketTypes(item_.market);
  if (!types.isEmpty()) {
    flow->addWidget(detail::marketSeparator(12));
    for (const QString& type : types) flow->addWidget(new MarketTypePill(type));
  }
  text->addWidget(meta);
  TextWidget* describe = detail::marketPlainText(item_.describe, KitColorRole::bodyText, 12, 400, 2);
  text->addWidget(describe);
  text->addStretch(1);
  columns->addLayout(text, 1);
  return header;
}

QWidget* ExtensionDetailsPage::buildSidebar() {
  auto* sidebar = new QWidget;
  sidebar->setFixedWidth(kSidebarWidth);
  QVBoxLayout* column = vcolumn(sidebar, 8);
  const QDateTime now = marketNow();

  QVBoxLayout* install = sidebarSection(column, QStringLiteral("extension_install_section"));
  const QString installed = item_.currentVersion.trimmed();
  if (item_.installed && !installed.isEmpty()) {
    addSidebarRow(install, QStringLiteral("extension_installed"), QStringLiteral("v") + installed);
  }
  addSidebarRow(install, QStringLiteral("extension_version"), extension_details::versionText(item_));
  addSidebarRow(install, QStringLiteral("extension_last_updated"), extension_details::lastUpdatedText(item_, now));
  addSidebarRow(install, QStringLiteral("extension_size"), extension_details::sizeText(item_));

  QVBoxLayout* market = sidebarSection(column, QStringLiteral("extension_market_section"));
  addSidebarRow(market, QStringLiteral("extension_published"), extension_details::publishedText(item_, now));
  addSidebarRow(market, QStringLiteral("extension_last_published"), extension_details::lastPublishedText(item_, now));

  QVBoxLayout* categories = sidebarSection(column, QStringLiteral("extension_category_section"));
  auto* pills = new QWidget;
  auto* flow = new MarketFlowLayout(pills, 6, 6);
  for (const QString& name : item_.categoryNames()) flow->addWidget(new MarketCategoryPill(name));
  categories->addWidget(pills);
  column->addStretch(1);
  return sidebar;
}

void ExtensionDetailsPage::rebuildActions() {
  QLayout* actions = actionsBox_->layout();
  while (QLayoutItem* entry = actions->takeAt(0)) {
    if (QWidget* widget = entry->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete entry;
  }
  install_ = upgrade_ = score_ = uninstall_ = nullptr;
  const bool busy = controller_.state().isActionLoading.current();
  const bool scoring = controller_.state().isScoreSubmitting.current();
  if (!item_.installed) {
    install_ = new ButtonWidget(ButtonWidget::primary(
        QStringLiteral("extension_install_action"), {.onTap = [this] { spawn(controller_.installSelectedExtension()); },
                                                     .height = 32,
                                                     .isEnabled = !scoring,
                                                     .loading = busy}));
    actions->addWidget(install_);
    return;
  }
  if (item_.hasUpdate()) {
    upgrade_ = new ButtonWidget(ButtonWidget::primary(
        QStringLiteral("extension_upgrade_action"), {.onTap = [this] { spawn(controller_.upgradeSelectedExtension()); },
                                                     .height = 32,
                                                     .isEnabled = !scoring,
                                                     .loading = busy}));
    actions->addWidget(upgrade_);
  }
  score_ = new ButtonWidget(ButtonWidget::secondary(QStringLiteral("extension_score_action"),
                                                    [this] { spawn(showScoreDialog()); },
                                                    {.height = 32, .isEnabled = !busy, .loading = scoring}));
  actions->addWidget(score_);
  uninstall_ = new ButtonWidget(ButtonWidget::secondary(QStringLiteral("extension_uninstall_action"),
                                                        [this] { spawn(controller_.uninstallSelectedExtension()); },
                                                        {.height = 32, .isEnabled = !scoring, .loading = busy}));
  actions->addWidget(uninstall_);
}

void ExtensionDetailsPage::selectTab(Tab tab) {
  const bool changed = tab != tab_;
  tab_ = tab;
  detailsTab_->setSelected(tab == Tab::details);
  changelogTab_->setSelected(tab == Tab::changelog);
  if (changed) rebuildTab();
}

QList<MarketMarkdownView*> ExtensionDetailsPage::markdownViews() const {
  return tabContent_ ? tabContent_->findChildren<MarketMarkdownView*>() : QList<MarketMarkdownView*>{};
}

void ExtensionDetailsPage::rebuildTab() {
  if (tabContent_) {
    tabColumn_->removeWidget(tabContent_);
    tabContent_->hide();
    tabContent_->deleteLater();
  }
  tabEmpty_ = nullptr;
  tabContent_ = new QWidget;
  QVBoxLayout* column = vcolumn(tabContent_, 0);
  tabColumn_->addWidget(tabContent_);
  const auto markdownOrEmpty = [&](const QString& text, const QString& emptyKey) {
    if (text.isEmpty()) {
      tabEmpty_ = greyKey(emptyKey);
      column->addWidget(tabEmpty_);
    } else {
      column->addWidget(new MarketMarkdownView(text));
    }
  };
  if (tab_ == Tab::details) {
    markdownOrEmpty(extension_details::descriptionText(item_), QStringLiteral("extension_empty_details"));
    return;
  }
  if (item_.changeLogs.isEmpty()) {
    markdownOrEmpty(item_.releaseNotes().trimmed(), QStringLiteral("extension_empty_changelog"));
    return;
  }
  const QDateTime now = marketNow();
  for (qsizetype i = 0; i < item_.changeLogs.size(); ++i) {
    const MarketExtensionChangeLog& entry = item_.changeLogs.at(i);
    const QString version = entry.version.trimmed();
    const QString date = formatChangelogDate(entry.createdAt, now);
    const QString text = entry.detailed.trimmed();
    const bool heading = !version.isEmpty() || !date.isEmpty();
    if (heading) {
      QHBoxLayout* line = hrow(10);
      if (!version.isEmpty())
        line->addWidget(detail::marketPlainText(QStringLiteral("v") + version, KitColorRole::strongText, 16, 700));
      if (!date.isEmpty())
        line->addWidget(detail::marketPlainText(date, KitColorRole::secondaryText, 11), 0, Qt::AlignVCenter);
      line->addStretch(1);
      column->addLayout(line);
    }
    if (!text.isEmpty()) {
      if (heading) column->addSpacing(10);
      column->addWidget(new MarketMarkdownView(text));
    }
    if (i + 1 < item_.changeLogs.size()) {
      column->addSpacing(18);
      column->addWidget(new MarketLine(nullptr, Qt::Horizontal));
      column->addSpacing(18);
    }
  }
}

void ExtensionDetailsPage::rebuildComments() {
  clearColumn(commentsColumn_);
  comments_.clear();
  commentsEmpty_ = nullptr;
  commentsLoading_ = nullptr;
  const MarketState& state = controller_.state();
  const bool loading = state.isCommentsLoading.current();
  if (loading) {
    commentsLoading_ = new LoadingBar();
    commentsColumn_->addWidget(commentsLoading_);
  }
  if (state.comments.empty()) {
    if (!loading) {
      commentsEmpty_ = greyKey(QStringLiteral("extension_no_comments"));
      commentsColumn_->addWidget(commentsEmpty_);
    }
    return;
  }
  for (const MarketExtensionComment& comment : state.comments.items()) {
    auto* card = new ExtensionCommentCard(comment, 0);
    commentsColumn_->addWidget(card);
    comments_ << card;
  }
}

void ExtensionDetailsPage::handleScroll(int offset) {
  const bool shown = offset >= kTitleScrollOffset;
  if (shown == titleShown_) return;
  titleShown_ = shown;
  topTitle_->setVisible(shown);
}

QCoro::Task<void> ExtensionDetailsPage::showScoreDialog() {
  if (!isVisible()) co_return;
  // The market reloads after a rating; the page stays and shows the newer
  // record (setItem), so it is still here to say so.
  QPointer<ExtensionDetailsPage> self(this);
  auto rating = ExtensionScoreDialog::show(this, ExtensionScoreDialog::actionsOf(controller_), item_);
  const bool saved = co_await std::move(rating);
  if (!saved || !self || !self->isVisible()) co_return;
  auto telling = AppAlertDialog::show(self.data(), kw::tr(QStringLiteral("extension_score_success_message")),
                                      AppAlertType::success,
                                      {.title = kw::tr(QStringLiteral("extension_score_success_title"))});
  co_await std::move(telling);
}

}  // namespace kw
