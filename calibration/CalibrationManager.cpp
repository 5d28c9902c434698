/*
 * Holds the calibration of one port, converts pen positions with it and moves it to and from text
 * and the profile store. The constructor settles which of two ways applies: an embedded unit keeps
 * tables in the device that are looked up by screen size, while other devices use point pairs
 * fitted into a transform. Calibrate and the read methods replace the transform or table choice,
 * the rectangle and the flags, and Convert and the write methods work from that state. The profile
 * store is shared by the process, so its location is set before values are read or written.
 */
#include "calibration/CalibrationManager.h"

#include "calibration/CalibrationProfileStore.h"
#include "calibration/CalibrationScreens.h"
#include "calibration/CalibrationString.h"
#include "calibration/DisplayGeometry.h"
#include "calibration/FactoryCalibration.h"
#include "calibration/ServiceConnectionAdapter.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kDeviceTypeCorrected = 33;
constexpr std::uint32_t kDeviceVersionCorrected = 1;
constexpr std::uint32_t kDeviceTypeFactoryCalibrated = 1;
// A device that claims more tables than this is answering nonsense.
constexpr std::uint32_t kMaxEmbeddedTables = 4096;
// The registry form clears pairs 0..24 before writing.
constexpr int kRegistryPairSlots = 25;

// Builds the value from little-endian bytes, whatever the byte order or alignment of the host: 01
// 02 00 00 gives 0x0201, or 513. The offset must leave four bytes inside the 68-byte block.
std::uint32_t ReadU32(const SDeviceHardwareInfoBytes& info, std::size_t offset)
{
    return static_cast<std::uint32_t>(info[offset]) | static_cast<std::uint32_t>(info[offset + 1]) << 8
        | static_cast<std::uint32_t>(info[offset + 2]) << 16 | static_cast<std::uint32_t>(info[offset + 3]) << 24;
}

// Device type and version of the port's receiver; false when not known.
bool QueryDevice(ICalibrationConnection* connection, WB_PORTe port, std::uint32_t& type, std::uint32_t& version)
{
    if (!connection)
        return false;
    SDeviceHardwareInfoBytes info {};
    // On failure type and version keep the caller's values, so callers test the answer before they
    // look at either.
    if (connection->GetHardwareInfo(port, 0, info) != 0)
        return false;
    type = ReadU32(info, 12);
    version = ReadU32(info, 16);
    return true;
}

// Widens char by char without decoding, which is right for 7-bit text only. The callers here pass
// value names and decimal numbers.
std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

std::u16string OrEmpty(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

// Runs body; a thrown exception (only allocation can throw here) answers fallback.
template <typename Body, typename Result> Result Guarded(Body&& body, Result fallback)
{
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

} // namespace

CCalibrationManager::CCalibrationManager(ICalibrationConnection* connection_, WB_PORTe port_, bool noEmbedded)
    : connection(connection_)
    , port(port_)
    , embeddedCalibrationUnit(false)
    , calibrated(false)
    , embeddedCalibrated(false)
    , calibrationInProgress(false)
    , calibratedRect {}
    , embeddedWidth(0)
    , embeddedHeight(0)
{
    std::uint32_t type = 0, version = 0;
    // The order of the tests matters: type and version count only once QueryDevice has answered
    // true. It also answers false for a null connection, so a manager without one still gets an
    // uncorrected transform.
    const bool correction = QueryDevice(connection, port, type, version) && type == kDeviceTypeCorrected
        && version == kDeviceVersionCorrected;
    // Built for embedded units too. The other methods use transform without a null test, so it
    // must stay non-null for the manager's whole life.
    transform = std::make_unique<CCalibrationTransform>(correction);
    if (!noEmbedded && connection) {
        std::uint32_t bits = 0;
        // Bit 0 of the feature word marks an embedded unit. With noEmbedded the device is not
        // asked and the flag stays false, which puts even such a unit on the point pair path.
        if (connection->GetHardwareFeatures(port, 0, bits) == 0 && (bits & 1u))
            embeddedCalibrationUnit = true;
    }
}

CCalibrationManager::CCalibrationManager(IKavroServiceConnection* connection_, WB_PORTe port_, bool noEmbedded)
    : CCalibrationManager(OwnedConnectionTag {},
        connection_ ? std::make_shared<CServiceConnectionAdapter>(connection_) : nullptr, port_, noEmbedded)
{
}

// The by-value shared pointer keeps the adapter alive while the delegated constructor queries the
// device through the raw pointer.
CCalibrationManager::CCalibrationManager(
    OwnedConnectionTag, std::shared_ptr<ICalibrationConnection> owned, WB_PORTe port_, bool noEmbedded)
    : CCalibrationManager(owned.get(), port_, noEmbedded)
{
    // Moving the ownership leaves the adapter at the same address, so connection stays valid. For
    // a null service connection both pointers are null.
    m_ownedConnection = std::move(owned);
}

CCalibrationManager::~CCalibrationManager() = default;

// The raw connection and its shared owner are copied together, so an adapter lives as long as the
// last manager that uses it. The transform is cloned, so fitting or resetting one manager's pairs
// leaves the other's alone.
CCalibrationManager::CCalibrationManager(const CCalibrationManager& other)
    : connection(other.connection)
    , port(other.port)
    , embeddedCalibrationUnit(other.embeddedCalibrationUnit)
    , calibrated(other.calibrated)
    , embeddedCalibrated(other.embeddedCalibrated)
    , calibrationInProgress(other.calibrationInProgress)
    , transform(std::make_unique<CCalibrationTransform>(*other.transform))
    , calibratedRect(other.calibratedRect)
    , embeddedWidth(other.embeddedWidth)
    , embeddedHeight(other.embeddedHeight)
    , m_ownedConnection(other.m_ownedConnection)
{
}

CCalibrationManager& CCalibrationManager::operator=(const CCalibrationManager& other)
{
    if (this == &other)
        return *this;
    // The copy is made first so that a failed allocation leaves this unchanged.
    auto copy = std::make_unique<CCalibrationTransform>(*other.transform);
    connection = other.connection;
    port = other.port;
    embeddedCalibrationUnit = other.embeddedCalibrationUnit;
    calibrated = other.calibrated;
    embeddedCalibrated = other.embeddedCalibrated;
    calibrationInProgress = other.calibrationInProgress;
    transform = std::move(copy);
    calibratedRect = other.calibratedRect;
    embeddedWidth = other.embeddedWidth;
    embeddedHeight = other.embeddedHeight;
    // Assigned last: if this manager was the old adapter's last holder, the adapter is destroyed
    // here, when connection no longer points to it.
    m_ownedConnection = other.m_ownedConnection;
    return *this;
}

bool CCalibrationManager::Calibrate(CCalibrationLayout::LayoutId layout, bool wholeDesktop)
{
    ICalibrationScreens* screens = GetCalibrationScreens();
    if (!connection || !screens)
        return false;
    return Guarded(
        [&] {
            calibrationInProgress = true;
            // The screen works on a copy of the rectangle, which is stored only after success. A
            // run that ends without a transform leaves the previous transform, rectangle and flags
            // in force.
            CalibrationRect rect = calibratedRect;
            std::unique_ptr<CCalibrationTransform> fresh;
            // Caught here and not left to Guarded, because an exception passing straight out would
            // skip the line that clears calibrationInProgress.
            try {
                fresh = screens->RunCalibrationScreen(
                    connection, port, embeddedCalibrationUnit, layout, wholeDesktop, rect);
            } catch (...) {
                fresh.reset();
            }
            calibrationInProgress = false;
            if (!fresh)
                return false;
            transform = std::move(fresh);
            calibratedRect = rect;
            calibrated = true;
            if (embeddedCalibrationUnit) {
                // The device was calibrated for this size; conversions scale
                // from it until the display changes.
                embeddedCalibrated = true;
                // These equal the rectangle's size right after a run, so Convert then only shifts
                // positions by left and top.
                embeddedWidth = static_cast<std::uint32_t>(rect.Width());
                embeddedHeight = static_cast<std::uint32_t>(rect.Height());
            }
            return true;
        },
        false);
}

// Runs only on the stitched system's port, and the argument is ignored. The outcome is just the
// answer: this manager's own transform, rectangle and calibrated flag are not touched.
bool CCalibrationManager::CalibrateStitchedSystem(bool)
{
    ICalibrationScreens* screens = GetCalibrationScreens();
    if (port != kStitchedSystemPort || !connection || !screens)
        return false;
    return Guarded(
        [&] {
            calibrationInProgress = true;
            bool ok = false;
            try {
                ok = screens->RunStitchedCalibrationScreen(connection, port);
            } catch (...) {
                ok = false;
            }
            calibrationInProgress = false;
            return ok;
        },
        false);
}

bool CCalibrationManager::Convert(double penX, double penY, double& screenX, double& screenY)
{
    if (embeddedCalibrationUnit) {
        // The zero tests protect the divisions below; GetEmbeddedCalibration sets both sizes to 0
        // whenever it finds no table.
        if (!embeddedCalibrated || embeddedWidth == 0 || embeddedHeight == 0)
            return false;
        // Scales from the table's size to the rectangle's, then moves to its origin. With a
        // rectangle from 100 to 2020 and a table width of 1920, penX 960 gives 960 * 1920 / 1920 +
        // 100 = 1060. Multiplying by penX first keeps the division in floating point.
        screenX = penX * calibratedRect.Width() / embeddedWidth + calibratedRect.left;
        screenY = penY * calibratedRect.Height() / embeddedHeight + calibratedRect.top;
        return true;
    }
    return Guarded([&] { return transform->Map(penX, penY, screenX, screenY); }, false);
}

void CCalibrationManager::OnDisplayChange(unsigned width, unsigned height)
{
    if (!embeddedCalibrationUnit)
        return;
    const SDisplayGeometry display = CurrentDisplayGeometry();
    // A zero size means the current primary screen, separately for width and height. The mask
    // drops the top bit so that the cast cannot give a negative number.
    const int w = width ? static_cast<int>(width & 0x7FFFFFFF) : display.primaryWidth;
    const int h = height ? static_cast<int>(height & 0x7FFFFFFF) : display.primaryHeight;
    // Must be set before the lookup, which derives its table key from this rectangle.
    calibratedRect = { 0, 0, w, h };
    GetEmbeddedCalibration();
}

// Packs the width into bits 20 to 31 and the height into bits 8 to 19, leaving the low byte zero.
// 1920 x 1080 is 0x780 and 0x438, which gives 0x78043800. Each size has 12 bits, so 4095 is the
// largest a key can carry.
std::uint32_t CCalibrationManager::EmbeddedTableKey(int width, int height)
{
    return (static_cast<std::uint32_t>(width) & 0xFFF) << 20 | (static_cast<std::uint32_t>(height) & 0xFFF) << 8;
}

void CCalibrationManager::GetEmbeddedCalibration()
{
    if (!embeddedCalibrationUnit)
        return;
    // Cleared before anything can fail, so each early return and each failed lookup leaves the
    // unit uncalibrated and not tied to the previous size's table.
    embeddedCalibrated = false;
    embeddedWidth = embeddedHeight = 0;
    // An empty rectangle gets key 0, which the final test refuses even if the device lists a table
    // with that key.
    const std::uint32_t key
        = calibratedRect.IsEmpty() ? 0 : EmbeddedTableKey(calibratedRect.Width(), calibratedRect.Height());
    if (!connection)
        return;

    bool found = false;
    // Starts at 1 so that the first query is made at all; the call receives count by reference,
    // and its value then bounds the loop. An entry that fails to read is skipped and does not end
    // the search.
    std::uint32_t count = 1;
    for (std::uint32_t i = 0; i < count && i < kMaxEmbeddedTables; ++i) {
        std::uint32_t tableKey = 0;
        if (connection->EnumCalibTable(port, i, tableKey, nullptr, count) == 0 && tableKey == key) {
            found = true;
            break;
        }
    }
    // Finding the table is not enough: the unit counts as calibrated only once the device has
    // accepted the switch to it.
    if (count != 0 && key != 0 && found && connection->SetResolution(port, key) == 0) {
        embeddedCalibrated = true;
        // Undoes the packing of EmbeddedTableKey: 0x78043800 gives 0x780, or 1920, here and 0x438,
        // or 1080, below.
        embeddedWidth = key >> 20;
        embeddedHeight = (key >> 8) & 0xFFF;
    }
}

// Loads built-in point pairs for one device type, chosen by the size of the primary screen. An
// existing calibration is never overwritten, and for other device types the transform is left as
// it is.
void CCalibrationManager::Try_Xarn_Calibration()
{
    std::uint32_t type = 0, version = 0;
    if (calibrated || !QueryDevice(connection, port, type, version) || type != kDeviceTypeFactoryCalibrated)
        return;
    const SDisplayGeometry display = CurrentDisplayGeometry();
    const auto& block = CFactoryCalibration::GetBlock(
        CFactoryCalibration::BlockForScreen(display.primaryWidth, display.primaryHeight));
    transform->Reset();
    for (const auto& pair : block) {
        // All pairs or none: one refused pair empties the transform, and calibrated stays false.
        if (!transform->AddPointPair(pair.penX, pair.penY, pair.screenX, pair.screenY)) {
            transform->Reset();
            return;
        }
    }
    calibrated = transform->Fit();
}

// After the pairs were read: fit them, or fall back to the factory calibration.
void CCalibrationManager::FitOrFallBack()
{
    // Here calibrated means that all pairs were accepted; from this line on it means that they
    // also gave a usable fit.
    if (calibrated && !transform->IsFitted())
        calibrated = transform->Fit();
    if (!calibrated) {
        // Needed although the factory path resets too, because that path returns early for other
        // device types and would leave the rejected pairs behind.
        transform->Reset();
        Try_Xarn_Calibration();
    }
}

bool CCalibrationManager::WriteCalibrationToString(char16_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return false;
    return Guarded(
        [&] {
            std::vector<CCalibrationString::Pair> pairs;
            // An embedded unit has its tables in the device, so its text carries the rectangle and
            // no pairs.
            if (!embeddedCalibrationUnit) {
                const int count = transform->GetPointCount();
                for (int i = 0; i < count; ++i) {
                    CCalibrationString::Pair p {};
                    transform->GetPointPair(i, p.penX, p.penY, p.screenX, p.screenY);
                    pairs.push_back(p);
                }
            }
            const std::u16string text = CCalibrationString::Format(calibratedRect, !embeddedCalibrationUnit, pairs);
            // One extra character is for the NUL: a text of 40 needs a capacity of 41. The test
            // comes before the copy, so a buffer that is too small is left untouched.
            if (text.size() + 1 > static_cast<std::size_t>(capacity))
                return false;
            std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
            buffer[text.size()] = u'\0';
            return true;
        },
        false);
}

bool CCalibrationManager::ReadCalibrationFromString(const char16_t* text)
{
    if (!text)
        return false;
    return ReadCalibrationFromString(std::u16string_view(text));
}

bool CCalibrationManager::ReadCalibrationFromString(std::u16string_view text)
{
    // Nothing is parsed for an embedded unit, so true here does not mean that the text was valid
    // or that the unit is calibrated.
    if (embeddedCalibrationUnit)
        return true;
    return Guarded(
        [&] {
            const auto tokens = CCalibrationString::Tokenize(text);
            // Token 1 is the format version, 2 to 5 are the rectangle and pairs start at 7. Tokens
            // 0 and 6 are not examined.
            if (!tokens || tokens->size() < 6 || (*tokens)[1].integer != CCalibrationString::kFormatVersion)
                return false;
            // Checked before the narrowing casts further down and before the transform is reset,
            // so a text rejected here leaves the current calibration intact.
            for (std::size_t i = 2; i <= 5; ++i) {
                const long long v = (*tokens)[i].integer;
                if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
                    return false;
            }

            transform->Reset();
            calibrated = true;
            // Pair k takes tokens 7 + 4k to 10 + 4k and is read only when its last token exists.
            // With 15 tokens, pairs 0 and 1 use 7 to 14, and pair 2 would need token 18, so the
            // loop ends. An incomplete group at the end is ignored.
            for (std::size_t k = 0; 10 + 4 * k < tokens->size() && calibrated; ++k) {
                const double penX = (*tokens)[7 + 4 * k].value;
                const double penY = (*tokens)[8 + 4 * k].value;
                const double screenX = (*tokens)[9 + 4 * k].value;
                const double screenY = (*tokens)[10 + 4 * k].value;
                // An all-zero pair counts as missing data and fails the whole set, which sends
                // FitOrFallBack to the factory calibration.
                if (penX == 0 && penY == 0 && screenX == 0 && screenY == 0)
                    calibrated = false;
                else
                    calibrated = transform->AddPointPair(penX, penY, screenX, screenY);
            }
            FitOrFallBack();

            // Stored whether or not the fit succeeded, so the rectangle can change even when the
            // answer is false.
            calibratedRect = { static_cast<int>((*tokens)[2].integer), static_cast<int>((*tokens)[3].integer),
                static_cast<int>((*tokens)[4].integer), static_cast<int>((*tokens)[5].integer) };
            if (calibratedRect.IsEmpty())
                calibratedRect = CurrentDisplayGeometry().desktop;
            return IsCalibrated();
        },
        false);
}

std::u16string CCalibrationManager::FormatCalibPtValueName(int index, bool isX, bool isPen)
{
    // Index 3 gives CalibPt_3_X_Kavro for the pen's x and CalibPt_3_Y_Screen for the screen's y.
    // Reading, writing and clearing all build their names here, so a change of format orphans
    // values already stored.
    return Ascii("CalibPt_" + std::to_string(index) + (isX ? "_X_" : "_Y_") + (isPen ? "Kavro" : "Screen"));
}

bool CCalibrationManager::ReadCalibrationDouble(
    const std::u16string& section, const std::u16string& name, double& value)
{
    ICalibrationProfileStore* store = GetCalibrationProfileStore();
    std::u16string text;
    if (!store || !store->ReadString(section, name, text))
        return false;
    const auto tokens = CCalibrationString::Tokenize(text);
    // The text must hold exactly one number. On any failure value is not written, so callers must
    // not use it after false.
    if (!tokens || tokens->size() != 1)
        return false;
    value = tokens->front().value;
    return true;
}

bool CCalibrationManager::WriteCalibrationDouble(
    const std::u16string& section, const std::u16string& name, double value)
{
    ICalibrationProfileStore* store = GetCalibrationProfileStore();
    return store && store->WriteString(section, name, CCalibrationString::FormatShortDouble(value));
}

bool CCalibrationManager::ReadCalibrationMonRect(
    long long version, long long left, long long top, long long right, long long bottom)
{
    // The old rectangle is dropped first. Afterwards it is either the stored one or the whole
    // desktop, and the answer tells whether the stored numbers were accepted, not whether the
    // rectangle is usable.
    calibratedRect = {};
    bool ok = false;
    const auto fits
        = [](long long v) { return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max(); };
    if (version == CCalibrationString::kFormatVersion && fits(left) && fits(top) && fits(right) && fits(bottom)) {
        calibratedRect
            = { static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom) };
        ok = true;
    }
    if (calibratedRect.IsEmpty())
        calibratedRect = CurrentDisplayGeometry().desktop;
    return ok;
}

bool CCalibrationManager::ReadCalibrationMonRect(const std::u16string& section)
{
    ICalibrationProfileStore* store = GetCalibrationProfileStore();
    std::u16string text;
    std::optional<std::vector<CCalibrationString::Token>> tokens;
    if (store && store->ReadString(section, u"CalibratedMonitor", text))
        tokens = CCalibrationString::Tokenize(text);
    bool allIntegers = tokens && tokens->size() == 5;
    for (std::size_t i = 0; allIntegers && i < 5; ++i)
        allIntegers = (*tokens)[i].isInteger;
    // All zeros make an empty rectangle, so the other overload puts in the desktop.
    if (!allIntegers)
        return ReadCalibrationMonRect(0, 0, 0, 0, 0);
    const auto& t = *tokens;
    return ReadCalibrationMonRect(t[0].integer, t[1].integer, t[2].integer, t[3].integer, t[4].integer);
}

bool CCalibrationManager::WriteCalibrationMonRect(const std::u16string& section)
{
    ICalibrationProfileStore* store = GetCalibrationProfileStore();
    // Version, left, top, right and bottom, separated by blanks: the five integers the reader
    // expects, in the same order.
    const std::string text = std::to_string(CCalibrationString::kFormatVersion) + " "
        + std::to_string(calibratedRect.left) + " " + std::to_string(calibratedRect.top) + " "
        + std::to_string(calibratedRect.right) + " " + std::to_string(calibratedRect.bottom);
    return store && store->WriteString(section, u"CalibratedMonitor", Ascii(text));
}

namespace {

// Legacy value names of pair digit (1..9): pen x, pen y, screen x, screen y.
std::array<std::u16string, 4> LegacyNames(int digit)
{
    const std::string d = std::to_string(digit);
    // The first letter tells pen (X) from screen (Y) and the last one is the axis, so Y3PX is the
    // screen x of pair 3.
    return { Ascii("X" + d + "PX"), Ascii("X" + d + "PY"), Ascii("Y" + d + "PX"), Ascii("Y" + d + "PY") };
}

} // namespace

void CCalibrationManager::ClearCalibrationInRegistry(const std::u16string& section)
{
    ICalibrationProfileStore* store = GetCalibrationProfileStore();
    if (!store)
        return;
    // Both the old and the numbered names go, so pairs of an earlier calibration cannot mix with
    // new ones. The store's location must already be set, or the values would be deleted in the
    // wrong place.
    for (int digit = 1; digit <= 9; ++digit)
        for (const std::u16string& name : LegacyNames(digit))
            store->DeleteValue(section, name);
    for (int i = 0; i < kRegistryPairSlots; ++i) {
        for (bool isX : { true, false })
            for (bool isPen : { true, false })
                store->DeleteValue(section, FormatCalibPtValueName(i, isX, isPen));
    }
    store->DeleteValue(section, u"CalibratedMonitor");
}

bool CCalibrationManager::WriteCalibrationToRegistry(
    const char16_t* profileName, const char16_t* registryKey, const char16_t* section)
{
    ICalibrationProfileStore* store = GetCalibrationProfileStore();
    // An uncalibrated manager is turned away before the clearing below, so it cannot wipe a stored
    // calibration.
    if (!store || !IsCalibrated())
        return false;
    return Guarded(
        [&] {
            store->SetLocation(OrEmpty(registryKey), OrEmpty(profileName));
            const std::u16string sectionName = OrEmpty(section);
            ClearCalibrationInRegistry(sectionName);
            bool ok = WriteCalibrationMonRect(sectionName);
            if (ok && embeddedCalibrationUnit)
                return true;
            const int count = ok ? transform->GetPointCount() : 0;
            for (int i = 0; ok && i < count; ++i) {
                double penX, penY, screenX, screenY;
                transform->GetPointPair(i, penX, penY, screenX, screenY);
                ok = WriteCalibrationDouble(sectionName, FormatCalibPtValueName(i, true, true), penX)
                    && WriteCalibrationDouble(sectionName, FormatCalibPtValueName(i, false, true), penY)
                    && WriteCalibrationDouble(sectionName, FormatCalibPtValueName(i, true, false), screenX)
                    && WriteCalibrationDouble(sectionName, FormatCalibPtValueName(i, false, false), screenY);
            }
            // Written after the pairs, and only if each of them was stored, because the reader
            // trusts this count to tell how many pairs to fetch.
            if (ok)
                ok = store->WriteNumber(sectionName, u"NumCalibPts", static_cast<std::uint32_t>(count));
            // A write that broke off is cleared again, rather than leaving some of the pairs
            // beside a rectangle.
            if (!ok)
                ClearCalibrationInRegistry(sectionName);
            return ok;
        },
        false);
}

bool CCalibrationManager::ReadCalibrationFromRegistry(
    const char16_t* profileName, const char16_t* registryKey, const char16_t* section)
{
    ICalibrationProfileStore* store = GetCalibrationProfileStore();
    if (!store)
        return false;
    return Guarded(
        [&] {
            store->SetLocation(OrEmpty(registryKey), OrEmpty(profileName));
            const std::u16string sectionName = OrEmpty(section);
            if (embeddedCalibrationUnit) {
                if (!ReadCalibrationMonRect(sectionName)) {
                    const SDisplayGeometry display = CurrentDisplayGeometry();
                    // ReadCalibrationMonRect has just put the desktop here; the table is looked up
                    // by the primary screen's size instead.
                    calibratedRect = { 0, 0, display.primaryWidth, display.primaryHeight };
                }
                GetEmbeddedCalibration();
                return IsCalibrated();
            }

            transform->Reset();
            // Serves as a running flag: the loops below stop at the first pair that is missing or
            // refused.
            calibrated = true;
            std::uint32_t n = 0;
            if (!store->ReadNumber(sectionName, u"NumCalibPts", n))
                n = 0;
            if (n < 1) {
                // Without a count the old form is tried, which needs all nine pairs. A value that
                // cannot be read counts as 0, and a pair with four zeros ends the attempt.
                for (int digit = 1; digit <= 9 && calibrated; ++digit) {
                    double values[4] = { 0, 0, 0, 0 };
                    const auto names = LegacyNames(digit);
                    for (int v = 0; v < 4; ++v) {
                        std::uint32_t number = 0;
                        if (store->ReadNumber(sectionName, names[static_cast<std::size_t>(v)], number))
                            values[v] = number;
                    }
                    if (values[0] == 0 && values[1] == 0 && values[2] == 0 && values[3] == 0)
                        calibrated = false;
                    else
                        calibrated = transform->AddPointPair(values[0], values[1], values[2], values[3]);
                }
            } else {
                // More pairs than a transform holds cannot be a calibration.
                if (n > static_cast<std::uint32_t>(CCalibrationTransform::kMaxPointPairs))
                    calibrated = false;
                for (int i = 0; i < static_cast<int>(n) && calibrated; ++i) {
                    double penX, penY, screenX, screenY;
                    // The chain stops at the first failed read, so AddPointPair never sees a
                    // coordinate that was not filled in.
                    calibrated = ReadCalibrationDouble(sectionName, FormatCalibPtValueName(i, true, true), penX)
                        && ReadCalibrationDouble(sectionName, FormatCalibPtValueName(i, false, true), penY)
                        && ReadCalibrationDouble(sectionName, FormatCalibPtValueName(i, true, false), screenX)
                        && ReadCalibrationDouble(sectionName, FormatCalibPtValueName(i, false, false), screenY)
                        && transform->AddPointPair(penX, penY, screenX, screenY);
                }
            }
            FitOrFallBack();

            if (!ReadCalibrationMonRect(sectionName)) {
                // Pairs without their rectangle do not say where they apply.
                transform->Reset();
                // This also discards a factory calibration that FitOrFallBack may just have
                // loaded, so without a valid stored rectangle the answer is false.
                calibrated = false;
            }
            return IsCalibrated();
        },
        false);
}
