// The headless plot of one survey day, for cruise reports and scripts:
//
//   review --plot-day DD/MM/YYYY --png OUT.png [--from HH:MM:SS --to HH:MM:SS]
//          [--circle-back N]
//
// It takes the settings (data folder, database, map file, logging computer)
// from review.ini in the current folder and runs the window's plot run on an
// image of the plot's size: the day's first plot prepares the day as the
// window does (circle-back list, missing condition codes filled in, window
// narrowed to the day's effort). With --from/--to, or --circle-back N (the
// eight minutes around the day's circle-back N), that window is plotted next,
// as the window plots it after the first plot. Porpoise sightings only, the
// map drawn when review.ini names one, zoom 1.
//
// The drawing (track, legend at its place on the plot, map, sightings) is
// written to OUT.png. The messages the window would show go to standard
// error, one line each; those of the preparing first plot only when it ends
// early. Exit status: 0 when the plot was drawn, 1 when the run could not
// plot (or review.ini is missing, or the settings, the day or the PNG file
// were unusable), 2 for a wrong command line. No widget is created.
#pragma once

#include "review/render/track_drawing.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace lumbrith::review {

// The plot's size in pixels, as in the window.
inline constexpr int PLOT_WIDTH = 1000;
inline constexpr int PLOT_HEIGHT = 650;
// The legend lies at LEGEND_LEFT, LEGEND_TOP on the plot; its size at the
// plot's scale is legend_size (track_drawing.h: LEGEND_WIDTH × LEGEND_HEIGHT
// at this size).

// Runs the command on `args` (the words after "--plot-day"'s program name,
// starting with "--plot-day"), with review.ini at `settings_file`; messages go
// to `err`. Needs a QGuiApplication.
int run_plot_day(const QStringList& args, const QString& settings_file, std::FILE* err);

}  // namespace lumbrith::review
