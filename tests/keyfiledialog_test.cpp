// The window's key files, offscreen: Ctrl+G or the status bar's button asks
// for a distribution, a key count and a seed with the file's size shown,
// writes the file whole (a failure is said, never a success), and offers it
// to the sort pages.
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/keyfiledialog.h"
#include "keyfiles/keyfile.h"
#include "testfiles.h"
#include "windowfixture.h"

class KeyFileDialogTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        activate();
        // The dialog is answered as the boxes are: the first time by fill(),
        // every later time (after a refusal) by Cancel.
        connect(&dialogWatcher);
    }

    void TearDown() override
    {
        dialogWatcher.stop();
        WindowTest::TearDown();
    }

    void connect(QTimer* timer)
    {
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [this] {
            KeyFileDialog* dialog = qobject_cast<KeyFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            ++iDialogs;
            if (iDialogs > 1 || !fill)
            {
                dialog->reject();
                return;
            }
            fill(dialog);
            if (isAccepted)
                dialog->findChild<QAbstractButton*>("pushButton_Make_KeyFile")->click();
            else
                dialog->reject();
        });
        timer->start();
    }

    // Fills the dialog as a user would.
    static void set(KeyFileDialog* dialog, int iDistribution, int iKeys, int iSeed, const QString& sPath)
    {
        dialog->findChild<QComboBox*>("comboBox_Distribution_KeyFile")->setCurrentIndex(iDistribution);
        dialog->findChild<QSpinBox*>("spinBox_KeyCount_KeyFile")->setValue(iKeys);
        dialog->findChild<QSpinBox*>("spinBox_Seed_KeyFile")->setValue(iSeed);
        if (!sPath.isEmpty())
            dialog->findChild<QLineEdit*>("lineEdit_File_KeyFile")->setText(sPath);
    }

    QStringList fileFields()
    {
        QStringList aText;
        for (const char* sField : {"lineEdit_File_BalancedMerge", "lineEdit_File_PolyphaseMerge",
                                   "lineEdit_File_Quicksort", "lineEdit_File_CheckSort"})
            aText.append(find<QLineEdit>(sField)->text());
        return aText;
    }

    QTimer dialogWatcher;
    std::function<void(KeyFileDialog*)> fill;
    bool isAccepted = true;
    int iDialogs = 0;
};

// The dialog's first look: a count beyond the smallest budget, its size
// in bytes, and a name that follows the settings until one is typed.
TEST_F(KeyFileDialogTest, ShowsTheSizeAndProposesAName)
{
    KeyFileDialog dialog(window.get());
    QLineEdit* name = dialog.findChild<QLineEdit*>("lineEdit_File_KeyFile");
    QLabel* size = dialog.findChild<QLabel*>("label_Size_KeyFile");
    QLabel* budget = dialog.findChild<QLabel*>("label_Budget_KeyFile");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(size, nullptr);
    ASSERT_NE(budget, nullptr);
    EXPECT_EQ(dialog.keyCount(), 150000000u);
    EXPECT_EQ(dialog.distribution(), KeyGenerator::Distribution::Random);
    EXPECT_EQ(name->text(), "./random-150000000.bin");
    EXPECT_EQ(size->text(), "300 000 000 bytes (300.0 MB, 286.1 MiB)");
    EXPECT_TRUE(budget->text().startsWith("Maior que 100 mb")) << budget->text().toStdString();
    const struct
    {
        int iKeys;
        const char* sSize;
        const char* sBudget;
    } SIZES[] = {{1, "2 bytes", "Cabe na memória de 100 mb"},
                 {50000000, "100 000 000 bytes (100.0 MB, 95.4 MiB)", "Cabe na memória de 100 mb"},
                 {50000001, "100 000 002 bytes (100.0 MB, 95.4 MiB)", "Maior que 100 mb"},
                 {250000001, "500 000 002 bytes (500.0 MB, 476.8 MiB)", "Maior que as duas memórias"}};
    for (const auto& entry : SIZES)
    {
        SCOPED_TRACE(entry.iKeys);
        dialog.findChild<QSpinBox*>("spinBox_KeyCount_KeyFile")->setValue(entry.iKeys);
        EXPECT_EQ(size->text(), QString(entry.sSize));
        EXPECT_TRUE(budget->text().startsWith(entry.sBudget)) << budget->text().toStdString();
    }
    dialog.findChild<QComboBox*>("comboBox_Distribution_KeyFile")->setCurrentIndex(2);
    EXPECT_EQ(dialog.distribution(), KeyGenerator::Distribution::Reversed);
    EXPECT_EQ(name->text(), "./reversed-250000001.bin");
    dialog.findChild<QComboBox*>("comboBox_Distribution_KeyFile")->setCurrentIndex(0);
    dialog.findChild<QSpinBox*>("spinBox_Seed_KeyFile")->setValue(7);
    EXPECT_EQ(name->text(), "./random-250000001-seed7.bin");
    // A name the user typed stays.
    QTest::keyClicks(name, "x");
    dialog.findChild<QSpinBox*>("spinBox_KeyCount_KeyFile")->setValue(10);
    EXPECT_EQ(name->text(), "./random-250000001-seed7.binx");
}

// Ctrl+G, then "Gerar": the file holds the generator's keys, the box says
// what was made, and "Usar nas páginas" puts it in the sort pages' fields
// (the Check page keeps its own).
TEST_F(KeyFileDialogTest, MakesTheFileAndOffersItToThePages)
{
    fill = [](KeyFileDialog* dialog) { set(dialog, 1, 3000, 4, "made.bin"); };
    sBoxAnswer = "Usar nas páginas";
    QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(iDialogs, 1);
    EXPECT_EQ(readFile("made.bin"), KeyFile::makeKeys(3000, KeyFile::Distribution::Sorted, 4));
    EXPECT_EQ(listFiles(), std::vector<std::string>{"made.bin"});
    EXPECT_EQ(shown.aTexts, QStringList{"Arquivo gerado: made.bin"});
    EXPECT_EQ(shown.icon, QMessageBox::Information);
    EXPECT_TRUE(shown.sDetail.startsWith("3 000 chaves, ordenada (sorted), semente 4: 6 000 bytes"))
        << shown.sDetail.toStdString();
    EXPECT_EQ(fileFields(), (QStringList{"made.bin", "made.bin", "made.bin", "./SortedFile.bin"}));

    // The button does the same; "Não" leaves the fields as they are.
    iDialogs = 0;
    fill = [](KeyFileDialog* dialog) { set(dialog, 0, 500, 1, "other.bin"); };
    sBoxAnswer = "Não";
    shown = Shown();
    click("toolButton_KeyFile");
    QApplication::processEvents();
    EXPECT_EQ(readFile("other.bin"), KeyFile::makeKeys(500, KeyFile::Distribution::Random, 1));
    EXPECT_EQ(shown.aTexts, QStringList{"Arquivo gerado: other.bin"});
    EXPECT_EQ(fileFields(), (QStringList{"made.bin", "made.bin", "made.bin", "./SortedFile.bin"}));
}

// What cannot be written is said in a critical box and leaves nothing: no
// success, no file, no field changed. A name that is not a regular file
// sends the user back to the dialog.
TEST_F(KeyFileDialogTest, AFailureIsShownNeverASuccess)
{
    ASSERT_EQ(mkdir(path("folder.bin").c_str(), 0755), 0);
    const QStringList aBefore = fileFields();
    const struct
    {
        const char* sPath;
        const char* sText;
        int iDialogs;
    } CASES[] = {{"no/such/folder/keys.bin", "O arquivo não pôde ser gerado!", 1},
                 {"folder.bin", "O arquivo não pode ser gerado!", 2}};
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sPath);
        iDialogs = 0;
        const QString sPath = testCase.sPath;
        fill = [sPath](KeyFileDialog* dialog) { set(dialog, 0, 1000, 1, sPath); };
        sBoxAnswer = "Usar nas páginas";
        shown = Shown();
        click("toolButton_KeyFile");
        QApplication::processEvents();
        EXPECT_EQ(shown.aTexts, QStringList{testCase.sText});
        EXPECT_EQ(shown.icon, QMessageBox::Critical);
        EXPECT_EQ(iDialogs, testCase.iDialogs);
        EXPECT_EQ(fileFields(), aBefore);
        EXPECT_EQ(listFiles(), std::vector<std::string>{"folder.bin"});
    }
}

// An existing file is replaced only when the user says so; until then it
// keeps every key.
TEST_F(KeyFileDialogTest, AnExistingFileIsReplacedOnlyWhenAsked)
{
    const std::vector<int16_t> aOld = KeyFile::makeKeys(2000, KeyFile::Distribution::Random, 2);
    writeFile("keys.bin", aOld);
    fill = [](KeyFileDialog* dialog) { set(dialog, 2, 1000, 1, "keys.bin"); };
    sBoxAnswer = "Cancelar";
    click("toolButton_KeyFile");
    QApplication::processEvents();
    EXPECT_EQ(shown.aTexts, QStringList{"keys.bin já existe."});
    EXPECT_EQ(readFile("keys.bin"), aOld);

    iDialogs = 0;
    shown = Shown();
    sBoxAnswer = "Substituir";
    click("toolButton_KeyFile");
    QApplication::processEvents();
    EXPECT_EQ(shown.aTexts, (QStringList{"keys.bin já existe.", "Arquivo gerado: keys.bin"}));
    EXPECT_EQ(readFile("keys.bin"), KeyFile::makeKeys(1000, KeyFile::Distribution::Reversed, 1));
    EXPECT_EQ(listFiles(), std::vector<std::string>{"keys.bin"});
}

namespace
{
KeyFileDialogTest* running = nullptr;
bool isOffDuringSort = false;

void checkingRunner(SortJob::Method method, const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize,
                    uint32_t uBufferSize)
{
    QMainWindow* window = qobject_cast<QMainWindow*>(QApplication::activeWindow());
    QToolButton* button = window != nullptr ? window->findChild<QToolButton*>("toolButton_KeyFile") : nullptr;
    isOffDuringSort = button != nullptr && !button->isEnabled();
    // Ctrl+G through the sorter's pumps opens nothing.
    if (window != nullptr)
        QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
    QApplication::processEvents();
    SortJob::setRunner(nullptr);
    SortJob::runSort(method, sFileName, uKeyQuantity, uMemorySize, uBufferSize);
}
}

// While a sort runs, no key file can be started inside it.
TEST_F(KeyFileDialogTest, NoKeyFileIsMadeDuringASort)
{
    writeFile("UnsortedFile.bin", KeyFile::makeKeys(1000, KeyFile::Distribution::Random, 3));
    fill = [](KeyFileDialog* dialog) { set(dialog, 0, 10, 1, "during.bin"); };
    running = this;
    SortJob::setRunner(checkingRunner);
    click("pushButton_Sort_PolyphaseMerge");
    QApplication::processEvents();
    EXPECT_TRUE(isOffDuringSort);
    EXPECT_EQ(iDialogs, 0);
    EXPECT_FALSE(exists("during.bin"));
    EXPECT_TRUE(find<QToolButton>("toolButton_KeyFile")->isEnabled());
}
