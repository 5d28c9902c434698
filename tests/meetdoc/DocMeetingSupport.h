#pragma once
// What the document meeting tests share: a document with its own settings and a host that
// records what the document shows, scripted strokes, and a comparable snapshot of every page
// and object (ids included).

#include "RoadSupport.h"

#include "capture/document/DocumentMeeting.h"
#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/meetings/ServerList.h"
#include "capture/model/Page.h"
#include "capture/model/WBStroke.h"
#include "platform/base/CodePage.h"

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace kavro::meetings::road {

// Settings from maps that the dialogs could also write.
class CMapServerSettings : public IServerSettingsStore, public CMapSettings {
public:
    void ReadInt(const std::u16string& section, const std::u16string& name, int& value) override
    {
        CMapSettings::ReadInt(section, name, value);
    }
    void ReadString(const std::u16string& section, const std::u16string& name, std::u16string& value) override
    {
        CMapSettings::ReadString(section, name, value);
    }
    std::u16string ReadProtectedString(const std::u16string& section, const std::u16string& name) override
    {
        return CMapSettings::ReadProtectedString(section, name);
    }
    void WriteString(const std::u16string& section, const std::u16string& name, const std::u16string& value) override
    {
        strings[section + u"/" + name] = value;
    }
    void WriteInt(const std::u16string& section, const std::u16string& name, int value) override
    {
        ints[section + u"/" + name] = value;
    }
    void WriteProtectedString(
        const std::u16string& section, const std::u16string& name, const std::u16string& secret) override
    {
        secrets[section + u"/" + name] = secret;
    }
    void DeleteSection(const std::u16string&) override { }
};

class CRecordingDocHost : public IWBDocHost {
public:
    void ShowMessage(unsigned id, const CString& text) override
    {
        shown.emplace_back(id, text.str());
        // A message box runs the event loop until the person closes it.
        if (whileShown)
            whileShown();
    }
    bool AskOkCancel(unsigned id, const CString& text) override
    {
        shown.emplace_back(id, text.str());
        return okCancelAnswer;
    }
    bool AskYesNo(unsigned id, const CString&) override
    {
        asked.push_back(id);
        return yesNoAnswer;
    }
    void ShowInformation(unsigned id, const CString& text) override
    {
        informed.push_back(id);
        ShowMessage(id, text);
    }
    IServerSettingsStore* GetMeetingSettings() override { return settings; }
    IConnectionStatusDisplay* GetConnectionDisplay() override { return display; }
    void OnSessionChanged(kavro::meetings::CNetworkSession* changed) override { sessions.push_back(changed); }
    void RunCommand(unsigned id) override { commands.push_back(id); }
    IServerSettingsStore* settings = nullptr;
    std::vector<unsigned> commands; // the main window's commands the document ran
    std::vector<kavro::meetings::CNetworkSession*> sessions; // as the host was told of them
    IConnectionStatusDisplay* display = nullptr;
    std::vector<std::pair<unsigned, std::u16string>> shown; // messages and OK/Cancel questions
    bool okCancelAnswer = true;
    std::vector<unsigned> asked; // yes/no questions
    bool yesNoAnswer = true;
    std::vector<unsigned> informed; // messages shown as news (information icon), also in shown
    std::function<void()> whileShown;
};

// One document in a meeting: its settings, display, host and the document.
struct SDocParticipant {
    SDocParticipant(uint16_t serverPort, const std::u16string& name)
    {
        settings.Set(u"HostServer", u"127.0.0.1");
        settings.Set(u"HostServerPort", serverPort);
        settings.Set(u"LocalServerPort", serverPort);
        settings.Set(u"JoinServer", u"127.0.0.1");
        settings.Set(u"JoinServerPort", serverPort);
        settings.Set(u"MyName", name);
        host.settings = &settings;
        host.display = &display;
        doc = std::make_unique<CWBDoc>(&host);
        doc->OnNewDocument();
    }
    CMapServerSettings settings;
    CRecordingDisplay display;
    CRecordingDocHost host;
    std::unique_ptr<CWBDoc> doc;
};

struct SObjectShot {
    uint32_t id = 0;
    int type = 0;
    int layer = 0;
    uint32_t colour = 0;
    uint32_t width = 0;
    std::vector<std::pair<int, int>> points; // rounded, as they travel
    bool operator==(const SObjectShot&) const = default;
};

struct SPageShot {
    int id = 0;
    std::vector<SObjectShot> objects;
    bool operator==(const SPageShot&) const = default;
};

inline std::vector<SPageShot> Snapshot(CWBDoc& doc)
{
    std::vector<SPageShot> shot;
    for (CPage* page : doc.GetAllPages()) {
        SPageShot p;
        p.id = page->GetPageId();
        for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i) {
            const CWBObject* object = page->GetObjects().GetAt(i);
            SObjectShot o;
            o.id = object->GetObjectId();
            o.type = object->GetType();
            o.layer = object->GetLayerId();
            if (const auto* stroke = dynamic_cast<const CWBStroke*>(object)) {
                o.colour = stroke->GetColour();
                o.width = stroke->GetWidth();
                const CPointArray& points = stroke->GetDisplayPoints();
                for (int k = 0; k < points.GetSize(); ++k)
                    o.points.emplace_back(std::lround(points[k].x), std::lround(points[k].y));
            }
            p.objects.push_back(std::move(o));
        }
        shot.push_back(std::move(p));
    }
    return shot;
}

inline size_t CountObjects(CWBDoc& doc)
{
    size_t n = 0;
    for (CPage* page : doc.GetAllPages())
        n += static_cast<size_t>(page->GetObjectCount());
    return n;
}

inline std::ostream& operator<<(std::ostream& out, const std::vector<SPageShot>& shot)
{
    for (const auto& page : shot) {
        out << "\n page " << page.id << ":";
        for (const auto& o : page.objects)
            out << " [" << std::hex << o.id << std::dec << " t" << o.type << " n" << o.points.size() << "]";
    }
    return out;
}

// Draws a stroke of the kind on the page (its index) as a pen would, then sends it whole.
inline CWBStroke* DrawStroke(CWBDoc& doc, int pageIndex, int kind, uint32_t colour, int x, int y, int points)
{
    CPage* page = doc.GetPageByNumber(pageIndex + 1);
    CWBStroke* stroke = doc.CreateStroke(3, colour, x, y, static_cast<float>(x), static_cast<float>(y), kind, 1);
    for (int i = 1; i < points; ++i)
        stroke->AddPoint(static_cast<float>(x + i * 3), static_cast<float>(y + (i * 7) % 50));
    page->AddObject(stroke, false, 0, -1);
    doc.GetChangeListener().OnObjectAdded(IModelChangeListener::SChange::Of(*stroke), *stroke, *page);
    return stroke;
}

// The host lets the participant annotate, once it knows the participant; true when the
// participant hears that it may.
inline bool LetAnnotate(CWBDoc& host, CWBDoc& participant)
{
    const uint16_t id = participant.GetUserId();
    if (!WaitFor([&] { return host.Meeting().GetParticipants().Find(id) != nullptr; }))
        return false;
    host.Meeting().SendUserAnnotationRight(id, true);
    return WaitFor([&] { return participant.Meeting().CanAnnotate(); });
}

// Everything the host sent before now has reached the other and is applied: a chat line sent
// after it comes through the same server in order. fences numbers the lines apart.
inline bool Fence(CWBDoc& host, CWBDoc& other, int& fences)
{
    const std::u16string token = u"fence " + kavro::Utf8ToUtf16(std::to_string(++fences));
    host.Meeting().SendUserMessage(CString(token.c_str()), true, false, {}, -1);
    return WaitFor([&] {
        if (other.Meeting().GetQueuedPacketCount() != 0)
            return false;
        for (const SUserMessage& m : other.Meeting().GetUserMessages())
            if (m.text.str() == token)
                return true;
        return false;
    });
}

} // namespace kavro::meetings::road
