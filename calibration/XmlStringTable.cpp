/*
 * Reads a multi-language XML document and keeps the strings of one language. Load fetches the
 * bytes and LoadFromBytes decodes them, parses the whole document into local blocks, then takes
 * the first block that matches the ordered list from LanguageCandidates. Members are filled only
 * after the parse succeeds, so malformed input leaves the table empty. Each load replaces the
 * previous table and records its result in m_status, which is also the return value.
 */
#include "calibration/XmlStringTable.h"

#include <QFile>
#include <QString>
#include <QXmlStreamReader>

namespace {

std::u16string ToU16(QStringView s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}

QString ToQString(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// A UTF-8 mark: UTF-8. A UTF-16 mark: UTF-16LE. No mark: UTF-16LE when the
// length is even and the second byte is 0 (ASCII "<" of a UTF-16 document),
// else UTF-8.
QString Decode(std::span<const std::uint8_t> bytes)
{
    // Assembles each unit from two bytes, low byte first, so the result does not depend on the
    // machine's byte order. An odd last byte is dropped.
    auto utf16 = [](std::span<const std::uint8_t> b) {
        QString text;
        text.resize(static_cast<qsizetype>(b.size() / 2));
        for (std::size_t i = 0; i < b.size() / 2; ++i)
            text[static_cast<qsizetype>(i)] = QChar(static_cast<char16_t>(b[2 * i] | b[2 * i + 1] << 8));
        return text;
    };
    auto utf8 = [](std::span<const std::uint8_t> b) {
        return QString::fromUtf8(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
    };
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return utf8(bytes.subspan(3));
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return utf16(bytes.subspan(2));
    if (bytes.size() % 2 == 0 && bytes.size() >= 2 && bytes[1] == 0)
        return utf16(bytes);
    return utf8(bytes);
}

// "\n" and "\t" written in a value stand for a line break and a tab.
std::u16string Unescape(QStringView value)
{
    std::u16string out;
    out.reserve(static_cast<std::size_t>(value.size()));
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        // A backslash before any other character, or at the very end, is copied as it stands.
        // Since "\\" is no escape here, a doubled backslash followed by n gives one backslash and
        // a line break.
        if (c == u'\\' && i + 1 < value.size()) {
            const char16_t next = value[i + 1].unicode();
            if (next == u'n' || next == u't') {
                out.push_back(next == u'n' ? u'\n' : u'\t');
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::u16string Decimal(long long v)
{
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

bool IsDecimal(const std::u16string& text)
{
    // Nine digits at most keep the value below 2^32, so the std::stoul in LanguageCandidates
    // cannot throw.
    if (text.empty() || text.size() > 9)
        return false;
    for (char16_t c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

struct LanguageBlock {
    std::u16string id;
    std::vector<std::pair<std::u16string, std::u16string>> strings;
};

} // namespace

void CXmlStringTable::Clear()
{
    m_languages.clear();
    m_chosen.clear();
    m_strings.clear();
}

std::vector<std::u16string> CXmlStringTable::LanguageCandidates(
    const std::u16string& requested, const SUiLanguageEnvironment& environment)
{
    const std::u16string text = requested.empty() ? Decimal(environment.userDefault) : requested;
    // The cast keeps the low 16 bits of the number. An unknown code becomes language 0, whose code
    // is empty.
    const LanguageId language = IsDecimal(text)
        ? static_cast<LanguageId>(std::stoul(std::string(text.begin(), text.end())))
        : LanguageIdOfCode(text);
    const LanguageId system = environment.systemDefault;
    // Goes from the exact request to ever looser matches. Request "2057" (0x0809) on a system with
    // 0x0407 tries 2057, 2057, 1033, en, 1031, 1031, ge, en. Repeats are harmless, as the first
    // match ends the search.
    return { text, Decimal(language), Decimal(DefaultSubLanguage(language)), LanguageCode(language), Decimal(system),
        Decimal(DefaultSubLanguage(system)), LanguageCode(system), u"en" };
}

int CXmlStringTable::Load(const std::u16string& resourcePath, const std::u16string& language)
{
    return Load(resourcePath, language, SystemUiLanguages());
}

int CXmlStringTable::Load(
    const std::u16string& resourcePath, const std::u16string& language, const SUiLanguageEnvironment& environment)
{
    Clear();
    QFile file(ToQString(resourcePath));
    if (!file.open(QIODevice::ReadOnly))
        return m_status = ResourceMissing;
    // A string table is a few hundred kilobytes at most.
    constexpr qint64 kMaxResourceSize = 16 << 20;
    // Checked before readAll so that an oversized file is never brought into memory.
    if (file.size() > kMaxResourceSize)
        return m_status = ParseFailed;
    const QByteArray bytes = file.readAll();
    return LoadFromBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
        language, environment);
}

int CXmlStringTable::LoadFromBytes(
    std::span<const std::uint8_t> bytes, const std::u16string& language, const SUiLanguageEnvironment& environment)
{
    Clear();
    if (bytes.empty())
        return m_status = EmptyResource;

    // One pass over the whole document: a document that is not well formed
    // gives no table at all.
    std::vector<LanguageBlock> blocks;
    QXmlStreamReader reader(Decode(bytes));
    // Number of open elements: the root is 1, a Language block 2, a String 3. Anything deeper is
    // passed over.
    int depth = 0;
    bool walkEnded = false; // a root child that is neither comment nor Language
    LanguageBlock* current = nullptr;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 2) {
                current = nullptr;
                if (walkEnded || reader.name() != u"Language") {
                    // Later Language blocks are then ignored, but those already collected stay
                    // usable. Reading still goes on to the end, so that an error further down is
                    // noticed.
                    walkEnded = true;
                } else {
                    blocks.push_back({ ToU16(reader.attributes().value(QLatin1StringView("Id"))), {} });
                    // push_back may move the blocks, so the pointer is taken afresh after each
                    // one.
                    current = &blocks.back();
                }
            } else if (depth == 3 && current && reader.name() == u"String") {
                const auto attributes = reader.attributes();
                current->strings.emplace_back(ToU16(attributes.value(QLatin1StringView("Id"))),
                    Unescape(attributes.value(QLatin1StringView("Value"))));
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 2)
                current = nullptr;
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // Indentation between the blocks is whitespace and must not end the walk; other text
            // directly under the root does.
            if (depth == 1 && !reader.isWhitespace())
                walkEnded = true;
            break;
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            if (depth == 1)
                walkEnded = true;
            break;
        default:
            break;
        }
    }
    // The reader also stops at an error, so reaching the end of the loop does not by itself mean
    // success.
    if (reader.hasError())
        return m_status = ParseFailed;

    for (const LanguageBlock& b : blocks)
        m_languages.push_back(b.id);

    for (const std::u16string& candidate : LanguageCandidates(language, environment)) {
        // A block without an Id attribute has an empty id; an empty candidate would select it.
        if (candidate.empty())
            continue;
        // Candidates form the outer loop, so their order outranks the order in the document. Among
        // blocks with the same id the first wins.
        for (LanguageBlock& b : blocks) {
            if (b.id == candidate) {
                m_chosen = b.id;
                m_strings = std::move(b.strings);
                return m_status = Loaded;
            }
        }
    }
    // On failure GetLanguages answers an empty list, not the languages that were found.
    m_languages.clear();
    return m_status = NoLanguage;
}

// Linear search in document order; the first of several strings with the same id is returned, as a
// copy.
std::optional<std::u16string> CXmlStringTable::Lookup(const std::u16string& id) const
{
    for (const auto& [key, value] : m_strings)
        if (key == id)
            return value;
    return std::nullopt;
}
