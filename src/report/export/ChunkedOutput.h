#pragma once

// The bytes of one exported document on their way to a device: a writer appends to a
// buffer in memory, and the buffer goes to the device in large chunks, so that no
// line or character costs a device call. The first write the device refuses ends the
// output; its reason is kept for finish().

#include <QByteArray>
#include <QString>
#include <QStringView>

class QIODevice;

namespace tarnwick {

class ChunkedOutput {
public:
    // Starts a document on device, forgetting any earlier one. A device that is not
    // open for writing fails at once.
    void begin(QIODevice& device);

    // The buffer to append to; call flushIfFull() after each piece.
    QByteArray& buffer() { return m_buffer; }
    void flushIfFull()
    {
        if (m_buffer.size() >= kChunkBytes)
            flush();
    }
    // Appends text as UTF-8; a lone surrogate becomes U+FFFD.
    void appendUtf8(QStringView text) { appendUtf8(m_buffer, text); }
    static void appendUtf8(QByteArray& target, QStringView text);

    // False once a write was refused: the rest of a document is not worth building.
    bool ok() const { return !m_failed; }

    // Hands the rest to the device (and a file's own buffer to the system). False, with
    // the device's reason in *error (when error is given), when it did not take every byte.
    bool finish(QString* error);

private:
    static constexpr qsizetype kChunkBytes = 256 * 1024;

    void flush();
    void fail(const QString& reason);

    QIODevice* m_device = nullptr;
    QByteArray m_buffer;
    QString m_error;
    bool m_failed = false;
};

} // namespace tarnwick
