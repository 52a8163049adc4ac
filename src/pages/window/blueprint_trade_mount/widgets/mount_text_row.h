#pragma once

#include "kit/widgets/fields/input_widget.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_labeled_row.h"

#include <QPointer>

namespace kw::detail {

// A labelled one-line bordered text field over the editor's controller:
// edits go straight into it.
class MountTextRow : public MountLabeledRow {
  Q_OBJECT
 public:
  MountTextRow(const QString& labelKey, InputTextController* controller, InputKeyboardType keyboardType,
               QWidget* parent = nullptr);

  InputWidget* field() const { return field_; }

 private:
  InputWidget* field_ = nullptr;
};

}  // namespace kw::detail
