/*
 * Builds and sizes the floating list of a dropdown: an optional search field above a scroll area
 * whose rows wrap the items' views. Rows and search field report through callbacks to the owning
 * dropdown, which keeps the hovered index, the search text and the choice of visible items; the
 * menu reads these back when it builds or recolours its rows. A rebuild with a living owner ends
 * in a layout pass that sizes the rows, the list and the widget from the limits given at
 * construction. Row indexes are positions among the visible items, so the rows must be rebuilt
 * whenever that selection changes.
 */
#include "kit/widgets/menus/app_dropdown_menu.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/menus/app_dropdown.h"
#include "kit/widgets/text_widget.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kw::detail {
namespace {

constexpr int kScrollBarWidth = 6;
constexpr int kEmptyPaddingX = 14;
constexpr int kEmptyPaddingY = 12;
constexpr double kEmptyTextSize = 11;
constexpr double kRowTextSize = 12;
constexpr int kRowTextWeight = 500;
const QString kSearchIcon = QStringLiteral("assets/svg/search.svg");

// The row's view when the item brings none: its text (or the value's) on one
// line. The value's own text is data and is never translated.
QWidget* textView(const AppDropdownItem& item) {
  // An item with neither text nor value still gets a text widget, with empty text, so the row has
  // a view to measure and colour.
  const bool fromValue = item.text.isEmpty() && !item.value.isNull();
  return new TextWidget(TextWidgetOptions{.text = fromValue ? textForm(item.value) : item.text,
                                          .literal = fromValue,
                                          .size = kRowTextSize,
                                          .weight = kRowTextWeight,
                                          .maxLines = 1,
                                          .softWrap = false,
                                          .overflow = TextOverflow::ellipsis});
}

// The empty row: its text at 11 pixels in grey.
class EmptyRow : public QWidget {
 public:
  explicit EmptyRow(const QString& text, QWidget* parent = nullptr) : QWidget(parent) {
    text_ = new TextWidget(TextWidgetOptions{.text = text,
                                             .color = KitColorRole::secondaryText,
                                             .size = kEmptyTextSize,
                                             .maxLines = 1,
                                             .softWrap = false,
                                             .overflow = TextOverflow::ellipsis},
                           this);
  }
  TextWidget* text() const { return text_; }
  // The row has no height for a width, so viewHeightAt falls back on this hint. Its padding must
  // match what resizeEvent takes off, or the text is cut.
  QSize sizeHint() const override {
    const QSize inner = text_->sizeHint();
    return {inner.width() + 2 * kEmptyPaddingX, inner.height() + 2 * kEmptyPaddingY};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    text_->setGeometry(rect().adjusted(kEmptyPaddingX, kEmptyPaddingY, -kEmptyPaddingX, -kEmptyPaddingY));
  }

 private:
  TextWidget* text_;
};

}  // namespace

int viewHeightAt(const QWidget* view, int width) {
  // A missing view counts as 0 high, so a row whose view is gone still measures its padding, 2 * 9
  // = 18 pixels.
  if (!view) return 0;
  return view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
}

void applyMenuItemTextColor(QWidget* view, const KitColor& color) {
  if (!view) return;
  // The cast gives null when the view itself is no TextWidget; the loop below skips that entry.
  // findChildren searches the whole tree, so nested texts are reached too.
  std::vector<TextWidget*> texts = {qobject_cast<TextWidget*>(view)};
  for (TextWidget* t : view->findChildren<TextWidget*>()) texts.push_back(t);
  for (TextWidget* t : texts) {
    if (!t) continue;
    // The options are copied, changed in colour alone and set back, which keeps the text, size and
    // overflow as they were.
    TextWidgetOptions options = t->options();
    options.color = color;
    t->setOptions(std::move(options));
  }
  QPalette palette = view->palette();
  palette.setColor(QPalette::WindowText, color.resolve());
  palette.setColor(QPalette::Text, color.resolve());
  view->setPalette(palette);
}

// --- AppDropdownRow ---------------------------------------------------------

AppDropdownRow::AppDropdownRow(QWidget* view, QWidget* parent) : KitWidget(parent), view_(view) {
  // The row becomes the view's parent and so deletes it with itself. setParent hides a widget,
  // hence the show.
  if (view_) {
    view_->setParent(this);
    view_->show();
  }
  applyTextColor();
}

void AppDropdownRow::setHovered(bool hovered) {
  // refreshHover calls this for every row, so rows whose state stays the same skip the recolouring
  // and the repaint.
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  applyTextColor();
  update();
}

void AppDropdownRow::applyTextColor() {
  applyMenuItemTextColor(view_, hovered_ ? KitColorRole::strongText : KitColorRole::bodyText);
}

int AppDropdownRow::resizeGetHeight(int width) const {
  // At width 100 the view is measured at 100 - 28 = 72 pixels; a view 16 high there makes a row of
  // 16 + 18 = 34.
  return viewHeightAt(view_, std::max(0, width - 2 * kPaddingX)) + 2 * kPaddingY;
}

QSize AppDropdownRow::sizeHint() const {
  const QSize inner = view_ ? view_->sizeHint() : QSize();
  // A default QSize is -1 by -1, as can be the hint of a plain widget without a layout. The clamps
  // turn that into 0, leaving a row of 28 by 18.
  return {std::max(0, inner.width()) + 2 * kPaddingX, std::max(0, inner.height()) + 2 * kPaddingY};
}

void AppDropdownRow::paintEvent(QPaintEvent*) {
  if (!hovered_) return;
  QPainter painter(this);
  const QRectF box(rect());
  // The band is strongest in the middle and fades to both sides. The view is a child widget and is
  // painted after this, so its text stays on top.
  QLinearGradient band(box.topLeft(), box.topRight());
  const KitColor accent = KitColorRole::accent;
  band.setColorAt(0, accent.withOpacity(0.2).resolve());
  band.setColorAt(0.5, accent.withOpacity(0.4).resolve());
  band.setColorAt(1, accent.withOpacity(0.2).resolve());
  painter.fillRect(box, band);
  painter.fillRect(QRectF(0, 0, box.width(), 1), color(accent));
  painter.fillRect(QRectF(0, box.height() - 1, box.width(), 1), color(accent));
}

void AppDropdownRow::resizeEvent(QResizeEvent*) {
  if (view_) view_->setGeometry(rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY));
}

void AppDropdownRow::enterEvent(QEnterEvent*) {
  // The callback is copied before the call, so the running closure stays alive even if the member
  // is replaced meanwhile.
  const KitAction<> enter = onEnter;
  enter();
}

void AppDropdownRow::leaveEvent(QEvent*) {
  pressed_ = false;
  const KitAction<> leave = onLeave;
  leave();
}

void AppDropdownRow::mousePressEvent(QMouseEvent* event) {
  // A press of another button clears the flag: left down, right down, left up is no tap. Accepting
  // the event keeps it from going on to the parent widgets.
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void AppDropdownRow::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the pressed widget even when the pointer has moved off it, so the
  // position is tested: pressing, dragging away and letting go picks nothing.
  const bool tapped = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (!tapped) return;
  const KitAction<> tap = onTap;  // the owner may rebuild the rows from inside it
  tap();
}

void AppDropdownRow::kitChanged(KitChange change) {
  if (change == KitChange::palette) applyTextColor();  // plain Qt texts hold a resolved colour
}

// --- AppDropdownSearchField -------------------------------------------------

AppDropdownSearchField::AppDropdownSearchField(const QString& hint, const QString& text, QWidget* parent)
    : KitWidget(parent), hint_(hint) {
  icon_ = IconWidget::svg(kSearchIcon, {.size = 14, .color = KitColorRole::secondaryText}, this);
  edit_ = new QLineEdit(this);
  edit_->setFrame(false);
  // The starting text is set before textChanged is connected, so opening the menu doesn't report
  // it as a search.
  edit_->setText(text);
  edit_->setFont(kitFont(12, 400));
  edit_->installEventFilter(this);
  applyLook();
  // textChanged also fires when code calls setText, not only on typing, so such a change reaches
  // the owner as well.
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& changed) {
    const KitAction<const QString&> report = onChanged;
    report(changed);
  });
}

QString AppDropdownSearchField::hintText() const { return edit_->placeholderText(); }

void AppDropdownSearchField::focusText() {
  // isVisible is true only once all parents are shown, so a call before the menu is on screen does
  // nothing.
  if (edit_->isVisible() && edit_->focusPolicy() != Qt::NoFocus) edit_->setFocus(Qt::OtherFocusReason);
}

QSize AppDropdownSearchField::sizeHint() const { return {120, kHeight}; }

bool AppDropdownSearchField::eventFilter(QObject* watched, QEvent* event) {
  // The outline is painted by this widget but depends on the edit's focus, so a focus change in
  // the child has to ask for the repaint. Returning false lets the edit handle the event as usual.
  if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return false;
}

void AppDropdownSearchField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A 1-pixel pen is centred on its path; the half-pixel inset puts the line on whole pixels and
  // keeps it inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(color(edit_->hasFocus() ? KitColorRole::accent : KitColorRole::track), 1));
  painter.setBrush(color(KitColorRole::inputFill));
  painter.drawRoundedRect(box, 4, 4);
}

void AppDropdownSearchField::resizeEvent(QResizeEvent*) {
  const int iconEdge = 14;
  icon_->setGeometry(8, (height() - iconEdge) / 2, iconEdge, iconEdge);
  // The text starts at 8 + 14 + 6 = 28. At the hinted width of 120 the edit gets 120 - 28 - 8 = 84
  // pixels.
  const int left = 8 + iconEdge + 6;
  edit_->setGeometry(left, 1, std::max(0, width() - left - 8), height() - 2);
}

void AppDropdownSearchField::kitChanged(KitChange) { applyLook(); }

void AppDropdownSearchField::applyLook() {
  QPalette palette = edit_->palette();
  palette.setColor(QPalette::Base, color(KitColorRole::inputFill));
  palette.setColor(QPalette::Text, color(KitColorRole::bodyText));
  palette.setColor(QPalette::PlaceholderText, color(KitColorRole::secondaryText));
  palette.setColor(QPalette::Highlight, color(KitColorRole::accent));
  palette.setColor(QPalette::HighlightedText, color(KitColorRole::strongText));
  edit_->setPalette(palette);
  // hint_ keeps the untranslated text, so a later call can translate it again after a language
  // change; hintText returns the translated form.
  edit_->setPlaceholderText(kw::tr(hint_));
}

// --- AppDropdownMenu --------------------------------------------------------

AppDropdownMenu::AppDropdownMenu(AppDropdown* owner, Limits limits, QWidget* parent)
    : KitWidget(parent), owner_(owner), limits_(limits) {
  // The owner must exist here. Later uses test owner_ because the dropdown can be destroyed while
  // its menu is still alive.
  const AppDropdownOptions& options = owner->options();
  if (options.searchable) {
    search_ = new AppDropdownSearchField(options.searchHintText.value_or(QStringLiteral("Search")),
                                         owner->searchText_, this);
    search_->onChanged = [this](const QString& text) {
      if (owner_) owner_->handleSearchChanged(text);
    };
  }
  list_ = new QScrollArea(this);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // fit sets the size of rowsBox_ itself; a resizable scroll area would overrule it.
  list_->setWidgetResizable(false);
  list_->viewport()->setAutoFillBackground(false);
  rowsBox_ = new QWidget;
  list_->setWidget(rowsBox_);
  rowsBox_->setAutoFillBackground(false);  // setWidget turned it on: the panel shows through
  styleScrollBar();
  // This comes last because it needs the list and rowsBox_, and its layout pass also places the
  // search field.
  rebuildRows();
}

void AppDropdownMenu::rebuildRows() {
  // Old rows go later: a row's own tap may be what rebuilds them.
  for (AppDropdownRow* row : rows_) {
    // Deletion waits for the event loop, so the old rows are hidden at once to keep them from
    // showing among the new ones.
    row->hide();
    row->deleteLater();
  }
  rows_.clear();
  if (empty_) {
    empty_->hide();
    empty_->deleteLater();
    empty_ = nullptr;
  }
  // Without an owner the list stays empty and the widget keeps its last size.
  if (!owner_) return;
  const AppDropdownOptions& options = owner_->options();
  const std::vector<int> visible = owner_->visibleItems();
  for (size_t position = 0; position < visible.size(); ++position) {
    // The visible list holds indexes into options.items, while the callbacks report the row's
    // position. With visible = {2, 5} the second row shows item 5 but calls pick(1).
    const AppDropdownItem& item = options.items[static_cast<size_t>(visible[position])];
    QWidget* view = item.view ? item.view() : nullptr;
    auto* row = new AppDropdownRow(view ? view : textView(item), rowsBox_);
    const int index = static_cast<int>(position);
    QPointer<AppDropdown> owner = owner_;
    row->onEnter = [owner, index] {
      if (owner) owner->updateHovered(index);
    };
    row->onLeave = [owner, index] {
      // A leave that arrives after the hover has moved to another row must not wipe the newer
      // index.
      if (owner && owner->hoveredIndex() == index) owner->updateHovered(std::nullopt);
    };
    row->onTap = [owner, index] {
      if (owner) owner->pick(index);
    };
    row->show();
    rows_.push_back(row);
  }
  if (rows_.empty()) {
    empty_ = new EmptyRow(options.emptyText.value_or(QStringLiteral("No data")), rowsBox_);
    empty_->show();
  }
  // New rows start unhovered, so the owner's current index is applied again before the layout.
  refreshHover();
  fit();
}

void AppDropdownMenu::refreshHover() {
  const std::optional<int> hovered = owner_ ? owner_->hoveredIndex() : std::nullopt;
  // An empty optional equals no index, so without a hovered row every row is cleared.
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->setHovered(hovered == static_cast<int>(i));
}

void AppDropdownMenu::scrollToTop() { list_->verticalScrollBar()->setValue(0); }

QRect AppDropdownMenu::panelRect() const { return rect().adjusted(kShadow, kShadow, -kShadow, -kShadow); }

void AppDropdownMenu::fit() {
  const int searchBlock = search_ ? kSearchBlock : 0;
  // The maximum is rounded down so the panel can't exceed it, and the base is capped by it: a base
  // of 200.6 and a maximum of 180.9 give 180 for both.
  const int ceiling = std::max(0, static_cast<int>(std::floor(limits_.maxWidth)));
  const int base = std::min(ceiling, std::max(0, static_cast<int>(std::lround(limits_.baseWidth))));
  const int heightLimit = std::max(0, static_cast<int>(std::floor(limits_.height)));

  std::vector<QWidget*> parts(rows_.begin(), rows_.end());
  if (empty_) parts.push_back(empty_);
  int naturalWidth = 0;
  for (QWidget* part : parts) naturalWidth = std::max(naturalWidth, part->sizeHint().width());
  // A free width follows the widest row within its bounds. With base 120 and ceiling 300, a
  // natural width of 80 gives 120 and one of 340 gives 300.
  const int width0 = limits_.fixedWidth ? base : std::clamp(naturalWidth, base, std::max(base, ceiling));
  auto contentHeight = [&parts](int rowWidth) {
    int total = 0;
    for (QWidget* part : parts) total += viewHeightAt(part, rowWidth);
    return total;
  };
  // With a height limit of 200 and a search field, the rows get 200 - 8 - 42 = 150.
  const int room = std::max(0, heightLimit - 2 * kPaddingY - searchBlock);
  int width = width0;
  int rowWidth = width;
  int content = contentHeight(rowWidth);
  const bool scrolls = content > room;
  if (scrolls) {
    // The scroll bar takes its width from the rows; a free width grows by it
    // only where the rows need it.
    if (!limits_.fixedWidth) width = std::clamp(naturalWidth + kScrollBarWidth, base, std::max(base, ceiling));
    // With base 120 and a natural width of 150 the panel grows to 156 and the rows keep 150; with
    // base 200 it stays 200 and the rows get 194. Narrower rows may wrap, so the content is
    // measured again.
    rowWidth = std::max(0, width - kScrollBarWidth);
    content = contentHeight(rowWidth);
  }
  const int listHeight = std::min(content, room);
  const int panelHeight = std::min(heightLimit, 2 * kPaddingY + searchBlock + listHeight);

  int y = 0;
  for (QWidget* part : parts) {
    const int h = viewHeightAt(part, rowWidth);
    part->setGeometry(0, y, rowWidth, h);
    y += h;
  }
  // The box takes the full content height while the list shows only listHeight of it; the
  // difference is the scroll range.
  rowsBox_->resize(rowWidth, content);
  // The resize must come before panelRect, which derives the panel from the widget's current size.
  resize(width + 2 * kShadow, panelHeight + 2 * kShadow);
  const QRect panel = panelRect();
  if (search_) search_->setGeometry(panel.left() + 8, panel.top() + kPaddingY + 8, std::max(0, width - 16),
                                    AppDropdownSearchField::kHeight);
  list_->setGeometry(panel.left(), panel.top() + kPaddingY + searchBlock, width, listHeight);
  // No room at all: a panel of no height shows nothing.
  list_->setVisible(listHeight > 0);
  // The field shows only when it fits whole. A limit of 30 gives a panel 30 high, less than 8 + 42
  // = 50, so it is hidden.
  if (search_) search_->setVisible(panelHeight >= 2 * kPaddingY + searchBlock);
  update();
}

void AppDropdownMenu::styleScrollBar() {
  // The thumb stays shown and can be dragged; its colours follow the palette.
  styleKitScrollBar(list_->verticalScrollBar(), color(KitColorRole::track),
                    {.width = kScrollBarWidth, .margin = QStringLiteral("2px 1px 2px 0"), .radius = 2});
}

void AppDropdownMenu::paintEvent(QPaintEvent*) {
  const QRectF panel(panelRect());
  if (panel.height() <= 0 || panel.width() <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A soft shadow, a little lower than the panel.
  for (int i = 1; i <= kShadow; ++i) {
    // Each pass fills a whole rounded rectangle, not an outline, so the layers add up near the
    // panel and thin out to a single one at the outer edge.
    QPainterPath ring;
    ring.addRoundedRect(panel.adjusted(-i, -i + 2, i, i + 2), kRadius + i, kRadius + i);
    painter.fillPath(ring, KitColor(KitColorRole::shadow).withOpacity(18 / 255.0).resolve());
  }
  QPainterPath shape;
  shape.addRoundedRect(panel, kRadius, kRadius);
  painter.fillPath(shape, KitGradient{KitColorRole::raised, KitColorRole::panelBackground}.brush(panel));
}

void AppDropdownMenu::kitChanged(KitChange change) {
  // The scroll bar's style is given resolved colours and needs a new set after a palette change. A
  // new language changes text widths, so the layout is measured again.
  if (change == KitChange::palette) styleScrollBar();
  if (change == KitChange::locale) fit();
}

}  // namespace kw::detail
