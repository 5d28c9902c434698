// The capture program's device session over a scripted connection: when it
// opens and closes, what the receiver's hardware record does to the capture
// geometry, and when the front end may take the program as ready.

#include "capture/frame/DeviceSession.h"
#include "ScriptedDeviceService.h"
#include "capture/calibration/CalibrationDataAll.h"
#include "common/KavroServiceConnection.h"
#include "platform/system/NamedEvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

using namespace devicetest;

namespace {

// Points KAVRO_OBJECT_DIR at a fresh folder before the first test and deletes that folder after
// the last. The tests of one process share it, so an event still held from an earlier test would
// be visible to ReadyEventExists in a later one.
class ObjectFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Named events live in a folder of this run only.
        char pattern[] = "/tmp/kdst.XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array. On failure it returns null, m_folder stays empty and the environment is
        // left as it was.
        if (const char* dir = ::mkdtemp(pattern)) {
            m_folder = dir;
            ::setenv("KAVRO_OBJECT_DIR", dir, 1);
        }
    }
    void TearDown() override
    {
        std::error_code error;
        // An empty path means SetUp made no folder, so there is nothing to delete. With the error
        // code overload a failed removal is not thrown as a filesystem error.
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, error);
    }

private:
    std::filesystem::path m_folder;
};
// Registered during static initialization, so it is in place before the tests are run. googletest
// takes ownership of the object and deletes it; the pointer here must not be deleted.
const auto* const kObjectFolder = ::testing::AddGlobalTestEnvironment(new ObjectFolder);

// Keeps what the session reports in the order of the calls, so a test can compare whole histories
// and notice a report too many as well as one missing.
class CRecordingHost : public IDeviceSessionHost {
public:
    static constexpr HWND kWindow = 0x5151;
    std::vector<CRect> boards;
    std::vector<bool> states;
    HWND DeviceEventWindow() const override { return kWindow; }
    void OnBoardRectChanged(const CRect& board) override { boards.push_back(board); }
    void OnDeviceStateChanged(bool open) override { states.push_back(open); }
};

// Opens the event without creating it, so asking does not change the answer. The handle is a
// temporary and is gone when the function returns.
bool ReadyEventExists() { return kavro::CNamedEvent::Open(CDeviceSession::kReadyEventName) != nullptr; }

class DeviceSession : public ::testing::Test {
protected:
    DeviceSession()
    {
        auto owned = std::make_unique<CScriptedService>();
        // The tests script and inspect the service through this plain pointer after Start has
        // moved the unique_ptr away. It is usable only while the session keeps the service alive.
        service = owned.get();
        service->SetCapturePort(5);
        service->SetFirmware("5.2.1");
        m_owned = std::move(owned);
    }
    // Starts the session over the scripted service (stored settings set up before).
    void Start() { session.Start(std::move(m_owned), connector); }

    CScriptedService* service = nullptr;
    CScriptedConnector connector;
    CRecordingHost host;
    CCalibrationDataAll geometry;
    // Declared after host and geometry because it is built from both: members are constructed in
    // declaration order and destroyed in reverse, so the two outlive the session.
    CDeviceSession session { host, geometry };

private:
    // Holds the service only until Start moves it out. It is empty afterwards, so Start can serve
    // just once in a test.
    std::unique_ptr<CScriptedService> m_owned;
};

TEST_F(DeviceSession, ReadyEventAppearsWithTheFirstOpenSessionNotBefore)
{
    Start();
    EXPECT_FALSE(ReadyEventExists()) << "a program without a session does not handle pen messages yet";

    // The service's status comes back from Open unchanged. The port stays 5 in the settings, but
    // SessionPort must be 0 as long as no session is open.
    service->openStatus = 8; // no such port
    EXPECT_EQ(session.Open(), 8u);
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(session.SessionPort(), 0);
    EXPECT_EQ(service->closed, std::vector<std::int32_t> { 5 }) << "a refused port is closed again";
    EXPECT_FALSE(ReadyEventExists());

    service->openStatus = 0;
    EXPECT_EQ(session.Open(), 0u);
    // The service also records the refused attempt, hence two entries. The check is an ASSERT
    // because back() on an empty vector would be undefined.
    ASSERT_EQ(service->opened.size(), 2u);
    EXPECT_EQ(service->opened.back().port, 5);
    EXPECT_EQ(service->opened.back().window, CRecordingHost::kWindow);
    EXPECT_EQ(service->opened.back().mask, 0x00F0FFFFu) << "pen samples come from the front end, not the port";
    EXPECT_TRUE(session.IsOpen());
    EXPECT_EQ(session.SessionPort(), 5);
    EXPECT_TRUE(ReadyEventExists());
    // One report for each Open so far: false for the refused port, true for the accepted one.
    // Start on its own reported nothing.
    EXPECT_EQ(host.states, (std::vector<bool> { false, true }));

    // Closing keeps the event: the program stays ready for the next session.
    session.Close();
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(service->closed.back(), 5);
    EXPECT_TRUE(ReadyEventExists());
}

TEST_F(DeviceSession, WithoutAServiceTheSessionReportsWhyAndStaysClosed)
{
    // Two failures are told apart: a session that was never started has no connection to use,
    // while a started one whose connector is unavailable reports that connecting failed. In the
    // second case no port may be tried.
    CDeviceSession unstarted(host, geometry);
    EXPECT_EQ(unstarted.Open(), CDeviceSession::kNoConnection);

    connector.available = false;
    Start();
    EXPECT_EQ(session.Open(), CDeviceSession::kConnectFailed);
    EXPECT_FALSE(session.IsOpen());
    EXPECT_TRUE(service->opened.empty());
}

TEST_F(DeviceSession, StoredGeometryIsLoadedWithTheFirstConnectionThatWorks)
{
    // The second number of the text is the mount and the third the width, so 4 and 3100 are
    // expected once it is loaded; until then the whiteboard shows mount 1.
    service->strings[CCalibrationDataWB::kSettingName] = u"502 4 3100.0 1900.0 -6.00 3 0 0 0 0";
    connector.available = false;
    Start();
    EXPECT_EQ(geometry.Whiteboard().GetMount(), 1) << "nothing to load from yet";

    connector.available = true;
    EXPECT_EQ(session.Open(), 0u);
    EXPECT_EQ(geometry.Whiteboard().GetMount(), 4);
    EXPECT_EQ(geometry.GetWidth(), 3100.0);
    EXPECT_TRUE(geometry.IsEnabled());

    // A reopened session keeps the geometry in use.
    geometry.Whiteboard().SetWidth(2500.0);
    // The stored text still says 3100. If reopening loaded it again, the width of 2500 set just
    // above would be lost.
    session.OnSlotControl(CDeviceSession::kSlotReopen, CDeviceSession::kAppId);
    EXPECT_EQ(geometry.GetWidth(), 2500.0);
}

// A teacher starting each morning finds the board as calibrated: a stored board comes into use
// with the session, and the documents take it then when they could not take it when they were
// made (the service came after the program).
TEST_F(DeviceSession, ABoardCalibratedBeforeComesIntoUseWhenTheSessionOpens)
{
    // The board is 8097.3 by 5702.2, and the host is given it in whole numbers, as CRect(0, 0,
    // 8097, 5702).
    const char16_t* const kTall = u"502 1 8097.3 5702.2 0.46 3 8000.00 300.00 300.00 5600.00";
    struct Case {
        const char* what;
        const char16_t* stored;
        const char* firmware;
        bool serviceAtStart;
        bool enabled;
        std::vector<CRect> boards; // the documents are given
    } cases[] = {
        { "a board taller than 2.5 m, service after the start", kTall, "5.2.1", false, true,
            { CRect(0, 0, 8097, 5702) } },
        { "the same, service at the start: in use from the first document", kTall, "5.2.1", true, true, {} },
        { "made for the other kind of receiver", kTall, "6.1.0", false, false, {} },
        { "a text refused: nothing of it in use", u"502 1 300.0 2000.0 0.00 3 100 0 0 1900", "5.2.1", false, false,
            {} },
    };
    // Each row gets its own service, geometry, host and session, since loading happens once per
    // session and a shared one would carry the first row's board into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto owned = std::make_unique<CScriptedService>();
        owned->SetCapturePort(2);
        owned->SetFirmware(c.firmware);
        owned->strings[CCalibrationDataWB::kSettingName] = c.stored;
        CCalibrationDataAll caseGeometry;
        CRecordingHost caseHost;
        CDeviceSession caseSession(caseHost, caseGeometry);
        CScriptedConnector caseConnector;
        // Decides where the stored text is loaded. With the service there, Start already loads it
        // and the host is told nothing; without it, Open makes the connection, loads the text and
        // reports the board. Both ways end with the same geometry.
        caseConnector.available = c.serviceAtStart;
        caseSession.Start(std::move(owned), caseConnector);
        caseConnector.available = true;
        // Open succeeds in all four rows: a stored text that is refused or made for another
        // receiver leaves the geometry disabled but does not stop the session.
        ASSERT_EQ(caseSession.Open(), 0u);
        EXPECT_EQ(caseGeometry.IsEnabled(), c.enabled);
        if (c.enabled) {
            EXPECT_DOUBLE_EQ(caseGeometry.GetWidth(), 8097.3);
            EXPECT_DOUBLE_EQ(caseGeometry.GetHeight(), 5702.2);
        }
        EXPECT_EQ(caseHost.boards, c.boards);
        caseSession.OnSlotControl(CDeviceSession::kSlotReopen, CDeviceSession::kAppId);
        EXPECT_EQ(caseHost.boards, c.boards) << "a session opened again changes no board";
    }
}

TEST_F(DeviceSession, ABoardCalibratedInThisRunStaysInUseWhenTheSessionOpensAgain)
{
    Start();
    ASSERT_EQ(session.Open(), 0u);
    EXPECT_FALSE(geometry.IsEnabled()) << "nothing stored yet";
    // What the calibration wizard does with two taps.
    CCalibrationDataWB& whiteboard = geometry.Whiteboard();
    // Mount and mode are chosen first, then the two points are set. The first tap at x = 3000
    // gives the width of 3100 expected at the end, 100 beyond the tap.
    whiteboard.Reset(CCalibrationDataWB::kMountTopLeft, CCalibrationDataBase::kModeTwoTaps);
    ASSERT_TRUE(whiteboard.SetPoint(0, 3000, 0));
    ASSERT_TRUE(whiteboard.SetPoint(1, 0, 1800));
    whiteboard.SetEnabled(true);
    ASSERT_TRUE(geometry.Save());
    // Nothing was stored when the session first opened, so this checks that reopening neither
    // disables the new board nor replaces it.
    session.OnSlotControl(CDeviceSession::kSlotReopen, CDeviceSession::kAppId);
    EXPECT_TRUE(geometry.IsEnabled());
    EXPECT_DOUBLE_EQ(geometry.GetWidth(), 3100.0);
}

// Crosses two stored texts with two kinds of receiver. Mount 2 is accepted with firmware 5.2.1 and
// mount 6 with 6.1.0; the swapped pairs must leave the geometry disabled.
TEST_F(DeviceSession, StoredGeometryServesOnlyTheKindOfReceiverItWasMadeFor)
{
    struct Case {
        const char* firmware;
        const char16_t* stored;
        bool newer;
        bool enabled;
    } cases[] = {
        { "5.2.1", u"502 2 3000.0 2000.0 0.00 3 100 0 0 1900", false, true },
        { "6.1.0", u"502 2 3000.0 2000.0 0.00 3 100 0 0 1900", true, false },
        { "6.1.0", u"502 6 3000.0 2000.0 0.00 5 100 0 100 1900", true, true },
        { "5.9", u"502 6 3000.0 2000.0 0.00 5 100 0 100 1900", false, false },
    };
    for (const auto& c : cases) {
        auto owned = std::make_unique<CScriptedService>();
        owned->SetCapturePort(2);
        owned->SetFirmware(c.firmware);
        owned->strings[CCalibrationDataWB::kSettingName] = c.stored;
        CCalibrationDataAll caseGeometry;
        CDeviceSession caseSession(host, caseGeometry);
        CScriptedConnector caseConnector;
        caseSession.Start(std::move(owned), caseConnector);
        ASSERT_EQ(caseSession.Open(), 0u) << c.firmware;
        EXPECT_EQ(caseSession.IsNewerReceiver(), c.newer) << c.firmware;
        // The distance mode follows the receiver and not the stored text: in the second row it is
        // on although the text was refused, in the last it is off although the text has mount 6.
        EXPECT_EQ(caseGeometry.Whiteboard().IsDistanceMode(), c.newer) << c.firmware;
        EXPECT_EQ(caseGeometry.IsEnabled(), c.enabled) << c.firmware;
        double x = 700, y = 400;
        // With the geometry disabled TransformPoint returns false, so a refused text cannot move
        // points.
        EXPECT_EQ(caseGeometry.TransformPoint(&x, &y), c.enabled) << c.firmware;
    }
}

TEST_F(DeviceSession, FirmwareSixOrLaterIsTheNewerReceiver)
{
    // The whole number at the start of the text decides, not its first digit: 12.0 is newer
    // although it begins with 1. Text without such a number, or with a minus sign, counts as
    // older.
    const struct {
        const char* text;
        bool newer;
    } cases[] = { { "6.1.0", true }, { "6", true }, { "12.0", true }, { "5.9", false }, { "", false }, { ".6", false },
        { "sim 1.0", false }, { "-7.0", false } };
    for (const auto& c : cases) {
        SDeviceHardwareInfo info;
        // The firmware text starts at byte 48 of the record. strlen leaves out the terminating
        // null, so the empty text copies nothing.
        std::memcpy(info.bytes.data() + 48, c.text, std::strlen(c.text));
        EXPECT_EQ(CDeviceSession::IsNewerReceiver(info), c.newer) << '"' << c.text << '"';
    }
    // A text that fills the record to its end is read no further.
    SDeviceHardwareInfo full;
    // Twenty sevens leave no null inside the field, and the number they form is too large even for
    // 64 bits. The answer must still be newer, not a wrapped or negative value.
    std::memset(full.bytes.data() + 48, '7', 20);
    EXPECT_TRUE(CDeviceSession::IsNewerReceiver(full));
}

TEST_F(DeviceSession, MountingByteNineMirrorsTheWhiteboard)
{
    // Byte 42 has to be set before the session opens. Changing it to 8 and reopening clears the
    // mirror, which shows that the record is read at each of these openings and that the flag is
    // reset as well as set.
    service->hardware.bytes[42] = 9;
    Start();
    ASSERT_EQ(session.Open(), 0u);
    EXPECT_TRUE(geometry.Whiteboard().IsMirror());
    service->hardware.bytes[42] = 8;
    session.OnSlotControl(CDeviceSession::kSlotReopen, CDeviceSession::kAppId);
    EXPECT_FALSE(geometry.Whiteboard().IsMirror());
}

// Types 1 and 3 give a left mount with the reported height of 1200. Type 7 gives a top mount and
// ignores that height: it takes two thirds of the width, 4000 * 2 / 3 = 2666.67, which the host
// sees rounded to 2667.
TEST_F(DeviceSession, BoardThatReportsItsSizeSetsTheWhiteboardGeometry)
{
    struct Case {
        std::uint32_t deviceType;
        std::int32_t mount;
        double height;
    } cases[] = { { 1, CCalibrationDataWB::kMountLeft, 1200.0 }, { 3, CCalibrationDataWB::kMountLeft, 1200.0 },
        { 7, CCalibrationDataWB::kMountTop, 4000.0 * 2 / 3 } };
    for (const auto& c : cases) {
        auto owned = std::make_unique<CScriptedService>();
        owned->SetCapturePort(2);
        owned->SetU32(0, 2);
        owned->SetU32(12, c.deviceType);
        owned->boardStatus = 0;
        owned->boardWidth = 4000.0;
        owned->boardHeight = 1200.0;
        // Taken before the move into Start, after which owned is empty; the checks of the stored
        // settings need it.
        CScriptedService* scripted = owned.get();
        CCalibrationDataAll caseGeometry;
        caseGeometry.SetModeAndBoardSize(false);
        CRecordingHost caseHost;
        CDeviceSession caseSession(caseHost, caseGeometry);
        CScriptedConnector caseConnector;
        caseSession.Start(std::move(owned), caseConnector);
        ASSERT_EQ(caseSession.Open(), 0u);
        EXPECT_TRUE(caseGeometry.IsWhiteboard()) << c.deviceType;
        EXPECT_EQ(caseGeometry.Whiteboard().GetMount(), c.mount) << c.deviceType;
        EXPECT_EQ(caseGeometry.Whiteboard().GetMode(), CCalibrationDataBase::kModeSide);
        EXPECT_DOUBLE_EQ(caseGeometry.GetWidth(), 4000.0);
        EXPECT_DOUBLE_EQ(caseGeometry.GetHeight(), c.height);
        ASSERT_FALSE(caseHost.boards.empty());
        EXPECT_EQ(caseHost.boards.back(), CRect(0, 0, 4000, static_cast<int>(std::lround(c.height))));
        EXPECT_EQ(scripted->Text(CCalibrationDataWB::kSettingName).substr(0, 6), "502 " + std::to_string(c.mount) + " ")
            << "the receiver's board is stored";
        EXPECT_EQ(scripted->dwords[CCalibrationDataAll::kIsWhiteboardSettingName], 1u);
        // The reported geometry is in use at once, though nothing was stored before.
        EXPECT_TRUE(caseGeometry.IsEnabled()) << c.deviceType;
        double x = 100, y = 300;
        ASSERT_TRUE(caseGeometry.TransformPoint(&x, &y));
        // A left mount turns the axes: (100, 300) becomes x = 300 and y = 1200 - 100 = 1100. A top
        // mount leaves the point as it is.
        if (c.mount == CCalibrationDataWB::kMountLeft) {
            EXPECT_DOUBLE_EQ(x, 300);
            EXPECT_DOUBLE_EQ(y, c.height - 100);
        } else {
            EXPECT_DOUBLE_EQ(x, 100);
            EXPECT_DOUBLE_EQ(y, 300);
        }
    }
}

TEST_F(DeviceSession, SlotCommandsActOnlyOnThisProgramsSlotButTheCloseForAll)
{
    Start();
    // The steps build on each other, so their order matters. opensAfter is the running total of
    // openings: a reopen raises it by one, while opening an open session or rereading unchanged
    // settings does not.
    struct Step {
        std::uint32_t argument;
        std::int32_t appId;
        bool openAfter;
        size_t opensAfter;
    } steps[] = {
        { CDeviceSession::kSlotOpen, 4, false, 0 },
        { CDeviceSession::kSlotOpen, 3, true, 1 },
        { CDeviceSession::kSlotOpen, 3, true, 1 }, // already open
        { CDeviceSession::kSlotReread, 3, true, 1 }, // settings unchanged
        { CDeviceSession::kSlotReopen, 4, true, 1 },
        { CDeviceSession::kSlotReopen, 3, true, 2 },
        { CDeviceSession::kSlotCloseOwn, 4, true, 2 },
        { CDeviceSession::kSlotCloseOwn, 3, false, 2 },
        { CDeviceSession::kSlotOpen, 3, true, 3 },
        { CDeviceSession::kSlotCloseAny, 1, false, 3 },
        { 9, 3, false, 3 },
    };
    // Commands for another slot must change neither value, except kSlotCloseAny, which closes the
    // session even with id 1. The unknown command 9 is ignored.
    for (size_t i = 0; i < std::size(steps); ++i) {
        session.OnSlotControl(steps[i].argument, steps[i].appId);
        EXPECT_EQ(session.IsOpen(), steps[i].openAfter) << "step " << i;
        EXPECT_EQ(service->opened.size(), steps[i].opensAfter) << "step " << i;
    }

    // A changed port in the settings reopens the session there.
    session.OnSlotControl(CDeviceSession::kSlotOpen, 3);
    // The session was just opened on port 5. The reread finds 7 in the settings, so 5 must be
    // closed and 7 opened, unlike the reread in the table, where the port was the same.
    service->SetCapturePort(7);
    session.OnSlotControl(CDeviceSession::kSlotReread, 3);
    EXPECT_TRUE(session.IsOpen());
    EXPECT_EQ(session.SessionPort(), 7);
    EXPECT_EQ(service->closed.back(), 5);
}

} // namespace
