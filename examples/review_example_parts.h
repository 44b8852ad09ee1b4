// The parts of the review tool's example data folder (see review_example.h),
// each made in a file of its own: the survey flown (review_example_survey.cpp),
// the coast map (review_example_map.cpp) and the observers' recordings
// (review_example_audio.cpp); review_example.cpp writes them into the folder.
#pragma once

#include "examples/example_random.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace lumbrith::review::example {

inline const QString COMPUTER = QStringLiteral("PC1");
inline const QString OTHER_COMPUTER = QStringLiteral("PC2");
inline const QString DATABASE_FILE = QStringLiteral("survey.sqlite");
inline const QString MAP_FILE = QStringLiteral("coast.txt");
inline constexpr int SAMPLE_RATE = 8000;
inline constexpr double RECORDING_SECONDS = 1.0;

using ::lumbrith::examples::Random;

struct LatLon {
    double lat = 0, lon = 0;
};

struct GpsRow {
    QDateTime tm;
    double lat = 0, lon = 0;
    QString computer;
};

struct EffortRow {
    QDateTime tm;
    QString status;
    std::optional<QString> subjective;
    QString computer;
};

struct SightingRow {
    QDateTime tm;
    double lat = 0, lon = 0;
    std::optional<QString> LT;
    std::optional<double> dec_angle;
    QString side;
    QString species;
    QString transect_no;
    QString computer;
};

struct Recording {
    QString file_name;
    double frequency = 440;  // Hz of the tone
};

struct Survey {
    std::vector<GpsRow> gps;
    std::vector<EffortRow> effort;
    std::vector<SightingRow> sightings;
    std::vector<Recording> recordings;
};

// The two survey days of PC1 and the few records of PC2, fixed by `seed`.
Survey make_survey(unsigned seed);

// map/coast.txt: the coastlines of both survey areas.
QByteArray map_text();

// A RIFF/WAVE file of 16-bit mono PCM samples.
QByteArray wave_file(const std::vector<qint16>& samples, int rate);

// A voice-band tone over engine noise, faded in and out.
std::vector<qint16> recording_samples(double frequency, Random& random);

}  // namespace lumbrith::review::example
