#ifndef MODALDIALOGS_H
#define MODALDIALOGS_H

// Answering the modal dialogs that forms open with exec() or the static QFileDialog,
// QInputDialog and QMessageBox functions, for form tests.

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

#include <functional>

namespace widgettest {

// Runs fn once on the modal widget of the given class (a dialog run by exec() or a static
// QFileDialog / QInputDialog / QMessageBox function) when it shows. Call before the code
// that opens the dialog.
inline void whenModal(const char *className, const std::function<void(QWidget *)> &fn)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, className, fn] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->inherits(className))
            return;
        timer->stop();
        timer->deleteLater();
        fn(modal);
    });
    timer->start();
}

// Answers an open QFileDialog with path, a file or a folder, as a user types it: the
// folder is opened and the name typed into the name field (selectFile leaves a focused
// field alone, and the dialog's model may not have read the folder yet). A folder dialog
// with nothing typed answers its current folder.
inline void answerFileDialog(QWidget *dialog, const QString &path)
{
    auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
    const QFileInfo info(path);
    auto *name = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (info.isDir()) {
        fileDialog->setDirectory(info.absoluteFilePath());
        if (name)
            name->clear();
    } else {
        fileDialog->setDirectory(info.absolutePath());
        if (name)
            name->setText(info.fileName());
        else
            fileDialog->selectFile(info.fileName());
    }
    static_cast<QDialog *>(fileDialog)->accept();
}

} // namespace widgettest

#endif // MODALDIALOGS_H
