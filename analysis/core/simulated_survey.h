// A simulated run written as the survey files an aircraft would have brought
// home from it: PREFIX.leg and PREFIX.sig, which the import reads back into
// the run's circles, sightings and effort. The run flies 50 m/s (one twentieth
// of a kilometre per second) from 06:00:00 on; times are whole seconds,
// distances and offsets whole metres and swimming directions whole degrees, as
// recorded surveys hold them.
#pragma once

#include <string>

#include "analysis/core/state.h"

namespace lumbrith::analysis {

struct SurveyTexts {
    std::string legs, sightings;  // the texts of PREFIX.leg and PREFIX.sig
};

// The files of the last run in `state` (after assemble_circles):
// - circle-back leg g for circle g: the 3 km straight centred on the sighting
//   that started it, its condition code, the time between the passes as the
//   distance flown between them at 50 m/s, and the cross-track offset between
//   the passes (leading less trailing) as a one-bin histogram;
// - the circle's leading sightings as 'L' lines and its trailing sightings as
//   'T' lines (a leading sighting within 1.5 km of two circle starts is written
//   under both legs, as each leg holds its own sightings; trailing sightings
//   carry no direction, -1);
// - the effort legs of each condition as single legs of at most 10 hours,
//   good from 06:00:00 on and moderate from where the run turns moderate
//   (two thirds of the way), with the effort lengths of the run to the metre;
// - the leading sightings outside every circle as 'S' lines on the single leg
//   of their condition flown at or before their time.
// False (with a message) when the run has no circle-back (the import needs
// one), or when a condition has single sightings but no effort left for a leg
// (circle-backs covering the whole track).
bool simulated_survey_texts(const WindowState& state, SurveyTexts& out, std::string* error);

}  // namespace lumbrith::analysis
