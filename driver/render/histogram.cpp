/*
 * Draws the histogram of estimate / start ratios in two ways. HIST4 paints up to eight stacked bar
 * panels onto a black 16-colour surface with unantialiased lines and text, and save_png stores
 * that as an indexed PNG in the same palette. ratio_figure instead describes the 21 counts as a
 * figures::Figure, which ratio_figure_view renders at a given size and save_ratio_figure encodes
 * and writes atomically. Counts use slots 1..21; slot 0 is unused.
 */
#include "driver/render/histogram.h"

#include "common/render/png_file.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QVector>
#include <algorithm>
#include <cmath>

namespace lumbrith::driver {

QColor vga_colour(int index) {
    static const QRgb palette[16] = {qRgb(0, 0, 0),     qRgb(0, 0, 170),    qRgb(0, 170, 0),    qRgb(0, 170, 170),
                                     qRgb(170, 0, 0),   qRgb(170, 0, 170),  qRgb(170, 85, 0),   qRgb(170, 170, 170),
                                     qRgb(85, 85, 85),  qRgb(85, 85, 255),  qRgb(85, 255, 85),  qRgb(85, 255, 255),
                                     qRgb(255, 85, 85), qRgb(255, 85, 255), qRgb(255, 255, 85), qRgb(255, 255, 255)};
    // Out-of-range indexes are clamped: −1 gives black and 20 gives white.
    return QColor(palette[std::clamp(index, 0, 15)]);
}

QImage vga_surface() {
    QImage image(SURFACE_WIDTH, SURFACE_HEIGHT, QImage::Format_RGB32);
    image.fill(vga_colour(0));
    return image;
}

namespace {

// Text in one of the palette's colours, without antialiasing so that every
// pixel keeps a palette colour; `size` is the size factor of the text attributes.
void text_at(QPainter& p, int x, int y, const QString& text, int colour, double size) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    // Pixel size is 12.5 × size rounded: 0.8 gives 10 px and 1.3 gives 16 px.
    font.setPixelSize(static_cast<int>(std::lround(12.5 * size)));
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(vga_colour(colour));
    // Adding the ascent makes y the top of the text rather than its baseline.
    p.drawText(x, y + QFontMetrics(font).ascent(), text);
}

void line(QPainter& p, int x1, int y1, int x2, int y2, int colour) {
    p.setPen(QPen(vga_colour(colour), 1));
    p.drawLine(x1, y1, x2, y2);
}

}  // namespace

void HIST4(QImage& surface, const Counts& hparms, double binw, int n) {
    QPainter p(&surface);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    const QString names[9] = {QString(), QStringLiteral("g(0)L"), QStringLiteral("g(0)T")};
    // Panels stack downwards, each 400 / n pixels tall, with n clamped to 1..8.
    n = std::clamp(n, 1, 8);
    for (int j = 1; j <= n; ++j) {
        int maxh = 0;
        for (int i = 1; i <= 21; ++i) maxh = std::max(maxh, hparms[j][i]);
        double rat = 0;  // pixels per count; bars stay flat when every count is 0
        // Scaled so the tallest bar is 400 / n − 20 pixels high; with n = 1 and a top count of 38,
        // each count is 10 px.
        if (maxh > 0) rat = (400.0 / n - 20) / maxh;
        const int iy1 = static_cast<int>(j * 400.0 / n + 20);
        int ix2 = 0;
        for (int i = 1; i <= 21; ++i) {
            // 21 bars of 23 px from x = 5, so the last one ends at x = 488.
            const int ix1 = (i - 1) * 23 + 5;
            ix2 = i * 23 + 5;
            const int iy2 = static_cast<int>(iy1 - hparms[j][i] * rat);
            if (i < 21) {
                // Each inner boundary is labelled with the deviation in percent. With binw 0.1, i
                // = 10 gives round(95) − 100 = −5, and i = 1 gives −95.
                const int label = static_cast<int>(std::floor(((i - 10.5) * binw + 1) * 100 + 0.5)) - 100;
                line(p, ix2, iy1, ix2, iy1 + 5, 2);
                text_at(p, ix2 - 10, iy1 + 15, QStringLiteral("%1 ").arg(label, 3), 2, 0.8);
            }
            line(p, ix1, iy1, ix1, iy2, 3);
            line(p, ix1, iy2, ix2, iy2, 3);
            line(p, ix2, iy2, ix2, iy1, 3);
        }
        line(p, 5, iy1, ix2, iy1, 3);
        // Only panels 1 and 2 have names; the others get blanks.
        text_at(p, ix2 + 5, iy1, names[j].leftJustified(20, QLatin1Char(' ')), 5, 1.3);
        // The percent sign sits after the last boundary label.
        text_at(p, ix2 - 10, iy1 + 15, QStringLiteral("%"), 2, 0.8);
    }
}

QImage single_histogram(const std::array<int, 22>& counts, double binw) {
    Counts hparms{};
    hparms[1] = counts;
    QImage surface = vga_surface();
    HIST4(surface, hparms, binw, 1);
    return surface;
}

bool save_png(const QImage& surface, const QString& path, QString* error) {
    QVector<QRgb> table;
    for (int k = 0; k < 16; ++k) table.push_back(vga_colour(k).rgb());
    // Colours are mapped onto the same 16-entry table with thresholding and no dithering, so the
    // indexed PNG keeps the drawn palette colours.
    return files::save_png(
        surface.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither), path, error);
}

figures::Figure ratio_figure(const std::array<int, 22>& counts, double binw) {
    int samples = 0;
    // The title counts the samples in bins 1..21.
    for (int i = 1; i <= 21; ++i) samples += counts[static_cast<std::size_t>(i)];
    figures::Figure f;
    f.title =
        QStringLiteral("try_Lumbrith: estimate / true value of the second free parameter, %1 samples").arg(samples);
    f.x.title = QStringLiteral("estimate / true value (%), outer bins open-ended");
    f.y.title = QStringLiteral("samples");
    f.y.to = 1;
    f.y.whole = true;
    std::vector<double> heights;
    for (int i = 1; i <= 21; ++i) heights.push_back(counts[static_cast<std::size_t>(i)]);
    // Bin K runs from ((K - 11.5) binw + 1) x 100 % to ((K - 10.5) binw + 1) x 100 %.
    f.series.push_back(figures::histogram_series(QStringLiteral("samples"), (1 - 10.5 * binw) * 100, binw * 100,
                                                 heights, vga_colour(3)));
    return f;
}

QImage ratio_figure_view(const std::array<int, 22>& counts, double binw, QSize size) {
    // The aspect ratio is kept, so the image may fall short of `size` in one direction.
    return figures::figure_image(ratio_figure(counts, binw))
        .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool save_ratio_figure(const std::array<int, 22>& counts, double binw, const QString& path, QString* error) {
    const QByteArray png = figures::figure_png(ratio_figure(counts, binw));
    std::string failure;
    // An empty PNG means encoding failed, and no write is attempted then.
    if (!png.isEmpty() && files::write_atomically(path.toStdString(),
                                                  std::string_view(png.constData(), std::size_t(png.size())), &failure))
        return true;
    if (error)
        *error = png.isEmpty() ? path + QStringLiteral(": cannot be written: the drawing cannot be encoded as PNG")
                               : QString::fromStdString(failure);
    return false;
}

}  // namespace lumbrith::driver
