\name{icshift}
\alias{icshift}
\alias{icshift.formula}
\alias{icshift.default}
\title{Confidence intervals for the shift between two interval-censored samples}
\description{
Estimates the shift \eqn{\theta} in \eqn{\log(c + T_1) = \log(c + T_2) + \theta},
\eqn{c = 30 \cdot \mathrm{offset}}, between two samples of interval-censored
times, by inverting logrank (LR) and generalized Wilcoxon (GW) permutation
score tests over a grid of trial shifts, with the normal and the double
saddlepoint approximation of the permutation distribution. The numbers are
those of the icshift program on the same data.
}
\usage{
icshift(...)

\method{icshift}{formula}(formula, data, subset, na.action, alpha = 0.05,
        offset = 1, sample1 = NULL, grid = c(-3, 3, 0.001), threads = NULL,
        permutations = 0, seed = 1, dense_estimator = FALSE, progress = NULL,
        estimator = "auto", ..., rho = NULL, time_unit = NULL,
        log_constant = NULL, at = NULL)

\method{icshift}{default}(left, right, group, alpha = 0.05, offset = 1,
        sample1 = NULL, grid = c(-3, 3, 0.001), threads = NULL,
        permutations = 0, seed = 1, dense_estimator = FALSE, progress = NULL,
        estimator = "auto", ..., rho = NULL, strata = NULL,
        time_unit = NULL, log_constant = NULL, at = NULL)
}
\arguments{
  \item{formula}{\code{Surv(left, right, type = "interval2") ~ group}: an
    interval \code{Surv} response (\code{type = "interval2"} or
    \code{"interval"}; \code{Surv(t, t, type = "interval2")} is an exact
    time) or a right-censored one, \code{Surv(time, event)}, and the
    variable of the two groups; \code{~ group + strata(centre)} for the
    analysis stratified by \code{centre}, as in survival's \code{survdiff}
    (\code{strata(a, b)}: their combinations). A row whose ends are both
    missing says nothing about its time: it is analysed as open at both
    ends, counted and warned about.}
  \item{data}{a data frame holding the variables of \code{formula}.}
  \item{subset, na.action}{as in survival's modelling functions, through
    \code{model.frame}. Without \code{na.action} a subject with no group
    or no ends is an error that names it; \code{na.action = na.omit} drops
    it instead.}
  \item{left, right}{numeric vectors, the ends of each subject's interval.
    A left end of 0, \code{NA} or \code{-Inf} marks a left-censored time
    (an event time is never negative, so \code{Surv(0, 5, type =
    "interval2")} is the same observation as \code{Surv(NA, 5, ...)});
    \code{NA} or \code{Inf} on the right a right-censored one; left =
    right > 0 is an exactly observed event time. Every other
    value, 10000 among them, is an ordinary time. Text is an error. The
    summary counts the missing (\code{NA}) ends apart from those given as
    0 or an infinity.}
  \item{group}{the group of each subject: two distinct values, none
    missing.}
  \item{alpha}{the error level of the two-sided intervals.}
  \item{offset}{times are analysed as \code{log(30 * offset + t)}; see
    \sQuote{The time unit} below.}
  \item{time_unit}{instead of \code{offset}, the unit of the times:
    \code{"days"}, \code{"weeks"}, \code{"months"} or \code{"years"};
    c of \code{log(c + t)} is then the classic 30 months in that unit (a
    month of 30 days: \code{offset} 30, 30/7, 1, 1/12).}
  \item{log_constant}{instead of \code{offset}, c of \code{log(c + t)}
    itself, in the unit of the times. At most one of \code{offset},
    \code{time_unit} and \code{log_constant} may be given.}
  \item{sample1}{the group value of sample 1, the shifted sample.
    \code{NULL}: 1 (or \code{TRUE}) for groups coded 0 and 1 (as numbers,
    logical values or the text \code{"0"}, \code{"1"}); for a factor its
    second level, shifted against the first, the reference level, so that
    \eqn{\theta} has the sign of \code{survreg}'s coefficient of that
    level; any other two values need \code{sample1}.}
  \item{grid}{\code{c(from, to, step)}: the trial shifts, any range with
    \code{from <= to} (one shift when equal); the p-values need 0 on the
    grid (\code{from} a whole multiple of \code{step}).}
  \item{threads}{the number of threads, 1 to 1024. \code{NULL}: the option
    \code{icshift.threads} when set, else the environment variable
    \code{ICSHIFT_THREADS} when set, else one per processor the R process
    may use. Give \code{threads = 1} when analyses run side by side (see
    \sQuote{Many data sets}). The results do not depend on it.}
  \item{progress}{\code{TRUE} for a text progress bar on the console,
    \code{FALSE} for none. \code{NULL}: the option \code{icshift.progress}
    when set, else a bar in an interactive session unless the analysis runs
    on one thread. The bar shows the share of the planned work done (each
    faithful estimate weighed by the size of its fit, each converged one
    alike), not of the shifts, so that it follows the time the analysis
    takes.}
  \item{permutations}{the permutation curves from this many random
    relabellings (0: none), or \code{"exact"} for all of them. Random
    relabellings that would not fit in the memory the process may take are
    refused with an error before any is drawn, naming the need, the room
    and a number that fits.}
  \item{seed}{the seed of the random relabellings: with the same
    \code{permutations} and \code{seed} the curves are those of the
    program's \code{--permutations M --seed S}, to the bit.}
  \item{dense_estimator}{the older spelling of \code{estimator = "dense"}:
    every shift analysed on its own by the straightforward form of the
    faithful estimator, slow, the same results, for checks; refused with
    \code{estimator = "faithful"} or \code{"converged"}.}
  \item{estimator}{\code{"auto"} (the default): \code{"faithful"} for a
    study of at most 1000 subjects, the most the classic program took,
    \code{"converged"} above, the same rule as the program's;
    \code{"faithful"}: the classic program's digits;
    \code{"converged"}: order-free and run to convergence, much faster for
    large studies with continuous times, the intervals within about a grid
    step of the faithful ones, but not the classic digits.}
  \item{rho}{G-rho weightings tested besides LR and GW, numbers of 0 or
    more: the scores of the error distribution \eqn{S(u) = (1 + \rho
    e^u)^{-1/\rho}}{S(u) = (1 + rho e^u)^(-1/rho)}, the interval-censored
    form of the weights \eqn{S^\rho}{S^rho} of \code{survdiff(rho = )};
    \code{rho = 0} is LR, \code{rho = 1} GW (computed by their code, the
    same numbers). Their curves follow the others in every part of the
    result, named \code{"rho0.5 normal"} and the like. Named only.}
  \item{strata}{the stratum of each subject (default method; the formula
    takes \code{strata()}): one shift common to the strata; at each trial
    shift an estimate, the scores and the relabellings within each stratum,
    the statistic the sum of the strata's, its mean and variance centred in
    each. A stratum of one sample is kept (it adds nothing) and named in a
    warning; a missing stratum is an error; one stratum is the unstratified
    analysis, to the last digit. Named only.}
  \item{at}{\code{NULL} (the grid), or the shifts to test in place of the
    grid, in increasing order, such as \code{0} for the p-value of a power
    simulation: one fit per shift, no intervals (\code{confint} and
    \code{plot} refuse), the curves at those shifts and \code{p_values}
    (\code{NA} unless 0 is listed). With the faithful estimator each value
    is the grid's at the same shift, to the bit. Named only.}
  \item{\dots}{an error when given: no argument is silently ignored.}
}
\value{
An object of class \code{"icshift"}, a list with
  \item{intervals}{a data frame of the intervals, the rows of the
    program's \code{--intervals} file: \code{weighting} (\code{"LR"},
    \code{"GW"}), \code{approximation} (\code{"normal"},
    \code{"saddlepoint"}, and \code{"permutation"} with
    \code{permutations}), \code{kind} (\code{"conservative"}, one step
    wider at each end, then \code{"regular"}, the inner grid points at the
    crossings of the thresholds), \code{lower}, \code{upper} and the
    curve's values there, \code{cdf_lower} and \code{cdf_upper}; \code{NA}
    for an end the grid never reaches.}
  \item{point_estimates}{the point estimate of each curve.}
  \item{p_values}{the two-sided p-value of \eqn{\theta = 0} of each curve.}
  \item{notes}{a data frame of what the analysis noted at single shifts:
    \code{shift} (1-based index of the grid), \code{theta},
    \code{weighting}, \code{kind} (\code{"lower_support_bound"},
    \code{"upper_support_bound"}, \code{"t_hat_zero"}) and \code{mid_p}.}
  \item{warnings}{a data frame of the warnings, \code{code} and
    \code{text}; each is also given as an R warning.}
  \item{curves}{the curves, one row per trial shift (see
    \code{\link{as.data.frame.icshift}}).}
  \item{counts}{the counts of skipped shifts and notes.}
  \item{summary_text}{the summary block that \code{print} shows.}
  \item{alpha, offset, n, n1, sample1, sample2, name, threads, estimator,
    elapsed, call}{the
    settings, the numbers of subjects, and the run (\code{estimator} the
    one that ran).}
  \item{estimator_choice}{the estimator that ran and why, such as
    \code{"converged: more than 1000 subjects"}.}
  \item{log_constant, scale_text, axis_title}{c of \code{log(c + t)}, the
    scale in words where \code{time_unit} or \code{log_constant} set it
    (else \code{""}), and the plot's axis title.}
  \item{study_counts}{the subjects by observation (exact, interval, left,
    right, unbounded) and the missing ends (missing_left, missing_right,
    missing_both).}
Data the analysis cannot use stop with an R error whose message is that of
the icshift program, naming the data and the subject.

An interrupt (Ctrl-C, or Esc in the R GUI) stops the analysis within a
fraction of a second and arrives as R's own interrupt condition:
\code{tryCatch(..., interrupt = )} catches it, \code{tryCatch(..., error = )}
and \code{try} do not, so a loop over many fits still stops.
}
\section{The time unit}{
The shift acts on \eqn{\log(30 \cdot \mathrm{offset} + t)}{log(30 * offset + t)}, so for
a given \code{offset} the answer depends on the unit of the times: the
bundled example in months gives the LR interval (0.096, 0.418); the same
data in days with \code{offset = 1} give (0.162, 0.805), since 30 is then
small against the times and \eqn{\theta}{theta} close to a log time ratio.
Scale \code{offset} with the unit to keep the analysis the same
(\code{offset = 1} for months is \code{offset = 30} for days), and report
the scale with the interval; \code{exp(theta)} is a ratio of
\eqn{30 \cdot \mathrm{offset} + t}{30 * offset + t}, a time ratio only where
\eqn{30 \cdot \mathrm{offset}}{30 * offset} is small against the times.
\code{offset = 0} gives the pure log-time scale, where times below 1 cannot
be used.
}
\section{Many data sets}{
For a simulation study, run one analysis per data set on one thread each
and as many at a time as there are cores, for example
\code{parallel::mclapply(sets, function(d) confint(icshift(d$left,
d$right, d$group, threads = 1)), mc.cores = parallel::detectCores())}; the
default of one thread per processor inside each would oversubscribe the
machine. \code{options(icshift.threads = 1)} sets it for every call.
}
\references{
Turnbull, B. W. (1976). The empirical distribution function with
arbitrarily grouped, censored and truncated data. \emph{Journal of the
Royal Statistical Society, Series B} \bold{38}, 290--295.

Wellner, J. A. and Zhan, Y. (1997). A hybrid algorithm for computation of
the nonparametric maximum likelihood estimator from censored data.
\emph{Journal of the American Statistical Association} \bold{92},
945--959.

Finkelstein, D. M. (1986). A proportional hazards model for
interval-censored failure time data. \emph{Biometrics} \bold{42}, 845--854.

Fay, M. P. (1999). Comparing several score tests for interval censored
data. \emph{Statistics in Medicine} \bold{18}, 273--285.

Skovgaard, I. M. (1987). Saddlepoint expansions for conditional
distributions. \emph{Journal of Applied Probability} \bold{24}, 875--887.

Butler, R. W. (2007). \emph{Saddlepoint Approximations with
Applications}. Cambridge University Press.

\code{citation("icshift")} gives them all with the package's own entry.
}
\seealso{\code{\link{confint.icshift}}, \code{\link{plot.icshift}},
  \code{\link{breast_cosmesis}}}
\examples{
fit <- icshift(Surv(left, right, type = "interval2") ~ group,
               data = breast_cosmesis, threads = 2)
fit
confint(fit)
fit$p_values

# Stratified by centre, with the G-rho test of rho = 0.5 beside LR and GW.
cosmesis <- breast_cosmesis
cosmesis$centre <- rep(c("Leeds", "Oslo"), length.out = nrow(cosmesis))
stratified <- icshift(Surv(left, right, type = "interval2") ~ group +
                        strata(centre), data = cosmesis, rho = 0.5, threads = 2)
stratified$p_values
}
\keyword{survival}
