#include "kit/widgets/tables/app_table.h"

#include "common/i18n/translation.h"
#include "kit/style/app_table_style.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/icons/icon_glyph.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/tables/app_table_painted_cell.h"
#include "kit/widgets/tables/app_table_sort.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

namespace kw {
namespace {

constexpr int kSeparator = 1;
// No cell shows more than this many code units, however wide it is dragged;
// longer texts are cut before their ellipsis is measured.
constexpr int kMaxCellText = 4096;
// A wheel notch scrolls three rows.
constexpr int kRowsPerNotch = 3;

constexpr IconGlyph kUnfoldMore{0xE5D7};

// The top-left corner of a box of size placed in box by alignment (centred
// vertically when the alignment names no vertical placement).
QPointF alignedIn(QSizeF size, const QRectF& box, Qt::Alignment alignment) {
  double x = box.left();
  if (alignment & Qt::AlignRight) {
    x = box.right() - size.width();
  } else if (alignment & Qt::AlignHCenter) {
    x = box.left() + (box.width() - size.width()) / 2;
  }
  double y = box.top() + (box.height() - size.height()) / 2;
  if (alignment & Qt::AlignTop) {
    y = box.top();
  } else if (alignment & Qt::AlignBottom) {
    y = box.bottom() - size.height();
  }
  return {x, y};
}

QMarginsF safePadding(const QMarginsF& p) {
  return {kitExtent(p.left()), kitExtent(p.top()), kitExtent(p.right()), kitExtent(p.bottom())};
}

// The box within a cell that its padding leaves (never of negative size).
QRectF paddedBox(const QRectF& cell, const QMarginsF& padding) {
  const QMarginsF p = safePadding(padding);
  return {cell.left() + p.left(), cell.top() + p.top(), std::max(0.0, cell.width() - p.left() - p.right()),
          std::max(0.0, cell.height() - p.top() - p.bottom())};
}

QString glyphText(IconGlyph glyph) { return QString::fromUcs4(&glyph.codepoint, 1); }

}  // namespace

// A plain cell's text, laid out once when its row enters the view.
struct AppTable::CellText {
  QStaticText text;
  QPointF offset;  // within the cell
  bool shown = false;
};

struct AppTable::RowTexts {
  std::vector<CellText> cells;
};

// A builder's widget and what the table learnt of it as it was placed: a
// cell's kind and what it takes of the pointer stay for its life, so the
// body's passes and the pointer's look-up read them here, not cast for them.
// painted is read only while widget is set.
struct AppTable::BuilderCell {
  QPointer<QWidget> widget;
  AppTablePaintedCell* painted = nullptr;  // the widget as a painted cell; null for a widget of its own
  bool takesPointer = false;               // painted, taking the pointer's input
};

struct AppTable::RowCells {
  int row = 0;
  std::vector<BuilderCell> widgets;  // per column; no widget for plain cells
};

struct AppTable::KeptCells {
  Value row;  // the row they were built or last updated for
  std::vector<BuilderCell> widgets;
  int displayRow = 0;  // where they stood
};

// What a painted cell was last drawn with and the pixels that made, per
// format of the image painted into (a window's buffer and an image the
// table is rendered into can differ), the latest first.
struct AppTablePaintedCell::KeptPixels {
  struct Drawn {
    QImage::Format format = QImage::Format_Invalid;
    QSize size;
    QPainter::RenderHints hints;
    QPen pen;
    QBrush brush;
    QFont font;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QRect shown;     // the part of the cell inside the target, in the cell
    QImage beneath;  // the target's pixels under that part before the cell was drawn
    QImage drawn;    // those pixels with the cell drawn over them
    // Drawn once in place with this state: a look that lasts past one paint
    // is kept from the next one on, one that changes on every paint costs
    // no keeping.
    bool seen = false;
    // Lets the pixels and the look they were drawn with go. The state's
    // members stay as they are, to be written over: a new look comes with
    // every push of a changing row, and default ones (a default font asks
    // the application for its font under a lock) would only be replaced.
    void forget() {
      format = QImage::Format_Invalid;
      shown = {};
      beneath = {};
      drawn = {};
      seen = false;
    }
  };
  std::array<Drawn, 2> byFormat;
};

AppTablePaintedCell::AppTablePaintedCell(Pixels pixels, Input input) : pixels_(pixels), input_(input) {}
AppTablePaintedCell::~AppTablePaintedCell() = default;
void AppTablePaintedCell::lookChanged() {
  if (!kept_) return;
  for (KeptPixels::Drawn& drawn : kept_->byFormat) drawn.forget();
}
void AppTablePaintedCell::formChanged() {
  lookChanged();
  if (placed_ == nullptr) return;
  const bool widget = showsAsWidget();
  if (widget == !placed_->isHidden()) {
    // Drawn by the body: its pixels there are the body's.
    if (!widget && placed_->parentWidget() != nullptr) placed_->parentWidget()->update(placed_->geometry());
    return;
  }
  // Shown or hidden, the widget repaints where it stands.
  placed_->setVisible(widget);
}

// The header row: titles and sort marks, painted; taps on a sortable title
// sort by it.
class AppTable::Header : public QWidget {
 public:
  explicit Header(AppTable* table) : QWidget(table), table_(table) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  // The sortable column whose title area (inside the padding, outside the
  // resize handle) holds position.
  std::optional<int> sortTargetAt(QPointF position) const {
    const auto& columns = table_->options_.columns;
    for (size_t c = 0; c < columns.size() && c < table_->widths_.size(); ++c) {
      QRectF area = paddedBox(table_->headerCellRect(static_cast<int>(c)), columns[c].padding);
      if (c + 1 < columns.size())
        area.setRight(std::min(area.right(), table_->headerCellRect(int(c)).right() - st::table.handleWidth));
      if (columns[c].sortable && area.contains(position)) return static_cast<int>(c);
    }
    return std::nullopt;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), color(st::table.headerFill));
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont titleFont = kitFont(st::table.headerTextSize, 400);
    const QFontMetricsF metrics(titleFont);
    if (titleFont != titleFont_) {
      titleFont_ = titleFont;
      titles_.clear();
    }
    QFont iconFont(kIconFontFamily);
    iconFont.setPixelSize(kitPixels(st::table.sortIconSize));
    const auto& columns = table_->options_.columns;
    titles_.resize(columns.size());
    for (size_t c = 0; c < columns.size() && c < table_->widths_.size(); ++c) {
      const AppTableColumn& column = columns[c];
      const QRectF cell = table_->headerCellRect(static_cast<int>(c));
      if (cell.right() < 0 || cell.left() > width()) continue;
      const QRectF box = paddedBox(cell, column.padding);
      const double iconSpace = column.sortable ? st::table.sortIconGap + st::table.sortIconSize : 0;
      const double room = std::max(0.0, box.width() - iconSpace);
      ShownTitle& shown = titles_[c];
      if (const QString whole = kw::tr(column.title); shown.whole != whole || shown.room != room) {
        shown.whole = whole;
        shown.room = room;
        shown.text = metrics.elidedText(whole, Qt::ElideRight, room);
        shown.width = metrics.horizontalAdvance(shown.text);
      }
      const QString& title = shown.text;
      const double titleWidth = shown.width;
      const QSizeF group(std::min(box.width(), titleWidth + iconSpace),
                         std::max(metrics.height(), column.sortable ? st::table.sortIconSize : 0.0));
      const QPointF at = alignedIn(group, box, column.headerAlignment);
      painter.save();
      painter.setClipRect(cell);
      painter.setFont(titleFont);
      painter.setPen(color(st::table.headerText));
      painter.drawText(QPointF(at.x(), at.y() + (group.height() - metrics.height()) / 2 + metrics.ascent()), title);
      if (column.sortable) {
        const bool current = table_->sortKey_ == column.key;
        const IconGlyph glyph =
            !current ? kUnfoldMore : (table_->ascending_ ? IconGlyph::arrowDropUp() : IconGlyph::arrowDropDown());
        painter.setFont(iconFont);
        painter.setPen(color(current ? st::table.sortActive : st::table.sortIdle));
        const double size = st::table.sortIconSize;
        const QRectF icon(at.x() + titleWidth + st::table.sortIconGap, at.y() + (group.height() - size) / 2, size,
                          size);
        painter.drawText(icon, Qt::AlignCenter, glyphText(glyph));
      }
      painter.restore();
    }
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    const bool clickable = sortTargetAt(event->position()).has_value();
    if (clickable != (cursor().shape() == Qt::PointingHandCursor)) {
      setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    pressed_ = event->button() == Qt::LeftButton ? sortTargetAt(event->position()) : std::nullopt;
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const std::optional<int> pressed = std::exchange(pressed_, std::nullopt);
    if (pressed && event->button() == Qt::LeftButton && sortTargetAt(event->position()) == pressed) {
      table_->toggleSort(*pressed);
    }
  }
  void wheelEvent(QWheelEvent* event) override {
    // The header scrolls only sideways, and the body with it.
    const int dx = event->pixelDelta().x() != 0 ? event->pixelDelta().x() : event->angleDelta().x() / 4;
    if (dx != 0) table_->setHorizontalOffset(table_->horizontalOffset() - dx);
    event->accept();
  }

 private:
  // A column's title as last drawn: every refresh repaints the same titles
  // in the same room, so each is cut and measured once per text, room and
  // font.
  struct ShownTitle {
    QString whole;  // translated
    std::optional<double> room;
    QString text;  // as drawn
    double width = 0;
  };

  AppTable* table_;
  std::optional<int> pressed_;
  std::vector<ShownTitle> titles_;  // by column
  QFont titleFont_;                 // the font titles_ were measured in
};

// The drag strip on a column's right edge.
class AppTable::Handle : public QWidget {
 public:
  Handle(AppTable* table, int column) : QWidget(table->header_), table_(table), column_(column) {
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const bool active = table_->hoveredHandle_ == column_ || table_->resizing_ == column_;
    const double lineWidth = active ? 2 : 1;
    const double lineHeight = st::table.handleLineHeight;
    QPainter(this).fillRect(QRectF((width() - lineWidth) / 2, (height() - lineHeight) / 2, lineWidth, lineHeight),
                            color(active ? st::table.handleActive : st::table.handleIdle));
  }
  void enterEvent(QEnterEvent*) override { table_->setHandleHover(column_); }
  void leaveEvent(QEvent*) override { table_->clearHandleHover(column_); }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    lastX_ = event->globalPosition().x();
    table_->beginResize(column_);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!lastX_) return;
    const double x = event->globalPosition().x();
    const double dx = x - *lastX_;
    lastX_ = x;
    table_->resizeColumn(column_, dx);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !lastX_) return;
    lastX_.reset();
    table_->finishResize(column_);
  }
  void hideEvent(QHideEvent*) override {
    // A drag the handle can no longer end is cancelled.
    if (lastX_) {
      lastX_.reset();
      table_->finishResize(column_);
    }
  }

 private:
  AppTable* table_;
  int column_;
  std::optional<double> lastX_;
};

// The rows: plain cells painted from their laid-out texts, builder cells as
// child widgets.
class AppTable::Body : public QWidget {
 public:
  explicit Body(AppTable* table) : QWidget(table), table_(table) {
    // A painted cell that takes the pointer shows its cursor.
    setMouseTracking(true);
  }

  // Shows the cursor of the painted cell taking the pointer at position,
  // else the body's own.
  void followPointer(QPointF position) {
    const QWidget* cell = table_->pointerCellAt(position);
    if (cell != nullptr && cell->testAttribute(Qt::WA_SetCursor)) {
      if (!testAttribute(Qt::WA_SetCursor) || cursor().shape() != cell->cursor().shape()) setCursor(cell->cursor());
    } else if (testAttribute(Qt::WA_SetCursor)) {
      unsetCursor();
    }
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    // What a cell's own painter would start with.
    const QPainter::RenderHints freshHints = painter.renderHints();
    if (table_->options_.backgroundColor) painter.fillRect(event->rect(), color(*table_->options_.backgroundColor));
    const auto [first, end] = table_->rowsInView();
    if (first >= end) return;
    table_->keepTexts(first, end);
    painter.setFont(table_->bodyFont_);
    painter.setPen(color(st::table.cellText));
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double rh = table_->rowHeight();
    const double left = -table_->horizontalOffset();
    const double content = table_->contentWidth();
    const QColor selected = color(st::table.rowSelected);
    const QColor odd = color(st::table.rowOdd);
    const QColor even = color(st::table.rowEven);
    const auto& columns = table_->options_.columns;
    const auto& widths = table_->widths_;
    for (int r = first; r < end; ++r) {
      const double top = r * rh - table_->verticalOffset();
      painter.fillRect(QRectF(left, top, content, rh), table_->selected_ == r ? selected : (r % 2 == 1 ? odd : even));
      const RowTexts& texts = table_->texts_[static_cast<size_t>(r - table_->firstText_)];
      double x = left;
      for (size_t c = 0; c < columns.size() && c < widths.size(); ++c) {
        const double w = widths[c];
        if (x > width()) break;
        const CellText& cell = texts.cells[c];
        if (cell.shown && x + w >= 0) {
          painter.drawStaticText(QPointF(std::round(x + cell.offset.x()), std::round(top + cell.offset.y())),
                                 cell.text);
        }
        x += w;
      }
    }
    table_->paintCells(painter, event->rect(), freshHints);
  }
  // A double click reaches here too (QWidget's own handler).
  void mousePressEvent(QMouseEvent* event) override {
    if (forwarding_) return;  // a press the cell let through: seen
    table_->pressRow(event->position(), event->globalPosition(), event->button(), event->timestamp());
    // The first button down picks the cell, as the window's grab would.
    if (event->buttons() == event->button()) pressedCell_ = table_->pointerCellAt(event->position());
    forward(pressedCell_, *event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (forwarding_) return;
    table_->lastPress_.reset();
    forward(pressedCell_, *event);
    if (event->buttons() == Qt::NoButton) pressedCell_ = nullptr;
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (forwarding_) return;
    followPointer(event->position());
    event->ignore();  // on to the table, as before the body tracked the pointer
  }
  void enterEvent(QEnterEvent* event) override { followPointer(event->position()); }
  void wheelEvent(QWheelEvent* event) override {
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const int notchRows = int(std::lround(table_->rowHeight() * kRowsPerNotch));
    const int dy = pixels.y() != 0 ? pixels.y() : angle.y() * notchRows / 120;
    const int dx = pixels.x() != 0 ? pixels.x() : angle.x() / 4;
    if (dy != 0) table_->setVerticalOffset(table_->verticalOffset() - dy);
    if (dx != 0) table_->setHorizontalOffset(table_->horizontalOffset() - dx);
    event->accept();
  }

 private:
  // Sends event to the painted cell in its own coordinates.
  void forward(QWidget* cell, const QMouseEvent& event) {
    if (cell == nullptr) return;
    QMouseEvent copy(event.type(), cell->mapFromParent(event.position()), event.scenePosition(), event.globalPosition(),
                     event.button(), event.buttons(), event.modifiers(), event.pointingDevice());
    copy.setTimestamp(event.timestamp());
    forwarding_ = true;
    QCoreApplication::sendEvent(cell, &copy);
    forwarding_ = false;
  }

  AppTable* table_;
  QPointer<QWidget> pressedCell_;  // the painted cell the first button went down on
  bool forwarding_ = false;
};

// A thin bar over the body's edge; its thumb shows only while the pointer
// is over the table or the thumb is dragged.
class AppTable::ScrollBar : public QScrollBar {
 public:
  ScrollBar(Qt::Orientation orientation, AppTable* table) : QScrollBar(orientation, table), table_(table) {
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!table_->hovered_ && !isSliderDown()) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(st::table.scrollThumb));
    const QRectF shape = QRectF(thumb).adjusted(1, 1, -1, -1);
    const double radius = std::min(shape.width(), shape.height()) / 2;
    painter.drawRoundedRect(shape, radius, radius);
  }

 private:
  static QColor color(const KitColor& c) { return c.resolve(); }
  AppTable* table_;
};

AppTable::AppTable(AppTableOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)), bodyFont_(kitFont(st::table.cellTextSize, 400)) {
  if (options_.displayRow) shown_.resize(options_.rows.size());
  header_ = new Header(this);
  body_ = new Body(this);
  vertical_ = new ScrollBar(Qt::Vertical, this);
  horizontal_ = new ScrollBar(Qt::Horizontal, this);
  connect(vertical_, &QScrollBar::valueChanged, this, [this] { scrolled(); });
  connect(horizontal_, &QScrollBar::valueChanged, this, [this] { scrolled(); });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  rebuildHandles();
  resolveOrder();
  adoptEmptyChild(nullptr);
  placeLoadingBar();
  layoutParts();
}

AppTable::~AppTable() {
  // The parts go while the table still stands: a handle under the pointer or
  // mid-drag still reports its last leave or hide to it.
  handles_.clear();
  cells_.clear();
  delete header_;
  delete body_;
}

void AppTable::setOptions(AppTableOptions next) {
  if (options_ == next) {
    options_ = std::move(next);  // the latest closures
    return;
  }
  // Cells that repaint their own changes, under the same columns, row count
  // and look, may leave the body's pixels under their columns as they are
  // (decided once the rows in view have their cells).
  const bool mayKeepColumns = options_.cellsReportChanges && next.cellsReportChanges && options_.rowKey &&
                              next.rowKey && options_.rows.size() == next.rows.size() &&
                              options_.headerHeight == next.headerHeight && options_.rowHeight == next.rowHeight &&
                              options_.backgroundColor == next.backgroundColor && options_.columns == next.columns;
  // Else the body repaints whole, asked first: the cells that ask for their
  // own repaints below (new texts, new places) then lie inside the region
  // the window already cleans, and the window joins each to it at once
  // instead of building their union rectangle by rectangle before the body's.
  if (!mayKeepColumns) body_->update();
  AppTableOptions previous = std::exchange(options_, std::move(next));
  std::vector<std::optional<Value>> previousShown = std::exchange(shown_, {});
  const std::vector<double> previousWidths = widths_;
  const std::optional<QString> previousSortKey = sortKey_;
  const bool previousAscending = ascending_;
  if (options_.displayRow) shown_.resize(options_.rows.size());
  const auto& columns = options_.columns;
  if (!sameColumnIdentity(previous.columns, columns)) {
    userWidths_.reset();
    hoveredHandle_.reset();
    resizing_.reset();
  } else if (userWidths_) {
    for (size_t c = 0; c < columns.size(); ++c) {
      (*userWidths_)[c] = std::max((*userWidths_)[c], kitExtent(columns[c].minWidth));
    }
  }
  if (sortKey_ && std::none_of(columns.begin(), columns.end(),
                               [&](const AppTableColumn& c) { return c.sortable && c.key == *sortKey_; })) {
    sortKey_.reset();
    ascending_ = true;
  }
  if (selected_ && *selected_ >= static_cast<int>(options_.rows.size())) selected_.reset();
  if (options_.rowKey && previous.rowKey && previous.columns == columns) {
    keepCells(previous, order_, previousShown);
  } else {
    releaseCells();
  }
  const std::optional<int> previousSelected = selected_;
  rebuildHandles();
  resolveOrder();
  dropTexts();
  adoptEmptyChild(previous.emptyChild);
  placeLoadingBar();
  keptInPlace_ = true;
  placedAnew_.assign(columns.size(), false);
  layoutParts();
  releaseKept();
  if (mayKeepColumns) updateBodyAroundStayingCells(previousWidths, previousSelected);
  // New rows under the same titles, widths and sort leave the header's
  // pixels (and the separator under it) as they are: only the body repaints.
  const bool headerSame = previous.columns == columns && previous.headerHeight == options_.headerHeight &&
                          widths_ == previousWidths && sortKey_ == previousSortKey &&
                          ascending_ == previousAscending;
  if (!headerSame) {
    header_->update();
    update();
  }
}

bool AppTable::sameColumnIdentity(const std::vector<AppTableColumn>& a, const std::vector<AppTableColumn>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const AppTableColumn& x, const AppTableColumn& y) { return x.key == y.key; });
}

std::vector<double> AppTable::resolveColumnWidths(const std::vector<AppTableColumn>& columns, double available,
                                                  const std::optional<std::vector<double>>& userWidths,
                                                  const std::vector<double>& titleWidths) {
  if (userWidths && userWidths->size() == columns.size()) return *userWidths;
  std::vector<double> widths;
  widths.reserve(columns.size());
  double sum = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    const double title = c < titleWidths.size() ? kitExtent(titleWidths[c]) : 0;
    widths.push_back(std::max({kitExtent(columns[c].minWidth), kitExtent(columns[c].width), title}));
    sum += widths.back();
  }
  const double room = kitExtent(available);
  if (sum > 0 && sum < room) {
    for (double& w : widths) w *= room / sum;
  }
  return widths;
}

double AppTable::titleWidth(const AppTableColumn& column) {
  if (column.title.isEmpty()) return 0;
  const QFontMetricsF metrics(kitFont(st::table.headerTextSize, 400));
  return titleWidthFor(column, metrics.horizontalAdvance(kw::tr(column.title)));
}

double AppTable::titleWidthFor(const AppTableColumn& column, double titleAdvance) {
  const double iconSpace = column.sortable ? st::table.sortIconGap + st::table.sortIconSize : 0;
  // Whole pixels: a title measured a fraction wider than its box is elided.
  return std::ceil(titleAdvance + iconSpace + column.padding.left() + column.padding.right());
}

std::vector<double> AppTable::titleWidths() const {
  // Each title is measured once per text: every refresh hands the same ones.
  titleAdvances_.resize(options_.columns.size());
  std::optional<QFontMetricsF> metrics;
  std::vector<double> out;
  out.reserve(options_.columns.size());
  for (size_t c = 0; c < options_.columns.size(); ++c) {
    const AppTableColumn& column = options_.columns[c];
    if (column.title.isEmpty()) {
      out.push_back(0);
      continue;
    }
    const QString shown = kw::tr(column.title);
    auto& [text, advance] = titleAdvances_[c];
    if (text != shown) {
      if (!metrics) metrics.emplace(kitFont(st::table.headerTextSize, 400));
      text = shown;
      advance = metrics->horizontalAdvance(shown);
    }
    out.push_back(titleWidthFor(column, advance));
  }
  return out;
}

double AppTable::contentWidth() const {
  double sum = 0;
  for (double w : widths_) sum += w;
  return std::max(sum, double(width()));
}

ValueList AppTable::resolvedRows() const {
  ValueList out;
  out.reserve(order_.size());
  for (int i : order_) out.push_back(shownRow(static_cast<size_t>(i)));
  return out;
}

ValueList AppTable::shownRows() const {
  ValueList out;
  out.reserve(options_.rows.size());
  for (size_t i = 0; i < options_.rows.size(); ++i) out.push_back(shownRow(i));
  return out;
}

const Value& AppTable::shownRow(size_t index) const {
  const Value& row = options_.rows[index];
  if (!options_.displayRow) return row;
  std::optional<Value>& made = shown_[index];
  if (!made) made = options_.displayRow(row);
  return *made;
}

double AppTable::rowHeight() const { return std::max(1.0, kitExtent(options_.rowHeight)); }
double AppTable::headerHeight() const { return kitPixels(options_.headerHeight); }

int AppTable::verticalOffset() const { return vertical_->value(); }
int AppTable::horizontalOffset() const { return horizontal_->value(); }
void AppTable::setVerticalOffset(int offset) { vertical_->setValue(offset); }
void AppTable::setHorizontalOffset(int offset) { horizontal_->setValue(offset); }
QScrollBar* AppTable::verticalScrollBar() const { return vertical_; }
QScrollBar* AppTable::horizontalScrollBar() const { return horizontal_; }
QWidget* AppTable::header() const { return header_; }
QWidget* AppTable::body() const { return body_; }

QWidget* AppTable::resizeHandle(int column) const {
  if (column < 0 || column >= static_cast<int>(handles_.size())) return nullptr;
  return handles_[static_cast<size_t>(column)];
}

QRect AppTable::bodyRect() const { return body_->geometry(); }

QRectF AppTable::headerCellRect(int column) const {
  if (column < 0 || column >= static_cast<int>(widths_.size())) return {};
  double x = -horizontalOffset();
  for (int c = 0; c < column; ++c) x += widths_[static_cast<size_t>(c)];
  return {x, 0, widths_[static_cast<size_t>(column)], headerHeight()};
}

QRectF AppTable::rowRect(int displayRow) const {
  return {double(-horizontalOffset()), body_->y() + displayRow * rowHeight() - verticalOffset(), contentWidth(),
          rowHeight()};
}

std::pair<int, int> AppTable::rowsInView() const {
  const int count = static_cast<int>(order_.size());
  const double rh = rowHeight();
  const int first = std::clamp(static_cast<int>(std::floor(verticalOffset() / rh)), 0, count);
  const int end = std::clamp(static_cast<int>(std::ceil((verticalOffset() + body_->height()) / rh)), first, count);
  return {first, end};
}

int AppTable::rowAt(double bodyY) const {
  const double y = bodyY + verticalOffset();
  if (y < 0 || bodyY < 0 || bodyY >= body_->height()) return -1;
  const double row = std::floor(y / rowHeight());
  return row < static_cast<double>(order_.size()) ? static_cast<int>(row) : -1;
}

const Value& AppTable::displayedRow(int displayRow) const {
  return shownRow(static_cast<size_t>(order_[static_cast<size_t>(displayRow)]));
}

QWidget* AppTable::cellWidget(int displayRow, int column) const {
  for (const RowCells& cells : cells_) {
    if (cells.row == displayRow && column >= 0 && column < static_cast<int>(cells.widgets.size())) {
      return cells.widgets[static_cast<size_t>(column)].widget;
    }
  }
  return nullptr;
}

void AppTable::resolveOrder() {
  const auto& columns = options_.columns;
  const auto sortColumn = std::find_if(columns.begin(), columns.end(), [&](const AppTableColumn& c) {
    return sortKey_ && c.sortable && c.key == *sortKey_;
  });
  if (sortColumn == columns.end()) {
    order_.resize(options_.rows.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
    return;
  }
  order_ = AppTableSort::order(options_.displayRow ? shownRows() : options_.rows, sortColumn->key,
                               sortColumn->comparator, ascending_);
}

void AppTable::toggleSort(int column) {
  if (column < 0 || column >= static_cast<int>(options_.columns.size())) return;
  const AppTableColumn& target = options_.columns[static_cast<size_t>(column)];
  if (!target.sortable) return;
  if (sortKey_ == target.key) {
    ascending_ = !ascending_;
  } else {
    sortKey_ = target.key;
    ascending_ = true;
  }
  resolveOrder();
  dropTexts();
  releaseCells();
  syncCells();
  header_->update();
  body_->update();
}

void AppTable::setHandleHover(int column) {
  if (hoveredHandle_ == column) return;
  hoveredHandle_ = column;
  for (Handle* handle : handles_) handle->update();
}

void AppTable::clearHandleHover(int column) {
  if (hoveredHandle_ != column || resizing_ == column) return;
  hoveredHandle_.reset();
  for (Handle* handle : handles_) handle->update();
}

void AppTable::beginResize(int column) {
  resizing_ = column;
  if (!userWidths_ || userWidths_->size() != options_.columns.size()) userWidths_ = widths_;
  if (Handle* handle = static_cast<Handle*>(resizeHandle(column))) handle->update();
}

void AppTable::resizeColumn(int column, double dx) {
  if (!std::isfinite(dx) || dx == 0 || column < 0 || column >= static_cast<int>(options_.columns.size())) return;
  std::vector<double> next = userWidths_ && userWidths_->size() == options_.columns.size() ? *userWidths_ : widths_;
  double& w = next[static_cast<size_t>(column)];
  w = std::min(kMaxKitExtent, std::max(kitExtent(options_.columns[static_cast<size_t>(column)].minWidth), w + dx));
  userWidths_ = std::move(next);
  layoutParts();
  header_->update();
  body_->update();
}

void AppTable::finishResize(int column) {
  if (resizing_ != column) return;
  resizing_.reset();
  hoveredHandle_.reset();
  for (Handle* handle : handles_) handle->update();
}

void AppTable::pressRow(QPointF bodyPosition, QPointF globalPosition, Qt::MouseButton button, quint64 timestamp) {
  // A press a builder cell ignores reaches the body too: one press, one report.
  const PressStamp stamp{timestamp, globalPosition, button};
  if (lastPress_ == stamp) return;
  lastPress_ = stamp;
  const int row = rowAt(bodyPosition.y());
  if (row < 0) return;
  if (selected_ != row) {
    selected_ = row;
    body_->update();
  }
  if (button != Qt::RightButton || !options_.onRowSecondaryTapDown) return;
  const auto report = options_.onRowSecondaryTapDown;  // the owner may hand new options from inside it
  const Value picked = displayedRow(row);
  report(this, picked, AppTableTap{body_->mapTo(this, bodyPosition), globalPosition, button});
}

void AppTable::rebuildHandles() {
  const int wanted = std::max(0, static_cast<int>(options_.columns.size()) - 1);
  while (static_cast<int>(handles_.size()) > wanted) {
    delete handles_.back();
    handles_.pop_back();
  }
  while (static_cast<int>(handles_.size()) < wanted) {
    handles_.push_back(new Handle(this, static_cast<int>(handles_.size())));
    handles_.back()->show();
  }
  for (size_t c = 0; c < handles_.size(); ++c) {
    const AppTableColumn& column = options_.columns[c];
    const QString index = QString::number(c);
    handles_[c]->setObjectName(QStringLiteral("app_table_resize_handle_") + column.key + u'_' + index);
    handles_[c]->setAccessibleName(QStringLiteral("拖动调整 ") + column.title + QStringLiteral(" 列宽"));
  }
}

void AppTable::layoutParts() {
  const std::vector<double> widths = resolveColumnWidths(options_.columns, width(), userWidths_, titleWidths());
  if (widths != widths_) {
    widths_ = widths;
    dropTexts();
  }
  const int headerPx = static_cast<int>(headerHeight());
  header_->setGeometry(0, 0, width(), headerPx);
  const int bodyTop = std::min(height(), headerPx + kSeparator);
  body_->setGeometry(0, bodyTop, width(), std::max(0, height() - bodyTop));
  updateScrollRanges();

  const bool verticalShown = vertical_->maximum() > 0;
  const bool horizontalShown = horizontal_->maximum() > 0;
  vertical_->setVisible(verticalShown);
  horizontal_->setVisible(horizontalShown);
  const QRect body = body_->geometry();
  vertical_->setGeometry(body.right() + 1 - st::table.scrollBarThickness, body.top(), st::table.scrollBarThickness,
                         std::max(0, body.height() - (horizontalShown ? st::table.scrollBarThickness : 0)));
  horizontal_->setGeometry(body.left(), body.bottom() + 1 - st::table.scrollBarThickness,
                           std::max(0, body.width() - (verticalShown ? st::table.scrollBarThickness : 0)),
                           st::table.scrollBarThickness);
  vertical_->raise();
  horizontal_->raise();

  if (QWidget* empty = options_.emptyChild) {
    const QSize hint = empty->sizeHint().isValid() ? empty->sizeHint().boundedTo(body.size()) : body.size();
    empty->setGeometry(QRect(body.center() - QPoint(hint.width() / 2, hint.height() / 2), hint));
    empty->setVisible(order_.empty());
    empty->raise();
  }
  placeLoadingBar();
  placeHandles();
  syncCells();
}

void AppTable::placeHandles() {
  for (size_t c = 0; c < handles_.size(); ++c) {
    const QRectF cell = headerCellRect(static_cast<int>(c));
    handles_[c]->setGeometry(
        QRectF(cell.right() - st::table.handleWidth, 0, st::table.handleWidth, cell.height()).toAlignedRect());
  }
}

void AppTable::updateScrollRanges() {
  const QSignalBlocker blockVertical(vertical_);
  const QSignalBlocker blockHorizontal(horizontal_);
  const double rows = static_cast<double>(order_.size()) * rowHeight();
  const double verticalRange = std::clamp(std::ceil(rows - body_->height()), 0.0, double(INT_MAX));
  vertical_->setRange(0, static_cast<int>(verticalRange));
  vertical_->setPageStep(std::max(1, body_->height()));
  vertical_->setSingleStep(std::max(1, static_cast<int>(rowHeight())));
  const double horizontalRange = std::clamp(std::ceil(contentWidth() - width()), 0.0, double(INT_MAX));
  horizontal_->setRange(0, static_cast<int>(horizontalRange));
  horizontal_->setPageStep(std::max(1, width()));
  horizontal_->setSingleStep(20);
}

void AppTable::scrolled() {
  placeHandles();
  syncCells();
  header_->update();
  body_->update();
}

bool AppTable::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    pressRow(widget->mapTo(body_, mouse->position()), mouse->globalPosition(), mouse->button(), mouse->timestamp());
  } else if (event->type() == QEvent::MouseButtonRelease) {
    lastPress_.reset();
  } else {
    kitWatchAddedChild(event, this);
  }
  return KitWidget::eventFilter(watched, event);  // never consumed: the cell still gets its press
}

void AppTable::syncCells() {
  const auto& columns = options_.columns;
  const bool anyBuilder = std::any_of(columns.begin(), columns.end(),
                                      [](const AppTableColumn& c) { return static_cast<bool>(c.cellBuilder); });
  if (!anyBuilder) {
    releaseCells();
    return;
  }
  const auto [first, end] = rowsInView();
  std::vector<RowCells> next;
  next.reserve(static_cast<size_t>(end - first));
  size_t old = 0;
  for (int r = first; r < end; ++r) {
    while (old < cells_.size() && cells_[old].row < r) {
      for (const BuilderCell& cell : cells_[old].widgets) releaseCellWidget(cell);
      ++old;
    }
    if (old < cells_.size() && cells_[old].row == r) {
      next.push_back(std::move(cells_[old++]));
      continue;
    }
    RowCells made{r, std::vector<BuilderCell>(columns.size())};
    const Value row = displayedRow(r);
    auto kept = kept_.isEmpty() ? kept_.end() : kept_.find(options_.rowKey(row));
    if (kept == kept_.end() || kept->displayRow != r) keptInPlace_ = false;
    for (size_t c = 0; c < columns.size(); ++c) {
      if (!columns[c].cellBuilder) continue;
      if (kept != kept_.end() && c < kept->widgets.size()) {
        BuilderCell& earlier = kept->widgets[c];
        if (earlier.widget && columns[c].cellUpdater &&
            columns[c].cellUpdater(earlier.widget, kept->row, row, row.value(columns[c].key))) {
          made.widgets[c] = std::exchange(earlier, {});
          continue;
        }
      }
      keptInPlace_ = false;
      QWidget* cell = columns[c].cellBuilder(body_, row, row.value(columns[c].key));
      if (cell == nullptr) continue;
      cell->setParent(body_);
      kitWatchTree(cell, this);
      // A painted cell is drawn by the body, hidden but while it shows as its widget.
      auto* painted = dynamic_cast<AppTablePaintedCell*>(cell);
      if (painted != nullptr) painted->placed_ = cell;
      cell->setVisible(painted == nullptr || painted->showsAsWidget());
      made.widgets[c] = {cell, painted, painted != nullptr && painted->input_ == AppTablePaintedCell::Input::pointer};
    }
    if (kept != kept_.end()) {
      for (const BuilderCell& cell : kept->widgets) releaseCellWidget(cell);
      kept_.erase(kept);
    }
    next.push_back(std::move(made));
  }
  for (; old < cells_.size(); ++old) {
    for (const BuilderCell& cell : cells_[old].widgets) releaseCellWidget(cell);
  }
  cells_ = std::move(next);

  const double rh = rowHeight();
  for (const RowCells& cells : cells_) {
    double x = -horizontalOffset();
    const double top = cells.row * rh - verticalOffset();
    for (size_t c = 0; c < columns.size() && c < widths_.size(); ++c) {
      if (QWidget* cell = c < cells.widgets.size() ? cells.widgets[c].widget.data() : nullptr) {
        const QRectF box = paddedBox(QRectF(x, top, widths_[c], rh), columns[c].padding);
        QSizeF size = box.size();
        const QSize hint = cell->sizeHint();
        if (hint.isValid()) {
          const QSizePolicy policy = cell->sizePolicy();
          if (!(policy.horizontalPolicy() & QSizePolicy::ExpandFlag))
            size.setWidth(std::min(size.width(), double(hint.width())));
          if (!(policy.verticalPolicy() & QSizePolicy::ExpandFlag))
            size.setHeight(std::min(size.height(), double(hint.height())));
        }
        const QRect placed = QRectF(alignedIn(size, box, columns[c].alignment), size).toAlignedRect();
        if (placed != cell->geometry()) {
          cell->setGeometry(placed);
          if (c < placedAnew_.size()) placedAnew_[c] = true;
        }
      }
      x += widths_[c];
    }
  }
  // Cells came and went under a pointer that stands still.
  if (body_->underMouse()) body_->followPointer(body_->mapFromGlobal(QCursor::pos()));
}

QWidget* AppTable::pointerCellAt(QPointF bodyPosition) const {
  const QPoint at = bodyPosition.toPoint();  // as the window finds the widget under it
  for (const RowCells& cells : cells_) {
    for (const BuilderCell& cell : cells.widgets) {
      QWidget* widget = cell.widget;
      if (cell.takesPointer && widget != nullptr && widget->isHidden() && widget->isEnabled() &&
          widget->geometry().contains(at))
        return widget;
    }
  }
  return nullptr;
}

void AppTable::paintCells(QPainter& painter, const QRect& dirty, QPainter::RenderHints freshHints) const {
  for (const RowCells& cells : cells_) {
    for (const BuilderCell& cell : cells.widgets) {
      const AppTablePaintedCell* painted = cell.painted;
      const QWidget* widget = cell.widget;
      if (painted == nullptr || widget == nullptr || !widget->isHidden()) continue;  // shown: it paints itself
      const QRect box = widget->geometry();
      if (box.isEmpty() || !box.intersects(dirty)) continue;
      // A widget that is never shown is never polished: its style's font
      // and palette arrive only when asked for.
      widget->ensurePolished();
      // The state a painter begun on the widget would have, clipped to it.
      painter.save();
      painter.translate(box.topLeft());
      painter.setClipRect(QRect(QPoint(0, 0), box.size()), Qt::IntersectClip);
      painter.setRenderHints(~QPainter::RenderHints(), false);
      painter.setRenderHints(freshHints);
      painter.setPen(widget->palette().color(widget->foregroundRole()));
      painter.setBrush(widget->palette().brush(widget->backgroundRole()));
      painter.setFont(widget->font());
      if (!paintKept(painter, *widget, *painted)) painted->paintCell(painter);
      painter.restore();
    }
  }
}

bool AppTable::paintKept(QPainter& painter, const QWidget& widget, const AppTablePaintedCell& cell) {
  if (cell.pixels_ != AppTablePaintedCell::Pixels::keptWhileUnchanged) return false;
  QPaintEngine* engine = painter.paintEngine();
  if (engine == nullptr || engine->type() != QPaintEngine::Raster) return false;
  const QPaintDevice* device = engine->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) return false;
  const QImage& target = *static_cast<const QImage*>(device);
  const QImage::Format format = target.format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return false;
  if (painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
  // The kept image lands one for one on whole device pixels, so the glyphs
  // in it sit where they would have been drawn.
  const QTransform place = painter.deviceTransform();
  if (place.type() > QTransform::TxTranslate) return false;
  const QPoint origin(static_cast<int>(std::lround(place.dx())), static_cast<int>(std::lround(place.dy())));
  if (origin.x() != place.dx() || origin.y() != place.dy()) return false;
  const QRect box(origin, widget.size());
  // Only the part inside the image is seen, and only it is compared.
  const QRect shown = box & target.rect();
  if (shown.isEmpty()) return true;

  if (!cell.kept_) cell.kept_ = std::make_unique<AppTablePaintedCell::KeptPixels>();
  auto& byFormat = cell.kept_->byFormat;
  if (byFormat[0].format != format) std::swap(byFormat[0], byFormat[1]);
  AppTablePaintedCell::KeptPixels::Drawn& kept = byFormat[0];
  const QRect inBox = shown.translated(-box.topLeft());
  const auto beneathStays = [&] {
    const auto bytes = size_t(shown.width()) * 4;
    for (int y = 0; y < shown.height(); ++y) {
      if (std::memcmp(target.constScanLine(shown.y() + y) + qsizetype(shown.x()) * 4, kept.beneath.constScanLine(y),
                      bytes) != 0)
        return false;
    }
    return true;
  };
  const bool sameState = kept.format == format && kept.size == box.size() && kept.hints == painter.renderHints() &&
                         kept.pen == painter.pen() && kept.brush == painter.brush() && kept.font == painter.font() &&
                         kept.direction == painter.layoutDirection();
  if (!sameState || (kept.drawn.isNull() && !kept.seen)) {
    kept.forget();
    kept.format = format;
    kept.size = box.size();
    kept.hints = painter.renderHints();
    kept.pen = painter.pen();
    kept.brush = painter.brush();
    kept.font = painter.font();
    kept.direction = painter.layoutDirection();
    kept.seen = true;
    return false;
  }
  if (kept.drawn.isNull() || kept.shown != inBox || !beneathStays()) {
    kept.shown = inBox;
    kept.beneath = target.copy(shown);
    kept.drawn = QImage(box.size(), format);
    kept.drawn.fill(0);
    // The cell drawn from the same state over the same pixels makes the
    // pixels it would have made in place.
    QPainter own(&kept.drawn);
    own.setCompositionMode(QPainter::CompositionMode_Source);
    own.drawImage(inBox.topLeft(), kept.beneath);
    own.setCompositionMode(QPainter::CompositionMode_SourceOver);
    own.setRenderHints(~QPainter::RenderHints(), false);
    own.setRenderHints(kept.hints);
    own.setPen(kept.pen);
    own.setBrush(kept.brush);
    own.setFont(kept.font);
    own.setLayoutDirection(kept.direction);
    cell.paintCell(own);
  }
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(0, 0), kept.drawn);
  painter.restore();
  return true;
}

void AppTable::dropKeptPixels() {
  for (const RowCells& cells : cells_) {
    for (const BuilderCell& cell : cells.widgets) {
      if (cell.painted != nullptr && cell.widget) cell.painted->kept_.reset();
    }
  }
}

// The same rows (by key) in the same places under the same widths and
// selection: the body's pixels change only where cells changed. A column
// whose cells in view are all widgets that stayed where they stood keeps
// the pixels under it (its cells repaint their own changes); the rest of
// the body repaints. Else the whole body does.
void AppTable::updateBodyAroundStayingCells(const std::vector<double>& previousWidths,
                                            std::optional<int> previousSelected) {
  if (!keptInPlace_ || widths_ != previousWidths || selected_ != previousSelected) {
    body_->update();
    return;
  }
  QRegion dirty(body_->rect());
  double x = -horizontalOffset();
  for (size_t c = 0; c < options_.columns.size() && c < widths_.size(); ++c) {
    const double w = widths_[c];
    const bool stays = options_.columns[c].cellBuilder && !placedAnew_[c] &&
                       std::all_of(cells_.begin(), cells_.end(), [c](const RowCells& cells) {
                         const QWidget* cell = c < cells.widgets.size() ? cells.widgets[c].widget.data() : nullptr;
                         return cell != nullptr && !cell->isHidden();
                       });
    // Whole pixels inside the column only: a shared edge pixel repaints.
    const int left = static_cast<int>(std::ceil(x));
    const int right = static_cast<int>(std::floor(x + w));
    if (stays && right > left) dirty -= QRect(left, 0, right - left, body_->height());
    x += w;
  }
  body_->update(dirty);
}

void AppTable::releaseCellWidget(const BuilderCell& cell) {
  QWidget* widget = cell.widget;
  if (widget == nullptr) return;
  if (cell.painted != nullptr) cell.painted->placed_ = nullptr;
  // Later, not now: the press that led here may still be inside the cell.
  widget->hide();
  widget->removeEventFilter(this);
  widget->deleteLater();
}

void AppTable::releaseCells() {
  for (const RowCells& cells : cells_) {
    for (const BuilderCell& cell : cells.widgets) releaseCellWidget(cell);
  }
  cells_.clear();
}

void AppTable::keepCells(const AppTableOptions& previous, const std::vector<int>& previousOrder,
                         std::vector<std::optional<Value>>& previousShown) {
  for (RowCells& cells : cells_) {
    const auto index = static_cast<size_t>(previousOrder[static_cast<size_t>(cells.row)]);
    if (previous.displayRow && !previousShown[index]) previousShown[index] = previous.displayRow(previous.rows[index]);
    const Value& row = previous.displayRow ? *previousShown[index] : previous.rows[index];
    const QString key = previous.rowKey(row);
    if (kept_.contains(key)) {  // a key twice: the first row's cells go on
      for (const BuilderCell& cell : cells.widgets) releaseCellWidget(cell);
      continue;
    }
    kept_.insert(key, KeptCells{row, std::move(cells.widgets), cells.row});
  }
  cells_.clear();
}

void AppTable::releaseKept() {
  for (const KeptCells& kept : std::as_const(kept_)) {
    for (const BuilderCell& cell : kept.widgets) releaseCellWidget(cell);
  }
  kept_.clear();
}

void AppTable::dropTexts() { texts_.clear(); }

void AppTable::keepTexts(int first, int end) {
  const int cached = static_cast<int>(texts_.size());
  if (cached == 0 || first >= firstText_ + cached || end <= firstText_) {
    texts_.clear();
    firstText_ = first;
  }
  // Rows that left the view go; rows that entered it are laid out.
  if (first > firstText_) {
    texts_.erase(texts_.begin(), texts_.begin() + std::min(first - firstText_, int(texts_.size())));
    firstText_ = first;
  }
  const int last = firstText_ + static_cast<int>(texts_.size());
  if (last > end) texts_.erase(texts_.end() - (last - end), texts_.end());
  if (first < firstText_) {
    std::vector<RowTexts> entering;
    entering.reserve(static_cast<size_t>(firstText_ - first));
    for (int r = first; r < firstText_; ++r) entering.push_back(layoutTexts(r));
    texts_.insert(texts_.begin(), std::make_move_iterator(entering.begin()), std::make_move_iterator(entering.end()));
    firstText_ = first;
  }
  for (int r = firstText_ + static_cast<int>(texts_.size()); r < end; ++r) texts_.push_back(layoutTexts(r));
}

AppTable::RowTexts AppTable::layoutTexts(int displayRow) const {
  const auto& columns = options_.columns;
  RowTexts out;
  out.cells.resize(columns.size());
  const Value& row = displayedRow(displayRow);
  const QFontMetricsF metrics(bodyFont_);
  const double rh = rowHeight();
  for (size_t c = 0; c < columns.size() && c < widths_.size(); ++c) {
    const AppTableColumn& column = columns[c];
    if (column.cellBuilder) continue;
    const Value value = row.value(column.key);
    if (value.isNull()) continue;
    // Row values are data: shown as they are, never looked up as keys.
    QString text = textForm(value);
    if (text.isEmpty()) continue;
    if (text.size() > kMaxCellText) text.truncate(kMaxCellText);
    // One line: line breaks read as spaces.
    for (QChar& ch : text) {
      if (ch == u'\n' || ch == u'\r' || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator) ch = u' ';
    }
    const QRectF box = paddedBox(QRectF(0, 0, widths_[c], rh), column.padding);
    if (metrics.horizontalAdvance(text) > box.width()) text = metrics.elidedText(text, Qt::ElideRight, box.width());
    CellText& cell = out.cells[c];
    cell.text.setTextFormat(Qt::PlainText);
    cell.text.setText(text);
    cell.text.prepare(QTransform(), bodyFont_);
    cell.offset = alignedIn(QSizeF(cell.text.size().width(), metrics.height()), box, column.alignment);
    cell.shown = !text.isEmpty();
  }
  return out;
}

void AppTable::placeLoadingBar() {
  if (!options_.showHeaderLoadingBar) {
    delete loadingBar_;
    loadingBar_ = nullptr;
    return;
  }
  if (loadingBar_ == nullptr) {
    loadingBar_ = new LoadingBar({.segmentWidth = st::table.loadingSegment}, this);
    loadingBar_->show();
  }
  loadingBar_->setGeometry(0, body_->y(), width(), 0);
}

void AppTable::adoptEmptyChild(QWidget* previous) {
  if (previous != nullptr && previous != options_.emptyChild && previous->parentWidget() == this) {
    previous->hide();
    previous->deleteLater();
  }
  if (QWidget* empty = options_.emptyChild; empty != nullptr && empty->parentWidget() != this) {
    empty->setParent(this);
  }
}

void AppTable::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int headerPx = static_cast<int>(headerHeight());
  painter.fillRect(QRect(0, headerPx, width(), kSeparator), color(st::table.separator));
}

void AppTable::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  layoutParts();
}

void AppTable::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  vertical_->update();
  horizontal_->update();
  KitWidget::enterEvent(event);
}

void AppTable::leaveEvent(QEvent* event) {
  hovered_ = false;
  vertical_->update();
  horizontal_->update();
  KitWidget::leaveEvent(event);
}

void AppTable::kitChanged(KitChange change) {
  // Painted cells show the new look only through the body, and none of
  // what they were drawn with before stands.
  dropKeptPixels();
  body_->update();
  if (change != KitChange::locale) return;
  dropTexts();
  titleAdvances_.clear();
  layoutParts();  // the titles' widths are the new language's
  header_->update();
}

QSize AppTable::sizeHint() const {
  const std::vector<double> widths = resolveColumnWidths(options_.columns, 0, userWidths_, titleWidths());
  double sum = 0;
  for (double w : widths) sum += w;
  const int rows = std::min<int>(static_cast<int>(order_.size()), 10);
  return {kitPixels(sum), static_cast<int>(headerHeight()) + kSeparator + kitPixels(rows * rowHeight())};
}

}  // namespace kw
