// Survey days into a GIS through GDAL/OGR; see gis_export.h.
#include "review/core/gis_export.h"

#include "review/core/day_listing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include <fcntl.h>
#include <unistd.h>

namespace lumbrith::review {

namespace {

// One attribute value; monostate is Null.
using Value = std::variant<std::monostate, QString, int, double, QDate, QDateTime>;

// Collects survey days into three in-memory layers (drawn-track lines, sighting points,
// circle-back points) and writes them to a file through GDAL/OGR. A GeoPackage gets one layer per
// source layer, each in its own transaction; a GeoJSON file gets a single layer whose layer field
// names the source and whose fields are the union of the three lists. write_gis builds the file in
// a scratch folder beside the target, flushes it and renames it over the target. export_days reads
// a range of days for those writes, and run_export drives it from the command line.
struct Field {
    const char* name;
    OGRFieldType type;
};

// Attribute fields of each layer, in order; in the combined GeoJSON layer the first list naming a
// field sets its type, so date is OFTDate from the track list.
constexpr Field TRACK_FIELDS[] = {
    {"date", OFTDate},     {"computer", OFTString},     {"status", OFTString},     {"code", OFTString},
    {"colour", OFTString}, {"start_time", OFTDateTime}, {"end_time", OFTDateTime}, {"km", OFTReal},
};
constexpr Field SIGHTING_FIELDS[] = {
    {"time", OFTDateTime},  {"species", OFTString},  {"pass", OFTString},     {"side", OFTString},
    {"dec_angle", OFTReal}, {"transect", OFTString}, {"computer", OFTString},
};
constexpr Field CIRCLE_BACK_FIELDS[] = {
    {"number", OFTInteger}, {"time", OFTDateTime}, {"date", OFTDate}, {"computer", OFTString}};

// A feature before it is written: its line or point (none when empty) and its
// attributes by field name.
struct Feature {
    // Empty for a sighting without a finite position or a circle-back without a fix; such features
    // are written without geometry.
    std::vector<Fix> points;
    bool line = false;
    // Values whose name the target layer has no field for are skipped when written.
    std::vector<std::pair<const char*, Value>> values;
};

// fields views one of the constant arrays above, so a Layer never owns its field list.
struct Layer {
    const char* name;
    OGRwkbGeometryType geometry;
    std::span<const Field> fields;
    std::vector<Feature> features;
};

// Indices 0, 1 and 2 are fixed by this list and used below to file each feature; days add their
// features in the order given.
std::vector<Layer> layers_of(const std::vector<SurveyDay>& days) {
    std::vector<Layer> layers{{"track", wkbLineString, TRACK_FIELDS, {}},
                              {"sightings", wkbPoint, SIGHTING_FIELDS, {}},
                              {"circle_backs", wkbPoint, CIRCLE_BACK_FIELDS, {}}};
    for (const SurveyDay& d : days) {
        for (std::size_t i = 0; i < d.stretches.size(); ++i) {
            const TrackStretch& s = d.stretches[i];
            std::vector<Fix> track = stretch_track(d.stretches, i);
            // A stretch that draws no line (one point, or all at one place).
            if (std::all_of(track.begin(), track.end(),
                            [&](const Fix& f) { return f.lat == track[0].lat && f.lon == track[0].lon; }))
                continue;
            // An empty track also passes the test above, since all_of holds on nothing, so front()
            // and back() here always have a point.
            const double km = track_km(track);
            const QDateTime start = track.front().tm, end = track.back().tm;
            // Every stretch with a line is exported, on effort or not; status carries its effort1
            // value so the two can be told apart.
            layers[0].features.push_back({std::move(track),
                                          true,
                                          {{"date", d.day},
                                           {"computer", d.computer},
                                           {"status", s.effort1},
                                           {"code", s.code},
                                           {"colour", colour_class(s)},
                                           {"start_time", start},
                                           {"end_time", end},
                                           {"km", km}}});
        }
        for (const Sighting& s : d.sightings) {
            Feature f;
            // A sighting keeps its attributes even without a position; only its point is left out.
            if (std::isfinite(s.lat) && std::isfinite(s.lon)) f.points.push_back(Fix{s.tm, s.lat, s.lon});
            f.values = {{"time", s.tm},
                        {"species", s.species},
                        {"pass", sighting_pass(s.LT)},
                        {"side", sighting_side(s.side)},
                        {"dec_angle", s.dec_angle ? Value(*s.dec_angle) : Value()},
                        {"transect", s.transect_no},
                        {"computer", d.computer}};
            layers[1].features.push_back(std::move(f));
        }
        for (const CircleBackStart& c : d.circle_backs) {
            Feature f;
            if (c.fix) f.points.push_back(*c.fix);
            f.values = {{"number", c.number}, {"time", c.tm}, {"date", d.day}, {"computer", d.computer}};
            layers[2].features.push_back(std::move(f));
        }
    }
    return layers;
}

QString gdal_error() {
    const char* message = CPLGetLastErrorMsg();
    // Falls back to a fixed text when GDAL recorded no message, so a reason is never blank.
    return message && *message ? QString::fromUtf8(message) : QStringLiteral("GDAL gives no reason");
}

void set_value(OGRFeatureH f, int index, const Value& v) {
    // A name the layer has no field for gives -1 and is skipped rather than passed to OGR.
    if (index < 0) return;
    if (const auto* text = std::get_if<QString>(&v)) {
        OGR_F_SetFieldString(f, index, text->toUtf8().constData());
    } else if (const auto* n = std::get_if<int>(&v)) {
        OGR_F_SetFieldInteger(f, index, *n);
    } else if (const auto* x = std::get_if<double>(&v)) {
        OGR_F_SetFieldDouble(f, index, *x);
    } else if (const auto* day = std::get_if<QDate>(&v)) {
        OGR_F_SetFieldDateTime(f, index, day->year(), day->month(), day->day(), 0, 0, 0, 0);
    } else if (const auto* tm = std::get_if<QDateTime>(&v)) {
        const QDate d = tm->date();
        const QTime t = tm->time();
        // Zone flag 0: the logging computer's clock, zone unknown.
        OGR_F_SetFieldDateTime(f, index, d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 0);
    } else {
        OGR_F_SetFieldNull(f, index);
    }
}

OGRGeometryH geometry_of(const Feature& feature) {
    if (feature.points.empty()) return nullptr;
    // The caller owns the geometry; write_features hands it to the feature with
    // SetGeometryDirectly, so it is freed with the feature.
    OGRGeometryH g = OGR_G_CreateGeometry(feature.line ? wkbLineString : wkbPoint);
    // OGR's x is longitude and y latitude, matching the traditional axis order set on the
    // reference system.
    for (const Fix& p : feature.points) OGR_G_AddPoint_2D(g, p.lon, p.lat);
    return g;
}

// An OGR layer of `ds` with `fields` (each created once).
OGRLayerH create_layer(GDALDatasetH ds, const char* name, OGRwkbGeometryType geometry, const std::vector<Field>& fields,
                       OGRSpatialReferenceH srs) {
    OGRLayerH layer = GDALDatasetCreateLayer(ds, name, srs, geometry, nullptr);
    if (!layer) return nullptr;
    for (const Field& field : fields) {
        OGRFieldDefnH defn = OGR_Fld_Create(field.name, field.type);
        // TRUE lets the driver adjust a field it cannot store exactly; any other failure abandons
        // the whole layer.
        const OGRErr made = OGR_L_CreateField(layer, defn, TRUE);
        OGR_Fld_Destroy(defn);
        if (made != OGRERR_NONE) return nullptr;
    }
    return layer;
}

bool write_features(OGRLayerH layer, const Layer& source, const char* layer_field) {
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    for (const Feature& feature : source.features) {
        OGRFeatureH f = OGR_F_Create(defn);
        // Only the combined GeoJSON layer passes layer_field, so each of its features names its
        // source, such as sightings.
        if (layer_field) set_value(f, OGR_FD_GetFieldIndex(defn, layer_field), QString::fromLatin1(source.name));
        for (const auto& [name, value] : feature.values) set_value(f, OGR_FD_GetFieldIndex(defn, name), value);
        if (OGRGeometryH g = geometry_of(feature)) OGR_F_SetGeometryDirectly(f, g);
        const OGRErr made = OGR_L_CreateFeature(layer, f);
        OGR_F_Destroy(f);
        if (made != OGRERR_NONE) return false;
    }
    return true;
}

// Writes the layers into a new file at `path` (which must not exist).
bool write_dataset(const std::vector<Layer>& layers, const QString& path, GisFormat format, QString* why) {
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    // Clearing the last error keeps an old message from being reported as this write's reason.
    CPLErrorReset();
    GDALDriverH driver = GDALGetDriverByName(format == GisFormat::GeoPackage ? "GPKG" : "GeoJSON");
    if (!driver) {
        *why = QStringLiteral("GDAL has no %1 driver").arg(format == GisFormat::GeoPackage ? "GPKG" : "GeoJSON");
        return false;
    }
    // Zero size and GDT_Unknown make a vector-only dataset with no raster bands.
    GDALDatasetH ds = GDALCreate(driver, QFile::encodeName(path).constData(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds) {
        *why = gdal_error();
        return false;
    }
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 4326);
    // Longitude first, as the GIS draws it.
    OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    bool ok = true;
    if (format == GisFormat::GeoPackage) {
        for (const Layer& l : layers) {
            // Each layer commits separately; the loop stops at the first layer that cannot be
            // made, written or committed.
            OGRLayerH layer = create_layer(ds, l.name, l.geometry, {l.fields.begin(), l.fields.end()}, srs);
            ok = layer && OGR_L_StartTransaction(layer) == OGRERR_NONE && write_features(layer, l, nullptr) &&
                 OGR_L_CommitTransaction(layer) == OGRERR_NONE;
            if (!ok) break;
        }
    } else {
        // One layer for all: the layer's name first, then each field once.
        std::vector<Field> fields{{"layer", OFTString}};
        for (const Layer& l : layers)
            for (const Field& f : l.fields)
                if (std::none_of(fields.begin(), fields.end(),
                                 [&](const Field& g) { return std::string_view(g.name) == f.name; }))
                    fields.push_back(f);
        // wkbUnknown lets lines and points share one layer. It holds 16 fields: layer, the track's
        // eight, six new sighting fields, then number.
        OGRLayerH layer = create_layer(ds, "lumbrith_review", wkbUnknown, fields, srs);
        ok = layer != nullptr;
        for (const Layer& l : layers) ok = ok && write_features(layer, l, "layer");
    }
    // The reason is taken before closing, since the reset below clears GDAL's last error.
    if (!ok) *why = gdal_error();
    OSRDestroySpatialReference(srs);
    // Closing writes what the driver still holds (all of a GeoJSON file's
    // end); a failure there shows only as GDAL's last error.
    CPLErrorReset();
    GDALClose(ds);
    // An earlier failure keeps its own reason; the close is checked only when all writing
    // succeeded.
    if (ok && CPLGetLastErrorType() >= CE_Failure) {
        *why = gdal_error();
        ok = false;
    }
    return ok;
}

// Flushes a written file to the disk.
bool sync_file(const QString& path) {
    // Opened read-only just to fsync it; success needs both fsync and close.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

}  // namespace

bool write_gis(const std::vector<SurveyDay>& days, const QString& path, GisFormat format, QString* error) {
    // Every message names the target path; error may be null, leaving only the false return.
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("%1: cannot be written: %2").arg(path, why);
        return false;
    };
    const QFileInfo target(path);
    // An empty file name or a folder as target cannot be renamed over, so it is refused before
    // anything is written.
    if (target.fileName().isEmpty() || target.isDir()) return fail(QStringLiteral("not a file name"));
    // The file is made in a fresh folder beside the target and renamed over
    // it only when whole; the folder goes with whatever is left in it.
    QTemporaryDir scratch(target.absoluteDir().filePath(QStringLiteral(".review-export-XXXXXX")));
    if (!scratch.isValid()) return fail(scratch.errorString());
    // In the target's own folder the final rename stays on one file system, and the fresh folder
    // means this path does not exist yet, as write_dataset needs.
    const QString temporary = scratch.filePath(target.fileName());
    QString why;
    // GDAL's own messages are taken into the one returned here.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const bool written = write_dataset(layers_of(days), temporary, format, &why);
    CPLPopErrorHandler();
    if (!written) return fail(why);
    // Flushing before the rename keeps a crash from leaving an incomplete file under the target's
    // name.
    if (!sync_file(temporary)) return fail(QStringLiteral("the file cannot be flushed to the disk"));
    std::error_code renamed;
    // An existing file at the target is replaced; on any return the scratch folder is removed with
    // whatever is left in it.
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(temporary).toStdString()),
                            std::filesystem::path(QFile::encodeName(target.absoluteFilePath()).toStdString()), renamed);
    if (renamed) return fail(QString::fromStdString(renamed.message()));
    return true;
}

namespace {

struct ExportOptions {
    QDate first, last;
    QString gpkg, geojson;
    QString computer;  // --computer NAME: in place of review.ini's
};

QString parse_export(const QStringList& args, ExportOptions& o) {
    // Every option takes a value, so each is read with the next argument before it is checked:
    // --foo x reports unknown option --foo, and a lone last option reports that it needs a value.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 >= args.size()) return QStringLiteral("%1 needs a value").arg(a);
        const QString v = args[++i];
        if (a == QLatin1String("--export") || a == QLatin1String("--to")) {
            const QDate day = day_from_text(v);
            if (!day.isValid()) return QStringLiteral("%1: \"%2\" is not a day (DD/MM/YYYY)").arg(a, v);
            (a == QLatin1String("--export") ? o.first : o.last) = day;
        } else if (a == QLatin1String("--gpkg")) {
            o.gpkg = v;
        } else if (a == QLatin1String("--geojson")) {
            o.geojson = v;
        } else if (a == QLatin1String("--computer")) {
            o.computer = v;
        } else {
            return QStringLiteral("unknown option %1").arg(a);
        }
    }
    if (!o.first.isValid()) return QStringLiteral("--export needs a day");
    if (o.gpkg.isEmpty() && o.geojson.isEmpty()) return QStringLiteral("--gpkg or --geojson is needed");
    // Without --to the range is the first day alone; --export 05/06/2005 --to 04/06/2005 is
    // refused below.
    if (!o.last.isValid()) o.last = o.first;
    if (o.last < o.first) return QStringLiteral("--to is before the first day");
    return {};
}

}  // namespace

bool export_days(const QString& database, const QString& computer, const QDate& first, const QDate& last,
                 const std::vector<GisOutput>& outputs, QString* error, QStringList* notes) {
    SurveyDb db;
    std::vector<SurveyDay> days;
    QString why;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        SurveyDay survey;
        bool no_fixes = false;
        if (read_survey_day(db, database, day, computer, survey, &why, &no_fixes)) {
            if (notes) *notes << day_notes(survey);
            days.push_back(std::move(survey));
        } else if (first == last || !no_fixes) {
            if (error) *error = why;
            return false;
        }
    }
    if (days.empty()) {
        if (error)
            *error = QStringLiteral("no GPS fixes of %1 from %2 to %3").arg(computer, day_text(first), day_text(last));
        return false;
    }
    // Outputs are written in turn; a failure stops there, and outputs already written stay.
    for (const GisOutput& out : outputs)
        if (!write_gis(days, out.path, out.format, error)) return false;
    return true;
}

QString shown_day_export_path(const QString& data_folder, const QString& computer, const QDate& day) {
    QString name = computer;
    // Anything but ASCII letters, digits, - and _ becomes _, and data_folder is joined without a
    // separator: computer plane pc/1 on 5 June 2005 gives review-plane_pc_1-2005-06-05.gpkg.
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    return data_folder + QStringLiteral("review-%1-%2.gpkg").arg(name, day.toString(QStringLiteral("yyyy-MM-dd")));
}

int run_export(const QStringList& args, const QString& settings_file, std::FILE* err) {
    ExportOptions o;
    if (const QString why = parse_export(args, o); !why.isEmpty()) {
        std::fprintf(err,
                     "review: %s\nusage: review --export DD/MM/YYYY [--to DD/MM/YYYY] [--gpkg OUT.gpkg] "
                     "[--geojson OUT.geojson] [--computer NAME]\n",
                     qPrintable(why));
        return 2;
    }
    ReviewSettings s;
    QString error;
    // A --computer name, when given, takes the place of review.ini's logging computer for this
    // export.
    if (!load_command_settings(settings_file, s, &error, o.computer)) {
        std::fprintf(err, "%s\n", qPrintable(error));
        return 1;
    }
    std::vector<GisOutput> outputs;
    if (!o.gpkg.isEmpty()) outputs.push_back({o.gpkg, GisFormat::GeoPackage});
    if (!o.geojson.isEmpty()) outputs.push_back({o.geojson, GisFormat::GeoJson});
    QStringList notes;
    const bool exported = export_days(settings_database(s), s.txtComputer, o.first, o.last, outputs, &error, &notes);
    for (const QString& note : notes) std::fprintf(err, "review: %s\n", qPrintable(note));
    if (!exported) {
        std::fprintf(err, "review: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

}  // namespace lumbrith::review
