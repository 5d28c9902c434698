/*
 * Bisects the widths, with the height at the first probe as the limit for later ones.
 */
#include "capture/view/TextWidthSearch.h"

CSize FindPastedTextSize(int maxWidth, const std::function<CSize(int width)>& measure)
{
    int lower = 0;
    int upper = maxWidth > 0 ? maxWidth : 0;
    bool first = true;
    int reference = 0;
    CSize best;
    // Measures at least once, even for maxWidth 0. With 100 the first probe is 50; if 24 is then
    // too tall, the search goes on from 25.
    do {
        const int middle = lower + (upper - lower) / 2;
        const CSize needed = measure(middle);
        if (first) {
            reference = needed.cy;
            best = needed;
            first = false;
        }
        if (needed.cy > reference) {
            lower = middle + 1;
        } else {
            // No taller than at the first width: the narrowest such width so far.
            best = needed;
            upper = middle - 1;
        }
    } while (lower < upper);
    return best;
}
