/*
 * Turns a template file and a meeting's facts into invitation text, and lists the templates by
 * language. ReadTemplate loads the text, Format decides its three kinds of block and then fills in
 * the nine values, and TakeHeader picks out one header line or the text below the headers.
 * BuildLangNameString fills two parallel vectors, and the index given to SetSelected leads to a
 * language code and a file path in them. Instance hands out one shared list, so a rebuild also
 * resets the selection for its other users.
 */
#include "capture/app/MeetingInvitation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr qsizetype kMaxTemplateLine = 4096;

// Primary language ids and the languages they name.
constexpr std::array<std::pair<int, QLocale::Language>, 20> kLanguages { {
    { 0x04, QLocale::Chinese },
    { 0x05, QLocale::Czech },
    { 0x06, QLocale::Danish },
    { 0x07, QLocale::German },
    { 0x09, QLocale::English },
    { 0x0A, QLocale::Spanish },
    { 0x0B, QLocale::Finnish },
    { 0x0C, QLocale::French },
    { 0x0E, QLocale::Hungarian },
    { 0x10, QLocale::Italian },
    { 0x11, QLocale::Japanese },
    { 0x12, QLocale::Korean },
    { 0x13, QLocale::Dutch },
    { 0x14, QLocale::NorwegianBokmal },
    { 0x15, QLocale::Polish },
    { 0x16, QLocale::Portuguese },
    { 0x19, QLocale::Russian },
    { 0x1D, QLocale::Swedish },
    { 0x1F, QLocale::Turkish },
    { 0x08, QLocale::Greek },
} };

bool IsPlainUrlCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'*' || u == u'-'
        || u == u'.' || u == u'@' || u == u'_';
}

} // namespace

QString CMeetingInvitation::EscapeUrlComponent(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        // A space becomes %20, U+00E9 becomes %E9 and U+4E2D becomes %u4E2D; a character beyond 16
        // bits goes as its two surrogates, each in the %u form.
        if (IsPlainUrlCharacter(c))
            escaped += c;
        else if (c.unicode() <= 0xFF)
            escaped += u'%' + QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper();
        else
            escaped += QStringLiteral("%u") + QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper();
    }
    return escaped;
}

QString CMeetingInvitation::ProcessTemplateCondition(const QString& name, bool value, const QString& text)
{
    const QString opening = QStringLiteral("#if ") + name;
    QString result = text;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = result.indexOf(opening, from);
        // A block that is never closed stays as written, so a missing "#endif" does not swallow
        // the rest of the text.
        if (at < 0 || result.indexOf(QStringLiteral("#endif"), at) < 0)
            return result;
        // On the first line lastIndexOf gives -1, which makes the start 0. The scan begins at the
        // marker line itself, which the "#if" test below drops.
        const qsizetype lineStart = result.lastIndexOf(u'\n', at) + 1;
        QString kept;
        bool keep = value;
        qsizetype pos = lineStart;
        while (pos < result.size()) {
            const qsizetype feed = result.indexOf(u'\n', pos);
            const qsizetype end = feed < 0 ? result.size() : feed + 1;
            const QString line = result.mid(pos, end - pos);
            pos = end;
            if (line.contains(QStringLiteral("#endif")))
                break;
            // With value false, the lines "#if password", "A", "#else", "B", "#endif" leave only
            // "B": keep starts false and turns true here.
            if (line.contains(QStringLiteral("#else"))) {
                keep = !keep;
                continue;
            }
            if (line.contains(QStringLiteral("#if")))
                continue;
            if (keep)
                kept += line;
        }
        result = result.left(lineStart) + kept + result.mid(pos);
        // Searching goes on behind the kept lines, so they are not scanned again and the loop
        // moves forward each round.
        from = lineStart + kept.size();
    }
}

QString CMeetingInvitation::TakeHeader(const QString& text, const QString& key)
{
    qsizetype pos = 0;
    // Headers are the unbroken run of "#" lines at the very top. A body that opens with an "#if"
    // line would lose that marker as a header unless its blocks were decided first.
    while (pos < text.size() && text[pos] == u'#') {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QString line = text.mid(pos + 1, end - pos - 1);
        if (!key.isEmpty() && line.startsWith(key + u'=', Qt::CaseInsensitive))
            return line.mid(key.size() + 1);
        // Takes the whole run of line ends, so blank lines between the headers and the body are
        // skipped too.
        while (end < text.size() && (text[end] == u'\n' || text[end] == u'\r'))
            ++end;
        pos = end;
    }
    return key.isEmpty() ? text.mid(pos) : QString();
}

QString CMeetingInvitation::JoinAddress(const SInvitationFacts& facts)
{
    // One arg call with all four values fills them in a single pass. Chained calls would read a
    // "%20" from an escaped name as a place marker. Without a password the address ends in "key=".
    return QStringLiteral("http://%1:%2/autojoin.html?meet=%3&key=%4")
        .arg(facts.server, QString::number(facts.port), EscapeUrlComponent(facts.meetingName),
            EscapeUrlComponent(facts.password));
}

QString CMeetingInvitation::Format(const QString& templateText, const SInvitationFacts& facts)
{
    // Blocks are decided before the values go in, so a meeting name containing "#if" cannot act as
    // a marker.
    QString text = ProcessTemplateCondition(QStringLiteral("localserver"), facts.localServer, templateText);
    text = ProcessTemplateCondition(QStringLiteral("password"), !facts.password.isEmpty(), text);
    text = ProcessTemplateCondition(QStringLiteral("download"), !facts.downloadAddress.isEmpty(), text);
    // The order is the contract with the templates: "%5" and "%5!s!" both take values[4], the
    // meeting name. Reordering would change what existing templates print.
    const QString values[9]
        = { facts.myName, JoinAddress(facts), QStringLiteral("file:KavroJoin"), facts.downloadAddress,
              facts.meetingName, facts.password, facts.server, QString::number(facts.port), facts.meetingTime };
    // One pass over the template: "%n" and "%n!fmt!" take the n-th value as text, "%%" is a
    // percent sign, anything else stays as written. Values are never read as templates.
    static const QRegularExpression insertion(QStringLiteral("%([1-9])(![^!]{0,8}!)?|%%"));
    // Matches are taken from left to right, so "%%5" gives the literal text "%5" and not the
    // meeting name.
    QString formatted;
    qsizetype last = 0;
    for (auto it = insertion.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        formatted += text.mid(last, match.capturedStart() - last);
        if (match.captured(0) == QStringLiteral("%%"))
            formatted += u'%';
        else
            formatted += values[match.captured(1).toInt() - 1];
        last = match.capturedEnd();
    }
    formatted += text.mid(last);
    return formatted;
}

QString CMeetingInvitation::ReadTemplate(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    QString text;
    // readLine drops the line end, so one is put back. A longer line comes in pieces, each with
    // its own line feed: 5000 characters become lines of 4096 and 904.
    while (!stream.atEnd())
        text += stream.readLine(kMaxTemplateLine) + u'\n';
    return text;
}

CInvitationLanguageList& CInvitationLanguageList::Instance()
{
    static CInvitationLanguageList list;
    return list;
}

QString CInvitationLanguageList::DefaultFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("MtgInv"));
}

QString CInvitationLanguageList::BuildLangNameString(const QString& folder)
{
    // Both vectors are cleared and filled together, because one index serves both; an earlier
    // selection would point into the old list.
    m_languages.clear();
    m_paths.clear();
    m_selected = 0;
    QStringList names;
    const QFileInfoList files
        = QDir(folder).entryInfoList({ QStringLiteral("*.txt") }, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& file : files) {
        // Counts accepted templates only; files skipped for their names do not use up the limit.
        if (static_cast<int>(m_languages.size()) >= kMaxTemplates)
            break;
        // "Invitation.409.txt" gives the title "Invitation.409" and the code text "409"; "409.txt"
        // has no dot left in its title and is read whole. Text that is not hexadecimal, or is
        // zero, skips the file.
        const QString title = file.completeBaseName();
        const qsizetype dot = title.indexOf(u'.');
        const QString codeText = dot < 0 ? title : title.mid(dot + 1);
        bool ok = false;
        const int code = codeText.toInt(&ok, 16);
        if (!ok || code == 0)
            continue;
        // The low 10 bits are the primary language: 0x409 and 0x809 both give 0x09, English, so
        // regional variants show the same name.
        const auto known = std::find_if(
            kLanguages.begin(), kLanguages.end(), [&](const auto& entry) { return entry.first == (code & 0x3FF); });
        // A language the table does not know is listed by its code, so names and entries stay
        // in step.
        QString name = known == kLanguages.end() ? codeText : QLocale(known->second).nativeLanguageName();
        if (name.isEmpty())
            name = QLocale::languageToString(known->second);
        // The comma separates the names in the result; one inside a name would shift the later
        // entries against their indexes.
        name.replace(u',', u' ');
        m_languages.push_back({ codeText.toStdU16String(), name.toStdU16String() });
        m_paths.push_back(file.absoluteFilePath());
        names << name;
    }
    return names.join(u',');
}

QString CInvitationLanguageList::GetLanguageName(int index) const
{
    // The result is the code text from the file name, such as "409", not the display name.
    if (index < 0 || index >= static_cast<int>(m_languages.size()))
        return QString();
    return QString::fromStdU16String(m_languages[static_cast<size_t>(index)].code);
}

// Stored unchecked; the getters test the range and return an empty string for an index outside the
// list.
void CInvitationLanguageList::SetSelected(int index) { m_selected = index; }

QString CInvitationLanguageList::GetSelectedName() const { return GetLanguageName(m_selected); }

QString CInvitationLanguageList::GetSelectedFileName() const
{
    if (m_selected < 0 || m_selected >= static_cast<int>(m_paths.size()))
        return QString();
    return m_paths[static_cast<size_t>(m_selected)];
}

int CInvitationLanguageList::UserInterfaceLanguageId()
{
    // The result is a bare primary id, so a full id such as 0x409 has to be masked with 0x3FF
    // before comparing. A language outside the table falls back to English, 0x09.
    const QLocale::Language language = QLocale().language();
    const auto known = std::find_if(
        kLanguages.begin(), kLanguages.end(), [&](const auto& entry) { return entry.second == language; });
    return known == kLanguages.end() ? 0x09 : known->first;
}
