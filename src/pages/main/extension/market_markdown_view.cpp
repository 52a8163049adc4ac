#include "pages/main/extension/market_markdown_view.h"

#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "kit/style/screen_colors.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QWheelEvent>

#include <cmath>
#include <utility>
#include <vector>

namespace kw {

namespace {

constexpr double kBodySize = 12;
constexpr int kLineHeightPercent = 155;
constexpr double kHeadingSizes[] = {18, 16, 14};
const QColor kDarkBand(kExtensionQuoteBand);
const QColor kCodeGround(kExtensionCodeGround);
const QColor kCodeBorder(kExtensionCodeBorder);

bool isCodeBlock(const QTextBlock& block) {
  const QTextBlockFormat format = block.blockFormat();
  return format.hasProperty(QTextFormat::BlockCodeFence) || format.hasProperty(QTextFormat::BlockCodeLanguage) ||
         format.nonBreakableLines();
}

int quoteLevel(const QTextBlock& block) { return block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel); }

void mergeRange(QTextDocument* document, int from, int to, const QTextCharFormat& format) {
  QTextCursor cursor(document);
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  cursor.mergeCharFormat(format);
}

}  // namespace

QVariant InertTextDocument::loadResource(int, const QUrl&) {
  ++refused_;
  return {};
}

MarketMarkdownView::MarketMarkdownView(const QString& markdown, QWidget* parent)
    : QTextEdit(parent), document_(new InertTextDocument(this)) {
  document_->setDocumentMargin(0);
  document_->setDefaultFont(kitFont(kBodySize, 400));
  document_->setUndoRedoEnabled(false);
  // Taken empty, then given a null page size: the text is laid out once,
  // at the width the view gets, and not at the width of a view not yet
  // placed.
  setDocument(document_);
  document_->setPageSize(QSizeF(0, 0));
  {
    // One edit: the importer's cursor does not place itself on a laid-out
    // line after every piece it adds.
    QTextCursor editing(document_);
    editing.beginEditBlock();
    document_->setMarkdown(
        markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    applyLook();
    editing.endEditBlock();
  }
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Its height is the text's at its width; a fixed one would be capped at
  // the hint, which is not known before the width is.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
}

QVariant MarketMarkdownView::loadResource(int, const QUrl&) { return {}; }

void MarketMarkdownView::applyLook() {
  const QColor body = KitColor(KitColorRole::bodyText).resolve();
  const QColor strong = KitColor(KitColorRole::strongText).resolve();
  const QColor accent = KitColor(KitColorRole::accent).resolve();
  const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);

  QTextCursor editing(document_);
  editing.beginEditBlock();
  for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
    const int from = block.position();
    const int to = from + block.length() - 1;
    QTextBlockFormat blockFormat = block.blockFormat();
    QTextCharFormat look;
    const int heading = blockFormat.headingLevel();
    if (isCodeBlock(block)) {
      QFont code = mono;
      code.setPixelSize(11);
      look.setFont(code);
      look.setForeground(strong);
      blockFormat.setLeftMargin(12);
      blockFormat.setRightMargin(12);
      blockFormat.setTopMargin(block.previous().isValid() && isCodeBlock(block.previous()) ? 0 : 10);
      blockFormat.setBottomMargin(block.next().isValid() && isCodeBlock(block.next()) ? 0 : 10);
    } else if (heading > 0) {
      QFont font = kitFont(heading <= 3 ? kHeadingSizes[heading - 1] : 13, 700);
      look.setFont(font);
      look.setForeground(strong);
      blockFormat.setTopMargin(heading == 1 ? 6 : 10);
      blockFormat.setBottomMargin(6);
    } else {
      // Size and family only: bold and italic spans keep their weight.
      look.setFontFamilies(kitFont(kBodySize, 400).families());
      look.setProperty(QTextFormat::FontPixelSize, static_cast<int>(kBodySize));
      look.setForeground(body);
      blockFormat.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
      if (quoteLevel(block) > 0) {
        blockFormat.setLeftMargin(14.0 * quoteLevel(block));
        blockFormat.setTopMargin(4);
        blockFormat.setBottomMargin(4);
      }
    }
    QTextCursor cursor(block);
    cursor.setBlockFormat(blockFormat);
    if (to > from) mergeRange(document_, from, to, look);

    // Links and inline code within the block, gathered before they change.
    std::vector<std::pair<std::pair<int, int>, QTextCharFormat>> spans;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      QTextCharFormat span;
      if (format.isAnchor()) {
        span.setForeground(accent);
        span.setFontUnderline(false);
      } else if (format.fontFixedPitch() && !isCodeBlock(block)) {
        QFont code = mono;
        code.setPixelSize(11);
        span.setFont(code);
        span.setForeground(strong);
        span.setBackground(kCodeGround);
      } else {
        continue;
      }
      spans.push_back({{fragment.position(), fragment.position() + fragment.length()}, span});
    }
    for (const auto& [range, span] : spans) mergeRange(document_, range.first, range.second, span);
  }
  editing.endEditBlock();
}

int MarketMarkdownView::textHeight() const {
  return static_cast<int>(std::ceil(document_->size().height())) + 2;
}

int MarketMarkdownView::heightForWidth(int width) const {
  // The text is laid out at the width asked: the layouts ask the width
  // the view then gets, and it is not laid out again for it.
  const int text = std::max(width - 2 * frameWidth(), 1);
  if (document_->pageSize().isNull() || document_->textWidth() != text) document_->setTextWidth(text);
  return textHeight();
}

QSize MarketMarkdownView::sizeHint() const {
  // The height of the text as last laid out; none before it has a width.
  return {200, document_->pageSize().isNull() ? 2 : textHeight()};
}

QSize MarketMarkdownView::minimumSizeHint() const { return {0, sizeHint().height()}; }

void MarketMarkdownView::resizeEvent(QResizeEvent* event) {
  // Laid out at the viewport's width already (the layouts asked its height
  // for it), the text is not laid out again: only the scroll ranges follow.
  const int text = std::max(viewport()->width(), 1);
  const bool laidOut = !document_->pageSize().isNull() && document_->textWidth() == text;
  if (!laidOut) document_->setTextWidth(text);
  QResizeEvent same(event->size(), event->size());
  QTextEdit::resizeEvent(&same);
  if (!laidOut || height() != textHeight()) updateGeometry();
}

void MarketMarkdownView::wheelEvent(QWheelEvent* event) {
  // The page around it scrolls.
  event->ignore();
}

void MarketMarkdownView::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, -verticalScrollBar()->value());
    QAbstractTextDocumentLayout* layout = document_->documentLayout();
    const QColor accent = KitColor(KitColorRole::accent).resolve();
    const double width = viewport()->width();
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
      const QRectF box = layout->blockBoundingRect(block);
      if (isCodeBlock(block)) {
        // One box around a run of code lines, drawn around their text.
        if (block.previous().isValid() && isCodeBlock(block.previous())) continue;
        QRectF run;
        for (QTextBlock next = block; next.isValid() && isCodeBlock(next); next = next.next()) {
          const QRectF lines = next.layout()->boundingRect().translated(layout->blockBoundingRect(next).topLeft());
          run = run.isNull() ? lines : run.united(lines);
        }
        const QRectF frame(0.5, run.top() - 6.5, width - 1, run.height() + 13);
        painter.setPen(QPen(kCodeBorder, 1));
        painter.setBrush(kCodeGround);
        painter.drawRoundedRect(frame, 6, 6);
      } else if (quoteLevel(block) > 0) {
        const QRectF band(0, box.top() + 2, width, box.height() - 4);
        painter.fillRect(band, kDarkBand);
        painter.fillRect(QRectF(0, band.top(), 3, band.height()), accent);
      }
    }
  }
  QTextEdit::paintEvent(event);
}

}  // namespace kw
