#pragma once
// The archive settings dialogs: how a meeting is kept in the server's archive (name,
// publishing, retrieve password, security code, storage and access periods), for a running
// meeting (CArchiveMeetingDlg) or one already archived (CChangeArchivedMeeting); the access
// period (CArchiveMtgEditDates); another name when the server has the name
// (CArchiveMtgDuplicateName); and the count-down that waits for one archive reply
// (CArchiveMtgWaitServerResponce). Passwords and codes stay in the caller's record in memory.

#include "capture/meetings/ArchiveCommandsSender.h"
#include "capture/meetings/ArchiveRecord.h"

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

// The shared template of both settings dialogs.
class CArchiveMeetingGeneric : public QDialog, public kavro::meetings::IArchiveCommandsRecipient {
    Q_OBJECT
public:
    using MessageSink = std::function<void(QWidget* parent, const QString& text)>;
    static constexpr unsigned kTemplateId = 417;

    ~CArchiveMeetingGeneric() override;
    void SetMessageSink(MessageSink sink) { m_message = std::move(sink); }
    void accept() override;
    void OnArchiveCommand(std::span<const uint8_t> message) override;

    // Set when the access period dialog returned OK.
    bool IsPeriodChanged() const { return m_periodChanged; }
    bool IsExpiryChanged() const { return m_expiryChanged; }
    bool ParametersReceived() const { return m_parametersReceived; }
    int MaximumDays() const { return m_maximumDays; }
    int DefaultDays() const { return m_defaultDays; }
    QString ExpiryLabel() const;
    QString AvailabilityLabel() const;
    // Runs the access period dialog (the "&Change..." button).
    void ChangeAccessPeriod();

protected:
    CArchiveMeetingGeneric(
        kavro::meetings::CArchiveCommandsSender& sender, kavro::meetings::SMeetingRecord& record, QWidget* parent);
    void Initialise();
    virtual bool IsPasswordChanged() const { return true; }
    virtual bool IsCodeChanged() const { return true; }
    virtual void NoteAccessChanges() { }
    void UpdatePasswordControls();
    void UpdateCodeControls();
    void UpdateTexts();
    bool Refuse(const QString& text, QWidget* focus);

    kavro::meetings::CArchiveCommandsSender& m_sender;
    kavro::meetings::IArchiveCommandsRecipient* m_previous = nullptr;
    kavro::meetings::SMeetingRecord& m_record;
    MessageSink m_message;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_publish = nullptr;
    QCheckBox* m_passwordRequired = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_passwordConfirm = nullptr;
    QCheckBox* m_codeRequired = nullptr;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_codeConfirm = nullptr;
    std::vector<QWidget*> m_passwordWidgets;
    std::vector<QWidget*> m_codeWidgets;
    QLabel* m_expiryText = nullptr;
    QLabel* m_availabilityText = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_extra = nullptr; // revoke, or the conditions of use
    QPushButton* m_ok = nullptr;
    QString m_conditions;
    bool m_parametersReceived = false;
    int m_defaultDays = 30;
    int m_maximumDays = 0xFFFF;
    std::time_t m_expiry = 0;
    std::time_t m_from = 0;
    std::time_t m_to = 0;
    bool m_periodChanged = false;
    bool m_expiryChanged = false;
};

// "Archive Meeting": before the request to archive the running meeting.
class CArchiveMeetingDlg : public CArchiveMeetingGeneric {
    Q_OBJECT
public:
    CArchiveMeetingDlg(kavro::meetings::CArchiveCommandsSender& sender, kavro::meetings::SMeetingRecord& record,
        QWidget* parent = nullptr);

private:
    void OnExtra();
    QTimer* m_conditionsTimer = nullptr;
};

// "Edit Archived Meeting": the attributes of a meeting in the archive. The stored password and
// code never come back from the server: the edits show a placeholder instead.
class CChangeArchivedMeeting : public CArchiveMeetingGeneric {
    Q_OBJECT
public:
    CChangeArchivedMeeting(kavro::meetings::CArchiveCommandsSender& sender, kavro::meetings::SMeetingRecord& record,
        QWidget* parent = nullptr);
    bool IsPasswordChangeNoted() const { return m_passwordChanged; }
    bool IsCodeChangeNoted() const { return m_codeChanged; }
    // The change flags of what was changed besides the name and publishing.
    uint16_t Changes() const;

protected:
    bool IsPasswordChanged() const override;
    bool IsCodeChanged() const override;
    void NoteAccessChanges() override;

private:
    QString m_placeholder;
    bool m_passwordChanged = false;
    bool m_codeChanged = false;
};

// "Access Period": how long the meeting is stored and when it may be retrieved.
class CArchiveMtgEditDates : public QDialog {
    Q_OBJECT
public:
    CArchiveMtgEditDates(
        int maximumDays, int defaultDays, std::time_t expiry, std::time_t from, std::time_t to, QWidget* parent);
    using MessageSink = CArchiveMeetingGeneric::MessageSink;
    void SetMessageSink(MessageSink sink) { m_message = std::move(sink); }
    void accept() override;

    std::time_t Expiry() const { return m_expiry; }
    std::time_t From() const { return m_from; }
    std::time_t To() const { return m_to; }
    QString Summary() const;
    bool SummaryInvalid() const { return m_invalid; }

private:
    struct STimeControls {
        QDateEdit* day = nullptr;
        QComboBox* hour = nullptr;
        QComboBox* minute = nullptr;
        QRadioButton* am = nullptr;
        QRadioButton* pm = nullptr;
    };
    void FillTime(const STimeControls& controls, std::time_t t);
    // The time the controls show, or nothing when the hour or minute is malformed.
    std::optional<std::time_t> ParseTime(const STimeControls& controls) const;
    void OnStorageChanged();
    void UpdateEnabled();
    // Parses both ends and refreshes the summary; the error text, or empty.
    QString Refresh();

    int m_maximumDays;
    int m_defaultDays;
    std::time_t m_maximumDate;
    std::time_t m_defaultDate;
    std::time_t m_expiry;
    std::time_t m_from;
    std::time_t m_to;
    std::time_t m_endTime;
    bool m_invalid = false;
    MessageSink m_message;
    QRadioButton* m_defaultStorage = nullptr;
    QRadioButton* m_untilDate = nullptr;
    QDateEdit* m_storageDate = nullptr;
    QRadioButton* m_always = nullptr;
    QRadioButton* m_during = nullptr;
    QCheckBox* m_untilDeleted = nullptr;
    STimeControls m_start;
    STimeControls m_end;
    std::vector<QWidget*> m_periodWidgets;
    std::vector<QWidget*> m_endWidgets;
    QLabel* m_summary = nullptr;
};

// "Archived Meeting Name": the server has a meeting of that name.
class CArchiveMtgDuplicateName : public QDialog {
    Q_OBJECT
public:
    CArchiveMtgDuplicateName(const QString& taken, const QString& suggested, QWidget* parent = nullptr);
    QString Name() const;

private:
    QLineEdit* m_name = nullptr;
};

// "Archive Meeting": waits for one archive reply with a count-down. exec() gives 1 when the
// reply came (Reply() holds it), 2 when the time ran out, 3 when the person cancelled.
class CArchiveMtgWaitServerResponce : public QDialog, public kavro::meetings::IArchiveCommandsRecipient {
    Q_OBJECT
public:
    CArchiveMtgWaitServerResponce(kavro::meetings::CArchiveCommandsSender& sender, const QString& prompt, int seconds,
        uint8_t type, QWidget* parent = nullptr);
    ~CArchiveMtgWaitServerResponce() override;
    int exec() override;
    void reject() override;
    void OnArchiveCommand(std::span<const uint8_t> message) override;
    const std::vector<uint8_t>& Reply() const { return m_reply; }
    // For tests: one tick of the count-down.
    void Tick();

private:
    void Release();

    kavro::meetings::CArchiveCommandsSender& m_sender;
    kavro::meetings::IArchiveCommandsRecipient* m_previous = nullptr;
    bool m_registered = false;
    int m_remaining;
    uint8_t m_type;
    std::vector<uint8_t> m_reply;
    QLabel* m_countDown = nullptr;
    QTimer* m_timer = nullptr;
};
