#pragma once
// CCheckAppVersionSchedDlg: the "Software Updates" page of the Options sheet. It shows the
// running version, the last version found and when, and what that means; it edits how often
// the program checks at start ("CheckVersionsFreq": 0 every start, the number of days, or
// 10000 never); "Check Now" checks at once and "Software Updates Website..." opens the
// download page in the browser.

#include <QWidget>

#include <memory>

class COnlineLinkRequest;
class CProfileStore;
class CVersionCheck;
namespace Ui {
class CheckAppVersionSchedDlg;
}

class CCheckAppVersionSchedDlg : public QWidget {
    Q_OBJECT
public:
    enum ESchedule { kEveryStart = 0, kEveryDays = 1, kNever = 2 };
    static constexpr int kNeverValue = 10000;

    CCheckAppVersionSchedDlg(CProfileStore& settings, CVersionCheck& check, QWidget* parent = nullptr);
    ~CCheckAppVersionSchedDlg() override;

    // The Options sheet's OK: false (after saying why) when the days cannot be read; otherwise
    // stores the schedule unless only validating.
    bool Apply(bool validateOnly);
    QString StatusText() const;

private:
    void RefreshStatus();
    void OnScheduleChosen();
    void OnCheckNow();
    // The result of a check this page started.
    void OnAnswer(int outcome, int errorCode);

    std::unique_ptr<Ui::CheckAppVersionSchedDlg> m_ui;
    CProfileStore& m_settings;
    CVersionCheck& m_check;
    QString m_currentVersion;
    // The website's address waits for the links file without holding up the page.
    std::unique_ptr<COnlineLinkRequest> m_linkRequest;
};
