/*
 * Builds a silent MP3 file frame by frame. One four-byte MPEG-1 Layer III header is filled from
 * the table positions of the bitrate and the sample rate, the rest of the frame stays zero, and
 * that same frame is written the requested number of times. TagLib then adds an ID3v2 tag only
 * when some tag field is set.
 */
#include "support/Mp3Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <id3v2tag.h>
#include <mpegfile.h>
#include <tag.h>

namespace tarnwick::test {

bool writeMp3(const QString& path, int frames, int bitrate, int sampleRate, bool mono, const Mp3Tags& tags)
{
    static const QList<int> rates = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const QList<int> frequencies = {44100, 48000, 32000};
    const int rateIndex = int(rates.indexOf(bitrate));
    const int frequencyIndex = int(frequencies.indexOf(sampleRate));
    // Index 0 is the free-format slot, so rateIndex < 1 rejects it as well as any bitrate not in
    // the table (-1).
    if (rateIndex < 1 || frequencyIndex < 0)
        return false;
    // Layer III frame length without padding: 128 kbit/s at 44100 Hz gives 18432000 / 44100 = 417
    // bytes (integer division).
    QByteArray frame(144 * bitrate * 1000 / sampleRate, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB); // MPEG-1, Layer III, no CRC
    // Example: 128 is at index 9 and 44100 at index 0, so the byte is 0x90.
    frame[2] = char((rateIndex << 4) | (frequencyIndex << 2));
    // 0xC0 sets the channel-mode bits to single channel; 0x00 means stereo.
    frame[3] = char(mono ? 0xC0 : 0x00);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (int i = 0; i < frames; ++i)
        if (f.write(frame) != frame.size())
            return false;
    f.close();
    // With nothing set, the file stays bare frames with no ID3v2 header at all.
    if (tags.artist.isEmpty() && tags.title.isEmpty() && tags.album.isEmpty() && tags.comment.isEmpty() &&
        tags.year == 0)
        return true;
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    // true asks TagLib to create the tag when the file has none, which is always the case here.
    TagLib::Tag* tag = file.ID3v2Tag(true);
    auto text = [](const QString& s) { return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8); };
    tag->setArtist(text(tags.artist));
    tag->setTitle(text(tags.title));
    tag->setAlbum(text(tags.album));
    tag->setComment(text(tags.comment));
    tag->setYear(tags.year);
    return file.save(TagLib::MPEG::File::ID3v2);
}

} // namespace tarnwick::test
