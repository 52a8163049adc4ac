#include "common/widgets/app_alert_dialog_view.h"

#include "common/i18n/translation.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <coroutine>
#include <memory>

namespace kw {
namespace {

// Resumes once, on the next turn of the event loop, when the box has
// finished or has been destroyed (its window closed under it).
class BoxClosed {
 public:
  explicit BoxClosed(QDialog* box) : box_(box) {}
  bool await_ready() const noexcept { return box_.isNull(); }
  void await_suspend(std::coroutine_handle<> handle) {
    auto resumed = std::make_shared<bool>(false);
    auto resume = [handle, resumed] {
      if (*resumed) return;
      *resumed = true;
      handle.resume();
    };
    QObject* context = QCoreApplication::instance();
    QObject::connect(box_, &QDialog::finished, context, resume, Qt::QueuedConnection);
    QObject::connect(box_, &QObject::destroyed, context, resume, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}

 private:
  QPointer<QDialog> box_;
};

QMessageBox::Icon iconOf(AppAlertType type) {
  switch (type) {
    case AppAlertType::error: return QMessageBox::Critical;
    case AppAlertType::warning: return QMessageBox::Warning;
    case AppAlertType::success: return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QCoro::Task<void> AppAlertDialogView::present(QPointer<QObject> context, AppAlert alert) {
  QWidget* parent = nullptr;
  if (auto* widget = qobject_cast<QWidget*>(context.data())) parent = widget->window();
  QPointer<QMessageBox> box = new QMessageBox(parent);
  box->setObjectName(kObjectName);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(iconOf(alert.type));
  if (alert.title) box->setWindowTitle(tr(*alert.title));
  box->setText(tr(alert.message));
  box->setStandardButtons(QMessageBox::Ok);
  box->button(QMessageBox::Ok)->setText(tr(QStringLiteral("confirm")));
  box->setWindowModality(Qt::ApplicationModal);
  box->show();
  co_await BoxClosed(box.data());
  if (box) box->deleteLater();
}

}  // namespace kw
