#pragma once

#include "blueprint_core/services/templates/blueprint_template.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kw {

class BlueprintController;
class ButtonWidget;

// A caution alert (360 wide) holding one bordered name field prefilled with
// `prefill`: the text as typed once confirmed, none otherwise.
QCoro::Task<std::optional<QString>> askBlueprintName(QObject* context, QString title, QString prefill,
                                                     QString confirmText);

// What a confirmed create dialog does with the resolved name.
using CreateBlueprintAction = std::function<QCoro::Task<void>(QString name)>;

// Asks for a new blueprint's name (prefilled with the default name) and
// creates it behind the loading overlay, from the template when one is
// given (then titled "create_blueprint_from_template", else "new_blueprint");
// an empty or blank name gives the default name. Nothing on cancel. `create`
// replaces the editor's own creation when set.
QCoro::Task<void> showCreateBlueprintDialog(BlueprintController* editor, QObject* context,
                                            std::optional<BlueprintTemplate> blueprintTemplate = std::nullopt,
                                            CreateBlueprintAction create = {});

// What the canvas shows while no tab is open: a hint and the button that
// creates a blueprint.
class BlueprintCanvasBlank : public QWidget {
  Q_OBJECT
 public:
  explicit BlueprintCanvasBlank(BlueprintController& editor, QWidget* parent = nullptr);

  ButtonWidget* createButton() const { return create_; }

 private:
  ButtonWidget* create_ = nullptr;
};

}  // namespace kw
