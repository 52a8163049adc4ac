#pragma once

#include "kit/widgets/kit_widget.h"

namespace kw {

class MyBlueprintController;

// The lower panel of the editor's left column: the blueprint tree (local
// and market blueprints with their composite groups) or the templates.
class MyBlueprintPage : public KitWidget {
  Q_OBJECT
 public:
  explicit MyBlueprintPage(MyBlueprintController& controller, QWidget* parent = nullptr);
  ~MyBlueprintPage() override;

  MyBlueprintController& controller() const { return *controller_; }

 private:
  MyBlueprintController* controller_;
};

}  // namespace kw
