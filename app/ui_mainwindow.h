/*
 * Builds the window's form: four tab pages, three that set up a sort and one that checks a file,
 * above a status bar. setupUi creates the widgets through small static helpers that fix the place
 * of each kind of control, then has retranslateUi fill in texts and combo entries, and connects
 * the slots last. The members are unset until setupUi has run. Qt's parent-child tree owns the
 * widgets, so this class deletes none, and a widget's object name is what ties it to its slot.
 */
#ifndef UI_MAINWINDOW_H
#define UI_MAINWINDOW_H

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QWidget>

// The window's form: pointers to every widget, each named after its member.
// Controls sit at fixed positions; setupUi ends by binding the window's
// on_<object>_clicked slots by name.
class Ui_MainWindow
{
public:
    QWidget* centralWidget;
    QTabWidget* tabWidget;
    // The balanced merge page, the one page where the user also picks between two methods.
    QWidget* tab;
    QGroupBox* groupBox_4;
    QRadioButton* radioButton_isMultipath;
    QRadioButton* radioButton_isSelectionReplacement;
    QGroupBox* groupBox_11;
    QSpinBox* spinBox_BufferSize_BalancedMerge;
    QLabel* label;
    QGroupBox* groupBox_7;
    QRadioButton* radioButton_Memory_100mb_BalancedMerge;
    QRadioButton* radioButton_Memory_500mb_BalancedMerge;
    QGroupBox* groupBox;
    // The share of the file to process; setPercentages fills it and keeps the chosen position when
    // the texts change.
    QComboBox* comboBox_Percentage_BalancedMerge;
    QGroupBox* groupBox_5;
    QLineEdit* lineEdit_File_BalancedMerge;
    QPushButton* pushButton_FileSelect_BalancedMerge;
    QPushButton* pushButton_Sort_BalancedMerge;
    // The polyphase merge page: the same controls, less the choice of method.
    QWidget* tab_2;
    QGroupBox* groupBox_6;
    QLineEdit* lineEdit_File_PolyphaseMerge;
    QPushButton* pushButton_FileSelect_PolyphaseMerge;
    QGroupBox* groupBox_8;
    QRadioButton* radioButton_Memory_100mb_PolyphaseMerge;
    QRadioButton* radioButton_Memory_500mb_PolyphaseMerge;
    QGroupBox* groupBox_10;
    QSpinBox* spinBox_BufferSize_PolyphaseMerge;
    QLabel* label_2;
    QGroupBox* groupBox_2;
    QComboBox* comboBox_Percentage_PolyphaseMerge;
    QPushButton* pushButton_Sort_PolyphaseMerge;
    // The quicksort page, laid out like the polyphase one.
    QWidget* tab_3;
    QGroupBox* groupBox_13;
    QLineEdit* lineEdit_File_Quicksort;
    QPushButton* pushButton_FileSelect_Quicksort;
    QGroupBox* groupBox_3;
    QComboBox* comboBox_Percentage_Quicksort;
    QGroupBox* groupBox_14;
    QRadioButton* radioButton_Memory_100mb_Quicksort;
    QRadioButton* radioButton_Memory_500mb_Quicksort;
    QGroupBox* groupBox_15;
    QSpinBox* spinBox_BufferSize_Quicksort;
    QLabel* label_9;
    QPushButton* pushButton_Sort_Quicksort;
    // The check page, which takes just a file and a percentage, with no memory or buffer size.
    QWidget* tab_4;
    QGroupBox* groupBox_16;
    QLineEdit* lineEdit_File_CheckSort;
    QPushButton* pushButton_FileSelect_CheckSort;
    QGroupBox* groupBox_9;
    QComboBox* comboBox_Percentage_CheckSort;
    QPushButton* pushButton_CheckSort;
    QStatusBar* statusBar;
    // Holds the two memory buttons of the balanced merge page. The memory pairs on the other pages
    // have no group object and rely on Qt making radio buttons of one parent exclusive.
    QButtonGroup* buttonGroup_2;
    // Holds the two method buttons of the balanced merge page.
    QButtonGroup* buttonGroup;

    // To be called once, before any member is used: a second call would build a second set of
    // widgets and point the members at those.
    void setupUi(QMainWindow* MainWindow)
    {
        if (MainWindow->objectName().isEmpty())
            MainWindow->setObjectName("MainWindow");
        MainWindow->resize(612, 431);
        // Minimum and maximum share the width of 612, so the window cannot be widened; its height
        // can grow by 28, from 431 to 459. The controls have fixed positions and would not follow
        // a larger window.
        MainWindow->setMinimumSize(QSize(612, 431));
        MainWindow->setMaximumSize(QSize(612, 459));
        MainWindow->setContextMenuPolicy(Qt::NoContextMenu);

        centralWidget = new QWidget(MainWindow);
        centralWidget->setObjectName("centralWidget");
        tabWidget = new QTabWidget(centralWidget);
        tabWidget->setObjectName("tabWidget");
        tabWidget->setGeometry(QRect(10, 10, 591, 391));

        // Balanced Merge
        tab = new QWidget();
        tab->setObjectName("tab");
        // The boxes form two columns, x = 10 to 285 and 295 to 570, with 10 pixels between them;
        // the file box spans both with its width of 560.
        groupBox_4 = group(tab, "groupBox_4", QRect(10, 80, 275, 91));
        radioButton_isMultipath = radio(groupBox_4, "radioButton_isMultipath", 0);
        radioButton_isSelectionReplacement = radio(groupBox_4, "radioButton_isSelectionReplacement", 1);
        groupBox_11 = group(tab, "groupBox_11", QRect(295, 80, 275, 91));
        spinBox_BufferSize_BalancedMerge = spinBox(groupBox_11, "spinBox_BufferSize_BalancedMerge");
        label = bytesLabel(groupBox_11, "label");
        groupBox_7 = group(tab, "groupBox_7", QRect(10, 180, 275, 91));
        radioButton_Memory_100mb_BalancedMerge = radio(groupBox_7, "radioButton_Memory_100mb_BalancedMerge", 0);
        radioButton_Memory_500mb_BalancedMerge = radio(groupBox_7, "radioButton_Memory_500mb_BalancedMerge", 1);
        groupBox = group(tab, "groupBox", QRect(295, 180, 275, 91));
        comboBox_Percentage_BalancedMerge = percentageBox(groupBox, "comboBox_Percentage_BalancedMerge");
        groupBox_5 = group(tab, "groupBox_5", QRect(10, 5, 560, 65));
        lineEdit_File_BalancedMerge = fileEdit(groupBox_5, "lineEdit_File_BalancedMerge");
        pushButton_FileSelect_BalancedMerge = selectButton(groupBox_5, "pushButton_FileSelect_BalancedMerge");
        pushButton_Sort_BalancedMerge = actionButton(tab, "pushButton_Sort_BalancedMerge", 290);
        // The page was created without a parent; addTab hands it to the tab widget, which owns it
        // from here on.
        tabWidget->addTab(tab, QString());

        // Polyphase Merge
        tab_2 = new QWidget();
        tab_2->setObjectName("tab_2");
        groupBox_6 = group(tab_2, "groupBox_6", QRect(10, 5, 560, 65));
        lineEdit_File_PolyphaseMerge = fileEdit(groupBox_6, "lineEdit_File_PolyphaseMerge");
        pushButton_FileSelect_PolyphaseMerge = selectButton(groupBox_6, "pushButton_FileSelect_PolyphaseMerge");
        groupBox_8 = group(tab_2, "groupBox_8", QRect(10, 80, 275, 91));
        radioButton_Memory_100mb_PolyphaseMerge = radio(groupBox_8, "radioButton_Memory_100mb_PolyphaseMerge", 0);
        radioButton_Memory_500mb_PolyphaseMerge = radio(groupBox_8, "radioButton_Memory_500mb_PolyphaseMerge", 1);
        groupBox_10 = group(tab_2, "groupBox_10", QRect(295, 80, 275, 91));
        spinBox_BufferSize_PolyphaseMerge = spinBox(groupBox_10, "spinBox_BufferSize_PolyphaseMerge");
        label_2 = bytesLabel(groupBox_10, "label_2");
        // Alone in its row, the box is centred: 152 plus half of 275 is about 290, the middle of
        // the span from 10 to 570.
        groupBox_2 = group(tab_2, "groupBox_2", QRect(152, 180, 275, 91));
        comboBox_Percentage_PolyphaseMerge = percentageBox(groupBox_2, "comboBox_Percentage_PolyphaseMerge");
        pushButton_Sort_PolyphaseMerge = actionButton(tab_2, "pushButton_Sort_PolyphaseMerge", 290);
        tabWidget->addTab(tab_2, QString());

        // External Quicksort
        tab_3 = new QWidget();
        tab_3->setObjectName("tab_3");
        groupBox_13 = group(tab_3, "groupBox_13", QRect(10, 5, 560, 65));
        lineEdit_File_Quicksort = fileEdit(groupBox_13, "lineEdit_File_Quicksort");
        pushButton_FileSelect_Quicksort = selectButton(groupBox_13, "pushButton_FileSelect_Quicksort");
        groupBox_3 = group(tab_3, "groupBox_3", QRect(152, 180, 275, 91));
        comboBox_Percentage_Quicksort = percentageBox(groupBox_3, "comboBox_Percentage_Quicksort");
        groupBox_14 = group(tab_3, "groupBox_14", QRect(10, 80, 275, 91));
        radioButton_Memory_100mb_Quicksort = radio(groupBox_14, "radioButton_Memory_100mb_Quicksort", 0);
        radioButton_Memory_500mb_Quicksort = radio(groupBox_14, "radioButton_Memory_500mb_Quicksort", 1);
        groupBox_15 = group(tab_3, "groupBox_15", QRect(295, 80, 275, 91));
        spinBox_BufferSize_Quicksort = spinBox(groupBox_15, "spinBox_BufferSize_Quicksort");
        label_9 = bytesLabel(groupBox_15, "label_9");
        pushButton_Sort_Quicksort = actionButton(tab_3, "pushButton_Sort_Quicksort", 290);
        tabWidget->addTab(tab_3, QString());

        // Check Sort
        tab_4 = new QWidget();
        tab_4->setObjectName("tab_4");
        groupBox_16 = group(tab_4, "groupBox_16", QRect(10, 5, 560, 65));
        lineEdit_File_CheckSort = fileEdit(groupBox_16, "lineEdit_File_CheckSort");
        pushButton_FileSelect_CheckSort = selectButton(groupBox_16, "pushButton_FileSelect_CheckSort");
        groupBox_9 = group(tab_4, "groupBox_9", QRect(152, 90, 275, 91));
        comboBox_Percentage_CheckSort = percentageBox(groupBox_9, "comboBox_Percentage_CheckSort");
        // Higher than the sort buttons because this page has one row of boxes less: its box ends
        // at 181 and the button starts at 200, the same 19 pixels as from 271 to 290 on the other
        // pages.
        pushButton_CheckSort = actionButton(tab_4, "pushButton_CheckSort", 200);
        tabWidget->addTab(tab_4, QString());

        MainWindow->setCentralWidget(centralWidget);
        statusBar = new QStatusBar(MainWindow);
        statusBar->setObjectName("statusBar");
        MainWindow->setStatusBar(statusBar);

        // The buttons are added without ids, so Qt numbers them itself with negative ones; tell
        // them apart by pointer. setupUi checks none of the radio buttons.
        buttonGroup_2 = new QButtonGroup(MainWindow);
        buttonGroup_2->setObjectName("buttonGroup_2");
        buttonGroup_2->addButton(radioButton_Memory_100mb_BalancedMerge);
        buttonGroup_2->addButton(radioButton_Memory_500mb_BalancedMerge);
        buttonGroup = new QButtonGroup(MainWindow);
        buttonGroup->setObjectName("buttonGroup");
        buttonGroup->addButton(radioButton_isMultipath);
        buttonGroup->addButton(radioButton_isSelectionReplacement);

        // Needs every widget to exist. It runs before the slots are connected by name, so filling
        // the combo boxes here does not reach them.
        retranslateUi(MainWindow);

        // Opens on the check page. The index counts the addTab calls from 0, so moving a page
        // changes what this selects.
        tabWidget->setCurrentIndex(3);
        // Looks up child widgets by object name, so it has to come after they are all created and
        // named; a slot whose name matches no widget stays unconnected.
        QMetaObject::connectSlotsByName(MainWindow);
    }

    // Can run again after a change of language: it replaces texts and combo entries but leaves
    // file names, buffer sizes and radio choices as they are.
    void retranslateUi(QMainWindow* MainWindow)
    {
        MainWindow->setWindowTitle(tr("Ordenação Externa"));
        groupBox_4->setTitle(tr("Type"));
        radioButton_isMultipath->setText(tr("Multi Way"));
        radioButton_isSelectionReplacement->setText(tr("Replacement Selection"));
        groupBox_11->setTitle(tr("Buffer Size"));
        label->setText(tr("Bytes"));
        groupBox_7->setTitle(tr("Memory"));
        radioButton_Memory_100mb_BalancedMerge->setText(tr("100 mb"));
        radioButton_Memory_500mb_BalancedMerge->setText(tr("500 mb"));
        groupBox->setTitle(tr("Percentage to Sort"));
        setPercentages(comboBox_Percentage_BalancedMerge);
        groupBox_5->setTitle(tr("File to be Sorted"));
        pushButton_FileSelect_BalancedMerge->setText(tr("Select"));
        pushButton_Sort_BalancedMerge->setText(tr("Sort!"));

        groupBox_6->setTitle(tr("File to be Sorted"));
        pushButton_FileSelect_PolyphaseMerge->setText(tr("Select"));
        groupBox_8->setTitle(tr("Memory"));
        radioButton_Memory_100mb_PolyphaseMerge->setText(tr("100 mb"));
        radioButton_Memory_500mb_PolyphaseMerge->setText(tr("500 mb"));
        groupBox_10->setTitle(tr("Buffer Size"));
        label_2->setText(tr("Bytes"));
        groupBox_2->setTitle(tr("Percentage to Sort"));
        setPercentages(comboBox_Percentage_PolyphaseMerge);
        pushButton_Sort_PolyphaseMerge->setText(tr("Sort!"));

        groupBox_13->setTitle(tr("File to be Sorted"));
        pushButton_FileSelect_Quicksort->setText(tr("Select"));
        groupBox_3->setTitle(tr("Percentage to Sort"));
        setPercentages(comboBox_Percentage_Quicksort);
        groupBox_14->setTitle(tr("Memory"));
        radioButton_Memory_100mb_Quicksort->setText(tr("100 mb"));
        radioButton_Memory_500mb_Quicksort->setText(tr("500 mb"));
        groupBox_15->setTitle(tr("Buffer Size"));
        label_9->setText(tr("Bytes"));
        pushButton_Sort_Quicksort->setText(tr("Sort!"));

        groupBox_16->setTitle(tr("File to be Checked"));
        pushButton_FileSelect_CheckSort->setText(tr("Select"));
        groupBox_9->setTitle(tr("Percentage to be Checked"));
        setPercentages(comboBox_Percentage_CheckSort);
        pushButton_CheckSort->setText(tr("Check!"));
    }

private:
    // The class is not a QObject and inherits no tr(). The context "MainWindow" has to match the
    // one in the translation catalogue; where no translation is found, the text itself comes back,
    // read as UTF-8.
    static QString tr(const char* sText)
    {
        return QCoreApplication::translate("MainWindow", sText);
    }

    // The geometry is relative to the page, while the helpers that fill the box place their
    // controls relative to the box.
    static QGroupBox* group(QWidget* parent, const char* sName, const QRect& geometry)
    {
        QGroupBox* box = new QGroupBox(parent);
        box->setObjectName(sName);
        box->setGeometry(geometry);
        box->setFlat(false);
        box->setCheckable(false);
        return box;
    }

    static QRadioButton* radio(QGroupBox* parent, const char* sName, int iRow)
    {
        QRadioButton* button = new QRadioButton(parent);
        button->setObjectName(sName);
        // Rows are 30 pixels apart: row 0 starts at y = 25 and row 1 at 55, ending at 79 in a box
        // 91 high, so a third row would not fit.
        button->setGeometry(QRect(15, 25 + 30 * iRow, 245, 24));
        return button;
    }

    static QSpinBox* spinBox(QGroupBox* parent, const char* sName)
    {
        QSpinBox* box = new QSpinBox(parent);
        box->setObjectName(sName);
        box->setGeometry(QRect(15, 25, 245, 28));
        // Without a range of its own a QSpinBox runs from 0 to 99 and would cut larger sizes down;
        // the minimum of 1 keeps 0 out.
        box->setMinimum(1);
        box->setMaximum(499999994);
        box->setValue(1);
        return box;
    }

    static QLabel* bytesLabel(QGroupBox* parent, const char* sName)
    {
        QLabel* text = new QLabel(parent);
        text->setObjectName(sName);
        text->setGeometry(QRect(15, 58, 245, 22));
        text->setAlignment(Qt::AlignCenter);
        return text;
    }

    static QComboBox* percentageBox(QGroupBox* parent, const char* sName)
    {
        QComboBox* box = new QComboBox(parent);
        box->setObjectName(sName);
        box->setGeometry(QRect(15, 38, 245, 28));
        // The user can pick from the entries of setPercentages but not type a value.
        box->setEditable(false);
        return box;
    }

    static void setPercentages(QComboBox* box)
    {
        // clear() loses the choice, so its position is saved and put back: a user on 40%, index 2,
        // is still on it after a retranslation. A box that was just created reports -1 and starts
        // on 100%.
        const int iCurrent = box->currentIndex();
        box->clear();
        box->addItems({tr("100%"), tr("70%"), tr("40%"), tr("20%")});
        box->setCurrentIndex(iCurrent < 0 ? 0 : iCurrent);
    }

    static QLineEdit* fileEdit(QGroupBox* parent, const char* sName)
    {
        QLineEdit* edit = new QLineEdit(parent);
        edit->setObjectName(sName);
        // Ends at x = 445, 10 pixels before the button from selectButton; both are centred on y =
        // 41.
        edit->setGeometry(QRect(15, 27, 430, 28));
        return edit;
    }

    static QPushButton* selectButton(QGroupBox* parent, const char* sName)
    {
        QPushButton* button = new QPushButton(parent);
        button->setObjectName(sName);
        button->setGeometry(QRect(455, 26, 90, 30));
        return button;
    }

    // The pages differ only in y; x = 240 and a width of 100 centre the button on 290, the middle
    // of the boxes above it.
    static QPushButton* actionButton(QWidget* page, const char* sName, int y)
    {
        QPushButton* button = new QPushButton(page);
        button->setObjectName(sName);
        button->setGeometry(QRect(240, y, 100, 32));
        return button;
    }
};

namespace Ui
{
// Lets the form be written Ui::MainWindow, apart from a window class called MainWindow; it adds
// nothing to its base.
class MainWindow : public Ui_MainWindow
{
};
}

#endif
