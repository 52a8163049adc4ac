#include "pages/blueprint/my_blueprint/my_blueprint_page.h"

namespace kw {

MyBlueprintPage::MyBlueprintPage(MyBlueprintController& controller, QWidget* parent)
    : KitWidget(parent), controller_(&controller) {
  setObjectName(QStringLiteral("blueprint_list"));
}

MyBlueprintPage::~MyBlueprintPage() = default;

}  // namespace kw
