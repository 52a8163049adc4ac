#pragma once

// The order window's view over the controller's small world: a page shown
// outside any managed window (its body visible at once) in a host of the
// window's width, with helpers for real pointer and key events.

#include "create_order_fixture.h"

#include "kit/widgets/buttons/app_checkbox.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/fields/select_widget.h"
#include "kit/widgets/menus/app_dropdown_menu.h"
#include "pages/window/create_order/create_order_form.h"
#include "pages/window/create_order/create_order_page.h"
#include "pages/window/create_order/widgets/futures_price_tags.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace kw::test {

class CreateOrderViewFixture : public CreateOrderFixture {
 protected:
  void TearDown() override {
    host.reset();
    pump();
    CreateOrderFixture::TearDown();
  }

  static void pump() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Moves manual time on a millisecond at a time, letting the loop run.
  void advance(qint64 ms) {
    for (qint64 i = 0; i < ms; ++i) {
      time->advance(1);
      pump();
    }
  }
  // One frame: the form's coalesced refresh runs.
  void frame() { advance(CreateOrderForm::kFrameMs); }

  CreateOrderPage& showPage(CreateOrderController& c, int height = 700) {
    host = std::make_unique<QWidget>();
    host->resize(static_cast<int>(CreateOrderPage::kWidth), height);
    page = new CreateOrderPage(
        c, CreateOrderController::kTagPrefix, QString(), [this]() -> QCoro::Task<void> {
          ++closes;
          co_return;
        },
        kw::tr(QStringLiteral("order")), host.get());
    page->resize(host->size());
    host->show();
    pump();
    return *page;
  }
  CreateOrderForm& form() const { return *page->form(); }

  // Opens the select and clicks the row of that value.
  static void choose(SelectWidget* select, const QString& value) {
    ASSERT_NE(select, nullptr);
    QTest::mouseClick(select->field(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(select->isOpen());
    const auto& items = select->options().items;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].value == Value(value)) {
        QTest::mouseClick(select->dropdown()->menu()->rows()[i], Qt::LeftButton, {}, QPoint(5, 5));
        return;
      }
    }
    ADD_FAILURE() << "no choice " << value.toStdString();
  }
  void click(QWidget* widget, QPoint at = {}) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    advance(1);  // a focused field hands the tap on through the scheduler
  }
  static void enter(InputWidget* field) {
    ASSERT_NE(field, nullptr);
    field->lineEditor()->setFocus();
    QTest::keyClick(field->lineEditor(), Qt::Key_Return);
  }
  // The open dialog's content of that type, once its opening fade has run.
  template <class T>
  T* dialog() {
    advance(DialogRoute::kTransitionMs + 1);
    return host->findChild<T*>();
  }

  std::unique_ptr<QWidget> host;
  CreateOrderPage* page = nullptr;
  int closes = 0;
};

}  // namespace kw::test
