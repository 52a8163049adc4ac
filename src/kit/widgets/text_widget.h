#pragma once

#include "kit/style/text_style.h"
#include "kit/widgets/kit_widget.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextOption>

#include <optional>
#include <utility>
#include <vector>

namespace kw {

// What happens to text that does not fit: cut at the box (clip), the last
// shown line ends in "…" (ellipsis), or no change (visible; Qt paints no
// widget outside its box, so this draws as clip at the widget's edge).
enum class TextOverflow { clip, ellipsis, visible };

// Horizontal alignment; start and end follow the layout direction.
enum class TextAlign { start, end, left, right, center };

struct TextWidgetOptions {
  // A translation key or a plain text; shown translated. Always plain text,
  // never markup.
  QString text{};
  // Data (a symbol, a name, a number, typed text): shown as given, even when
  // it happens to equal a translation key.
  bool literal = false;
  TextStyle style{};
  std::optional<KitColor> color{};  // over the style's colour
  std::optional<double> size{};     // over the style's size
  std::optional<int> weight{};      // over the style's weight
  std::optional<double> lineHeight{};
  std::optional<int> maxLines{};  // most lines shown; all when absent
  bool softWrap = true;           // wrap at soft line breaks
  TextOverflow overflow = TextOverflow::clip;
  TextAlign textAlign = TextAlign::start;

  bool operator==(const TextWidgetOptions&) const = default;
};

// The application's text control. An empty text takes no space. Lines
// break at "\n" and, with softWrap, at the width; with maxLines the rest
// is cut (and the last line ellipsised with TextOverflow::ellipsis). Text
// is drawn at the top of the box.
class TextWidget : public KitWidget {
  Q_OBJECT
 public:
  explicit TextWidget(TextWidgetOptions options, QWidget* parent = nullptr);
  TextWidget(const QString& text, KitColor color, double size, QWidget* parent = nullptr);

  // The label of every text button: the colour at 14 pixels, weight 500,
  // the given size over it, no soft wrap.
  static TextWidgetOptions button(KitColor color, QString text, double size, std::optional<int> maxLines = {},
                                  TextOverflow overflow = TextOverflow::clip);

  void setOptions(TextWidgetOptions options);
  void setSourceText(const QString& text);
  const TextWidgetOptions& options() const { return options_; }
  // The untranslated text it was given.
  const QString& sourceText() const { return options_.text; }
  // The text as shown: translated unless literal, all of it.
  QString text() const;
  QFont textFont() const;
  QColor textColor() const;
  // The lines drawn at the current width, after maxLines and ellipsis.
  QStringList shownLines() const;

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  // A line's glyphs as laid out for drawing, kept from paint to paint: the
  // runs are placed with their baseline at ascent. They live in the layout,
  // which goes with every change of the options (the font is theirs alone)
  // and of the language.
  struct Glyphs {
    QList<QGlyphRun> runs;
    double ascent = 0;
  };
  struct Line {
    QString text;
    double x = 0;  // left edge within the box
    double width = 0;
    mutable std::optional<Glyphs> glyphs;  // laid out at the first paint
  };
  struct Layout {
    int width = -1;  // -1: unbounded
    std::vector<Line> lines;
    double lineBox = 0;
    double baseline = 0;  // within one line box
    int height = 0;
  };

  // The text's lines as shaped: where each starts, its length and width,
  // and whether the line limit cut the text.
  struct ShapedLine {
    int start = 0;
    int length = 0;
    double width = 0;
  };
  struct Shaped {
    std::vector<ShapedLine> lines;
    bool cut = false;
  };
  Shaped shape(const QString& shown, const QFont& font, QTextOption::WrapMode wrap, double width) const;
  const Shaped& unwrappedShape(const QString& shown, const QFont& font) const;

  void changed();
  void dropMeasures();
  const Layout& layoutFor(int width) const;
  Layout buildLayout(int width) const;
  double naturalWidth() const;
  double minimumWidth() const;
  QString prepared() const;

  TextWidgetOptions options_;
  mutable std::optional<QString> translated_;
  mutable std::optional<Layout> layout_;             // at the painted width
  mutable std::optional<Layout> measured_;           // at the last other width asked
  mutable std::optional<double> naturalWidth_;
  mutable std::optional<double> minimumWidth_;
  mutable std::optional<Shaped> unwrapped_;          // shaped without wrapping, for every width
};

}  // namespace kw
