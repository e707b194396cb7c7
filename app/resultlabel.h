#ifndef SORTBENCH_RESULTLABEL_H
#define SORTBENCH_RESULTLABEL_H

#include <QLabel>
#include <QString>

class QResizeEvent;

// A line that names a file between a lead and a tail, for example
// "Resultado: PATH (disco: 0.02 Seg)", in whatever room the
// status bar leaves it: the path alone is elided in the middle, so that
// the lead and the tail always show, and its tool tip holds the path whole.
class ResultLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ResultLabel(QWidget* parent = nullptr);

    void setResult(const QString& sLead, const QString& sPath, const QString& sTail);
    // The line as it would read with room for all of it.
    QString fullText() const;

    // The path a line names: absolute, for a file in any folder the system
    // can open, the name given relative to the working directory as it is
    // now. "." steps and doubled slashes go; ".." stays, since a folder
    // before it may be a link.
    static QString absolutePath(const QString& sPath);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString sLead;
    QString sPath;
    QString sTail;
};

#endif
