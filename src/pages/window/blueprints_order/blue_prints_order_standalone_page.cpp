#include "pages/window/blueprints_order/blue_prints_order_standalone_page.h"

#include "kit/components/window_bar.h"
#include "pages/window/blueprints_order/blue_prints_order_page.h"
#include "pages/window/blueprints_order/controller/blue_prints_order_record_controller.h"
#include "windowing/widgets/window_bar_binding.h"

#include <QVBoxLayout>

namespace kw {

BluePrintsOrderStandalonePage* BluePrintsOrderStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new BluePrintsOrderStandalonePage(textArgument(entry.arguments(), BluePrintsOrderPage::kMountIdKey),
                                           entry.title(), parent);
}

BluePrintsOrderStandalonePage::BluePrintsOrderStandalonePage(QString mountId, QString title, QWidget* parent)
    : StandalonePageHost(std::move(title), QStringLiteral("bluePrintsOrderStandalonePage"), parent),
      mountId_(std::move(mountId)) {
  titleBar_ = new WindowTitleBar(WindowTitleBarOptions{.leftTitle = this->title(), .closeAction = [this] {
                                                         requestClose();
                                                       }});
  titleBar_->setObjectName(QStringLiteral("blueprintsOrderTitleBar"));
  if (!windowId().isEmpty()) WindowBarBinding::bind(*titleBar_);
  static_cast<QVBoxLayout*>(layout())->addWidget(titleBar_);
  controller_ = &useController<BluePrintsOrderRecordController>(
      BluePrintsOrderRecordController::kTagPrefix + windowId(),
      [this] { return std::make_unique<BluePrintsOrderRecordController>(mountId_); });
  page_ = new BluePrintsOrderPage(*controller_, this);
  setContent(page_);
}

}  // namespace kw
