// Reduction of interval-censored observations [left[i], right[i]] to Turnbull's
// innermost intervals (the support intervals), by sorting the ends. A
// subject's interval contains a contiguous run of support intervals, so the
// incidence matrix is held as one run [lo, hi] per subject.
//
// Reference: Turnbull, B. W. (1976). The empirical distribution function
// with arbitrarily grouped, censored and truncated data. Journal of the
// Royal Statistical Society, Series B 38, 290-295.
#pragma once

#include <cstddef>
#include <vector>

namespace icshift {

struct SupportRuns {
  std::vector<double>
      distinct_ends;  // the nu distinct ends, strictly ascending
  // For elementary interval k = [distinct_ends[k], distinct_ends[k + 1]], k <
  // nu - 1: which support interval it is, numbered 1-based from the left
  // (1..support_count), or 0 when it is none. Support interval
  // support_of_segment[k] - 1 in the 0-based indices below.
  std::vector<int> support_of_segment;
  // For each distinct end k: the number of the support point [distinct_ends[k],
  // distinct_ends[k]] of an exactly observed event there, 0 when it is none.
  std::vector<int> support_of_point;
  int support_count = 0;
  // Per subject: the positions of left and right in distinct_ends (-1 for a NaN
  // end, which matches no value), and the run of support intervals lo..hi
  // (0-based) inside the closed interval; hi < lo when there is none.
  std::vector<int> left_end, right_end, lo, hi;
  // The distinct nonempty runs ordered by (lo, hi), and per subject the
  // index of its run, -1 for none: equal runs give equal sums.
  std::vector<std::size_t> run_lo, run_hi;
  std::vector<int> run_of;
  // Runs with the same lo share one chain of additions, which ends at the
  // largest hi among them. Per run: its chain, and whether it is the
  // chain's last; the runs in order of hi, those with hi = m from
  // ending_at[m] on; per chain its lo.
  std::vector<std::size_t> chain_of_run, runs_by_hi, ending_at, chain_lo;
  std::vector<char> ends_chain;
  // Where run_sums keeps each chain's running sum: the slots of the chains
  // under way, a new chain taking the next free slot and an ended chain's
  // slot taken over by the last. This depends on the runs alone, so it is
  // found once here: per run, in the order of runs_by_hi, the slot of its
  // chain when the run ends.
  std::vector<std::size_t> slot_at_end;

  // Room for the terms masses[j] / Λ / n of a run in the EM step, for runs
  // that several subjects share, most shared first, within O(n + support_count)
  // doubles: the run's offset, or -1.
  std::vector<int> quotient_at;
  int quotient_room = 0;

  // When the subjects share few distinct runs (tied ends) and the terms of
  // every run fit in the room, the EM step keeps every run's terms in
  // blocks laid out by pairs of masses, and each subject adds whole pairs
  // at even positions (see PairBlock). Otherwise (terms_by_pairs false)
  // it uses quotient_at.
  struct PairBlock {
    std::size_t at = 0;          // the block's first term in the room
    std::size_t first_pair = 0;  // it covers masses 2 * first_pair on
    std::size_t pairs = 0;       // for 2 * pairs masses
  };
  bool terms_by_pairs = false;
  std::vector<PairBlock> pair_blocks;  // per run
  // Doubles in the room; masses that the blocks cover, from 0 (even).
  std::size_t pair_room = 0, pair_extent = 0;

  // Per run, the positions of its terms in the gradient's sums: hi, and
  // lo - 1. A term without a position (hi = support_count - 1 or lo = 0) goes
  // to the spare positions support_count - 1 and support_count, which no result
  // reads, so that the sums need no test per subject.
  std::vector<std::size_t> gradient_up, gradient_down;
  // The gradient's terms by position, for forming single elements of it:
  // those at position j < support_count - 1 are
  // gradient_terms[gradient_start[j] .. gradient_start[j + 1]), in subject
  // order; a subject with hi = j adds +1/Λ, one with lo - 1 = j adds -1/Λ.
  struct GradientTerm {
    std::size_t subject = 0, run = 0;
    bool negative = false;
  };
  std::vector<std::size_t> gradient_start;
  std::vector<GradientTerm> gradient_terms;
  // Per run its first subject, and the first subject without a run (n
  // when every subject has one).
  std::vector<std::size_t> first_subject_of_run;
  std::size_t first_subject_without_run = 0;

  // Scratch of the reduction; previous_order is the latest call's order
  // of the ends, where the next call starts its sort.
  std::vector<std::size_t> order, counts, previous_order;
  std::vector<int> supports_before, supports_through, supports_below_end;
  std::size_t finite_values = 0;
};

// The support intervals of 2n ends sorted by value, as every reduction
// numbers them. `sorted` lists positions p of the ends (p < n: subject p's
// left end, p >= n: subject p - n's right end; NaN ends left out) by
// increasing value(p), equal values in any order. A support interval lies
// between two neighbouring distinct values where the lower is some
// subject's left end and the upper some subject's right end, where neither
// is a point; a value v > 0 that is both ends of one subject (an exactly
// observed event) is the support point [v, v]. (An elementary interval
// beside a point is none: every closed interval that holds it holds the
// point, so it would take no mass, and no subject's run would end or start
// at it to keep its mass from going negative in the ICM step.) The support
// intervals are numbered from the left. Sets below[p] of each listed end to the
// support intervals below it: for a right end those whose right end is at most
// its value, for a left end the same but for the point at its value, which its
// closed interval holds (below holds 2n entries; those of ends not listed stay
// as they are); a subject holds the support intervals below[i] .. below[n + i]
// - 1. Returns their number. With right_end_of, also lists per support interval
// the first right end listed at its upper value. The value 0 is not made a
// point: on the transformed scale it is also the open left end's marker.
// This form reads the values as place_value(s) = value(sorted[s]) and
// is_point(p), for a left end p, whether its value is positive and its
// subject's right end p + n the same: a caller that holds the values in
// sorted order and the points reads them in sequence or from a small table
// instead of looking up ends at random. With below_at_place, also sets
// (*below_at_place)[s] = below[sorted[s]], for a reader in sorted order.
template <typename Position, typename PlaceValue, typename Point>
int count_supports_below(const std::vector<Position>& sorted, std::size_t n,
                         const PlaceValue& place_value, const Point& is_point,
                         std::vector<int>& below,
                         std::vector<int>* right_end_of,
                         std::vector<int>* below_at_place = nullptr) {
  if (right_end_of != nullptr) right_end_of->clear();
  if (below_at_place != nullptr) below_at_place->resize(sorted.size());
  int supports = 0;
  bool lower_is_left = false;
  for (std::size_t s = 0; s < sorted.size();) {
    const double v = place_value(s);
    bool left = false;
    std::size_t first_right = sorted.size();  // its index in `sorted`
    std::size_t point_left = sorted.size();   // the point's left end, ditto
    std::size_t e = s;
    for (; e < sorted.size() && place_value(e) == v; ++e) {
      const std::size_t p = static_cast<std::size_t>(sorted[e]);
      if (p < n) {
        left = true;
        if (point_left == sorted.size() && is_point(p)) point_left = e;
      } else if (first_right == sorted.size()) {
        first_right = e;
      }
    }
    const bool point = point_left < sorted.size();
    // A point is also a right end, so first_right is found.
    if ((lower_is_left && first_right < sorted.size()) || point) {
      ++supports;
      if (right_end_of != nullptr)
        right_end_of->push_back(static_cast<int>(sorted[first_right]));
    }
    const int below_left = point ? supports - 1 : supports;
    for (; s < e; ++s) {
      const std::size_t p = static_cast<std::size_t>(sorted[s]);
      below[p] = p < n ? below_left : supports;
      if (below_at_place != nullptr) (*below_at_place)[s] = below[p];
    }
    lower_is_left = left && !point;
  }
  return supports;
}

// The same from value(p) alone.
template <typename Position, typename Value>
int count_supports_below(const std::vector<Position>& sorted, std::size_t n,
                         const Value& value, std::vector<int>& below,
                         std::vector<int>* right_end_of = nullptr,
                         std::vector<int>* below_at_place = nullptr) {
  return count_supports_below(
      sorted, n, [&](std::size_t s) { return value(sorted[s]); },
      [&](std::size_t p) {
        const double v = value(static_cast<Position>(p));
        return v > 0.0 && value(static_cast<Position>(p + n)) == v;
      },
      below, right_end_of, below_at_place);
}

// Scratch of run_sums: the running sums of the chains under way.
struct ChainSums {
  std::vector<double> sum;  // per slot
};

// The same distinct_ends (each value as it first appears among left[0], ...,
// left[n - 1], right[0], ..., right[n - 1]; NaN ends last, each its own value),
// support_of_segment numbering and incidence as the straightforward reduction
// by scans, in O(n log n). Reuses the storage of `runs`.
void reduce_to_runs(const std::vector<double>& left,
                    const std::vector<double>& right, SupportRuns& runs);

// From support_count and the runs lo, hi of every subject: the distinct runs,
// their chains, run_of and the room for kept terms. The last stage of
// reduce_to_runs; tests also build runs directly with it.
void index_runs(SupportRuns& runs);

// sums[g] = x[run_lo[g]] + ... + x[run_hi[g]], added in increasing index
// starting from 0.0: the sum over j of incidence(i, j) * x[j] of any subject i
// in run g, when every x[j] is finite (the left-out terms are exact zeros).
void run_sums(const SupportRuns& runs, const std::vector<double>& x,
              std::vector<double>& sums, ChainSums& scratch);

}  // namespace icshift
