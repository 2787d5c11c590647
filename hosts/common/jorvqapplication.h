#ifndef JORV_JORVQAPPLICATION_H
#define JORV_JORVQAPPLICATION_H

#include <QtWidgets/QApplication>

// The application object of the window hosts. An exception that escapes an event handler
// is logged and the event counts as not handled; the event loop goes on.
class JorvQApplication : public QApplication
{
    Q_OBJECT
public:
    JorvQApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

#endif // JORV_JORVQAPPLICATION_H
