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
        estimator = "faithful", at = NULL, ...)

\method{icshift}{default}(left, right, group, alpha = 0.05, offset = 1,
        sample1 = NULL, grid = c(-3, 3, 0.001), threads = NULL,
        permutations = 0, seed = 1, dense_estimator = FALSE, progress = NULL,
        estimator = "faithful", at = NULL, ...)
}
\arguments{
  \item{formula}{\code{Surv(left, right, type = "interval2") ~ group}: an
    interval \code{Surv} response (\code{type = "interval2"} or
    \code{"interval"}) and the variable of the two groups.}
  \item{data}{a data frame holding the variables of \code{formula}.}
  \item{subset, na.action}{as in survival's modelling functions, through
    \code{model.frame}. Without \code{na.action} a subject with no group
    or no ends is an error that names it; \code{na.action = na.omit} drops
    it instead.}
  \item{left, right}{numeric vectors, the ends of each subject's interval.
    A left end of 0, \code{NA} or \code{-Inf} marks a left-censored time
    (an event time is never negative, so \code{Surv(0, 5, type =
    "interval2")} is the same observation as \code{Surv(NA, 5, ...)});
    \code{NA} or \code{Inf} on the right a right-censored one. Every other
    value, 10000 among them, is an ordinary time. Text is an error.}
  \item{group}{the group of each subject: two distinct values, none
    missing.}
  \item{alpha}{the error level of the two-sided intervals.}
  \item{offset}{times are analysed as \code{log(30 * offset + t)}; see
    \sQuote{The time unit} below.}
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
    on one thread.}
  \item{permutations}{the permutation curves from this many random
    relabellings (0: none), or \code{"exact"} for all of them.}
  \item{seed}{the seed of the random relabellings: with the same
    \code{permutations} and \code{seed} the curves are those of the
    program's \code{--permutations M --seed S}, to the bit.}
  \item{dense_estimator}{every shift analysed on its own by the
    straightforward estimator: slow, the same results, for checks.}
  \item{estimator}{\code{"faithful"}: the classic program's digits;
    \code{"converged"}: order-free and run to convergence, much faster for
    large studies with continuous times, the intervals within about a grid
    step of the faithful ones, but not the classic digits.}
  \item{at}{\code{NULL} (the grid), or the shifts to test in place of the
    grid, in increasing order, such as \code{0} for the p-value of a power
    simulation: one fit per shift, no intervals (\code{confint} and
    \code{plot} refuse), the curves at those shifts and \code{p_values}
    (\code{NA} unless 0 is listed). With the faithful estimator each value
    is the grid's at the same shift, to the bit.}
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
    settings, the numbers of subjects, and the run.}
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
}
\keyword{survival}
