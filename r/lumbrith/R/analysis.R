# The analyses built on a fit: the bootstrap over effort legs, the AIC table,
# the abundance table and the goodness of fit, each by the program's own code.

.check_fit <- function(fit) {
  if (!inherits(fit, "lumbrith_fit")) stop("fit: a lumbrith_fit is needed (fit_survey)", call. = FALSE)
}

.whole <- function(v, name, least) {
  if (length(v) != 1 || is.na(v) || v != round(v) || v < least) {
    stop(name, ": a whole number of at least ", least, " is needed", call. = FALSE)
  }
  v
}

#' @export
bootstrap_survey <- function(fit, B, seed, threads = 1, progress = interactive()) {
  .check_fit(fit)
  B <- .whole(B, "B", 2)
  seed <- .whole(seed, "seed", 0)
  threads <- .whole(threads, "threads", 1)
  r <- .lumbrith_bootstrap(.state(fit), as.integer(B), as.numeric(seed), as.integer(threads), isTRUE(progress))
  replicates <- utils::read.csv(text = r$csv, check.names = FALSE)
  structure(list(replicates = replicates, summary = r$summary, used = r$used, failed = r$failed,
                 on_bound = r$on_bound, B = B, seed = seed),
            class = "lumbrith_bootstrap")
}

#' @export
print.lumbrith_bootstrap <- function(x, ...) {
  cat("bootstrap over effort legs: ", x$B, " replicates, seed ", format(x$seed, scientific = FALSE),
      "; used ", x$used, ", failed ", x$failed, ", on a bound ", x$on_bound, "\n", sep = "")
  print(x$summary, digits = 6, row.names = FALSE)
  invisible(x)
}

#' @export
compare_models <- function(survey, list_of_free_lists, hazest = FALSE) {
  .check_survey(survey)
  if (!is.list(list_of_free_lists) || !length(list_of_free_lists)) {
    stop("list_of_free_lists: a list of character vectors is needed", call. = FALSE)
  }
  rows <- lapply(list_of_free_lists, function(free) {
    f <- fit_survey(survey, free = free, hazest = hazest, sd = TRUE)
    as.data.frame(.lumbrith_model_row(.state(f), paste(free, collapse = ",")), stringsAsFactors = FALSE)
  })
  t <- do.call(rbind, rows)
  t$AIC <- 2 * t$F + 2 * t$k
  t$dAIC <- t$AIC - min(t$AIC)
  t <- t[order(t$AIC), c("free", "k", "F", "AIC", "dAIC", "ESW", "sd_ESW", "ESWMOD", "sd_ESWMOD", "ifail")]
  rownames(t) <- NULL
  t
}

# The lines of a strata or areas file from a data frame's columns in order.
.frame_lines <- function(df, what, columns) {
  if (!is.data.frame(df)) stop(what, ": not a data frame", call. = FALSE)
  missing <- setdiff(columns, names(df))
  if (length(missing)) stop(what, ": missing column '", missing[1], "'", call. = FALSE)
  cells <- lapply(columns, function(c) {
    v <- df[[c]]
    ifelse(is.na(v), "", if (is.numeric(v)) format(v, digits = 17, trim = TRUE) else as.character(v))
  })
  paste0(paste(trimws(do.call(paste, cells)), collapse = "\n"), "\n")
}

# The bootstrap argument of abundance(): list(B = , seed = [, threads = ]
# [, progress = ]).
.bootstrap_settings <- function(bootstrap) {
  if (!is.list(bootstrap) || is.null(bootstrap$B) || is.null(bootstrap$seed)) {
    stop("bootstrap: list(B = replicates, seed = seed [, threads = threads]) is needed", call. = FALSE)
  }
  list(B = .whole(bootstrap$B, "bootstrap B", 2), seed = .whole(bootstrap$seed, "bootstrap seed", 0),
       threads = .whole(if (is.null(bootstrap$threads)) 1 else bootstrap$threads, "bootstrap threads", 1),
       progress = if (is.null(bootstrap$progress)) interactive() else isTRUE(bootstrap$progress))
}

#' @export
abundance <- function(fit, strata, areas, bootstrap = NULL) {
  .check_fit(fit)
  strata_columns <- c("kind", "leg", "stratum", if ("unit" %in% names(strata)) "unit")
  strata_text <- .frame_lines(strata, "strata", strata_columns)
  areas_text <- .frame_lines(areas, "areas", c("stratum", "area_km2"))
  if (is.null(bootstrap)) {
    r <- .lumbrith_abundance(.state(fit), strata_text, areas_text)
    for (w in r$warnings) warning(w, call. = FALSE)
    return(utils::read.csv(text = r$csv, check.names = FALSE, stringsAsFactors = FALSE))
  }
  b <- .bootstrap_settings(bootstrap)
  if (!is.null(fit$survey$covariates)) {
    stop("bootstrap: the estimation with a covariates file cannot run on parallel engines; ",
         "fit without covariates to bootstrap", call. = FALSE)
  }
  r <- .lumbrith_abundance_bootstrap(.state(fit), strata_text, areas_text, as.integer(b$B), as.numeric(b$seed),
                                     as.integer(b$threads), b$progress)
  for (w in r$warnings) warning(w, call. = FALSE)
  t <- utils::read.csv(text = r$csv, check.names = FALSE, stringsAsFactors = FALSE)
  attr(t, "replicates") <- utils::read.csv(text = r$replicates, check.names = FALSE)
  attr(t, "bootstrap") <- list(B = b$B, seed = b$seed, used = r$used)
  t
}

#' @export
gof <- function(fit) {
  .check_fit(fit)
  if (!is.null(fit$survey$covariates)) {
    stop("the goodness of fit needs the estimation without covariates file", call. = FALSE)
  }
  structure(.lumbrith_gof(.state(fit)), class = "lumbrith_gof")
}

#' @export
print.lumbrith_gof <- function(x, ...) {
  cat(x$text)
  invisible(x)
}
