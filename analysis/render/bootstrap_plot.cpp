#include "analysis/render/bootstrap_plot.h"

#include <QDir>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "common/render/png_file.h"

namespace lumbrith::analysis {

namespace {

constexpr int BINS = 30;

// The axis range: the replicates and the estimate, widened when all are equal.
std::pair<double, double> axis(const std::vector<double>& esw, double estimate) {
    double a = estimate, b = estimate;
    for (double v : esw) a = std::min(a, v), b = std::max(b, v);
    if (!(b > a)) a -= 0.5, b += 0.5;
    return {a, b};
}

}  // namespace

int histogram_x(double v, double low, double high) {
    return HISTOGRAM_LEFT +
           static_cast<int>(std::lround((v - low) / (high - low) * (HISTOGRAM_RIGHT - HISTOGRAM_LEFT)));
}

QImage draw_bootstrap_histogram(const std::vector<double>& esw, double estimate, double low, double high) {
    QImage image(HISTOGRAM_WIDTH, HISTOGRAM_HEIGHT, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const auto [a, b] = axis(esw, estimate);
    std::vector<int> counts(BINS, 0);
    for (double v : esw)
        ++counts[static_cast<std::size_t>(std::min(BINS - 1, static_cast<int>((v - a) / (b - a) * BINS)))];
    const int most = std::max(1, *std::max_element(counts.begin(), counts.end()));
    const double bin_width = static_cast<double>(HISTOGRAM_RIGHT - HISTOGRAM_LEFT) / BINS;
    p.setPen(Qt::black);
    p.setBrush(QColor(192, 192, 192));
    for (int i = 0; i < BINS; ++i) {
        const int h = counts[static_cast<std::size_t>(i)] * (HISTOGRAM_BOTTOM - HISTOGRAM_TOP) / most;
        if (h > 0) p.drawRect(QRectF(HISTOGRAM_LEFT + i * bin_width, HISTOGRAM_BOTTOM - h, bin_width, h));
    }
    p.drawLine(HISTOGRAM_LEFT, HISTOGRAM_BOTTOM, HISTOGRAM_RIGHT, HISTOGRAM_BOTTOM);
    const auto mark = [&](double v, const QColor& colour) {
        if (!std::isfinite(v)) return;
        p.setPen(QPen(colour, 2));
        const int x = histogram_x(v, a, b);
        p.drawLine(x, HISTOGRAM_TOP - 10, x, HISTOGRAM_BOTTOM);
    };
    mark(low, Qt::blue);
    mark(high, Qt::blue);
    mark(estimate, Qt::red);
    p.setPen(Qt::black);
    // Four significant digits: the full values are in the table and the CSV.
    const auto shown = [](double v) { return QString::number(v, 'g', 4); };
    p.drawText(HISTOGRAM_LEFT, HISTOGRAM_BOTTOM + 20, shown(a));
    p.drawText(QRect(HISTOGRAM_RIGHT - 150, HISTOGRAM_BOTTOM + 8, 150, 20), Qt::AlignRight, shown(b));
    p.drawText(HISTOGRAM_LEFT, 20,
               QStringLiteral("ESW of %1 replicates: estimate %2 (red), 95 % interval %3 to %4 (blue)")
                   .arg(esw.size())
                   .arg(shown(estimate), shown(low), shown(high)));
    return image;
}

bool write_bootstrap_histogram(const std::string& folder, const std::vector<double>& esw, double estimate, double low,
                               double high, std::string* error) {
    const QDir dir(QString::fromStdString(folder));
    if (!QDir().mkpath(dir.path())) {
        if (error) *error = folder + ": the folder cannot be made";
        return false;
    }
    const QString path = dir.filePath(QStringLiteral("bootstrap_esw.png"));
    QString why;
    if (!files::save_png(draw_bootstrap_histogram(esw, estimate, low, high), path, &why)) {
        if (error) *error = why.toStdString();
        return false;
    }
    return true;
}

}  // namespace lumbrith::analysis
