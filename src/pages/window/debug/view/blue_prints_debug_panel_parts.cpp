/*
 * Supplies the shared building blocks of the debug panels: small text helpers, coloured badges, a
 * selectable text box, a virtual row list and a log list built on it. The badge and row drawing is
 * split into measuring and painting functions that must use the same fonts, padding and flags, or
 * text is cut off or misplaced. The row list holds no content, only a count and the owner's
 * callbacks, and asks for heights and painting row by row. Widgets whose height depends on their
 * width report it through resizeGetHeight() and call relayout() when their content changes.
 */
#include "pages/window/debug/view/blue_prints_debug_panel_parts.h"

#include "foundation/json_writer.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/backtest/view/back_test_cards.h"

#include <QAbstractListModel>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

namespace colors = debug_panel_colors;

// fromRgba() keeps the alpha byte, which the plain QColor constructor for a QRgb would ignore.
QColor rgb(QRgb value) { return QColor::fromRgba(value); }

// Replaces the colour's own alpha, rather than multiplying it, with a value from 0 to 1.
QColor withAlpha(QRgb value, double alpha) {
  QColor c = rgb(value);
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

// Used by both Badge::measure() and Badge::paint(), so a label fits the box measured for it.
QFont badgeFont() { return kitFont(detail::Badge::kFontSize, 600); }

QFont monospaceFont() {
  QFont font(QStringLiteral("monospace"));
  // The hint lets Qt pick another fixed-width font where no family has this name.
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(static_cast<int>(detail::JsonBlock::kFontSize));
  return font;
}

}  // namespace

namespace detail {

QString debugTruthText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString debugNameWithId(const runtime::BlueprintRuntimeNodeTrace& trace) {
  return trace.nodeName + QStringLiteral(" (") + trace.nodeId + u')';
}

TextWidget* newDebugText(const QString& text, QRgb color, double size, int weight, bool literal) {
  return new TextWidget({.text = text, .literal = literal, .color = KitColor::fixed(rgb(color)), .size = size,
                         .weight = weight});
}

// Fixes only the thin side at one pixel; the layout stretches the other.
QWidget* newDebugDivider(Qt::Orientation orientation) {
  auto* divider = new QWidget();
  if (orientation == Qt::Vertical) {
    divider->setFixedWidth(1);
  } else {
    divider->setFixedHeight(1);
  }
  // A plain QWidget paints its palette's Window colour only with this flag on; without it the line
  // would be invisible.
  divider->setAutoFillBackground(true);
  QPalette line = divider->palette();
  line.setColor(QPalette::Window, rgb(colors::kLine));
  divider->setPalette(line);
  return divider;
}

QString prettyJson(const Value& value) {
  // The system's writer has a form for every kind of value (NaN, run
  // objects and the like as null, secrets as "***"), so it always answers.
  return json::writeText(value, {.indent = 2});
}

// Ignores case and surrounding spaces, so " warn " becomes "WARN" and gives amber. An empty or
// unknown level falls through to grey.
QRgb LogListPanel::resolveLevelColor(const QString& level) {
  const QString normalized = level.trimmed().toUpper();
  if (normalized == QLatin1String("ERROR")) return colors::kRed;
  if (normalized == QLatin1String("WARN") || normalized == QLatin1String("WARNING")) return colors::kAmber;
  if (normalized == QLatin1String("INFO")) return colors::kGreen;
  return colors::kGrey;
}

// ---- Badge ---------------------------------------------------------------------------

Badge::Badge(Options options, QWidget* parent) : KitWidget(parent), options_(std::move(options)) {
  // The badge is never stretched or squeezed, so it keeps the size measured for its label.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Badge::setOptions(Options options) {
  // A new layout is asked for only when assign() reports a change, so setting equal options again
  // costs little.
  if (assign(options_, std::move(options))) relayout();
}

// Rounds the text size up before adding the padding on both sides, so a label 30.2 wide gets 31
// plus twice kPadX.
QSizeF Badge::measure(const QString& label) {
  const QFontMetricsF metrics(badgeFont());
  return {std::ceil(metrics.horizontalAdvance(label)) + 2 * kPadX, std::ceil(metrics.height()) + 2 * kPadY};
}

// Needs no widget, so BadgeWrap and the node cards can draw many badges with one painter. The save
// and restore leave the caller's pen, brush and font as they were.
void Badge::paint(QPainter& p, const QRectF& box, const QString& label, QRgb color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = box.adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(withAlpha(color, 0.5), 1));
  p.setBrush(withAlpha(color, 0.18));
  p.drawRoundedRect(frame, 4, 4);
  p.setFont(badgeFont());
  p.setPen(rgb(color));
  p.drawText(box.adjusted(kPadX, 0, -kPadX, 0), Qt::AlignCenter | Qt::TextSingleLine, label);
  p.restore();
}

QSize Badge::sizeHint() const { return measure(options_.label).toSize(); }

void Badge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, rect(), options_.label, options_.color);
}

// ---- Badge wrap ------------------------------------------------------------------------

BadgeWrap::BadgeWrap(std::vector<Badge::Options> badges, QWidget* parent)
    : KitWidget(parent), badges_(std::move(badges)) {
  setHeightForWidth(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void BadgeWrap::setBadges(std::vector<Badge::Options> badges) {
  if (assign(badges_, std::move(badges))) relayout();
}

// Places the badges left to right and starts a new line when the next would pass the width. At
// width 100, two badges 60 wide do not fit together, so the second goes to x 0, one badge height
// plus kGap lower. Returns one box per badge in the same order, which paintEvent() relies on.
std::vector<QRectF> BadgeWrap::layoutAt(double width) const {
  std::vector<QRectF> boxes;
  double x = 0;
  double y = 0;
  for (const Badge::Options& badge : badges_) {
    const QSizeF size = Badge::measure(badge.label);
    // The test for x > 0 keeps a badge wider than the whole row at the start of its line instead
    // of leaving an empty line above it.
    if (x > 0 && x + size.width() > width) {
      x = 0;
      y += size.height() + kGap;
    }
    boxes.emplace_back(QPointF(x, y), size);
    x += size.width() + kGap;
  }
  return boxes;
}

// Uses the same layout as painting, so the height fits the lines drawn at this width. Without
// badges the bottom stays 0.
int BadgeWrap::resizeGetHeight(int width) const {
  double bottom = 0;
  for (const QRectF& box : layoutAt(width)) bottom = std::max(bottom, box.bottom());
  return kitPixels(bottom);
}

// Lays the badges out with practically unlimited width to find how wide a single line is, then
// asks for the height at that width.
QSize BadgeWrap::sizeHint() const {
  double right = 0;
  for (const QRectF& box : layoutAt(kMaxKitExtent)) right = std::max(right, box.right());
  return {kitPixels(right), resizeGetHeight(kitPixels(right))};
}

void BadgeWrap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const std::vector<QRectF> boxes = layoutAt(width());
  for (size_t i = 0; i < boxes.size(); ++i) Badge::paint(p, boxes[i], badges_[i].label, badges_[i].color);
}

// ---- JSON block --------------------------------------------------------------------------

JsonBlock::JsonBlock(const QString& text, QWidget* parent) : KitWidget(parent) {
  // The block grows with its wrapped text instead of scrolling, which is why both scroll bars are
  // off below.
  setHeightForWidth(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  view_ = new QTextEdit(this);
  view_->setReadOnly(true);
  view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  view_->setFrameShape(QFrame::NoFrame);
  view_->setUndoRedoEnabled(false);
  view_->setAcceptRichText(false);
  view_->setLineWrapMode(QTextEdit::WidgetWidth);
  // Breaks inside a word when needed; a long string without spaces would otherwise run past the
  // edge with no scroll bar to reach it.
  view_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The space around the text comes from kPadding alone, so resizeGetHeight() has no second margin
  // to count.
  view_->document()->setDocumentMargin(0);
  view_->setFont(monospaceFont());
  view_->document()->setDefaultFont(monospaceFont());
  QPalette palette = view_->palette();
  // The view is see-through so that the box drawn by paintEvent() shows behind the text.
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, rgb(colors::kWhite));
  palette.setColor(QPalette::Highlight, rgb(colors::kAccent).darker(140));
  palette.setColor(QPalette::HighlightedText, rgb(colors::kWhite));
  view_->setPalette(palette);
  view_->viewport()->setAutoFillBackground(false);
  setText(text);
}

void JsonBlock::setText(const QString& text) {
  // An empty string equals a null one in Qt, so without the null test a first empty text would be
  // skipped and never get its line height and layout.
  if (text == text_ && !text_.isNull()) return;
  text_ = text;
  view_->setPlainText(text_);
  // Line height belongs to the text blocks, which setPlainText() has just built anew, so it must
  // be applied after every change and before the new height is measured.
  applyLineHeight();
  relayout();
}

// Reads the text back from the view, where Qt turns no-break spaces into ordinary ones, so it can
// differ from the string that was set.
QString JsonBlock::text() const { return view_->toPlainText(); }

// Sets every line to 145 percent of its natural height. Merging changes only this property of the
// blocks.
void JsonBlock::applyLineHeight() {
  QTextCursor cursor(view_->document());
  cursor.select(QTextCursor::Document);
  QTextBlockFormat lines;
  lines.setLineHeight(145, QTextBlockFormat::ProportionalHeight);
  cursor.mergeBlockFormat(lines);
}

// Wraps the view's own document to the width inside the padding and returns its height with the
// padding added back. Although const, the call changes the wrap width of the document on screen.
int JsonBlock::resizeGetHeight(int width) const {
  QTextDocument* document = view_->document();
  // The minimum of 1 matters because Qt takes a text width of -1 as no wrapping, which would give
  // far too small a height.
  document->setTextWidth(std::max(1.0, width - 2 * kPadding));
  return kitPixels(document->size().height() + 2 * kPadding);
}

QSize JsonBlock::sizeHint() const { return {240, resizeGetHeight(240)}; }

void JsonBlock::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  const int pad = static_cast<int>(kPadding);
  // This inset must match the padding counted in resizeGetHeight(), or the last line would be cut
  // off.
  view_->setGeometry(rect().adjusted(pad, pad, -pad, -pad));
}

void JsonBlock::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(rgb(colors::kLine), 1));
  p.setBrush(rgb(colors::kBox));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

// ---- Lazy row list -------------------------------------------------------------------------

class LazyRowList::Model : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // A flat list has rows only under the invalid root index; a real row has no children.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count_; }
  // No content passes through the model, as the delegate draws each row through the owner's
  // callback.
  QVariant data(const QModelIndex&, int) const override { return {}; }
  // The count changes between the begin and end calls, as Qt requires, so the view drops its old
  // indexes and lays the rows out again.
  void reset(int count) {
    beginResetModel();
    count_ = count;
    endResetModel();
  }
  int count() const { return count_; }

 private:
  int count_ = 0;
};

// Passes Qt's size and paint requests on to the owner's callbacks, using the viewport width for
// heights that depend on wrapping.
class LazyRowList::Delegate : public QStyledItemDelegate {
 public:
  Delegate(LazyRowList& list) : QStyledItemDelegate(&list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const int width = list_.viewport()->width();
    return {width, list_.rows_.height ? list_.rows_.height(index.row(), width) : 0};
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Skips rows beyond the current count, so the owner is not asked for a row the model no longer
    // has.
    if (!list_.rows_.paint || index.row() >= list_.model_->count()) return;
    p->save();
    list_.rows_.paint(*p, option.rect, index.row());
    p->restore();
  }

 private:
  LazyRowList& list_;
};

LazyRowList::LazyRowList(Rows rows, QWidget* parent) : QListView(parent), rows_(std::move(rows)) {
  model_ = new Model(this);
  setModel(model_);
  setItemDelegate(new Delegate(*this));
  // With this on, Qt measures one row and uses its size for all, so it may be set only when every
  // row really has the same height.
  setUniformItemSizes(rows_.uniformHeight);
  // Lays the rows out again on a resize, which wrapped rows need because their height follows the
  // width.
  setResizeMode(QListView::Adjust);
  setLayoutMode(QListView::SinglePass);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::ClickFocus);
  setMouseTracking(false);
  setStyleSheet(QStringLiteral("QListView { background: transparent; outline: none; }"));
  styleKitScrollBar(verticalScrollBar(), rgb(colors::kLine), {});
  connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    const KitAction<int> tapped = onRowTapped_;  // the owner may rebuild from inside it
    tapped(index.row());
  });
}

LazyRowList::~LazyRowList() = default;

// Takes negative counts as 0. With uniform rows and an unchanged count the positions still hold
// and a repaint is enough; with varying heights the model is reset even for the same count, since
// the new content may need other heights.
void LazyRowList::setRowCount(int count) {
  count = std::max(0, count);
  if (rows_.uniformHeight && count == model_->count()) {
    viewport()->update();
    return;
  }
  model_->reset(count);
}

int LazyRowList::rowCount() const { return model_->count(); }

// The rectangle is in viewport coordinates, and empty for a row that does not exist.
QRect LazyRowList::rowRect(int row) const { return visualRect(model_->index(row, 0)); }

// Returns the first visible row and one past the last. With rows 60 high and a viewport of 150 at
// the top, the lowest point is in row 2, giving {0, 3}. If the rows end above the bottom edge,
// nothing is found there and the count is the end.
std::pair<int, int> LazyRowList::rowsInView() const {
  if (model_->count() == 0) return {0, 0};
  const QModelIndex first = indexAt(QPoint(1, 1));
  if (!first.isValid()) return {0, 0};
  const QModelIndex last = indexAt(QPoint(1, viewport()->height() - 1));
  return {first.row(), last.isValid() ? last.row() + 1 : model_->count()};
}

// ---- Log list ---------------------------------------------------------------------------------

namespace {

QFont logTimeFont() { return kitFont(11, 400); }
QFont logLevelFont() { return kitFont(11, 700); }
QFont logMessageFont() { return kitFont(12, 400); }
// Shared by rowHeight() and paintRow(), so the message wraps when drawn just as it did when
// measured.
constexpr int kMessageFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

}  // namespace

LogListPanel::LogListPanel(Options options, QWidget* parent) : KitWidget(parent), options_(std::move(options)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 0);
  layout->setSpacing(8);
  title_ = new TextWidget({.text = options_.title,
                           .color = KitColor::fixed(rgb(colors::kWhite)),
                           .size = 12,
                           .weight = 600,
                           .maxLines = 1,
                           .softWrap = false,
                           .overflow = TextOverflow::ellipsis});
  layout->addWidget(title_);
  layout->addWidget(newDebugDivider(Qt::Horizontal));
  empty_ = emptyPanelBody(options_.emptyText);
  layout->addWidget(empty_, 1);
  // The height callback measures each message, so uniformHeight is not set here. Both callbacks
  // read options_, which therefore has to be current before the row count is set.
  list_ = new LazyRowList({.height = [this](int row, int width) { return rowHeight(row, width); },
                                   .paint = [this](QPainter& p, const QRect& box, int row) { paintRow(p, box, row); }});
  layout->addWidget(list_, 1);
  empty_->setVisible(options_.rows.empty());
  list_->setVisible(!options_.rows.empty());
  list_->setRowCount(static_cast<int>(options_.rows.size()));
}

void LogListPanel::setOptions(Options options) {
  // assign() overwrites options_, so the old values are kept to see which texts changed.
  const Options previous = options_;
  if (!assign(options_, std::move(options))) return;
  if (previous.title != options_.title) static_cast<TextWidget*>(title_)->setSourceText(options_.title);
  if (previous.emptyText != options_.emptyText) {
    auto* next = emptyPanelBody(options_.emptyText);
    static_cast<QVBoxLayout*>(layout())->replaceWidget(empty_, next);
    delete empty_;
    empty_ = next;
  }
  // Runs after a possible swap of the empty body, so that a new one also gets the right
  // visibility.
  empty_->setVisible(options_.rows.empty());
  list_->setVisible(!options_.rows.empty());
  list_->setRowCount(static_cast<int>(options_.rows.size()));
}

// Takes the taller of the wrapped message and a single line of the three fonts, so an empty
// message still gets a full row. The gap to the next row is part of the height.
int LogListPanel::rowHeight(int row, int width) const {
  if (row < 0 || row >= static_cast<int>(options_.rows.size())) return 0;
  // Subtracts the time and level columns, both gaps and the padding. The minimum of 1 keeps the
  // width positive in a very narrow list.
  const int messageWidth = std::max(1, width - 2 * kRowPadding - kTimeWidth - kLevelWidth - 2 * kColumnGap);
  const QFontMetrics metrics(logMessageFont());
  const int message =
      metrics.boundingRect(QRect(0, 0, messageWidth, 1 << 20), kMessageFlags, options_.rows[size_t(row)].message)
          .height();
  const int line = std::max({QFontMetrics(logTimeFont()).height(), QFontMetrics(logLevelFont()).height(),
                             metrics.height()});
  return std::max(message, line) + 2 * kRowPadding + kRowGap;
}

void LogListPanel::paintRow(QPainter& p, const QRect& box, int row) const {
  if (row < 0 || row >= static_cast<int>(options_.rows.size())) return;
  const LogRowData& data = options_.rows[size_t(row)];
  // Leaves kRowGap free at the bottom, which makes the space between the framed rows.
  const QRectF frame = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5 - kRowGap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(rgb(colors::kLine), 1));
  p.setBrush(rgb(colors::kBox));
  p.drawRoundedRect(frame, 4, 4);
  const QRect inner = box.adjusted(kRowPadding, kRowPadding, -kRowPadding, -kRowPadding - kRowGap);
  QRect cell(inner.left(), inner.top(), kTimeWidth, inner.height());
  p.setFont(logTimeFont());
  p.setPen(rgb(colors::kGrey));
  p.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, data.time);
  cell.translate(kTimeWidth + kColumnGap, 0);
  cell.setWidth(kLevelWidth);
  p.setFont(logLevelFont());
  p.setPen(rgb(resolveLevelColor(data.level)));
  // A long level is shortened to its column so that it cannot run into the message.
  p.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
             QFontMetrics(logLevelFont()).elidedText(data.level, Qt::ElideRight, kLevelWidth));
  // QRect::right() is the last pixel inside, hence the + 1 to step past it. The width comes out
  // equal to messageWidth in rowHeight(); a change to the columns must be made in both places.
  const QRect message(cell.right() + 1 + kColumnGap, inner.top(), inner.right() - cell.right() - kColumnGap,
                      inner.height());
  p.setFont(logMessageFont());
  p.setPen(rgb(colors::kWhite));
  p.drawText(message, kMessageFlags, data.message);
}

}  // namespace detail

}  // namespace kw
