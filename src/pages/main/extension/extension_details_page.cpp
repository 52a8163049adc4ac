#include "pages/main/extension/extension_details_page.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "kit/style/kit_color.h"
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
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimeZone>
#include <QtMath>

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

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

// The scrolled body of the page and the tab's content in it. Its hint is
// its layout's: the default one also lays every comment and text out at the
// width of the hint, which the body never gets (the scroll area fits it to
// its viewport and asks the height for that width).
class DetailsBody : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QWidget::sizeHint(); }
};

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

namespace {

// Now in the zone it is read in, held: a local time looks the system's
// zone up again for every date it is compared with.
QDateTime marketNowInItsZone() {
  const QDateTime now = marketNow();
  return now.toTimeZone(now.timeZone());
}

constexpr int kCardSpacing = 6;     // between heading, body and replies
constexpr int kHeadingSpacing = 6;  // between the heading's parts
constexpr int kReplyIndent = 12;    // from the line to the replies
constexpr int kReplySpacing = 8;
constexpr double kStarSize = 13;
constexpr double kBodyLineHeight = 1.5;

// A plain text broken into the lines drawn at a width, as the text control
// breaks it: at "\n" and at the width, a line too wide ending in "…".
struct CardText {
  QStringList lines;
  int height = 0;
};

}  // namespace

// A plain text in one font, broken into lines for every width asked. A
// layout shapes the text again each time it breaks it, so the breaking
// without a width is done once and only when needed: a text that breaks at
// no width but its own line ends lies the same at every width it fits.
struct ExtensionCommentCard::ShapedText {
  // Where each line starts, its length and its natural width.
  using Lines = std::vector<std::tuple<int, int, double>>;

  ShapedText(const QString& text, double size, int weight, std::optional<double> lineHeight, bool repeated = false)
      : font(kitFont(size, weight)), metrics(font), size_(size), weight_(weight), repeated_(repeated) {
    shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    lineBox = lineHeight ? std::max(1.0, size * *lineHeight) : metrics.height();
    baseline = (lineBox - metrics.height()) / 2 + metrics.ascent();
    layout.setText(shown);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
  }

  // The widest line laid out without a width.
  double widest() {
    unbroken();
    return widest_;
  }

  CardText at(double width) {
    CardText out;
    if (shown.isEmpty()) return out;
    const double available = std::max(0.0, width);
    // Broken at the width when the text is wider than it, else as without
    // a width.
    Lines lines;
    if (unbroken_) {
      lines = widest_ + 1 > available ? breakAt(available) : *unbroken_;
    } else {
      lines = breakAt(available);
      if (!brokeWithin(lines)) {
        keepUnbroken(lines);
      } else if (unbrokenAtLeast(lines) + 1 <= available && widest() + 1 <= available) {
        lines = *unbroken_;
      }
    }
    for (const auto& [start, length, natural] : lines) {
      QString line = shown.mid(start, length);
      if (line.endsWith(QChar::LineSeparator)) line.chop(1);
      if (natural > available) line = metrics.elidedText(line, Qt::ElideRight, available);
      out.lines << line;
    }
    out.height = qCeil(lineBox * static_cast<double>(out.lines.size()) - 1e-6);
    return out;
  }

  QString shown;
  QFont font;
  QFontMetricsF metrics;
  double lineBox = 0;
  double baseline = 0;  // within one line box

 private:
  // Wide enough for any line laid out without a width.
  static constexpr double kUnbroken = 1e7;

  // The few small texts every heading repeats (scores, dates) are broken
  // once for all cards: a page lists many comments with the same ones. The
  // font is the kit's at the text's size and weight.
  static QHash<QString, Lines>& repeatedLines() {
    static QHash<QString, Lines> lines;
    return lines;
  }

  Lines breakAt(double width) {
    QString key;
    if (repeated_) {
      key = QStringLiteral("%1|%2|%3|").arg(size_).arg(weight_).arg(width, 0, 'g', 17) + shown;
      const auto found = repeatedLines().constFind(key);
      if (found != repeatedLines().cend()) return *found;
    }
    Lines out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      out.emplace_back(line.textStart(), line.textLength(), line.naturalTextWidth());
    }
    layout.endLayout();
    if (repeated_) {
      if (repeatedLines().size() >= 256) repeatedLines().clear();
      repeatedLines().insert(key, out);
    }
    return out;
  }

  // Whether a line ends anywhere but at a line end of the text.
  bool brokeWithin(const Lines& lines) const {
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      const auto& [start, length, natural] = lines[i];
      if (length == 0 || shown.at(start + length - 1) != QChar::LineSeparator) return true;
    }
    return false;
  }

  // A line laid out without a width is at least as wide as the lines it
  // was broken into at a width, the spaces at the breaks left out.
  double unbrokenAtLeast(const Lines& lines) const {
    double widest = 0;
    double line = 0;
    for (const auto& [start, length, natural] : lines) {
      line += natural;
      widest = std::max(widest, line);
      if (length > 0 && shown.at(start + length - 1) == QChar::LineSeparator) line = 0;
    }
    return widest;
  }

  void unbroken() {
    if (!unbroken_) keepUnbroken(breakAt(kUnbroken));
  }

  void keepUnbroken(Lines lines) {
    widest_ = 0;
    for (const auto& [start, length, width] : lines) widest_ = std::max(widest_, width);
    unbroken_ = std::move(lines);
  }

  double size_;
  int weight_;
  bool repeated_;
  std::optional<Lines> unbroken_;
  double widest_ = 0;
  QTextLayout layout;
};

namespace {

// The width a text takes unbroken, rounded up as the layouts round it.
template <class Shaped>
int naturalWidth(Shaped& text) {
  return qCeil(text.widest() - 1e-6);
}

// Drawn from the top of its box and cut at it, as the text control draws.
template <class Shaped>
void drawCardText(QPainter& painter, const Shaped& shaped, const CardText& text, const QRect& box,
                  const QColor& colour) {
  if (text.lines.isEmpty()) return;
  const QPointF origin = box.topLeft();
  painter.save();
  painter.setClipRect(box);
  painter.setFont(shaped.font);
  painter.setPen(colour);
  for (qsizetype i = 0; i < text.lines.size(); ++i) {
    painter.drawText(QPointF(origin.x(), origin.y() + shaped.lineBox * static_cast<double>(i) + shaped.baseline),
                     text.lines[i]);
  }
  painter.restore();
}

}  // namespace

struct ExtensionCommentCard::Layout {
  int width = -1;
  int height = 0;
  int inner = 0;
  int headingHeight = 0;
  QRect verified;
  QRect author;
  CardText authorText;
  QPoint stars;
  QRect score;
  CardText scoreText;
  QRect date;
  CardText dateText;
  QRect body;
  CardText bodyText;
  QRect line;                    // beside the replies
  std::vector<QRect> replies;
};

ExtensionCommentCard::ExtensionCommentCard(const MarketExtensionComment& comment, int depth, QWidget* parent)
    : ExtensionCommentCard(comment, depth, marketNowInItsZone(), parent) {}

ExtensionCommentCard::ExtensionCommentCard(const MarketExtensionComment& comment, int depth, const QDateTime& now,
                                           QWidget* parent)
    : KitWidget(parent), depth_(depth) {
  setHeightForWidth(true);
  if (comment.certified) {
    verified_ = IconWidget::svg(QStringLiteral("assets/svg/market_verified.svg"), {.size = 12}, this);
  }
  author_ = comment.displayAuthorName();
  if (comment.score > 0) {
    rating_ = comment.score;
    score_ = QString::number(comment.score, 'f', 1);
  }
  const QString created = comment.createdAt.trimmed().isEmpty() ? comment.updatedAt : comment.createdAt;
  const QString date = formatRelativeMarketDate(created, now);
  if (date != QStringLiteral("-")) date_ = date;
  if (!comment.details.trimmed().isEmpty()) body_ = comment.details;
  for (const MarketExtensionComment& reply : comment.replies) {
    replies_ << new ExtensionCommentCard(reply, depth + 1, now, this);
  }
}

ExtensionCommentCard::~ExtensionCommentCard() = default;

QString ExtensionCommentCard::bodyText() const {
  return body_.isEmpty() ? kw::tr(QStringLiteral("extension_empty_comment")) : body_;
}

struct ExtensionCommentCard::Shaped {
  ShapedText author;
  ShapedText score;
  ShapedText date;
  ShapedText body;
};

ExtensionCommentCard::Shaped& ExtensionCommentCard::shapedTexts() const {
  if (!shaped_) {
    shaped_.reset(new Shaped{.author = ShapedText(author_, 12, 600, std::nullopt),
                             .score = ShapedText(score_, 11, 400, std::nullopt, true),
                             .date = ShapedText(date_, 11, 400, std::nullopt, true),
                             .body = ShapedText(bodyText(), 12, 400, kBodyLineHeight)});
  }
  return *shaped_;
}

const ExtensionCommentCard::Layout& ExtensionCommentCard::layoutFor(int width) const {
  if (layout_ && layout_->width == width) return *layout_;
  auto out = std::make_unique<Layout>();
  out->width = width;
  const int inner = depth_ == 0 ? 12 : 10;
  out->inner = inner;
  const int content = std::max(0, width - 2 * inner);

  // The heading: the mark, the author taking the room left, the stars with
  // the score and the date; the fixed-size parts centred on the row.
  const int markSize = kitPixels(12);
  const int starsWidth = kitPixels(5 * kStarSize);
  const int starsHeight = kitPixels(kStarSize);
  const int scoreWidth = score_.isEmpty() ? 0 : naturalWidth(shapedTexts().score);
  const int dateWidth = date_.isEmpty() ? 0 : naturalWidth(shapedTexts().date);
  int parts = 1;
  int fixed = 0;
  if (verified_) ++parts, fixed += markSize;
  if (!score_.isEmpty()) parts += 2, fixed += starsWidth + scoreWidth;
  if (!date_.isEmpty()) ++parts, fixed += dateWidth;
  const int authorWidth = std::max(0, content - fixed - kHeadingSpacing * (parts - 1));
  Shaped& shaped = shapedTexts();
  out->authorText = shaped.author.at(authorWidth);
  if (!score_.isEmpty()) out->scoreText = shaped.score.at(scoreWidth);
  if (!date_.isEmpty()) out->dateText = shaped.date.at(dateWidth);
  int row = out->authorText.height;
  if (verified_) row = std::max(row, markSize);
  if (!score_.isEmpty()) row = std::max({row, starsHeight, out->scoreText.height});
  if (!date_.isEmpty()) row = std::max(row, out->dateText.height);
  out->headingHeight = row;
  int x = inner;
  const int top = inner;
  if (verified_) {
    out->verified = QRect(x, top + (row - markSize) / 2, markSize, markSize);
    x += markSize + kHeadingSpacing;
  }
  out->author = QRect(x, top, authorWidth, row);
  x += authorWidth + kHeadingSpacing;
  if (!score_.isEmpty()) {
    out->stars = QPoint(x, top + (row - starsHeight) / 2);
    x += starsWidth + kHeadingSpacing;
    out->score = QRect(x, top, scoreWidth, row);
    x += scoreWidth + kHeadingSpacing;
  }
  if (!date_.isEmpty()) out->date = QRect(x, top, dateWidth, row);

  int y = top + row + kCardSpacing;
  out->bodyText = shaped.body.at(content);
  out->body = QRect(inner, y, content, out->bodyText.height);
  y += out->bodyText.height;

  if (!replies_.isEmpty()) {
    y += kCardSpacing;
    const int replyX = inner + 1 + kReplyIndent;
    const int replyWidth = std::max(0, content - 1 - kReplyIndent);
    int replyY = y;
    for (qsizetype i = 0; i < replies_.size(); ++i) {
      if (i > 0) replyY += kReplySpacing;
      const int height = replies_[i]->resizeGetHeight(replyWidth);
      out->replies.emplace_back(replyX, replyY, replyWidth, height);
      replyY += height;
    }
    out->line = QRect(inner, y, 1, replyY - y);
    y = replyY;
  }
  out->height = y + inner;
  layout_ = std::move(out);
  return *layout_;
}

int ExtensionCommentCard::resizeGetHeight(int width) const {
  // Layouts ask the same few widths again and again (the hint's, the
  // column's); the full layout is kept for the width the card has.
  for (const auto& [asked, height] : heights_) {
    if (asked == width) return height;
  }
  if (layout_ && layout_->width == width) return layout_->height;
  std::unique_ptr<Layout> kept = std::move(layout_);
  const int height = layoutFor(width).height;
  if (heights_.size() >= 4) heights_.erase(heights_.begin());
  heights_.push_back({width, height});
  if (kept && kept->width == this->width()) layout_ = std::move(kept);
  return height;
}

QSize ExtensionCommentCard::sizeHint() const {
  // Its height comes from heightForWidth; the hint is the height last laid
  // out, so asking it lays nothing out at a width the card never gets.
  const int height = layout_ ? layout_->height : heights_.empty() ? 0 : heights_.back().second;
  return {2 * (depth_ == 0 ? 12 : 10) + 200, height};
}

QSize ExtensionCommentCard::minimumSizeHint() const { return {2 * (depth_ == 0 ? 12 : 10), 0}; }

void ExtensionCommentCard::resizeEvent(QResizeEvent*) {
  const Layout& layout = layoutFor(width());
  if (verified_) verified_->setGeometry(layout.verified);
  for (qsizetype i = 0; i < replies_.size(); ++i) replies_[i]->setGeometry(layout.replies[size_t(i)]);
}

void ExtensionCommentCard::kitChanged(KitChange change) {
  if (change == KitChange::locale) {
    layout_.reset();
    heights_.clear();
    shaped_.reset();
  }
}

void ExtensionCommentCard::paintEvent(QPaintEvent*) {
  const Layout& layout = layoutFor(width());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QColor ground = color(KitColorRole::raised);
  painter.setBrush(depth_ == 0 ? ground : color(KitColorRole::pageBackground));
  painter.drawRoundedRect(QRectF(rect()), 8, 8);

  painter.setRenderHint(QPainter::TextAntialiasing);
  const QColor secondary = color(KitColorRole::secondaryText);
  Shaped& shaped = shapedTexts();
  drawCardText(painter, shaped.author, layout.authorText, layout.author, color(KitColorRole::strongText));
  if (!score_.isEmpty()) {
    MarketRatingStars::paint(painter, layout.stars, rating_, kStarSize);
    drawCardText(painter, shaped.score, layout.scoreText, layout.score, secondary);
  }
  if (!date_.isEmpty()) drawCardText(painter, shaped.date, layout.dateText, layout.date, secondary);
  drawCardText(painter, shaped.body, layout.bodyText, layout.body,
               body_.isEmpty() ? secondary : color(KitColorRole::bodyText));
  if (!replies_.isEmpty()) painter.fillRect(layout.line, ground);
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
  painter.setPen(selected_ ? color(KitColorRole::strongText) : color(KitColorRole::secondaryText));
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

  auto* body = new DetailsBody;
  QVBoxLayout* bodyColumn = vcolumn(body, 22, {20, 8, 20, 24});
  // The scroll area takes the body empty: taking it filled, it would
  // measure all of it at the width of a page not yet placed.
  scroll_ = newMarketScrollArea(body, this);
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
  tabContent_ = new DetailsBody;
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
  const QDateTime now = marketNowInItsZone();
  for (const MarketExtensionComment& comment : state.comments.items()) {
    auto* card = new ExtensionCommentCard(comment, 0, now);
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
