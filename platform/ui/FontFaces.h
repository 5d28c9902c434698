#pragma once
// The faces a person picks from: the machine's scalable faces, each once by its name, and a
// text's own face among them even when the machine lacks it. A text keeps the face it was
// written with (its file names it) and is drawn with the face the desktop puts in its place,
// so every face list shows that name, and leaving the choice alone keeps it.

#include <QComboBox>
#include <QString>
#include <QStringList>

// The machine's scalable faces plus own (when not empty), sorted; missing tells whether own
// was added because the machine lacks it.
QStringList FontFaceNames(const QString& own, bool* missing = nullptr);
// "Shown with <face>": the face the desktop draws a missing one with.
QString SubstituteNote(const QString& face);

// A face box for tool bars: the list above, each face named in its own font.
class CFontFaceBox : public QComboBox {
public:
    explicit CFontFaceBox(QWidget* parent = nullptr);
    // Chooses face, adding it to the list first when the machine lacks it.
    void SetFace(const QString& face);
    QString Face() const { return currentText(); }
    void showPopup() override;

private:
    void Fill(const QString& own);

    QString m_added; // the face listed only because the shown text names it
};
