#ifndef SORTBENCH_MAINWINDOW_H
#define SORTBENCH_MAINWINDOW_H

#include <cstdint>

#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QString>
#include <QTimer>

#include "jobs/sortjob.h"
#include "keys/keygenerator.h"

class QComboBox;
class QLabel;
class QToolButton;
class QLineEdit;
class QRadioButton;
class QShortcut;
class QSpinBox;
class ResultLabel;
class ResultsModel;
class ResultsWindow;

namespace Ui
{
class MainWindow;
}

// The program's one window: four tabs that run the external sorters and the
// sortedness check on a key file, and report the elapsed time or the
// verdict. While a sort runs the actions that could start another one are
// unavailable; closing the window stops the sort (which then cleans up after
// itself, or puts every key of an in-place sort back) and closes afterwards.
// Esc or the stop button beside the busy bar stops it the same way, and the
// window stays.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = 0);
    virtual ~MainWindow();

    // Puts a file given on the command line into every page's file field.
    void setFileName(const QString& sPath);
    // What the quicksort page's line under Sort! says before a sort: that
    // Sort! sorts the chosen file itself.
    static QString inPlaceNote();

public slots:
    // A termination signal: stops a running sort, then closes the window.
    void stopAndClose();
    // Esc or the stop button: stops a running sort; the window stays.
    void stopSort();
    // Ctrl+R or the status bar's button: the session's sorts, in a window
    // of their own; the form stays as it is.
    void showResults();
    // Ctrl+G or the button beside the tabs: makes a key file from the
    // distribution, key count and seed the user picks, whole or not at
    // all, and offers it to the sort pages' file fields.
    void makeKeyFile();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_pushButton_FileSelect_BalancedMerge_clicked();
    void on_pushButton_FileSelect_PolyphaseMerge_clicked();
    void on_pushButton_FileSelect_Quicksort_clicked();
    void on_pushButton_FileSelect_CheckSort_clicked();
    void on_radioButton_Memory_100mb_BalancedMerge_clicked();
    void on_radioButton_Memory_500mb_BalancedMerge_clicked();
    void on_radioButton_Memory_100mb_PolyphaseMerge_clicked();
    void on_radioButton_Memory_500mb_PolyphaseMerge_clicked();
    void on_radioButton_Memory_100mb_Quicksort_clicked();
    void on_radioButton_Memory_500mb_Quicksort_clicked();
    void on_pushButton_CheckSort_clicked();
    void on_pushButton_Sort_BalancedMerge_clicked();
    void on_pushButton_Sort_PolyphaseMerge_clicked();
    void on_pushButton_Sort_Quicksort_clicked();

private:
    // The controls one Sort! button reads.
    struct SortPage
    {
        QLineEdit* fileField;
        QComboBox* percentage;
        QRadioButton* memory500mb;
        QSpinBox* bufferSize;
    };

    void applyStartupDefaults();
    void chooseFile(QLineEdit* fileField, const char* sDefaultPath);
    bool settleJournal(const QString& sPath, bool isInPlaceSort);
    void setBufferMaximum(QSpinBox* bufferSize, SortJob::Method method, uint32_t uMemorySize);
    SortJob::Method balancedMergeMethod() const;
    QLabel* figuresLabel(SortJob::Method method) const;
    // Takes the last sort's time, result and figures away.
    void clearSortReport();
    bool computeKeyCount(QComboBox* percentage);
    void showMessage(QMessageBox::Icon icon, const QString& sText, const QString& sDetail = QString());
    void reportOutcome(const SortJob::Outcome& outcome, SortJob::Method method, double seconds);
    void showMissingFile(bool isCheckPage);
    // Shows the message for a problem found before an action; false if none.
    bool reportProblem(SortJob::Problem problem, bool isCheckPage = false);
    QString outputFolderProblem() const;
    void showResult(SortJob::Method method, double syncSeconds);
    void runSortAction(const SortPage& page, SortJob::Method method);
    void setActionsEnabled(bool isEnabled);
    void addKeyFileAction();
    // Writes the file the dialog asked for, with a progress box that can
    // cancel it; true once it is whole and under its name.
    bool writeKeyFile(const QString& sPath, uint64_t uKeyCount, KeyGenerator::Distribution distribution,
                      uint64_t uSeed);
    // The line under a page's Sort!, until a sort's figures take it: the
    // quicksort's inPlaceNote(), and what the textbook expects of the sort
    // the page would run, from the file's size and the page's settings, as
    // they change.
    void showPlan(SortJob::Method method);
    void showPlans();
    void connectPlans();
    // A finished sort's figures on its page, with the expected ones beside
    // them and what a measured figure far from them likely means.
    void showFigures(SortJob::Method method, const SortJob::Outcome& outcome);
    // The controls of the page that runs the method.
    SortPage pageOf(SortJob::Method method) const;

    Ui::MainWindow* ui;
    QFile inputFile;
    QString sFileName;
    QFileDialog fileDialog;
    QProgressDialog ProgressDialog;
    QMessageBox messageBox;
    QString sPercentage;
    uint32_t uKeyCount;
    uint32_t uMemorySize;
    bool isSorting;
    bool isCloseRequested;
    bool isSignalled;                      // the close comes from a signal: nobody to tell
    QLabel* progressLabel;                 // the stage of the sort under way, beside the busy bar
    QLabel* timeLabel;                     // the last sort's time, always shown whole
    ResultLabel* resultLabel;              // where the last sort's result is, in the room left
    QShortcut* stopShortcut;               // Esc, while a sort runs
    ResultsModel* resultsModel;            // every sort of this session
    ResultsWindow* resultsWindow;          // made when first asked for
    QElapsedTimer sortTimer;               // since the running sort began
    QTimer progressTimer;                  // fires in the sorters' pumps while a sort runs
    QToolButton* keyFileButton = nullptr;  // "Gerar arquivo…", off while a sort runs
    QShortcut* keyFileShortcut = nullptr;  // Ctrl+G, off while a sort runs
};

#endif
