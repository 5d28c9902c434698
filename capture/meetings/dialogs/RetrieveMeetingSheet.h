#pragma once
// CRetrieveMeetingSheet: "Retrieve Archived Meeting": the meetings of the server's archive,
// recent ones, found by a search, or one named exactly; a chosen meeting is retrieved (opened
// as a new document or saved to a file), its attributes edited or it is deleted, on the server
// the box at the top names (it starts with the last one joined, and a command makes it so).

#include "capture/meetings/ArchiveDownload.h"
#include "capture/meetings/ArchiveExchange.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>

class CDlgWithServerSelection;
class QCheckBox;
class QRadioButton;
class QComboBox;
class QDateEdit;
class QTimeEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace kavro::meetings {
class IServerSettingsStore;
}

class CRetrieveMeetingSheet : public QDialog, private kavro::meetings::CArchiveExchange::IPage {
    Q_OBJECT
public:
    using MessageSink = std::function<void(QWidget* parent, const QString& text)>;
    // Opens a retrieved meeting's file as a new document titled with the meeting's name; the
    // file is the opener's to delete.
    using Opener = std::function<void(const QString& path, const QString& title)>;
    // Asks a question; true for Yes.
    using Question = std::function<bool(QWidget* parent, const QString& text)>;
    // The person's choice for a retrieved meeting: open it, save it (the path), or neither.
    struct SDone {
        enum { kOpen, kSave, kCancel } choice = kCancel;
        QString path;
    };
    using DoneChooser = std::function<SDone(QWidget* parent)>;
    // Asks for a meeting's password (or security code): the prompt names the meeting, the label
    // the field; nothing when cancelled.
    using SecretAsker
        = std::function<std::optional<QString>(QWidget* parent, const QString& prompt, const QString& label)>;
    // Edits an archived meeting's attributes; false when cancelled.
    using Editor = std::function<bool(QWidget* parent, kavro::meetings::CArchiveCommandsSender&,
        kavro::meetings::SMeetingRecord&, uint16_t& changes)>;

    enum EPage { kRecent = 0, kByName = 1, kSearch = 2 };

    CRetrieveMeetingSheet(kavro::meetings::IServerSettingsStore& settings, Opener opener, QWidget* parent = nullptr);
    ~CRetrieveMeetingSheet() override;

    void SetMessageSink(MessageSink sink) { m_message = std::move(sink); }
    void SetQuestion(Question question) { m_question = std::move(question); }
    void SetDoneChooser(DoneChooser chooser) { m_chooseDone = std::move(chooser); }
    void SetSecretAsker(SecretAsker asker) { m_askSecret = std::move(asker); }
    // The program's asker: "Archive Meeting Access", with OK and Cancel.
    static std::optional<QString> AskForSecret(QWidget* parent, const QString& prompt, const QString& label);
    void SetEditor(Editor editor) { m_editor = std::move(editor); }
    void SetTimeLimits(int reply, int prepare) { m_exchange->SetTimeLimits(reply, prepare); }
    void SetConnectRetryDelay(unsigned milliseconds) { m_exchange->SetConnectRetryDelay(milliseconds); }
    void ShowPage(EPage page);
    bool IsBusy() const { return m_exchange->IsRunning() || m_download->IsRunning(); }
    void reject() override;

    // The commands of the sheet's buttons, for the active page.
    void OnSearchCommand();
    void OnRetrieveCommand();
    void OnEditCommand();
    void OnDeleteCommand();

private:
    struct SListPage;
    void BuildRecentPage();
    void BuildSearchPage();
    void BuildByNamePage();
    SListPage* ActiveList();
    void EnableCommands(bool enable);
    // The box's server becomes the last one used; true when the command may go to it.
    bool UseServerInBox();
    void UpdateCommandButtons();
    void RunSearch(SListPage& page, const kavro::meetings::SNetMsg165& query);
    void RunRecentSearch();
    // A click on a column heading: the same column again turns the order round.
    void OnSortColumn(SListPage& page, int column);
    // The selected meeting of a list page: id, name, and the secret when one is needed.
    bool SelectedMeeting(bool needCode, uint32_t& id, QString& name, QString& secret);
    void OnDownloadFinished(kavro::meetings::CArchiveDownload::EResult result, const std::string& path);

    // The page interface of the exchange.
    void SetStatus(int stringId) override;
    void ShowMessage(const std::u16string& text) override;
    bool AskToSearch() override;
    bool AllowSecretInClearText(const std::u16string& question) override;
    void OnFound(uint32_t total, const std::vector<uint32_t>& shown) override;
    void OnRow(const kavro::meetings::SArchiveRow& row) override;
    void OnDeleted(uint32_t id) override;
    void OnChanged(uint32_t id, const kavro::meetings::SMeetingRecord& record) override;
    bool EditAttributes(kavro::meetings::CArchiveExchange& exchange, kavro::meetings::SMeetingRecord& edited,
        uint16_t& changes) override;
    std::optional<std::u16string> AskNewName(const std::u16string& taken, const std::u16string& suggested) override;
    void OnReadyToDownload(const std::u16string& location, uint32_t size) override;
    void OnFinished() override;

    kavro::meetings::IServerSettingsStore& m_settings;
    Opener m_open;
    MessageSink m_message;
    Question m_question;
    DoneChooser m_chooseDone;
    SecretAsker m_askSecret;
    Editor m_editor;
    std::unique_ptr<kavro::meetings::CArchiveExchange> m_exchange;
    std::unique_ptr<kavro::meetings::CArchiveDownload> m_download;
    CDlgWithServerSelection* m_server = nullptr;
    QTabWidget* m_tabs = nullptr;
    std::unique_ptr<SListPage> m_recent;
    std::unique_ptr<SListPage> m_search;
    SListPage* m_running = nullptr; // the list page of the running command
    QComboBox* m_period = nullptr;
    QCheckBox* m_byName = nullptr;
    QLineEdit* m_searchName = nullptr;
    QCheckBox* m_byOwner = nullptr;
    QLineEdit* m_owner = nullptr;
    QRadioButton* m_exact = nullptr;
    QRadioButton* m_startsWith = nullptr;
    QRadioButton* m_contains = nullptr;
    QCheckBox* m_caseSensitive = nullptr;
    QCheckBox* m_byDate = nullptr;
    QLabel* m_fromLabel = nullptr;
    QCheckBox* m_hasFromDay = nullptr; // unchecked: from the first meeting on
    QDateEdit* m_fromDay = nullptr;
    QTimeEdit* m_fromTime = nullptr;
    QLabel* m_toLabel = nullptr;
    QDateEdit* m_toDay = nullptr;
    QTimeEdit* m_toTime = nullptr;
    QLineEdit* m_exactName = nullptr;
    QLineEdit* m_exactPassword = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_retrieveButton = nullptr;
    QPushButton* m_editButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QString m_title; // the meeting being retrieved
    bool m_enabled = true;
};
