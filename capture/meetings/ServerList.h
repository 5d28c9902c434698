#pragma once
// The user's list of meeting servers as the settings keep it (section
// "Servers"): the built-in entry first ("NoxServer", "NoxServerPort"), then
// the user's entries "HostServerDesc_n", "HostServerAddr_n" and
// "HostServerPort_n" up to the first empty description. An entry named
// "This PC" stands for the local server and is never listed. Descriptions are
// unique (exact comparison); ports are 1..65535.

#include "capture/meetings/MeetingSettings.h"

#include <string>
#include <vector>

namespace kavro::meetings {

// The settings the list and the last chosen servers are written to.
class IServerSettingsStore : public IMeetingSettings {
public:
    virtual void WriteString(const std::u16string& section, const std::u16string& name, const std::u16string& value)
        = 0;
    virtual void WriteInt(const std::u16string& section, const std::u16string& name, int value) = 0;
    // Stores a secret protected (CSecretProtector), never as plain text.
    virtual void WriteProtectedString(
        const std::u16string& section, const std::u16string& name, const std::u16string& secret)
        = 0;
    // Removes the section with all its values.
    virtual void DeleteSection(const std::u16string& section) = 0;
};

struct SServerEntry {
    std::u16string description;
    std::u16string address;
    std::u16string port; // decimal text
    bool operator==(const SServerEntry&) const = default;
};

// The port of a text: 1..65535, else 0.
int ParseServerPort(const std::u16string& text);
// A server typed as "address:port" ("[v6 address]:port"): the address, with
// port set from the text; anything else is an address as it stands, and
// port is left alone.
std::u16string SplitServerAddress(const std::u16string& text, int& port);
// "HostServerDesc_3" and the like.
std::u16string ServerValueName(const char16_t* stem, int n);

class CServerList {
public:
    // builtInDescription: the name shown for the built-in entry.
    explicit CServerList(std::u16string builtInDescription);

    void Load(IMeetingSettings& settings);
    // Replaces the stored list with the rows (the built-in row's description
    // is not stored), and clears the modified mark.
    void Save(IServerSettingsStore& settings);

    const std::vector<SServerEntry>& Rows() const { return m_rows; }
    // The row with exactly this description, or -1.
    int Find(const std::u16string& description) const;
    // 0 when entry may be stored in place of the entry previousDescription
    // (empty for a new one), else the message to show: a description is
    // required, it exists already, or the port is not a port. Leading white
    // space of the description is removed.
    int CheckEntry(const std::u16string& previousDescription, SServerEntry& entry) const;

    void Add(const SServerEntry& entry);
    void Replace(int row, const SServerEntry& entry);
    // The built-in row (0) stays.
    bool Remove(int row);
    bool Modified() const { return m_modified; }

private:
    std::u16string m_builtIn;
    std::vector<SServerEntry> m_rows;
    bool m_modified = false;
};

} // namespace kavro::meetings
