/* Lumbrith: estimation library of circle-back line-transect surveys.
 *
 * C interface of the shared library. Every argument is passed by reference;
 * integers are 32-bit, reals 64-bit doubles; arrays are passed as a pointer to
 * their first element. All routines but N2_E04JYF_ON (below) act on the
 * library's one engine instance: calls must not overlap.
 *
 * N2_E04JYF estimates by maximum likelihood: it minimises FUNCT1 over the free
 * parameters X(1..N) within BL..BU. IUSER and USER (20000 places each) hold
 * the packed survey. X and F hold the best point found and the objective
 * there, whatever IFAIL; IW(1) returns the number of evaluations.
 *
 * IFAIL on return (the same table as docs/engine-api.md; written once in the
 * engine's source, engine/ifail.h, and checked against this list by the tests):
 *    0  converged
 *    1  N outside 1..11, or IBOUND not 0
 *    2  LIW below 4 or LW below 2
 *    3  a lower bound above its upper bound, or a bound not finite
 *    4  evaluation limit reached before convergence
 *    5  the search could not make further progress
 *    6  packed counts or row numbers outside the engine's tables (nothing minimised)
 *    7  free list names no parameter 1..11, repeats one, or its scale factor is 0 (nothing minimised)
 *    8  called again while an estimation runs, from its progress callback (nothing done)
 *    9  a circle whose sum would take more than 2^28 steps per evaluation, or circles that together would
 *       (nothing minimised)
 *   10  cancelled by N2_CANCEL during the minimisation (X and F: the best point so far)
 *   11  the likelihood is 0 at every point tried: a circle (N2_IMPOSSIBLE_CIRCLE names the first at X) or a single
 *       sighting has no positive probability there (F: 1e30)
 */
#ifndef LUMBRITH_H
#define LUMBRITH_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define LUMBRITH_API __declspec(dllexport)
#else
#define LUMBRITH_API __attribute__((visibility("default")))
#endif

LUMBRITH_API void N2_E04JYF(int* N, int* IBOUND, double* BL, double* BU, double* X, double* F, int* IW, int* LIW,
                            double* W, int* LW, int* IUSER, double* USER, int* IFAIL);

typedef void (*N2_PROGRESS_FN)(int evaluations, double best_f, void* context);
/* Sets (or with fn = NULL clears) a callback that the library's N2_E04JYF calls
   during a minimisation with the number of objective evaluations so far and the
   best objective value so far. It is called at most every 100 evaluations (and
   once at the end of a minimisation); it may process pending window events but
   must not call into the library. */
LUMBRITH_API void N2_SET_PROGRESS(N2_PROGRESS_FN fn, void* context);

/* Asks the running N2_E04JYF to stop: it returns after the objective evaluation
   in progress with IFAIL 10 and the best point so far. Meant to be called from
   the progress callback (or from window events it processes); a call while no
   estimation runs has no effect, since every N2_E04JYF starts uncancelled. */
LUMBRITH_API void N2_CANCEL(void);

/* Engines of their own, for estimations that run side by side in the threads
   of one process (the replicates of a bootstrap). N2_NEW_ENGINE makes one
   (NULL when memory is short) and N2_FREE_ENGINE releases it. N2_E04JYF_ON
   estimates on it exactly as N2_E04JYF does on the library's instance, with
   the same arguments, but without the progress report and N2_CANCEL. An
   engine serves one call at a time; calls on different engines may overlap. */
typedef struct N2_ENGINE N2_ENGINE;
LUMBRITH_API N2_ENGINE* N2_NEW_ENGINE(void);
LUMBRITH_API void N2_FREE_ENGINE(N2_ENGINE* engine);
LUMBRITH_API void N2_E04JYF_ON(N2_ENGINE* engine, int* N, int* IBOUND, double* BL, double* BU, double* X, double* F,
                               int* IW, int* LIW, double* W, int* LW, int* IUSER, double* USER, int* IFAIL);

/* The circle that cannot happen (its IGROUP row, which the import numbers by
   the circle-back leg) at the last objective evaluation of an engine (NULL:
   the library's instance): the first circle whose probability was 0 there, or
   0 when every circle had a positive probability. After an N2_E04JYF (or
   N2_E04JYF_ON) that returned IFAIL 11, the last evaluation is at X. */
LUMBRITH_API int N2_IMPOSSIBLE_CIRCLE(N2_ENGINE* engine);

/* The engine's routines. FUNCT1 returns 1e30 where the likelihood is 0 (above
 * every other value it returns), and a large objective (1000) for a packing
 * the engine cannot read. The others act on the tables and side values the
 * last FUNCT1 call left; row numbers outside the tables make RECUR do nothing
 * and GROUPLIK return 0. */
LUMBRITH_API void FUNCT1(int* N, double* XC, double* FC, int* IUSER, double* USER);
LUMBRITH_API void RECUR(int* TFIRST, int* TCURRENT, int* TLAST, int* LFIRST, int* LLAST);
LUMBRITH_API double GROUPLIK(int* TFIRST, int* TLAST, int* LFIRST, int* LLAST);
LUMBRITH_API double HAZ(double* Y);
LUMBRITH_API double H(double* YEXPEC);
LUMBRITH_API double H1(double* YEXPEC);
LUMBRITH_API double RM(double* DX, double* DY);
LUMBRITH_API void CALC_YMOVE(void);
LUMBRITH_API void CALC_YMOVE1(void);

#ifdef __cplusplus
}
#endif

#endif
