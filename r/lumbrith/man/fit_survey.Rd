\name{fit_survey}
\alias{fit_survey}
\alias{lumbrith_fit}
\alias{coef.lumbrith_fit}
\alias{vcov.lumbrith_fit}
\alias{logLik.lumbrith_fit}
\alias{nobs.lumbrith_fit}
\alias{print.lumbrith_fit}
\alias{summary.lumbrith_fit}
\alias{print.summary.lumbrith_fit}
\alias{plot.lumbrith_fit}
\title{Fit a circle-back survey}
\description{
Estimates the model's eleven parameters by maximum likelihood with the
Lumbrith engine, as \code{Quorvel --import} does, and optionally the
standard deviations of ESW and ESWMOD from the twelve profile fits.
}
\usage{
fit_survey(survey, free = c("ENCP", "ENCPSINGLE", "ESW", "ESWMOD", "DSD",
           "SWIM", "DELAY", "ALERT"), start = NULL, hazest = FALSE, sd = TRUE,
           truncate = NULL)
\method{coef}{lumbrith_fit}(object, ...)
\method{vcov}{lumbrith_fit}(object, ...)
\method{logLik}{lumbrith_fit}(object, ...)
\method{nobs}{lumbrith_fit}(object, ...)
\method{print}{lumbrith_fit}(x, ...)
\method{summary}{lumbrith_fit}(object, ...)
\method{print}{summary.lumbrith_fit}(x, ...)
\method{plot}{lumbrith_fit}(x, ...)
}
\arguments{
  \item{survey}{a \code{lumbrith_survey}.}
  \item{free}{the parameters estimated, by name (case does not matter): ESW,
    ESWMOD, HAZA, HAZB, DSD, SWIM, DELAY, ALERT, HAZA_REDU. ENCP and
    ENCPSINGLE are always estimated and may be named. The others are held at
    their start values.}
  \item{start}{named numeric vector of start values (and values of the held
    parameters) by parameter name; each must lie within the bounds of its
    estimation (ESW and ESWMOD 0.01 to 2, HAZA 0.1 to 0.5, HAZB 3 to 10, DSD
    0.01 to 1, SWIM 0 to 3, DELAY 0 to 1, ALERT 1 to 2, HAZA_REDU 0.5 to 2,
    ENCP and ENCPSINGLE 0.001 to 100). Unnamed parameters start at the
    program's start values, ENCP and ENCPSINGLE at the encounter rate of a
    nominal 50-hour survey.}
  \item{hazest}{\code{TRUE} to pre-estimate HAZA, HAZB and HAZA_REDU from the
    distances first.}
  \item{sd}{\code{TRUE} to form the standard deviations and covariance of ESW
    and ESWMOD.}
  \item{truncate}{\code{NULL} to take the survey's choice
    (\code{read_survey(truncate = )}), or \code{TRUE} to leave out the
    sightings farther than 500 m from the track, \code{FALSE} to refuse them.}
  \item{object, x}{a \code{lumbrith_fit}.}
  \item{...}{unused; for \code{plot}, passed to \code{plot}.}
}
\value{
An object of class \code{lumbrith_fit}: the \code{estimates} of the eleven
parameters, the \code{free} names, the \code{negative_log_likelihood} F,
\code{ifail} and its text, \code{sd} (standard deviations and covariance of
ESW and ESWMOD), \code{g0} (detection probability on the trackline by
condition, with SE), \code{warnings}, the sighting and leg \code{counts} and
the survey. \code{logLik} is \eqn{-F} with \code{df} the number of free
parameters, so \code{AIC} and \code{BIC} work (BIC's n is the number of
sighting records). \code{vcov} is the 2 x 2 covariance of ESW and ESWMOD.
\code{plot} draws the distance histogram by condition with the fitted
detection functions' expected counts over it.
}
\details{
The fit runs on the survey's file texts held in memory: no file is written.
A fit saved with \code{saveRDS()} and read again (in this or another R
session) works with every function: it is taken up again from its survey and
estimates without fitting.

Errors are R errors carrying the program's messages. The program's warnings
(a nonzero IFAIL, an estimate on its bound, a detection height above 1 cut
back to 1) are R warnings. Ctrl-C stops the estimation at its next
evaluation through the engine's cancel and leaves R usable.
}
\examples{
prefix <- file.path(system.file("extdata", package = "lumbrith"), "porpoise")
s <- read_survey(prefix)
fit <- fit_survey(s, free = c("ENCP", "ESW", "ESWMOD", "DSD", "SWIM"), sd = FALSE)
coef(fit)
logLik(fit)
\donttest{
full <- fit_survey(s)
summary(full)
vcov(full)
AIC(fit, full)
plot(full)
}
}
