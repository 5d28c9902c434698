#pragma once
// CProductNames: the one place the suite's product names enter its user texts. A text names a
// product by %1..%6 (the suite, its software, its recorder, its hardware, its presenter, its
// gallery); the program's OEM binding gives the names once it is installed, else the suite's own
// names stand ("Kavro receiver", "Kavro stylus"). User-interface thread.

#include <array>
#include <string>

class COEMInfo;

class CProductNames {
public:
    static const std::array<std::u16string, 6>& SuiteNames();
    // The binding whose names texts take from now on; null goes back to the suite's own names.
    // The program keeps it alive while it is installed.
    static void Install(COEMInfo* binding);
    static std::u16string Substitute(std::u16string text);
};
