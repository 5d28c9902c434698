#pragma once
// CDlgServers: the list editor of the meeting servers. The built-in entry is
// always first and can neither be edited nor removed; "Select" chooses the
// selected entry; "Close" saves a changed list (and is a cancel otherwise);
// Escape discards the changes.

#include "capture/meetings/ServerList.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class DlgServers;
}
class QTreeWidget;

class CDlgServers : public QDialog {
    Q_OBJECT
public:
    // The entry dialog (initial entry, previous description) and the search
    // dialog as the list runs them; tests answer in their place.
    using EntryEditor = std::function<std::optional<kavro::meetings::SServerEntry>(
        const kavro::meetings::SServerEntry& initial, const std::u16string& previous)>;
    using ServerSearch = std::function<std::optional<kavro::meetings::SServerEntry>()>;
    using MessageSink = std::function<void(QWidget* parent, int messageId)>;

    CDlgServers(kavro::meetings::IServerSettingsStore& settings, std::u16string builtInDescription,
        std::u16string highlight, QWidget* parent = nullptr);
    ~CDlgServers() override;

    void SetEntryEditor(EntryEditor editor) { m_editor = std::move(editor); }
    void SetServerSearch(ServerSearch search) { m_search = std::move(search); }
    void SetMessageSink(MessageSink sink) { m_message = std::move(sink); }

    // Set by "Select": the chosen entry's description.
    bool Selected() const { return m_selected; }
    const std::u16string& ChosenDescription() const { return m_chosen; }
    QTreeWidget* List() const;
    const kavro::meetings::CServerList& Servers() const { return m_list; }

    void OnAdd();
    void OnSearch();
    void OnEdit();
    void OnRemove();
    void OnSelect();
    void OnClose();

protected:
    // The columns share the list's width once it is laid out.
    void showEvent(QShowEvent* event) override;

private:
    void ShowRows(int selectRow);
    int SelectedRow() const;
    void UpdateButtons();

    std::unique_ptr<Ui::DlgServers> m_ui;
    kavro::meetings::IServerSettingsStore& m_settings;
    kavro::meetings::CServerList m_list;
    EntryEditor m_editor;
    ServerSearch m_search;
    MessageSink m_message;
    bool m_selected = false;
    std::u16string m_chosen;
};
