#include "platform/ui/FontFaces.h"

#include <QAbstractItemView>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalBlocker>
#include <QStyle>

QStringList FontFaceNames(const QString& own, bool* missing)
{
    QStringList listed;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family) || !QFontDatabase::isScalable(family))
            continue;
        // A face that two foundries make is listed once, by its name alone: the name is what a
        // document stores.
        QString name = family;
        if (const qsizetype foundry = name.indexOf(QLatin1String(" [")); foundry > 0 && name.endsWith(u']'))
            name.truncate(foundry);
        if (!listed.contains(name))
            listed << name;
    }
    const bool added = !own.isEmpty() && !listed.contains(own);
    if (added)
        listed << own;
    listed.sort(Qt::CaseInsensitive);
    if (missing)
        *missing = added;
    return listed;
}

QString SubstituteNote(const QString& face)
{
    return QStringLiteral("Shown with %1").arg(QFontInfo(QFont(face)).family());
}

CFontFaceBox::CFontFaceBox(QWidget* parent)
    : QComboBox(parent)
{
    Fill(QString());
}

void CFontFaceBox::SetFace(const QString& face)
{
    if (face == currentText())
        return;
    // Only the shown text's missing face is listed: another text's goes with it.
    if (findText(face, Qt::MatchExactly) < 0 || !m_added.isEmpty())
        Fill(face);
    setCurrentIndex(findText(face, Qt::MatchExactly));
}

void CFontFaceBox::Fill(const QString& own)
{
    const QSignalBlocker quiet(this);
    bool missing = false;
    const QStringList faces = FontFaceNames(own, &missing);
    m_added = missing ? own : QString();
    clear();
    for (const QString& face : faces) {
        addItem(face);
        const int row = count() - 1;
        // A face whose letters are symbols or another script shows its name in the box's own face.
        const QList<QFontDatabase::WritingSystem> scripts = QFontDatabase::writingSystems(face);
        if (scripts.contains(QFontDatabase::Latin) && !scripts.contains(QFontDatabase::Symbol)) {
            QFont named = font();
            named.setFamilies({ face });
            setItemData(row, named, Qt::FontRole);
        }
        if (missing && face == own)
            setItemData(row, SubstituteNote(face), Qt::ToolTipRole);
    }
}

void CFontFaceBox::showPopup()
{
    // The list as wide as its longest name, whatever the box's width on the bar.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
    QComboBox::showPopup();
}
