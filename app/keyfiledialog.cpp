/*
 * Asks for the settings of a key file and shows, as they change, its size, how that compares with
 * the two memory budgets and the free space in the target folder. While the name is still a
 * proposed one, followSettings rewrites the path field, and the field's textChanged signal then
 * runs updateSize, which also enables or disables the accept button. The accessors read the
 * widgets when called, so the dialog must still exist when its caller fetches the answers after
 * exec().
 */
#include "app/keyfiledialog.h"

#include <limits>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStorageInfo>
#include <QVBoxLayout>

#include "app/resulttext.h"
#include "jobs/sortjob.h"

namespace
{
// Enough keys that every method makes runs and passes at 100 mb.
const int DEFAULT_KEY_COUNT = 150000000;

// A byte count in decimal and binary units, one decimal: "286.1 MiB".
QString unitText(double bytes, double unit, const char* const* aUnit)
{
    int iUnit = 0;
    // The null entry ends the unit table, so a count too large for the last unit stays in it
    // instead of reading past the array. With unit 1024, 300000000 is divided twice and comes out
    // as "286.1 MiB"; with 1000 it becomes "300.0 MB".
    while (bytes >= unit && aUnit[iUnit + 1] != nullptr)
    {
        bytes /= unit;
        ++iUnit;
    }
    return QString::number(bytes, 'f', iUnit == 0 ? 0 : 1) + " " + aUnit[iUnit];
}

QString decimalBytes(uint64_t uBytes)
{
    static const char* const UNITS[] = {"bytes", "kB", "MB", "GB", "TB", nullptr};
    return unitText(double(uBytes), 1000.0, UNITS);
}

QString binaryBytes(uint64_t uBytes)
{
    static const char* const UNITS[] = {"bytes", "KiB", "MiB", "GiB", "TiB", nullptr};
    return unitText(double(uBytes), 1024.0, UNITS);
}
}

KeyFileDialog::KeyFileDialog(QWidget* parent)
    : QDialog(parent), distributionBox(new QComboBox(this)), keyCountBox(new QSpinBox(this)),
      seedBox(new QSpinBox(this)), fileField(new QLineEdit(this)), sizeLabel(new QLabel(this)),
      budgetLabel(new QLabel(this)), spaceLabel(new QLabel(this)), buttons(new QDialogButtonBox(this)),
      makeButton(nullptr), isNameChosen(false)
{
    setObjectName("KeyFileDialog");
    setWindowTitle("Gerar arquivo de chaves");
    // The widgets get their first values before their signals are connected, so no slot runs
    // inside buildForm. It must come first because it creates makeButton, which updateSize enables
    // or disables.
    buildForm();
    followSettings();
    updateSize();
}

void KeyFileDialog::buildForm()
{
    distributionBox->setObjectName("comboBox_Distribution_KeyFile");
    // The enum value travels as item data, so distribution() reads it back whatever the order of
    // the rows.
    for (KeyGenerator::Distribution distribution : KeyGenerator::distributions())
        distributionBox->addItem(distributionText(distribution), int(distribution));
    keyCountBox->setObjectName("spinBox_KeyCount_KeyFile");
    // At least one key, so the dialog cannot ask for an empty file. The upper end is what a
    // QSpinBox can hold: with a 32-bit int, 2147483647 keys, or 4294967294 bytes.
    keyCountBox->setRange(1, std::numeric_limits<int>::max());
    keyCountBox->setGroupSeparatorShown(true);
    keyCountBox->setValue(DEFAULT_KEY_COUNT);
    keyCountBox->setSuffix(" chaves");
    seedBox->setObjectName("spinBox_Seed_KeyFile");
    seedBox->setRange(0, std::numeric_limits<int>::max());
    seedBox->setValue(1);
    seedBox->setToolTip("A mesma semente dá o mesmo arquivo (como sortbench-keys --seed).");
    fileField->setObjectName("lineEdit_File_KeyFile");
    QPushButton* selectButton = new QPushButton("Select", this);
    selectButton->setObjectName("pushButton_FileSelect_KeyFile");
    for (QLabel* label : {sizeLabel, budgetLabel, spaceLabel})
    {
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    sizeLabel->setObjectName("label_Size_KeyFile");
    budgetLabel->setObjectName("label_Budget_KeyFile");
    spaceLabel->setObjectName("label_Space_KeyFile");
    makeButton = buttons->addButton("Gerar", QDialogButtonBox::AcceptRole);
    makeButton->setObjectName("pushButton_Make_KeyFile");
    makeButton->setDefault(true);
    buttons->addButton("Cancelar", QDialogButtonBox::RejectRole);

    QHBoxLayout* fileRow = new QHBoxLayout();
    fileRow->addWidget(fileField, 1);
    fileRow->addWidget(selectButton);
    QFormLayout* form = new QFormLayout();
    form->addRow("Distribuição:", distributionBox);
    form->addRow("Chaves:", keyCountBox);
    form->addRow("Semente:", seedBox);
    form->addRow("Arquivo:", fileRow);
    form->addRow("Tamanho:", sizeLabel);
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(budgetLabel);
    layout->addWidget(spaceLabel);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(520);

    connect(distributionBox, &QComboBox::currentIndexChanged, this, &KeyFileDialog::followSettings);
    connect(keyCountBox, &QSpinBox::valueChanged, this, &KeyFileDialog::followSettings);
    // Needed beside the path field's own signal: once the user has picked a name, a new count no
    // longer changes the path, and only this connection refreshes the size.
    connect(keyCountBox, &QSpinBox::valueChanged, this, &KeyFileDialog::updateSize);
    connect(seedBox, &QSpinBox::valueChanged, this, &KeyFileDialog::followSettings);
    // textEdited is emitted for the user's edits but not for setText(), so the names
    // followSettings writes do not count as chosen. textChanged, below, covers both.
    connect(fileField, &QLineEdit::textEdited, this, [this] { isNameChosen = true; });
    connect(fileField, &QLineEdit::textChanged, this, &KeyFileDialog::updateSize);
    connect(selectButton, &QPushButton::clicked, this, &KeyFileDialog::chooseFile);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString KeyFileDialog::path() const
{
    return fileField->text();
}

uint64_t KeyFileDialog::keyCount() const
{
    return uint64_t(keyCountBox->value());
}

KeyGenerator::Distribution KeyFileDialog::distribution() const
{
    return KeyGenerator::Distribution(distributionBox->currentData().toInt());
}

uint64_t KeyFileDialog::seed() const
{
    return uint64_t(seedBox->value());
}

QString KeyFileDialog::sizeText(uint64_t uKeyCount)
{
    // A key takes two bytes. The product is made in 64 bits, so the largest count the spin box
    // allows does not overflow.
    const uint64_t uBytes = 2 * uKeyCount;
    if (uBytes < 1000)
        return groupedNumber(uBytes) + " bytes";
    return groupedNumber(uBytes) + " bytes (" + decimalBytes(uBytes) + ", " + binaryBytes(uBytes) + ")";
}

// The budgets count decimal megabytes, as the window's "100 mb" does.
QString KeyFileDialog::budgetText(uint64_t uKeyCount)
{
    const uint64_t uBytes = 2 * uKeyCount;
    // The larger budget is tested first, and both tests are strict, so a file exactly as large as
    // a budget counts as fitting it. 50000000 keys make 100000000 bytes and reach the last text;
    // one key more gives the middle one, as does the default count with its 300000000 bytes.
    if (uBytes > SortJob::MEMORY_500MB)
        return "Maior que as duas memórias (100 mb e 500 mb): as intercalações fazem várias sequências "
               "iniciais e passos com qualquer uma.";
    if (uBytes > SortJob::MEMORY_100MB)
        return "Maior que 100 mb e menor que 500 mb: com 100 mb as intercalações fazem várias sequências "
               "iniciais e passos; com 500 mb, uma só sequência.";
    return "Cabe na memória de 100 mb: as intercalações fazem uma só sequência inicial e nenhum passo. "
           "Mais de 50 000 000 chaves mostram os métodos em ação.";
}

QString KeyFileDialog::distributionText(KeyGenerator::Distribution distribution)
{
    QString sName;
    switch (distribution)
    {
    case KeyGenerator::Distribution::Random:
        sName = "aleatória";
        break;
    case KeyGenerator::Distribution::Sorted:
        sName = "ordenada";
        break;
    case KeyGenerator::Distribution::Reversed:
        sName = "invertida";
        break;
    case KeyGenerator::Distribution::Equal:
        sName = "todas iguais";
        break;
    case KeyGenerator::Distribution::FewDistinct:
        sName = "poucos valores";
        break;
    case KeyGenerator::Distribution::Sawtooth:
        sName = "dente de serra";
        break;
    }
    return sName + " (" + KeyGenerator::distributionName(distribution) + ")";
}

QString KeyFileDialog::proposedName(KeyGenerator::Distribution distribution, uint64_t uKeyCount, uint64_t uSeed)
{
    // The name mentions the seed for these two distributions alone; for the others a new seed
    // leaves the proposal as it was.
    const bool isSeeded =
        distribution == KeyGenerator::Distribution::Random || distribution == KeyGenerator::Distribution::FewDistinct;
    // Seed 1, the dialog's starting value, is left out of the name. Random with 1000 keys and seed
    // 7 gives "./random-1000-seed7.bin"; with seed 1 it gives "./random-1000.bin".
    return QString("./%1-%2%3.bin")
        .arg(KeyGenerator::distributionName(distribution))
        .arg(qulonglong(uKeyCount))
        .arg(isSeeded && uSeed != 1 ? "-seed" + QString::number(qulonglong(uSeed)) : QString());
}

void KeyFileDialog::followSettings()
{
    // When the proposal equals the present text, setText() emits no textChanged and updateSize
    // does not run again.
    if (!isNameChosen)
        fileField->setText(proposedName(distribution(), keyCount(), seed()));
}

// The size, what it means beside the budgets, and whether the folder has
// room for it (a replaced file's room comes back only after the rename).
void KeyFileDialog::updateSize()
{
    const uint64_t uBytes = 2 * keyCount();
    sizeLabel->setText(sizeText(keyCount()));
    budgetLabel->setText(budgetText(keyCount()));
    // The folder is examined, not the file, which need not exist yet. A relative path is taken
    // from the current directory.
    const QStorageInfo storage(QFileInfo(path()).absolutePath());
    // A folder that does not exist has no valid storage. Unknown space counts as enough: the label
    // stays blank and the button is not held back by it.
    const bool isKnown = storage.isValid() && storage.bytesAvailable() >= 0;
    // The order of the test matters: bytesAvailable() can be -1, which the cast would turn into a
    // huge number, and isKnown has ruled that out before the cast is reached.
    const bool isRoom = !isKnown || uint64_t(storage.bytesAvailable()) >= uBytes;
    spaceLabel->setText(!isKnown ? QString()
                        : isRoom ? "Espaço livre na pasta: " + decimalBytes(uint64_t(storage.bytesAvailable())) + "."
                                 : "Espaço livre na pasta: " + decimalBytes(uint64_t(storage.bytesAvailable())) +
                                       ", menos que o arquivo.");
    // An empty style sheet removes the red again once there is room.
    spaceLabel->setStyleSheet(isRoom ? QString() : QString("color: #b00020"));
    // An empty path blocks acceptance too, whatever the space.
    if (makeButton != nullptr)
        makeButton->setEnabled(isRoom && !path().isEmpty());
}

void KeyFileDialog::chooseFile()
{
    const QString sChosen = QFileDialog::getSaveFileName(this, "Arquivo de chaves", path());
    // An empty answer means the file dialog was cancelled; the path and its chosen state stay as
    // they were.
    if (sChosen.isEmpty())
        return;
    // Set by hand because setText() emits no textEdited. Without it, the next change of a setting
    // would overwrite the chosen path with a proposed name.
    isNameChosen = true;
    fileField->setText(sChosen);
}
