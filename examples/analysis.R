# A whole analysis of the bundled example survey with the R package lumbrith
# (install it with `bash scripts/r-install.sh`, then `Rscript examples/analysis.R`):
# read, fit, AIC table, bootstrap, abundance, goodness of fit, plots and a
# simulated survey.
# The plots go to analysis.pdf in the current folder.
library(lumbrith)

dir <- system.file("extdata", package = "lumbrith")
survey <- read_survey(file.path(dir, "porpoise"))
print(survey)

# The program's default model, with the standard deviations of ESW and ESWMOD.
fit <- fit_survey(survey)
print(summary(fit))

# A smaller model, and both by AIC.
small <- fit_survey(survey, free = c("ESW", "ESWMOD", "DSD", "SWIM"))
print(AIC(fit, small))
print(compare_models(survey, list(c("ESW", "ESWMOD", "DSD", "SWIM"),
                                  c("ESW", "ESWMOD", "DSD", "SWIM", "DELAY", "ALERT"))))

# The bootstrap over effort legs (few replicates, to keep the example short;
# a real analysis takes 999).
boot <- bootstrap_survey(fit, B = 20, seed = 2026, threads = 2)
print(boot)

# Density and abundance in the two strata.
strata <- read.table(file.path(dir, "porpoise.strata"), col.names = c("kind", "leg", "stratum", "unit"))
areas <- read.table(file.path(dir, "porpoise.areas"), col.names = c("stratum", "area_km2"))
table <- abundance(fit, strata, areas)
print(table[, c("stratum", "n", "density", "density_lcl", "density_ucl", "abundance", "abundance_cv")])

# The same table with the bootstrap within strata beside the analytic intervals.
boot_table <- abundance(fit, strata, areas, bootstrap = list(B = 20, seed = 2026, threads = 2))
print(boot_table[, c("stratum", "abundance", "abundance_lcl", "abundance_ucl",
                     "bootstrap_abundance_lcl", "bootstrap_abundance_ucl")])

# Goodness of fit of the detection function.
check <- gof(fit)
print(check)

# The estimator on a survey simulated with known strip widths.
simulated <- simulate_survey(seed = 7, hours = 50, empty = 0, ESW = 0.2, ESWmod = 0.1)
print(simulated)
print(coef(fit_survey(simulated, free = c("ESW", "ESWMOD"), sd = FALSE))[c("ESW", "ESWMOD")])

grDevices::pdf("analysis.pdf")
plot(fit)
hist(boot$replicates$ESW, main = "Bootstrap replicates of ESW", xlab = "ESW (km)")
abline(v = coef(fit)[["ESW"]], col = "red", lwd = 2)
invisible(grDevices::dev.off())
cat("plots written to analysis.pdf\n")
