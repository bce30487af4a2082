// Replay of a loaded metafile over a QPainter. The loader has checked every index, so
// this only keeps the drawing state (the device context) and draws.
//
// The current window (origin and extent, possibly negative) is mapped onto the target
// rectangle; the painter's world transform does that mapping, so pens, shapes and
// bitmaps are drawn in the metafile's own logical units. The clipping region is kept
// in device pixels (world transform cleared) as Windows keeps it. Text is the exception: it is
// drawn with the transform reduced to a translation, at a font size worked out in
// device pixels, so that it is hinted like other text and never drawn upside down.
#include "report/pictures/WmfPlayer.h"

#include "report/pictures/WmfMetafile.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QtMath>

#include <cmath>

namespace tarnwick {

using namespace wmf;

namespace {

constexpr int kTaUpdateCp = 0x0001;
constexpr int kTaRight = 0x0002;
constexpr int kTaCenter = 0x0006;
constexpr int kTaBottom = 0x0008;
constexpr int kTaBaseline = 0x0018;
constexpr int kEtoOpaque = 0x0002;
constexpr int kEtoClipped = 0x0004;
constexpr int kMaxClipRects = 2000;

// rect through transform, in whole device pixels (edges rounded to the nearest).
QRegion deviceRect(const QTransform& transform, const QRectF& rect)
{
    const QRectF mapped = transform.mapRect(rect);
    return QRect(QPoint(qRound(mapped.left()), qRound(mapped.top())),
                 QPoint(qRound(mapped.right()) - 1, qRound(mapped.bottom()) - 1));
}

// What Windows keeps in a device context and SaveDC saves.
struct DcState {
    QPointF windowOrg;
    QPointF windowExt;
    int pen = -1; // -1: the default black pen, white brush, system font
    int brush = -1;
    int font = -1;
    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    bool opaque = true;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    int textAlign = 0;
    QPointF position;
    QRegion clip; // in device pixels: rectangles combine fast however many records clip
};

class Replay {
public:
    Replay(const Metafile& metafile, QPainter& painter, const QRectF& target);
    void run();

private:
    void step(const Op& op);
    void applyTransform();
    void applyClip();
    void applyBackground();
    void applyPenAndBrush();
    QBrush currentBrush() const;
    QFont fontFor(const FontDef* def, qreal emDevice, qreal stretch) const;
    void drawText(const TextRun& run);
    void drawArc(const Op& op);
    void drawBitmap(const BitmapDraw& bitmap);

    const Metafile& m_mf;
    QPainter& m_painter;
    QRectF m_target;
    QTransform m_base;
    DcState m_dc;
    QList<DcState> m_saved;
};

Replay::Replay(const Metafile& metafile, QPainter& painter, const QRectF& target)
    : m_mf(metafile), m_painter(painter), m_target(target), m_base(painter.worldTransform())
{
    m_dc.windowOrg = metafile.initialWindow.topLeft();
    m_dc.windowExt = QPointF(metafile.initialWindow.width(), metafile.initialWindow.height());
    m_dc.clip = deviceRect(m_base, target);
    if (painter.hasClipping())
        m_dc.clip &= m_base.map(painter.clipRegion());
}

void Replay::run()
{
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
    applyClip();
    applyBackground();
    for (const Op& op : m_mf.ops)
        step(op);
}

void Replay::applyTransform()
{
    const qreal sx = m_target.width() / m_dc.windowExt.x();
    const qreal sy = m_target.height() / m_dc.windowExt.y();
    const QTransform logical(sx, 0, 0, sy, m_target.left() - m_dc.windowOrg.x() * sx,
                             m_target.top() - m_dc.windowOrg.y() * sy);
    m_painter.setWorldTransform(logical * m_base);
}

void Replay::applyClip()
{
    m_painter.setWorldTransform(QTransform());
    m_painter.setClipRegion(m_dc.clip);
    applyTransform();
}

void Replay::applyBackground()
{
    m_painter.setBackgroundMode(m_dc.opaque ? Qt::OpaqueMode : Qt::TransparentMode);
    m_painter.setBackground(m_dc.bkColor);
}

QBrush Replay::currentBrush() const
{
    if (m_dc.brush < 0)
        return QBrush(Qt::white);
    QBrush brush = m_mf.brushes.at(m_dc.brush);
    if (brush.style() == Qt::TexturePattern) // one bitmap pixel per pixel of the picture at 96 dpi
        brush.setTransform(QTransform::fromScale(m_mf.logicalPerPixel.width(), m_mf.logicalPerPixel.height()));
    return brush;
}

void Replay::applyPenAndBrush()
{
    m_painter.setPen(m_dc.pen < 0 ? QPen(Qt::black, 0) : m_mf.pens.at(m_dc.pen));
    m_painter.setBrush(currentBrush());
}

void Replay::step(const Op& op)
{
    switch (op.type) {
    case OpType::SetWindowOrg: m_dc.windowOrg = op.p1; return applyTransform();
    case OpType::SetWindowExt: m_dc.windowExt = op.p1; return applyTransform();
    case OpType::OffsetWindowOrg: m_dc.windowOrg += op.p1; return applyTransform();
    case OpType::ScaleWindowExt:
        m_dc.windowExt = QPointF(m_dc.windowExt.x() * op.p1.x(), m_dc.windowExt.y() * op.p1.y());
        return applyTransform();
    case OpType::SetBkMode:
        if (op.a == 1 || op.a == 2)
            m_dc.opaque = op.a == 2;
        return applyBackground();
    case OpType::SetBkColor: m_dc.bkColor = op.color; return applyBackground();
    case OpType::SetTextColor: m_dc.textColor = op.color; return;
    case OpType::SetPolyFillMode: m_dc.fillRule = op.a == 2 ? Qt::WindingFill : Qt::OddEvenFill; return;
    case OpType::SetTextAlign: m_dc.textAlign = op.a; return;
    case OpType::SelectPen: m_dc.pen = op.a; return;
    case OpType::SelectBrush: m_dc.brush = op.a; return;
    case OpType::SelectFont: m_dc.font = op.a; return;
    case OpType::SaveDc: m_saved.append(m_dc); return;
    case OpType::RestoreDc:
        m_dc = m_saved.at(m_saved.size() - op.a);
        m_saved.resize(m_saved.size() - op.a);
        applyClip();
        return applyBackground();
    case OpType::MoveTo: m_dc.position = op.p1; return;
    case OpType::IntersectClip:
    case OpType::ExcludeClip: {
        // Scattered holes split a region into ever more rectangles and each further hole
        // costs more; past this many the picture takes no more holes.
        if (op.type == OpType::ExcludeClip && m_dc.clip.rectCount() > kMaxClipRects)
            return;
        const QRegion area = deviceRect(m_painter.worldTransform(), op.rect);
        m_dc.clip = op.type == OpType::IntersectClip ? m_dc.clip.intersected(area) : m_dc.clip.subtracted(area);
        return applyClip();
    }
    default: break;
    }

    applyPenAndBrush();
    switch (op.type) {
    case OpType::LineTo:
        m_painter.drawLine(m_dc.position, op.p1);
        m_dc.position = op.p1;
        break;
    case OpType::Rectangle: m_painter.drawRect(op.rect); break;
    case OpType::RoundRect: m_painter.drawRoundedRect(op.rect, op.p1.x() / 2, op.p1.y() / 2); break;
    case OpType::Ellipse: m_painter.drawEllipse(op.rect); break;
    case OpType::Arc:
    case OpType::Pie:
    case OpType::Chord: drawArc(op); break;
    case OpType::Polygon: m_painter.drawPolygon(m_mf.points.constData() + op.a, op.b, m_dc.fillRule); break;
    case OpType::Polyline: m_painter.drawPolyline(m_mf.points.constData() + op.a, op.b); break;
    case OpType::PolyPolygon: {
        QPainterPath path;
        path.setFillRule(m_dc.fillRule);
        const QPointF* point = m_mf.points.constData() + op.a;
        for (int i = 0; i < op.b; ++i) {
            const int size = m_mf.polygonSizes.at(op.c + i);
            if (size > 0) {
                path.moveTo(point[0]);
                for (int j = 1; j < size; ++j)
                    path.lineTo(point[j]);
                path.closeSubpath();
            }
            point += size;
        }
        m_painter.drawPath(path);
        break;
    }
    case OpType::Text: drawText(m_mf.texts.at(op.a)); break;
    case OpType::Bitmap: drawBitmap(m_mf.bitmaps.at(op.a)); break;
    case OpType::FillRect:
        m_painter.fillRect(op.rect, op.a == FillBlack   ? QBrush(Qt::black)
                                    : op.a == FillWhite ? QBrush(Qt::white)
                                                        : currentBrush());
        break;
    case OpType::SetPixel: m_painter.fillRect(QRectF(op.p1, m_mf.logicalPerPixel), op.color); break;
    default: break;
    }
}

void Replay::drawArc(const Op& op)
{
    const QRectF& r = op.rect;
    const QPointF c = r.center();
    const qreal rx = r.width() / 2, ry = r.height() / 2;
    if (rx <= 0 || ry <= 0)
        return;
    // Qt's arc angles are those of the ellipse's parameter, counter-clockwise from 3 o'clock.
    const auto angle = [&](const QPointF& p) {
        return qRadiansToDegrees(std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx));
    };
    const qreal start = angle(op.p1);
    qreal sweep = angle(op.p2) - start;
    if (sweep <= 0)
        sweep += 360; // the same start and end make a whole ellipse
    QPainterPath path;
    if (op.type == OpType::Pie)
        path.moveTo(c);
    else
        path.arcMoveTo(r, start);
    path.arcTo(r, start, sweep);
    if (op.type == OpType::Arc) {
        m_painter.strokePath(path, m_painter.pen());
        return;
    }
    path.closeSubpath();
    m_painter.drawPath(path);
}

void Replay::drawBitmap(const BitmapDraw& bitmap)
{
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    if (bitmap.op != RasterOp::Copy) {
        // Masks drawn with AND, OR or XOR need raster operations; without them (PDF,
        // printers) drawing the mask as it is would leave black boxes, so leave it out.
        if (!m_painter.paintEngine() || !m_painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
            return;
        mode = bitmap.op == RasterOp::And  ? QPainter::RasterOp_SourceAndDestination
               : bitmap.op == RasterOp::Or ? QPainter::RasterOp_SourceOrDestination
                                           : QPainter::RasterOp_SourceXorDestination;
    }
    m_painter.save();
    m_painter.setCompositionMode(mode);
    m_painter.drawImage(bitmap.target, bitmap.image);
    m_painter.restore();
}

QFont Replay::fontFor(const FontDef* def, qreal emDevice, qreal stretch) const
{
    QFont font;
    if (def) {
        if (!def->face.isEmpty())
            font.setFamily(def->face);
        static const QFont::StyleHint hints[] = {QFont::AnyStyle,  QFont::Serif,   QFont::SansSerif,
                                                 QFont::Monospace, QFont::Cursive, QFont::Decorative};
        const int family = def->pitchAndFamily >> 4;
        if (family < 6)
            font.setStyleHint(hints[family]);
        if (def->weight > 0)
            font.setWeight(QFont::Weight(qBound(1, def->weight, 1000)));
        font.setItalic(def->italic);
        font.setUnderline(def->underline);
        font.setStrikeOut(def->strikeOut);
    }
    const int dpi = m_painter.device() ? m_painter.device()->logicalDpiY() : 96;
    font.setPointSizeF(emDevice * 72.0 / (dpi > 0 ? dpi : 96));
    if (qAbs(stretch - 1) > 0.01)
        font.setStretch(qBound(1, qRound(stretch * 100), 4000));
    return font;
}

void Replay::drawText(const TextRun& run)
{
    const QTransform world = m_painter.worldTransform();
    if (run.options & kEtoOpaque)
        m_painter.fillRect(run.rect, m_dc.bkColor);
    if (run.text.isEmpty())
        return;
    const qreal sx = std::hypot(world.m11(), world.m12()); // device pixels per logical unit
    const qreal sy = std::hypot(world.m21(), world.m22());
    const FontDef* def = m_dc.font >= 0 ? &m_mf.fonts.at(m_dc.font) : nullptr;
    qreal em = def ? qAbs(def->height) : 0;
    if (em == 0)
        em = 13 * m_mf.logicalPerPixel.height(); // about the system font
    if (def && def->height > 0) {                // a cell height: take away the internal leading
        const QFontMetricsF probe(fontFor(def, 100, 1), m_painter.device()); // an em of 100 pixels
        const qreal cell = probe.ascent() + probe.descent();
        if (cell > 0)
            em *= 100 / cell;
    }
    if (em * sy < 0.5)
        return; // smaller than half a pixel
    const QFont font = fontFor(def, em * sy, sx / sy);
    const QFontMetricsF metrics(font, m_painter.device());
    const QPointF origin = (m_dc.textAlign & kTaUpdateCp) ? m_dc.position : run.position;

    QList<qreal> offsets; // device x of each character when the record gives advances
    qreal width = 0;
    if (!run.advances.isEmpty()) {
        for (qreal advance : run.advances) {
            offsets.append(width);
            width += advance * sx;
        }
    } else {
        width = metrics.horizontalAdvance(run.text);
    }
    qreal x = 0;
    if ((m_dc.textAlign & kTaCenter) == kTaCenter)
        x = -width / 2;
    else if (m_dc.textAlign & kTaRight)
        x = -width;
    qreal baseline = metrics.ascent(); // TA_TOP
    if ((m_dc.textAlign & kTaBaseline) == kTaBaseline)
        baseline = 0;
    else if (m_dc.textAlign & kTaBottom)
        baseline = -metrics.descent();

    m_painter.save();
    if (run.options & kEtoClipped)
        m_painter.setClipRect(run.rect, Qt::IntersectClip);
    // Upright whatever the window's direction, turned only by the caller's own rotation
    // and the font's escapement (tenths of a degree, counter-clockwise).
    const QPointF at = world.map(origin);
    QTransform textTransform = QTransform::fromTranslate(at.x(), at.y());
    const qreal turned = qRadiansToDegrees(std::atan2(m_base.m12(), m_base.m11()));
    textTransform.rotate(turned - (def ? def->escapement / 10.0 : 0));
    m_painter.setWorldTransform(textTransform);
    m_painter.setBackgroundMode(Qt::TransparentMode);
    if (m_dc.opaque)
        m_painter.fillRect(QRectF(x, baseline - metrics.ascent(), width, metrics.ascent() + metrics.descent()),
                           m_dc.bkColor);
    m_painter.setFont(font);
    m_painter.setPen(m_dc.textColor);
    if (offsets.isEmpty()) {
        m_painter.drawText(QPointF(x, baseline), run.text);
    } else {
        for (qsizetype i = 0; i < run.text.size(); ++i)
            m_painter.drawText(QPointF(x + offsets.at(i), baseline), QString(run.text.at(i)));
    }
    m_painter.restore();
    if ((m_dc.textAlign & kTaUpdateCp) && sx > 0)
        m_dc.position = origin + QPointF(width / sx, 0);
}

} // namespace

void WmfPlayer::play(QPainter& painter, const QRectF& target) const
{
    if (!m_metafile || target.isEmpty())
        return;
    painter.save();
    Replay(*m_metafile, painter, target).run();
    painter.restore();
}

} // namespace tarnwick
