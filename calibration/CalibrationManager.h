#pragma once
// The calibration of one pen-device port: whether the receiver calibrates
// itself (an embedded calibration unit) or needs a pen-to-screen transform,
// the calibration screens, conversion of pen positions, and the stored forms
// of a calibration. Exported by libMordax.so; the service links the same
// class from the headless core.
//
// Not thread-safe: callers serialise their use of one manager. No exception
// leaves a method; failures answer false or leave the object unchanged.

#include "calibration/CalibrationConnection.h"
#include "calibration/CalibrationLayout.h"
#include "calibration/CalibrationRect.h"
#include "calibration/CalibrationTransform.h"

#include <cstdint>
#include <memory>
#include <string>

#define MORDAX_EXPORT __attribute__((visibility("default")))

class IKavroServiceConnection;

class MORDAX_EXPORT CCalibrationManager {
public:
    CCalibrationManager(ICalibrationConnection* connection, WB_PORTe port, bool noEmbedded);
    // Over a device-service connection (the front end's pipe client, the
    // service's connector); the manager keeps the adapter it needs.
    CCalibrationManager(IKavroServiceConnection* connection, WB_PORTe port, bool noEmbedded);
    ~CCalibrationManager();
    // Copies own their transform: a copy never shares the original's.
    CCalibrationManager(const CCalibrationManager& other);
    CCalibrationManager& operator=(const CCalibrationManager& other);

    bool IsEmbeddedCalibrationUnit() const { return embeddedCalibrationUnit; }
    bool IsCalibrated() const { return embeddedCalibrationUnit ? embeddedCalibrated : calibrated; }
    bool IsCalibrationInProgress() const { return calibrationInProgress; }

    bool Calibrate(CCalibrationLayout::LayoutId layout, bool wholeDesktop);
    bool CalibrateStitchedSystem(bool unused);
    // Pen position to screen: pixels for embedded units, else normalised
    // units 0..65535. False (outputs unchanged) when not possible.
    bool Convert(double penX, double penY, double& screenX, double& screenY);
    void OnDisplayChange(unsigned width, unsigned height);
    CalibrationRect GetCalibratedRect() const { return calibratedRect; }

    // capacity counts characters including the terminating NUL.
    bool WriteCalibrationToString(char16_t* buffer, int capacity);
    bool ReadCalibrationFromString(const char16_t* text);
    bool ReadCalibrationFromString(std::u16string_view text);

    bool WriteCalibrationToRegistry(const char16_t* profileName, const char16_t* registryKey, const char16_t* section);
    bool ReadCalibrationFromRegistry(const char16_t* profileName, const char16_t* registryKey, const char16_t* section);

    // Device table key of a rectangle's size, as embedded units name their tables.
    static std::uint32_t EmbeddedTableKey(int width, int height);
    // Registry value name of one coordinate of pair index.
    static std::u16string FormatCalibPtValueName(int index, bool isX, bool isPen);

    // Fields in this order; callers may read the flags directly.
    ICalibrationConnection* connection; // not owned
    WB_PORTe port;
    bool embeddedCalibrationUnit;
    bool calibrated;
    bool embeddedCalibrated;
    bool calibrationInProgress;
    std::unique_ptr<CCalibrationTransform> transform;
    CalibrationRect calibratedRect;
    std::uint32_t embeddedWidth;
    std::uint32_t embeddedHeight;

private:
    struct OwnedConnectionTag { };
    CCalibrationManager(
        OwnedConnectionTag, std::shared_ptr<ICalibrationConnection> owned, WB_PORTe port, bool noEmbedded);

    // The adapter this manager made over a device-service connection; copies share it.
    std::shared_ptr<ICalibrationConnection> m_ownedConnection;

    bool ReadCalibrationMonRect(const std::u16string& section);
    bool ReadCalibrationMonRect(long long version, long long left, long long top, long long right, long long bottom);
    bool WriteCalibrationMonRect(const std::u16string& section);
    void ClearCalibrationInRegistry(const std::u16string& section);
    void GetEmbeddedCalibration();
    void Try_Xarn_Calibration();
    bool ReadCalibrationDouble(const std::u16string& section, const std::u16string& name, double& value);
    bool WriteCalibrationDouble(const std::u16string& section, const std::u16string& name, double value);
    void FitOrFallBack();
};
