#pragma once
// What the system information dialog reports: the computer (operating
// system, name, memory, free space of each local disk) and the program files
// of the suite's installed programs. Sizes are 64-bit counts of kilobytes, so
// machines with more than 4 GB report them whole.

#include <cstdint>
#include <string>
#include <vector>

struct SSystemReportRow {
    std::u16string item;
    std::u16string value;
};

struct SProgramFileRow {
    std::u16string file;
    std::u16string version;
    std::u16string date;
};

struct SDiskSpace {
    std::string mountPoint;
    std::uint64_t freeKilobytes = 0;
};

class CSystemReport {
public:
    // procRoot: where meminfo and mounts are read (tests give their own).
    explicit CSystemReport(std::string procRoot = "/proc");

    std::vector<SSystemReportRow> SystemRows(bool frenchUnits) const;
    // The program's own folder first, then each installed program's folder
    // not listed yet; the suite's programs and libraries in each, by name,
    // with the suite's version.
    std::vector<SProgramFileRow> ProgramRows(const std::string& ownFolder) const;

    static std::u16string OperatingSystemName();
    // Total and available physical memory in kilobytes, from meminfo.
    bool ReadMemory(std::uint64_t& totalKb, std::uint64_t& freeKb) const;
    // The local disks (file systems on block devices) and their free space.
    std::vector<SDiskSpace> LocalDisks() const;
    // A mount point as the mounts file writes it, its octal escapes ("\\040") undone.
    static std::string UnescapeMountPath(const std::string& text);
    static std::u16string FormatKilobytes(std::uint64_t kilobytes, bool frenchUnits);

private:
    std::string m_root;
};
