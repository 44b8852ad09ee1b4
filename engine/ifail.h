// Result codes (IFAIL) of the bound-constrained minimiser E04JYF and of the
// library entry N2_E04JYF. Whatever the code, X holds the best point found
// (or the start point when nothing was minimised) and F the objective there.
//
// IFAIL_TABLE below is the one written list of the codes and their meanings:
// the messages (ifail_text), the refusals try_Lumbrith leaves out
// (ifail_refuses_input) and its usage text are read from it, and the table of
// docs/engine-api.md and the comment of the C header lumbrith.h are checked
// against it by the engine tests.
#pragma once

#include <string>

namespace lumbrith {

enum Ifail : int {
    IFAIL_OK = 0,                // converged
    IFAIL_BAD_N = 1,             // N outside 1..11, or IBOUND other than 0
    IFAIL_WORKSPACE = 2,         // LIW or LW smaller than the minimiser needs
    IFAIL_BOUNDS = 3,            // a lower bound above its upper bound, or a bound not finite
    IFAIL_EVALUATION_LIMIT = 4,  // evaluation limit reached before convergence
    IFAIL_NO_PROGRESS = 5,       // the search stopped without meeting its tolerance
    IFAIL_PACKING = 6,           // packed counts or row numbers outside the engine's tables
    IFAIL_FREE_LIST = 7,         // free list names no parameter 1..11, repeats one, or its scale is 0
    IFAIL_BUSY = 8,              // called again while an estimation of the same library runs (nothing done)
    IFAIL_WORK = 9,              // a circle's sum (or all circles') would take more work per evaluation than
                                 // an estimation can afford (nothing minimised)
    IFAIL_CANCELLED = 10,        // cancelled by the caller (N2_CANCEL) during the minimisation
    IFAIL_IMPOSSIBLE = 11,       // the likelihood is 0 at every point tried (the best point found included): a
                                 // circle or a single sighting has no positive probability there
};

struct IfailRow {
    Ifail code;
    // The engine refused the call's input before minimising: the bounds, the
    // workspace or the packed survey cannot be estimated as they are.
    bool refuses_input;
    // One line for messages shown to users.
    const char* text;
    // What the code means, as the library's documentation states it.
    const char* meaning;
};

// One row per code, in code order (row i holds code i).
inline constexpr IfailRow IFAIL_TABLE[] = {
    {IFAIL_OK, false, "converged", "converged"},
    {IFAIL_BAD_N, true, "number of free parameters outside 1..11 or bound mode not 0",
     "N outside 1..11, or IBOUND not 0"},
    {IFAIL_WORKSPACE, true, "workspace too small", "LIW below 4 or LW below 2"},
    {IFAIL_BOUNDS, true, "a lower bound lies above its upper bound or is not finite",
     "a lower bound above its upper bound, or a bound not finite"},
    {IFAIL_EVALUATION_LIMIT, false, "evaluation limit reached before convergence",
     "evaluation limit reached before convergence"},
    {IFAIL_NO_PROGRESS, false, "the search could not make further progress",
     "the search could not make further progress"},
    {IFAIL_PACKING, true, "packed survey data do not fit the engine's tables",
     "packed counts or row numbers outside the engine's tables (nothing minimised)"},
    {IFAIL_FREE_LIST, true, "free-parameter list or scale factors invalid",
     "free list names no parameter 1..11, repeats one, or its scale factor is 0 (nothing minimised)"},
    {IFAIL_BUSY, false, "called again while an estimation runs",
     "called again while an estimation runs, from its progress callback (nothing done)"},
    {IFAIL_WORK, true, "a circle is too large for an estimation: its sum would take too long",
     "a circle whose sum would take more than 2^28 steps per evaluation, or circles that together would "
     "(nothing minimised)"},
    {IFAIL_CANCELLED, false, "cancelled",
     "cancelled by N2_CANCEL during the minimisation (X and F: the best point so far)"},
    {IFAIL_IMPOSSIBLE, false, "the likelihood is 0 at every point tried: a circle or sighting cannot happen",
     "the likelihood is 0 at every point tried: a circle (N2_IMPOSSIBLE_CIRCLE names the first at X) or a single "
     "sighting has no positive probability there (F: 1e30)"},
};

inline constexpr int IFAIL_COUNT = static_cast<int>(sizeof IFAIL_TABLE / sizeof IFAIL_TABLE[0]);

constexpr bool ifail_rows_in_code_order() {
    for (int i = 0; i < IFAIL_COUNT; ++i)
        if (IFAIL_TABLE[i].code != i) return false;
    return true;
}
static_assert(ifail_rows_in_code_order(), "IFAIL_TABLE must hold code i in row i");

// The row of a code, or null for a code the engine never returns.
constexpr const IfailRow* ifail_row(int code) { return code >= 0 && code < IFAIL_COUNT ? &IFAIL_TABLE[code] : nullptr; }

// One line that says what a code means, for messages shown to users.
constexpr const char* ifail_text(int code) {
    const IfailRow* row = ifail_row(code);
    return row ? row->text : "unknown result code";
}

// Whether the code says the engine refused the input and minimised nothing.
constexpr bool ifail_refuses_input(int code) {
    const IfailRow* row = ifail_row(code);
    return row && row->refuses_input;
}

// The codes that refuse the input, as a list in words: "1, 2, 3, 6, 7 or 9".
inline std::string ifail_refusal_codes() {
    std::string list;
    int left = 0;
    for (const IfailRow& row : IFAIL_TABLE) left += row.refuses_input ? 1 : 0;
    for (const IfailRow& row : IFAIL_TABLE) {
        if (!row.refuses_input) continue;
        --left;
        list += std::to_string(static_cast<int>(row.code));
        if (left > 1) list += ", ";
        if (left == 1) list += " or ";
    }
    return list;
}

// Workspace the minimiser needs: IW(1) evaluations made, IW(2) BOBYQA runs,
// IW(3) local searches (starts), IW(4) NLopt code of the last run; W(1) the
// objective at the start point, W(2) after the first BOBYQA run.
inline constexpr int MIN_LIW = 4;
inline constexpr int MIN_LW = 2;

}  // namespace lumbrith
