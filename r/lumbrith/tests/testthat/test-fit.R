test_that("the estimates equal the program's JSON to 1e-12", {
  dir <- run_quorvel(c("--import", example_prefix(), "--sd", "--json", "out.json"))
  json <- file.path(dir, "out.json")
  fit <- example_fit()
  expected <- json_numbers(json, "estimates")
  expect_equal(names(coef(fit)), names(expected))
  expect_equal(coef(fit), expected, tolerance = 1e-12)
  expect_equal(fit$negative_log_likelihood, json_number(json, "negative_log_likelihood"), tolerance = 1e-12)
  expect_equal(sqrt(diag(vcov(fit))), c(ESW = json_number(json, "sd_ESW"), ESWMOD = json_number(json, "sd_ESWMOD")),
               tolerance = 1e-12)
  expect_equal(vcov(fit)[1, 2], json_number(json, "cov_ESW_ESWMOD"), tolerance = 1e-12)
  g0 <- json_numbers(json, "g0")
  expect_equal(fit$g0$good, g0[["good"]], tolerance = 1e-12)
  expect_equal(fit$g0$moderate, g0[["moderate"]], tolerance = 1e-12)
})

test_that("a fit from frames equals the fit from the files", {
  s <- read_survey(example_prefix())
  from_frames <- survey_from_frames(s$legs, s$sightings)
  a <- fit_survey(s, sd = FALSE)
  b <- fit_survey(from_frames, sd = FALSE)
  expect_identical(coef(a), coef(b))
})

test_that("logLik carries the free parameters as df, so AIC and BIC work", {
  s <- read_survey(example_prefix())
  fit1 <- example_fit()
  fit2 <- fit_survey(s, free = c("ENCP", "ESW", "ESWMOD", "DSD", "SWIM"), sd = FALSE)
  expect_equal(attr(logLik(fit1), "df"), 8)
  # ENCPSINGLE is always free, named or not.
  expect_equal(attr(logLik(fit2), "df"), 6)
  a <- AIC(fit1, fit2)
  expect_equal(a$df, c(8, 6))
  expect_equal(a$AIC, c(2 * fit1$negative_log_likelihood + 16, 2 * fit2$negative_log_likelihood + 12))
  expect_equal(BIC(fit1), 2 * fit1$negative_log_likelihood + 8 * log(nrow(s$sightings)))
  # A held parameter keeps its start value.
  expect_equal(coef(fit2)[["ALERT"]], 1.1)
})

test_that("summary shows estimates, SE, CV, units, g(0)", {
  out <- capture.output(summary(example_fit()))
  expect_true(any(grepl("^ESW +0\\.158783 +0\\.054[0-9]* +34\\.2% +km", out)))
  expect_true(any(grepl("^HAZA .*held", out)))
  expect_true(any(grepl("^g\\(0\\): good 0\\.30", out)))
  expect_true(any(grepl("IFAIL 0 \\(converged\\)", out)))
})

test_that("start values and a bad free name reach the program's checks", {
  s <- read_survey(example_prefix())
  expect_error(fit_survey(s, free = c("ESW", "SPEED")), "free: unknown parameter 'SPEED'")
  expect_error(fit_survey(s, sd = "yes"), "sd: TRUE or FALSE")
  expect_error(fit_survey(s, start = c(ESW = 5)), "start ESW = 5: ESW must lie within its bounds 0.01 to 2")
  expect_error(fit_survey(s, start = c(WIDTH = 1)), "start: no parameter .* WIDTH")
  held <- fit_survey(s, free = c("ENCP", "ESW", "ESWMOD"), start = c(DSD = 0.3, swim = 0.5), sd = FALSE)
  expect_equal(coef(held)[c("DSD", "SWIM")], c(DSD = 0.3, SWIM = 0.5))
})

test_that("plot draws the detection function over the histogram", {
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  expect_silent(plot(example_fit()))
  grDevices::dev.off()
  expect_gt(file.size(file), 1000)
})

test_that("reading and fitting write no file", {
  before <- list.files(tempdir(), recursive = TRUE, all.files = TRUE)
  here <- tempfile("here")
  dir.create(here)
  old <- setwd(here)
  on.exit(setwd(old))
  s <- read_survey(example_prefix())
  f <- fit_survey(s, free = c("ESW", "ESWMOD"), sd = FALSE)
  expect_equal(list.files(tempdir(), recursive = TRUE, all.files = TRUE), before)
  expect_equal(list.files(here, all.files = TRUE, no.. = TRUE), character())
})

test_that("a fit saved and loaded again works with every function", {
  fit <- example_fit()
  # Serialised as saveRDS() writes it: the engine's state does not travel.
  loaded <- unserialize(serialize(fit, NULL))
  expect_equal(coef(loaded), coef(fit))
  expect_equal(gof(loaded)$text, gof(fit)$text)
  strata <- utils::read.table(paste0(example_prefix(), ".strata"), col.names = c("kind", "leg", "stratum", "unit"),
                              stringsAsFactors = FALSE)
  areas <- data.frame(stratum = c("West", "East"), area_km2 = c(1800, 2400))
  expect_identical(suppressWarnings(abundance(loaded, strata, areas)), suppressWarnings(abundance(fit, strata, areas)))
  expect_equal(bootstrap_survey(loaded, B = 2, seed = 7, progress = FALSE)$replicates,
               bootstrap_survey(fit, B = 2, seed = 7, progress = FALSE)$replicates)
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  expect_silent(plot(loaded))
  grDevices::dev.off()
  unlink(file)
})

test_that("truncate leaves the sightings beyond the strip out, or refuses them", {
  dir <- tempfile("far")
  dir.create(dir)
  file.copy(paste0(example_prefix(), ".leg"), file.path(dir, "far.leg"))
  sig <- readLines(paste0(example_prefix(), ".sig"))
  first <- strsplit(sig[1], " ")[[1]]
  first[6] <- "-650"
  writeLines(c(paste(first, collapse = " "), sig[-1]), file.path(dir, "far.sig"))
  expect_error(read_survey(file.path(dir, "far")), "field 6")
  s <- suppressWarnings(read_survey(file.path(dir, "far"), truncate = TRUE))
  expect_true(s$truncate)
  f <- suppressWarnings(fit_survey(s, free = c("ESW", "ESWMOD"), sd = FALSE))
  expect_equal(f$counts[["leading"]], example_fit()$counts[["leading"]] - 1)
})
