#pragma once
// MP3 files made for tests and benchmarks: silent MPEG-1 Layer III frames (a header and
// a zeroed payload), tagged with TagLib. Neither lame nor sox is needed.
#include <QString>

namespace tarnwick::test {

struct Mp3Tags {
    QString artist, title, album, comment;
    unsigned year = 0;
};

// Writes frames silent MPEG-1 Layer III frames without padding at bitrate kbit/s and
// sampleRate Hz (44100, 48000 or 32000), then the tags that are set (as ID3v2).
// Creates the file's folder when missing.
bool writeMp3(const QString& path, int frames, int bitrate, int sampleRate, bool mono, const Mp3Tags& tags = {});

} // namespace tarnwick::test
