#pragma once
// The version of the suite: every program and library of one installation carries it.

inline constexpr const char16_t* kSuiteVersion = u"1.0.0.0";
