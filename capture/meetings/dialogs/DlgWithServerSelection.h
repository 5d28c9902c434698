#pragma once
// CDlgWithServerSelection: the server choice of a dialog that connects to a meeting server:
// the stored servers in an editable list (1104) and the "..." button (1084) that opens the
// server list. Save writes the chosen or typed server as the last one used. The host and join
// dialogs lay out their own box and button and run them with the two functions below.

#include "capture/meetings/ServerSelection.h"

#include <QWidget>

class QComboBox;
class QPushButton;

// Shows the selection's servers in the box: the chosen one current, else the text typed.
void FillServerCombo(QComboBox& box, const kavro::meetings::CServerSelection& selection);
// The "..." button: opens the server list at the box's text and refills the selection and the
// box from what the person chose there; false when the list was left without a choice.
bool BrowseServers(QWidget* parent, kavro::meetings::IServerSettingsStore& settings,
    const std::u16string& builtInDescription, kavro::meetings::CServerSelection& selection, QComboBox& box);

class CDlgWithServerSelection : public QWidget {
    Q_OBJECT
public:
    // offerThisPc: the box also offers "This PC", the server this program starts on this computer.
    CDlgWithServerSelection(kavro::meetings::IServerSettingsStore& settings, bool hostValues,
        std::u16string builtInDescription, QWidget* parent = nullptr, bool offerThisPc = false);

    QComboBox* Combo() const { return m_combo; }
    kavro::meetings::SServerEntry Save();
    // Whether the box names "This PC" (as last saved).
    bool IsThisPc() const { return m_offerThisPc && m_selection.LocalHost(); }

private:
    void Refill();

    kavro::meetings::IServerSettingsStore& m_settings;
    kavro::meetings::CServerSelection m_selection;
    std::u16string m_builtIn;
    bool m_offerThisPc = false;
    QComboBox* m_combo = nullptr;
    QPushButton* m_browse = nullptr;
};
