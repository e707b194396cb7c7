/*
 * Drives the main window as a user would, with a 5 ms timer that keeps firing inside a modal box's
 * own event loop. An action that opens a box therefore gets it answered and returns, and the test
 * then reads what was said from shown.
 */
#include "windowfixture.h"

#include <cerrno>
#include <ostream>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>

#include "jobs/sortjob.h"

void WindowTest::SetUpTestSuite()
{
    if (QApplication::instance() == nullptr)
    {
        // QApplication keeps references to argc and argv, so both must outlive this call.
        static int argc = 1;
        static char* argv[] = {program_invocation_short_name, nullptr};
        new QApplication(argc, argv);
    }
}

void WindowTest::SetUp()
{
    WorkingDirectoryTest::SetUp();
    window.reset(new MainWindow);
    window->show();
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [this] { closeModals(); });
    watcher.start();
}

void WindowTest::TearDown()
{
    watcher.stop();
    window.reset();
    SortJob::setRunner(nullptr);
    WorkingDirectoryTest::TearDown();
}

void WindowTest::activate()
{
    window->activateWindow();
    QApplication::processEvents();
}

void WindowTest::closeModals()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (QMessageBox* box = qobject_cast<QMessageBox*>(modal))
    {
        // Copied before any click, since answering ends the box.
        shown.icon = box->icon();
        shown.sText = box->text();
        shown.sDetail = box->informativeText();
        ++shown.iCount;
        shown.aTexts.append(box->text());
        // The text must match exactly, including any & that marks a shortcut.
        for (QAbstractButton* button : box->buttons())
        {
            if (button->text() == sBoxAnswer)
            {
                button->click();
                return;
            }
        }
        if (box->escapeButton() != nullptr)
            box->escapeButton()->click();
        else
            box->done(QMessageBox::Ok);
    }
    else if (QFileDialog* dialog = qobject_cast<QFileDialog*>(modal))
        dialog->reject();
}

void WindowTest::click(const char* sButton)
{
    if (QAbstractButton* button = find<QAbstractButton>(sButton))
        button->click();
}

void WindowTest::setText(const char* sField, const std::string& sText)
{
    if (QLineEdit* field = find<QLineEdit>(sField))
        field->setText(QString::fromStdString(sText));
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in QString's namespace, here
// the global one.
void PrintTo(const QString& sText, std::ostream* pStream)
{
    *pStream << '"' << sText.toStdString() << '"';
}
