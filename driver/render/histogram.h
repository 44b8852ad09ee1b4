// The driver's histogram: up to eight histograms of 21 bins stacked on a 640 × 480
// surface in the 16-colour VGA palette, drawn as outlined bars with bin labels,
// as the window shows it; and the same counts as a figure for a report, the
// histogram file the driver writes.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <array>

#include "common/render/figure.h"

namespace lumbrith::driver {

inline constexpr int SURFACE_WIDTH = 640, SURFACE_HEIGHT = 480;

// Colour `index` (0..15) of the standard VGA palette.
QColor vga_colour(int index);

// A new black 640 × 480 surface.
QImage vga_surface();

// HIST4: draws histograms 1..n of hparms[j][i] (j = 1..8, i = 1..21) with bin
// width binw. Text is drawn with its top-left corner at the given position.
using Counts = std::array<std::array<int, 22>, 9>;
void HIST4(QImage& surface, const Counts& hparms, double binw, int n);

// A new surface with the one histogram of `counts` (bins 1..21 at [1..21]):
// the ratios estimate / start value that the driver counts.
QImage single_histogram(const std::array<int, 22>& counts, double binw);

// The surface in the palette's own 16 colours, saved as PNG under a temporary
// name and renamed. False when the file cannot be written, with
// "PATH: cannot be written: REASON" in `error` (may be null).
bool save_png(const QImage& surface, const QString& path, QString* error = nullptr);

// The exported histogram: the counts of `counts` (bins 1..21 at [1..21]) of
// the ratio estimate / start value of the second free parameter as bars of
// binw × 100 % centred on ((K − 11)·binw + 1) × 100 %, the outer bins open
// (bin 1 also holds everything lower, bin 21 everything higher), with a
// title giving the number of samples and axis titles; no histogram name.
figures::Figure ratio_figure(const std::array<int, 22>& counts, double binw);

// The same figure as the window shows it: drawn at the figure's size, as the
// file is, and scaled smoothly to `size` (the figure's shape kept, so one of
// the two sides may come out smaller), so that the window and the file show
// one drawing with one scale.
QImage ratio_figure_view(const std::array<int, 22>& counts, double binw, QSize size);

// The window's size of that view: half the file's pixels in each direction,
// where the figure's texts are about 11 to 14 points high on the screen.
inline constexpr int VIEW_WIDTH = 800, VIEW_HEIGHT = 500;

// Writes ratio_figure() to `path` as a PNG for print (1600 pixels wide, 300
// dots to the inch), whole under a temporary name and renamed. False with
// "PATH: cannot be written: REASON" in `error` (may be null).
bool save_ratio_figure(const std::array<int, 22>& counts, double binw, const QString& path, QString* error = nullptr);

}  // namespace lumbrith::driver
