// JPEG decoding straight through libjpeg(-turbo).
//
// libjpeg reports fatal errors through error_exit, whose default prints and ends the
// process; ours jumps back (longjmp) to the setjmp in readJpeg instead. Nothing with a
// destructor may be alive in the frames a longjmp skips: the decoding steps run in
// decodeBody, which holds only plain data, the QImage belongs to the caller, and
// scratch rows come from libjpeg's own memory pool, freed by jpeg_destroy_decompress.
#include "report/pictures/JpegReader.h"

#include "report/pictures/PictureChecks.h"

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace tarnwick {

namespace {

// A crafted progressive file can hold thousands of tiny scans that take minutes to
// decode; real files have a few dozen at most.
constexpr int kMaxScans = 1000;

struct Session {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errorManager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool created = false;
};

Session* sessionOf(j_common_ptr cinfo)
{
    // errorManager is not the first member, so find the session through client_data.
    return static_cast<Session*>(cinfo->client_data);
}

[[noreturn]] void fail(j_common_ptr cinfo)
{
    Session* session = sessionOf(cinfo);
    (*cinfo->err->format_message)(cinfo, session->message);
    std::longjmp(session->jump, 1);
}

// Warnings that say nothing about damaged pixels; every other warning (a cut-off file,
// bad entropy codes, data in the wrong place) ends the decoding.
bool isHarmless(int code)
{
    return code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC;
}

void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    if (!isHarmless(cinfo->err->msg_code))
        fail(cinfo);
    ++cinfo->err->num_warnings;
}

void onProgress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        Session* session = sessionOf(cinfo);
        std::snprintf(session->message, sizeof session->message, "the file holds more than %d scans", kMaxScans);
        std::longjmp(session->jump, 1);
    }
}

void cmykToRgb(const JSAMPLE* cmyk, QRgb* out, JDIMENSION width, bool inverted)
{
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) { // Adobe writes inverted CMYK; others the plain values
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// The decoding steps; any libjpeg call in here may longjmp back to readJpeg.
bool decodeBody(Session* s, const QByteArray* data, QImage* image, QString* error, int* components)
{
    jpeg_decompress_struct* cinfo = &s->cinfo;
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(data->constData()),
                 static_cast<unsigned long>(data->size()));
    jpeg_read_header(cinfo, TRUE);
    if (!pictures::checkDimensions(cinfo->image_width, cinfo->image_height, error))
        return false;

    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    *components = cmyk ? 0 : (cinfo->jpeg_color_space == JCS_GRAYSCALE ? 1 : 3);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX; // the byte order of QImage::Format_RGB32
#else
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_XRGB;
#endif
    jpeg_start_decompress(cinfo);

    const JDIMENSION width = cinfo->output_width;
    *image = QImage(int(width), int(cinfo->output_height), QImage::Format_RGB32);
    if (image->isNull()) {
        *error = QStringLiteral("not enough memory for %1 x %2 pixels").arg(width).arg(cinfo->output_height);
        return false;
    }
    JSAMPARRAY scratch = nullptr;
    if (cmyk)
        scratch = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, width * 4, 1);
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION y = cinfo->output_scanline;
        if (cmyk) {
            jpeg_read_scanlines(cinfo, scratch, 1);
            cmykToRgb(scratch[0], reinterpret_cast<QRgb*>(image->scanLine(int(y))), width, cinfo->saw_Adobe_marker);
        } else {
            JSAMPROW rows[4];
            const JDIMENSION count = qMin<JDIMENSION>(4, cinfo->output_height - y);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = image->scanLine(int(y + i));
            jpeg_read_scanlines(cinfo, rows, count);
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

bool decode(Session* s, const QByteArray* data, QImage* image, QString* error, int* components)
{
    s->cinfo.err = jpeg_std_error(&s->errorManager);
    s->errorManager.error_exit = fail;
    s->errorManager.emit_message = onMessage;
    s->message[0] = '\0';
    if (setjmp(s->jump)) {
        *error = QString::fromLatin1(s->message);
        return false;
    }
    s->cinfo.client_data = s; // kept by jpeg_create_decompress, needed if it fails
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    s->progress.progress_monitor = onProgress;
    s->cinfo.progress = &s->progress;
    return decodeBody(s, data, image, error, components);
}

} // namespace

bool readJpeg(const QByteArray& data, QImage* image, QString* error, int* components)
{
    Session session;
    QImage decoded;
    QString reason;
    int kind = 0;
    const bool ok = decode(&session, &data, &decoded, &reason, &kind);
    if (session.created)
        jpeg_destroy_decompress(&session.cinfo);
    if (!ok) {
        *error = reason.isEmpty() ? QStringLiteral("the JPEG data cannot be decoded") : reason;
        return false;
    }
    *image = decoded;
    if (components)
        *components = kind;
    return true;
}

} // namespace tarnwick
