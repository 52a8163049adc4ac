#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QWidget>

namespace kw {

class BlueprintController;
class ButtonWidget;

// Asks for a new blueprint's name (prefilled with the default name) and
// creates it behind the loading overlay; an empty or blank name gives the
// default name. Nothing on cancel.
QCoro::Task<void> showCreateBlueprintDialog(BlueprintController* editor, QObject* context);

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
