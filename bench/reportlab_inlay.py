#!/usr/bin/python3
"""The inlay of a catalogue written by ReportLab, the yardstick of bench_pdf.

    /usr/bin/python3 bench/reportlab_inlay.py [--font FILE.ttf] CATALOGUE.db OUTPUT.pdf

Runs the statement the program starts with (every track, sorted by artist) and lays the
track lines out as the program does with its stored defaults: A4 landscape, the inlay
field 7 mm from the left and 10 mm from the top, 240 x 120 mm, four columns of 60 mm,
one line every 2.449 mm (49 lines a column), "Artist - Title" in Liberation Sans at
5 points, embedded as TrueType, and the dotted middle line. So both PDF files hold the
same lines on the same pages (bench_pdf checks that with pdftotext). The lines go as a
ReportLab user sets a column of text: one text object a column (beginText, textLine for
each line at the column's leading, drawText), not one drawString a line.

--font: the lines in another TrueType face (ReportLab draws every character in the one
face it is given): for a catalogue in Japanese, Droid Sans Fallback, as the program
falls back to. The lines stand where they stand in Liberation Sans.

Debian's python3-reportlab; prints the seconds it took for the query and the file.
"""

import os
import sqlite3
import sys
import time

from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT_FILE = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"
FONT_SIZE = 5  # points
PAPER = (297 * mm, 210 * mm)  # A4, landscape
LEFT, TOP = 7 * mm, 10 * mm
COLUMNS, COLUMN_WIDTH = 4, 60 * mm
FIELD_HEIGHT = 120 * mm
PITCH = (2.249 + 0.2) * mm  # the track-line control and its band's gap
LINES_PER_COLUMN = 49
MIDDLE_LINE_X = LEFT + 119 * mm + 0.5 * mm  # the middle of the program's line box


def draw_page(pdf, lines, ascent, font_name):
    """One page: the dotted middle line, then each column as one text object."""
    pdf.setDash(1, 1)
    pdf.setLineWidth(0.2)
    pdf.line(MIDDLE_LINE_X, PAPER[1] - TOP, MIDDLE_LINE_X, PAPER[1] - TOP - FIELD_HEIGHT)
    for column in range(COLUMNS):
        chunk = lines[column * LINES_PER_COLUMN:(column + 1) * LINES_PER_COLUMN]
        if not chunk:
            break
        text = pdf.beginText(LEFT + column * COLUMN_WIDTH, PAPER[1] - TOP - ascent)
        text.setFont(font_name, FONT_SIZE, leading=PITCH)
        for line in chunk:
            text.textLine(line)
        pdf.drawText(text)
    pdf.showPage()


def main():
    arguments = sys.argv[1:]
    font_file = FONT_FILE
    if len(arguments) == 4 and arguments[0] == "--font":
        font_file = arguments[1]
        arguments = arguments[2:]
    if len(arguments) != 2:
        sys.exit(__doc__)
    database, output = arguments
    started = time.perf_counter()
    face = TTFont("LiberationSans", FONT_FILE)
    pdfmetrics.registerFont(face)
    ascent = face.face.ascent / 1000 * FONT_SIZE  # points, as the program's font ascent
    font_name = "LiberationSans"
    if font_file != FONT_FILE:
        pdfmetrics.registerFont(TTFont("TextFace", font_file))
        font_name = "TextFace"

    table = os.path.splitext(os.path.basename(database))[0]  # the catalogue writer names its table so
    connection = sqlite3.connect(database)
    rows = connection.execute('SELECT * FROM "%s" ORDER BY Artist' % table.replace('"', '""'))
    names = [d[0] for d in rows.description]
    artist_at, title_at = names.index("Artist"), names.index("Title")

    pdf = canvas.Canvas(output, pagesize=PAPER, pageCompression=1)
    pdf.setTitle("MP3-CD Tarnwick")
    per_page = COLUMNS * LINES_PER_COLUMN
    page = []
    for row in rows:
        page.append("%s - %s" % (row[artist_at] or "", row[title_at] or ""))
        if len(page) == per_page:
            draw_page(pdf, page, ascent, font_name)
            page = []
    if page:
        draw_page(pdf, page, ascent, font_name)
    pdf.save()
    print("%.3f" % (time.perf_counter() - started))


if __name__ == "__main__":
    main()
