// The numbers of a screen place kept in the settings, in the three shapes places are stored in:
// a bar's corner "x y" (read from the text with its blanks made single), a dialog's corner "x,y"
// with blanks around each number, a panel's rectangle "l,t,r,b" with blanks before each only.

#include "platform/ui/StoredPlace.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;
using EBlanks = CStoredPlace::EBlanks;

struct SShape {
    const char* name;
    QChar separator;
    EBlanks blanks;
    size_t count;
};
const SShape kBarCorner { "bar corner", u' ', EBlanks::Before, 2 };
const SShape kDialogCorner { "dialog corner", u',', EBlanks::Around, 2 };
const SShape kPanelRect { "panel rectangle", u',', EBlanks::Before, 4 };

std::optional<std::vector<int>> Read(const SShape& shape, std::u16string_view text)
{
    std::vector<int> values(shape.count, 12345);
    if (!CStoredPlace::ReadNumbers(text, shape.separator, shape.blanks, values))
        return std::nullopt;
    return values;
}

using Numbers = std::optional<std::vector<int>>;
const Numbers kNone = std::nullopt;

} // namespace

TEST(StoredPlace, ExactlyTheNumbersOfItsShapeWithinReachOfADesktopAndNothingElse)
{
    struct Case {
        const SShape& shape;
        std::u16string_view text;
        Numbers expected;
    };
    const Case cases[] = {
        { kBarCorner, u"300 400"sv, Numbers({ 300, 400 }) },
        { kBarCorner, u"-1048576 +1048576"sv, Numbers({ -1048576, 1048576 }) },
        { kBarCorner, u"300"sv, kNone },
        { kBarCorner, u"300 400 500"sv, kNone },
        { kBarCorner, u"300-400"sv, kNone }, // a sign is no separator
        { kBarCorner, u"300,400"sv, kNone },
        { kDialogCorner, u"10,20"sv, Numbers({ 10, 20 }) },
        { kDialogCorner, u" 10 ,\t-20\r\n"sv, Numbers({ 10, -20 }) },
        { kDialogCorner, u"10,,20"sv, kNone },
        { kDialogCorner, u"10,20,"sv, kNone },
        { kDialogCorner, u"1 0,20"sv, kNone }, // blanks stand beside a number, not inside it
        { kDialogCorner, u"- 10,20"sv, kNone },
        { kDialogCorner, u"\u00A010,20"sv, kNone }, // blanks are the plain ones only
        { kPanelRect, u"10,20,410,320"sv, Numbers({ 10, 20, 410, 320 }) },
        { kPanelRect, u" 10,\v20,\f+410,-0"sv, Numbers({ 10, 20, 410, 0 }) },
        { kPanelRect, u"10 ,20,410,320"sv, kNone },
        { kPanelRect, u"10,20,410,320 "sv, kNone },
        { kPanelRect, u"10,20,410"sv, kNone },
        { kPanelRect, u"10,20,,320"sv, kNone },
        { kPanelRect, u"10,20,-,320"sv, kNone },
        { kPanelRect, u"10,20,0x10,320"sv, kNone },
        { kPanelRect, u"\uFF11,2,3,4"sv, kNone }, // decimal digits are the plain ones only
        // Nothing past the bound either way, however the number is written: a long run of digits
        // must not wrap round to another number.
        { kPanelRect, u"0,0,1048577,0"sv, kNone },
        { kPanelRect, u"-1048577,0,0,0"sv, kNone },
        { kPanelRect, u"0,0,4294967396,0"sv, kNone },
        { kPanelRect, u"-2147483648,0,0,0"sv, kNone },
        { kPanelRect, u"0,0,99999999999999999999999,0"sv, kNone },
        { kPanelRect, u"0000000000000000001048576,0,0,0"sv, Numbers({ 1048576, 0, 0, 0 }) },
        // A nul inside the text (a damaged file) does not end it: what follows still counts.
        { kDialogCorner, u"10\0x,20"sv, kNone },
        { kBarCorner, u"10\0 20"sv, kNone },
        { kBarCorner, u""sv, kNone },
        { kDialogCorner, u","sv, kNone },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.shape, c.text), c.expected)
            << c.shape.name << ": " << QStringView(c.text).toString().toStdString();
}
