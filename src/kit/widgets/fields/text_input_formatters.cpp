#include "kit/widgets/fields/text_input_formatters.h"

#include <QStringView>

namespace kw {
namespace {

// The code point at i and how many UTF-16 units it takes (a lone surrogate
// is a unit of its own).
std::pair<char32_t, int> pointAt(const QString& text, int i) {
  const QChar unit = text.at(i);
  if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
    return {QChar::surrogateToUcs4(unit, text.at(i + 1)), 2};
  }
  return {unit.unicode(), 1};
}

}  // namespace

InputTextValue InputTextValue::clamped() const {
  const int size = static_cast<int>(text.size());
  if (selectionBase < 0 || selectionExtent < 0) return {text, -1, -1};
  return {text, std::min(selectionBase, size), std::min(selectionExtent, size)};
}

TextInputFormatter filteringTextInputFormatter(std::function<bool(char32_t)> allow) {
  return TextInputFormatter([allow = std::move(allow)](const InputTextValue&, const InputTextValue& next) {
    const InputTextValue value = next.clamped();
    const auto size = static_cast<int>(value.text.size());
    InputTextValue kept{QString(), value.selectionBase, value.selectionExtent};
    kept.text.reserve(size);
    // Each selection end moves left by the dropped units before it.
    for (int i = 0; i < size;) {
      const auto [point, width] = pointAt(value.text, i);
      if (allow(point)) {
        kept.text.append(QStringView(value.text).mid(i, width));
      } else {
        if (value.selectionBase > i) kept.selectionBase -= std::min(width, value.selectionBase - i);
        if (value.selectionExtent > i) kept.selectionExtent -= std::min(width, value.selectionExtent - i);
      }
      i += width;
    }
    return kept;
  });
}

TextInputFormatter digitsOnlyTextInputFormatter() {
  return filteringTextInputFormatter([](char32_t c) { return c >= U'0' && c <= U'9'; });
}

InputTextValue applyTextInputFormatters(const std::vector<TextInputFormatter>& formatters,
                                        const InputTextValue& oldValue, InputTextValue newValue) {
  for (const TextInputFormatter& format : formatters) newValue = format(oldValue, newValue).clamped();
  return newValue;
}

}  // namespace kw
