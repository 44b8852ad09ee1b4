\name{abundance}
\alias{abundance}
\title{Density and abundance by stratum}
\description{
The abundance table of \code{Quorvel --strata FILE --areas FILE}: per
stratum and in total the area, units, effort, sightings, encounter rate,
covered area, density and abundance with SE, CV and 95\% log-normal interval.
With \code{bootstrap}, the table of \code{Quorvel --bootstrap B --seed S
--strata FILE --areas FILE}: the sampling units are resampled within their
strata, every replicate is refitted, and the bootstrap SE and 95\% percentile
interval of density and abundance stand beside the analytic ones.
}
\usage{
abundance(fit, strata, areas, bootstrap = NULL)
}
\arguments{
  \item{fit}{a \code{lumbrith_fit}; with \code{sd = TRUE} the detection
    variance enters the intervals.}
  \item{strata}{data frame with the columns \code{kind} (\code{"C"}
    circle-back or \code{"S"} single leg), \code{leg}, \code{stratum} and
    optionally \code{unit} (the sampling unit; default the leg itself).}
  \item{areas}{data frame with the columns \code{stratum} and \code{area_km2}.}
  \item{bootstrap}{\code{NULL} for the analytic table, or
    \code{list(B = , seed = , threads = 1, progress = interactive())}: B
    replicates (at least 2) drawn from the seed on that many parallel engines,
    with their progress on standard error; the same seed gives the same
    numbers for any number of threads, and the numbers of the program.}
}
\value{
A data frame whose columns are the keys of the program's JSON record, one row
per stratum and a last row \code{total}; \code{NA} where the JSON has null.
With \code{bootstrap} the columns \code{bootstrap_density_se},
\code{bootstrap_density_lcl}, \code{bootstrap_density_ucl},
\code{bootstrap_abundance_se}, \code{bootstrap_abundance_lcl},
and \code{bootstrap_abundance_ucl} are added, the
attribute \code{"replicates"} holds the data frame of the program's replicate
CSV (each replicate's estimates and its \code{density_STRATUM},
\code{abundance_STRATUM}, totals, g(0) and mean detection within the strip),
and the attribute \code{"bootstrap"} the list of \code{B}, \code{seed} and
\code{used} (the replicates whose fit succeeded).
The table's warnings are R warnings; refused strata or areas are errors
with the program's message. Ctrl-C stops the bootstrap between groups of
replicates.
}
\examples{
\donttest{
dir <- system.file("extdata", package = "lumbrith")
fit <- fit_survey(read_survey(file.path(dir, "porpoise")))
strata <- read.table(file.path(dir, "porpoise.strata"),
                     col.names = c("kind", "leg", "stratum", "unit"))
areas <- data.frame(stratum = c("West", "East"), area_km2 = c(1800, 2400))
abundance(fit, strata, areas)[, c("stratum", "n", "density", "abundance", "abundance_cv")]
b <- abundance(fit, strata, areas, bootstrap = list(B = 4, seed = 1))
b[, c("stratum", "abundance", "abundance_se", "bootstrap_abundance_se")]
}
}
