#pragma once
// The exceptions that the archive and file layers raise, thrown by value and caught by
// reference. Causes keep the class library's numbers so messages can be chosen by them.

#include "platform/base/String.h"

#include <exception>

class CException : public std::exception {
public:
    const char* what() const noexcept override { return "CException"; }
};

class CArchiveException : public CException {
public:
    enum {
        none = 0,
        genericException = 1,
        readOnly = 2, // written to an archive that loads
        endOfFile = 3,
        writeOnly = 4, // read from an archive that stores
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };

    explicit CArchiveException(int cause = none, CString fileName = CString())
        : m_cause(cause)
        , m_strFileName(std::move(fileName))
    {
    }
    const char* what() const noexcept override;

    int m_cause;
    CString m_strFileName;
};

class CFileException : public CException {
public:
    enum {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    explicit CFileException(int cause = none, LONG osError = -1, CString fileName = CString())
        : m_cause(cause)
        , m_lOsError(osError)
        , m_strFileName(std::move(fileName))
    {
    }
    const char* what() const noexcept override;

    // The cause that matches an errno value.
    static int OsErrorToException(int error) noexcept;

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

// An operation the object or class does not support (a class without a storable schema).
class CNotSupportedException : public CException {
public:
    const char* what() const noexcept override { return "operation not supported"; }
};

// An index or argument outside what the operation accepts.
class CInvalidArgException : public CException {
public:
    const char* what() const noexcept override { return "invalid argument"; }
};

class CMemoryException : public CException {
public:
    const char* what() const noexcept override { return "out of memory"; }
};
