test_that("the bootstrap gives the program's replicates for a seed", {
  dir <- run_quorvel(c("--import", example_prefix(), "--bootstrap", "4", "--seed", "11", "--threads", "2",
                       "--csv", "boot.csv", "--json", "boot.json"))
  expected <- utils::read.csv(file.path(dir, "boot.csv"), check.names = FALSE)
  b <- bootstrap_survey(example_fit(), B = 4, seed = 11, threads = 2)
  expect_equal(b$replicates, expected, tolerance = 1e-12)
  expect_equal(b$summary$name, c("ENCP", "ESW", "ESWMOD", "ENCPSINGLE", "DSD", "SWIM", "DELAY", "ALERT"))
  expect_equal(b$used + b$failed, 4)
  # One thread: the same replicates, with the progress shown.
  shown <- capture.output(one <- bootstrap_survey(example_fit(), B = 4, seed = 11, threads = 1, progress = TRUE),
                          type = "message")
  expect_equal(one$replicates, b$replicates)
  expect_match(paste(shown, collapse = "\n"), "\rbootstrap: 4 of 4 replicates, [0-9.]+ per s, about 0 s left$")
})

test_that("compare_models orders the free lists by AIC", {
  s <- read_survey(example_prefix())
  t <- compare_models(s, list(c("ESW", "ESWMOD"), c("ESW", "ESWMOD", "DSD", "SWIM", "DELAY", "ALERT")))
  expect_equal(names(t), c("free", "k", "F", "AIC", "dAIC", "ESW", "sd_ESW", "ESWMOD", "sd_ESWMOD", "ifail"))
  expect_equal(sort(t$k), c(4, 8))
  expect_equal(t$AIC, 2 * t$F + 2 * t$k)
  expect_equal(t$dAIC[1], 0)
  expect_true(all(diff(t$AIC) >= 0))
  expect_equal(t$F[t$k == 8], example_fit()$negative_log_likelihood, tolerance = 1e-12)
})

test_that("abundance gives the program's table", {
  dir <- run_quorvel(c("--import", example_prefix(), "--sd", "--strata", paste0(example_prefix(), ".strata"),
                       "--areas", paste0(example_prefix(), ".areas"), "--csv", "abundance.csv"))
  expected <- utils::read.csv(file.path(dir, "abundance.csv"), check.names = FALSE, stringsAsFactors = FALSE)
  strata <- utils::read.table(paste0(example_prefix(), ".strata"), col.names = c("kind", "leg", "stratum", "unit"),
                              stringsAsFactors = FALSE)
  areas <- data.frame(stratum = c("West", "East"), area_km2 = c(1800, 2400))
  t <- suppressWarnings(abundance(example_fit(), strata, areas))
  expect_equal(t, expected, tolerance = 1e-12)
  expect_equal(t$stratum, c("West", "East", "total"))
  expect_error(abundance(example_fit(), strata, areas[1, ]), "East")
})

test_that("gof gives the program's goodness of fit", {
  dir <- run_quorvel(c("--import", example_prefix(), "--json", "out.json"))
  g <- gof(example_fit())
  json <- readLines(file.path(dir, "out.json"))
  line <- grep('"gof": ', json, value = TRUE)[1]
  w2 <- as.numeric(sub('.*"cvm_w2": ([^,]*),.*', "\\1", line))
  ks <- as.numeric(sub('.*"ks_d": ([^,]*),.*', "\\1", line))
  expect_equal(g$cvm_w2, w2, tolerance = 1e-12)
  expect_equal(g$ks_d, ks, tolerance = 1e-12)
  expect_equal(g$n, 205)
  expect_equal(sum(g$chisq$observed), g$n)
})

test_that("abundance with a bootstrap gives the program's table and replicates", {
  strata_file <- paste0(example_prefix(), ".strata")
  dir <- run_quorvel(c("--import", example_prefix(), "--sd", "--bootstrap", "4", "--seed", "11", "--threads", "2",
                       "--strata", strata_file, "--areas", paste0(example_prefix(), ".areas"),
                       "--csv", "boot.csv", "--json", "boot.json"))
  replicates <- utils::read.csv(file.path(dir, "boot.csv"), check.names = FALSE)
  strata <- utils::read.table(strata_file, col.names = c("kind", "leg", "stratum", "unit"), stringsAsFactors = FALSE)
  areas <- data.frame(stratum = c("West", "East"), area_km2 = c(1800, 2400))
  t <- suppressWarnings(abundance(example_fit(), strata, areas, bootstrap = list(B = 4, seed = 11, threads = 2)))
  expect_equal(attr(t, "replicates"), replicates, tolerance = 1e-12)
  expect_equal(attr(t, "bootstrap")$used, 4)
  # The program's JSON total, and the SE as the spread of the replicates' totals.
  total <- sub('.*"total": \\{([^}]*)\\}.*', "\\1", paste(readLines(file.path(dir, "boot.json")), collapse = " "))
  json <- function(key) as.numeric(sub(paste0('.*"', key, '": ([^,]*),.*'), "\\1", paste0(total, ",")))
  for (key in c("bootstrap_density_se", "bootstrap_abundance_se", "bootstrap_abundance_lcl", "bootstrap_abundance_ucl")) {
    expect_equal(t[[key]][3], json(key), tolerance = 1e-12, info = key)
  }
  expect_equal(t$bootstrap_abundance_se[3], sd(replicates$abundance_total), tolerance = 1e-12)
  # The analytic columns are those of the table without the bootstrap.
  plain <- suppressWarnings(abundance(example_fit(), strata, areas))
  expect_equal(t[names(plain)], plain)
  expect_error(abundance(example_fit(), strata, areas, bootstrap = 4), "bootstrap: list(B = ", fixed = TRUE)
  expect_error(abundance(example_fit(), strata, areas, bootstrap = list(B = 1, seed = 2)),
               "bootstrap B: a whole number of at least 2 is needed", fixed = TRUE)
})
