#pragma once

#include <QString>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace kw {

// The text of a field with its selection: base is where the selection
// started, extent where it ends (the caret). Both -1: no selection.
struct InputTextValue {
  QString text;
  int selectionBase = -1;
  int selectionExtent = -1;

  // The caret collapsed at the end of text.
  static InputTextValue atEnd(QString text) {
    const int end = static_cast<int>(text.size());
    return {std::move(text), end, end};
  }
  int selectionStart() const { return std::min(selectionBase, selectionExtent); }
  int selectionEnd() const { return std::max(selectionBase, selectionExtent); }
  bool hasSelection() const { return selectionBase >= 0 && selectionExtent >= 0 && selectionBase != selectionExtent; }
  // The same value with the selection kept inside the text.
  InputTextValue clamped() const;

  bool operator==(const InputTextValue&) const = default;
};

// A filter of the user's edits (typing, pasting, dropping): given the value
// before the edit and the value the edit made, the value the field keeps.
// Two formatters compare equal when both are set or both are empty, as
// KitAction does: a field handed fresh closures for the same job shows
// nothing new, and always keeps the latest.
class TextInputFormatter {
 public:
  using Run = std::function<InputTextValue(const InputTextValue& oldValue, const InputTextValue& newValue)>;

  TextInputFormatter() = default;
  TextInputFormatter(Run run) : run_(std::move(run)) {}  // NOLINT: a function is a formatter

  explicit operator bool() const { return static_cast<bool>(run_); }
  InputTextValue operator()(const InputTextValue& oldValue, const InputTextValue& newValue) const {
    return run_ ? run_(oldValue, newValue) : newValue;
  }
  bool operator==(const TextInputFormatter& other) const {
    return static_cast<bool>(run_) == static_cast<bool>(other.run_);
  }

 private:
  Run run_;
};

// Keeps the characters (code points) allow accepts and drops the rest,
// moving the selection with the characters around it.
TextInputFormatter filteringTextInputFormatter(std::function<bool(char32_t)> allow);
// Only the ASCII digits 0-9 (the leverage field and other whole numbers).
TextInputFormatter digitsOnlyTextInputFormatter();

// Runs the formatters in order, each on the previous one's result.
InputTextValue applyTextInputFormatters(const std::vector<TextInputFormatter>& formatters,
                                        const InputTextValue& oldValue, InputTextValue newValue);

}  // namespace kw
