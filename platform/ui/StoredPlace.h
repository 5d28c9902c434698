#pragma once
// CStoredPlace: the numbers of a screen place kept in the settings, a bar's corner "x y", a
// dialog's corner "x,y" or a panel's rectangle "left,top,right,bottom". A settings file may have
// been edited by hand or damaged, so every number is bounded: a place beyond any desktop is no
// place, and the sums a place goes through (a grip's offsets, a rectangle's far edges) cannot
// overflow.

#include <QChar>
#include <QStringView>

#include <span>

class CStoredPlace {
public:
    // No desktop reaches this far from its origin.
    static constexpr int kMaxCoordinate = 1 << 20;

    // Where blanks (space, tab, line ends) may stand beside each number.
    enum class EBlanks { Before, Around };

    // Exactly values.size() numbers, one separator between each two and nothing else: each an
    // optional sign and decimal digits within kMaxCoordinate either way, with blanks where
    // `blanks` allows them. False when the text is anything else; the values are then of no use.
    static bool ReadNumbers(QStringView text, QChar separator, EBlanks blanks, std::span<int> values);
};
