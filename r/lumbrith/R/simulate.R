# Simulated surveys: the analysis program's simulation run with the panel's
# values, written as survey files and read back as a survey object.

# The panel field of each argument of simulate_survey().
.panel_controls <- c(
  hours = "txtHours", empty = "txtEmpty", dead = "txtDead", lxte = "txtLxte", txte = "txtTxte",
  ESW = "txtESW", ESWmod = "txtESWmod", haza = "txtHaza", hazb = "txtHazb", haza_redu = "txtHaza_redu",
  dsd = "txtDsd", swim = "txtSwim", delay = "txtDelay", alert = "txtAlert"
)

#' @export
simulate_survey <- function(seed, hours = 50, empty = 70, dead = 300, lxte = 0, txte = 0,
                            ESW = 0.2, ESWmod = 0.1, haza = 0.23, hazb = 6.3, haza_redu = 0.8,
                            dsd = 0.2, swim = 0.4, delay = 0.05, alert = 1.1, abort_multi_leading = FALSE) {
  if (missing(seed)) stop("seed: a whole number is needed, so that the run can be repeated", call. = FALSE)
  seed <- .whole(seed, "seed", 0)
  values <- c()
  for (name in names(.panel_controls)) {
    v <- get(name)
    if (!is.numeric(v) || length(v) != 1 || !is.finite(v)) stop(name, ": a number is needed", call. = FALSE)
    values[name] <- v
  }
  dir <- tempfile("lumbrith")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  r <- .lumbrith_simulate(unname(.panel_controls), names(.panel_controls), unname(values), as.numeric(seed),
                          isTRUE(abort_multi_leading), file.path(dir, "user.txt"))
  s <- tryCatch(.survey_of_texts(r$legs, r$sightings, "simulation"), error = function(e) {
    stop("the simulated survey cannot be read: ", conditionMessage(e), call. = FALSE)
  })
  s$simulation <- list(values = values, seed = seed, abort_multi_leading = isTRUE(abort_multi_leading),
                       summary = r$summary)
  s
}
