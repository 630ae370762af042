/*
 * Draws each navigator button picture in code onto a transparent 16-pixel pixmap, and derives the
 * disabled form from it pixel by pixel. glyph fills black rectangles and triangles, or strokes
 * antialiased paths for the tick, the cross and the arrow. disabledGlyph renders glyph's result,
 * thresholds its alpha and repaints it in the two flat colours, so a change to any shape changes
 * both forms.
 */
#include "navigatorglyphs.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace NavigatorGlyphs {
namespace {

void triangle(QPainter &p, QPoint a, QPoint b, QPoint c)
{
    p.drawPolygon(QPolygon({a, b, c}));
}

} // namespace

QPixmap glyph(Kind kind)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // With no pen, filled shapes cover exact pixel cells: drawRect(4, 4, 2, 8) covers columns 4–5
    // and rows 4–11.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    switch (kind) {
    case First:
        p.drawRect(4, 4, 2, 8);
        triangle(p, {11, 3}, {11, 12}, {6, 8});
        break;
    case Prior:
        triangle(p, {10, 3}, {10, 12}, {5, 8});
        break;
    case Next:
        triangle(p, {6, 3}, {6, 12}, {11, 8});
        break;
    case Last:
        triangle(p, {5, 3}, {5, 12}, {10, 8});
        p.drawRect(10, 4, 2, 8);
        break;
    case Insert:
        p.drawRect(7, 3, 2, 10);
        p.drawRect(3, 7, 10, 2);
        break;
    case Delete:
        p.drawRect(3, 7, 10, 2);
        break;
    case Edit:
        triangle(p, {3, 11}, {13, 11}, {8, 4});
        break;
    case Post: {
        p.setRenderHint(QPainter::Antialiasing);
        // Half-pixel path coordinates put the stroke centres on pixel centres, and the miter join
        // keeps the tick's corner pointed.
        QPen pen(Qt::black, 2.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(3.5, 8.5);
        path.lineTo(6.5, 11.5);
        path.lineTo(12.5, 4.5);
        p.drawPath(path);
        break;
    }
    case Cancel: {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x80, 0, 0), 2.2, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
        break;
    }
    case Refresh: {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1.8));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree: the arc starts at 12 o'clock and runs 270°
        // counter-clockwise to 3 o'clock, leaving the upper-right quarter open for the arrowhead.
        p.drawArc(QRectF(3.5, 3.5, 9, 9), 90 * 16, 270 * 16);
        // The pen is switched off and the black brush restored so that the arrowhead is filled
        // like the other triangles.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        triangle(p, {8, 1}, {8, 7}, {12, 4});
        break;
    }
    }
    return pixmap;
}

QPixmap disabledGlyph(Kind kind)
{
    // Half-covered edge pixels of the smoothed shapes count as shape: the disabled form
    // has hard edges, like the rest of the classic look.
    constexpr int kShapeAlpha = 128;
    const QImage shape = glyph(kind).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage out(shape.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    // Coordinates outside the image count as outside the shape, so the up-left test on the first
    // row and column reads nothing past the edge.
    const auto inShape = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < shape.width() && y < shape.height() &&
               qAlpha(shape.pixel(x, y)) >= kShapeAlpha;
    };
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            // Shadow wins over highlight, so white appears only where the up-left neighbour is
            // shape and the pixel itself is not. Example: the Delete bar covers columns 3–12 and
            // rows 7–8, and gets white on row 9 at columns 4–13 plus pixel (13, 8).
            if (inShape(x, y))
                out.setPixel(x, y, kDisabledShadow);
            else if (inShape(x - 1, y - 1))
                out.setPixel(x, y, kDisabledHighlight);
        }
    }
    return QPixmap::fromImage(out);
}

} // namespace NavigatorGlyphs
