#pragma once
// CSelectMeetingInvLangDlg: "Select Invitation Language", the language of
// the invitation template before an invitation is composed. The caller
// hands it the languages of the templates found (their code texts, the
// hexadecimal language id of the template's file name, and display names)
// and the user-interface language; the entry of that language is chosen
// first, else English (code 9), else the first. With no templates there is
// nothing to continue with: Continue is disabled.

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class SelectMeetingInvLangDlg;
}

struct SInvitationLanguage {
    std::u16string code; // hexadecimal language id, as in the template's name
    std::u16string name; // shown in the list
};

class CSelectMeetingInvLangDlg : public QDialog {
    Q_OBJECT
public:
    CSelectMeetingInvLangDlg(
        std::vector<SInvitationLanguage> languages, int userInterfaceLanguage, QWidget* parent = nullptr);
    ~CSelectMeetingInvLangDlg() override;

    // The entry chosen first; -1 with no languages.
    static int PreferredIndex(const std::vector<SInvitationLanguage>& languages, int userInterfaceLanguage);

    void accept() override;
    // After Continue: the chosen entry, its code text and its language id.
    int SelectedIndex() const { return m_selected; }
    const std::u16string& SelectedCode() const { return m_selectedCode; }
    int ChosenLanguageId() const { return m_languageId; }

private:
    std::unique_ptr<Ui::SelectMeetingInvLangDlg> m_ui;
    std::vector<SInvitationLanguage> m_languages;
    int m_selected = -1;
    std::u16string m_selectedCode;
    int m_languageId = 0;
};
