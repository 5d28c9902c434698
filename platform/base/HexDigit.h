#pragma once
// One hexadecimal digit, of either case, as readers of outside text meet them.

// The digit's value, or -1 when the character is no hexadecimal digit.
inline int HexDigitValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
