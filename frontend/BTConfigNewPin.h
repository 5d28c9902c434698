#pragma once
// CBTConfigNewPin: asks for a new passkey of at most four characters.

#include <QDialog>

#include <memory>

namespace Ui {
class BTConfigNewPin;
}

class CBTConfigNewPin : public QDialog {
    Q_OBJECT
public:
    explicit CBTConfigNewPin(const QString& current, QWidget* parent = nullptr);
    ~CBTConfigNewPin() override;

    QString Pin() const;
    void SetPin(const QString& text);

private:
    std::unique_ptr<Ui::BTConfigNewPin> m_ui;
};
