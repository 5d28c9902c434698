#include "outside/meetingserver/ArchiveStore.h"

#include "platform/base/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kavro::meetingserver {

namespace {

    constexpr qint64 kMaxIndexBytes = 64 << 20;

    bool WriteAtomically(const std::string& path, std::span<const uint8_t> bytes)
    {
        try {
            CAtomicFile file;
            if (!file.Open(CString::FromUtf8(path), CFile::modeCreate | CFile::modeWrite))
                return false;
            size_t at = 0;
            while (at < bytes.size()) {
                const size_t n = std::min<size_t>(bytes.size() - at, 1u << 30);
                file.Write(bytes.data() + at, static_cast<UINT>(n));
                at += n;
            }
            file.Commit();
            return true;
        } catch (...) {
            return false;
        }
    }

    QString Text(const std::u16string& s) { return QString::fromStdU16String(s); }
    std::u16string Text(const QJsonValue& v) { return v.toString().left(1000).toStdU16String(); }
    std::time_t Time(const QJsonValue& v) { return static_cast<std::time_t>(std::max<qint64>(0, v.toInteger())); }

} // namespace

CArchiveStore::CArchiveStore(std::string folder, SLimits limits)
    : m_folder(std::move(folder))
    , m_limits(limits)
{
}

std::string CArchiveStore::FilePath(uint32_t id) const { return m_folder + "/" + std::to_string(id) + ".meeting"; }

bool CArchiveStore::Load()
{
    QFile index(QString::fromStdString(m_folder + "/index.json"));
    if (!index.exists())
        return true;
    if (!index.open(QIODevice::ReadOnly) || index.size() > kMaxIndexBytes)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(index.readAll());
    m_meetings.clear();
    m_bytes = 0;
    m_nextId = std::max<uint32_t>(1, static_cast<uint32_t>(document.object().value("next").toInteger()));
    for (const QJsonValue& entry : document.object().value("meetings").toArray()) {
        const QJsonObject o = entry.toObject();
        SArchivedMeeting m;
        m.id = static_cast<uint32_t>(o.value("id").toInteger());
        m.name = Text(o.value("name"));
        m.owner = Text(o.value("owner"));
        m.publish = o.value("publish").toBool();
        m.passwordHash = o.value("password").toString().left(200).toStdString();
        m.codeHash = o.value("code").toString().left(200).toStdString();
        m.availableFrom = Time(o.value("from"));
        m.availableTo = Time(o.value("to"));
        m.expiry = Time(o.value("expiry"));
        m.archived = Time(o.value("archived"));
        m.size = static_cast<uint32_t>(QFileInfo(QString::fromStdString(FilePath(m.id))).size());
        if (m.id == 0 || m.name.empty() || m_meetings.count(m.id) || m_meetings.size() >= m_limits.maxArchives)
            continue;
        m_nextId = std::max(m_nextId, m.id + 1);
        m_bytes += m.size;
        m_meetings.emplace(m.id, std::move(m));
    }
    return true;
}

bool CArchiveStore::SaveIndex()
{
    QJsonArray meetings;
    for (const auto& [id, m] : m_meetings) {
        QJsonObject o;
        o["id"] = static_cast<qint64>(m.id);
        o["name"] = Text(m.name);
        o["owner"] = Text(m.owner);
        o["publish"] = m.publish;
        o["password"] = QString::fromStdString(m.passwordHash);
        o["code"] = QString::fromStdString(m.codeHash);
        o["from"] = static_cast<qint64>(m.availableFrom);
        o["to"] = static_cast<qint64>(m.availableTo);
        o["expiry"] = static_cast<qint64>(m.expiry);
        o["archived"] = static_cast<qint64>(m.archived);
        meetings.append(o);
    }
    QJsonObject root;
    root["next"] = static_cast<qint64>(m_nextId);
    root["meetings"] = meetings;
    const QByteArray bytes = QJsonDocument(root).toJson();
    return WriteAtomically(m_folder + "/index.json",
        std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())));
}

bool CArchiveStore::HasRoomFor(uint64_t bytes) const
{
    return m_meetings.size() < m_limits.maxArchives && m_bytes + bytes <= m_limits.quotaBytes;
}

std::optional<uint32_t> CArchiveStore::Add(SArchivedMeeting meeting, std::span<const uint8_t> file)
{
    if (!HasRoomFor(file.size()) || m_nextId == 0xFFFFFFFFu)
        return std::nullopt;
    meeting.id = m_nextId;
    meeting.size = static_cast<uint32_t>(file.size());
    // The folder comes with the first meeting: a server that archives nothing leaves no trace.
    if (!QDir().mkpath(QString::fromStdString(m_folder)) || !WriteAtomically(FilePath(meeting.id), file))
        return std::nullopt;
    ++m_nextId;
    m_bytes += meeting.size;
    const uint32_t id = meeting.id;
    m_meetings[id] = std::move(meeting);
    if (!SaveIndex()) {
        Remove(id);
        return std::nullopt;
    }
    return id;
}

bool CArchiveStore::Update(const SArchivedMeeting& meeting)
{
    auto it = m_meetings.find(meeting.id);
    if (it == m_meetings.end())
        return false;
    const SArchivedMeeting old = it->second;
    it->second = meeting;
    it->second.size = old.size;
    if (SaveIndex())
        return true;
    it->second = old;
    return false;
}

bool CArchiveStore::Remove(uint32_t id)
{
    auto it = m_meetings.find(id);
    if (it == m_meetings.end())
        return false;
    m_bytes -= std::min<uint64_t>(m_bytes, it->second.size);
    m_meetings.erase(it);
    // The index goes first: a meeting without its file is worse than a stray file.
    const bool saved = SaveIndex();
    QFile::remove(QString::fromStdString(FilePath(id)));
    return saved;
}

void CArchiveStore::RemoveExpired(std::time_t now)
{
    std::vector<uint32_t> expired;
    for (const auto& [id, m] : m_meetings)
        if (m.expiry != 0 && m.expiry + 86400 <= now)
            expired.push_back(id);
    for (uint32_t id : expired)
        Remove(id);
}

const SArchivedMeeting* CArchiveStore::Find(uint32_t id) const
{
    auto it = m_meetings.find(id);
    return it == m_meetings.end() ? nullptr : &it->second;
}

const SArchivedMeeting* CArchiveStore::FindByName(const std::u16string& name) const
{
    for (const auto& [id, m] : m_meetings)
        if (m.name == name)
            return &m;
    return nullptr;
}

std::u16string CArchiveStore::FreeName(const std::u16string& name) const
{
    for (int n = 2;; ++n) {
        std::string suffix = " (" + std::to_string(n) + ")";
        std::u16string candidate = name.substr(0, 100 - suffix.size()) + std::u16string(suffix.begin(), suffix.end());
        if (!FindByName(candidate))
            return candidate;
    }
}

} // namespace kavro::meetingserver
