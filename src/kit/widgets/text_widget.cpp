/*
 * Measures and paints a translated or literal string with wrapping, a line limit, an ellipsis and
 * alignment. text() and prepared() give the string, shape() breaks it into lines, and
 * buildLayout() turns those into positioned lines with a height, which painting and the height
 * queries use. The results are cached by const calls, so a new text, font or locale must empty
 * them through dropMeasures() before anything is asked again. Empty source text has zero size and
 * paints nothing.
 */
#include "kit/widgets/text_widget.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/elided_text_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <limits>

namespace kw {
namespace {

// Wide enough for any line laid out without a width.
constexpr double kUnbounded = 1e7;

}  // namespace

TextWidget::TextWidget(TextWidgetOptions options, QWidget* parent) : KitWidget(parent), options_(std::move(options)) {
  changed();
}

TextWidget::TextWidget(const QString& text, KitColor color, double size, QWidget* parent)
    : TextWidget(TextWidgetOptions{.text = text, .color = color, .size = size}, parent) {}

TextWidgetOptions TextWidget::button(KitColor color, QString text, double size, std::optional<int> maxLines,
                                     TextOverflow overflow) {
  return {.text = std::move(text),
          .style = TextStyle{.color = color, .size = 14, .weight = 500},
          .size = size,
          .maxLines = maxLines,
          .softWrap = false,
          .overflow = overflow};
}

void TextWidget::setOptions(TextWidgetOptions options) {
  // Compared before options is moved from. The colours are left out: they need no new layout, and
  // stored glyph runs hold none, as the painter's pen supplies it at each paint.
  const bool measureChanged = options.text != options_.text || options.literal != options_.literal ||
                              options.style.size != options_.style.size ||
                              options.style.weight != options_.style.weight || options.size != options_.size ||
                              options.weight != options_.weight || options.lineHeight != options_.lineHeight ||
                              options.style.lineHeight != options_.style.lineHeight ||
                              options.maxLines != options_.maxLines || options.softWrap != options_.softWrap ||
                              options.overflow != options_.overflow || options.textAlign != options_.textAlign;
  if (!assign(options_, std::move(options))) return;
  if (measureChanged) {
    changed();
  } else {
    update();  // only the colour
  }
}

void TextWidget::setSourceText(const QString& text) {
  TextWidgetOptions next = options_;
  next.text = text;
  setOptions(std::move(next));
}

// The caches are emptied before relayout(), so that no size measured from the old options is
// handed out. Only wrapped text has a height that depends on its width.
void TextWidget::changed() {
  dropMeasures();
  setHeightForWidth(options_.softWrap);
  relayout();
}

void TextWidget::dropMeasures() {
  translated_.reset();
  layout_.reset();
  measured_.reset();
  naturalWidth_.reset();
  minimumWidth_.reset();
  unwrapped_.reset();
}

void TextWidget::kitChanged(KitChange change) {
  if (change == KitChange::locale) dropMeasures();
}

QString TextWidget::text() const {
  if (!translated_) translated_ = options_.text.isEmpty() || options_.literal ? options_.text : kw::tr(options_.text);
  return *translated_;
}

QFont TextWidget::textFont() const {
  return kitFont(options_.size.value_or(options_.style.size), options_.weight.value_or(options_.style.weight));
}

QColor TextWidget::textColor() const { return color(options_.color.value_or(options_.style.color)); }

// CR LF pairs go first, or a stray CR would stay before each break. shape() returns positions in
// this string, not in text(): "a\r\nb" has four characters there and three here.
QString TextWidget::prepared() const {
  QString shown = text();
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return shown;
}

// A negative width means unbounded: lines break only at separators, and nothing is elided or
// aligned.
TextWidget::Layout TextWidget::buildLayout(int width) const {
  Layout out;
  out.width = width;
  const QString shown = prepared();
  if (shown.isEmpty()) return out;

  const QFont font = textFont();
  const QFontMetricsF metrics(font);
  const std::optional<double> factor = options_.lineHeight ? options_.lineHeight : options_.style.lineHeight;
  const double size = options_.size.value_or(options_.style.size);
  // With size 12 and factor 1.5 the box is 18; a font 15 high with ascent 12 then has its baseline
  // at (18-15)/2+12=13.5, the spare height split above and below.
  out.lineBox = factor ? std::max(1.0, size * *factor) : metrics.height();
  out.baseline = (out.lineBox - metrics.height()) / 2 + metrics.ascent();

  const double available = width < 0 ? kUnbounded : std::max(0, width);
  // Unwrapped, the lines do not depend on the width: the text is shaped once
  // for every width asked. Wrapped text that fits the width breaks the same.
  const Shaped* shaped = &unwrappedShape(shown, font);
  std::optional<Shaped> wrapped;
  if (options_.softWrap && width >= 0) {
    double widest = 0;
    for (const ShapedLine& line : shaped->lines) widest = std::max(widest, line.width);
    // Text within a pixel of the width still goes through the real wrapping pass: 99.5 in 100 is
    // not taken as fitting.
    if (widest + 1 > available) {
      wrapped = shape(shown, font, QTextOption::WrapAtWordBoundaryOrAnywhere, available);
      shaped = &*wrapped;
    }
  }
  const std::vector<ShapedLine>& ranges = shaped->lines;
  const bool cut = shaped->cut;

  const bool ellipsis = options_.overflow == TextOverflow::ellipsis && width >= 0;
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const ShapedLine& r = ranges[i];
    Line line;
    line.text = shown.mid(r.start, r.length);
    if (line.text.endsWith(QChar::LineSeparator)) line.text.chop(1);
    line.width = r.width;
    const bool lastShown = i + 1 == ranges.size();
    // Applies to a line that is too wide and to the last kept line of a cut text. If "one two
    // three" is cut after "one two", the whole rest from "one" is elided, so the ellipsis appears
    // although the kept line fits. Separators become spaces because the rest lands on one line.
    if (ellipsis && ((cut && lastShown) || r.width > available)) {
      // The rest of the text ends in "…" within the width.
      QString rest = lastShown && cut ? shown.mid(r.start) : line.text;
      rest.replace(QChar::LineSeparator, QLatin1Char(' '));
      line.text = metrics.elidedText(rest, Qt::ElideRight, available);
      line.width = metrics.horizontalAdvance(line.text);
    }
    if (width >= 0) {
      // A 60 px line in a width of 100 leaves 40, so it starts at 0, 20 or 40. An overflowing line
      // makes the slack negative, and centring then overhangs both sides equally.
      const double slack = available - line.width;
      switch (options_.textAlign) {
        case TextAlign::start: line.x = rightToLeft ? slack : 0; break;
        case TextAlign::end: line.x = rightToLeft ? 0 : slack; break;
        case TextAlign::left: line.x = 0; break;
        case TextAlign::right: line.x = slack; break;
        case TextAlign::center: line.x = slack / 2; break;
      }
    }
    out.lines.push_back(std::move(line));
  }
  // The small subtraction keeps rounding noise from adding a pixel: 54.0000000001 gives 54, not
  // 55.
  out.height = qCeil(out.lineBox * static_cast<double>(out.lines.size()) - 1e-6);
  return out;
}

TextWidget::Shaped TextWidget::shape(const QString& shown, const QFont& font, QTextOption::WrapMode wrap,
                                     double width) const {
  Shaped out;
  QTextLayout layout(shown, font);
  QTextOption option;
  option.setWrapMode(wrap);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The text counts as cut only when a line beyond the limit really exists: with maxLines 2, two
    // lines stay uncut and a third stops the loop. A limit of 0 or less keeps no line.
    if (options_.maxLines && static_cast<int>(out.lines.size()) >= std::max(0, *options_.maxLines)) {
      out.cut = true;
      break;
    }
    line.setLineWidth(width);
    out.lines.push_back({line.textStart(), line.textLength(), line.naturalTextWidth()});
  }
  layout.endLayout();
  return out;
}

// The cache does not compare its arguments, so whatever changes the text or the font has to go
// through dropMeasures() first.
const TextWidget::Shaped& TextWidget::unwrappedShape(const QString& shown, const QFont& font) const {
  if (!unwrapped_) unwrapped_ = shape(shown, font, QTextOption::NoWrap, kUnbounded);
  return *unwrapped_;
}

// The reference lasts until a call with another width or dropMeasures(). Glyphs stored while
// painting live in these lines and go with them.
const TextWidget::Layout& TextWidget::layoutFor(int width) const {
  if (!layout_ || layout_->width != width) {
    // A layout pass has usually measured this width already.
    layout_ = measured_ && measured_->width == width ? *measured_ : buildLayout(width);
  }
  return *layout_;
}

double TextWidget::naturalWidth() const {
  if (!naturalWidth_) {
    const Layout unbounded = buildLayout(-1);
    double widest = 0;
    for (const Line& line : unbounded.lines) widest = std::max(widest, line.width);
    naturalWidth_ = widest;
  }
  return *naturalWidth_;
}

double TextWidget::minimumWidth() const {
  if (!minimumWidth_) {
    if (!options_.softWrap) {
      minimumWidth_ = options_.overflow == TextOverflow::ellipsis
                          ? std::min(naturalWidth(), QFontMetricsF(textFont()).horizontalAdvance(QChar(0x2026)))
                          : naturalWidth();
    } else {
      // The widest piece that cannot break: a word, or one Chinese character.
      QTextLayout layout(prepared(), textFont());
      QTextOption option;
      option.setWrapMode(QTextOption::WordWrap);
      layout.setTextOption(option);
      double widest = 0;
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Width 0 makes each line take the smallest piece the wrap mode allows.
        line.setLineWidth(0);
        widest = std::max(widest, line.naturalTextWidth());
      }
      layout.endLayout();
      // Capped because this pass ignores maxLines: a long word in a dropped line must not push the
      // minimum above the natural width.
      minimumWidth_ = std::min(widest, naturalWidth());
    }
  }
  return *minimumWidth_;
}

// Once -1 replaces the width, every width shares one measurement; layoutFor() still builds its own
// for the painted width, where elision and alignment count.
int TextWidget::resizeGetHeight(int width) const {
  if (options_.text.isEmpty()) return 0;
  // Without soft wrap the width only moves the ellipsis, never the height.
  if (!options_.softWrap) width = -1;
  if (layout_ && layout_->width == width) return layout_->height;
  if (!measured_ || measured_->width != width) measured_ = buildLayout(width);
  return measured_->height;
}

QSize TextWidget::sizeHint() const {
  if (options_.text.isEmpty()) return {0, 0};
  // Rounded up, so 99.3 asks for 100: a widget of 99 would elide or wrap its own text.
  const int width = qCeil(naturalWidth() - 1e-6);
  return {width, resizeGetHeight(width)};
}

QSize TextWidget::minimumSizeHint() const {
  if (options_.text.isEmpty()) return {0, 0};
  const int width = qCeil(minimumWidth() - 1e-6);
  return {width, sizeHint().height()};
}

QStringList TextWidget::shownLines() const {
  QStringList out;
  for (const Line& line : layoutFor(width()).lines) out << line.text;
  return out;
}

void TextWidget::paintEvent(QPaintEvent*) {
  if (options_.text.isEmpty()) return;
  const Layout& layout = layoutFor(width());
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  if (options_.overflow != TextOverflow::visible) painter.setClipRect(rect());
  const QFont font = textFont();
  painter.setFont(font);
  painter.setPen(textColor());
  // A font sized in pixels, drawn moved or scaled, draws the glyphs its
  // layout placed at the first paint: a repaint does not shape the text
  // again. Turned, right to left or in points, drawText lays it out anew.
  const bool keepGlyphs = font.pixelSize() > 0 && painter.deviceTransform().type() <= QTransform::TxScale &&
                          painter.layoutDirection() == Qt::LeftToRight;
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    const Line& line = layout.lines[i];
    const QPointF baseline(line.x, layout.lineBox * static_cast<double>(i) + layout.baseline);
    if (!keepGlyphs || !isPlainLine(line.text)) {
      painter.drawText(baseline, line.text);
      continue;
    }
    if (!line.glyphs) {
      QTextLayout laidOut(line.text, font);
      QTextOption option;
      option.setTextDirection(Qt::LeftToRight);
      laidOut.setTextOption(option);
      laidOut.setCacheEnabled(true);
      laidOut.beginLayout();
      QTextLine shaped = laidOut.createLine();
      if (shaped.isValid()) shaped.setLineWidth(kUnbounded);
      laidOut.endLayout();
      line.glyphs = Glyphs{laidOut.glyphRuns(), shaped.isValid() ? shaped.ascent() : 0.0};
    }
    // A glyph run is placed from the top of its layout, not from the baseline, so the ascent is
    // taken off: baseline 13.5 with ascent 12 draws from 1.5.
    for (const QGlyphRun& run : line.glyphs->runs) {
      painter.drawGlyphRun(baseline - QPointF(0, line.glyphs->ascent), run);
    }
  }
}

}  // namespace kw
