#include "capture/meetings/dialogs/DlgWithServerSelection.h"

#include "capture/meetings/dialogs/DlgServers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

using namespace kavro::meetings;

CDlgWithServerSelection::CDlgWithServerSelection(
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
    FillServerCombo(*m_combo, m_selection);
    connect(m_combo, &QComboBox::activated, this, [this](int index) { m_selection.SelectEntry(index); });
    connect(m_browse, &QPushButton::clicked, this,
        [this] { BrowseServers(this, m_settings, m_builtIn, m_selection, *m_combo); });
}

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
    selection.SetTypedText(box.currentText().toStdU16String());
    CDlgServers servers(settings, builtInDescription, selection.CurrentText(), parent);
    const bool ok = servers.exec() == QDialog::Accepted;
    if (!ok && !servers.Selected())
        return false;
    selection.Fill(settings, servers.Selected() ? servers.ChosenDescription() : selection.CurrentText());
    FillServerCombo(box, selection);
    return true;
}

SServerEntry CDlgWithServerSelection::Save()
{
    m_selection.SetTypedText(m_combo->currentText().trimmed().toStdU16String());
    return m_selection.Save(m_settings);
}
