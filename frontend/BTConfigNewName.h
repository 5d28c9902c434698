#pragma once
// CBTConfigNewName: asks for the receiver's new friendly name (at most
// maxLength characters; an empty name is refused with its reason).

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class BTConfigNewName;
}

class CBTConfigNewName : public QDialog {
    Q_OBJECT
public:
    CBTConfigNewName(const QString& current, int maxLength, QWidget* parent = nullptr);
    ~CBTConfigNewName() override;

    QString Name() const { return m_name; }
    void SetName(const QString& text); // the edit's text (tests type here)
    void accept() override;
    // Shows a refusal; a message box unless a test replaces it.
    std::function<void(unsigned textId, unsigned captionId)> message;

private:
    std::unique_ptr<Ui::BTConfigNewName> m_ui;
    QString m_name;
};
