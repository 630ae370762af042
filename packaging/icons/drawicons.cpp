// Draws the menu icons of both programs from their window icons into the folder given as
// the first argument, in the layout of the hicolor icon theme:
//   hicolor/<N>x<N>/apps/<id>.png   for N in kSizes
//   hicolor/scalable/apps/<id>.svg
// With a second argument, also writes there a preview sheet of every size, enlarged.
// The icons are committed; run this only to change them (target drawicons).
//
// The pictures are those of viewer/pictures/drawpictures.cpp (the viewer's notebook) and
// editor/pictures.cpp (the editor's open book with a pencil), given here once more as
// shapes on their 32 x 32 grid, so that each size is drawn anew rather than scaled: every
// outline and stripe is snapped to whole pixels, so no size is blurred.

#include <cmath>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>
#include <vector>

namespace {

constexpr int kGrid = 32; // the window icons' size: the design grid
const int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// From this size on, slanted edges are smoothed; below it they stay hard pixels.
constexpr int kSmoothFrom = 48;

// The 16 standard colours the window icons keep to.
const QColor kBlack(0, 0, 0);
const QColor kMaroon(128, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kGray(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kRed(255, 0, 0);
const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kFuchsia(255, 0, 255);
const QColor kAqua(0, 255, 255);
const QColor kWhite(255, 255, 255);

// One shape on the grid, in the window icons' own terms.
struct Shape
{
    enum Kind {
        Outlined, // a polygon through pixel centres, filled, with a one-pixel black outline
        Area,     // a rectangle of whole grid cells, filled, no outline: x, y, width, height
        Line,     // a one-pixel line between two pixel centres, both ends included
        Rings,    // the notebook's spiral: x, top, bottom of the rings' column
    };
    Kind kind;
    std::vector<QPointF> points; // Outlined, Line: the points; Area, Rings: see above
    QColor colour;
    int minSize = 0; // left out of smaller icons, where it would run into its neighbours
};

Shape outlined(std::vector<QPointF> points, QColor fill)
{
    return {Shape::Outlined, std::move(points), fill};
}

// QPainter's drawRect(x, y, w, h) with a pen: outline through the pixels x .. x + w.
Shape box(double x, double y, double w, double h, QColor fill)
{
    return outlined({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, fill);
}

Shape area(double x, double y, double w, double h, QColor fill)
{
    return {Shape::Area, {{x, y}, {w, h}}, fill};
}

Shape line(double x1, double y1, double x2, double y2, QColor colour)
{
    return {Shape::Line, {{x1, y1}, {x2, y2}}, colour};
}

struct Icon
{
    QString id;
    std::vector<Shape> shapes;
};

// The viewer: a red notebook on a spiral with coloured index tabs.
Icon viewerIcon()
{
    Icon icon{QStringLiteral("ru.fonvik.fonvik"), {}};
    const QColor tabs[] = {kYellow, kLime, kAqua, kFuchsia};
    for (int i = 0; i < 4; ++i)
        icon.shapes.push_back(box(24, 5 + i * 6, 6, 4, tabs[i]));
    icon.shapes.push_back(box(7, 3, 19, 27, kWhite));  // the pages' edge
    icon.shapes.push_back(box(5, 1, 19, 27, kRed));    // the cover
    icon.shapes.push_back(area(6, 2, 3, 26, kMaroon)); // the spine
    icon.shapes.push_back(box(12, 7, 9, 5, kYellow));  // the label
    icon.shapes.push_back(line(14, 9, 19, 9, kBlack));
    icon.shapes.push_back({Shape::Rings, {{2, 3}, {0, 28}}, kGray});
    return icon;
}

// The editor: an open directory book with a pencil across it.
Icon editorIcon()
{
    Icon icon{QStringLiteral("ru.fonvik.fonred"), {}};
    icon.shapes.push_back(box(1, 7, 29, 21, kNavy));
    icon.shapes.push_back(outlined({{3, 9}, {15, 8}, {15, 25}, {3, 26}}, kWhite));
    icon.shapes.push_back(outlined({{16, 8}, {28, 9}, {28, 26}, {16, 25}}, kWhite));
    // Lines of entries. The window icon slants every other one by a pixel; here they lie
    // flat, as a slant of a pixel in eight can only be smoothed into a blur when enlarged.
    for (int y = 12; y <= 23; y += 3) {
        const int minSize = y % 2 == 0 ? 0 : 22;
        Shape left = line(5, y, 13, y, kGray), right = line(18, y, 26, y, kGray);
        left.minSize = right.minSize = minSize;
        icon.shapes.push_back(left);
        icon.shapes.push_back(right);
    }
    icon.shapes.push_back(line(5, 11, 10, 11, kBlue));
    icon.shapes.push_back(outlined({{29, 2}, {31, 4}, {20, 15}, {18, 13}}, kYellow));
    icon.shapes.push_back(outlined({{18, 13}, {20, 15}, {16, 17}}, kSilver));
    icon.shapes.push_back(area(29, 3, 1, 1, kRed));     // the eraser
    icon.shapes.push_back(area(17, 16, 1, 1, kMaroon)); // the lead
    return icon;
}

// Grid units to pixels at one size, snapped so that every stroke covers whole pixels.
class Snap
{
public:
    explicit Snap(int size)
        : m_scale(double(size) / kGrid), m_stroke(std::max(1L, std::lround(m_scale)))
    {
    }

    int stroke() const { return int(m_stroke); }
    // A grid cell's edge.
    double edge(double v) const { return double(std::lround(v * m_scale)); }
    // The middle of the stroke that stands for the one-pixel stroke through pixel centre v.
    double centre(double v) const
    {
        return double(std::lround(v * m_scale + m_scale / 2 - double(m_stroke) / 2)) +
               double(m_stroke) / 2;
    }
    QPointF centre(QPointF p) const { return {centre(p.x()), centre(p.y())}; }

private:
    double m_scale;
    long m_stroke;
};

void paintShape(QPainter &p, const Shape &s, const Snap &snap)
{
    const double w = snap.stroke();
    switch (s.kind) {
    case Shape::Outlined: {
        QPolygonF polygon;
        for (const QPointF &pt : s.points)
            polygon << snap.centre(pt);
        p.setPen(QPen(kBlack, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(s.colour);
        p.drawPolygon(polygon);
        break;
    }
    case Shape::Area: {
        const QPointF at = s.points[0], extent = s.points[1];
        const QRectF r(QPointF(snap.edge(at.x()), snap.edge(at.y())),
                       QPointF(snap.edge(at.x() + extent.x()), snap.edge(at.y() + extent.y())));
        // A single grid cell keeps at least a stroke's width, or it would vanish when small.
        p.fillRect(QRectF(r.topLeft(), QSizeF(std::max(r.width(), w), std::max(r.height(), w))),
                   s.colour);
        break;
    }
    case Shape::Line:
        p.setPen(QPen(s.colour, w, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(snap.centre(s.points[0]), snap.centre(s.points[1]));
        break;
    case Shape::Rings: {
        // A black hole, then a grey and a silver stripe, one stroke each; a ring every three
        // strokes from the top down as far as the column reaches.
        const double x = s.points[0].x(), top = s.points[0].y(), bottom = s.points[1].y();
        const double left = snap.edge(x + 1), right = snap.edge(x + 7);
        for (double y = snap.edge(top); y + 2 * w <= snap.edge(bottom); y += 3 * w) {
            p.fillRect(QRectF(left - w, y, w, 2 * w), kBlack);
            p.fillRect(QRectF(left, y, right - left, w), kGray);
            p.fillRect(QRectF(left, y + w, right - left, w), kSilver);
        }
        break;
    }
    }
}

QImage paintIcon(const Icon &icon, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, size >= kSmoothFrom);
    const Snap snap(size);
    for (const Shape &s : icon.shapes)
        if (size >= s.minSize)
            paintShape(p, s, snap);
    return image;
}

QString svgPoint(QPointF p)
{
    return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
}

// The same shapes on the 32-unit grid as a scalable picture.
QString svgIcon(const Icon &icon)
{
    QString out;
    QTextStream s(&out);
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kGrid << "\" height=\"" << kGrid
      << "\" viewBox=\"0 0 " << kGrid << ' ' << kGrid << "\">\n";
    const auto colour = [](const QColor &c) { return c.name(); };
    for (const Shape &shape : icon.shapes) {
        switch (shape.kind) {
        case Shape::Outlined: {
            QStringList points;
            for (const QPointF &pt : shape.points)
                points << svgPoint(pt + QPointF(0.5, 0.5));
            s << "  <polygon points=\"" << points.join(u' ') << "\" fill=\"" << colour(shape.colour)
              << "\" stroke=\"#000000\" stroke-width=\"1\" stroke-linejoin=\"miter\"/>\n";
            break;
        }
        case Shape::Area:
            s << "  <rect x=\"" << shape.points[0].x() << "\" y=\"" << shape.points[0].y()
              << "\" width=\"" << shape.points[1].x() << "\" height=\"" << shape.points[1].y()
              << "\" fill=\"" << colour(shape.colour) << "\"/>\n";
            break;
        case Shape::Line:
            s << "  <line x1=\"" << shape.points[0].x() + 0.5 << "\" y1=\""
              << shape.points[0].y() + 0.5 << "\" x2=\"" << shape.points[1].x() + 0.5 << "\" y2=\""
              << shape.points[1].y() + 0.5 << "\" stroke=\"" << colour(shape.colour)
              << "\" stroke-width=\"1\" stroke-linecap=\"square\"/>\n";
            break;
        case Shape::Rings: {
            const double x = shape.points[0].x(), top = shape.points[0].y(),
                         bottom = shape.points[1].y();
            for (double y = top; y + 2 <= bottom; y += 3) {
                s << "  <rect x=\"" << x << "\" y=\"" << y
                  << "\" width=\"1\" height=\"2\" fill=\"#000000\"/>\n"
                  << "  <rect x=\"" << x + 1 << "\" y=\"" << y
                  << "\" width=\"6\" height=\"1\" fill=\"" << colour(kGray) << "\"/>\n"
                  << "  <rect x=\"" << x + 1 << "\" y=\"" << y + 1
                  << "\" width=\"6\" height=\"1\" fill=\"" << colour(kSilver) << "\"/>\n";
            }
            break;
        }
        }
    }
    s << "</svg>\n";
    return out;
}

bool writeText(const QString &path, const QString &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

// Every size of every icon side by side, each enlarged to 256 pixels without smoothing,
// on a light and on a dark background, to look at.
QImage previewSheet(const std::vector<Icon> &icons)
{
    constexpr int kCell = 264;
    const int columns = int(std::size(kSizes));
    QImage sheet(columns * kCell, int(icons.size()) * 2 * kCell, QImage::Format_ARGB32);
    sheet.fill(QColor(230, 230, 230));
    QPainter p(&sheet);
    for (std::size_t row = 0; row < icons.size(); ++row) {
        for (int col = 0; col < columns; ++col) {
            const QImage img = paintIcon(icons[row], kSizes[col]);
            const int factor = 256 / kSizes[col];
            const QImage big =
                img.scaled(img.size() * factor, Qt::KeepAspectRatio, Qt::FastTransformation);
            for (int dark = 0; dark < 2; ++dark) {
                const QRect cell(col * kCell, (int(row) * 2 + dark) * kCell, kCell, kCell);
                if (dark)
                    p.fillRect(cell, QColor(40, 40, 48));
                p.drawImage(cell.topLeft() + QPoint(4, 4), big);
            }
        }
    }
    return sheet;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2 || argc > 3)
        return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const std::vector<Icon> icons = {viewerIcon(), editorIcon()};
    bool ok = true;
    for (const Icon &icon : icons) {
        for (int size : kSizes) {
            const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
            ok = out.mkpath(folder) && ok;
            ok = paintIcon(icon, size).save(out.filePath(folder + u'/' + icon.id + ".png")) && ok;
        }
        ok = out.mkpath(QStringLiteral("hicolor/scalable/apps")) && ok;
        ok = writeText(out.filePath("hicolor/scalable/apps/" + icon.id + ".svg"), svgIcon(icon)) &&
             ok;
    }
    if (argc == 3)
        ok = previewSheet(icons).save(QString::fromLocal8Bit(argv[2])) && ok;
    return ok ? 0 : 1;
}
