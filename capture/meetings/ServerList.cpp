/*
 * Keeps the list of meeting servers in memory between the settings and whoever edits it. Load
 * fills the rows and clears the modified mark, Add, Replace and Remove change the rows and set it,
 * and Save writes the rows back and clears it. Add and Replace take an entry as it is, so
 * CheckEntry has to run before them to keep descriptions unique and ports in range. The free
 * functions turn typed text into a port or an address and build the numbered value names.
 */
#include "capture/meetings/ServerList.h"

#include "capture/meetings/MeetingStrings.h"

namespace kavro::meetings {

namespace {
    constexpr const char16_t* kServers = u"Servers";

    // Decimal digits and the minus sign are ASCII, so widening them one by one gives valid UTF-16.
    std::u16string Number(int value)
    {
        const auto text = std::to_string(value);
        return std::u16string(text.begin(), text.end());
    }
} // namespace

int ParseServerPort(const std::u16string& text)
{
    // At most five digits keep value at 99999 or less, so the int cannot overflow; the range test
    // at the end then turns 65536 to 99999 into 0.
    if (text.empty() || text.size() > 5)
        return 0;
    int value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c - u'0');
    }
    return value >= 1 && value <= 65535 ? value : 0;
}

std::u16string SplitServerAddress(const std::u16string& text, int& port)
{
    // The last colon is the one before the port: "[::1]:5000" splits into "[::1]" and 5000, and
    // the brackets are dropped below. A colon in first place leaves no address, so the text stays
    // whole.
    const size_t colon = text.rfind(u':');
    if (colon == std::u16string::npos || colon == 0)
        return text;
    const int typed = ParseServerPort(text.substr(colon + 1));
    std::u16string address = text.substr(0, colon);
    if (address.size() >= 2 && address.front() == u'[' && address.back() == u']')
        address = address.substr(1, address.size() - 2);
    else if (address.find(u':') != std::u16string::npos)
        return text; // a bare IPv6 address: its colons are its own
    // "host:99999" gives typed 0, so the whole text is returned and the caller's port keeps its
    // value.
    if (typed == 0 || address.empty())
        return text;
    port = typed;
    return address;
}

std::u16string ServerValueName(const char16_t* stem, int n) { return stem + (u"_" + Number(n)); }

CServerList::CServerList(std::u16string builtInDescription)
    : m_builtIn(std::move(builtInDescription))
{
}

void CServerList::Load(IMeetingSettings& settings)
{
    m_rows.clear();
    m_modified = false;
    std::u16string address;
    settings.ReadString(kServers, u"NoxServer", address);
    if (!address.empty()) {
        int port = 80;
        settings.ReadInt(kServers, u"NoxServerPort", port);
        m_rows.push_back({ m_builtIn, address, Number(port) });
    }
    const std::u16string thisPc = LoadMeetingString(IDS_THIS_PC);
    for (int n = 0;; ++n) {
        SServerEntry entry;
        settings.ReadString(kServers, ServerValueName(u"HostServerDesc", n), entry.description);
        if (entry.description.empty())
            break;
        // Skipped but not the end of the list: the entries numbered after it are still read.
        if (entry.description == thisPc)
            continue;
        int port = 80;
        settings.ReadString(kServers, ServerValueName(u"HostServerAddr", n), entry.address);
        settings.ReadInt(kServers, ServerValueName(u"HostServerPort", n), port);
        entry.port = Number(port);
        m_rows.push_back(entry);
    }
}

void CServerList::Save(IServerSettingsStore& settings)
{
    // Without this, a list that became shorter would leave old numbered entries behind, and Load
    // would read them again.
    settings.DeleteSection(kServers);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const auto& row = m_rows[i];
        if (i == 0) {
            settings.WriteString(kServers, u"NoxServer", row.address);
            settings.WriteInt(kServers, u"NoxServerPort", ParseServerPort(row.port));
            continue;
        }
        // Row 0 uses the names without a number, so row 1 is stored as _0 and row 2 as _1. The
        // numbers must have no gap, because Load stops at the first empty description.
        const int n = static_cast<int>(i) - 1;
        settings.WriteString(kServers, ServerValueName(u"HostServerDesc", n), row.description);
        settings.WriteString(kServers, ServerValueName(u"HostServerAddr", n), row.address);
        settings.WriteInt(kServers, ServerValueName(u"HostServerPort", n), ParseServerPort(row.port));
    }
    m_modified = false;
}

int CServerList::Find(const std::u16string& description) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].description == description)
            return static_cast<int>(i);
    return -1;
}

int CServerList::CheckEntry(const std::u16string& previousDescription, SServerEntry& entry) const
{
    const size_t first = entry.description.find_first_not_of(u" \t\r\n");
    entry.description.erase(0, first == std::u16string::npos ? entry.description.size() : first);
    if (entry.description.empty())
        return IDS_DESCRIPTION_REQUIRED;
    // An entry that keeps its description would find itself in the list, so the search is made for
    // a changed or new description.
    if (entry.description != previousDescription && Find(entry.description) >= 0)
        return IDS_DESCRIPTION_EXISTS;
    if (ParseServerPort(entry.port) == 0)
        return IDS_INVALID_PORT;
    return 0;
}

void CServerList::Add(const SServerEntry& entry)
{
    m_rows.push_back(entry);
    m_modified = true;
}

void CServerList::Replace(int row, const SServerEntry& entry)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    m_rows[static_cast<size_t>(row)] = entry;
    m_modified = true;
}

bool CServerList::Remove(int row)
{
    if (row <= 0 || row >= static_cast<int>(m_rows.size()))
        return false;
    m_rows.erase(m_rows.begin() + row);
    m_modified = true;
    return true;
}

} // namespace kavro::meetings
