#include "app/resultlabel.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QSizePolicy>
#include <algorithm>

ResultLabel::ResultLabel(QWidget* parent) : QLabel(parent)
{
    // The label takes the room the other widgets leave, never theirs: its
    // text fits itself to the width it is given.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ResultLabel::setResult(const QString& sLead, const QString& sPath, const QString& sTail)
{
    this->sLead = sLead;
    this->sPath = sPath;
    this->sTail = sTail;
    setToolTip(sPath);
    elide();
}

QString ResultLabel::fullText() const
{
    return sLead + sPath + sTail;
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
