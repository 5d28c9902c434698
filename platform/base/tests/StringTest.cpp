/*
 * Fixes the behaviour of the string class: conversion, tolerant indexing, case folding, editing
 * and printf-style formatting. Positions and counts outside the text are clamped or ignored rather
 * than treated as errors.
 */
#include "platform/base/String.h"

#include <gtest/gtest.h>

#include <tuple>

TEST(CString, AnsiAndUtf8Conversions)
{
    EXPECT_EQ(CString::FromAnsi("Caf\xE9 \x80"), CString(u"Caf\u00E9 \u20AC"));
    EXPECT_EQ(CString(u"\u4E2D\u00E9").ToAnsi(), "?\xE9");
    EXPECT_EQ(CString::FromUtf8("K\xC3\xA4se").ToUtf8(), "K\xC3\xA4se");
}

TEST(CString, OutOfRangeArgumentsAreClamped)
{
    CString s(u"abcdef");
    EXPECT_EQ(s.Left(-3), CString());
    EXPECT_EQ(s.Left(100), s);
    EXPECT_EQ(s.Right(2), CString(u"ef"));
    EXPECT_EQ(s.Mid(4, 100), CString(u"ef"));
    EXPECT_EQ(s.Mid(10), CString());
    // A negative start is raised to 0 while the count stays 2, so two characters still come back.
    EXPECT_EQ(s.Mid(-2, 2), CString(u"ab"));
    // Index 6 is the length of the text, one past the last character, and reads as 0.
    EXPECT_EQ(s.GetAt(6), 0);
    EXPECT_EQ(s.Find(u'a', 7), -1);
    EXPECT_EQ(s.Find(u"cd", 1), 2);
    s.SetAt(99, u'x');
    EXPECT_EQ(s, CString(u"abcdef"));
    s.Delete(4, 100);
    EXPECT_EQ(s, CString(u"abcd"));
}

TEST(CString, CaseFoldingAndEditing)
{
    EXPECT_EQ(CString(u".QSA").CompareNoCase(u".qsa"), 0);
    EXPECT_EQ(CString(u"\u00C9t\u00E9").CompareNoCase(u"\u00E9T\u00C9"), 0);
    // Equal up to the end of the shorter text, which then sorts first.
    EXPECT_LT(CString(u"ab").CompareNoCase(u"ABC"), 0);
    EXPECT_GT(CString(u"b").Compare(u"a"), 0);

    CString t(u"  a-b-c \t");
    t.Trim();
    EXPECT_EQ(t, CString(u"a-b-c"));
    // Inserted text is not searched again, otherwise the new dashes would match without end.
    EXPECT_EQ(t.Replace(u"-", u"--"), 2);
    EXPECT_EQ(t, CString(u"a--b--c"));
    // An empty search text matches nowhere, so the string stays as it is.
    EXPECT_EQ(t.Replace(u"", u"x"), 0);
    EXPECT_EQ(t.Remove(u'-'), 4);
    EXPECT_EQ(t, CString(u"abc"));
}

TEST(CString, Format)
{
    const std::tuple<CString, const char16_t*> cases[] = {
        { [] {
             CString s;
             s.Format(u"Kavro Objects v.%04x", 0x30F);
             return s;
         }(),
            u"Kavro Objects v.030f" },
        { [] {
             CString s;
             s.Format(u"%d|%5d|%-4d|%u", -7, 42, 3, 4000000000u);
             return s;
         }(),
            u"-7|   42|3   |4000000000" },
        { [] {
             CString s;
             // Both %s and %ls take 16-bit text here.
             s.Format(u"%s=%ls [%3c] %%", u"name", u"\u00E9", u'x');
             return s;
         }(),
            u"name=\u00E9 [  x] %" },
        { [] {
             CString s;
             // The nearest double to 1.005 lies slightly below it, hence 1.00 and not 1.01.
             s.Format(u"%.2f %I64d %lld", 1.005, 1LL << 40, -5LL);
             return s;
         }(),
            u"1.00 1099511627776 -5" },
        { [] {
             CString s;
             // A null string argument prints a placeholder, and a precision limits the characters
             // taken from a string.
             s.Format(u"%s|%.2s", static_cast<const char16_t*>(nullptr), u"abc");
             return s;
         }(),
            u"(null)|ab" },
    };
    for (auto& [got, want] : cases)
        EXPECT_EQ(got, CString(want)) << got.ToUtf8();
}
