#pragma once
// CServerSelectionBox: the server box of a dialog: the stored servers in an editable list (1104)
// and the "..." button (1084) that opens the server list. Save writes the chosen or typed
// server as the last one used.

#include "capture/meetings/ServerSelection.h"

#include <QWidget>

class QComboBox;
class QPushButton;

class CServerSelectionBox : public QWidget {
    Q_OBJECT
public:
    CServerSelectionBox(kavro::meetings::IServerSettingsStore& settings, bool hostValues,
        std::u16string builtInDescription, QWidget* parent = nullptr);

    QComboBox* Combo() const { return m_combo; }
    kavro::meetings::SServerEntry Save();

private:
    void Fill();

    kavro::meetings::IServerSettingsStore& m_settings;
    kavro::meetings::CServerSelection m_selection;
    std::u16string m_builtIn;
    QComboBox* m_combo = nullptr;
    QPushButton* m_browse = nullptr;
};
