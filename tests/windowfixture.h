#ifndef SORTBENCH_TESTS_WINDOWFIXTURE_H
#define SORTBENCH_TESTS_WINDOWFIXTURE_H

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "app/mainwindow.h"
#include "testfiles.h"

// What the modal message boxes showed: the last one's icon and texts, and
// every one's main text.
struct Shown
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString sText;
    QString sDetail;
    int iCount = 0;
    QStringList aTexts;  // every box's main text, in order
};

// The window, shown in a working directory of its own, on the platform
// the environment names (offscreen for the tests). A watcher reads and
// answers every modal message box and cancels every file dialog, as a user
// would, so that no action waits on a box.
class WindowTest : public WorkingDirectoryTest
{
protected:
    // One application for the whole test program.
    static void SetUpTestSuite();

    void SetUp() override;
    void TearDown() override;

    // Gives the window the focus, so that keys reach it as a user's would.
    void activate();

    // Reads and closes whatever modal window is up.
    void closeModals();

    template <typename T>
    T* find(const char* sName)
    {
        T* widget = window->findChild<T*>(sName);
        EXPECT_NE(widget, nullptr) << sName;
        return widget;
    }

    // A button or a field of the window that is not there fails the test
    // and is left alone.
    void click(const char* sButton);
    void setText(const char* sField, const std::string& sText);

    std::unique_ptr<MainWindow> window;
    QTimer watcher;
    Shown shown;
    // The button a box with buttons of its own is answered with, by its
    // text; where it has none of that name, the box is closed as by Esc.
    QString sBoxAnswer;
};

// Failures name the texts, not their UTF-16 bytes.
void PrintTo(const QString& sText, std::ostream* pStream);

#endif
