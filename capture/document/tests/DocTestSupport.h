#pragma once
// Helpers of the document tests: a temporary folder, a host that records what the document
// shows and asks, a document that records its update hints, and little-endian byte building
// for hand-made files.

#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/model/WBPoint.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/String.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace doc_test {

// A point of the page at whole units.
inline SWBPoint Pt(int x, int y) { return SWBPoint { x, y, static_cast<float>(x), static_cast<float>(y) }; }

// A page reader's news arrives through the event queue.
inline void EnsureApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "kavro_tests";
        static char* argv[] = { name, nullptr };
        static QCoreApplication* app = new QCoreApplication(argc, argv);
        (void)app;
    }
}

// The document reads the pages after the first on a worker: lets their news arrive until the
// document has them all, within a deadline.
inline bool WaitForDocumentPages(CWBDoc& doc)
{
    bool late = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&late] { late = true; });
    deadline.start(20000);
    while (doc.IsReadingPages() && !late)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !doc.IsReadingPages();
}

using Bytes = std::vector<uint8_t>;

struct LE {
    Bytes bytes;
    LE& u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    LE& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    LE& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    LE& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    LE& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
    LE& text(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // A new-class object tag for the class name, schema 0.
    LE& cls(const std::string& name) { return u16(0xFFFF).u16(0).u16(static_cast<uint16_t>(name.size())).text(name); }
};

class CTempDir {
public:
    CTempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavro-doc-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    ~CTempDir() { std::filesystem::remove_all(m_path); }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    CString Path(const std::string& name) const { return CString::FromUtf8(File(name)); }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path m_path;
};

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A host whose capture board measures 1000 x 750 units, and nothing else.
class CBoardHost : public IWBDocHost {
public:
    bool GetCaptureBoardSize(double& width, double& height) const override
    {
        width = 1000;
        height = 750;
        return true;
    }
};

class CFakeHost : public IWBDocHost {
public:
    bool IsCaptureFromWhiteboard() const override { return capture; }
    bool GetCaptureBoardSize(double& width, double& height) const override
    {
        width = boardWidth;
        height = boardHeight;
        return true;
    }
    void ShowMessage(unsigned id, const CString& text) override
    {
        messages.push_back({ id, text });
        pageCountWhenShown.push_back(pageCount);
    }
    void OnCurrentPageChanged(int, int count) override { pageCount = count; }
    void OnFileReadInPart(const CString& path) override { readInPart.push_back(path); }
    bool AskYesNo(unsigned id, const CString&) override
    {
        questions.push_back(id);
        return answer;
    }
    bool AskYesNoCaptioned(unsigned id, const CString& text, const CString& caption) override
    {
        captions.push_back(caption);
        return AskYesNo(id, text);
    }
    void SetStatusText(const CString& text) override { statusTexts.push_back(text); }
    bool IsUserInputWaiting() const override { return inputWaiting; }
    bool ChooseImageOrDocumentFile(CString& path) override
    {
        path = chosenImage;
        return !chosenImage.IsEmpty();
    }
    IPageDocumentLink::SStrokeGroupingSettings GetStrokeGroupingSettings() const override { return grouping; }
    int GetBoardScreenWidth() const override { return screenWidth; }

    bool capture = false;
    int screenWidth = 0; // none
    double boardWidth = 1600.4;
    double boardHeight = 1200.5;
    bool answer = true;
    bool inputWaiting = false;
    CString chosenImage; // the file the picture dialog "chooses"; empty cancels it
    IPageDocumentLink::SStrokeGroupingSettings grouping; // off unless a test turns it on
    std::vector<std::pair<unsigned, CString>> messages;
    // The page count the status bar showed, now and when each message was shown.
    int pageCount = -1;
    std::vector<int> pageCountWhenShown;
    std::vector<CString> readInPart;
    std::vector<unsigned> questions;
    std::vector<CString> statusTexts;
    std::vector<CString> captions;
};

class CRecordingDoc : public CWBDoc {
public:
    explicit CRecordingDoc(IWBDocHost* host)
        : CWBDoc(host)
    {
    }
    std::vector<std::pair<int, int>> hints;
    // After this many bytes every write fails as a full disk would.
    long long failAfterBytes = -1;

protected:
    void OnUpdateHint(int hint, int value) override { hints.push_back({ hint, value }); }

    class CFailingFile : public CAtomicFile {
    public:
        explicit CFailingFile(long long budget)
            : m_budget(budget)
        {
        }
        void Write(const void* buffer, UINT count) override
        {
            if (m_budget >= 0 && static_cast<long long>(count) > m_budget) {
                CAtomicFile::Write(buffer, static_cast<UINT>(m_budget));
                m_budget = 0;
                throw CFileException(CFileException::diskFull, 28, GetFilePath());
            }
            if (m_budget >= 0)
                m_budget -= count;
            CAtomicFile::Write(buffer, count);
        }

    private:
        long long m_budget;
    };
    std::unique_ptr<CAtomicFile> CreateSaveFile() override { return std::make_unique<CFailingFile>(failAfterBytes); }
};

// A document that can be in a meeting and keeps what it sends.
class MeetingDoc : public CWBDoc {
public:
    explicit MeetingDoc(IWBDocHost* host)
        : CWBDoc(host)
    {
    }
    SMeetingState GetMeetingState() const override
    {
        SMeetingState state;
        state.inMeeting = inMeeting;
        state.canAnnotate = canAnnotate;
        return state;
    }
    void SendPacket(const void* data, int size, bool) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        packets.emplace_back(bytes, bytes + size);
    }
    std::vector<uint8_t> Types() const
    {
        std::vector<uint8_t> types;
        for (const auto& packet : packets)
            types.push_back(packet.empty() ? 0 : packet[0]);
        return types;
    }

    bool inMeeting = false;
    bool canAnnotate = true;
    std::vector<std::vector<uint8_t>> packets;
};

} // namespace doc_test
