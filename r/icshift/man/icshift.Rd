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

\method{icshift}{formula}(formula, data, alpha = 0.05, offset = 1,
        sample1 = NULL, grid = c(-3, 3, 0.001), threads = NULL, ...)

\method{icshift}{default}(left, right, group, alpha = 0.05, offset = 1,
        sample1 = NULL, grid = c(-3, 3, 0.001), threads = NULL, ...)
}
\arguments{
  \item{formula}{\code{Surv(left, right, type = "interval2") ~ group}: an
    interval \code{Surv} response (\code{type = "interval2"} or
    \code{"interval"}) and the variable of the two groups.}
  \item{data}{a data frame holding the variables of \code{formula}.}
  \item{left, right}{numeric vectors, the ends of each subject's interval.
    \code{NA} (or \code{-Inf}) on the left marks a left-censored time,
    \code{NA} (or \code{Inf}) on the right a right-censored one. Every
    other value, 0 and 10000 among them, is an ordinary time.}
  \item{group}{the group of each subject: two distinct values.}
  \item{alpha}{the error level of the two-sided intervals.}
  \item{offset}{times are analysed as \code{log(30 * offset + t)}.}
  \item{sample1}{the group value of sample 1, the shifted sample.
    \code{NULL}: 1 (or \code{TRUE}) for groups coded 0 and 1, otherwise the
    first level.}
  \item{grid}{\code{c(from, to, step)}: the trial shifts, with
    \code{from < 0 < to}.}
  \item{threads}{the number of threads, from 1 to 1024; \code{NULL} for one
    per processor.}
  \item{\dots}{not used.}
}
\value{
An object of class \code{"icshift"}, a list with
  \item{intervals}{a data frame of the eight intervals: \code{weighting}
    (\code{"LR"}, \code{"GW"}), \code{approximation} (\code{"normal"},
    \code{"saddlepoint"}), \code{kind} (\code{"regular"}, the inner grid
    points at the crossings of the thresholds, or \code{"conservative"},
    one step wider at each end), \code{lower}, \code{upper} and the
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
  \item{alpha, offset, n, n1, sample1, name, threads, elapsed, call}{the
    settings, the numbers of subjects, and the run.}
Data the analysis cannot use stop with an R error whose message is that of
the icshift program, naming the data and the subject.

An interrupt (Ctrl-C, or Esc in the R GUI) stops the analysis within a
fraction of a second and arrives as R's own interrupt condition:
\code{tryCatch(..., interrupt = )} catches it, \code{tryCatch(..., error = )}
and \code{try} do not, so a loop over many fits still stops.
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
