#pragma once
// CDlgSendToKindle: asks which pages go to the reading device, its mail address and the format.
// It starts from the settings "KindleType", "KindleEmailAddr" and "KindleFormat" and stores them
// again only when the user confirms with a valid range and an address.

#include <QDialog>

#include <functional>
#include <memory>

class CProfileStore;

namespace Ui {
class DlgSendToKindle;
}

class CDlgSendToKindle : public QDialog {
    Q_OBJECT
public:
    enum Format : int { kFormatPdf = 0, kFormatJpeg = 1, kFormatBmp = 2 };

    CDlgSendToKindle(int pageCount, CProfileStore& settings, QWidget* parent = nullptr);
    ~CDlgSendToKindle() override;

    int GetFormat() const { return m_format; }
    int GetRangeChoice() const { return m_rangeChoice; } // 0 all, 1 selected, 2 from-to
    int GetFirstPage() const { return m_firstPage; }
    int GetLastPage() const { return m_lastPage; }
    QString GetEmailAddress() const { return m_email; }

    // Where messages go (a message box unless replaced).
    void SetMessageSink(std::function<void(const QString&)> sink) { m_message = std::move(sink); }

    void accept() override;

private:
    void ReadControls();
    void UpdateRangeControls();

    std::unique_ptr<Ui::DlgSendToKindle> m_ui;
    CProfileStore& m_settings;
    std::function<void(const QString&)> m_message;
    int m_pageCount;
    int m_format = 0;
    int m_rangeChoice = 0;
    int m_firstPage = 1;
    int m_lastPage;
    int m_deviceType = 0;
    QString m_email;
};
