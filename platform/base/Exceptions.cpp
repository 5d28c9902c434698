/*
 * Gives each exception a fixed text for its cause and sorts errno values into file causes. The
 * texts are string literals, so what() allocates nothing and its result outlives the exception.
 * Several errno values share one cause, which is why the file code stores the raw value beside it.
 */
#include "platform/base/Exceptions.h"

#include <cerrno>

const char* CArchiveException::what() const noexcept
{
    switch (m_cause) {
    case readOnly:
        return "archive: write to an archive that loads";
    case endOfFile:
        return "archive: unexpected end of file";
    case writeOnly:
        return "archive: read from an archive that stores";
    case badIndex:
        return "archive: bad object or class index";
    case badClass:
        return "archive: bad class";
    case badSchema:
        return "archive: bad schema";
    case none:
        return "archive: no error";
    default:
        return "archive: generic error";
    }
}

// Causes without a case, such as invalidFile and sharingViolation, share the default text, so a
// handler that must tell them apart reads m_cause.
const char* CFileException::what() const noexcept
{
    switch (m_cause) {
    case fileNotFound:
        return "file: not found";
    case badPath:
        return "file: bad path";
    case tooManyOpenFiles:
        return "file: too many open files";
    case accessDenied:
        return "file: access denied";
    case badSeek:
        return "file: bad seek";
    case hardIO:
        return "file: I/O error";
    case diskFull:
        return "file: disk full";
    case endOfFile:
        return "file: end of file";
    case none:
        return "file: no error";
    default:
        return "file: error";
    }
}

// Many to one: EROFS and EISDIR both come out as accessDenied, and EFBIG, a file grown past its
// size limit, counts as diskFull. Values not listed become genericException.
int CFileException::OsErrorToException(int error) noexcept
{
    switch (error) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case ESPIPE:
    case EINVAL:
        return badSeek;
    case EIO:
        return hardIO;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    case EBUSY:
    case ETXTBSY:
        return sharingViolation;
    default:
        return genericException;
    }
}
