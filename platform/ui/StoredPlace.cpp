/*
 * Reads a fixed count of bounded integers with a cursor that only moves forward. ReadNumbers takes
 * separator, blanks and number in turn, then demands the end of the text. Values ahead of a
 * failing one have already been written.
 */
#include "platform/ui/StoredPlace.h"

namespace {

bool IsBlank(QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

class CPlaceText {
public:
    explicit CPlaceText(QStringView text)
        : m_text(text)
    {
    }

    void SkipBlanks()
    {
        while (m_at < m_text.size() && IsBlank(m_text[m_at]))
            ++m_at;
    }

    bool Take(QChar c)
    {
        if (m_at == m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }

    // Stops as soon as the number passes the bound, so that a long run of digits cannot overflow.
    bool Number(int& value)
    {
        const bool negative = Take(u'-');
        if (!negative)
            Take(u'+');
        const qsizetype first = m_at;
        int number = 0;
        while (m_at < m_text.size() && m_text[m_at] >= u'0' && m_text[m_at] <= u'9') {
            // The number is at most 1048576 before this step, so the result stays below 10485770
            // and fits an int.
            number = number * 10 + (m_text[m_at++].unicode() - u'0');
            if (number > CStoredPlace::kMaxCoordinate)
                return false;
        }
        if (m_at == first)
            return false;
        value = negative ? -number : number;
        return true;
    }

    bool AtEnd() const { return m_at == m_text.size(); }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

} // namespace

bool CStoredPlace::ReadNumbers(QStringView text, QChar separator, EBlanks blanks, std::span<int> values)
{
    CPlaceText place(text);
    for (size_t i = 0; i < values.size(); ++i) {
        // With a comma and Before, "10, -20" gives 10 and -20, but "10 ,20" fails here on the
        // blank.
        if (i > 0 && !place.Take(separator))
            return false;
        place.SkipBlanks();
        if (!place.Number(values[i]))
            return false;
        // A blank separator needs Before, as this skip would swallow it.
        if (blanks == EBlanks::Around)
            place.SkipBlanks();
    }
    return !values.empty() && place.AtEnd();
}
