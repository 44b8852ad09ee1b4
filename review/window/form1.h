// The flight review window: settings fields, the main button with its two
// modes ("list dates", then "plot flights"), the day list, the time window,
// the circle-back selector, the replay and zoom buttons, the timer that drives
// the replay, and the plot with its legend and the aircraft marker.
//
// The work is done by the core (survey_db, day_listing, projection,
// track_drawing, sighting placement, replay clock, audio); this class maps the
// controls' events onto it and keeps the window's state under the names the
// users' documentation gives it.
#pragma once

#include "common/window/dialogs.h"
#include "common/window/drawing_surface.h"
#include "review/core/audio.h"
#include "review/core/plot_run.h"
#include "review/core/projection.h"
#include "review/core/replay.h"
#include "review/core/settings.h"
#include "review/core/survey_db.h"
#include "review/render/track_drawing.h"
#include "review/window/aircraft_marker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace lumbrith::review {

using widgets::Dialogs;
using widgets::DrawingSurface;

class Form1 : public QWidget {
public:
    // `settings_file` is review.ini (in the current folder when the program
    // runs); `defaults` fill the fields it does not hold. Without `dialogs`
    // and `player` the window shows real boxes and plays through the sound
    // system.
    Form1(const QString& settings_file, const ReviewSettings& defaults, Dialogs* dialogs = nullptr,
          AudioPlayer* player = nullptr, QWidget* parent = nullptr);
    ~Form1() override;

    // Controls, by their names.
    QPushButton* Command1;
    QLineEdit *txtTime1, *txtTime2, *txtQuorvels, *txtPath, *txtDatabase, *txtMap, *txtComputer;
    QLabel *lblQuorvels, *Label1;
    // The status line under the plot: notes that need no box (sighting
    // angles missing, codes missing in the database) and every change this
    // window stored or undid.
    QLabel* lblStatus;
    // The replay clock, at the right of the status line: the time of day
    // being replayed, each second (its recording plays as it reaches the
    // start of a ten-second slot). A click into it stops the replay; a time
    // typed into it plays that time's recording. The time window
    // (txtTime1, txtTime2) stays the plotted period meanwhile.
    QLabel* lblClock;
    QLineEdit* txtClock;
    // Stores the shown day's missing sea-state codes in the survey database
    // (plots only draw them) and says in the status line what it stored.
    QPushButton* cmdStoreCodes;
    QCheckBox *chkMap, *chkPorp;
    QComboBox* cmbDate;
    QScrollBar* vscQuorvels;
    QPushButton *cmdFore, *cmdHind, *cmdZoomIn, *cmdZoomOut;
    DrawingSurface *picPlot, *picLegend;
    UserControl1* plane;
    QTimer* Timer1;

    // What Command1 does: list the days, then (once they are listed) plot
    // flights. Its caption names the mode.
    enum class Mode { ListDates, PlotFlights };
    Mode mode() const { return mode_; }
    static QString mode_caption(Mode mode);

    // Form-level state.
    bool newDate = true;
    float zoom = 1.0f;
    std::vector<QDateTime> quorvelTimes;  // start of circle-back k at index k − 1
    QString savedTime1, savedTime2;
    ReplayClock replay;  // windowStart, windowEnd, replayTime, replayTick
    bool haveSightings = false;
    QString problemTime;
    PlotFit fit;
    TrackJoin join;
    std::vector<Sighting> rsSightings;

    // What ends the program at once (the "no flights" message). Tests replace
    // it; by default it leaves the event loop without the closing actions.
    std::function<void()> end_program;
    bool ended() const { return ended_; }

    // Event handlers, also called by tests. Each runs only when no other
    // handling is running (its message boxes included): a tick that falls due
    // meanwhile is handled after it, unless that handling restarted the
    // replay; a change of the selector is handled after it; a click is
    // dropped, as a modal box drops it.
    void Command1_Click();
    void cmbDate_Click();
    void picLegend_Click();
    void Timer1_Timer();
    void moveplane();
    void cmdFore_Click();
    void cmdHind_Click();
    void txtClock_Click();
    void txtClock_Change();
    void cmdStoreCodes_Click();
    void cmdZoomIn_Click();
    void cmdZoomOut_Click();
    void vscQuorvels_Change();
    // A mouse button released over the plot at pixel (x, y).
    void picPlot_MouseUp(float x, float y);
    // Ctrl+E: the shown day (cmbDate) into a GeoPackage in the data folder
    // (shown_day_export_path); a box says where, or why it failed.
    void exportShownDay();

    // Ctrl+Z: undoes this window's last edit that is not undone yet.
    void Undo_Click();

    // The smallest window size; every control stays visible down to it.
    static constexpr int MIN_WIDTH = 600, MIN_HEIGHT = 360;

    // The settings file is written by a normal close.
    void Form_Unload();
    // txtDatabase lost the focus (or Return was pressed in it): a password
    // typed into a database URL is dropped from the field.
    void txtDatabase_LostFocus();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_controls();
    void fit_texts();
    // Runs `work` as one handling, unless another one runs; then the
    // handlings that fell due meanwhile.
    template <class Work>
    bool handle(Work&& work);
    void command1();
    void list_dates();
    void plot_run();
    void day_chosen();
    void tick();
    void selector_changed();
    void sighting_clicked(float x, float y);
    void critical(const QString& text);
    void set_mode(Mode mode);
    void replot_zoomed(float new_zoom);
    void lay_out();
    void scale_marks();
    void describe_fields();
    void update_title();
    void undo_last_edit();
    void store_codes();
    void show_clock(const QString& time_text);
    void report_problems(const PlotRunResult& run, const QString& day, const QString& computer);

    QString settings_file_;
    Mode mode_ = Mode::ListDates;
    Dialogs* dialogs_;
    std::unique_ptr<Dialogs> own_dialogs_;
    AudioPlayer* player_;
    std::unique_ptr<AudioPlayer> own_player_;
    AudioIndex audio_index_;         // the recordings of the data folder, listed once
    bool password_dropped_ = false;  // a typed database password was dropped
    SurveyDb data1_;
    // The database rsSightings were read from; empty when there are none.
    QString sightings_database_;
    bool ended_ = false;
    bool busy_ = false;          // a handling runs
    bool tick_pending_ = false;  // a tick fell due during it
    bool selector_pending_ = false;
    int replay_starts_ = 0;  // plot runs that restarted the replay
    // The changes this window stored, oldest first, that Ctrl+Z may undo: the
    // database each went to and its edit-log entries (one for a corrected
    // sighting time, one for each code of a "store sea-state codes").
    struct WindowEdit {
        QString database;
        std::vector<qint64> entries;
    };
    std::vector<WindowEdit> edits_;
    int undone_ = 0;  // edits of this window undone by Ctrl+Z
    // The days ("database|day|computer") whose notes (missing sighting
    // angles, missing codes) went to the status line.
    QStringList noted_days_;
    // Replots once a resize of the window has settled.
    QTimer* resize_timer_;
    QSize plotted_size_;  // picPlot's size at the last plot run
};

}  // namespace lumbrith::review
