// Quorvel's run control without a window: one click of the main button, in one
// of its three modes, on the panel's values given as plain data. It latches the
// parameter values, imports or simulates, packs the tables, writes user.txt,
// estimates, and returns as data everything the window shows: the texts to
// write back into the panel, the result line, the warnings, the timeline marks
// and what the plots need. The window and the command line both drive it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/core/analysis.h"
#include "analysis/core/estimation.h"
#include "analysis/core/figure_hooks.h"
#include "analysis/core/panel.h"
#include "analysis/core/simulation.h"
#include "analysis/core/state.h"
#include "analysis/core/survey_import.h"

namespace lumbrith::analysis {

// The main button's three modes, with the captions the button shows.
enum class Mode { Import, Estimate, Simulate };
const char* mode_caption(Mode mode);  // "import data", "start estimation", "run simulation"

// The mode that the data field selects: simulation when its text sorts before
// 13 blanks (empty or up to 12 blanks), import otherwise.
Mode mode_for_data(const std::string& data);

// The window's title for a data field's text: "Quorvel — PREFIX" with the
// survey's prefix, or "Quorvel — simulation" when the field selects it.
std::string window_title(const std::string& data);

struct FieldText {
    std::string field;  // control name: "txtESW"
    std::string text;
};

struct RunResult {
    enum class Outcome { Done, Stopped, Cancelled };
    Outcome outcome = Outcome::Done;
    // Why the click stopped (Stopped), or the question the user cancelled.
    std::string message;
    bool bad_field = false;   // stopped on a panel field that is not a number
    std::string bad_control;  // that field's control name: "txtHours"
    bool cancelled = false;   // stopped by cancel(): the window puts its panel back as it was
    bool latched = false;     // the parameter values were latched (the fields' edits are taken)

    std::vector<std::string> notices;   // import warnings: lines after an empty line not read
    std::vector<std::string> warnings;  // for the red warning: IFAIL, estimates on a bound, heights above 1
    std::vector<FieldText> fields;      // panel texts to write back, in order
    Mode next_mode = Mode::Import;

    std::string circle_text;     // lblCircle; empty: unchanged
    std::string sd_text;         // Label6; empty: not shown
    std::string log_likelihood;  // "logL: ..." for picHazard; empty when nothing was estimated
    bool clear_background = false;
    std::vector<TimelineMark> timeline;  // of the last simulated run
    bool tables_changed = false;         // the plots are to be drawn again
    bool hazest_done = false;            // the pre-estimation ran: its box is unchecked
    bool start_driver = false;           // several runs are in user.txt: try_Lumbrith is to start

    bool estimated = false;
    FitResult estimation;  // the estimates, objective, IFAIL and standard deviations
};

class RunControl {
public:
    RunControl();

    WindowState state;
    Packing packing;

    // Asked when a sighting lies on a side marked as not surveyed; empty = Cancel.
    SideQuestion ask;
    // The result so far, at the points where the window repaints (after the
    // latch, and after each run's circling summary). May be empty.
    std::function<void(const RunResult&)> show;
    // Progress of a minimisation: evaluations made and the least objective so
    // far. Reported when the library can report it; may be empty.
    std::function<void(int evaluations, double best_f)> progress;
    // Loads an estimation library (default: EngineLibrary::load).
    std::function<std::shared_ptr<EngineLibrary>(const std::string& name, const std::string& entry, std::string* error)>
        load_library;
    std::string user_file = "user.txt";
    // How an import treats sightings beyond the strip (refused, or left out).
    ImportOptions import_options;

    // One click. A click while a click runs (through `show` or `progress`)
    // returns at once as Stopped with an empty message.
    RunResult click(Mode mode, const PanelValues& panel);
    bool busy() const { return busy_; }
    // Asks the click that runs (from `progress` or `show`, or from window events
    // they process) to stop: the fit in progress stops at its next evaluation
    // (when the library can be cancelled; otherwise at its end), no further fit
    // or run starts, and the click returns Stopped with the message "cancelled",
    // leaving the window state, the packing and user.txt as they were before it.
    // No effect while no click runs.
    void cancel();

    // The line that shows a minimisation's progress: "estimating: N
    // evaluations, best F = X"; during the standard deviations' profile fits
    // "standard deviations: fit k of 12, N evaluations, best F = X", so that
    // the count that starts again with each fit shows how far the work is.
    std::string progress_line(int evaluations, double best_f) const;

    // What the figures of the click that gave `r` show: the survey or the last
    // simulated run with the estimates, or with the latched values before an
    // estimate; `prefix` names the survey.
    PlotInput plot_input(const RunResult& r, const std::string& prefix) const;

    // Scales of the detection functions (surf_good, surf_moderate) from five
    // parameter values; kept as they were when the values give no scale.
    void set_detection_scales(double esw, double eswmod, double haza, double hazb, double haza_redu);

private:
    struct ClickFields;

    // The steps of one click: read every field it needs, latch the parameter
    // values, then per run clear the tables and simulate or import, estimate
    // and write user.txt.
    bool run_click(Mode mode, const PanelValues& panel, RunResult& r);
    bool read_click_fields(Mode mode, const PanelValues& panel, ClickFields& f, RunResult& r) const;
    void latch_parameters(const ClickFields& f, RunResult& r);
    void start_new_run(const ClickFields& f);
    bool simulate_one(const ClickFields& f, int delt, bool abort_multi_leading, RunResult& r);
    ImportStatus import_survey(const PanelValues& panel, RunResult& r);
    bool estimation_stage(const PanelValues& panel, int delt, int runs, RunResult& r);
    std::shared_ptr<EngineLibrary> library(bool covariates, std::string* error);
    bool write_user(RunResult& r);

    std::shared_ptr<EngineLibrary> lumbrith_, tessamyr_, current_;
    Generator random_;
    bool busy_ = false;
    bool cancel_requested_ = false;
    int profile_fit_ = 0;  // the profile fit that runs, 1..PROFILE_FITS; 0 outside the standard deviations
};

}  // namespace lumbrith::analysis
