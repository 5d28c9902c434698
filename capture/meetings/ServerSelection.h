#pragma once
// The server box of the meeting dialogs (share, join, archive, retrieve)
// without its window: the entries offered (the stored list), the text the
// person chose or typed, and the last server used, written to "Board Options"
// ("HostServerDesc", "HostServer", "HostServerPort" for hosting, the "Join"
// values otherwise) when the dialog is confirmed. A typed address that is no
// entry joins the stored list. Texts match entries exactly.

#include "capture/meetings/ServerList.h"

#include <string>
#include <vector>

namespace kavro::meetings {

class CServerSelection {
public:
    CServerSelection(bool hostValues, bool localServerAllowed, std::u16string builtInDescription);

    // The last server used (or the built-in entry) and the offered entries.
    void Init(IMeetingSettings& settings);
    // Offers the stored list again and selects text when it is an entry.
    void Fill(IMeetingSettings& settings, const std::u16string& text);

    const std::vector<SServerEntry>& Entries() const { return m_entries; }
    int SelectedIndex() const { return m_selected; }
    // What the box's edit field shows.
    const std::u16string& CurrentText() const { return m_current; }
    void SelectEntry(int index);
    void SetTypedText(const std::u16string& text) { m_current = text, m_selected = -1; }
    bool LocalHost() const { return m_localHost; }
    void SetLocalHost(bool local) { m_localHost = local; }

    // The entry the text names: by address first, then by description.
    int FindServer(const std::u16string& text, bool* asAddress = nullptr) const;
    // Writes the chosen server as the last one used; the server written.
    SServerEntry Save(IServerSettingsStore& settings) const;

private:
    bool m_hostValues;
    bool m_localAllowed;
    std::u16string m_builtIn;
    std::vector<SServerEntry> m_entries;
    int m_selected = -1;
    std::u16string m_current;
    bool m_localHost = false;
};

} // namespace kavro::meetings
