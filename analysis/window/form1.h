// Quorvel's window: the parameter panel, the main button, the three drawing
// surfaces and the result labels. A click copies the controls into the run
// control's plain panel values and copies its result back out (panel texts,
// result line, warnings, messages, timeline, plots); the window keeps only the
// mode that its data field and the last click selected.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "analysis/core/run_control.h"
#include "analysis/render/offset_plot.h"
#include "analysis/render/plot_files.h"
#include "common/window/dialogs.h"
#include "common/window/drawing_surface.h"

namespace lumbrith::analysis {

using widgets::Dialogs;
using widgets::DrawingSurface;

// A vertical scroll bar whose top end is its maximum: the up arrow, the Up key,
// the wheel turned up and a click into the trough above the handle all raise
// the value. Inside, the bar runs from -maximum at the top to -minimum at the
// bottom, which gives the toolkit's arrows and trough that direction; its keys
// and wheel are inverted to match. value(), setValue(), minimum() and maximum()
// give the panel's value (the toolkit's valueChanged carries the inside value).
class RaisingScrollBar : public QScrollBar {
public:
    RaisingScrollBar(int bottom, int top, QWidget* parent);
    int value() const { return -QScrollBar::value(); }
    void setValue(int v) { QScrollBar::setValue(-v); }
    int minimum() const { return -QScrollBar::maximum(); }
    int maximum() const { return -QScrollBar::minimum(); }
};

class Form1 : public QWidget {
    RunControl core_;  // first, so that the references to its state below are bound to a built object

public:
    explicit Form1(Dialogs* dialogs = nullptr, QWidget* parent = nullptr);

    // Controls, by their names.
    QLineEdit *txtData, *txtCovariates, *txtHours, *txtEmpty, *txtDead, *txtLxte, *txtTxte, *txtRepeat;
    QLineEdit *txtESW, *txtESWmod, *txtHaza, *txtHazb, *txtHaza_redu, *txtDsd, *txtSwim, *txtDelay, *txtAlert;
    RaisingScrollBar *vscESW, *vscESWmod, *vscDsd, *vscSwim, *vscDelay, *vscAlert;
    QCheckBox *chkESW, *chkESWmod, *chkDsd, *chkSwim, *chkDelay, *chkAlert, *chkHaza, *chkHazb, *chkHaza_redu;
    QCheckBox *chkHazest, *chkEstimate, *chkCovariance, *chkAbort, *chkAccum;
    QCheckBox* chkTruncate;  // leave out sightings beyond the strip at the import (--truncate)
    QPushButton* Command1;
    QLabel *lblN_good, *lblN_mod, *lblCircle, *Label6, *Label8, *Label9;
    QLabel* lblWarning;  // a failed fit or standard deviations that cannot be formed
    QLineEdit* txtSeed;  // simulation seed; empty: a new random stream in every run
    DrawingSurface *picGamma, *picHazard, *picCircle;
    DrawingSurface* background;  // the window's own background (the simulation's timeline)

    bool start_driver = true;  // start try_Lumbrith after a click with several runs

    // The run control behind the main button, and its state.
    RunControl& core() { return core_; }
    WindowState& state;
    Packing& packing;

    // The last estimation of the window (for the command line and for tests).
    std::optional<FitResult> last;

    // The main button's click (also what tests call).
    void Command1_Click();
    Mode mode() const { return mode_; }

    // The panel's controls as plain values.
    PanelValues panel_values() const;

    // Ctrl+R: the report of the estimation on screen, written whole into the
    // folder PREFIX_report beside the survey files and opened in the user's
    // browser. `plots` draws its figures, those of --plots (none when empty);
    // `open_url` opens the page (tests replace it). False with `error` when
    // there is no estimation yet or the folder cannot be written.
    PlotWriter plots = plot_writer();
    std::function<void(const QUrl&)> open_url;
    bool write_report(std::string* folder, std::string* error);

private:
    // The controls in the order the window creates them: background,
    // simulation settings, survey files and runs, drawing surfaces, then the
    // parameter panel.
    void build_controls();
    void build_simulation_settings(const QFont& bold);
    void build_run_controls();
    void build_surfaces(const QFont& bold);
    void build_parameter_panel();
    void connect_handlers();
    void txtData_Change();
    void txtCovariates_Change();
    void esw_field_change(QLineEdit* field);
    void esw_field_finished(QLineEdit* field);
    void set_tooltips();
    void update_title();
    void redraw_detection_plot();
    void redraw_circle_plot();
    void apply(const RunResult& r, bool final);
    void warn(const QString& text);

    Mode mode_ = Mode::Import;
    Dialogs* dialogs_;
    std::unique_ptr<Dialogs> own_dialogs_;
    OffsetCounts offsets_;
    void clear_background();
    void draw_timeline(const std::vector<TimelineMark>& marks);
    bool busy_ = false;
    // Parameter fields that the user changed since the last click that
    // latched: the next click takes their values.
    ParameterSet edited_;
    QString log_likelihood_;               // the "logL: ..." printed on picHazard since it was last drawn; empty: none
    std::unique_ptr<RunResult> reported_;  // the last estimation, for the report
    ParameterSet reported_free_;           // its free parameters
};

}  // namespace lumbrith::analysis
