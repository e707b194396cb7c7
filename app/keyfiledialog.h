#ifndef SORTBENCH_KEYFILEDIALOG_H
#define SORTBENCH_KEYFILEDIALOG_H

#include <cstdint>

#include <QDialog>
#include <QString>

#include "keys/keygenerator.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// What key file to make: its distribution, key count, seed and path, with
// its size and what that size means for the window's budgets shown as the
// count changes. The name follows the settings until the user types or
// chooses one. It only asks; the window writes the file.
class KeyFileDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KeyFileDialog(QWidget* parent = nullptr);

    QString path() const;
    uint64_t keyCount() const;
    KeyGenerator::Distribution distribution() const;
    uint64_t seed() const;

    // The size of a file of uKeyCount keys, for example "300 000 000 bytes
    // (300 MB, 286 MiB)", and what it means beside the budgets.
    static QString sizeText(uint64_t uKeyCount);
    static QString budgetText(uint64_t uKeyCount);
    // The Portuguese name of a distribution, with the tools' name after it.
    static QString distributionText(KeyGenerator::Distribution distribution);
    // The name the settings propose: "./random-150000000.bin".
    static QString proposedName(KeyGenerator::Distribution distribution, uint64_t uKeyCount, uint64_t uSeed);

private slots:
    void updateSize();
    void followSettings();
    void chooseFile();

private:
    void buildForm();

    QComboBox* distributionBox;
    QSpinBox* keyCountBox;
    QSpinBox* seedBox;
    QLineEdit* fileField;
    QLabel* sizeLabel;
    QLabel* budgetLabel;
    QLabel* spaceLabel;
    QDialogButtonBox* buttons;
    QPushButton* makeButton;
    bool isNameChosen;  // typed or chosen: the settings no longer rename it
};

#endif
