#include "pages/window/blueprint_trade_mount/widgets/mount_text_row.h"

namespace kw::detail {

MountTextRow::MountTextRow(const QString& labelKey, InputTextController* controller, InputKeyboardType keyboardType,
                           QWidget* parent)
    : MountLabeledRow(labelKey, {}, parent) {
  setObjectName(QStringLiteral("mountTextRow_") + labelKey);
  field_ = new InputWidget({.type = InputWidgetType::textBorder,
                            .controller = controller,
                            .keyboardType = keyboardType,
                            .enableHoverHighlight = true});
  setControl(field_);
}

}  // namespace kw::detail
