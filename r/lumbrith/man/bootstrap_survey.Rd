\name{bootstrap_survey}
\alias{bootstrap_survey}
\alias{print.lumbrith_bootstrap}
\title{Bootstrap over effort legs}
\description{
Resamples the survey's effort legs (each with its sightings; circle-back and
single legs separately) B times and refits each replicate from the fit's
estimate on its free list: the same replicates as
\code{Quorvel --bootstrap B --seed S}.
}
\usage{
bootstrap_survey(fit, B, seed, threads = 1, progress = interactive())
\method{print}{lumbrith_bootstrap}(x, ...)
}
\arguments{
  \item{fit}{a \code{lumbrith_fit}.}
  \item{B}{number of replicates, at least 2.}
  \item{seed}{whole number; the same seed gives the same replicates whatever
    the number of threads.}
  \item{threads}{engines fitting side by side.}
  \item{progress}{show on standard error, as groups of replicates finish,
    how many are done, the rate and the time left (one line, rewritten).}
  \item{x}{a \code{lumbrith_bootstrap}.}
  \item{...}{unused.}
}
\value{
An object of class \code{lumbrith_bootstrap}: \code{replicates}, a data frame
of the replicate CSV (replicate, ifail, on_bound, F and the free parameters),
\code{summary}, a data frame of estimate, se, bias and 95\% percentile
interval (low, high) per free parameter over the replicates whose fit
succeeded, and the counts \code{used}, \code{failed}, \code{on_bound}.
}
\details{Ctrl-C stops the bootstrap after the group of replicates in progress.}
\examples{
prefix <- file.path(system.file("extdata", package = "lumbrith"), "porpoise")
fit <- fit_survey(read_survey(prefix), free = c("ESW", "ESWMOD"), sd = FALSE)
\donttest{
b <- bootstrap_survey(fit, B = 4, seed = 1, threads = 2)
b
}
}
