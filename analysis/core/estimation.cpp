#include "analysis/core/estimation.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <cmath>
#include <sstream>
#include <utility>

#include "common/core/numtext.h"
#include "common/core/user_file.h"
#include "engine/engine.h"
#include "engine/ifail.h"
#include "engine/packing.h"

namespace lumbrith::analysis {

std::shared_ptr<EngineLibrary> EngineLibrary::load(const std::string& name, const std::string& entry,
                                                   std::string* error) {
    const std::string file = "lib" + name + ".so";
    std::vector<std::string> candidates;
    if (QCoreApplication::instance())
        candidates.push_back(
            QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromStdString(file)).toStdString());
    candidates.push_back(file);  // the usual library search
    std::string reasons;
    for (const std::string& path : candidates) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            reasons += std::string("\n  ") + dlerror();
            continue;
        }
        void* symbol = dlsym(handle, entry.c_str());
        if (!symbol) {
            reasons += "\n  " + path + ": no entry " + entry;
            dlclose(handle);
            continue;
        }
        auto library = std::shared_ptr<EngineLibrary>(new EngineLibrary);
        library->handle_ = handle;
        library->entry_ = reinterpret_cast<EntryFunction>(symbol);
        if (entry == "N2_E04JYF") {
            library->set_progress_ = reinterpret_cast<SetProgressFunction>(dlsym(handle, "N2_SET_PROGRESS"));
            library->cancel_ = reinterpret_cast<CancelFunction>(dlsym(handle, "N2_CANCEL"));
            library->new_engine_ = reinterpret_cast<NewEngineFunction>(dlsym(handle, "N2_NEW_ENGINE"));
            library->free_engine_ = reinterpret_cast<FreeEngineFunction>(dlsym(handle, "N2_FREE_ENGINE"));
            library->entry_on_ = reinterpret_cast<EntryOnFunction>(dlsym(handle, "N2_E04JYF_ON"));
            library->impossible_circle_ =
                reinterpret_cast<ImpossibleCircleFunction>(dlsym(handle, "N2_IMPOSSIBLE_CIRCLE"));
        }
        library->path_ = path;
        return library;
    }
    if (error) *error = "the estimation library " + name + " (" + file + ") cannot be loaded:" + reasons;
    return nullptr;
}

std::shared_ptr<EngineLibrary> EngineLibrary::from_functions(EntryFunction entry, SetProgressFunction set_progress,
                                                             CancelFunction cancel) {
    auto library = std::shared_ptr<EngineLibrary>(new EngineLibrary);
    library->cancel_ = cancel;
    library->entry_ = entry;
    library->set_progress_ = set_progress;
    library->path_ = "(functions)";
    return library;
}

EngineLibrary::~EngineLibrary() {
    if (handle_) dlclose(handle_);
}

bool* FreeChoice::box(Parameter p) {
    switch (p) {
        case Parameter::ESW:
            return &esw;
        case Parameter::ESWMOD:
            return &eswmod;
        case Parameter::HAZA:
            return &haza;
        case Parameter::HAZB:
            return &hazb;
        case Parameter::DSD:
            return &dsd;
        case Parameter::SWIM:
            return &swim;
        case Parameter::DELAY:
            return &delay;
        case Parameter::ALERT:
            return &alert;
        case Parameter::HAZA_REDU:
            return &haza_redu;
        case Parameter::ENCP:
        case Parameter::ENCPSINGLE:
            break;
    }
    return nullptr;
}

bool FreeChoice::parse(const std::string& list, FreeChoice& c, std::string* error) {
    c = FreeChoice{false, false, false, false, false, false, false, false, false};
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');) {
        if (name.empty()) continue;
        const ParameterInfo* p = parameter_by_key(name);
        if (!p) {
            std::string known;
            for (const ParameterInfo& q : PARAMETERS)
                if (*q.key) known += (known.empty() ? "" : ",") + std::string(q.key);
            if (error) *error = "unknown parameter '" + name + "' (known: " + known + ")";
            return false;
        }
        *c.box(p->parameter) = true;
    }
    return true;
}

void Packing::pack_parameters(int delt) {
    USER[packed::DELT - 1] = delt;
    USER[packed::SURVEY_SECONDS - 1] = 0.0;
    for (int k = 1; k <= 11; ++k) {
        USER[packed::parm_place(k, packed::Parm::start) - 1] = PARMS[k];
        USER[packed::parm_place(k, packed::Parm::scale) - 1] = FACT[k];
        USER[packed::parm_place(k, packed::Parm::lower) - 1] = BL[k];
        USER[packed::parm_place(k, packed::Parm::upper) - 1] = BU[k];
    }
}

bool Packing::pack(const WindowState& s, int delt, std::string* error) {
    ParameterValues start;
    start[Parameter::ENCP] = start[Parameter::ENCPSINGLE] = 20 * s.encounter_rate;
    start[Parameter::ESW] = s.true_ESW;
    start[Parameter::ESWMOD] = s.true_ESWmod;
    start[Parameter::HAZA] = s.true_haza;
    start[Parameter::HAZB] = s.true_hazb;
    start[Parameter::DSD] = s.true_dsd;
    start[Parameter::SWIM] = s.true_swim;
    start[Parameter::DELAY] = s.true_delay;
    start[Parameter::ALERT] = s.true_alert;
    start[Parameter::HAZA_REDU] = s.true_haza_redu;
    return pack(s.tables, start, delt, error);
}

bool Packing::pack(const SurveyTables& t, const ParameterValues& start, int delt, std::string* error) {
    for (const Parameter p : ALL_PARAMETERS) {
        const int k = engine_number(p);
        PARMS[k] = start[p];
        FACT[k] = 1.0;
        BL[k] = model_parameter(p).lower;
        BU[k] = model_parameter(p).upper;
        IFREE[k] = 0;
    }
    const long ints = packed_ints(t.NGROUP, t.NT, t.NSINGLE);
    const long doubles = packed_doubles(t.NL, t.NT);
    if (ints > packed::PLACES || doubles > packed::PLACES) {
        if (error)
            *error = "the survey needs " + std::to_string(ints) + " integers and " + std::to_string(doubles) +
                     " doubles, more than the engine's " + std::to_string(packed::PLACES) + " places (NL " +
                     std::to_string(t.NL) + ", NT " + std::to_string(t.NT) + ", circles " + std::to_string(t.NGROUP) +
                     ", legs " + std::to_string(t.NSINGLE) + ")";
        return false;
    }
    if (t.NL > MAX_DL || t.NT > MAX_DT || t.NGROUP > MAX_GROUP || t.NSINGLE > MAX_SINGLE) {
        if (error)
            *error =
                "the survey has more rows than the engine's tables hold (at most 2000 leading sightings, 1000 "
                "trailing sightings, 1000 circle-back legs, 2000 single legs)";
        return false;
    }
    pack_parameters(delt);
    pack_tables(t, IUSER.data(), USER.data());
    // The covariate values follow the rows, in this order of the header's.
    const int order[packed::COVARIATES] = {3, 4, 5, 2, 1};
    for (int i = 1; i <= packed::COVARIATES; ++i)
        USER[packed::covariate_place(t.NL, t.NT, i) - 1] = t.covariate_header[order[i - 1]];
    nu = packed_doubles(t.NL, t.NT);
    ni = packed_ints(t.NGROUP, t.NT, t.NSINGLE);
    return true;
}

void Packing::set_free(const std::vector<int>& free) {
    for (int k = 1; k <= 11; ++k) IFREE[k] = 0;
    N = static_cast<int>(free.size());
    for (int i = 0; i < N; ++i) IFREE[i + 1] = free[i];
    for (int k = 1; k <= 11; ++k) IUSER[packed::IFREE + k - 2] = IFREE[k];
    IUSER[packed::N - 1] = N;
}

void Packing::set_free_parameters(const ParameterSet& free) {
    std::vector<int> f;
    for (const Parameter p : ALL_PARAMETERS)
        if (free[p]) f.push_back(engine_number(p));
    set_free(f);
}

std::vector<int> Packing::free_list(const FreeChoice& c) const {
    std::vector<int> f;
    for (const Parameter p : ALL_PARAMETERS)
        if (c.is_free(p)) f.push_back(engine_number(p));
    return f;
}

ParameterValues Packing::values() const {
    ParameterValues v;
    for (const Parameter p : ALL_PARAMETERS) v[p] = PARMS[engine_number(p)];
    return v;
}

std::vector<Parameter> Packing::free_parameters_in_order() const {
    std::vector<Parameter> f;
    for (int i = 1; i <= N; ++i) f.push_back(parameter_of_number(IFREE[i]));
    return f;
}

void Packing::set_free_in_order(const std::vector<Parameter>& free) {
    std::vector<int> f;
    for (const Parameter p : free) f.push_back(engine_number(p));
    set_free(f);
}

void Packing::copy_parameters(const Packing& from) {
    for (const Parameter p : ALL_PARAMETERS) {
        const int k = engine_number(p);
        PARMS[k] = from.PARMS[k];
        FACT[k] = from.FACT[k];
        BL[k] = from.BL[k];
        BU[k] = from.BU[k];
    }
}

void Packing::start_vector(double* x, double* bl, double* bu) const {
    for (int i = 1; i <= N; ++i) {
        const int k = IFREE[i];
        x[i - 1] = PARMS[k] * FACT[k];
        bl[i - 1] = BL[k] * FACT[k];
        bu[i - 1] = BU[k] * FACT[k];
    }
}

void Packing::take_estimates(const double* x) {
    for (int i = 1; i <= N; ++i) PARMS[IFREE[i]] = x[i - 1] / FACT[IFREE[i]];
}

bool Packing::write_user_file(const std::string& path, bool first_run, std::string* error) const {
    return userfile::write_user_file(path, first_run, IUSER.data(), ni, USER.data(), nu, error);
}

namespace {

// The thirteen arguments of an entry for the packing's free list, from its PARMS
// (or from `x_start`), passed to `call`; X, F and IFAIL as it returns them.
template <class Call>
Fit fit_with(Packing& p, const double* x_start, const Call& call) {
    Fit fit;
    double bl[PARAMETER_COUNT] = {}, bu[PARAMETER_COUNT] = {}, w[500] = {};
    int iw[20] = {};
    p.start_vector(fit.x, bl, bu);
    if (x_start)
        for (int i = 0; i < p.N; ++i) fit.x[i] = x_start[i];
    int n = p.N, ibound = 0, liw = 20, lw = 500, ifail = 1;
    call(&n, &ibound, bl, bu, fit.x, &fit.f, iw, &liw, w, &lw, p.IUSER.data(), p.USER.data(), &ifail);
    fit.ifail = ifail;
    return fit;
}

}  // namespace

Fit call_entry(EntryFunction entry, Packing& p, const double* x_start) { return fit_with(p, x_start, entry); }

OwnEngine::OwnEngine(std::shared_ptr<EngineLibrary> library) : library_(std::move(library)) {
    if (library_ && library_->has_own_engines()) engine_ = library_->new_engine_();
}

OwnEngine::~OwnEngine() {
    if (engine_) library_->free_engine_(engine_);
}

Fit OwnEngine::fit(Packing& p) {
    return fit_with(p, nullptr, [this](auto... arguments) { library_->entry_on_(engine_, arguments...); });
}

StandardDeviations standard_deviations(EntryFunction entry, Packing& p, const FreeChoice& choice,
                                       const std::function<void()>& before_fit, const std::function<bool()>& stopped) {
    ParameterSet profile;  // ESW and ESWMOD are held
    for (const Parameter q : ALL_PARAMETERS) profile[q] = choice.is_free(q);
    profile[Parameter::ESW] = profile[Parameter::ESWMOD] = false;
    p.set_free_parameters(profile);
    double x[PARAMETER_COUNT] = {}, bl[PARAMETER_COUNT], bu[PARAMETER_COUNT];
    p.start_vector(x, bl, bu);

    StandardDeviations sd;
    const double d = 0.001;
    auto fit = [&] {
        if (stopped && stopped()) return 0.0;
        p.pack_parameters(static_cast<int>(p.USER[0]));
        if (before_fit) before_fit();
        const Fit r = call_entry(entry, p, x);
        for (int i = 0; i < p.N; ++i) x[i] = r.x[i];
        if (r.ifail != 0 && sd.worst_ifail == 0) sd.worst_ifail = r.ifail;
        ++sd.fits;
        return r.f;
    };
    // H(1, ·) is ESW, H(2, ·) ESWMOD.
    const struct {
        Parameter a, b;
        double* h;
    } second_differences[] = {{Parameter::ESW, Parameter::ESW, &sd.h11},
                              {Parameter::ESW, Parameter::ESWMOD, &sd.h12},
                              {Parameter::ESWMOD, Parameter::ESWMOD, &sd.h22}};
    for (const auto& s : second_differences) {
        double& a = p.value(s.a);
        double& b = p.value(s.b);
        double& hab = *s.h;
        a += d, b += d;
        hab = fit();
        a -= 2 * d;
        hab -= fit();
        b -= 2 * d;
        hab += fit();
        a += 2 * d;
        hab -= fit();
        hab = hab / (4 * d * d);
        a -= d, b += d;
    }
    sd.det = sd.h22 * sd.h11 - sd.h12 * sd.h12;
    if (sd.det != 0 && std::isfinite(sd.det)) {
        sd.c11 = sd.h22 / sd.det;
        sd.c22 = sd.h11 / sd.det;
        sd.c12 = -sd.h12 / sd.det;
        sd.sd_esw_ok = sd.c11 >= 0 && std::isfinite(sd.c11);
        sd.sd_eswmod_ok = sd.c22 >= 0 && std::isfinite(sd.c22);
        sd.covariance_ok = std::isfinite(sd.c12);
    }
    return sd;
}

std::string StandardDeviations::caption() const {
    const std::string na = "n/a";
    return "sd of ESW, ESWmod and covar: " + (sd_esw_ok ? text::pattern(std::sqrt(c11), "#.####") : na) + ", " +
           (sd_eswmod_ok ? text::pattern(std::sqrt(c22), "#.####") : na) + ", " +
           (covariance_ok ? text::pattern(c12, "#.######") : na);
}

}  // namespace lumbrith::analysis
