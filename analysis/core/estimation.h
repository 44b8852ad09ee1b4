// The estimation stage of a run: the eleven parameters with their bounds and
// scales, the packing of the survey tables into IUSER/USER, the free list from
// the check boxes, and the calls of the engine entry (pre-estimation of the
// hazard-rate parameters, the estimation, and the profile fits behind the
// standard deviations of ESW and ESWMOD). No widget code: the window and the
// command line drive the same steps.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/core/panel.h"
#include "analysis/core/state.h"
#include "engine/packing.h"

namespace lumbrith::analysis {

// Entry N2_E04JYF (or N1_E04JYF) with its thirteen arguments by reference.
using EntryFunction = void (*)(int* n, int* ibound, double* bl, double* bu, double* x, double* f, int* iw, int* liw,
                               double* w, int* lw, int* iuser, double* user, int* ifail);

// The optional progress report of an estimation library: after its
// minimisation has made `evaluations` evaluations of the objective, `best_f` is
// the least value found so far.
using ProgressFunction = void (*)(int evaluations, double best_f, void* context);
using SetProgressFunction = void (*)(ProgressFunction fn, void* context);
// N2_CANCEL: asks the running estimation to stop.
using CancelFunction = void (*)();
// N2_NEW_ENGINE, N2_FREE_ENGINE and N2_E04JYF_ON: engines of their own, for
// fits that run side by side in threads (the engine is opaque here).
using NewEngineFunction = void* (*)();
using FreeEngineFunction = void (*)(void* engine);
using EntryOnFunction = void (*)(void* engine, int* n, int* ibound, double* bl, double* bu, double* x, double* f,
                                 int* iw, int* liw, double* w, int* lw, int* iuser, double* user, int* ifail);
// N2_IMPOSSIBLE_CIRCLE: the circle of probability 0 at an engine's last
// evaluation (null engine: the library's own), 0 when none.
using ImpossibleCircleFunction = int (*)(void* engine);

// An estimation library loaded by file name at its first use: from the folder
// of the running program first, then by the system's usual library search.
class EngineLibrary {
public:
    // "Lumbrith" with entry N2_E04JYF, "Tessamyr" with N1_E04JYF. Null (and a
    // message naming the library) when it cannot be loaded.
    static std::shared_ptr<EngineLibrary> load(const std::string& name, const std::string& entry, std::string* error);
    // A library made of functions at hand (for tests); `set_progress` may be null.
    static std::shared_ptr<EngineLibrary> from_functions(EntryFunction entry, SetProgressFunction set_progress,
                                                         CancelFunction cancel = nullptr);
    EntryFunction entry() const { return entry_; }
    // N2_SET_PROGRESS when the library has it; null otherwise (no progress then).
    SetProgressFunction set_progress() const { return set_progress_; }
    // N2_CANCEL when the library has it; null otherwise (a fit then runs to its end).
    CancelFunction cancel() const { return cancel_; }
    // True when the library makes engines of their own (N2_NEW_ENGINE,
    // N2_FREE_ENGINE and N2_E04JYF_ON), as Lumbrith does.
    bool has_own_engines() const { return new_engine_ && free_engine_ && entry_on_; }
    // N2_IMPOSSIBLE_CIRCLE when the library has it; null otherwise.
    ImpossibleCircleFunction impossible_circle() const { return impossible_circle_; }
    const std::string& path() const { return path_; }
    ~EngineLibrary();

private:
    void* handle_ = nullptr;
    EntryFunction entry_ = nullptr;
    SetProgressFunction set_progress_ = nullptr;
    CancelFunction cancel_ = nullptr;
    NewEngineFunction new_engine_ = nullptr;
    FreeEngineFunction free_engine_ = nullptr;
    EntryOnFunction entry_on_ = nullptr;
    ImpossibleCircleFunction impossible_circle_ = nullptr;
    std::string path_;
    friend class OwnEngine;
};

// Which parameters the check boxes set free (besides ENCP and ENCPSINGLE).
struct FreeChoice {
    bool esw = true, eswmod = true, haza = false, hazb = false, dsd = true, swim = true, delay = true, alert = true,
         haza_redu = false;
    // The box of parameter p; null for ENCP and ENCPSINGLE, which are always free.
    bool* box(Parameter p);
    bool is_free(Parameter p) const {
        const bool* b = const_cast<FreeChoice*>(this)->box(p);
        return !b || *b;
    }
    // From a comma-separated list of names: esw, eswmod, haza, hazb, dsd, swim,
    // delay, alert, haza_redu. False (with a message) for an unknown name.
    static bool parse(const std::string& list, FreeChoice& choice, std::string* error);
};

// A survey packed as the engine reads it: PARMS, FACT, BL, BU and IFREE in
// the engine's numbering k = 1..11 (place 0 unused), the tables in IUSER/USER.
// Outside the packing the parameters go by name (value, values,
// free_parameters_in_order, set_free_parameters, set_free_in_order).
struct Packing {
    double PARMS[12]{}, FACT[12]{}, BL[12]{}, BU[12]{};
    int IFREE[12]{};
    int N = 0;
    std::vector<double> USER = std::vector<double>(packed::PLACES, 0.0);
    std::vector<int> IUSER = std::vector<int>(packed::PLACES, 0);
    int nu = 0, ni = 0;  // places filled

    // Steps 1 and 2 of every run: parameters from the latched values, the tables
    // packed. False (with a message) when the packing does not fit the packed::PLACES
    // places or the engine's tables.
    bool pack(const WindowState& state, int delt, std::string* error);
    // The same from survey tables and start values by name.
    bool pack(const SurveyTables& tables, const ParameterValues& start, int delt, std::string* error);
    void pack_parameters(int delt);                         // USER(1..46) again, from the current PARMS
    void set_free(const std::vector<int>& free);            // IFREE, N and IUSER(1..12)
    void set_free_parameters(const ParameterSet& free);     // the same, in the engine's order
    std::vector<int> free_list(const FreeChoice& c) const;  // 1, 2?, 3?, 4, 5..11 as chosen

    // The parameters by name: PARMS, and the free list IFREE(1..N) in its order.
    double& value(Parameter p) { return PARMS[engine_number(p)]; }
    double value(Parameter p) const { return PARMS[engine_number(p)]; }
    ParameterValues values() const;
    std::vector<Parameter> free_parameters_in_order() const;
    void set_free_in_order(const std::vector<Parameter>& free);
    // PARMS, FACT, BL and BU of every parameter as `from` has them.
    void copy_parameters(const Packing& from);

    // Scaled start values and bounds of the free parameters.
    void start_vector(double* x, double* bl, double* bu) const;
    void take_estimates(const double* x);  // PARMS(IFREE(i)) = X(i) / FACT(IFREE(i))
    bool write_user_file(const std::string& path, bool first_run, std::string* error) const;
};

struct Fit {
    double x[PARAMETER_COUNT]{};  // X(1..N): the scaled values of the free list, in its order
    double f = 0;
    int ifail = 0;
};

// One call of the entry on the packing's free list, from the packing's PARMS
// (or from `x` when given, as the profile fits continue from the last point).
Fit call_entry(EntryFunction entry, Packing& p, const double* x_start = nullptr);

// An engine of its own made by a library that has them (has_own_engines()),
// for the fits of one thread while other threads fit on theirs; released with
// the object. The library stays loaded while the engine lives.
class OwnEngine {
public:
    explicit OwnEngine(std::shared_ptr<EngineLibrary> library);
    ~OwnEngine();
    OwnEngine(const OwnEngine&) = delete;
    OwnEngine& operator=(const OwnEngine&) = delete;
    // False when the library could not make it (memory short).
    bool made() const { return engine_ != nullptr; }
    // One call of N2_E04JYF_ON on the packing's free list, from its PARMS, as
    // call_entry calls the library's entry.
    Fit fit(Packing& p);

private:
    std::shared_ptr<EngineLibrary> library_;
    void* engine_ = nullptr;
};

struct StandardDeviations {
    double h11 = 0, h12 = 0, h22 = 0, det = 0;
    double c11 = 0, c22 = 0, c12 = 0;
    bool sd_esw_ok = false, sd_eswmod_ok = false, covariance_ok = false;
    int worst_ifail = 0;  // first nonzero result code among the twelve fits
    int fits = 0;
    // "sd of ESW, ESWmod and covar: " with the values that can be formed; the
    // others marked "n/a".
    std::string caption() const;
};

// The number of profile fits behind the standard deviations: four for each of
// the three second differences.
inline constexpr int PROFILE_FITS = 12;

// Profile fits with ESW and ESWMOD held at the estimate ± 0.001 (free: 1, 4 and
// the chosen of 5..11), second differences and the inverse of the 2 × 2 matrix.
// `before_fit` runs before each of the twelve calls (it writes user.txt). Once
// `stopped` (when given) returns true no further call is made: the result is
// then incomplete and meant to be discarded.
StandardDeviations standard_deviations(EntryFunction entry, Packing& p, const FreeChoice& choice,
                                       const std::function<void()>& before_fit,
                                       const std::function<bool()>& stopped = nullptr);

}  // namespace lumbrith::analysis
