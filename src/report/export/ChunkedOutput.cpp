#include "report/export/ChunkedOutput.h"

#include <QFileDevice>
#include <QIODevice>
#include <QStringEncoder>

namespace tarnwick {

void ChunkedOutput::begin(QIODevice& device)
{
    m_device = &device;
    m_buffer.resize(0);
    m_buffer.reserve(kChunkBytes + 4096);
    m_error.clear();
    m_failed = false;
    if (!device.isWritable())
        fail(QStringLiteral("The device is not open for writing"));
}

void ChunkedOutput::appendUtf8(QByteArray& target, QStringView text)
{
    // Stateless: a line that ends in half a surrogate pair must not carry it over into
    // the next line.
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const qsizetype used = target.size();
    target.resize(used + encoder.requiredSpace(text.size()));
    char* end = encoder.appendToBuffer(target.data() + used, text);
    target.resize(end - target.constData());
}

void ChunkedOutput::flush()
{
    // A device may take part of a chunk (a file stops at a full disk and says why only
    // when asked for the rest), so the rest is offered until the device refuses.
    const char* data = m_buffer.constData();
    qint64 left = m_buffer.size();
    while (!m_failed && left > 0) {
        const qint64 written = m_device->write(data, left);
        if (written <= 0) {
            const QString reason = m_device->errorString();
            fail(reason.isEmpty() ? QStringLiteral("The device refused to take more bytes") : reason);
        } else {
            data += written;
            left -= written;
        }
    }
    // resize, not clear: the buffer keeps its capacity for the next chunk.
    m_buffer.resize(0);
}

void ChunkedOutput::fail(const QString& reason)
{
    if (m_failed)
        return;
    m_failed = true;
    m_error = reason;
}

bool ChunkedOutput::finish(QString* error)
{
    if (!m_device && !m_failed)
        fail(QStringLiteral("The document was never begun"));
    if (m_device) {
        flush();
        // A file keeps small writes in a buffer of its own; its errors show only here, and
        // like a device above, a file that took part of its buffer says why only when
        // offered the rest.
        if (auto* file = qobject_cast<QFileDevice*>(m_device); file && !m_failed) {
            qint64 waiting = file->bytesToWrite();
            while (!file->flush()) {
                if (file->bytesToWrite() >= waiting) {
                    fail(file->errorString());
                    break;
                }
                waiting = file->bytesToWrite();
            }
        }
    }
    m_buffer = QByteArray(); // a document's worth of memory is not kept between exports
    m_device = nullptr;
    if (m_failed && error)
        *error = m_error;
    return !m_failed;
}

} // namespace tarnwick
