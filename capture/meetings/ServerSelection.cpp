/*
 * Holds the state behind the server box: the offered entries, the current text, the selected row
 * and the local server choice. Init picks the text to start with and passes it to Fill, which
 * loads the entries and looks the text up among them. SelectEntry and SetTypedText then change the
 * text, and Save turns it into a server and writes that to the settings. Save leaves m_entries as
 * they are, so a server it adds is offered after the next Fill.
 */
#include "capture/meetings/ServerSelection.h"

#include "capture/meetings/MeetingStrings.h"

#include <QString>

namespace kavro::meetings {

namespace {
    constexpr const char16_t* kSelectionBoardOptions = u"Board Options";
}

CServerSelection::CServerSelection(bool hostValues, bool localServerAllowed, std::u16string builtInDescription)
    : m_hostValues(hostValues)
    , m_localAllowed(localServerAllowed)
    , m_builtIn(std::move(builtInDescription))
{
}

void CServerSelection::Init(IMeetingSettings& settings)
{
    std::u16string text = m_builtIn;
    settings.ReadString(kSelectionBoardOptions, m_hostValues ? u"HostServerDesc" : u"JoinServerDesc", text);
    // "This PC" is no server of the list: a box that does not offer it starts with the built-in one.
    if (text.empty()
        || (!m_localAllowed
            && (text == LoadMeetingString(IDS_SELECT_MEETING_SERVER) || text == LoadMeetingString(IDS_THIS_PC))))
        text = m_builtIn;
    Fill(settings, text);
}

void CServerSelection::Fill(IMeetingSettings& settings, const std::u16string& text)
{
    // The list is a local one used for loading and searching; m_entries is a copy, so changes made
    // to the stored list elsewhere show up after another Fill.
    CServerList list(m_builtIn);
    list.Load(settings);
    m_entries = list.Rows();
    m_current = text;
    if (m_localAllowed)
        m_localHost = text == LoadMeetingString(IDS_THIS_PC);
    m_selected = list.Find(text);
    // Load leaves "This PC" out, so the search for it gives -1. The box then shows the first
    // entry, while m_localHost still makes Save choose the local server.
    if (m_selected < 0 && !m_entries.empty() && m_localAllowed && m_localHost) {
        m_selected = 0;
        m_current = m_entries[0].description;
    }
}

void CServerSelection::SelectEntry(int index)
{
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        return;
    m_selected = index;
    m_current = m_entries[static_cast<size_t>(index)].description;
}

int CServerSelection::FindServer(const std::u16string& text, bool* asAddress) const
{
    // The whole list is searched for an address before any description counts, so a text that is
    // the address of row 3 and the description of row 1 gives row 3.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].address == text) {
            if (asAddress)
                *asAddress = true;
            return static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].description == text) {
            if (asAddress)
                *asAddress = false;
            return static_cast<int>(i);
        }
    }
    return -1;
}

SServerEntry CServerSelection::Save(IServerSettingsStore& settings) const
{
    // Stays as it is when the text is empty and the local server is not chosen.
    SServerEntry chosen { m_current, m_current, u"80" };
    const int found = FindServer(m_current);
    const bool thisPc = m_localAllowed && m_localHost;
    if (found >= 0) {
        chosen = m_entries[static_cast<size_t>(found)];
    } else if (!m_current.empty() && !thisPc) {
        // A new server typed in: it joins the stored list under its own address
        // and the port typed with it.
        int port = 80;
        // "alpha:8080" is stored with the description "alpha:8080", the address "alpha" and the
        // port 8080; plain "alpha" keeps port 80.
        chosen.address = SplitServerAddress(m_current, port);
        chosen.port = QString::number(port).toStdU16String();
        int n = 0;
        // Finds the first free number: with _0 and _1 in use, n ends at 2. The new entry follows
        // directly on the last one, where a reader that stops at the first empty description still
        // finds it.
        for (;; ++n) {
            std::u16string description;
            settings.ReadString(u"Servers", ServerValueName(u"HostServerDesc", n), description);
            if (description.empty())
                break;
        }
        settings.WriteString(u"Servers", ServerValueName(u"HostServerDesc", n), m_current);
        settings.WriteString(u"Servers", ServerValueName(u"HostServerAddr", n), chosen.address);
        settings.WriteInt(u"Servers", ServerValueName(u"HostServerPort", n), port);
    }
    // Comes after the search because the local server wins over an entry found there: Fill may
    // have put the first entry's description into m_current.
    if (thisPc)
        chosen = { LoadMeetingString(IDS_THIS_PC), LoadMeetingString(IDS_LOCAL_SERVER_ADDRESS), u"80" };
    const std::u16string prefix = m_hostValues ? u"Host" : u"Join";
    settings.WriteString(kSelectionBoardOptions, prefix + u"ServerDesc", chosen.description);
    settings.WriteString(kSelectionBoardOptions, prefix + u"Server", chosen.address);
    settings.WriteInt(kSelectionBoardOptions, prefix + u"ServerPort", ParseServerPort(chosen.port));
    return chosen;
}

} // namespace kavro::meetings
