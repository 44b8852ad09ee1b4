\name{read_survey}
\alias{read_survey}
\alias{print.lumbrith_survey}
\title{Read a circle-back survey from its leg and sighting files}
\description{
Reads \code{PREFIX.leg} and \code{PREFIX.sig} (and a covariates file when
given) with the same checks and messages as the analysis program's import.
}
\usage{
read_survey(prefix, covariates = NULL, truncate = FALSE)
}
\arguments{
  \item{prefix}{path of the survey files without \code{.leg} and \code{.sig}.}
  \item{covariates}{path of a covariates file, or \code{NULL}.}
  \item{truncate}{\code{TRUE} to leave out the sightings farther than 500 m
    from the track (beyond the model's strip) with a warning naming their
    lines, as \code{Quorvel --truncate}; \code{FALSE} refuses such a survey.}
}
\value{
An object of class \code{lumbrith_survey}: a list with the data frames
\code{legs} (one row per effort leg) and \code{sightings} (one row per
sighting), whose \code{"units"} attribute names each column's unit, the
survey's \code{name}, the \code{covariates} path and the file texts.
A \code{.} speed or circle-back distance (as on the leg before) is \code{NA}.
}
\details{
A refused file is an R error carrying the import's message, naming the file,
line and field (\code{"porpoise.sig:3: field 6: ..."}); lines after an empty
line that were not read, and sightings on a side marked as not surveyed
(counted as moderate), are R warnings.
}
\seealso{\code{\link{survey_from_frames}}, \code{\link{fit_survey}}}
\examples{
prefix <- file.path(system.file("extdata", package = "lumbrith"), "porpoise")
s <- read_survey(prefix)
s
head(s$sightings)
attr(s$sightings, "units")
}
