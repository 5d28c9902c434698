/*
 * Keeps an editable server box and a CServerSelection in step, for this widget and for dialogs
 * that bring their own box. The selection holds the stored entries and the current choice, and the
 * box is refilled from it after each visit to the list editor. Picking an entry updates the
 * selection at once, while typed text is read only by BrowseServers and Save. With offerThisPc the
 * box has one more row than the selection has entries, and that row is tracked by the local host
 * flag instead of an index.
 */
#include "capture/meetings/dialogs/DlgWithServerSelection.h"

#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/dialogs/DlgServers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

using namespace kavro::meetings;

// The selection copies the description before m_builtIn takes it by move. This relies on
// m_selection being declared before m_builtIn.
CDlgWithServerSelection::CDlgWithServerSelection(IServerSettingsStore& settings, bool hostValues,
    std::u16string builtInDescription, QWidget* parent, bool offerThisPc)
    : QWidget(parent)
    , m_settings(settings)
    , m_selection(hostValues, offerThisPc, builtInDescription)
    , m_builtIn(std::move(builtInDescription))
    , m_offerThisPc(offerThisPc)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_combo = new QComboBox;
    m_combo->setObjectName(QStringLiteral("IDC_SERVER_COMBO"));
    m_combo->setProperty("controlId", 1104);
    m_combo->setEditable(true);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setMinimumContentsLength(28);
    m_browse = new QPushButton(QStringLiteral("..."));
    m_browse->setObjectName(QStringLiteral("IDC_BROWSE_SERVERS"));
    m_browse->setProperty("controlId", 1084);
    m_browse->setToolTip(tr("Select Meeting Server"));
    m_browse->setAutoDefault(false); // Return in the box means Continue, not the list
    layout->addWidget(m_combo, 1);
    layout->addWidget(m_browse);
    m_selection.Init(m_settings);
    Refill();
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        // The extra row comes right after the stored ones: with three entries, indexes 0 to 2 are
        // servers and 3 is this computer. That index must not reach SelectEntry, which has no
        // entry for it.
        const bool thisPc = m_offerThisPc && index == static_cast<int>(m_selection.Entries().size());
        m_selection.SetLocalHost(thisPc);
        if (!thisPc)
            m_selection.SelectEntry(index);
    });
    connect(m_browse, &QPushButton::clicked, this, [this] {
        // The flag is off while the list editor runs, so that a server chosen there replaces this
        // computer. It is put back only if the person left without a choice.
        const bool wasThisPc = m_selection.LocalHost();
        m_selection.SetLocalHost(false);
        if (BrowseServers(this, m_settings, m_builtIn, m_selection, *m_combo))
            Refill();
        else
            m_selection.SetLocalHost(wasThisPc);
    });
}

void CDlgWithServerSelection::Refill()
{
    FillServerCombo(*m_combo, m_selection);
    if (!m_offerThisPc)
        return;
    // Last in the list, after the stored servers. Adding an item may change what the box shows:
    // it shows the choice again.
    m_combo->addItem(QString::fromStdU16String(LoadMeetingString(IDS_THIS_PC)));
    // The extra row is the last one, so its index is the count less one.
    if (m_selection.LocalHost())
        m_combo->setCurrentIndex(m_combo->count() - 1);
    else if (m_selection.SelectedIndex() >= 0)
        m_combo->setCurrentIndex(m_selection.SelectedIndex());
    else
        m_combo->setEditText(QString::fromStdU16String(m_selection.CurrentText()));
}

// With no entry selected, the typed text goes into the edit field without becoming a row. These
// calls do not emit activated, so the handlers for the person's choice stay quiet.
void FillServerCombo(QComboBox& box, const CServerSelection& selection)
{
    box.clear();
    for (const auto& entry : selection.Entries())
        box.addItem(QString::fromStdU16String(entry.description));
    if (selection.SelectedIndex() >= 0)
        box.setCurrentIndex(selection.SelectedIndex());
    else
        box.setEditText(QString::fromStdU16String(selection.CurrentText()));
}

bool BrowseServers(QWidget* parent, IServerSettingsStore& settings, const std::u16string& builtInDescription,
    CServerSelection& selection, QComboBox& box)
{
    // The box's text goes into the selection first, so the editor opens on what the person sees.
    // It stays there even when the function returns false.
    selection.SetTypedText(box.currentText().toStdU16String());
    CDlgServers servers(settings, builtInDescription, selection.CurrentText(), parent);
    const bool ok = servers.exec() == QDialog::Accepted;
    // Choosing an entry without changing the list ends the editor as rejected, yet it is a choice;
    // only a rejection without one stops here. A changed list closed without Select is loaded
    // again around the current text.
    if (!ok && !servers.Selected())
        return false;
    selection.Fill(settings, servers.Selected() ? servers.ChosenDescription() : selection.CurrentText());
    FillServerCombo(box, selection);
    return true;
}

// The text in the box decides, not the last row picked, because the person may have typed over it
// since. The flag is set again from that text, so IsThisPc answers for the state at the last save.
SServerEntry CDlgWithServerSelection::Save()
{
    const std::u16string text = m_combo->currentText().trimmed().toStdU16String();
    // "This PC" is no server of the stored list: it is not added to it as a typed one.
    m_selection.SetLocalHost(m_offerThisPc && text == LoadMeetingString(IDS_THIS_PC));
    if (!m_selection.LocalHost())
        m_selection.SetTypedText(text);
    return m_selection.Save(m_settings);
}
