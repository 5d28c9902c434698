#pragma once
// The text of a meeting invitation, made from a language's template file: "#" header lines
// ("#SUBJECT=..."), "#if name" / "#else" / "#endif" blocks, and the insertion values %1..%9
// filled in as text whatever the template writes after them, so a template cannot make the
// formatting read anything but the nine values. CInvitationLanguageList finds the templates.

#include "capture/meetings/dialogs/SelectMeetingInvLangDlg.h"

#include <QString>

#include <vector>

struct SInvitationFacts {
    QString myName;
    QString meetingName;
    // Empty unless the person chose to send the password.
    QString password;
    QString server;
    unsigned port = 0;
    bool localServer = false;
    QString meetingTime;
    QString downloadAddress;
};

class CMeetingInvitation {
public:
    // Letters, digits and "*-.@_" stay; other characters become %XX, or %uXXXX above 255.
    static QString EscapeUrlComponent(const QString& text);
    // Keeps the lines of each "#if <name>" block up to its "#else" when value is set, else the
    // lines after its "#else", up to "#endif"; the marker lines go. Blocks do not nest.
    static QString ProcessTemplateCondition(const QString& name, bool value, const QString& text);
    // With a key: the rest of the header line "#<key>=" (the key without regard to case), empty
    // when there is none. Without a key: the text after the header lines.
    static QString TakeHeader(const QString& text, const QString& key);
    // "http://<server>:<port>/autojoin.html?meet=<name>&key=<password>", name and password escaped.
    static QString JoinAddress(const SInvitationFacts& facts);
    // The template with its blocks decided and its values filled in.
    static QString Format(const QString& templateText, const SInvitationFacts& facts);
    // Reads a template file: lines of at most 4096 characters, joined. Empty when unreadable.
    static QString ReadTemplate(const QString& path);
};

class CInvitationLanguageList {
public:
    static constexpr int kMaxTemplates = 100;

    static CInvitationLanguageList& Instance();
    // The templates folder beside the program ("MtgInv").
    static QString DefaultFolder();

    // Lists the templates "<folder>/*.txt" whose name ends in a hexadecimal language id after its
    // first dot ("Invitation.409.txt"); their display names joined by ",". Empty without any.
    QString BuildLangNameString(const QString& folder);
    const std::vector<SInvitationLanguage>& GetLanguages() const { return m_languages; }
    QString GetLanguageName(int index) const;
    void SetSelected(int index);
    int GetSelectedIndex() const { return m_selected; }
    QString GetSelectedName() const;
    QString GetSelectedFileName() const;

    // The primary language (low 10 bits) of a language id of the program's interface language.
    static int UserInterfaceLanguageId();

private:
    std::vector<SInvitationLanguage> m_languages;
    std::vector<QString> m_paths;
    int m_selected = 0;
};
