/*
 * Keeps an editable combo box and a selection model in step. A picked entry reaches m_selection at
 * once through activated, while typed text reaches it only when the server list is opened or Save
 * runs. Fill goes the other way and rebuilds the box from the model, so it has to follow
 * m_selection.Init and m_selection.Fill.
 */
#include "capture/meetings/dialogs/ServerSelectionBox.h"

#include "capture/meetings/dialogs/DlgServers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

using namespace kavro::meetings;

// m_selection is declared before m_builtIn, so it receives builtInDescription before the move
// takes the text away.
CServerSelectionBox::CServerSelectionBox(
    IServerSettingsStore& settings, bool hostValues, std::u16string builtInDescription, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_selection(hostValues, false, builtInDescription)
    , m_builtIn(std::move(builtInDescription))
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
    Fill();
    connect(m_combo, &QComboBox::activated, this, [this](int index) { m_selection.SelectEntry(index); });
    connect(m_browse, &QPushButton::clicked, this, [this] {
        m_selection.SetTypedText(m_combo->currentText().toStdU16String());
        CDlgServers servers(m_settings, m_builtIn, m_selection.CurrentText(), this);
        const bool ok = servers.exec() == QDialog::Accepted;
        if (!ok && !servers.Selected())
            return;
        // Also reached after a cancel if the list still reports a chosen server; after OK without
        // a choice the current text is kept.
        m_selection.Fill(m_settings, servers.Selected() ? servers.ChosenDescription() : m_selection.CurrentText());
        Fill();
    });
}

void CServerSelectionBox::Fill()
{
    m_combo->clear();
    for (const auto& entry : m_selection.Entries())
        m_combo->addItem(QString::fromStdU16String(entry.description));
    // With no entry selected the text must be set after the items, because adding the first item
    // to an empty combo box makes that item current.
    if (m_selection.SelectedIndex() >= 0)
        m_combo->setCurrentIndex(m_selection.SelectedIndex());
    else
        m_combo->setEditText(QString::fromStdU16String(m_selection.CurrentText()));
}

SServerEntry CServerSelectionBox::Save()
{
    m_selection.SetTypedText(m_combo->currentText().trimmed().toStdU16String());
    return m_selection.Save(m_settings);
}
