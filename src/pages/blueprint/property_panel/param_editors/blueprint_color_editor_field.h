#pragma once

#include "blueprint_core/models/blueprint_node_schema.h"
#include "foundation/value.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QColor>
#include <QString>

namespace kw {

// The colour shown for a colour parameter: the value's colour, else the
// default's, else the accent.
QColor resolveBlueprintEditorColor(const BlueprintParamSchema& param, const Value& value);

// A colour parameter's field: swatch, text and arrow opening the kit's
// colour picker; a clear button while it holds a value. The action gets
// "#AARRGGBB", or the empty text when cleared.
class BlueprintColorEditorField : public KitWidget {
  Q_OBJECT
 public:
  BlueprintColorEditorField(BlueprintParamSchema param, Value value, KitAction<QString> onChanged,
                            QWidget* parent = nullptr);
  ~BlueprintColorEditorField() override;

  // A rebuild with the parameter's current value.
  void setValue(BlueprintParamSchema param, Value value, KitAction<QString> onChanged);

 private:
  BlueprintParamSchema param_;
  Value value_;
  KitAction<QString> onChanged_;
};

}  // namespace kw
