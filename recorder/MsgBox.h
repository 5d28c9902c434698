#pragma once
// CMsgBox: the recorder's Yes/No question with a picture (the delete question
// after a cancelled save).

#include <QDialog>

#include <memory>

namespace Ui {
class MsgBox;
}

class CMsgBox : public QDialog {
    Q_OBJECT
public:
    CMsgBox(int bitmapId, int messageId, QWidget* parent = nullptr);
    ~CMsgBox() override;
    QString Text() const;

private:
    std::unique_ptr<Ui::MsgBox> m_ui;
};
