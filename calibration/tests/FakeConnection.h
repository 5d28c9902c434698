/*
 * Lets a test stand in for the device: it fills public fields, hands the object to the code under
 * test, then reads the records back. Queries answer from those fields or from constants, and
 * setters append to a shared list of strings, so the order of calls across different methods can
 * be checked. Dword settings written through the connection are found by later reads, since both
 * use the same map. The port argument is ignored throughout, so calls for different ports act on
 * the same state.
 */
#pragma once
// A scripted device-service connection: answers from fields the test sets
// and records the calls the calibration library makes.

#include "calibration/CalibrationConnection.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

// A manager without any connection (a literal nullptr would not say which kind).
inline ICalibrationConnection* const kNoConnection = nullptr;

class FakeConnection : public ICalibrationConnection {
public:
    // Device description.
    std::uint32_t deviceType = 0;
    std::uint32_t deviceVersion = 0;
    std::uint32_t hardwareInfoStatus = 0;
    std::uint32_t featureBits = 0;
    std::vector<std::uint32_t> tableKeys; // embedded device tables
    // A nonzero value makes the reported count disagree with the keys: with two keys and 5 here,
    // index 2 fails although the count says 5.
    std::uint32_t reportedTableCount = 0; // 0: the size of tableKeys
    std::uint32_t setResolutionStatus = 0;
    std::vector<std::pair<double, double>> guiTargets; // relative target positions
    // Zero-based index whose position query fails even though the target exists; -1 matches no
    // existing target.
    int failGuiTargetAt = -1;
    std::uint32_t computeStatus = 0;
    std::vector<std::uint8_t> calibrationBlock;
    std::map<std::u16string, std::uint32_t> dwordSettings;
    std::map<std::u16string, std::vector<std::uint8_t>> binarySettings;

    // Records.
    ICalibrationPortWindow* portWindow = nullptr;
    // Entries read "Name", "Name:value" or "Name:first,second"; SetScreenSize(1280, 1024) leaves
    // "SetScreenSize:1280,1024". Queries and setting accesses leave no entry.
    std::vector<std::string> calls;
    std::vector<std::uint32_t> resolutions;
    std::uint32_t enumCalls = 0;

    // Hands back the window it replaces so the caller can restore it later; the first call returns
    // null unless the test preset one. The pointer is stored without taking ownership.
    ICalibrationPortWindow* SetPortWindow(WB_PORTe, ICalibrationPortWindow* window) override
    {
        calls.push_back("SetPortWindow");
        ICalibrationPortWindow* previous = portWindow;
        portWindow = window;
        return previous;
    }
    std::uint32_t GetHardwareInfo(WB_PORTe, int, SDeviceHardwareInfoBytes& info) override
    {
        // A failing status returns before info is touched, so the caller's bytes stay as they
        // were.
        if (hardwareInfoStatus != 0)
            return hardwareInfoStatus;
        info.fill(0);
        // The type takes bytes 12 to 15 and the version bytes 16 to 19, low byte first; type 33 is
        // stored as 21 00 00 00 in hex.
        Put(info.data() + 12, deviceType);
        Put(info.data() + 16, deviceVersion);
        return 0;
    }
    void GetCountsPerMeter(WB_PORTe, double& a, double& b) override { a = b = 2036.49; }
    std::uint32_t SetPodLocation(WB_PORTe, std::uint32_t v) override { return Record("SetPodLocation", v); }
    std::uint32_t SetMouseMode(WB_PORTe, std::uint32_t v) override { return Record("SetMouseMode", v); }
    std::uint32_t SetResolution(WB_PORTe, std::uint32_t key) override
    {
        // The key is recorded before the status is returned, so a refused resolution still shows
        // up in both records.
        resolutions.push_back(key);
        Record("SetResolution", key);
        return setResolutionStatus;
    }
    std::uint32_t SetCalibrationMode(WB_PORTe, std::uint32_t v) override { return Record("SetCalibrationMode", v); }
    std::uint32_t SetCalibrationParams(WB_PORTe, std::uint32_t a, std::uint32_t b) override
    {
        Record("SetCalibrationParams", a);
        // The empty name adds the second value to the entry made just above, so this call must
        // directly follow it.
        return Record("", b);
    }
    std::uint32_t ComputeCalibration(WB_PORTe, std::uint32_t v) override
    {
        Record("ComputeCalibration", v);
        return computeStatus;
    }
    std::uint32_t GetCalibration(WB_PORTe, std::uint32_t& length, std::uint8_t* bytes) override
    {
        // length is the buffer's capacity on entry and the byte count on success. A block that
        // does not fit returns 1 with both buffer and length unchanged.
        if (calibrationBlock.size() > length)
            return 1;
        std::memcpy(bytes, calibrationBlock.data(), calibrationBlock.size());
        length = static_cast<std::uint32_t>(calibrationBlock.size());
        return 0;
    }
    std::uint32_t EnumCalibTable(
        WB_PORTe, std::uint32_t index, std::uint32_t& key, std::uint32_t*, std::uint32_t& count) override
    {
        ++enumCalls;
        // The count is set before the index is checked, so a caller learns it even from a failing
        // call, while key is left alone.
        count = reportedTableCount ? reportedTableCount : static_cast<std::uint32_t>(tableKeys.size());
        if (index >= tableKeys.size())
            return 1;
        key = tableKeys[index];
        return 0;
    }
    int GetNumCalibrationPoints(WB_PORTe) override { return static_cast<int>(guiTargets.size()); }
    std::uint32_t GetCalibrationPointGUIPosition(WB_PORTe, int index, std::array<std::uint8_t, 32>& block) override
    {
        // The negative check comes before the cast to size_t further down, where -1 would turn
        // into a huge index.
        if (index == failGuiTargetAt || index < 0 || index >= static_cast<int>(guiTargets.size()))
            return 1;
        block.fill(0);
        const auto [x, y] = guiTargets[static_cast<std::size_t>(index)];
        // The x coordinate fills bytes 8 to 15 and y bytes 16 to 23, as doubles in host byte
        // order; the rest of the 32 bytes stay zero.
        std::memcpy(block.data() + 8, &x, 8);
        std::memcpy(block.data() + 16, &y, 8);
        return 0;
    }
    std::uint32_t GetHardwareFeatures(WB_PORTe, int, std::uint32_t& bits) override
    {
        bits = featureBits;
        return 0;
    }
    std::uint32_t GetBoardDimension(WB_PORTe, double& a, double& b) override
    {
        a = 2400;
        b = 1200;
        return 0;
    }
    bool SetDwordSetting(const std::u16string& name, std::uint32_t value) override
    {
        dwordSettings[name] = value;
        return true;
    }
    std::uint32_t GetDwordSettingOr(const std::u16string& name, std::uint32_t defaultValue) override
    {
        auto it = dwordSettings.find(name);
        // A missing name yields the default without storing it, so reading never adds an entry to
        // the map.
        return it == dwordSettings.end() ? defaultValue : it->second;
    }
    bool SetBinarySetting(const std::u16string& name, const std::uint8_t* bytes, std::size_t length) override
    {
        binarySettings[name].assign(bytes, bytes + length);
        return true;
    }
    void SetScreenSize(WB_PORTe, std::uint32_t width, std::uint32_t height) override
    {
        Record("SetScreenSize", width);
        Record("", height);
    }

private:
    static void Put(std::uint8_t* at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    // Returns 0 so that simple setters can pass the result on as their success status. An empty
    // name extends the last entry and therefore needs one to exist already.
    std::uint32_t Record(const char* name, std::uint32_t value)
    {
        if (*name)
            calls.push_back(std::string(name) + ":" + std::to_string(value));
        else
            calls.back() += "," + std::to_string(value);
        return 0;
    }
};
