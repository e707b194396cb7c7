#include "app/resultlabel.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <QByteArrayList>
#include <QFile>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QSizePolicy>

namespace
{
// The working directory through a descriptor this process holds open to
// it, /proc/PID/fd/N, which leads there at any depth for as long as the
// program runs; a folder keeps its descriptor until then. Empty when the
// folder cannot be opened.
QByteArray heldDirectory()
{
    static std::vector<std::pair<std::pair<dev_t, ino_t>, int>> aHeld;
    struct stat here;
    if (stat(".", &here) != 0)
        return QByteArray();
    const std::pair<dev_t, ino_t> identity(here.st_dev, here.st_ino);
    int iDescriptor = -1;
    for (const auto& held : aHeld)
    {
        if (held.first == identity)
            iDescriptor = held.second;
    }
    if (iDescriptor < 0)
    {
        iDescriptor = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (iDescriptor < 0)
            return QByteArray();
        aHeld.push_back({identity, iDescriptor});
    }
    return "/proc/" + QByteArray::number(qint64(getpid())) + "/fd/" + QByteArray::number(iDescriptor);
}

// Given no buffer, glibc's getcwd finds a path longer than PATH_MAX, which
// the system call refuses, by walking up the folders; where a folder on the
// way cannot be read, the held descriptor leads there instead.
QByteArray workingDirectory()
{
    const std::unique_ptr<char, decltype(&std::free)> sCurrent(getcwd(nullptr, 0), &std::free);
    if (sCurrent != nullptr && sCurrent.get()[0] == '/')
        return QByteArray(sCurrent.get());
    return heldDirectory();
}
}

ResultLabel::ResultLabel(QWidget* parent) : QLabel(parent)
{
    // The label takes the room the other widgets leave, never theirs: its
    // text fits itself to the width it is given.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ResultLabel::setResult(const QString& sLeadText, const QString& sPathText, const QString& sTailText)
{
    sLead = sLeadText;
    sPath = sPathText;
    sTail = sTailText;
    setToolTip(sPathText);
    elide();
}

QString ResultLabel::fullText() const
{
    return sLead + sPath + sTail;
}

// Works on the path's bytes, as the system names the file; only the
// result is decoded for display.
QString ResultLabel::absolutePath(const QString& sPath)
{
    QByteArray sName = QFile::encodeName(sPath);
    if (!sName.startsWith('/'))
    {
        const QByteArray sFolder = workingDirectory();
        if (sFolder.isEmpty())
            return sPath;
        sName = sFolder + '/' + sName;
    }
    QByteArrayList aStep;
    for (const QByteArray& sStep : sName.split('/'))
    {
        if (!sStep.isEmpty() && sStep != ".")
            aStep.append(sStep);
    }
    return QFile::decodeName('/' + aStep.join('/'));
}

void ResultLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ResultLabel::elide()
{
    const QFontMetrics metrics = fontMetrics();
    const int iRoom = contentsRect().width() - metrics.horizontalAdvance(sLead + sTail);
    setText(sLead + metrics.elidedText(sPath, Qt::ElideMiddle, std::max(iRoom, 0)) + sTail);
}
