\name{simulate_survey}
\alias{simulate_survey}
\title{Simulate a circle-back survey}
\description{
One run of the analysis program's survey simulation with the panel's values:
the survey flown second by second, animals seen by the leading and the
trailing pass, circle-backs assembled, written as the survey files
\code{Quorvel --simulate --seed S --write-survey PREFIX} writes and read back
with the import's checks. The result is a survey like any other, to be fitted
with \code{\link{fit_survey}}, bootstrapped or compared.
}
\usage{
simulate_survey(seed, hours = 50, empty = 70, dead = 300, lxte = 0, txte = 0,
                ESW = 0.2, ESWmod = 0.1, haza = 0.23, hazb = 6.3,
                haza_redu = 0.8, dsd = 0.2, swim = 0.4, delay = 0.05,
                alert = 1.1, abort_multi_leading = FALSE)
}
\arguments{
  \item{seed}{whole number: the run drawn from it, the same as the program's
    run with \code{--seed}.}
  \item{hours}{survey hours of the leading pass (rounded to whole hours).}
  \item{empty}{percentage of 10-minute segments without animals.}
  \item{dead}{dead time between circle-backs, s.}
  \item{lxte, txte}{cross-track errors of the leading and trailing pass, km.}
  \item{ESW, ESWmod}{effective strip width of one pass in good and moderate
    conditions, km.}
  \item{haza, hazb, haza_redu}{hazard-rate scale (km), shape, and the scale's
    factor in moderate conditions.}
  \item{dsd, swim, delay}{movement between the passes: dispersion (km),
    swimming speed (m/s) and along-track delay (km).}
  \item{alert}{the trailing pass's detection relative to the leading pass.}
  \item{abort_multi_leading}{drop circle-backs followed by another leading
    sighting within 1.5 km.}
}
\value{
A \code{lumbrith_survey} named \code{"simulation"} (see
\code{\link{read_survey}}), with a list \code{simulation} holding the values,
the seed and the run's circling summary. The run flies 50 m/s from 06:00:00:
circle g is circle-back leg g (its 3 km straight, the time between the passes
and their cross-track offset), its leading and trailing sightings are
\code{"L"} and \code{"T"} rows, and the effort of each condition is single
legs holding the other leading sightings as \code{"S"} rows. Times are whole
seconds, distances whole metres, directions whole degrees, as in recorded
surveys.
}
\details{
A model parameter outside the bounds of its estimation is an error naming
the argument and the bounds; so is a run that passes the program's table
limits.
}
\seealso{\code{\link{fit_survey}}}
\examples{
s <- simulate_survey(seed = 1, hours = 10, empty = 50)
s
head(s$sightings)
\donttest{
fit <- fit_survey(s, free = c("ENCP", "ESW", "ESWMOD"), sd = FALSE)
coef(fit)[c("ESW", "ESWMOD")]
}
}
