// Quorvel's figures for a report (--plots): the detection functions over the
// perpendicular distances, the circle-back offsets and their histogram, the
// timeline of a simulated run, the bootstrap's replicates per parameter and
// the abundance by stratum with its intervals. Each is a figure of
// common/render/figure.h, titled with the survey's name, its axes numbered
// and titled with units; the windows keep their own drawing.
#pragma once

#include <QString>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "analysis/core/abundance.h"
#include "analysis/core/gof.h"
#include "analysis/core/simulation.h"
#include "analysis/core/state.h"
#include "common/render/figure.h"
#include "engine/parameters.h"

namespace lumbrith::analysis {

// The name a figure's title gives the survey: the base name of the import
// prefix ("data/north.leg" and "data/north" both name "north"), or
// "simulation" for a simulated survey (an empty prefix).
QString survey_name(const std::string& prefix);

// The hazard-rate detection functions of both conditions (each scaled to
// integrate to its strip width, as in the window) with histograms of the
// leading-pass perpendicular distances on the same scale. Without valid
// curves only the histograms are shown.
figures::Figure detection_figure(const QString& survey, const SurveyTables& tables, const double detection[5]);

// Every pair of a trailing-pass and a leading-pass sighting of a leg, the
// leading one moved by the swimming speed (see offset_plot.h), in metres.
figures::Figure offsets_figure(const QString& survey, const std::vector<std::pair<double, double>>& offsets_km);

// The histogram of the along-track offsets within 1.5 km, bins of 50 m
// (counts by bin k = -30..30 at index k + 30, as OffsetCounts holds them).
figures::Figure offset_histogram_figure(const QString& survey, const std::array<int, 61>& counts);

// The segments of a simulated run with its leading-pass sightings and the
// starts of its circle-backs, by second within the 10-minute segment.
figures::Figure timeline_figure(const QString& survey, const std::vector<TimelineMark>& marks);

// The replicates of one bootstrapped parameter, 30 bins over their range and
// the estimate, with the estimate and the 95 % percentile interval.
figures::Figure bootstrap_figure(const QString& survey, Parameter parameter, const std::vector<double>& replicates,
                                 double estimate, double low, double high);

// The file stem of a parameter's bootstrap figure: "bootstrap_esw", ...
QString bootstrap_stem(Parameter parameter);

// The abundance of each stratum and of the total, with the 95 % interval
// where it could be formed.
figures::Figure abundance_figure(const QString& survey, const AbundanceTable& table);

// The Q–Q plot of the goodness of fit: each tested sighting's fitted
// distribution function u_(i) against the empirical one (i - 0.5)/n, with the
// line of a perfect fit.
figures::Figure qq_figure(const QString& survey, const GoodnessOfFit& gof);

}  // namespace lumbrith::analysis
