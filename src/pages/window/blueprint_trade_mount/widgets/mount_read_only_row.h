#pragma once

#include "pages/window/blueprint_trade_mount/widgets/mount_labeled_row.h"

#include <QString>

#include <memory>

namespace kw {

class InputTextController;
class InputWidget;

namespace detail {

struct MountReadOnlyRowOptions {
  QString labelKey;
  QString value{};
  int minLines = 1;
  int maxLines = 1;

  bool operator==(const MountReadOnlyRowOptions&) const = default;
};

// A labelled bordered field whose text can be selected but not edited.
// Beside more than one line the label stands at the top.
class MountReadOnlyRow : public MountLabeledRow {
  Q_OBJECT
 public:
  static constexpr int kTopLabelOffset = 8;

  explicit MountReadOnlyRow(MountReadOnlyRowOptions options, QWidget* parent = nullptr);
  ~MountReadOnlyRow() override;

  // A rebuild: a new value replaces the text (caret at its end) unless the
  // field already shows it, so the same value keeps the user's selection.
  void setOptions(MountReadOnlyRowOptions options);
  const MountReadOnlyRowOptions& options() const { return options_; }
  InputTextController& controller() const { return *controller_; }
  InputWidget* field() const { return field_; }

 private:
  static LabelPlacement placementFor(const MountReadOnlyRowOptions& options);
  void applyField();

  MountReadOnlyRowOptions options_;
  std::unique_ptr<InputTextController> controller_;
  InputWidget* field_ = nullptr;
};

}  // namespace detail
}  // namespace kw
