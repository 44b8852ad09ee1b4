#include "analysis/render/plot_files.h"

#include <QColor>
#include <filesystem>

#include "analysis/render/figures.h"
#include "analysis/render/offset_plot.h"

namespace lumbrith::analysis {

void draw_timeline(PlotCanvas& surface, const std::vector<TimelineMark>& marks) {
    for (const TimelineMark& m : marks) {
        const double y = 20.0 * m.segment + 70;
        switch (m.kind) {
            case TimelineMark::Segment:
                surface.fill_rect(0, y, 600, y + 5, QColor(200, 200, 200));
                break;
            case TimelineMark::Sighting:
                surface.line(m.second, y, m.second, y + 5, QColor(0, 0, 255));
                break;
            case TimelineMark::CircleBack:
                surface.line(m.second, y, m.second, y + 5, QColor(255, 0, 0));
                break;
        }
    }
}

bool make_folder(const std::string& folder, std::string* error) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (!made && std::filesystem::is_directory(folder, made)) return true;
    if (error) *error = folder + ": the folder cannot be made: " + (made ? made.message() : "not a folder");
    return false;
}

bool write_plots(const std::string& folder, const QString& survey, const SurveyTables& tables,
                 const double detection[5], double swim, const std::vector<TimelineMark>& timeline,
                 const AbundanceTable* abundance, const GoodnessOfFit* gof, std::string* error) {
    if (!make_folder(folder, error)) return false;
    const std::vector<std::pair<double, double>> offsets = circle_offsets(tables, swim);
    std::array<int, 61> counts{};
    for (const auto& [d, e] : offsets)
        if (const auto k = offset_bin(d)) ++counts[static_cast<std::size_t>(*k + 30)];
    std::vector<std::pair<figures::Figure, QString>> out = {
        {detection_figure(survey, tables, detection), QStringLiteral("detection")},
        {offsets_figure(survey, offsets), QStringLiteral("offsets")},
        {offset_histogram_figure(survey, counts), QStringLiteral("offset_histogram")}};
    if (!timeline.empty()) out.push_back({timeline_figure(survey, timeline), QStringLiteral("timeline")});
    if (abundance) out.push_back({abundance_figure(survey, *abundance), QStringLiteral("abundance")});
    if (gof && gof->valid && !gof->qq.empty()) out.push_back({qq_figure(survey, *gof), QStringLiteral("qq")});
    const QString dir = QString::fromStdString(folder);
    for (const auto& [figure, stem] : out) {
        QString failure;
        if (!figures::write_figure(figure, dir, stem, &failure)) {
            if (error) *error = failure.toStdString();
            return false;
        }
    }
    return true;
}

PlotWriter plot_writer() {
    return [](const std::string& folder, const PlotInput& in, std::string* error) {
        const DetectionValues& d = in.detection;
        const double detection[5] = {d.esw, d.eswmod, d.haza, d.hazb, d.haza_redu};
        static const std::vector<TimelineMark> none;
        return write_plots(folder, survey_name(in.prefix), *in.tables, detection, in.swim,
                           in.timeline ? *in.timeline : none, in.abundance, in.gof, error);
    };
}

}  // namespace lumbrith::analysis
