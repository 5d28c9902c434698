#pragma once
// CDlgSendAs: the "Send" dialog. It asks the format of the mail attachment, the pages and, for the
// paged formats (picture PDF, vector PDF, metafile), the paper size.

#include "capture/app/DlgWithPageInfo.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class DlgSendAs;
}

class CDlgSendAs : public QDialog, public CDlgWithPageInfo {
    Q_OBJECT
public:
    // Positions of the format list.
    enum Format : int {
        kDocument,
        kPicturePdf,
        kVectorPdf,
        kBmp,
        kGif,
        kJpeg,
        kTiff,
        kMetafile,
        kPresentation,
        kPresentationShow
    };

    explicit CDlgSendAs(int pageCount, QWidget* parent = nullptr);
    ~CDlgSendAs() override;

    int GetFormat() const { return m_format; }
    int GetRangeChoice() const { return m_rangeChoice; } // 0 all, 1 selected, 2 from-to
    int GetFirstPage() const { return m_firstPage; }
    int GetLastPage() const { return m_lastPage; }
    void SetMessageSink(std::function<void(const QString&)> sink) { m_message = std::move(sink); }

    void accept() override;

protected:
    bool IsPageInfoWanted() const override;
    void OnPageInfoShown() override;
    void ShowMessage(const QString& text) override;

private:
    bool ReadRange();
    void UpdateRangeControls();

    std::unique_ptr<Ui::DlgSendAs> m_ui;
    std::function<void(const QString&)> m_message;
    int m_pageCount;
    int m_format = 0;
    int m_rangeChoice = 0;
    int m_firstPage = 1;
    int m_lastPage;
};
