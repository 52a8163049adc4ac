#include "kit/components/chart/image/chart_folder_dialog_platform.h"

#include "kit/widgets/dialogs/file_dialog_choice.h"

#include <QFileDialog>

namespace kw {

QCoro::Task<std::optional<QString>> ChartFolderDialogPlatform::chooseFolder(QWidget* parent, QString confirmText) {
  auto* dialog = new QFileDialog(parent);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  dialog->setLabelText(QFileDialog::Accept, confirmText);
  dialog->setWindowModality(Qt::WindowModal);
  auto choosing = awaitFileDialogChoice(dialog);
  co_return co_await std::move(choosing);
}

}  // namespace kw
