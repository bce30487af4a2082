#!/usr/bin/python3
"""tarnwick-scan's work written with mutagen, the yardstick of bench_scan.

    /usr/bin/python3 bench/mutagen_scan.py VOLUME FOLDER CATALOGUE.db

Finds the MP3 files under FOLDER (".mp3" in any case, sorted by their path relative to
FOLDER), reads each one's MPEG audio properties and ID3 tags with mutagen, and writes the
rows that `tarnwick-scan --volume VOLUME FOLDER CATALOGUE.db` writes: the table named after
the catalogue file, the fields Volume .. ID3Comment, disk "1", Artist and Title from the
tags or else from the file name ("Artist - Title.mp3"), the rows of that volume and disk
replaced in one transaction. A file mutagen cannot read is left out, as the scanner leaves
it out.

Debian's python3-mutagen.
"""

import os
import sqlite3
import sys

from mutagen.mp3 import MP3, HeaderNotFoundError

FIELDS = ["Volume", "Disk", "Artist", "Title", "FileName", "Filesize", "Duration", "Bitrate",
          "Frequency", "Layer", "ID3Artist", "ID3Title", "ID3Album", "ID3Year", "ID3Comment"]


def mp3_files(folder):
    found = []
    for root, _dirs, files in os.walk(folder):
        for name in files:
            if name.lower().endswith(".mp3"):
                found.append(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    return sorted(found)


def tag_text(tags, frame):
    if tags is None or frame not in tags:
        return None
    text = str(tags[frame].text[0]).strip() if tags[frame].text else ""
    return text or None


def comment(tags):
    if tags is None:
        return None
    for frame in tags.getall("COMM"):
        text = str(frame.text[0]).strip() if frame.text else ""
        return text or None
    return None


def year(tags):
    if tags is None or "TDRC" not in tags or not tags["TDRC"].text:
        return None
    value = tags["TDRC"].text[0].year
    return str(value) if value and value > 0 else None


def name_parts(relative):
    stem = os.path.basename(relative)
    dot = stem.rfind(".")
    if dot > 0:
        stem = stem[:dot]
    dash = stem.find(" - ")
    if dash < 0:
        return None, stem.strip()
    artist = stem[:dash].strip()
    return artist or None, stem[dash + 3:].strip()


def duration(seconds):
    whole = int(seconds + 0.5)
    return "%d:%02d" % (whole // 60, whole % 60)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    volume, folder, database = sys.argv[1], sys.argv[2], sys.argv[3]
    rows = []
    for relative in mp3_files(folder):
        path = os.path.join(folder, relative)
        try:
            audio = MP3(path)
        except (HeaderNotFoundError, OSError):
            continue
        tags = audio.tags
        id3_artist, id3_title = tag_text(tags, "TPE1"), tag_text(tags, "TIT2")
        name_artist, name_title = name_parts(relative)
        rows.append((volume, "1",
                     id3_artist if id3_artist is not None else name_artist,
                     id3_title if id3_title is not None else name_title,
                     relative, os.path.getsize(path), duration(audio.info.length),
                     str(audio.info.bitrate // 1000), str(audio.info.sample_rate), str(audio.info.layer),
                     id3_artist, id3_title, tag_text(tags, "TALB"), year(tags), comment(tags)))

    table = '"%s"' % os.path.splitext(os.path.basename(database))[0].replace('"', '""')
    columns = ", ".join('"%s" %s' % (f, "INTEGER" if f == "Filesize" else "TEXT") for f in FIELDS)
    connection = sqlite3.connect(database)
    with connection:
        connection.execute("CREATE TABLE IF NOT EXISTS %s (%s)" % (table, columns))
        connection.execute("DELETE FROM %s WHERE Volume = ? AND Disk = ?" % table, (volume, "1"))
        connection.executemany("INSERT INTO %s (%s) VALUES (%s)"
                               % (table, ", ".join('"%s"' % f for f in FIELDS), ", ".join("?" * len(FIELDS))),
                               rows)
    connection.close()
    print("%d tracks" % len(rows))


if __name__ == "__main__":
    main()
