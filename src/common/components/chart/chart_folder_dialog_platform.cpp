/*
 * Shows a window-modal folder dialog and suspends the coroutine until it finishes, giving the
 * chosen path or nullopt.
 */
#include "common/components/chart/chart_folder_dialog_platform.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>

namespace kw {

QCoro::Task<std::optional<QString>> ChartFolderDialogPlatform::chooseFolder(QWidget* parent, QString confirmText) {
  // The dialog deletes itself on close and can also die with its parent, so a QPointer tracks it
  // across the co_await and is tested before selectedFiles is read.
  QPointer<QFileDialog> dialog = new QFileDialog(parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  dialog->setLabelText(QFileDialog::Accept, confirmText);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  const std::optional<int> result = co_await qCoro(dialog.data(), &QDialog::finished);
  // The parent window closed under the dialog: nothing was chosen.
  if (!dialog || !result || *result != QDialog::Accepted) co_return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) co_return std::nullopt;
  co_return chosen.front();
}

}  // namespace kw
