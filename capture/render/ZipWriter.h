#pragma once
// CZipWriter: a small writer of zip archives in memory (stored or deflated entries, no zip64), as
// OpenDocument files need them: the first entry "mimetype" stored, the others deflated.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class CZipWriter {
public:
    // False when the entry cannot be added (too large for a plain zip, or deflate failed).
    bool AddFile(const QString& name, const QByteArray& data, bool compress);
    // The archive with its central directory; the writer is empty afterwards.
    QByteArray Finish();

private:
    struct SEntry {
        QByteArray name;
        uint32_t crc = 0;
        uint32_t compressedSize = 0;
        uint32_t size = 0;
        uint16_t method = 0;
        uint32_t offset = 0;
    };
    QByteArray m_bytes;
    std::vector<SEntry> m_entries;
};
