library(icshift)
library(survival)

# Right-censored times with three strata: R survival's survdiff(... +
# strata(h), rho = rho) is the large-sample limit of the stratified G-rho
# tests (an event time t entered as the interval [t - 0.5, t]), to about
# 0.01 in p at 600 subjects.
set.seed(11)
n <- 600
h <- sample(c("a", "b", "c"), n, replace = TRUE)
g <- rbinom(n, 1, 0.5)
scale <- c(a = 1, b = 2, c = 0.6)[h]
t <- 1 + ceiling(rexp(n, 1 / (100 * scale * exp(0.25 * g))))
cens <- ceiling(runif(n, 20, 400))
d <- data.frame(time = pmin(t, cens), status = as.integer(t <= cens), g, h)
d$left <- ifelse(d$status == 1, d$time - 0.5, d$time)
d$right <- ifelse(d$status == 1, d$time, NA)
fit <- suppressWarnings(icshift(Surv(left, right, type = "interval2") ~ g + strata(h),
                                data = d, rho = 0.5, offset = 0, threads = 2,
                                progress = FALSE))
for (case in list(list(rho = 0, curve = "LR normal"),
                  list(rho = 0.5, curve = "rho0.5 normal"),
                  list(rho = 1, curve = "GW normal"))) {
  limit <- survdiff(Surv(time, status) ~ g + strata(h), data = d, rho = case$rho)
  p <- pchisq(limit$chisq, 1, lower.tail = FALSE)
  expect_equal(unname(fit$p_values[case$curve]), p, tolerance = 0.01,
               scale = 1, info = case$curve)
}
expect_true(grepl("3 strata by h: ", fit$summary_text, fixed = TRUE))

# The formula's strata() and the default method's strata = are one analysis;
# one stratum is the unstratified analysis.
small <- breast_cosmesis
small$centre <- rep(c("x", "y"), length.out = nrow(small))
a <- icshift(Surv(left, right, type = "interval2") ~ group + strata(centre),
             data = small, threads = 2, progress = FALSE)
b <- icshift(small$left, small$right, small$group, strata = small$centre,
             threads = 2, progress = FALSE)
expect_identical(a$curves, b$curves)
one <- icshift(small$left, small$right, small$group, strata = rep("all", nrow(small)),
               threads = 2, progress = FALSE)
plain <- icshift(small$left, small$right, small$group, threads = 2, progress = FALSE)
expect_identical(one$curves, plain$curves)
expect_error(icshift(small$left, small$right, small$group,
                     strata = replace(small$centre, 3, NA)), "no stratum")
expect_error(icshift(small$left, small$right, small$group, rho = -1), "rho")
