#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

#include <optional>

namespace kw {

// The base look of a text: colour, size in logical pixels and weight
// (100 ... 900, 400 regular).
struct TextStyle {
  QColor color = QColor(0xFFB2B2B2);
  double size = 12;
  int weight = 400;
};

struct TextWidgetOptions {
  // A translation key or a plain text; shown translated.
  QString text{};
  TextStyle style{};
  std::optional<QColor> color{};  // over the style's colour
  std::optional<double> size{};   // over the style's size
  std::optional<int> weight{};    // over the style's weight
  bool softWrap = true;
};

// The application's text element. It shows its text translated (a text
// that is no translation key shows as it is) and an empty text takes no
// space. The text is always plain: outside input never renders as markup.
class TextWidget : public QLabel {
  Q_OBJECT
 public:
  explicit TextWidget(TextWidgetOptions options, QWidget* parent = nullptr);
  TextWidget(const QString& text, QColor color, double size, QWidget* parent = nullptr);

  // The untranslated text it was given.
  const QString& sourceText() const { return options_.text; }
  void setSourceText(const QString& text);
  const TextWidgetOptions& options() const { return options_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  void apply();

  TextWidgetOptions options_;
};

}  // namespace kw
