test_that("simulate_survey gives the survey files of the program's run", {
  dir <- run_quorvel(c("--simulate", "--seed", "5", "--set", "hours=8", "--set", "empty=20", "--set", "dsd=0.3",
                       "--set", "lxte=0.02", "--set", "ESWmod=0.12", "--write-survey", "sim"))
  s <- simulate_survey(seed = 5, hours = 8, empty = 20, dsd = 0.3, lxte = 0.02, ESWmod = 0.12)
  text <- function(path) readChar(path, file.info(path)$size, useBytes = TRUE)
  expect_identical(s$leg_text, text(file.path(dir, "sim.leg")))
  expect_identical(s$sig_text, text(file.path(dir, "sim.sig")))
  expect_s3_class(s, "lumbrith_survey")
  expect_equal(s$name, "simulation")
  expect_setequal(unique(s$sightings$type), c("L", "T", "S"))
  expect_equal(s$simulation$seed, 5)
  # Another seed, another run; the same seed, the same run.
  expect_false(identical(simulate_survey(seed = 6, hours = 8)$sig_text, simulate_survey(seed = 5, hours = 8)$sig_text))
  expect_identical(simulate_survey(seed = 5, hours = 8)$sig_text, simulate_survey(seed = 5, hours = 8)$sig_text)
})

test_that("simulate_survey's defaults are the panel's start values", {
  program <- lumbrith:::.lumbrith_simulation_defaults()
  names <- lumbrith:::.simulation_names
  defaults <- formals(simulate_survey)
  for (name in names(names)) expect_equal(defaults[[name]], program[[names[[name]]]], info = name)
})

test_that("fits of simulated surveys find the strip widths they were drawn with", {
  # One survey's estimate is off by up to a quarter; the mean of four is within 10 %.
  estimates <- sapply(1:4, function(seed) {
    fit <- fit_survey(simulate_survey(seed = seed, hours = 50, empty = 0), free = c("ESW", "ESWMOD"), sd = FALSE)
    coef(fit)[c("ESW", "ESWMOD")]
  })
  expect_lt(abs(mean(estimates["ESW", ]) / 0.2 - 1), 0.1)
  expect_lt(abs(mean(estimates["ESWMOD", ]) / 0.1 - 1), 0.1)
})

test_that("simulate_survey refuses values the program refuses", {
  expect_error(simulate_survey(seed = 1, dsd = 5), "dsd = 5: DSD must lie within its bounds 0.01 to 1", fixed = TRUE)
  expect_error(simulate_survey(seed = 1, swim = "fast"), "swim: a number is needed", fixed = TRUE)
  expect_error(simulate_survey(hours = 5), "seed: a whole number is needed", fixed = TRUE)
  expect_error(simulate_survey(seed = -1), "seed: a whole number of at least 0 is needed", fixed = TRUE)
  expect_error(simulate_survey(seed = 1, hours = 1, empty = 99), "the run has no circle-back", fixed = TRUE)
})
