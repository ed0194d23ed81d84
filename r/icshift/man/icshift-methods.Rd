\name{icshift-methods}
\alias{print.icshift}
\alias{summary.icshift}
\alias{print.summary.icshift}
\alias{confint.icshift}
\alias{as.data.frame.icshift}
\alias{coef.icshift}
\alias{nobs.icshift}
\alias{tidy.icshift}
\title{What an icshift result offers}
\description{
\code{print} shows the summary block of the icshift program: the data, the
scale, the confidence level, the point estimate, the regular and the
conservative interval and the p-value of \eqn{\theta = 0} of each curve,
the notes and the warnings. \code{summary} gives these as a table.
\code{confint} gives the intervals as a matrix, one row per weighting and
approximation. \code{coef} gives the point estimates, \code{nobs} the
number of subjects, \code{tidy} the intervals in broom's manner (also as
broom's \code{tidy()}). \code{as.data.frame} gives the curves, one row per
trial shift.
}
\usage{
\method{print}{icshift}(x, ...)
\method{summary}{icshift}(object, ...)
\method{print}{summary.icshift}(x, digits = 4L, ...)
\method{confint}{icshift}(object, parm, level = 1 - object$alpha,
        kind = c("regular", "conservative"), ...)
\method{as.data.frame}{icshift}(x, row.names = NULL, optional = FALSE, ...)
\method{coef}{icshift}(object, ...)
\method{nobs}{icshift}(object, ...)
tidy.icshift(x, kind = c("regular", "conservative"), ...)
}
\arguments{
  \item{x, object}{a result of \code{\link{icshift}}.}
  \item{digits}{the significant digits of the table.}
  \item{parm}{the rows: names such as \code{"LR normal"}, or numbers.}
  \item{level}{must be the level of the analysis, \code{1 - alpha}.}
  \item{kind}{the regular or the conservative intervals.}
  \item{row.names}{row names of the data frame, or \code{NULL}.}
  \item{optional}{not used.}
  \item{\dots}{not used.}
}
\value{
\code{confint}: a matrix with columns such as \code{"2.5 \%"} and
\code{"97.5 \%"}, \code{NA} for an end the grid never reaches.
\code{tidy}: a data frame with columns \code{term} (\code{"LR normal"},
...), \code{estimate}, \code{conf.low}, \code{conf.high} and
\code{p.value}, one row per curve.
\code{as.data.frame}: the columns of the program's \code{--curves} file,
\code{k} (the grid index from 1), \code{theta}, \code{np_lr},
\code{sp_lr}, \code{np_gw} and \code{sp_gw} (and with permutations
\code{perm_lr}, \code{perm_gw}, \code{perm_se_lr}, \code{perm_se_gw} and
the upper tails \code{perm_upper_lr}, ... \code{perm_upper_se_gw}),
the approximate distribution function of each statistic at each shift (0
at a skipped shift, \code{NaN} where there is no value).
}
\examples{
fit <- with(breast_cosmesis, icshift(left, right, group, threads = 2))
summary(fit)
confint(fit, kind = "conservative")
curves <- as.data.frame(fit)
curves[curves$theta == 0, ]
}
