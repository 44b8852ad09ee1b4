# Simulated surveys: the analysis program's simulation run with the panel's
# values, written as survey files and read back as a survey object.

# The name the program gives each argument of simulate_survey(): the model's
# parameters by their engine names, the run's numbers as they are.
.simulation_names <- c(
  hours = "hours", empty = "empty", dead = "dead", lxte = "lxte", txte = "txte",
  ESW = "ESW", ESWmod = "ESWMOD", haza = "HAZA", hazb = "HAZB", haza_redu = "HAZA_REDU",
  dsd = "DSD", swim = "SWIM", delay = "DELAY", alert = "ALERT"
)

#' @export
simulate_survey <- function(seed, hours = 50, empty = 70, dead = 300, lxte = 0, txte = 0,
                            ESW = 0.2, ESWmod = 0.1, haza = 0.23, hazb = 6.3, haza_redu = 0.8,
                            dsd = 0.2, swim = 0.4, delay = 0.05, alert = 1.1, abort_multi_leading = FALSE) {
  if (missing(seed)) stop("seed: a whole number is needed, so that the run can be repeated", call. = FALSE)
  seed <- .whole(seed, "seed", 0)
  values <- c()
  for (name in names(.simulation_names)) {
    v <- get(name)
    if (!is.numeric(v) || length(v) != 1 || !is.finite(v)) stop(name, ": a number is needed", call. = FALSE)
    values[name] <- v
  }
  r <- .lumbrith_simulate(setNames(unname(values), unname(.simulation_names)), names(.simulation_names),
                          as.numeric(seed), isTRUE(abort_multi_leading))
  s <- tryCatch(.survey_of_texts(r$legs, r$sightings, "simulation"), error = function(e) {
    stop("the simulated survey cannot be read: ", conditionMessage(e), call. = FALSE)
  })
  s$simulation <- list(values = values, seed = seed, abort_multi_leading = isTRUE(abort_multi_leading),
                       summary = r$summary)
  s
}
