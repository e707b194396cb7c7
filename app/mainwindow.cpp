#include "app/mainwindow.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <system_error>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>

#include "app/expectedtext.h"
#include "app/keyfiledialog.h"
#include "app/methodtexts.h"
#include "app/programicon.h"
#include "app/progresstext.h"
#include "app/recoverytexts.h"
#include "app/resultlabel.h"
#include "app/resultsmodel.h"
#include "app/resultswindow.h"
#include "app/resulttext.h"
#include "app/ui_mainwindow.h"
#include "jobs/expectedfigures.h"
#include "jobs/keyfilemaker.h"
#include "runtime/durability.h"
#include "runtime/eventpump.h"
#include "runtime/sortfailure.h"
#include "runtime/sortprogress.h"
#include "runtime/workfileset.h"
#include "sorters/checksort.h"
#include "sorters/journalrecovery.h"
#include "sorters/sortjournal.h"

namespace
{
const char* const UNSORTED_DEFAULT_PATH = "./UnsortedFile.bin";
const char* const SORTED_DEFAULT_PATH = "./SortedFile.bin";
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), inputFile(), sFileName(), fileDialog(), ProgressDialog(),
      messageBox(), sPercentage(), isSorting(false), isCloseRequested(false), isSignalled(false),
      progressLabel(nullptr), timeLabel(new QLabel(this)), resultLabel(new ResultLabel(this)),
      stopShortcut(new QShortcut(QKeySequence(Qt::Key_Escape), this)), resultsModel(new ResultsModel(this)),
      resultsWindow(nullptr)
{
    ui->setupUi(this);
    QToolButton* resultsButton = new QToolButton(this);
    resultsButton->setObjectName("toolButton_Results");
    resultsButton->setText("Resultados");
    resultsButton->setToolTip("As ordenações desta sessão (Ctrl+R)");
    connect(resultsButton, &QToolButton::clicked, this, &MainWindow::showResults);
    statusBar()->addPermanentWidget(resultsButton, 0);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this), &QShortcut::activated, this,
            &MainWindow::showResults);
    // The time first and whole; the result's path gives way (ResultLabel).
    timeLabel->setObjectName("label_Time");
    timeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addPermanentWidget(timeLabel, 0);
    timeLabel->hide();
    resultLabel->setObjectName("label_Result");
    resultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addPermanentWidget(resultLabel, 1);
    resultLabel->hide();
    stopShortcut->setEnabled(false);
    connect(stopShortcut, &QShortcut::activated, this, &MainWindow::stopSort);
    progressTimer.setInterval(100);
    connect(&progressTimer, &QTimer::timeout, this, [this] {
        const SortProgress::State state = SortProgress::current();
        if (progressLabel != nullptr)
            progressLabel->setText(progressText(state, double(sortTimer.nsecsElapsed()) / 1e9));
        if (QProgressBar* bar = statusBar()->findChild<QProgressBar*>("progressBar_Sort"))
            showShare(bar, state);
    });
    // The Balanced Merge page serves the methods of its Type group; its
    // buffer line follows the one chosen.
    connect(ui->buttonGroup, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool isChecked) {
        if (isChecked)
            setBufferMaximum(ui->spinBox_BufferSize_BalancedMerge, balancedMergeMethod(),
                             ui->radioButton_Memory_100mb_BalancedMerge->isChecked() ? SortJob::MEMORY_100MB
                                                                                     : SortJob::MEMORY_500MB);
    });
    // A progress dialog shows itself a few seconds after it is built unless
    // it is reset; this one is never meant to be seen.
    ProgressDialog.reset();
    setWindowIcon(programIcon());
    addKeyFileAction();
    connectPlans();
    applyStartupDefaults();
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::setFileName(const QString& sPath)
{
    for (QLineEdit* field : {ui->lineEdit_File_BalancedMerge, ui->lineEdit_File_PolyphaseMerge,
                             ui->lineEdit_File_Quicksort, ui->lineEdit_File_CheckSort})
        field->setText(sPath);
}

// The form holds the texts and positions; the starting choices live here
// because they come from code a form cannot name: the default paths above,
// and each buffer maximum that SortJob's rule gives for the checked memory
// size.
void MainWindow::applyStartupDefaults()
{
    ui->lineEdit_File_BalancedMerge->setText(UNSORTED_DEFAULT_PATH);
    ui->lineEdit_File_PolyphaseMerge->setText(UNSORTED_DEFAULT_PATH);
    ui->lineEdit_File_Quicksort->setText(UNSORTED_DEFAULT_PATH);
    ui->lineEdit_File_CheckSort->setText(SORTED_DEFAULT_PATH);
    ui->radioButton_Memory_500mb_BalancedMerge->setChecked(true);
    ui->radioButton_Memory_500mb_PolyphaseMerge->setChecked(true);
    ui->radioButton_Memory_500mb_Quicksort->setChecked(true);
    ui->radioButton_isMultipath->setChecked(true);
    setBufferMaximum(ui->spinBox_BufferSize_BalancedMerge, SortJob::Method::Multiway, SortJob::MEMORY_500MB);
    setBufferMaximum(ui->spinBox_BufferSize_PolyphaseMerge, SortJob::Method::Polyphase, SortJob::MEMORY_500MB);
    setBufferMaximum(ui->spinBox_BufferSize_Quicksort, SortJob::Method::Quicksort, SortJob::MEMORY_500MB);
    showPlans();
}

// A close during a sort stops it at its next pump point; the sorter cleans
// up as the stop unwinds it, and the slot then closes the window.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (isSorting)
    {
        isCloseRequested = true;
        EventPump::requestStop();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::stopAndClose()
{
    isSignalled = true;
    close();
}

// The stop a close asks for, without the close: the sort unwinds as it
// does then, and its outcome is reported as any other stop's.
void MainWindow::stopSort()
{
    if (isSorting)
        EventPump::requestStop();
}

void MainWindow::showResults()
{
    if (resultsWindow == nullptr)
        resultsWindow = new ResultsWindow(resultsModel, this);
    resultsWindow->show();
    resultsWindow->raise();
    resultsWindow->activateWindow();
}

void MainWindow::chooseFile(QLineEdit* fileField, const char* sDefaultPath)
{
    sFileName = QFileDialog::getOpenFileName(this, "Arquivo a ser Ordenado");
    if (sFileName.isEmpty())
        sFileName = sDefaultPath;
    fileField->setText(sFileName);
}

// What lies under a file's journal name is settled before an action uses
// the file, and only as the user chooses: a journal of an interrupted sort
// is restored or discarded from a box, never as a side effect; anything
// that is not the user's journal is said and ignored (an in-place sort,
// which needs the name for its own journal, stops). False when the action
// must not go on.
bool MainWindow::settleJournal(const QString& sPath, bool isInPlaceSort)
{
    const std::string sName = QFile::encodeName(sPath).toStdString();
    if (isInPlaceSort && SortJournal::pathFor(sName).empty())
    {
        showMessage(QMessageBox::Critical, "Falha na ordenação!",
                    "O nome do arquivo é longo demais para o diário que a ordenação no próprio arquivo "
                    "mantém ao lado dele. Renomeie o arquivo para ordená-lo.");
        return false;
    }
    const JournalRecovery::Finding finding = JournalRecovery::inspect(sName);
    const QString sJournal = QFile::decodeName(finding.sJournal.c_str());
    const QString sReason = RecoveryTexts::reasonText(finding.reason, sPath, sJournal);
    switch (finding.state)
    {
    case JournalRecovery::Finding::State::None:
    case JournalRecovery::Finding::State::Busy:
        return true;
    case JournalRecovery::Finding::State::Foreign:
        if (isInPlaceSort)
        {
            showMessage(QMessageBox::Critical, "Falha na ordenação!",
                        sJournal + " não é um diário deste usuário (" + sReason +
                            "). A ordenação no próprio arquivo precisa deste nome: o dono dele (ou da pasta) "
                            "pode removê-lo, ou mova o arquivo para outra pasta.");
            return false;
        }
        showMessage(QMessageBox::Warning, "Diário de outro usuário ignorado.",
                    sJournal + " não é um diário deste usuário (" + sReason + "); foi ignorado.");
        return true;
    case JournalRecovery::Finding::State::Pending:
    case JournalRecovery::Finding::State::Unusable:
        break;
    case JournalRecovery::Finding::State::Failed:
        showMessage(QMessageBox::Critical, "Falha na leitura do diário da ordenação!", sReason);
        return false;
    }
    const bool isPending = finding.state == JournalRecovery::Finding::State::Pending;
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setText(isPending ? "Uma ordenação interrompida deixou o arquivo sem algumas chaves."
                          : "O diário de uma ordenação interrompida não serve para este arquivo.");
    box.setInformativeText(
        isPending ? "O diário " + sJournal + " conta " + groupedNumber(finding.uKeysCovered) + " chaves; faltam " +
                        groupedNumber(finding.uKeysToRestore) +
                        " no arquivo. Restaurar as grava de volta; Descartar apaga o diário e deixa o arquivo "
                        "como está."
                  : sReason + "\nDescartar apaga o diário " + sJournal + " e deixa o arquivo como está.");
    QPushButton* restoreButton = isPending ? box.addButton("Restaurar", QMessageBox::AcceptRole) : nullptr;
    QPushButton* discardButton = box.addButton("Descartar", QMessageBox::DestructiveRole);
    QPushButton* cancelButton = box.addButton("Cancelar", QMessageBox::RejectRole);
    box.setDefaultButton(cancelButton);
    box.setEscapeButton(cancelButton);
    box.exec();
    const QAbstractButton* chosen = box.clickedButton();
    if (chosen == nullptr || chosen == cancelButton)
        return false;
    const JournalRecovery::Recovery recovery =
        chosen == restoreButton ? JournalRecovery::recover(sName) : JournalRecovery::discard(sName);
    switch (recovery.status)
    {
    case JournalRecovery::Recovery::Status::None:
        return true;
    case JournalRecovery::Recovery::Status::Restored:
        showMessage(QMessageBox::Information, "O arquivo foi recuperado de uma ordenação interrompida: " +
                                                  groupedNumber(recovery.uKeysRestored) + " chaves restauradas.");
        return true;
    case JournalRecovery::Recovery::Status::Discarded:
        showMessage(QMessageBox::Information, "O diário foi descartado; o arquivo ficou como estava.", sJournal);
        return true;
    case JournalRecovery::Recovery::Status::Refused:
        break;
    }
    (void)discardButton;
    showMessage(QMessageBox::Critical, "Falha na recuperação do arquivo!",
                RecoveryTexts::reasonText(recovery.reason, sPath, sJournal));
    return false;
}

void MainWindow::on_pushButton_FileSelect_BalancedMerge_clicked()
{
    chooseFile(ui->lineEdit_File_BalancedMerge, UNSORTED_DEFAULT_PATH);
}

void MainWindow::on_pushButton_FileSelect_PolyphaseMerge_clicked()
{
    chooseFile(ui->lineEdit_File_PolyphaseMerge, UNSORTED_DEFAULT_PATH);
}

void MainWindow::on_pushButton_FileSelect_Quicksort_clicked()
{
    chooseFile(ui->lineEdit_File_Quicksort, UNSORTED_DEFAULT_PATH);
}

void MainWindow::on_pushButton_FileSelect_CheckSort_clicked()
{
    chooseFile(ui->lineEdit_File_CheckSort, SORTED_DEFAULT_PATH);
}

// The largest setting the sorter takes with the budget (SortJob's rule),
// and the system figure beside it; below, what the setting does for the
// method.
void MainWindow::setBufferMaximum(QSpinBox* bufferSize, SortJob::Method method, uint32_t uBudget)
{
    const int iMaximum = int(SortJob::maxBufferSetting(method, uBudget));
    bufferSize->setMaximum(iMaximum);
    bufferSize->setToolTip("Max: " + QString::number(iMaximum) +
                           ", Sistema: " + QString::number(SortJob::methodRow(method).iSystemFigure) + "\n" +
                           MethodTexts::bufferHelp(method));
}

// Each button of the Type group names its method in the form (its "method"
// property, a name of the methods' table), so that a method added to the
// page is a button in the form alone.
SortJob::Method MainWindow::balancedMergeMethod() const
{
    // The form's choice at start ("Multi Way"), should none be checked.
    SortJob::Method method = SortJob::Method::Multiway;
    if (const QAbstractButton* choice = ui->buttonGroup->checkedButton())
        SortJob::parseMethod(choice->property("method").toString().toStdString(), method);
    return method;
}

QLabel* MainWindow::figuresLabel(SortJob::Method method) const
{
    // The form fixes a label per page, not per method: no row can name it.
    if (method == SortJob::Method::Polyphase)
        return ui->label_Figures_PolyphaseMerge;
    if (method == SortJob::Method::Quicksort)
        return ui->label_Figures_Quicksort;
    return ui->label_Figures_BalancedMerge;
}

void MainWindow::clearSortReport()
{
    statusBar()->clearMessage();
    timeLabel->hide();
    resultLabel->hide();
    for (SortJob::Method method : SortJob::ALL_METHODS)
        figuresLabel(method)->clear();
    showPlans();
}

void MainWindow::on_radioButton_Memory_100mb_BalancedMerge_clicked()
{
    setBufferMaximum(ui->spinBox_BufferSize_BalancedMerge, balancedMergeMethod(), SortJob::MEMORY_100MB);
}

void MainWindow::on_radioButton_Memory_500mb_BalancedMerge_clicked()
{
    setBufferMaximum(ui->spinBox_BufferSize_BalancedMerge, balancedMergeMethod(), SortJob::MEMORY_500MB);
}

void MainWindow::on_radioButton_Memory_100mb_PolyphaseMerge_clicked()
{
    setBufferMaximum(ui->spinBox_BufferSize_PolyphaseMerge, SortJob::Method::Polyphase, SortJob::MEMORY_100MB);
}

void MainWindow::on_radioButton_Memory_500mb_PolyphaseMerge_clicked()
{
    setBufferMaximum(ui->spinBox_BufferSize_PolyphaseMerge, SortJob::Method::Polyphase, SortJob::MEMORY_500MB);
}

void MainWindow::on_radioButton_Memory_100mb_Quicksort_clicked()
{
    setBufferMaximum(ui->spinBox_BufferSize_Quicksort, SortJob::Method::Quicksort, SortJob::MEMORY_100MB);
}

void MainWindow::on_radioButton_Memory_500mb_Quicksort_clicked()
{
    setBufferMaximum(ui->spinBox_BufferSize_Quicksort, SortJob::Method::Quicksort, SortJob::MEMORY_500MB);
}

// Turns the page's percentage and inputFile's size into uKeyCount; false
// (with the message shown) when the size cannot be read or the count does
// not fit 32 bits. A size that cannot be read is no size of 0, which would
// sort or check no key and call that done.
bool MainWindow::computeKeyCount(QComboBox* percentage)
{
    sPercentage = percentage->currentText();
    sPercentage.remove("%");
    struct stat status;
    if (::stat(QFile::encodeName(inputFile.fileName()).constData(), &status) != 0)
    {
        const int iError = errno;
        showMessage(QMessageBox::Critical, "Arquivo não pode ser lido!", QString::fromLocal8Bit(std::strerror(iError)));
        return false;
    }
    if (!SortJob::keyCount(int64_t(status.st_size), sPercentage.toDouble(), uKeyCount))
    {
        showMessage(QMessageBox::Critical, "Arquivo grande demais!");
        return false;
    }
    return true;
}

void MainWindow::showMessage(QMessageBox::Icon icon, const QString& sText, const QString& sDetail)
{
    messageBox.setIcon(icon);
    messageBox.setText(sText);
    messageBox.setInformativeText(sDetail);
    messageBox.exec();
}

// The message keeps its words; the detail tells a new user what to do: how
// to make a key file to sort, since none comes with the program, or, on the
// Check page, that a sort makes the file it proposes.
void MainWindow::showMissingFile(bool isCheckPage)
{
    if (isCheckPage)
        showMessage(QMessageBox::Critical, "Arquivo não existe!",
                    "Ordene um arquivo primeiro (as intercalações gravam o resultado em SortedFile.bin) "
                    "ou escolha outro arquivo.");
    else
        showMessage(QMessageBox::Critical, "Arquivo não existe!",
                    "Um arquivo de chaves pode ser gerado com \"Gerar arquivo…\", ao lado das abas "
                    "(Ctrl+G), ou com sortbench-keys, por exemplo:\nsortbench-keys 150000000 UnsortedFile.bin");
}

// Where the merge output would go, and why it cannot be made there.
QString MainWindow::outputFolderProblem() const
{
    const int iProblem = SortJob::outputProblem();
    QString sReason;
    if (iProblem == EISDIR)
        sReason = "SortedFile.bin é uma pasta.";
    else if (iProblem == EPERM)
        sReason = "SortedFile.bin pertence a outro usuário.";
    else
        sReason = QString::fromLocal8Bit(std::strerror(iProblem));
    return "Pasta: " + QDir::currentPath() + "\n" + sReason;
}

bool MainWindow::reportProblem(SortJob::Problem problem, bool isCheckPage)
{
    switch (problem)
    {
    case SortJob::Problem::None:
        return false;
    case SortJob::Problem::Missing:
        showMissingFile(isCheckPage);
        break;
    case SortJob::Problem::Unreadable:
        showMessage(QMessageBox::Critical, "Arquivo não pode ser lido!");
        break;
    case SortJob::Problem::NotWritable:
        showMessage(QMessageBox::Critical, "Arquivo não pode ser alterado!");
        break;
    case SortJob::Problem::SorterOwnedFile:
        showMessage(QMessageBox::Critical, "Arquivo é de uso da ordenação!");
        break;
    case SortJob::Problem::OutputNotCreatable:
        showMessage(QMessageBox::Critical, "Arquivo de saída não pode ser criado!", outputFolderProblem());
        break;
    }
    return true;
}

void MainWindow::on_pushButton_CheckSort_clicked()
{
    // Whatever the check finds replaces the last sort's report: it is about
    // another action.
    clearSortReport();
    inputFile.setFileName(ui->lineEdit_File_CheckSort->text());
    if (!inputFile.exists())
    {
        showMissingFile(true);
        return;
    }
    if (reportProblem(SortJob::checkReadable(QFile::encodeName(inputFile.fileName()).toStdString()), true))
        return;
    if (!settleJournal(inputFile.fileName(), false))
        return;
    CheckSort checkSort;
    if (!computeKeyCount(ui->comboBox_Percentage_CheckSort))
        return;
    const QByteArray sName = QFile::encodeName(inputFile.fileName());
    int64_t iOutOfOrder = -1;
    try
    {
        iOutOfOrder = checkSort.firstOutOfOrder(sName.constData(), uKeyCount);
    }
    catch (const std::system_error& error)
    {
        // Keys that could not be read are neither in order nor out of it.
        showMessage(QMessageBox::Critical, "Arquivo não pode ser lido!",
                    QString::fromLocal8Bit(std::strerror(errnoOf(error.code()))));
        return;
    }
    if (iOutOfOrder < 0)
        showMessage(QMessageBox::Information, "Arquivo está Ordenado!", checkDetail(uKeyCount, iOutOfOrder));
    else
        showMessage(QMessageBox::Warning, "Arquivo não está Ordenado!", checkDetail(uKeyCount, iOutOfOrder));
}

void MainWindow::on_pushButton_Sort_BalancedMerge_clicked()
{
    const SortPage page = {ui->lineEdit_File_BalancedMerge, ui->comboBox_Percentage_BalancedMerge,
                           ui->radioButton_Memory_500mb_BalancedMerge, ui->spinBox_BufferSize_BalancedMerge};
    runSortAction(page, balancedMergeMethod());
}

void MainWindow::on_pushButton_Sort_PolyphaseMerge_clicked()
{
    const SortPage page = {ui->lineEdit_File_PolyphaseMerge, ui->comboBox_Percentage_PolyphaseMerge,
                           ui->radioButton_Memory_500mb_PolyphaseMerge, ui->spinBox_BufferSize_PolyphaseMerge};
    runSortAction(page, SortJob::Method::Polyphase);
}

void MainWindow::on_pushButton_Sort_Quicksort_clicked()
{
    const SortPage page = {ui->lineEdit_File_Quicksort, ui->comboBox_Percentage_Quicksort,
                           ui->radioButton_Memory_500mb_Quicksort, ui->spinBox_BufferSize_Quicksort};
    runSortAction(page, SortJob::Method::Quicksort);
}

// The actions that could start a second action inside a running sort.
void MainWindow::setActionsEnabled(bool isEnabled)
{
    const QList<QPushButton*> aButton = {
        ui->pushButton_Sort_BalancedMerge,       ui->pushButton_Sort_PolyphaseMerge,
        ui->pushButton_Sort_Quicksort,           ui->pushButton_CheckSort,
        ui->pushButton_FileSelect_BalancedMerge, ui->pushButton_FileSelect_PolyphaseMerge,
        ui->pushButton_FileSelect_Quicksort,     ui->pushButton_FileSelect_CheckSort};
    for (QPushButton* button : aButton)
        button->setEnabled(isEnabled);
    keyFileButton->setEnabled(isEnabled);
    keyFileShortcut->setEnabled(isEnabled);
}

void MainWindow::runSortAction(const SortPage& page, SortJob::Method method)
{
    if (isSorting)
        return;
    // The press decides the sort: the file and the settings are taken now,
    // since the sorters pump events and the page can be edited while they
    // run; the row of the results is the press's too.
    ResultsModel::Sort sort;
    sort.sFile = page.fileField->text();
    sort.method = method;
    sort.uBufferSize = uint32_t(page.bufferSize->value());
    const bool isMemory500mb = page.memory500mb->isChecked();
    inputFile.setFileName(sort.sFile);
    if (!inputFile.exists())
    {
        showMissingFile(false);
        return;
    }
    if (reportProblem(SortJob::checkInput(method, QFile::encodeName(inputFile.fileName()).toStdString())))
        return;
    if (!settleJournal(inputFile.fileName(), !SortJob::isMergeMethod(method)))
        return;
    if (!computeKeyCount(page.percentage))
        return;
    uMemorySize = isMemory500mb ? SortJob::MEMORY_500MB : SortJob::MEMORY_100MB;
    sort.uKeyCount = uKeyCount;
    sort.uMemorySize = uMemorySize;

    // The previous report leaves first, so that the busy bar shows for this
    // sort (a bar added behind a message stays hidden).
    clearSortReport();
    // Busy until the sort's share is known; the progress timer fills it.
    std::unique_ptr<QProgressBar> progressBar(new QProgressBar());
    progressBar->setObjectName("progressBar_Sort");
    progressBar->setRange(0, 0);
    statusBar()->addWidget(progressBar.get(), 0);
    std::unique_ptr<QToolButton> stopButton(new QToolButton());
    stopButton->setObjectName("toolButton_Stop");
    stopButton->setText("Stop");
    stopButton->setToolTip("Interrompe a ordenação (Esc)");
    connect(stopButton.get(), &QToolButton::clicked, this, &MainWindow::stopSort);
    statusBar()->addWidget(stopButton.get(), 0);
    std::unique_ptr<QLabel> stageLabel(new QLabel());
    stageLabel->setObjectName("label_Progress");
    statusBar()->addWidget(stageLabel.get(), 0);
    progressLabel = stageLabel.get();
    progressTimer.start();

    isSorting = true;
    setActionsEnabled(false);
    stopShortcut->setEnabled(true);
    const QByteArray sName = QFile::encodeName(sort.sFile);
    sortTimer.start();
    const SortJob::Outcome outcome =
        SortJob::run(method, sName.constData(), sort.uKeyCount, sort.uMemorySize, sort.uBufferSize);
    const double seconds = SortJob::sortingSeconds(double(sortTimer.nsecsElapsed()) / 1e9, outcome.figures);
    sort.seconds = seconds;
    sort.outcome = outcome;
    resultsModel->addSort(sort);
    stopShortcut->setEnabled(false);
    setActionsEnabled(true);
    isSorting = false;
    progressTimer.stop();
    progressLabel = nullptr;
    stageLabel.reset();
    stopButton.reset();
    progressBar.reset();

    if (isCloseRequested)
    {
        // The stop is what the user (or a signal) asked for: a box would
        // hold the closing window until answered. One line says what became
        // of the file; a signalled close has nobody to answer a box at all.
        if (outcome.status == SortJob::Outcome::Status::Interrupted)
        {
            if (SortJob::isMergeMethod(method))
                qWarning("sortbench: sort interrupted; no result was written and %s is unchanged", sName.constData());
            else
                qWarning("sortbench: sort interrupted; %s keeps all its keys", sName.constData());
        }
        else if (isSignalled && outcome.status != SortJob::Outcome::Status::Sorted)
            qWarning("sortbench: %s", outcome.sReason.c_str());
        else
            reportOutcome(outcome, method, seconds);
        close();
        return;
    }
    reportOutcome(outcome, method, seconds);
}

// Names the file that holds the result, beside the report of the time, and
// the time its sync to disk took, which is the disk's and not the method's,
// so it is not in the time. The sorted input is the file of the press, which
// inputFile keeps while the sort runs (the actions that set it are off).
// Qt's absolute paths stop at PATH_MAX (QDir::current() is then empty);
// ResultLabel's do not.
void MainWindow::showResult(SortJob::Method method, double syncSeconds)
{
    const QString sSync = " (disco: " + QString::number(syncSeconds, 'f', 2) + " Seg)";
    if (SortJob::isMergeMethod(method))
        resultLabel->setResult("Resultado: ", ResultLabel::absolutePath(WorkFileSet::SORTED_FILE_NAME), sSync);
    else
        resultLabel->setResult("Ordenado no próprio arquivo: ", ResultLabel::absolutePath(inputFile.fileName()), sSync);
    resultLabel->show();
}

// The time of a finished sort in the status bar; anything else in a box,
// with a detail in the window's language (the system's error text comes in
// the user's locale).
void MainWindow::reportOutcome(const SortJob::Outcome& outcome, SortJob::Method method, double seconds)
{
    switch (outcome.status)
    {
    case SortJob::Outcome::Status::Sorted:
        timeLabel->setText("Tempo de execução: " + QString::number(seconds, 'f', 2) + " Seg");
        timeLabel->show();
        showResult(method, SortJob::syncSeconds(outcome.figures));
        showFigures(method, outcome);
        // A stop during the result's syncs waited for a pump point that
        // never came: the result is whole and on disk.
        if (Durability::isStopDuringSync())
        {
            if (isCloseRequested)
                qWarning("sortbench: the sort had finished; stopped during the sync");
            else
                showMessage(QMessageBox::Information, "A ordenação já tinha terminado; parada durante a sincronização.",
                            "O resultado está inteiro e no disco.");
        }
        break;
    case SortJob::Outcome::Status::Busy:
        showMessage(QMessageBox::Critical, "Outra ordenação já está em andamento!",
                    "Outra ordenação usa esta pasta ou este arquivo.");
        break;
    case SortJob::Outcome::Status::Interrupted:
        showMessage(QMessageBox::Critical, "Ordenação interrompida!",
                    SortJob::isMergeMethod(method)
                        ? "O arquivo de entrada não foi alterado e nenhum resultado foi gravado."
                        : "O arquivo mantém todas as suas chaves, em parte ordenadas.");
        break;
    case SortJob::Outcome::Status::Failed:
        if (outcome.isFolderNotSynced)
        {
            showMessage(QMessageBox::Warning,
                        "O resultado está no lugar e inteiro, mas a pasta dele não pôde ser sincronizada: pode não "
                        "sobreviver a uma queda de energia.",
                        QString::fromLocal8Bit(std::strerror(outcome.iError)));
            break;
        }
        showMessage(QMessageBox::Critical, "Falha na ordenação!",
                    outcome.isInputChanged ? QString("O arquivo de entrada mudou durante a ordenação.")
                                           : QString::fromLocal8Bit(std::strerror(outcome.iError)));
        break;
    }
}

void MainWindow::addKeyFileAction()
{
    keyFileButton = new QToolButton(this);
    keyFileButton->setObjectName("toolButton_KeyFile");
    keyFileButton->setText("Gerar arquivo…");
    keyFileButton->setToolTip("Gera um arquivo de chaves: distribuição, quantidade e semente (Ctrl+G)");
    connect(keyFileButton, &QToolButton::clicked, this, &MainWindow::makeKeyFile);
    // Beside the tabs, in the room their bar leaves: every page reaches it,
    // and the status bar keeps its width for the time and the result.
    ui->tabWidget->setCornerWidget(keyFileButton, Qt::TopRightCorner);
    keyFileShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    connect(keyFileShortcut, &QShortcut::activated, this, &MainWindow::makeKeyFile);
}

MainWindow::SortPage MainWindow::pageOf(SortJob::Method method) const
{
    // Each page is a fixed place in the form, its controls the form's own.
    if (method == SortJob::Method::Polyphase)
        return {ui->lineEdit_File_PolyphaseMerge, ui->comboBox_Percentage_PolyphaseMerge,
                ui->radioButton_Memory_500mb_PolyphaseMerge, ui->spinBox_BufferSize_PolyphaseMerge};
    if (method == SortJob::Method::Quicksort)
        return {ui->lineEdit_File_Quicksort, ui->comboBox_Percentage_Quicksort, ui->radioButton_Memory_500mb_Quicksort,
                ui->spinBox_BufferSize_Quicksort};
    return {ui->lineEdit_File_BalancedMerge, ui->comboBox_Percentage_BalancedMerge,
            ui->radioButton_Memory_500mb_BalancedMerge, ui->spinBox_BufferSize_BalancedMerge};
}

// Whatever a page's Sort! would read, changed, changes its line. The line
// takes up to three rows in a smaller type: the measured figures and the
// expected ones, which may wrap.
void MainWindow::connectPlans()
{
    // One method for each of the form's three sort pages, as pageOf() has them.
    for (SortJob::Method method : {SortJob::Method::Multiway, SortJob::Method::Polyphase, SortJob::Method::Quicksort})
    {
        QLabel* label = figuresLabel(method);
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
        const SortPage page = pageOf(method);
        const auto show = [this, method] { showPlan(method); };
        connect(page.fileField, &QLineEdit::textChanged, this, show);
        connect(page.percentage, &QComboBox::currentIndexChanged, this, show);
        connect(page.memory500mb, &QRadioButton::toggled, this, show);
        connect(page.bufferSize, &QSpinBox::valueChanged, this, show);
    }
    connect(ui->buttonGroup, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool isChecked) {
        // Any method of the Balanced Merge page shows the page's plan.
        if (isChecked)
            showPlan(SortJob::Method::Multiway);
    });
}

QString MainWindow::inPlaceNote()
{
    return "Sort! ordena o próprio arquivo escolhido: depois dele, o arquivo está ordenado.";
}

void MainWindow::showPlans()
{
    // One method for each of the form's three sort pages, as pageOf() has them.
    for (SortJob::Method method : {SortJob::Method::Multiway, SortJob::Method::Polyphase, SortJob::Method::Quicksort})
        showPlan(method);
}

// The figures come from the file as it is now: one that is not there, or
// not a file, has none, and the line says only what it must.
void MainWindow::showPlan(SortJob::Method method)
{
    const SortPage page = pageOf(method);
    // The Balanced Merge page sorts with its Type choice, whichever of its
    // methods asked.
    const SortJob::Method pageMethod =
        page.fileField == ui->lineEdit_File_BalancedMerge ? balancedMergeMethod() : method;
    QStringList aLine;
    QString sToolTip;
    if (SortJob::methodRow(pageMethod).isInPlace)
    {
        aLine.append(inPlaceNote());
        sToolTip =
            "As intercalações gravam o resultado em SortedFile.bin e não mudam o arquivo; o quicksort "
            "externo o reescreve no lugar. Para comparar os métodos no mesmo arquivo, ordene uma cópia "
            "ou gere outro arquivo (Ctrl+G).";
    }
    struct stat status;
    QString sPercent = page.percentage->currentText();
    sPercent.remove("%");
    uint32_t uKeys = 0;
    if (::stat(QFile::encodeName(page.fileField->text()).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
        SortJob::keyCount(int64_t(status.st_size), sPercent.toDouble(), uKeys) && uKeys > 0)
    {
        const SortJob::ExpectedFigures expected = SortJob::expectedFigures(
            pageMethod, uKeys, page.memory500mb->isChecked() ? SortJob::MEMORY_500MB : SortJob::MEMORY_100MB,
            uint32_t(page.bufferSize->value()));
        QString sExpected = expectedBrief(expected, true);
        sExpected[0] = sExpected[0].toUpper();
        aLine.append(sExpected);
        if (expected.isInMemory)
            aLine.append(SortJob::isMergeMethod(pageMethod)
                             ? "O arquivo cabe na memória: uma sequência, sem intercalação."
                             : "O arquivo cabe na área: um só passo.");
        sToolTip = expectedText(expected) + (sToolTip.isEmpty() ? QString() : "\n" + sToolTip);
    }
    figuresLabel(method)->setText(aLine.join("\n"));
    figuresLabel(method)->setToolTip(sToolTip);
}

// The sort is the newest row of the results, added before its outcome is
// reported.
void MainWindow::showFigures(SortJob::Method method, const SortJob::Outcome& outcome)
{
    QString sExpected;
    QString sToolTip;
    if (resultsModel->rowCount() > 0)
    {
        const ResultsModel::Sort& sort = resultsModel->sortAt(resultsModel->rowCount() - 1);
        const SortJob::ExpectedFigures expected =
            SortJob::expectedFigures(method, sort.uKeyCount, sort.uMemorySize, sort.uBufferSize);
        sExpected = expectedBrief(expected, false);
        sToolTip = expectedText(expected);
        const QString sNotes = notesText(expected, outcome.figures, true);
        if (!sNotes.isEmpty())
        {
            sExpected += " · " + sNotes;
            sToolTip += "\n" + notesText(expected, outcome.figures);
        }
    }
    QLabel* label = figuresLabel(method);
    label->setText(figuresText(method, outcome.figures, outcome.uKeysSorted) +
                   (sExpected.isEmpty() ? QString() : "\n" + sExpected));
    label->setToolTip(sToolTip);
}

void MainWindow::makeKeyFile()
{
    if (isSorting)
        return;
    KeyFileDialog dialog(this);
    for (;;)
    {
        if (dialog.exec() != QDialog::Accepted)
            return;
        const QFileInfo target(dialog.path());
        if (target.exists() && !target.isFile())
        {
            showMessage(QMessageBox::Critical, "O arquivo não pode ser gerado!",
                        dialog.path() + " não é um arquivo comum; escolha outro nome.");
            continue;
        }
        if (!target.exists())
            break;
        QMessageBox box(this);
        box.setIcon(QMessageBox::Question);
        box.setText(dialog.path() + " já existe.");
        box.setInformativeText("Substituir apaga as chaves que ele tem.");
        QPushButton* replaceButton = box.addButton("Substituir", QMessageBox::DestructiveRole);
        QPushButton* cancelButton = box.addButton("Cancelar", QMessageBox::RejectRole);
        box.setDefaultButton(cancelButton);
        box.setEscapeButton(cancelButton);
        box.exec();
        if (box.clickedButton() == replaceButton)
            break;
    }
    const QString sPath = dialog.path();
    if (!writeKeyFile(sPath, dialog.keyCount(), dialog.distribution(), dialog.seed()))
        return;
    QMessageBox box(this);
    box.setIcon(QMessageBox::Information);
    box.setText("Arquivo gerado: " + sPath);
    box.setInformativeText(
        groupedNumber(dialog.keyCount()) + " chaves, " + KeyFileDialog::distributionText(dialog.distribution()) +
        ", semente " + QString::number(qulonglong(dialog.seed())) + ": " + KeyFileDialog::sizeText(dialog.keyCount()) +
        ".\nUsá-lo nas páginas Balanced Merge, Polyphase Merge e External Quicksort?");
    QPushButton* useButton = box.addButton("Usar nas páginas", QMessageBox::AcceptRole);
    QPushButton* keepButton = box.addButton("Não", QMessageBox::RejectRole);
    box.setDefaultButton(useButton);
    box.setEscapeButton(keepButton);
    box.exec();
    if (box.clickedButton() != useButton)
        return;
    for (QLineEdit* field :
         {ui->lineEdit_File_BalancedMerge, ui->lineEdit_File_PolyphaseMerge, ui->lineEdit_File_Quicksort})
        field->setText(sPath);
}

// The progress box is modal, so nothing else starts while the file is
// written, and its Cancel leaves no file behind.
bool MainWindow::writeKeyFile(const QString& sPath, uint64_t uKeys, KeyGenerator::Distribution distribution,
                              uint64_t uSeed)
{
    QProgressDialog progress("Gravando " + sPath + "…", "Cancelar", 0, 1000, this);
    progress.setObjectName("progressDialog_KeyFile");
    progress.setWindowTitle("Gerar arquivo de chaves");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    const QByteArray sName = QFile::encodeName(sPath);
    KeyFileMaker::Result result = KeyFileMaker::Result::Cancelled;
    try
    {
        result = KeyFileMaker::write(sName.toStdString(), uKeys, distribution, uSeed, [&](uint64_t uWritten) {
            progress.setValue(int(uWritten * 1000 / std::max<uint64_t>(uKeys, 1)));
            if (uWritten == uKeys)
                progress.setLabelText("Gravando " + sPath + " no disco…");
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
    }
    catch (const Durability::FolderNotSynced& error)
    {
        progress.reset();
        showMessage(QMessageBox::Warning,
                    "O arquivo está no lugar e inteiro, mas a pasta dele não pôde ser sincronizada: pode não "
                    "sobreviver a uma queda de energia.",
                    sPath + "\n" + QString::fromLocal8Bit(std::strerror(error.code().value())));
        return true;
    }
    catch (const std::system_error& error)
    {
        progress.reset();
        showMessage(QMessageBox::Critical, "O arquivo não pôde ser gerado!",
                    sPath + ": " + QString::fromLocal8Bit(std::strerror(error.code().value())) +
                        ".\nNada foi gravado; um arquivo que já existia ficou como estava.");
        return false;
    }
    progress.reset();
    if (result == KeyFileMaker::Result::Cancelled)
    {
        showMessage(QMessageBox::Information, "Geração cancelada.",
                    "Nada foi gravado; " + sPath + " ficou como estava.");
        return false;
    }
    return true;
}
