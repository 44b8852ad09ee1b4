# Survey objects: the leg and sighting tables of a survey as data frames, with
# the file texts that the C++ import reads (the same checks as the program).

.leg_columns <- c(
  "leg", "start_h", "start_m", "start_s", "end_h", "end_m", "end_s",
  "condition", "speed", "circle_distance", paste0("offset_bin_", 1:20),
  "bin_width", "type"
)
.leg_units <- c(
  leg = "", start_h = "h", start_m = "min", start_s = "s", end_h = "h",
  end_m = "min", end_s = "s", condition = "code (tens left, units right)",
  speed = "m/s", circle_distance = "m", setNames(rep("legs", 20), paste0("offset_bin_", 1:20)),
  bin_width = "m", type = "2 circle-back, else single"
)
.sighting_columns <- c(
  "leg", "type", "h1", "m1", "s1", "y", "offset", "h2", "m2", "s2",
  "other_offset", "direction"
)
.sighting_units <- c(
  leg = "", type = "L leading, T trailing, S single", h1 = "h", m1 = "min",
  s1 = "s", y = "m (negative left)", offset = "m", h2 = "h", m2 = "min",
  s2 = "s", other_offset = "m", direction = "degrees (negative unknown)"
)

# Fields of records (character vectors) into a data frame of the named
# numeric columns; fields past them go into one text column `extra`.
.records_frame <- function(records, columns, text_columns = character()) {
  n <- length(columns)
  cell <- function(r, j) if (j <= length(r)) r[[j]] else NA_character_
  df <- as.data.frame(lapply(seq_len(n), function(j) vapply(records, cell, "", j = j)),
                      stringsAsFactors = FALSE, col.names = columns)
  for (col in setdiff(columns, text_columns)) {
    v <- df[[col]]
    v[v == "."] <- NA
    df[[col]] <- suppressWarnings(as.numeric(v))
  }
  df$extra <- vapply(records, function(r) if (length(r) > n) paste(r[-seq_len(n)], collapse = " ") else "", "")
  df
}

# The texts are the files' own when read from files, so that every later step
# reads exactly what the program reads.
.make_survey <- function(legs, sightings, name, covariates,
                         leg_text = .leg_text(legs), sig_text = .sighting_text(sightings)) {
  attr(legs, "units") <- .leg_units
  attr(sightings, "units") <- .sighting_units
  structure(list(legs = legs, sightings = sightings, name = name, covariates = covariates,
                 leg_text = leg_text, sig_text = sig_text),
            class = "lumbrith_survey")
}

.file_text <- function(path) readChar(path, file.info(path)$size, useBytes = TRUE)

# A survey of the texts of its two files, checked by the program's import
# (named NAME.leg and NAME.sig in its messages).
.survey_of_texts <- function(leg_text, sig_text, name, covariates = NULL, truncate = FALSE) {
  cov <- if (is.null(covariates)) "" else covariates
  .lumbrith_check_texts(leg_text, sig_text, name, cov, truncate)
  legs <- .records_frame(.lumbrith_text_records(leg_text), .leg_columns)
  sig <- .records_frame(.lumbrith_text_records(sig_text), .sighting_columns, "type")
  sig$type <- gsub("'", "", sig$type, fixed = TRUE)
  s <- .make_survey(legs, sig, name, covariates, leg_text, sig_text)
  s$truncate <- truncate
  s
}

#' @export
read_survey <- function(prefix, covariates = NULL, truncate = FALSE) {
  if (!is.logical(truncate) || length(truncate) != 1 || is.na(truncate)) {
    stop("truncate: TRUE or FALSE is needed", call. = FALSE)
  }
  prefix <- path.expand(prefix)
  cov <- if (is.null(covariates)) "" else normalizePath(covariates, mustWork = FALSE)
  # The files' own checks and messages, naming the files.
  .lumbrith_check_files(prefix, cov, truncate)
  .survey_of_texts(.file_text(paste0(prefix, ".leg")), .file_text(paste0(prefix, ".sig")), basename(prefix),
                   if (is.null(covariates)) NULL else cov, truncate)
}

.format_cells <- function(v) {
  out <- ifelse(is.na(v), ".", format(v, digits = 15, scientific = FALSE, trim = TRUE))
  out
}

.leg_text <- function(legs) {
  cols <- lapply(.leg_columns, function(c) .format_cells(legs[[c]]))
  lines <- do.call(paste, cols)
  if (!is.null(legs$extra)) lines <- trimws(paste(lines, legs$extra), "right")
  paste0(paste(lines, collapse = "\n"), "\n")
}

.sighting_text <- function(sightings) {
  cols <- lapply(.sighting_columns, function(c) {
    if (c == "type") paste0("'", sightings$type, "'") else .format_cells(sightings[[c]])
  })
  paste0(paste(do.call(paste, cols), collapse = "\n"), "\n")
}

# The first cell of a frame that is not a number where one belongs, named by
# row and column; the first missing column.
.check_frame <- function(df, what, columns, required, text_columns = character()) {
  if (!is.data.frame(df)) stop(what, ": not a data frame", call. = FALSE)
  missing <- setdiff(required, names(df))
  if (length(missing)) stop(what, ": missing column '", missing[1], "'", call. = FALSE)
  for (col in setdiff(intersect(columns, names(df)), text_columns)) {
    v <- df[[col]]
    if (is.numeric(v)) next
    num <- suppressWarnings(as.numeric(as.character(v)))
    bad <- which(is.na(num) & !is.na(v) & as.character(v) != ".")
    if (length(bad)) {
      stop(sprintf("%s row %d, column '%s': '%s' is not a number", what, bad[1], col, as.character(v[bad[1]])),
           call. = FALSE)
    }
    df[[col]] <- num
  }
  df
}

#' @export
survey_from_frames <- function(legs, sightings) {
  leg_required <- c(.leg_columns[1:10], "bin_width", "type")
  legs <- .check_frame(legs, "legs", .leg_columns, leg_required)
  for (col in setdiff(.leg_columns, names(legs))) legs[[col]] <- 0
  sightings <- .check_frame(sightings, "sightings", .sighting_columns, .sighting_columns, "type")
  for (col in setdiff(.leg_columns, c("speed", "circle_distance"))) {
    bad <- which(is.na(legs[[col]]))
    if (length(bad)) stop(sprintf("legs row %d, column '%s': a number is needed", bad[1], col), call. = FALSE)
  }
  circle <- legs$leg[legs$type == 2]
  single <- legs$leg[legs$type != 2]
  for (i in seq_len(nrow(sightings))) {
    t <- as.character(sightings$type[i])
    if (!t %in% c("L", "T", "S")) {
      stop(sprintf("sightings row %d, column 'type': '%s' is not L, T or S", i, t), call. = FALSE)
    }
    known <- if (t == "S") single else circle
    if (!sightings$leg[i] %in% known) {
      kind <- if (t == "S") "single" else "circle-back"
      stop(sprintf("sightings row %d, column 'leg': %s leg %s is not in legs", i, kind,
                   format(sightings$leg[i])), call. = FALSE)
    }
  }
  s <- .make_survey(legs, sightings, "frames", NULL)
  .lumbrith_check_texts(s$leg_text, s$sig_text, "frames", "", FALSE)
  s
}

#' @export
print.lumbrith_survey <- function(x, ...) {
  cat("lumbrith survey '", x$name, "': ", sum(x$legs$type == 2), " circle-back legs, ",
      sum(x$legs$type != 2), " single legs, ", nrow(x$sightings), " sightings (",
      paste(names(table(x$sightings$type)), table(x$sightings$type), sep = " ", collapse = ", "), ")\n", sep = "")
  invisible(x)
}
