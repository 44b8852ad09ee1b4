# Fitting a survey with the engine, and the methods R users expect of a fit.

.parameter_units <- c(
  ENCP = "per km2", ESW = "km", ESWMOD = "km", ENCPSINGLE = "per km2", HAZA = "km",
  HAZB = "", DSD = "km", SWIM = "m/s", DELAY = "km", ALERT = "", HAZA_REDU = ""
)

.check_survey <- function(survey) {
  if (!inherits(survey, "lumbrith_survey")) {
    stop("survey: a lumbrith_survey is needed (read_survey or survey_from_frames)", call. = FALSE)
  }
}

.covariates_path <- function(survey) if (is.null(survey$covariates)) "" else survey$covariates

# The survey's sightings beyond the strip: left out (TRUE) or refused.
.survey_truncate <- function(survey) isTRUE(survey$truncate)

.fit_texts <- function(survey, free, start, hazest, sd) {
  if (is.null(start)) start <- numeric()
  if (length(start) && is.null(names(start))) stop("start: a named vector is needed", call. = FALSE)
  if (!is.numeric(start)) stop("start: a named numeric vector is needed", call. = FALSE)
  .lumbrith_fit(survey$leg_text, survey$sig_text, survey$name, .covariates_path(survey), .survey_truncate(survey),
                as.character(free), setNames(as.numeric(start), names(start)), isTRUE(hazest), isTRUE(sd))
}

# The engine's state of a fit: the one it was made with, or, for a fit saved
# and loaded again (or made in another session), the same fit taken up again
# from its survey and estimates without fitting.
.state <- function(fit) {
  if (.lumbrith_alive(fit$state)) return(fit$state)
  s <- fit$survey
  .lumbrith_resume(s$leg_text, s$sig_text, s$name, .covariates_path(s), .survey_truncate(s), fit$estimates,
                   as.character(fit$free), isTRUE(fit$hazest_done), fit$negative_log_likelihood,
                   as.integer(fit$ifail), as.character(fit$warnings),
                   if (is.null(fit$kept_sd)) list() else fit$kept_sd)
}

.flag <- function(v, name) {
  if (!is.logical(v) || length(v) != 1 || is.na(v)) stop(name, ": TRUE or FALSE is needed", call. = FALSE)
  v
}

#' @export
# The default free list is the analysis program's (its window's check boxes).
fit_survey <- function(survey, free = c("ENCP", "ENCPSINGLE", "ESW", "ESWMOD", "DSD", "SWIM", "DELAY", "ALERT"),
                       start = NULL, hazest = FALSE, sd = TRUE, truncate = NULL) {
  .check_survey(survey)
  hazest <- .flag(hazest, "hazest")
  sd <- .flag(sd, "sd")
  if (!is.null(truncate)) survey$truncate <- .flag(truncate, "truncate")
  r <- .fit_texts(survey, free, start, hazest, sd)
  for (w in r$warnings) warning(w, call. = FALSE)
  r$survey <- survey
  r$call <- match.call()
  class(r) <- "lumbrith_fit"
  r
}

#' @export
coef.lumbrith_fit <- function(object, ...) object$estimates

#' @export
vcov.lumbrith_fit <- function(object, ...) {
  s <- object$sd
  if (!length(s) || is.na(s$cov_ESW_ESWMOD)) {
    stop("the covariance of ESW and ESWMOD was not formed (fit with sd = TRUE)", call. = FALSE)
  }
  names <- c("ESW", "ESWMOD")
  matrix(c(s$sd_ESW^2, s$cov_ESW_ESWMOD, s$cov_ESW_ESWMOD, s$sd_ESWMOD^2), 2, 2,
         dimnames = list(names, names))
}

#' @export
# BIC's n: the sighting records of the survey.
nobs.lumbrith_fit <- function(object, ...) nrow(object$survey$sightings)

#' @export
logLik.lumbrith_fit <- function(object, ...) {
  structure(-object$negative_log_likelihood, df = length(object$free), nobs = nobs(object),
            class = "logLik")
}

.estimate_table <- function(x) {
  est <- coef(x)
  se <- rep(NA_real_, length(est))
  names(se) <- names(est)
  if (length(x$sd)) {
    se["ESW"] <- x$sd$sd_ESW
    se["ESWMOD"] <- x$sd$sd_ESWMOD
  }
  data.frame(estimate = est, se = se, cv = se / abs(est), units = .parameter_units[names(est)],
             free = names(est) %in% x$free, row.names = names(est), stringsAsFactors = FALSE)
}

#' @export
print.lumbrith_fit <- function(x, ...) {
  cat("lumbrith fit of survey '", x$survey$name, "': ", length(x$free), " free parameters, -logL ",
      format(x$negative_log_likelihood, digits = 10), ", IFAIL ", x$ifail, "\n", sep = "")
  print(coef(x), digits = 6)
  invisible(x)
}

#' @export
summary.lumbrith_fit <- function(object, ...) {
  structure(list(name = object$survey$name, counts = object$counts, table = .estimate_table(object),
                 negative_log_likelihood = object$negative_log_likelihood,
                 aic = AIC(object), ifail = object$ifail, ifail_text = object$ifail_text,
                 g0 = object$g0, cov = if (length(object$sd)) object$sd$cov_ESW_ESWMOD else NA_real_,
                 warnings = object$warnings),
            class = "summary.lumbrith_fit")
}

#' @export
print.summary.lumbrith_fit <- function(x, ...) {
  cat("Circle-back survey '", x$name, "': ", x$counts[["leading"]], " leading and ",
      x$counts[["trailing"]], " trailing sightings, ", x$counts[["circle_back_legs"]],
      " circle-back legs, ", x$counts[["single_legs"]], " single legs\n\n", sep = "")
  t <- x$table
  number <- function(v, digits) ifelse(is.na(v), "", trimws(formatC(v, digits = digits, format = "g")))
  shown <- data.frame(estimate = number(t$estimate, 6), se = number(t$se, 4),
                      cv = ifelse(is.na(t$cv), "", sprintf("%.1f%%", 100 * t$cv)),
                      units = t$units, held = ifelse(t$free, "", "held"), row.names = rownames(t))
  print(shown, right = FALSE)
  cat("\n-logL ", format(x$negative_log_likelihood, digits = 10), "   AIC ", format(x$aic, digits = 10),
      "   IFAIL ", x$ifail, " (", x$ifail_text, ")\n", sep = "")
  if (!is.na(x$cov)) cat("cov(ESW, ESWMOD) ", format(x$cov, digits = 6), "\n", sep = "")
  if (length(x$g0)) {
    se <- function(v) if (is.na(v)) "" else paste0(" (SE ", format(v, digits = 4), ")")
    cat("g(0): good ", format(x$g0$good, digits = 6), se(x$g0$se_good), ", moderate ",
        format(x$g0$moderate, digits = 6), se(x$g0$se_moderate), "\n", sep = "")
  }
  if (length(x$warnings)) cat("Warnings:\n", paste0("  ", x$warnings, "\n"), sep = "")
  invisible(x)
}

# The distance histogram by condition, the good and moderate counts side by
# side in each bin, under the expected counts of the fitted detection functions.
#' @export
plot.lumbrith_fit <- function(x, ...) {
  h <- gof(x)$histogram
  lo <- head(h$edges, -1)
  hi <- tail(h$edges, -1)
  mid <- (lo + hi) / 2
  top <- max(c(h$good, h$moderate, h$curve_good, h$curve_moderate), na.rm = TRUE)
  graphics::plot(range(h$edges), c(0, 1.1 * top), type = "n",
                 xlab = "perpendicular distance y (km, negative = left)", ylab = "sightings per bin",
                 main = paste0("Detection function, survey '", x$survey$name, "'"), ...)
  graphics::rect(lo, 0, mid, h$good, col = "grey75")
  graphics::rect(mid, 0, hi, h$moderate, col = "grey40")
  graphics::lines(h$curve_x, h$curve_good, lwd = 2, col = "blue")
  graphics::lines(h$curve_x, h$curve_moderate, lwd = 2, col = "red", lty = 2)
  graphics::legend("topright", c("good", "moderate"), fill = c("grey75", "grey40"), border = "black",
                   col = c("blue", "red"), lty = c(1, 2), lwd = 2, bty = "n")
  invisible(x)
}
